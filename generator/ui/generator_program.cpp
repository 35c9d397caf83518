#include "generator/ui/generator_program.h"

#include <QApplication>
#include <functional>
#include <optional>

#include "common/net/asset_urls.h"
#include "common/tasks/background_job.h"
#include "common/text/diagnostic_line.h"
#include "common/ui/first_shown.h"
#include "common/ui/logo_header.h"
#include "generator/ui/dark_theme.h"
#include "generator/ui/sound_download.h"

AssetSources configured_asset_sources() {
    return AssetSources{sound_url(), logo_url(), asset_http_options()};
}

namespace {

// Loads the audio libraries and opens the output; the window is handed the player once it is
// open. Opening can take a tenth of a second or more (longer still when there is no device and
// SDL tries each driver), hence off the window thread.
void open_audio(GeneratorProgram* running) {
    running->audio_opening = std::make_unique<BackgroundJob>(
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
}

void fetch_click(GeneratorProgram* running, const AssetSources& sources) {
    running->sound_fetch = std::make_unique<BackgroundJob>(
        nullptr,
        std::function<std::optional<FetchedSound>(CancelFlag&)>(
            [url = sources.sound_url, options = sources.options](CancelFlag& cancel) {
                return fetch_sound(url, options, &cancel);
            }),
        std::function<void(std::optional<FetchedSound>)>(
            [running](std::optional<FetchedSound> sound) {
                if (!sound) {
                    write_diagnostic_line(sound_failure_line);
                    running->window->click_sound_path = std::nullopt;
                    return;
                }
                // The click plays from these bytes; the file is never opened again.
                running->click_player.set_click(std::move(sound->bytes));
                running->window->click_sound_path = std::move(sound->path);
                open_audio(running);
            }),
        // Cut short by the closing window: the line is still written.
        std::function<void(std::optional<FetchedSound>)>([](std::optional<FetchedSound> sound) {
            if (!sound) {
                write_diagnostic_line(sound_failure_line);
            }
        }));
}

}  // namespace

GeneratorProgram::GeneratorProgram() = default;

GeneratorProgram::~GeneratorProgram() {
    if (window && !sound_fetch) {
        write_diagnostic_line(sound_failure_line);
    }
}

bool GeneratorProgram::settled() const {
    const bool audio_settled =
        !window->click_sound_path || (audio_opening && audio_opening->finished());
    return sound_fetch && sound_fetch->finished() && audio_settled &&
           window->logo_fetch->finished();
}

std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources) {
    apply_dark_theme(app);
    auto program = std::make_unique<GeneratorProgram>();
    GeneratorSetup setup{std::nullopt, nullptr, sources.logo_url, sources.options};
    setup.logo_start = FetchStart::once_shown;
    program->window = std::make_unique<GeneratorWindow>(std::move(setup));
    GeneratorProgram* const running = program.get();
    // The fetches set up TLS (reading the trust store) and the click brings the audio
    // libraries: none of it competes with the window's own start.
    when_first_shown(&program->window->root, &program->window->root,
                     [running, sources] { fetch_click(running, sources); });
    return program;
}
