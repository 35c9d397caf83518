// What the start loads only when it needs it: libcurl (and OpenSSL with it) and Qt's image
// plugins come with the fetches, which begin as the window is built, and SDL2 and its mixer
// (with the libraries they bring) are loaded only once there is a click to play. One test, so
// that within one process nothing has loaded any of them before it.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "common/tasks/background_job.h"
#include "common/ui/logo_header.h"
#include "tests/support/loaded_library.h"
#include "tests/support/silent_host.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

bool audio_library_loaded() {
    return library_loaded("/libSDL2-2.0.so", L"SDL2.dll");
}

bool curl_loaded() {
    return library_loaded("/libcurl.so", L"libcurl.dll");
}

bool openssl_loaded() {
    return library_loaded("/libssl.so", L"libssl-3-x64.dll");
}

// Windows ships no image plugins (PNG is built into Qt): there this only tells that none came
// early.
bool image_plugins_loaded() {
    return library_loaded("/imageformats/", L"qico.dll");
}

TEST(GeneratorLazyStart, TheAudioLibrariesWaitForTheWindowAndTheClick) {
    AssetServer assets;
    QTemporaryDir workdir;
    ASSERT_TRUE(workdir.isValid());
    const QString previous_dir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workdir.path()));
    ASSERT_FALSE(audio_library_loaded()) << "loaded before the program started";
    ASSERT_FALSE(curl_loaded()) << "loaded before the program started";
    ASSERT_FALSE(openssl_loaded()) << "loaded before the program started";
    ASSERT_FALSE(image_plugins_loaded()) << "loaded before the program started";

    {
        // The click's host takes the connection and never answers; the logo arrives.
        SilentHost sound_host;
        AssetSources sources = assets.sources();
        sources.sound_url = sound_host.url();
        sources.options.connect_timeout = std::chrono::minutes(10);
        sources.options.total_timeout = std::chrono::minutes(10);
        StdoutCapture out;
        auto program = start_generator(*qApp, sources);
        GeneratorWindow& w = *program->window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
        sound_host.accept_one();  // the click's fetch is out
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.logo_fetch->finished(); }, 60000));
        ASSERT_NE(w.logo_header, nullptr);
        EXPECT_TRUE(openssl_loaded());
#ifndef _WIN32
        EXPECT_TRUE(image_plugins_loaded());
#endif

        // No click yet: a press generates silently, and no audio library was loaded for it.
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        EXPECT_EQ(w.password_entry->text().size(), 12);
        EXPECT_EQ(program->audio_opening, nullptr);
        EXPECT_FALSE(audio_library_loaded());
        program.reset();
        EXPECT_EQ(out.text(), "Failed to download sound.\n");
    }
    EXPECT_FALSE(audio_library_loaded());

    {
        // With the click there, the output opens beside the window and the first press plays.
        StdoutCapture out;
        auto program = start_generator(*qApp, assets.sources());
        GeneratorWindow& w = *program->window;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->settled(); }, 60000));
        EXPECT_TRUE(audio_library_loaded());
        EXPECT_TRUE(program->click_player.is_open());
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
        EXPECT_EQ(program->click_player.clicks_started(), 1);
        EXPECT_EQ(out.text(), "");
    }
    QDir::setCurrent(previous_dir);
}

}  // namespace
