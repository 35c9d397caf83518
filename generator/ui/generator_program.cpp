#include "generator/ui/generator_program.h"

#include <QApplication>

#include "common/net/asset_urls.h"
#include "generator/ui/dark_theme.h"
#include "generator/ui/sound_download.h"

AssetSources configured_asset_sources() {
    return AssetSources{sound_url(), logo_url(), asset_http_options()};
}

std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources) {
    apply_dark_theme(app);
    auto program = std::make_unique<GeneratorProgram>();
    program->click_player.open();
    std::optional<std::string> click_sound_path =
        download_sound(sources.sound_url, sources.options);
    program->window = std::make_unique<GeneratorWindow>(GeneratorSetup{
        std::move(click_sound_path), &program->click_player, sources.logo_url, sources.options});
    return program;
}
