// The vault's message boxes on real widgets: their texts wrap within the box, a refusal's
// detail comes with its box, and the boxes before the window is shown appear mid-screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "tests/support/modal_driver.h"
#include "vault/ui/qt_dialogs.h"
#include "vault/ui/wrapped_text.h"

namespace {

struct BoxSeen {
    QString text;
    QString detail;
    QRect geometry;
    QRect text_geometry;  // of the shown text, in the box
    int one_line_height = 0;
    bool label_visible = true;
};

// Records the box that opens and closes it with its default button.
void on_box(BoxSeen& seen) {
    when_modal_dialog_opens([&seen](QWidget& widget) {
        auto* box = qobject_cast<QMessageBox*>(&widget);
        ASSERT_NE(box, nullptr);
        auto* text = box->findChild<WrappedText*>();
        ASSERT_NE(text, nullptr);
        seen = {box->text(),
                box->detailedText(),
                box->frameGeometry(),
                text->geometry(),
                text->fontMetrics().height(),
                box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label"))->isVisible()};
        box->defaultButton()->click();
    });
}

class MessageBoxes : public ::testing::Test {
  protected:
    QWidget master;
    QtDialogs dialogs{master};

    void SetUp() override { master.setFixedSize(400, 580); }
};

// A site of 300 letters without a space: the text keeps every character, and is shown in
// lines inside a box no wider than the vault window's width plus the icon.
TEST_F(MessageBoxes, ALongSiteNameWrapsInsideTheBox) {
    const std::string site(300, 'x');
    const std::string text = "Password for " + site + " saved successfully!";
    for (const std::string& shown : {text, "No password found for " + site + "."}) {
        BoxSeen seen;
        on_box(seen);
        dialogs.info("Success", shown);
        EXPECT_EQ(seen.text, QString::fromStdString(shown));
        EXPECT_FALSE(seen.label_visible);
        EXPECT_LE(seen.geometry.width(), 520);
        EXPECT_LE(seen.text_geometry.right(), seen.geometry.width());
        EXPECT_GE(seen.text_geometry.height(), 4 * seen.one_line_height) << "wrapped in lines";
    }
}

TEST_F(MessageBoxes, AShortTextStaysOnOneLine) {
    BoxSeen seen;
    on_box(seen);
    dialogs.info("Copied", "Password copied to clipboard!");
    EXPECT_LT(seen.text_geometry.height(), 2 * seen.one_line_height);
}

TEST_F(MessageBoxes, ARefusalsDetailComesWithTheBox) {
    BoxSeen seen;
    on_box(seen);
    dialogs.detailed_warning("Input Error", "Site or password contains invalid characters.",
                             "The site contains U+0060 GRAVE ACCENT, which is not allowed.");
    EXPECT_EQ(seen.text, "Site or password contains invalid characters.");
    EXPECT_EQ(seen.detail, "The site contains U+0060 GRAVE ACCENT, which is not allowed.");
}

// Before the window is shown, its boxes appear in the middle of the screen; once it is shown
// and moved, over the window.
TEST_F(MessageBoxes, BoxesAppearMidScreenBeforeTheWindowAndOverItAfter) {
    const QPoint screen_centre = master.screen()->availableGeometry().center();
    BoxSeen seen;
    on_box(seen);
    dialogs.question("Select Key File", "Do you want to find an existing key file?");
    EXPECT_LE((seen.geometry.center() - screen_centre).manhattanLength(), 4)
        << seen.geometry.center().x() << "," << seen.geometry.center().y();

    master.show();
    master.move(master.pos() + QPoint(-100, -50));
    const QPoint window_centre = master.frameGeometry().center();
    on_box(seen);
    dialogs.warning("Not Found", "No password found for mail.");
    EXPECT_LE((seen.geometry.center() - window_centre).manhattanLength(), 4);
}

}  // namespace
