#pragma once

#include <memory>
#include <string>

#include "common/net/http_get.h"
#include "generator/ui/click_player.h"
#include "generator/ui/generator_window.h"

class QApplication;

// Where the program fetches its click and its logo.
struct AssetSources {
    std::string sound_url;
    std::string logo_url;
    HttpOptions options;
};

// The configured asset host: sound_url(), logo_url(), asset_http_options().
AssetSources configured_asset_sources();

// Everything the running program owns. The window goes before the player, which closes the
// audio output last.
struct GeneratorProgram {
    ClickPlayer click_player;
    std::unique_ptr<GeneratorWindow> window;
};

// Runs the start sequence up to the event loop, in this order: dark look, audio output,
// fetch of the click sound into the working directory, main window with its logo header and
// controls. The window is not shown yet.
std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources);
