// Start-up reference: the least a Qt Widgets program does to put a question box on screen.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMessageBox::question(nullptr, QStringLiteral("Select Key File"),
                          QStringLiteral("Do you want to find an existing key file?"));
    return 0;
}
