// The click player on SDL's dummy audio driver, with the project's real click.
#include "generator/ui/click_player.h"
#include "common/loading/shared_library.h"
#include "generator/ui/mixer_library.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/stdout_capture.h"

namespace {

// Drives a ClickPlayer through opening, setting a click, playing and destruction, and judges it by
// return values, the mixer's and SDL's own state, and what reaches stdout. play() joins setting
// and playing into one step, and a play succeeds only after a successful open. The failure tests
// share a pair of helpers: open_then_play() records both steps with their output, and
// expect_failed_open() checks that record. The library loader is also tested directly, for the
// errors it throws.
std::string file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Read once, before main runs. A file that cannot be read gives an empty string rather than an
// error, and shows up as failed plays in the tests that expect this click to work.
const std::string real_click =
    file_bytes(std::string(SOURCE_DIR) + "/assets/Pernwick/Morvishware-Logo/main/button_click.mp3");

// Sets the click and plays it.
bool play(ClickPlayer& player, const std::string& mp3) {
    player.set_click(mp3);
    return player.play();
}

// Sets the environment variable, or removes it when `value` is empty.
void set_variable(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so a variable set to an empty string and an
    // absent one come out the same here; the POSIX branch keeps them apart.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

TEST(ClickPlayer, OpensTheOutputWithTheMixersDefaults) {
    ClickPlayer player;
    StdoutCapture out;
    ASSERT_TRUE(player.open());
    EXPECT_TRUE(player.is_open());
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // The result is the number of times the mixer's device is open, so 1 also rules out a second
    // open left over from elsewhere.
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, MIX_DEFAULT_FREQUENCY);
    EXPECT_EQ(format, MIX_DEFAULT_FORMAT);
    EXPECT_EQ(channels, MIX_DEFAULT_CHANNELS);
    EXPECT_EQ(out.text(), "");
}

#ifndef _WIN32
// SDL would otherwise take SIGINT and SIGTERM for itself (POSIX's signal handlers).
TEST(ClickPlayer, LeavesTheProgramEndableBySignals) {
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        // With a null new action, sigaction only reads the current handler and changes nothing.
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    }
}
#endif

TEST(ClickPlayer, ClosesTheOutputWhenItEnds) {
    {
        // The inner scope ends the player before the queries below, while its click may still be
        // sounding.
        ClickPlayer player;
        ASSERT_TRUE(player.open());
        ASSERT_TRUE(play(player, real_click));
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 0);
    // Closing the mixer's device is not enough: SDL's audio subsystem must be shut down too.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(ClickPlayer, EveryPlayStartsTheRealClickAgainWithoutWaiting) {
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    StdoutCapture out;
    for (int press = 1; press <= 3; ++press) {
        // Nothing waits between presses, so a play must succeed even if the one before has not
        // finished.
        ASSERT_TRUE(play(player, real_click)) << "press " << press;
        EXPECT_EQ(player.clicks_started(), press);
    }
    EXPECT_EQ(out.text(), "");
}

