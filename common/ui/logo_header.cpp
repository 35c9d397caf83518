#include "common/ui/logo_header.h"

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "common/image/image_from_url.h"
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

LogoHeader* create_label_with_image(QWidget* parent, const QString& text,
                                    const std::string& image_url, const QColor& colour,
                                    const HttpOptions& options) {
    const std::optional<QImage> image =
        load_image_from_url(image_url, LogoHeader::image_size, LogoHeader::image_size, options);
    if (!image) {
        write_diagnostic_line("Failed to load image.");
        return nullptr;
    }
    auto* header = new LogoHeader(*image, text, colour, parent);
    if (parent != nullptr) {
        auto* column = qobject_cast<QVBoxLayout*>(parent->layout());
        if (column != nullptr) {
            place_header_at_top(column, header);
        }
    }
    return header;
}
