/*
 * Builds a separate window showing a fixed text and a close button, stacked from the top in one
 * column. The window is a child of its owner and the controls are children of the window, so
 * nothing here needs deleting by hand. It goes away when it is closed or when the owner is
 * destroyed, whichever happens first.
 */
#include "generator/ui/disclaimer_window.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "common/ui/column.h"

namespace {

constexpr int spacing = 10;  // above and below each control

// Sizes in pixels, like the texts of the main window.
QLabel* helvetica_label(const QString& text, int pixel_size, QWidget* parent) {
    // The parent owns the label, so callers may drop the pointer.
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(pixel_size);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

}  // namespace

QWidget* open_disclaimer_window(QWidget* owner) {
    // Qt::Window makes this a top-level window although it has a parent; without the flag it would
    // be embedded in the owner's area.
    auto* window = new QWidget(owner, Qt::Window);
    // Closing deletes the window, so the pointer returned below must not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("disclaimer_window"));
    window->setWindowTitle(QStringLiteral("Code of Conduct Disclaimer"));
    window->resize(400, 300);

    auto* heading = helvetica_label(QStringLiteral("Code of Conduct:"), 16, window);
    heading->setObjectName(QStringLiteral("disclaimer_heading"));
    auto* rules = helvetica_label(QStringLiteral("1. Respect others.\n"
                                                 "2. Use appropriate language.\n"
                                                 "3. No spamming.\n"
                                                 "4. Share knowledge, not personal information.\n"
                                                 "5. Be inclusive and welcoming.\n"
                                                 "6. Report any issues.\n"
                                                 "7. Have fun and enjoy!\n"),
                                  12, window);
    rules->setObjectName(QStringLiteral("disclaimer_text"));
    auto* close_button = new QPushButton(QStringLiteral("Close"), window);
    close_button->setObjectName(QStringLiteral("close_button"));
    // Closing goes the same way as the title bar's button, so the window is deleted here too.
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);

    QVBoxLayout* column = make_column(window);
    // The casts give the list one element type; with mixed pointer types it could not be deduced.
    for (QWidget* control : {static_cast<QWidget*>(heading), static_cast<QWidget*>(rules),
                             static_cast<QWidget*>(close_button)}) {
        add_spaced(column, control, spacing);
    }
    // Takes up spare height, keeping the controls together at the top when the window is enlarged.
    column->addStretch(1);

    // Does not block: the caller gets the window back at once, and the owner stays usable.
    window->show();
    return window;
}
