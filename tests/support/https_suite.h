#pragma once

// One real HTTPS server shared by a suite's tests (started before its first test, stopped after
// its last), and fetch options that trust the server's CA.

#include <gtest/gtest.h>

#include <memory>

#include "common/net/http_get.h"
#include "tests/support/https_server.h"

// Default options, but for the CA file: the one that signed `server`'s certificate.
inline HttpOptions trusting(const HttpsTestServer& server) {
    HttpOptions options;
    options.ca_file = server.ca_file();
    return options;
}

// A suite that puts files on the server extends SetUpTestSuite and calls this one first.
class HttpsSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<HttpsTestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static HttpOptions trusted() { return trusting(*server); }

    static inline std::unique_ptr<HttpsTestServer> server;
};
