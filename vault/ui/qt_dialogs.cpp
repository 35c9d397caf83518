#include "vault/ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// "Key Files (*.key)"
QString name_filter(const FileFilter& filter) {
    return q(filter.label) + QStringLiteral(" (") + q(filter.pattern) + QStringLiteral(")");
}

std::string chosen_file(QFileDialog& dialog) {
    // The store decides which links it follows, so it must see the link's own path.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

// A modal box whose text is shown as written: a site named like markup ("<b>x</b>") must not
// be rendered as rich text. Gives the button pressed.
int show_box(QWidget& parent, QMessageBox::Icon icon, const std::string& title,
             const std::string& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton default_button = QMessageBox::Ok) {
    QMessageBox box(icon, q(title), q(text), buttons, &parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    return box.exec();
}

}  // namespace

bool QtDialogs::question(const std::string& title, const std::string& text) {
    return show_box(parent_, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogs::info(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Information, title, text);
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Warning, title, text);
}

void QtDialogs::critical(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Critical, title, text);
}

std::string QtDialogs::open_file(const std::string& title, const FileFilter& filter) {
    QFileDialog dialog(&parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(name_filter(filter));
    return chosen_file(dialog);
}

std::string QtDialogs::save_file(const std::string& title, const FileFilter& filter,
                                 const std::string& default_extension) {
    QFileDialog dialog(&parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(name_filter(filter));
    // Qt takes the suffix without its dot and adds it to a name typed without one.
    QString suffix = q(default_extension);
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    return chosen_file(dialog);
}
