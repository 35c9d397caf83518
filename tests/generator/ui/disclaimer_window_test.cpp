// The disclaimer windows the "Disclaimer" button opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "tests/support/window_test_support.h"

namespace {

// Collects the disclaimer windows that are direct children of the main window, which is how the
// tests below count and reach them. The tests open windows by a button press or by
// show_disclaimer(), then check ownership, contents, layout and closing. The list holds plain
// pointers, so it must be fetched again after a window closes, and QPointer is used wherever a
// window's deletion is the thing being checked.
QList<QWidget*> disclaimers(const GeneratorWindow& w) {
    return w.root.findChildren<QWidget*>(QStringLiteral("disclaimer_window"),
                                         Qt::FindDirectChildrenOnly);
}

class DisclaimerWindowTest : public GeneratorWindowSuite {};

TEST_F(DisclaimerWindowTest, EachPressOpensAFurtherWindowOwnedByTheMainWindow) {
    auto w = assets->make_window();
    EXPECT_TRUE(disclaimers(*w).isEmpty());
    QTest::mouseClick(w->disclaimer_button, Qt::LeftButton);
    QTest::mouseClick(w->disclaimer_button, Qt::LeftButton);
    const QList<QWidget*> opened = disclaimers(*w);
    ASSERT_EQ(opened.size(), 2);
    for (QWidget* window : opened) {
        // A widget with a parent is normally embedded in it; this one must be a top-level window
        // and still have the main window as its parent.
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->parentWidget(), &w->root);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Code of Conduct Disclaimer"));
#ifndef _WIN32  // under wine, the stand-in for Helvetica makes the text wider than 400
        EXPECT_EQ(window->size(), QSize(400, 300));
#endif
    }
    // They go with the main window.
    QPointer<QWidget> first = opened[0];
    // Destroying the main window deletes its children, which clears the QPointer. The plain
    // pointers in `opened` dangle from here on.
    w.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(DisclaimerWindowTest, ShowsTheCodeOfConductAndACloseButton) {
    auto w = assets->make_window();
    w->show_disclaimer();
    // On an empty list value(0) gives a null pointer, so the check below reports it instead of an
    // out-of-range access.
    QWidget* window = disclaimers(*w).value(0);
    ASSERT_TRUE(window != nullptr);
    // The geometry checks below need the layout that is in place once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* heading = window->findChild<QLabel*>(QStringLiteral("disclaimer_heading"));
    auto* rules = window->findChild<QLabel*>(QStringLiteral("disclaimer_text"));
    auto* close = window->findChild<QPushButton*>(QStringLiteral("close_button"));
    ASSERT_TRUE(heading && rules && close);
    EXPECT_EQ(heading->text(), QStringLiteral("Code of Conduct:"));
    EXPECT_EQ(rules->text(), QStringLiteral("1. Respect others.\n"
                                            "2. Use appropriate language.\n"
                                            "3. No spamming.\n"
                                            "4. Share knowledge, not personal information.\n"
                                            "5. Be inclusive and welcoming.\n"
                                            "6. Report any issues.\n"
                                            "7. Have fun and enjoy!\n"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    // family() returns the name that was asked for, not the font found for it, so this holds on
    // machines without Helvetica.
    EXPECT_EQ(heading->font().family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(heading->font().pixelSize(), 16);
    EXPECT_EQ(rules->font().family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(rules->font().pixelSize(), 12);
    // The default look, not the main buttons' style.
    EXPECT_TRUE(close->styleSheet().isEmpty());
    EXPECT_TRUE(close->width() != 200);

    // From the top, 10 pixels above and below each, centred.
    EXPECT_EQ(heading->geometry().top(), 10);
    // bottom() is the last row inside the rectangle, hence the + 1; the 20 is 10 below the heading
    // plus 10 above the rules. A heading 20 high at top 10 has bottom 29, which puts the rules at
    // 50.
    EXPECT_EQ(rules->geometry().top(), heading->geometry().bottom() + 1 + 20);
    EXPECT_EQ(close->geometry().top(), rules->geometry().bottom() + 1 + 20);
    EXPECT_TRUE(close->geometry().bottom() + 1 + 10 <= window->height());
    for (QWidget* control : {static_cast<QWidget*>(heading), static_cast<QWidget*>(rules),
                             static_cast<QWidget*>(close)}) {
        const QRect rect = control->geometry();
        // Halving whole pixels can lose one: a control 75 wide at left 162 in a window 400 wide
        // gives 162 + 37 = 199 against 200.
        EXPECT_TRUE(std::abs(rect.left() + rect.width() / 2 - window->width() / 2) <= 1);
    }
}

TEST_F(DisclaimerWindowTest, CloseClosesOnlyItsOwnWindow) {
    auto w = assets->make_window();
    w->show_disclaimer();
    w->show_disclaimer();
    const QList<QWidget*> opened = disclaimers(*w);
    ASSERT_EQ(opened.size(), 2);
    QPointer<QWidget> closed = opened[0];
    QPointer<QWidget> kept = opened[1];
    QTest::mouseClick(closed->findChild<QPushButton*>(QStringLiteral("close_button")),
                      Qt::LeftButton);
    // Null means the window was deleted, not just hidden. The wait runs the event loop, so a
    // deletion put off until then also counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
    EXPECT_TRUE(!kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(w->root.isVisible());
    ASSERT_EQ(disclaimers(*w).size(), 1);
}

}  // namespace
