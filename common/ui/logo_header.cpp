#include "common/ui/logo_header.h"

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "common/image/image_from_url.h"
#include "common/net/background_job.h"
#include "common/text/diagnostic_line.h"

namespace {

constexpr int gap_between = 8;  // between the logo and the name

}  // namespace

LogoHeader::LogoHeader(const QImage& image, const QString& text, const QColor& colour,
                       QWidget* parent)
    : QWidget(parent), image_label_(new QLabel(this)), text_label_(new QLabel(text, this)) {
    setObjectName(QStringLiteral("logo_header"));
    image_label_->setObjectName(QStringLiteral("logo_image"));
    text_label_->setObjectName(QStringLiteral("logo_text"));

    image_label_->setPixmap(QPixmap::fromImage(image));
    image_label_->setFixedSize(image.size());

    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(25);
    font.setBold(true);
    text_label_->setFont(font);
    // A style sheet of the label's own, so an application-wide sheet (the generator's dark
    // look) cannot recolour or refont the name.
    text_label_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-family: \"Helvetica\"; font-size: 25pt;"
                       " font-weight: bold; }")
            .arg(colour.name()));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap_between);
    row->addWidget(image_label_, 0, Qt::AlignVCenter);
    row->addWidget(text_label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void place_header_at_top(QVBoxLayout* column, QWidget* header) {
    column->insertSpacing(0, LogoHeader::space_above);
    column->insertWidget(1, header, 0, Qt::AlignHCenter);
}

LogoFetch::LogoFetch(QWidget* parent, const QString& text, const std::string& image_url,
                     const QColor& colour, const HttpOptions& options, HeaderReady ready)
    : QObject(parent), ready_(std::move(ready)) {
    setObjectName(QStringLiteral("logo_fetch"));
    load_image_plugins();
    job_ = new BackgroundJob(
        this, std::function<FetchedImage(CancelFlag&)>([image_url, options](CancelFlag& cancel) {
            return fetch_image(image_url, LogoHeader::image_size, LogoHeader::image_size, options,
                               &cancel);
        }),
        std::function<void(FetchedImage)>(
            [this, parent, text, image_url, colour](FetchedImage fetched) {
                arrived(parent, text, image_url, colour, std::move(fetched));
            }));
}

LogoFetch::~LogoFetch() = default;

void LogoFetch::arrived(QWidget* parent, const QString& text, const std::string& image_url,
                        const QColor& colour, FetchedImage fetched) {
    finished_ = true;
    if (!fetched.image) {
        // Both lines from this thread, one right after the other, so no other line comes
        // between them.
        write_diagnostic_line(image_failure_line(image_url, fetched.failure));
        write_diagnostic_line("Failed to load image.");
    } else {
        header_ = new LogoHeader(*fetched.image, text, colour, parent);
        if (parent != nullptr) {
            auto* column = qobject_cast<QVBoxLayout*>(parent->layout());
            if (column != nullptr) {
                place_header_at_top(column, header_);
            }
            if (parent->isVisible()) {
                header_->show();
            }
        }
    }
    if (ready_) {
        ready_(header_);
    }
}

LogoFetch* create_label_with_image(QWidget* parent, const QString& text,
                                   const std::string& image_url, const QColor& colour,
                                   const HttpOptions& options, HeaderReady ready) {
    return new LogoFetch(parent, text, image_url, colour, options, std::move(ready));
}
