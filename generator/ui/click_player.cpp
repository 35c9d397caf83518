#include "generator/ui/click_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "common/text/diagnostic_line.h"

namespace {

// Samples per mixing step: small enough that a click starts without a noticeable delay.
constexpr int chunk_size = 2048;

}  // namespace

ClickPlayer::~ClickPlayer() {
    if (!open_) {
        return;
    }
    release_music();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool ClickPlayer::open() {
    const std::optional<std::string> failure = try_open();
    if (failure) {
        write_diagnostic_line(*failure);
    }
    return !failure;
}

std::optional<std::string> ClickPlayer::try_open() {
    if (open_) {
        return std::nullopt;
    }
    // SDL would otherwise catch SIGINT and SIGTERM and turn them into quit events that no one
    // reads, and the program could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return std::string("Failed to open audio: ") + SDL_GetError();
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                      chunk_size) != 0) {
        std::string failure = std::string("Failed to open audio: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failure;
    }
    open_ = true;
    clicks_started_ = 0;
    return std::nullopt;
}

bool ClickPlayer::play(const std::string& path) {
    if (!open_) {
        return false;
    }
    // Halting first means a click still sounding is cut off and the new one starts at once.
    release_music();
    music_ = Mix_LoadMUS(path.c_str());
    if (music_ == nullptr) {
        write_diagnostic_line(std::string("Failed to load sound: ") + Mix_GetError());
        return false;
    }
    if (Mix_PlayMusic(music_, 1) != 0) {
        write_diagnostic_line(std::string("Failed to play sound: ") + Mix_GetError());
        release_music();
        return false;
    }
    ++clicks_started_;
    return true;
}

void ClickPlayer::release_music() {
    if (music_ == nullptr) {
        return;
    }
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
}
