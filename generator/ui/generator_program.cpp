#include "generator/ui/generator_program.h"

#include <QApplication>
#include <functional>
#include <optional>

#include "common/net/asset_urls.h"
#include "common/net/background_job.h"
#include "common/text/diagnostic_line.h"
#include "common/ui/logo_header.h"
#include "generator/ui/dark_theme.h"
#include "generator/ui/sound_download.h"

AssetSources configured_asset_sources() {
    return AssetSources{sound_url(), logo_url(), asset_http_options()};
}

GeneratorProgram::GeneratorProgram() = default;
GeneratorProgram::~GeneratorProgram() = default;

bool GeneratorProgram::settled() const {
    return audio_opening->finished() && sound_fetch->finished() && window->logo_fetch->finished();
}

std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources) {
    apply_dark_theme(app);
    auto program = std::make_unique<GeneratorProgram>();
    program->window = std::make_unique<GeneratorWindow>(
        GeneratorSetup{std::nullopt, nullptr, sources.logo_url, sources.options});
    GeneratorProgram* const running = program.get();

    // Opening the output can take a tenth of a second or more (longer still when there is no
    // device and SDL tries each driver); the window is handed the player only once it is open.
    program->audio_opening = std::make_unique<BackgroundJob>(
        nullptr, std::function<std::optional<std::string>(CancelFlag&)>([running](CancelFlag&) {
            return running->click_player.try_open();
        }),
        std::function<void(std::optional<std::string>)>(
            [running](std::optional<std::string> failure) {
                if (failure) {
                    write_diagnostic_line(*failure);
                } else {
                    running->window->click_player = &running->click_player;
                }
            }));

    program->sound_fetch = std::make_unique<BackgroundJob>(
        nullptr,
        std::function<std::optional<std::string>(CancelFlag&)>(
            [url = sources.sound_url, options = sources.options](CancelFlag& cancel) {
                return fetch_sound(url, options, &cancel);
            }),
        std::function<void(std::optional<std::string>)>([running](std::optional<std::string> path) {
            if (!path) {
                write_diagnostic_line(sound_failure_line);
            }
            running->window->click_sound_path = std::move(path);
        }),
        // Cut short by the closing window: the line is still written.
        std::function<void(std::optional<std::string>)>([](std::optional<std::string> path) {
            if (!path) {
                write_diagnostic_line(sound_failure_line);
            }
        }));
    return program;
}
