#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;

// Watches the length field: while its text is not a length the generator takes (a whole
// number up to 4096), the field has a red border, its accessible description says so, and a
// note in the empty room to the right of the field says what it takes (the field's tooltip
// text); all go as soon as the text is corrected. The note is a child of the field's parent,
// outside its layout: it moves no control and covers none, and takes no click.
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
    // The note beside the field.
    const QLabel& note() const { return *note_; }

  private:
    void update_mark();

    QLineEdit& field_;
    QString rule_;
    QLabel* note_;
};
