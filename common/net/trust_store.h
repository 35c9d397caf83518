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

// Gives `ssl_context` (an OpenSSL SSL_CTX of libcurl's) the trust store of `source`, shared by
// every connection of the run, on any thread. The source is read and parsed once per run, by the
// first verification of a server's certificate that needs it, not when the connection is made:
// the two fetches at start parse the system's trust store once, not once each, and a host that
// never answers has it parsed not at all. Gives false with `error` set only when OpenSSL cannot
// be had.
bool use_trust_store(void* ssl_context, const TrustSource& source, std::string& error);

// Why the last verification on this thread could not read its trust source ("error setting
// certificate file: {file}", "error setting certificate path: {folder}"), or empty; reading it
// clears it. A source that cannot be read is not kept: the next verification tries again.
std::string take_trust_read_failure();
