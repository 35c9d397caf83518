#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

// Plain text that wraps at word boundaries and, where one word is longer than a line (a long
// site name without spaces), inside the word; no wider than `max_width`. Its height follows
// its width. QLabel wraps at word boundaries only, so a long word would run past the edge.
class WrappedText : public QWidget {
    Q_OBJECT

  public:
    WrappedText(const QString& text, int max_width, QWidget* parent = nullptr);

    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out in lines of at most `width` pixels; gives the height taken.
    qreal lay_out(QTextLayout& layout, int width) const;

    QString text_;
    int max_width_;
};
