// The vault's first box comes without waiting for the logo; the header follows when it can.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <memory>

#include "common/ui/logo_header.h"
#include "tests/support/app_fixture.h"
#include "tests/support/silent_host.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/vault_files.h"

namespace {

// Notes, for each box, whether the window's logo fetch had ended when it was asked.
class WatchingDialogs : public ScriptedDialogs {
  public:
    explicit WatchingDialogs(QWidget& master) : master_(master) {}

    bool question(const std::string& title, const std::string& text) override {
        const auto* fetch = master_.findChild<LogoFetch*>();
        fetch_out_at_question.push_back(fetch != nullptr && !fetch->finished());
        return ScriptedDialogs::question(title, text);
    }

    std::vector<bool> fetch_out_at_question;

  private:
    QWidget& master_;
};

TEST(VaultLogoStart, TheKeyQuestionComesWhileTheLogoIsStillOnItsWay) {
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
        WatchingDialogs dialogs(master);
        script_new_files(dialogs, dir.filePath("v.key").toStdString(),
                         dir.filePath("v.json").toStdString());
        App app(master, dialogs, logo);
        host.accept_one();
        EXPECT_EQ(dialogs.fetch_out_at_question, (std::vector<bool>{true, true}));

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
