#include "generator/ui/click_player.h"

#include <exception>
#include <utility>

#include "common/text/diagnostic_line.h"
#include "generator/ui/mixer_library.h"

namespace {

// Samples per mixing step: small enough that a click starts without a noticeable delay.
constexpr int chunk_size = 2048;

}  // namespace

ClickPlayer::ClickPlayer(MixerLoader load)
    : load_(load != nullptr ? load : &system_mixer_library) {}

ClickPlayer::~ClickPlayer() {
    if (!open_) {
        return;
    }
    release_music();
    mixer_->close_audio();
    mixer_->quit();
    mixer_->quit_subsystem(SDL_INIT_AUDIO);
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
    if (mixer_ == nullptr) {
        try {
            mixer_ = &load_();
        } catch (const std::exception& error) {
            return std::string("Failed to open audio: ") + error.what();
        }
    }
    // SDL would otherwise catch SIGINT and SIGTERM and turn them into quit events that no one
    // reads, and the program could no longer be ended by a signal.
    mixer_->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (mixer_->init_subsystem(SDL_INIT_AUDIO) != 0) {
        return std::string("Failed to open audio: ") + mixer_->get_error();
    }
    if (mixer_->open_audio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                           chunk_size) != 0) {
        std::string failure = std::string("Failed to open audio: ") + mixer_->get_error();
        mixer_->quit_subsystem(SDL_INIT_AUDIO);
        return failure;
    }
    open_ = true;
    clicks_started_ = 0;
    return std::nullopt;
}

void ClickPlayer::set_click(std::string mp3) {
    release_music();
    click_ = std::move(mp3);
}

bool ClickPlayer::play() {
    if (!open_) {
        return false;
    }
    // Halting first means a click still sounding is cut off and the new one starts at once.
    release_music();
    if (click_.empty()) {
        write_diagnostic_line("Failed to load sound: no sound data");
        return false;
    }
    // The music reads from click_ as it plays, which outlives it (release_music comes first
    // wherever click_ changes); the mixer frees the reader with the music.
    SDL_RWops* const source = mixer_->rw_from_const_mem(click_.data(), int(click_.size()));
    music_ = source != nullptr ? mixer_->load_music_rw(source, 1) : nullptr;
    if (music_ == nullptr) {
        write_diagnostic_line(std::string("Failed to load sound: ") + mixer_->get_error());
        return false;
    }
    if (mixer_->play_music(music_, 1) != 0) {
        write_diagnostic_line(std::string("Failed to play sound: ") + mixer_->get_error());
        release_music();
        return false;
    }
    ++clicks_started_;
    return true;
}

void ClickPlayer::release_music() {
    if (music_ == nullptr || mixer_ == nullptr) {
        return;
    }
    mixer_->halt_music();
    mixer_->free_music(music_);
    music_ = nullptr;
}
