#include "common/net/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

#include <exception>

#include "common/net/curl_library.h"
#include "common/net/trust_store.h"

namespace {

constexpr long max_redirects = 10;

struct Transfer {
    std::string body;
    std::size_t max_body_bytes = 0;
    bool too_large = false;
    TrustSource trust;
    std::string trust_error;  // why the trust store could not be had
};

// Hands the connection the trust store read once per run, instead of letting libcurl read and
// parse the CA file again for every transfer.
CURLcode use_shared_trust_store(CURL*, void* ssl_context, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    return use_trust_store(ssl_context, transfer->trust, transfer->trust_error)
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes > transfer->max_body_bytes - transfer->body.size()) {
        transfer->too_large = true;
        return 0;  // anything other than `bytes` makes curl abort with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, bytes);
    return bytes;
}

struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

struct MultiDeleter {
    const CurlLibrary* curl;
    void operator()(CURLM* multi) const { curl->multi_cleanup(multi); }
};

// Runs the transfer through a multi handle rather than curl_easy_perform: its wait can be
// woken from another thread, so a cancel takes effect at once instead of when a limit runs out.
CURLcode perform(const CurlLibrary& curl, CURL* handle, CancelFlag* cancel) {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init(), MultiDeleter{&curl});
    if (!multi || curl.multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    // curl_multi_wakeup is the only libcurl call that is safe from another thread; it ends
    // the transfer's wait.
    CURLM* const waking = multi.get();
    if (cancel == nullptr || cancel->attach([&curl, waking] { curl.multi_wakeup(waking); })) {
        int running = 1;
        while (true) {
            if (curl.multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                const CURLMsg* message = curl.multi_info_read(multi.get(), &left);
                result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                            : CURLE_FAILED_INIT;
                break;
            }
            // Waits for the socket, curl's next timer or a wake-up from cancel().
            if (curl.multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (cancel != nullptr && cancel->cancelled()) {
                break;
            }
        }
    }
    if (cancel != nullptr) {
        cancel->detach();
    }
    curl.multi_remove_handle(multi.get(), handle);
    return result;
}

std::string too_large_text(std::size_t limit) {
    return "response body larger than " + std::to_string(limit) + " bytes";
}

HttpResponse failure(std::string text) {
    HttpResponse response;
    response.error = text.empty() ? std::string("unknown transfer error") : std::move(text);
    return response;
}

}  // namespace

HttpResponse http_get(const std::string& url, const HttpOptions& options, CancelFlag* cancel) {
    const CurlLibrary* loaded = nullptr;
    try {
        loaded = &curl_library();
    } catch (const std::exception& error) {
        return failure(error.what());
    }
    const CurlLibrary& curl = *loaded;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
    if (!easy) {
        return failure("cannot create a libcurl handle");
    }
    CURL* const handle = easy.get();

    Transfer transfer;
    transfer.max_body_bytes = options.max_body_bytes;
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURLcode set = CURLE_OK;
    auto option = [&](CURLoption which, auto value) {
        if (set == CURLE_OK) {
            set = curl.easy_setopt(handle, which, value);
        }
    };
    option(CURLOPT_ERRORBUFFER, error_buffer);
    option(CURLOPT_URL, url.c_str());
    option(CURLOPT_HTTPGET, 1L);
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_PROTOCOLS_STR, "https");
    option(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, max_redirects);
    // Straight to the host: a proxy named by http_proxy, https_proxy, ALL_PROXY and the like
    // would see every fetch and could answer in the host's place.
    option(CURLOPT_PROXY, "");
    option(CURLOPT_NOPROXY, "*");
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    bool shared_trust = true;
    if (!options.ca_file.empty()) {
        transfer.trust.file = options.ca_file;
    } else {
#ifdef _WIN32
        // curl built on OpenSSL has no trust store of its own on Windows: use the system's,
        // which curl reads for each transfer.
        shared_trust = false;
        option(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
        // Nothing else: the bundle and folder curl's build names by default are Linux paths,
        // which Windows reads on the current drive, where any account may put a file.
        option(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        option(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#else
        // The system's bundle and folder, as libcurl was built to find them.
        transfer.trust = default_trust_source(curl, handle);
#endif
    }
    if (shared_trust) {
        // libcurl itself reads no CA file or folder: the shared store is the only trust.
        option(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        option(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        option(CURLOPT_SSL_CTX_FUNCTION, &use_shared_trust_store);
        option(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer));
    }
    option(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    option(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // Refuses early when the server announces the length; the write callback catches the rest.
    option(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
    option(CURLOPT_WRITEFUNCTION, &append_body);
    option(CURLOPT_WRITEDATA, &transfer);
    if (set != CURLE_OK) {
        return failure(std::string("cannot set up the transfer: ") + curl.easy_strerror(set));
    }

    take_trust_read_failure();  // nothing left over from an earlier transfer on this thread
    const CURLcode result = perform(curl, handle, cancel);
    // Only a failed transfer is told why its trust source could not be read.
    std::string read_failure = take_trust_read_failure();
    if (result != CURLE_OK && transfer.trust_error.empty()) {
        transfer.trust_error = std::move(read_failure);
    }
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        return failure(too_large_text(options.max_body_bytes));
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        return failure("cancelled");
    }
    if (!transfer.trust_error.empty()) {
        return failure(transfer.trust_error);
    }
    if (result != CURLE_OK) {
        return failure(error_buffer[0] != '\0' ? std::string(error_buffer)
                                               : std::string(curl.easy_strerror(result)));
    }

    HttpResponse response;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}
