#include "generator/ui/sound_download.h"

#include "common/files/atomic_write.h"
#include "common/text/diagnostic_line.h"

#include <utility>

std::optional<FetchedSound> fetch_sound(const std::string& url, const HttpOptions& options,
                                        CancelFlag* cancel) {
    HttpResponse response = http_get(url, options, cancel);
    if (response.ok() && response.status == 200) {
        try {
            // The name is the program's own: a link planted under it is replaced, never
            // written through.
            write_file_atomically(click_sound_file_name, response.body,
                                  {.replace_link_itself = true, .ordinary_mode = true});
            return FetchedSound{click_sound_file_name, std::move(response.body)};
        } catch (const WriteError&) {
            // Reported by the caller like every other failure of the fetch.
        }
    }
    return std::nullopt;
}

std::optional<std::string> download_sound(const std::string& url, const HttpOptions& options) {
    std::optional<FetchedSound> sound = fetch_sound(url, options);
    if (!sound) {
        write_diagnostic_line(sound_failure_line);
        return std::nullopt;
    }
    return std::move(sound->path);
}
