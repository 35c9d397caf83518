#pragma once

#include <QObject>
#include <QString>

class QEvent;
class QLabel;
class QLineEdit;

// Watches the length field: while its text is not a length the generator takes (a whole
// number up to 4096), the field has a red border and a note under it says what it takes (the
// field's tooltip text), shown at once and not only under the mouse; both go as soon as the
// text is corrected. The note is a tooltip-like window of its own, so that it comes and goes
// exactly with the mark; it steps aside while the window moves or is in the background.
class LengthCheck : public QObject {
    Q_OBJECT

  public:
    // The dynamic property that marks the field; its style sheet keys on it.
    static constexpr const char* invalid_property = "length_invalid";
    static constexpr const char* invalid_border = "#ff4d4d";

    // `rule` is the field's tooltip, the text of the note.
    LengthCheck(QLineEdit& field, const QString& rule);
    ~LengthCheck() override;

    // The field holds a length the generator takes.
    bool valid() const;
    // Brings the note up again under a refused length (after a press); nothing when the length
    // is fine.
    void remind();
    // The note under the field.
    const QLabel& note() const { return *note_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_mark();

    QLineEdit& field_;
    QString rule_;
    QLabel* note_;
};
