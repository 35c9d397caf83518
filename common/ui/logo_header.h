#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "common/image/image_from_url.h"
#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "common/ui/first_shown.h"
#include "common/ui/look.h"

class BackgroundJob;
class QVBoxLayout;

// The header both main windows begin with: the logo, and to its right the program's name in
// Helvetica 25 bold. A QLabel shows a pixmap or a text, never both, hence two labels side by
// side.
class LogoHeader : public QWidget {
    Q_OBJECT

  public:
    static constexpr int image_size = 85;
    static constexpr int space_above = 30;
    // The name's size, in pixels.
    static constexpr int text_pixel_size = 25;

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

// Called once the logo's fetch has ended, on the window thread: with the header placed in the
// window, or with nullptr when no image was obtained.
using HeaderReady = std::function<void(LogoHeader*)>;

// Where the fetch's failure lines go, one call for each line, on the window thread; empty for
// standard output.
using LineWriter = std::function<void(const std::string&)>;

// The logo's fetch as create_label_with_image starts it: a child of the window, so it is
// cancelled (at once, without waiting out the fetch's time limit) when the window goes.
class LogoFetch : public QObject {
    // Q_OBJECT so that findChild<LogoFetch*> and qobject_cast know it.
    Q_OBJECT

  public:
    LogoFetch(QWidget* parent, const QString& text, const std::string& image_url,
              const QColor& colour, const HttpOptions& options, HeaderReady ready,
              FetchStart start = FetchStart::at_once, LineWriter write_line = {});
    ~LogoFetch() override;

    // True once the fetch has ended and the header was placed or the failure written.
    bool started() const { return job_ != nullptr; }
    bool finished() const { return finished_; }
    // The header, once placed; null before and when the fetch failed.
    LogoHeader* header() const { return header_; }

  signals:
    // Emitted once, when finished() has become true.
    void ended();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void write_failure_lines(const LineWriter& write_line, const std::string& image_url,
                                    const std::string& failure);
    void start_fetch(QWidget* parent, const QString& text, const QColor& colour,
                     const HttpOptions& options);
    // Keeps the header's place at the top of the parent's column while the logo is on its way.
    void keep_place(QWidget* parent);
    void arrived(QWidget* parent, const QString& text, const std::string& image_url,
                 const QColor& colour, FetchedImage fetched);

    HeaderReady ready_;
    LineWriter write_line_;
    std::string image_url_;
    BackgroundJob* job_ = nullptr;  // null until the fetch has started
    LogoHeader* header_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* place_ = nullptr;  // "logo_place", empty, as large as the logo
    bool painted_ = false;      // the parent has been on screen
    bool finished_ = false;
};

// Despite its name it gives back the header's fetch; the header widget (image and name) comes
// later, through `ready` and LogoFetch::header().
// Fetches the logo from `image_url` at 85 by 85 (times the window's pixel ratio: 170 by 170
// at 200 %, shown in the same 85 logical pixels) off the window thread and gives at once, so
// no window waits for the network. When `parent` has a vertical box layout, the header's place
// at its top (see place_header_at_top) is kept empty from the start, so no control moves when
// the fetch ends. When the image arrives, builds the header in `parent` with `text` in
// `colour`, in that place (shown at once if the window is already on screen); without such a
// layout the caller places it in `ready`. When no image was obtained, writes "Error loading
// image from URL {image_url}: {reason}" and then "Failed to load image." to standard output,
// together, and adds nothing: a window not yet painted gives the place up (its first control
// is then at the top), a painted one keeps it empty. A fetch cut short because `parent` went
// writes the two lines too, with a reason that says it was cancelled (also when it had not yet
// begun). `ready`, when given, is called in both cases while the window is there. The fetch
// belongs to `parent` (to the caller when `parent` is null). With
// FetchStart::once_any_window_exposed it begins once the program's first window of any kind has
// been painted. The failure lines go to `write_line` when given.
LogoFetch* create_label_with_image(QWidget* parent, const QString& text,
                                   const std::string& image_url,
                                   const QColor& colour = QColor(look::accent),
                                   const HttpOptions& options = asset_http_options(),
                                   HeaderReady ready = {}, FetchStart start = FetchStart::at_once,
                                   LineWriter write_line = {});
