#pragma once

#include <curl/curl.h>

#include <string>

#include "common/net/curl_library.h"

// Where a fetch's trust comes from: a PEM file of CA certificates, a folder of them in
// OpenSSL's hashed layout, or both; an empty one is not used.
struct TrustSource {
    std::string file;
    std::string folder;
};

// The CA file and folder libcurl was built to use (the system's), as `handle` has them before
// anything overrides them.
TrustSource default_trust_source(const CurlLibrary& curl, CURL* handle);

// Gives `ssl_context` (an OpenSSL SSL_CTX of libcurl's) the trust store of `source`. The store
// is read and parsed by the first connection of the run that needs it and shared by every
// later one, on any thread: the two fetches at start parse the system's trust store once, not
// once each. A source that cannot be read is not kept: gives false with `error` naming the file
// or folder, and the next fetch tries again.
bool use_trust_store(void* ssl_context, const TrustSource& source, std::string& error);
