#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "common/net/http_get.h"
#include "common/ui/first_shown.h"
#include "generator/ui/click_player.h"
#include "generator/ui/generator_window.h"
#include "generator/ui/held_lines.h"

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
// output, and the logo's lines last.
struct GeneratorProgram {
    GeneratorProgram();
    ~GeneratorProgram();
    GeneratorProgram(const GeneratorProgram&) = delete;
    GeneratorProgram& operator=(const GeneratorProgram&) = delete;

    // True once the click and the logo have each been had or given up on, and the audio
    // output too when there is a click to play.
    bool settled() const;

    // The logo's failure lines, kept back until the click's outcome (and the audio output's,
    // when there is a click) has been told: the lines come in the start's order, although the
    // fetches run side by side.
    HeldLines logo_lines;
    ClickPlayer click_player;
    std::unique_ptr<GeneratorWindow> window;
    // Null until the click has arrived: the audio libraries are loaded for it only.
    std::unique_ptr<BackgroundJob> audio_opening;
    std::unique_ptr<BackgroundJob> sound_fetch;
};

// Runs the start sequence up to the event loop: dark look; the click's fetch into the working
// directory; the main window with its controls, whose building starts the logo's fetch; both
// fetches run side by side off the window thread. Then shows the window, once the logo's
// outcome is known or `wait` has passed: a logo that failed by then leaves the window without
// a header, its first control at the top; a fetch still running keeps the header's place, so
// nothing moves once the window is up. Once the click is there, the audio libraries are loaded
// and the output opened, off the window thread too. Each lands in the window when it is ready
// (a press before then generates without a click), and each failure writes its line then, the
// click's before the logo's. Needs a running event loop for later results to arrive.
std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources,
                                                  std::chrono::milliseconds wait = first_show_wait);
