#include "common/net/trust_store.h"

#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "common/net/openssl_library.h"

namespace {

std::string text_or_empty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Reads the store the way libcurl would for one transfer, with its verification flags: issuers
// from the store first, and a trusted intermediate may end the chain.
X509_STORE* read_store(const OpenSslLibrary& openssl, const TrustSource& source,
                       std::string& error) {
    X509_STORE* store = openssl.store_new();
    if (store == nullptr) {
        error = "cannot create a certificate store";
        return nullptr;
    }
    if (!source.file.empty() && openssl.store_load_file(store, source.file.c_str()) != 1) {
        error = "error setting certificate file: " + source.file;
    } else if (!source.folder.empty() &&
               openssl.store_load_path(store, source.folder.c_str()) != 1) {
        error = "error setting certificate path: " + source.folder;
    }
    if (!error.empty()) {
        openssl.store_free(store);
        return nullptr;
    }
    openssl.store_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

// The stores read so far, by source, kept for the rest of the run.
class SharedStores {
  public:
    // The store of `source`, read now when this is the first call for it. Holding the lock
    // while reading makes a second fetch wait for the first one's store instead of reading
    // its own.
    X509_STORE* get(const OpenSslLibrary& openssl, const TrustSource& source, std::string& error) {
        const std::lock_guard lock(mutex_);
        const std::pair key(source.file, source.folder);
        if (const auto found = stores_.find(key); found != stores_.end()) {
            return found->second;
        }
        X509_STORE* store = read_store(openssl, source, error);
        if (store != nullptr) {
            stores_.emplace(key, store);
        }
        return store;
    }

  private:
    std::mutex mutex_;
    // Never freed: a fetch may still run on another thread while the process ends.
    std::map<std::pair<std::string, std::string>, X509_STORE*> stores_;
};

SharedStores& shared_stores() {
    static SharedStores* const stores = new SharedStores;
    return *stores;
}

}  // namespace

TrustSource default_trust_source(const CurlLibrary& curl, CURL* handle) {
    char* file = nullptr;
    char* folder = nullptr;
    TrustSource source;
    if (curl.easy_getinfo(handle, CURLINFO_CAINFO, &file) == CURLE_OK) {
        source.file = text_or_empty(file);
    }
    if (curl.easy_getinfo(handle, CURLINFO_CAPATH, &folder) == CURLE_OK) {
        source.folder = text_or_empty(folder);
    }
    return source;
}

bool use_trust_store(void* ssl_context, const TrustSource& source, std::string& error) {
    const OpenSslLibrary* openssl = nullptr;
    try {
        openssl = &openssl_library();
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    X509_STORE* const store = shared_stores().get(*openssl, source, error);
    if (store == nullptr) {
        return false;
    }
    // The context takes a reference of its own; the store outlives it either way.
    openssl->context_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return true;
}
