#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/tasks/cancel_flag.h"

// One HTTPS GET with libcurl. Only https is spoken, also after redirects; the server's
// certificate and host name are always verified.
struct HttpOptions {
    // PEM file of the CA certificates that verify the server; empty for the system store.
    std::string ca_file;
    std::chrono::milliseconds connect_timeout{5000};
    std::chrono::milliseconds total_timeout{10000};
    // A body larger than this aborts the transfer.
    std::size_t max_body_bytes = 10 * 1024 * 1024;
};

struct HttpResponse {
    // Empty when the transfer completed, whatever the status; otherwise what went wrong, and
    // `status` is 0 and `body` empty.
    std::string error;
    long status = 0;  // status of the last response, after redirects
    std::string body;

    bool ok() const { return error.empty(); }
};

// Sends one GET for `url`, following redirects (https only). Never throws. When `cancel` is
// cancelled, from any thread, the transfer stops at once and gives the error "cancelled".
// The first call of the process loads libcurl (curl_library.h); when it cannot be loaded the
// fetch fails with the reason.
HttpResponse http_get(const std::string& url, const HttpOptions& options = {},
                      CancelFlag* cancel = nullptr);
