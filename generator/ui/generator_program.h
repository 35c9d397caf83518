#pragma once

#include <memory>
#include <string>

#include "common/net/http_get.h"
#include "generator/ui/click_player.h"
#include "generator/ui/generator_window.h"

class BackgroundJob;
class QApplication;

// Where the program fetches its click and its logo.
struct AssetSources {
    std::string sound_url;
    std::string logo_url;
    HttpOptions options;
};

// The configured asset host: sound_url(), logo_url(), asset_http_options().
AssetSources configured_asset_sources();

// Everything the running program owns. Members go in reverse order: the background work
// first (cancelled and joined), then the window, then the player, which closes the audio
// output last.
struct GeneratorProgram {
    GeneratorProgram();
    // A click fetch that never began (the window went before it was shown) is told as failed.
    ~GeneratorProgram();
    GeneratorProgram(const GeneratorProgram&) = delete;
    GeneratorProgram& operator=(const GeneratorProgram&) = delete;

    // True once the click and the logo have each been had or given up on, and the audio
    // output too when there is a click to play.
    bool settled() const;

    ClickPlayer click_player;
    std::unique_ptr<GeneratorWindow> window;
    // Null until the click has arrived: the audio libraries are loaded for it only.
    std::unique_ptr<BackgroundJob> audio_opening;
    // Null until the window has first been shown.
    std::unique_ptr<BackgroundJob> sound_fetch;
};

// Runs the start sequence up to the event loop: dark look, then the main window with its
// controls (not yet shown). Nothing on the way waits, and nothing is fetched or loaded before
// the window is up: once it has first been shown, the click is fetched into the working
// directory and the logo is fetched, side by side off the window thread; once the click is
// there, the audio libraries are loaded and the output opened, off the window thread too. Each
// lands in the window when it is ready (a press before then generates without a click), and
// each failure writes its line then. Needs a running event loop for the results to arrive.
std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources);
