#pragma once

#include <optional>
#include <string>

#include "common/net/asset_urls.h"
#include "common/net/http_get.h"
#include "common/tasks/cancel_flag.h"

// Name of the click sound in the working directory.
inline constexpr const char* click_sound_file_name = "button_click.mp3";
// What download_sound writes when it gets no sound.
inline constexpr const char* sound_failure_line = "Failed to download sound.";

// Fetches the click sound at `url` (one HTTPS GET, redirects followed). When the final status
// is exactly 200, replaces "button_click.mp3" in the current working directory with the body
// and gives that relative name. Otherwise (any other status, no connection, a file that cannot
// be written) writes "Failed to download sound." to standard output and gives nothing. The
// file is replaced atomically, so a failed write leaves the previous file as it was; a link
// under that name is replaced by the file, and what it pointed to is left alone.
std::optional<std::string> download_sound(const std::string& url,
                                          const HttpOptions& options = asset_http_options());

// The click as fetched: the file written, and the bytes the click plays from.
struct FetchedSound {
    std::string path;
    std::string bytes;
};

// download_sound without the line, also giving the bytes written: gives nothing on every
// failure and writes nothing to standard output, so it can run off the window thread. Stops at
// once when `cancel` is cancelled.
std::optional<FetchedSound> fetch_sound(const std::string& url, const HttpOptions& options,
                                        CancelFlag* cancel = nullptr);