TEST(ClickPlayer, BytesThatAreNoSoundFailWithOneLine) {
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    for (const std::string& bytes : {std::string("<html>Not Found</html>\n"), std::string()}) {
        // A fresh capture for each input keeps the line count below to one failure's output.
        StdoutCapture out;
        EXPECT_FALSE(play(player, bytes)) << bytes;
        const std::string text = out.text();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the text begins with this prefix.
        EXPECT_EQ(text.rfind("Failed to load sound: ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    EXPECT_EQ(player.clicks_started(), 0);
    // A good click still plays afterwards.
    EXPECT_TRUE(play(player, real_click));
}

// What opening a player and then one play did: their results and what each wrote.
struct OpenThenPlay {
    // Both results start as true, the opposite of what expect_failed_open() wants, so a step that
    // was never recorded cannot pass as a failure.
    bool opened = true;
    std::string open_output;
    bool played = true;
    std::string play_output;
};

OpenThenPlay open_then_play(ClickPlayer& player) {
    OpenThenPlay run;
    {
        // Each step has its own capture, so a line is charged to the step that wrote it. The text
        // is copied out before the capture ends.
        StdoutCapture out;
        run.opened = player.open();
        run.open_output = out.text();
    }
    {
        StdoutCapture out;
        run.played = play(player, real_click);
        run.play_output = out.text();
    }
    return run;
}

// An output that could not open: one line, starting with `failure_start`, and a play that does
// nothing and says nothing.
void expect_failed_open(const ClickPlayer& player, const OpenThenPlay& run,
                        const std::string& failure_start) {
    EXPECT_FALSE(run.opened);
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(run.open_output.rfind(failure_start, 0), 0u) << run.open_output;
    EXPECT_EQ(std::count(run.open_output.begin(), run.open_output.end(), '\n'), 1)
        << run.open_output;
    EXPECT_FALSE(run.played);
    EXPECT_EQ(run.play_output, "");
}

TEST(ClickPlayer, OutputThatCannotOpenIsReportedOnceAndPlaysDoNothing) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // variable is changed.
    const std::optional<std::string> saved =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    set_variable("SDL_AUDIODRIVER", "no-such-driver");
    ClickPlayer player;
    const OpenThenPlay run = open_then_play(player);
    // Restored before the checks, so later tests in this process get their usual driver back
    // whatever the outcome.
    set_variable("SDL_AUDIODRIVER", saved);
    expect_failed_open(player, run, "Failed to open audio: ");
}

// Audio libraries that are not there, or are not SDL's: a file that does not load, and a library
// that loads but lacks SDL's functions.
const MixerLibraryFiles missing_files{"no-such-sdl-library", "no-such-mixer-library"};
#ifdef _WIN32
const MixerLibraryFiles foreign_files{"kernel32.dll", "kernel32.dll"};
#else
// The foreign library must really be loadable on the test machine; otherwise the failure would be
// about loading and not about the absent function.
const MixerLibraryFiles foreign_files{"libz.so.1", "libz.so.1"};
#endif

TEST(MixerLibrary, LibrariesThatAreMissingOrNotSdlsAreNamedInTheFailure) {
    struct Case {
        const MixerLibraryFiles& files;
        std::string failure_start;
    };
    const Case cases[] = {
        {missing_files, "cannot load no-such-sdl-library: "},
        {foreign_files, foreign_files.sdl + " has no SDL_SetHint"},
    };
    for (const Case& c : cases) {
        try {
            load_mixer_library(c.files);
            // Reached only when loading returns normally, which is itself the failure.
            ADD_FAILURE() << c.files.sdl << " loaded as SDL";
        } catch (const SharedLibraryError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.failure_start, 0), 0u) << error.what();
        }
    }
}

const MixerLibrary& missing_mixer_library() {
    // A static whose initialiser throws stays uninitialised, so each call tries the load again and
    // throws again; no reference is ever returned.
    static const MixerLibrary loaded = load_mixer_library(missing_files);
    return loaded;
}

TEST(ClickPlayer, AudioLibraryThatCannotLoadIsReportedOnceAndPlaysDoNothing) {
    ClickPlayer player(&missing_mixer_library);
    // The player is passed by reference, so is_open() is read after open_then_play() has run, in
    // whatever order the arguments are evaluated.
    expect_failed_open(player, open_then_play(player),
                       "Failed to open audio: cannot load no-such-sdl-library: ");
}

TEST(ClickPlayer, PlayBeforeOpenDoesNothing) {
    ClickPlayer player;
    StdoutCapture out;
    // The click is set and played with no output open: the result is false, and no failure line is
    // printed, unlike for bytes that are no sound.
    EXPECT_FALSE(play(player, real_click));
    EXPECT_EQ(out.text(), "");
}

}  // namespace
