// The vault's first box comes without waiting for the logo, whose fetch (and Qt's image plugins
// with it) begins once that box is on screen; the header follows when it can.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "common/ui/logo_header.h"
#include "tests/support/loaded_library.h"
#include "tests/support/silent_host.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/vault_files.h"
#include "tests/support/vault_window_fixture.h"

namespace {

// Shows a real box on screen for each question, as the program does, and notes whether the
// window's logo fetch had begun before the box came and once it was on screen.
class BoxShowingDialogs : public ScriptedDialogs {
  public:
    explicit BoxShowingDialogs(QWidget& master) : master_(master) {}

    bool question(const std::string& title, const std::string& text) override {
        const auto* fetch = master_.findChild<LogoFetch*>();
        started_before_box.push_back(fetch != nullptr && fetch->started());
        image_plugins_before_box.push_back(library_loaded("/imageformats/", L"qico.dll"));
        QWidget box;
        box.resize(300, 120);
        box.show();
        if (QTest::qWaitForWindowExposed(&box)) {
            QCoreApplication::processEvents();
        }
        started_with_box_on_screen.push_back(fetch != nullptr && fetch->started() &&
                                             !fetch->finished());
        return ScriptedDialogs::question(title, text);
    }

    std::vector<bool> started_before_box;
    std::vector<bool> started_with_box_on_screen;
    std::vector<bool> image_plugins_before_box;

  private:
    QWidget& master_;
};

// The logo's fetch, and libcurl with it, waits for the first question to be on screen, so that
// it never slows that question down; it is still on its way while the questions are answered.
TEST(VaultLogoStart, TheFetchBeginsOnceTheFirstQuestionIsOnScreen) {
    SilentHost host;
    LogoSource logo;
    logo.url = host.url();
    // Limits beyond the CTest timeout: only the window's going ends this fetch.
    logo.options.connect_timeout = std::chrono::minutes(10);
    logo.options.total_timeout = std::chrono::minutes(10);
    QTemporaryDir dir;
    StdoutCapture out;
    {
        QWidget master;
        BoxShowingDialogs dialogs(master);
        script_new_files(dialogs, dir.filePath("v.key").toStdString(),
                         dir.filePath("v.json").toStdString());
        App app(master, dialogs, logo);
        EXPECT_EQ(dialogs.started_before_box, (std::vector<bool>{false, true}));
        EXPECT_EQ(dialogs.started_with_box_on_screen, (std::vector<bool>{true, true}));
        ASSERT_EQ(dialogs.image_plugins_before_box.size(), 2U);
        EXPECT_FALSE(dialogs.image_plugins_before_box[0]);
        host.accept_one();

        master.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&master));
        EXPECT_EQ(master.findChild<LogoHeader*>(), nullptr);
        // The header's place is kept above the column while the logo is on its way.
        EXPECT_EQ(app.site_label->geometry().top(), 30 + 85 + 10);
    }
    // Closed before the logo came: the fetch's lines are still written, saying why.
    EXPECT_EQ(out.text(), "Error loading image from URL " + host.url() +
                              ": cancelled because the window was closed\nFailed to load image.\n");
}

}  // namespace
