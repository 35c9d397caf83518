#pragma once

#include <curl/curl.h>

// The libcurl functions the fetches call. libcurl, and the thirty-odd libraries it brings in,
// are loaded at run time by the first fetch, on that fetch's thread: linked, they would be
// loaded before either program could show its first window.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
};

// libcurl (libcurl.so.4; libcurl.dll on Windows), loaded and globally initialised by the first
// call in the process, from any thread: the load and the initialisation run once, under the
// lock of a static's initialisation, and libcurl's initialisation is itself thread-safe from
// 7.84 on. Throws std::runtime_error ("cannot load ...", "... has no ...", "cannot initialise
// libcurl: ...") when it cannot be had; the next call tries again.
const CurlLibrary& curl_library();
