// The start sequence up to the event loop, in a temporary working directory, against a real
// HTTPS server that serves the project's logo and click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/ui/logo_header.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

QStringList lines_of(const std::string& text) {
    QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Sets SDL's audio driver while it lives, for an output that cannot open.
class AudioDriverOverride {
  public:
    explicit AudioDriverOverride(const char* driver)
        : was_set_(qEnvironmentVariableIsSet("SDL_AUDIODRIVER")),
          previous_(qgetenv("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", driver);
    }
    ~AudioDriverOverride() {
        if (was_set_) {
            qputenv("SDL_AUDIODRIVER", previous_);
        } else {
            qunsetenv("SDL_AUDIODRIVER");
        }
    }

  private:
    bool was_set_;
    QByteArray previous_;
};

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GeneratorStartTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { assets = std::make_unique<AssetServer>(); }
    static void TearDownTestSuite() { assets.reset(); }

    void SetUp() override {
        workdir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(workdir->isValid());
        previous_dir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(workdir->path()));
    }
    void TearDown() override {
        QDir::setCurrent(previous_dir);
        workdir.reset();
    }

    // Runs the start sequence, shows the window, lets the click, the audio output and the
    // logo land (they come in beside the window, through its event loop, once it is up), and
    // keeps what was written meanwhile.
    std::unique_ptr<GeneratorProgram> start(const AssetSources& sources, std::string& output) {
        StdoutCapture out;
        auto program = start_generator(*qApp, sources);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&program->window->root));
        EXPECT_TRUE(QTest::qWaitFor([&] { return program->settled(); }, 60000));
        output = out.text();
        return program;
    }

    static inline std::unique_ptr<AssetServer> assets;
    std::unique_ptr<QTemporaryDir> workdir;
    QString previous_dir;
};

TEST_F(GeneratorStartTest, StartsDarkWithAudioClickAndHeader) {
    std::string output;
    auto program = start(assets->sources(), output);
    EXPECT_EQ(output, std::string());

    // Dark look for the whole application.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#242424"));
    EXPECT_TRUE(!qApp->styleSheet().isEmpty());
    // Audio output open.
    EXPECT_TRUE(program->click_player.is_open());
    // The click, byte for byte, in the working directory under its relative name.
    GeneratorWindow& w = *program->window;
    EXPECT_EQ(w.click_sound_path, std::optional<std::string>("button_click.mp3"));
    EXPECT_EQ(file_bytes(QDir(workdir->path()).filePath(QStringLiteral("button_click.mp3"))),
              QByteArray::fromStdString(asset_bytes(sound_path)));
    // The main window with its header.
    EXPECT_EQ(w.root.windowTitle(), QStringLiteral("Morvish's Password Generator"));
    ASSERT_TRUE(w.logo_header != nullptr);
    EXPECT_EQ(w.logo_header->text_label()->text(), QStringLiteral("Morvish's Password Generator"));
    EXPECT_EQ(w.logo_header->parentWidget(), &w.root);

    // A press plays the fetched click.
    StdoutCapture out;
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    ASSERT_EQ(w.password_entry->text().size(), 12);
    EXPECT_EQ(program->click_player.clicks_started(), 1);
    EXPECT_EQ(out.text(), std::string());
}

#ifndef _WIN32
// Puts a pipe under `name`. Should a press open it, the press would wait for a writer:
// `unblock` then opens it for writing, after a guard's wait, so that the test ends and tells.
class PlantedPipe {
  public:
    explicit PlantedPipe(const QString& name) : path_(name.toStdString()) {
        QFile::remove(name);
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        guard_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                unblocked_ = true;
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
    }
    ~PlantedPipe() { finish(); }
    bool made() const { return made_; }
    // Stops the guard; true when something waited on the pipe until the guard opened it.
    bool finish() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_one();
        if (guard_.joinable()) {
            guard_.join();
        }
        return unblocked_;
    }

  private:
    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool unblocked_ = false;
    std::thread guard_;
};
#endif

