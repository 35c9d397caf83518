#include "generator/ui/generator_program.h"

#include <QApplication>
#include <functional>
#include <optional>

#include "common/net/asset_urls.h"
#include "common/tasks/background_job.h"
#include "common/text/diagnostic_line.h"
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
                running->logo_lines.release();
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
                    running->logo_lines.release();
                    return;
                }
                // The click plays from these bytes; the file is never opened again.
                running->click_player.set_click(std::move(sound->bytes));
                running->window->click_sound_path = std::move(sound->path);
                open_audio(running);
            }),
        // Cut short by the closing window: the line is still written, before the logo's.
        std::function<void(std::optional<FetchedSound>)>(
            [running](std::optional<FetchedSound> sound) {
                if (!sound) {
                    write_diagnostic_line(sound_failure_line);
                }
                running->logo_lines.release();
            }));
}

}  // namespace

GeneratorProgram::GeneratorProgram() = default;
GeneratorProgram::~GeneratorProgram() = default;

bool GeneratorProgram::settled() const {
    const bool audio_settled =
        !window->click_sound_path || (audio_opening && audio_opening->finished());
    return sound_fetch && sound_fetch->finished() && audio_settled &&
           window->logo_fetch->finished();
}

std::unique_ptr<GeneratorProgram> start_generator(QApplication& app, const AssetSources& sources,
                                                  std::chrono::milliseconds wait) {
    apply_dark_theme(app);
    auto program = std::make_unique<GeneratorProgram>();
    GeneratorProgram* const running = program.get();
    // Its outcome lands through the event loop, which first turns once the window is built.
    fetch_click(running, sources);
    GeneratorSetup setup{std::nullopt, nullptr, sources.logo_url, sources.options};
    setup.logo_lines = [running](const std::string& line) { running->logo_lines.write(line); };
    program->window = std::make_unique<GeneratorWindow>(std::move(setup));
    const LogoFetch& logo = *program->window->logo_fetch;
    show_when_known(
        program->window->root, logo, &LogoFetch::ended, [&logo] { return logo.finished(); }, wait);
    return program;
}
