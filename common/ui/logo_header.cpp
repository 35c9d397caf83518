#include "common/ui/logo_header.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>

#include "common/image/image_from_url.h"
#include "common/tasks/background_job.h"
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

    // The image may have been resampled for the screen's pixel ratio (170 pixels at 200 %): it
    // fills the same 85 logical pixels, one image pixel to each screen pixel, so it stays sharp.
    QPixmap pixmap = QPixmap::fromImage(image);
    if (image.width() > 0) {
        pixmap.setDevicePixelRatio(static_cast<qreal>(image.width()) / image_size);
    }
    image_label_->setPixmap(pixmap);
    image_label_->setFixedSize(
        image_size, image.width() > 0 ? qRound(image.height() * image_size / qreal(image.width()))
                                      : image_size);

    // Pixels, like every other text size of both windows, so the name keeps its size beside
    // theirs whatever the screen's resolution.
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(text_pixel_size);
    font.setBold(true);
    text_label_->setFont(font);
    // A style sheet of the label's own, so an application-wide sheet (the generator's dark
    // look) cannot recolour or refont the name.
    text_label_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-family: \"Helvetica\"; font-size: %2px;"
                       " font-weight: bold; }")
            .arg(colour.name())
            .arg(text_pixel_size));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap_between);
    row->addWidget(image_label_, 0, Qt::AlignVCenter);
    row->addWidget(text_label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // As tall as the place kept for it while the logo was on its way, so nothing below moves
    // when it takes that place.
    setFixedHeight(image_size);
}

void place_header_at_top(QVBoxLayout* column, QWidget* header) {
    column->insertSpacing(0, LogoHeader::space_above);
    column->insertWidget(1, header, 0, Qt::AlignHCenter);
}

LogoFetch::LogoFetch(QWidget* parent, const QString& text, const std::string& image_url,
                     const QColor& colour, const HttpOptions& options, HeaderReady ready,
                     FetchStart start, LineWriter write_line)
    : QObject(parent),
      ready_(std::move(ready)),
      write_line_(std::move(write_line)),
      image_url_(image_url) {
    setObjectName(QStringLiteral("logo_fetch"));
    keep_place(parent);
    if (start == FetchStart::once_any_window_exposed) {
        when_any_window_first_exposed(this, [this, parent, text, colour, options] {
            start_fetch(parent, text, colour, options);
        });
    } else {
        start_fetch(parent, text, colour, options);
    }
}

LogoFetch::~LogoFetch() {
    if (job_ == nullptr) {
        // Gone before it began: told like a fetch the window's going cut short.
        write_failure_lines(write_line_, image_url_, "cancelled");
    }
}

void LogoFetch::start_fetch(QWidget* parent, const QString& text, const QColor& colour,
                            const HttpOptions& options) {
    // Here rather than at construction: the plugins (and the decoders' libraries they bring)
    // are loaded after the window or the first question is up, yet still on this thread before
    // the fetch's thread decodes.
    load_image_plugins();
    const std::string image_url = image_url_;
    // Resampled once, for the screen the window is on: at 200 % to 170 pixels, not to 85
    // scaled up.
    const qreal ratio = parent != nullptr ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    const int pixels = qRound(LogoHeader::image_size * std::clamp(ratio, 1.0, 4.0));
    job_ = new BackgroundJob(
        this,
        std::function<FetchedImage(CancelFlag&)>([image_url, options, pixels](CancelFlag& cancel) {
            return fetch_image(image_url, pixels, pixels, options, &cancel);
        }),
        std::function<void(FetchedImage)>(
            [this, parent, text, image_url, colour](FetchedImage fetched) {
                arrived(parent, text, image_url, colour, std::move(fetched));
            }),
        // The window closed first: the outcome is still told, without touching the window.
        std::function<void(FetchedImage)>(
            [write_line = write_line_, image_url](FetchedImage fetched) {
                if (!fetched.image) {
                    write_failure_lines(write_line, image_url, fetched.failure);
                }
            }));
}

void LogoFetch::write_failure_lines(const LineWriter& write_line, const std::string& image_url,
                                    const std::string& failure) {
    // Both lines from one thread, one right after the other, so no other line comes between.
    for (const std::string& line :
         {image_failure_line(image_url, failure), std::string("Failed to load image.")}) {
        if (write_line) {
            write_line(line);
        } else {
            write_diagnostic_line(line);
        }
    }
}

void LogoFetch::keep_place(QWidget* parent) {
    if (parent == nullptr) {
        return;
    }
    column_ = qobject_cast<QVBoxLayout*>(parent->layout());
    if (column_ == nullptr) {
        return;
    }
    place_ = new QWidget(parent);
    place_->setObjectName(QStringLiteral("logo_place"));
    place_->setFixedSize(LogoHeader::image_size, LogoHeader::image_size);
    place_header_at_top(column_, place_);
    parent->installEventFilter(this);
}

bool LogoFetch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == parent()) {
        painted_ = true;
        watched->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

void LogoFetch::arrived(QWidget* parent, const QString& text, const std::string& image_url,
                        const QColor& colour, FetchedImage fetched) {
    finished_ = true;
    if (!fetched.image) {
        write_failure_lines(write_line_, image_url, fetched.failure);
        if (place_ != nullptr && !painted_) {
            // Not on screen yet: the window is laid out without a header, its first control
            // at the top. Once painted, the empty place stays, so nothing moves under the
            // pointer.
            const int index = column_->indexOf(place_);
            delete column_->takeAt(index);      // the place
            delete column_->takeAt(index - 1);  // the space above it
            delete place_;
            place_ = nullptr;
        }
    } else {
        header_ = new LogoHeader(*fetched.image, text, colour, parent);
        if (place_ != nullptr) {
            const int index = column_->indexOf(place_);
            delete column_->takeAt(index);
            column_->insertWidget(index, header_, 0, Qt::AlignHCenter);
            delete place_;
            place_ = nullptr;
        } else if (parent != nullptr) {
            auto* column = qobject_cast<QVBoxLayout*>(parent->layout());
            if (column != nullptr) {
                place_header_at_top(column, header_);
            }
        }
        if (parent != nullptr && parent->isVisible()) {
            header_->show();
        }
    }
    if (ready_) {
        ready_(header_);
    }
    emit ended();
}

LogoFetch* create_label_with_image(QWidget* parent, const QString& text,
                                   const std::string& image_url, const QColor& colour,
                                   const HttpOptions& options, HeaderReady ready, FetchStart start,
                                   LineWriter write_line) {
    return new LogoFetch(parent, text, image_url, colour, options, std::move(ready), start,
                         std::move(write_line));
}
