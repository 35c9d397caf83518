// The start without waits: the window is built while the audio output opens and the click and
// the logo are fetched side by side; each lands in the window when it is ready.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/tasks/background_job.h"
#include "common/ui/logo_header.h"
#include "tests/support/silent_host.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

bool settles(const GeneratorProgram& program) {
    return QTest::qWaitFor([&] { return program.settled(); }, 60000);
}

class GeneratorBackgroundStart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { assets = new AssetServer(); }
    static void TearDownTestSuite() {
        delete assets;
        assets = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(workdir.isValid());
        previous_dir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workdir.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_dir); }

    static AssetServer* assets;
    QTemporaryDir workdir;
    QString previous_dir;
};

AssetServer* GeneratorBackgroundStart::assets = nullptr;

TEST_F(GeneratorBackgroundStart, HostsThatNeverAnswerHoldNothingUp) {
    SilentHost host;
    AssetSources sources{host.url(), host.url(), assets->trusted()};
    // Limits beyond the CTest timeout: only the program's going ends these fetches.
    sources.options.connect_timeout = std::chrono::minutes(10);
    sources.options.total_timeout = std::chrono::minutes(10);
    auto out = std::make_unique<StdoutCapture>();
    auto program = start_generator(*qApp, sources);
    GeneratorWindow& w = *program->window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
    host.accept_one();
    host.accept_one();  // both fetches are out at the same time, neither has an answer
    EXPECT_EQ(w.logo_header, nullptr);
    // Below the header's place, kept while the logo is on its way.
    EXPECT_EQ(w.options_frame->geometry().top(), 30 + 85 + 10);

    // A press before the click is there generates, silently.
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    EXPECT_EQ(w.password_entry->text().size(), 12);
    EXPECT_EQ(program->click_player.clicks_started(), 0);
    EXPECT_FALSE(program->settled());

    program.reset();  // cancels both fetches at once, each still writing its lines, in order
    QCoreApplication::processEvents();
    const std::string text = out->text();
    out.reset();  // a failed check below is written where it can be read
    EXPECT_EQ(text, "Failed to download sound.\nError loading image from URL " + host.url() +
                        ": cancelled because the window was closed\nFailed to load image.\n");
    EXPECT_TRUE(QDir(workdir.path()).isEmpty());
}

TEST_F(GeneratorBackgroundStart, EverythingLandsAndTheFirstPressClicks) {
    StdoutCapture out;
    auto program = start_generator(*qApp, assets->sources());
    GeneratorWindow& w = *program->window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
    ASSERT_TRUE(settles(*program));

    EXPECT_EQ(w.click_sound_path, std::optional<std::string>("button_click.mp3"));
    EXPECT_EQ(w.click_player, &program->click_player);
    EXPECT_TRUE(program->click_player.is_open());
    ASSERT_NE(w.logo_header, nullptr);
    EXPECT_TRUE(w.logo_header->isVisible());
    EXPECT_EQ(rect_in_window(w.logo_header).top(), 30);

    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    EXPECT_EQ(w.password_entry->text().size(), 12);
    EXPECT_EQ(program->click_player.clicks_started(), 1);
    EXPECT_EQ(out.text(), "");
}

}  // namespace
