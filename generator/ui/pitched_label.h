#pragma once

#include <QLabel>

// A label of several lines set at most at Arial's own line pitch for its pixel size. Where
// Arial is missing, the face put in its place may have much taller lines (Noto Sans: 17 pixels
// at 12 against Arial's 14); the fixed-size window counts on Arial's pitch for its multi-line
// labels, so a taller face keeps its letters and loses only the extra space between lines.
// With Arial or a face of its metrics, the label is a plain QLabel.
class PitchedLabel : public QLabel {
  public:
    explicit PitchedLabel(const QString& text, QWidget* parent = nullptr);

    // The distance from one line's top to the next one's.
    int line_pitch() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool tightened() const;
};
