#pragma once

#include <optional>
#include <string>

typedef struct _Mix_Music Mix_Music;
struct MixerLibrary;

// Gives SDL2 and SDL2_mixer's functions, loading the libraries when first asked; throws
// SharedLibraryError when they cannot be loaded.
using MixerLoader = const MixerLibrary& (*)();

// Plays the generator's click through SDL2_mixer. Playback runs on SDL's audio thread; nothing
// here waits for it. Every failure is written as one diagnostic line and the caller goes on
// silently. The libraries are loaded by open(), not before.
class ClickPlayer {
  public:
    // `load` gives the libraries' functions; the system's SDL2 and SDL2_mixer by default.
    explicit ClickPlayer(MixerLoader load = nullptr);
    // Stops and frees the click and closes the audio output.
    ~ClickPlayer();
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;

    // Loads SDL2 and SDL2_mixer and opens the audio output with the mixer's default format. On
    // failure (a library that cannot be loaded too) writes "Failed to open audio: {reason}"
    // and gives false; play() then does nothing.
    bool open();
    // open() without the line: gives the line's text on failure. Writes nothing, so it can run
    // off the window thread (the output opens slowly on some machines) while the window thread
    // writes the line; the player must not be used elsewhere until it has returned.
    std::optional<std::string> try_open();
    bool is_open() const { return open_; }

    // The click's MP3 bytes, as fetched, kept for every play: a press never opens a file, so
    // nothing put under the file's name later (a pipe, a device) can make it wait. Stops and
    // drops a click still playing. May be called before open().
    void set_click(std::string mp3);

    // Stops a click that is still playing, loads the click's bytes as music and plays it once
    // from the start. On failure (no click set, bytes that are no sound) writes
    // "Failed to load sound: {reason}" or "Failed to play sound: {reason}" and gives false.
    // Gives false without a line when the audio output is not open (open() already said why).
    bool play();

    // How many clicks were started since open().
    int clicks_started() const { return clicks_started_; }

  private:
    void release_music();

    MixerLoader load_;
    const MixerLibrary* mixer_ = nullptr;  // set once the libraries are loaded
    bool open_ = false;
    std::string click_;
    Mix_Music* music_ = nullptr;  // reads click_ while it plays
    int clicks_started_ = 0;
};
