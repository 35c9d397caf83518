/*
 * Fills a table of libcurl function pointers from the library loaded at run time and hands out one
 * shared copy. The first caller loads the library, looks up the symbols by name and runs the
 * global initialisation; later callers get the same table. When the initialisation fails, an
 * exception leaves before any table is stored.
 */
#include "common/net/curl_library.h"

#include <stdexcept>
#include <string>

#include "common/loading/shared_library.h"

namespace {

// `Function` is deduced from the table's field, so the pointer gets the type curl's header
// declares. The compiler cannot check that `symbol` names that same function: keep the two in
// step.
template <typename Function>
void find(Function& function, void* library, const char* symbol) {
    function =
        reinterpret_cast<Function>(shared_library_function(library, CURL_LIBRARY_FILE, symbol));
}

CurlLibrary load_curl() {
    void* const library = load_shared_library(CURL_LIBRARY_FILE);
    CurlLibrary curl;
    find(curl.global_init, library, "curl_global_init");
    find(curl.easy_init, library, "curl_easy_init");
    find(curl.easy_cleanup, library, "curl_easy_cleanup");
    find(curl.easy_setopt, library, "curl_easy_setopt");
    find(curl.easy_getinfo, library, "curl_easy_getinfo");
    find(curl.easy_strerror, library, "curl_easy_strerror");
    find(curl.multi_init, library, "curl_multi_init");
    find(curl.multi_cleanup, library, "curl_multi_cleanup");
    find(curl.multi_add_handle, library, "curl_multi_add_handle");
    find(curl.multi_remove_handle, library, "curl_multi_remove_handle");
    find(curl.multi_perform, library, "curl_multi_perform");
    find(curl.multi_info_read, library, "curl_multi_info_read");
    find(curl.multi_poll, library, "curl_multi_poll");
    find(curl.multi_wakeup, library, "curl_multi_wakeup");
    // Never undone: cleanup at exit would race with other static destructors.
    if (const CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
        // easy_strerror only turns a code into text, so it can be called although the
        // initialisation failed.
        throw std::runtime_error(std::string("cannot initialise libcurl: ") +
                                 curl.easy_strerror(init));
    }
    return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
    // An exception from load_curl leaves the static uninitialised, so the next call runs the whole
    // load again.
    static const CurlLibrary loaded = load_curl();
    return loaded;
}
