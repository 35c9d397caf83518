// Start-up reference: the least a Qt Widgets program does to put a window on screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.resize(470, 730);
    window.show();
    return app.exec();
}
