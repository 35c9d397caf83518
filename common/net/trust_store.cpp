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

// Why the last read of a trust source on this thread failed; taken by take_trust_read_failure.
thread_local std::string read_failure;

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

// One trust source. Every connection is handed `handed`, which starts empty: the certificates a
// verification asks for (by subject name) are copied into it from `read`, which the first such
// question reads from the file and folder. Parsing the system's bundle costs about 17 ms of
// processor time, which a connection that never sees the server's certificate (a host that
// takes it and never answers) no longer spends.
struct Trust {
    TrustSource source;
    X509_STORE* handed = nullptr;
    X509_STORE* read = nullptr;  // null until read
    std::mutex reading;
};

// `trust`'s certificates as read, read now by the first call; null, with read_failure set, when
// the source cannot be read (the next call tries again). Holding the lock while reading makes a
// second connection wait for the first one's reading instead of reading its own.
X509_STORE* read_certificates(const OpenSslLibrary& openssl, Trust& trust) {
    const std::lock_guard lock(trust.reading);
    if (trust.read == nullptr) {
        std::string error;
        trust.read = read_store(openssl, trust.source, error);
        if (trust.read == nullptr) {
            read_failure = error;
        }
    }
    return trust.read;
}

// The handed store's lookup: every certificate of the source named `name` is added to the
// handed store, as OpenSSL's own folder lookup adds what it finds, so that a verification sees
// each of several issuers of one name. Gives 1 with one of them in `ret`, 0 when there is none.
int find_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                    X509_OBJECT* ret) {
    const OpenSslLibrary& openssl = openssl_library();  // loaded before any store was made
    auto* trust = static_cast<Trust*>(openssl.lookup_get_method_data(lookup));
    if (type != X509_LU_X509 || trust == nullptr) {
        return 0;
    }
    X509_STORE* const read = read_certificates(openssl, *trust);
    if (read == nullptr) {
        return 0;
    }
    X509_STORE_CTX* const query = openssl.store_context_new();
    if (query == nullptr) {
        return 0;
    }
    STACK_OF(X509)* found = nullptr;
    if (openssl.store_context_init(query, read, nullptr, nullptr) == 1) {
        found = openssl.store_context_get1_certs(query, name);
    }
    openssl.store_context_free(query);
    const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(found);
    int result = 0;
    if (found != nullptr && openssl.stack_count(stack) > 0) {
        bool added = true;
        for (int i = 0; i < openssl.stack_count(stack) && added; ++i) {
            auto* certificate = static_cast<X509*>(openssl.stack_value(stack, i));
            added = openssl.store_add_cert(trust->handed, certificate) == 1;
        }
        // The caller takes a reference of its own from `ret` and never releases the one set
        // here: one count too many on a certificate the handed store keeps for the run anyway,
        // and nothing that could outlive it.
        if (added &&
            (ret == nullptr || openssl.object_set1_certificate(
                                   ret, static_cast<X509*>(openssl.stack_value(stack, 0))) == 1)) {
            result = 1;
        }
    }
    if (found != nullptr) {
        openssl.stack_pop_free(reinterpret_cast<OPENSSL_STACK*>(found),
                               reinterpret_cast<OPENSSL_sk_freefunc>(openssl.certificate_free));
    }
    return result;
}

X509_LOOKUP_METHOD* handed_lookup(const OpenSslLibrary& openssl) {
    static X509_LOOKUP_METHOD* const method = [&openssl] {
        X509_LOOKUP_METHOD* made = openssl.lookup_method_new("read on first use");
        if (made != nullptr) {
            openssl.lookup_method_set_get_by_subject(made, &find_by_subject);
        }
        return made;
    }();
    return method;
}

// The trusts made so far, by source, kept for the rest of the run.
class SharedTrusts {
  public:
    // The store handed to connections for `source`, made (and not yet read) by the first call
    // for it.
    X509_STORE* handed(const OpenSslLibrary& openssl, const TrustSource& source,
                       std::string& error) {
        const std::lock_guard lock(mutex_);
        const std::pair key(source.file, source.folder);
        if (const auto found = trusts_.find(key); found != trusts_.end()) {
            return found->second->handed;
        }
        X509_LOOKUP_METHOD* const method = handed_lookup(openssl);
        X509_STORE* const store = openssl.store_new();
        X509_LOOKUP* const lookup = method != nullptr && store != nullptr
                                        ? openssl.store_add_lookup(store, method)
                                        : nullptr;
        if (lookup == nullptr) {
            if (store != nullptr) {
                openssl.store_free(store);
            }
            error = "cannot create a certificate store";
            return nullptr;
        }
        auto* trust = new Trust;
        trust->source = source;
        trust->handed = store;
        openssl.lookup_set_method_data(lookup, trust);
        openssl.store_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        trusts_.emplace(key, trust);
        return store;
    }

  private:
    std::mutex mutex_;
    // Never freed: a fetch may still run on another thread while the process ends.
    std::map<std::pair<std::string, std::string>, Trust*> trusts_;
};

SharedTrusts& shared_trusts() {
    static SharedTrusts* const trusts = new SharedTrusts;
    return *trusts;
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
    X509_STORE* const store = shared_trusts().handed(*openssl, source, error);
    if (store == nullptr) {
        return false;
    }
    // The context takes a reference of its own; the store outlives it either way.
    openssl->context_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return true;
}

std::string take_trust_read_failure() {
    return std::exchange(read_failure, std::string());
}
