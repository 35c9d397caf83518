#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "common/ui/look.h"

class QVBoxLayout;

// The header both main windows begin with: the logo, and to its right the program's name in
// Helvetica 25 bold. A QLabel shows a pixmap or a text, never both, hence two labels side by
// side.
class LogoHeader : public QWidget {
    Q_OBJECT

  public:
    static constexpr int image_size = 85;
    static constexpr int space_above = 30;

    LogoHeader(const QImage& image, const QString& text, const QColor& colour,
               QWidget* parent = nullptr);

    // Object names "logo_image" and "logo_text"; the header itself is "logo_header".
    QLabel* image_label() const { return image_label_; }
    QLabel* text_label() const { return text_label_; }

  private:
    QLabel* image_label_;
    QLabel* text_label_;
};

// Puts `header` at the top of `column`, centred, with `LogoHeader::space_above` pixels above
// it and none below it (the next control brings its own spacing).
void place_header_at_top(QVBoxLayout* column, QWidget* header);

// Despite its name it gives back the whole header widget (image and name), not a label.
// Fetches the logo from `image_url` at 85 by 85 and builds the header in `parent` with `text`
// in `colour`. When `parent` has a vertical box layout the header goes at its top (see
// place_header_at_top); otherwise the caller places it. When no image was obtained, writes
// "Failed to load image." to standard output (after the fetch's own line) and gives nullptr;
// nothing is added to `parent` then.
LogoHeader* create_label_with_image(QWidget* parent, const QString& text,
                                    const std::string& image_url,
                                    const QColor& colour = QColor(look::accent),
                                    const HttpOptions& options = asset_http_options());
