#include "common/net/curl_library.h"

#include <QtGlobal>
#include <stdexcept>
#include <string>

#include "common/loading/shared_library.h"

namespace {

CurlLibrary load_curl() {
    const LoadedLibrary library{load_shared_library(CURL_LIBRARY_FILE), CURL_LIBRARY_FILE};
    CurlLibrary curl;
    library.find(curl.global_init, "curl_global_init");
    library.find(curl.easy_init, "curl_easy_init");
    library.find(curl.easy_cleanup, "curl_easy_cleanup");
    library.find(curl.easy_setopt, "curl_easy_setopt");
    library.find(curl.easy_getinfo, "curl_easy_getinfo");
    library.find(curl.easy_strerror, "curl_easy_strerror");
    library.find(curl.multi_init, "curl_multi_init");
    library.find(curl.multi_cleanup, "curl_multi_cleanup");
    library.find(curl.multi_add_handle, "curl_multi_add_handle");
    library.find(curl.multi_remove_handle, "curl_multi_remove_handle");
    library.find(curl.multi_perform, "curl_multi_perform");
    library.find(curl.multi_info_read, "curl_multi_info_read");
    library.find(curl.multi_poll, "curl_multi_poll");
    library.find(curl.multi_wakeup, "curl_multi_wakeup");
    // libcurl opens the file SSLKEYLOGFILE names when it starts and then appends every TLS
    // session's secrets to it. Both programs drop the variable before any thread runs; this is
    // for any other caller, and only touches the environment when the variable is there.
    if (qEnvironmentVariableIsSet("SSLKEYLOGFILE")) {
        qunsetenv("SSLKEYLOGFILE");
    }
    // Never undone: cleanup at exit would race with other static destructors.
    if (const CURLcode init = curl.global_init(CURL_GLOBAL_DEFAULT); init != CURLE_OK) {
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