// The click plays from what was fetched: whatever is put under the file's name afterwards, a
// press plays the fetched click at once, and the window still closes.
TEST_F(GeneratorStartTest, APressNeverOpensTheClicksFile) {
    std::string output;
    auto program = start(assets->sources(), output);
    ASSERT_EQ(output, std::string());
    GeneratorWindow& w = *program->window;
    const QString name = QDir(workdir->path()).filePath(QStringLiteral("button_click.mp3"));
    int presses = 0;
    const auto press_plays = [&](const char* what) {
        StdoutCapture out;
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        EXPECT_EQ(program->click_player.clicks_started(), ++presses) << what;
        EXPECT_EQ(out.text(), std::string()) << what;
    };
    {
        QFile planted(name);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
        planted.write("404 Not Found\n");
    }
    press_plays("other bytes");
    ASSERT_TRUE(QFile::remove(name));
    press_plays("no file");
#ifndef _WIN32
    PlantedPipe pipe(name);
    ASSERT_TRUE(pipe.made());
    press_plays("a pipe");
    EXPECT_FALSE(pipe.finish()) << "the press waited on the pipe";
#endif
    w.root.close();
    EXPECT_FALSE(w.root.isVisible());
}

TEST_F(GeneratorStartTest, MissingSoundIsReportedAndGenerationWorksWithoutIt) {
    AssetSources sources = assets->sources();
    sources.sound_url = assets->server().status_url(404);
    std::string output;
    auto program = start(sources, output);
    EXPECT_EQ(output, std::string("Failed to download sound.\n"));
    GeneratorWindow& w = *program->window;
    EXPECT_EQ(w.click_sound_path, std::nullopt);
    EXPECT_TRUE(QDir(workdir->path()).isEmpty());
    ASSERT_TRUE(w.logo_header != nullptr);

    StdoutCapture out;
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    ASSERT_EQ(w.password_entry->text().size(), 12);
    EXPECT_TRUE(w.strength_label->text().startsWith(QStringLiteral("Strength: ")));
    ASSERT_EQ(w.password_history.size(), std::size_t(1));
    EXPECT_EQ(program->click_player.clicks_started(), 0);
    EXPECT_EQ(out.text(), std::string());
}

TEST_F(GeneratorStartTest, EachFailureIsReportedAndTheProgramGoesOn) {
    // No sound and no logo: a line each, in the start's order (the click's first), the
    // logo's two together. With no click to play, the audio output is never opened, so its
    // failure has no line.
    AssetSources sources = assets->sources();
    sources.sound_url = assets->server().status_url(500);
    sources.logo_url = assets->server().status_url(404);
    std::string output;
    std::unique_ptr<GeneratorProgram> program;
    {
        AudioDriverOverride no_audio("no-such-driver");
        program = start(sources, output);
    }
    EXPECT_EQ(output, "Failed to download sound.\nError loading image from URL " +
                          sources.logo_url + ": HTTP status 404\nFailed to load image.\n");

    GeneratorWindow& w = *program->window;
    EXPECT_TRUE(!program->click_player.is_open());
    EXPECT_TRUE(w.logo_header == nullptr);
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    ASSERT_EQ(w.password_entry->text().size(), 12);
}

TEST_F(GeneratorStartTest, ClickIsFetchedButUnplayableWithoutAudio) {
    std::string output;
    std::unique_ptr<GeneratorProgram> program;
    {
        AudioDriverOverride no_audio("no-such-driver");
        program = start(assets->sources(), output);
    }
    const QStringList lines = lines_of(output);
    ASSERT_EQ(lines.size(), 1) << output;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to open audio: "))) << output;
    GeneratorWindow& w = *program->window;
    EXPECT_EQ(w.click_sound_path, std::optional<std::string>("button_click.mp3"));

    StdoutCapture out;
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    QTest::mouseClick(w.generate_button, Qt::LeftButton);
    ASSERT_EQ(w.password_history.size(), std::size_t(2));
    // Reported once at the start, not at every press.
    EXPECT_EQ(out.text(), std::string());
}

}  // namespace
