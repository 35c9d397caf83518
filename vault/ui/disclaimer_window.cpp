#include "vault/ui/disclaimer_window.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int padding = 10;
constexpr int text_pixel_size = 11;

}  // namespace

QWidget* open_disclaimer_window(QWidget& owner) {
    auto* window = new QWidget(&owner, Qt::Window);
    window->setObjectName(QStringLiteral("disclaimer_window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Disclaimer & Code of Conduct"));
    window->resize(450, 300);

    // Black on light grey whatever the desktop's palette, so a dark theme cannot make the text
    // unreadable.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::WindowText, QColor(Qt::black));
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    auto* label = new QLabel(QString::fromUtf8(disclaimer_text), window);
    label->setObjectName(QStringLiteral("disclaimer_label"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMargin(padding);
    // The size the desktop's small text has where the window's size was chosen, so the longest
    // line fits the fixed width on one line.
    QFont font = label->font();
    font.setPixelSize(text_pixel_size);
    label->setFont(font);
    // A narrow window or a large font wraps the long lines instead of cutting them off.
    label->setWordWrap(true);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label);

    window->show();
    return window;
}
