#include "common/net/http_get.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/https_suite.h"
#include "tests/support/silent_host.h"

namespace {

// 10485760 bytes, the number that appears in the error text below.
constexpr std::size_t ten_mib = 10 * 1024 * 1024;

class HttpGetTest : public HttpsSuite {};

// An empty ca_file leaves the choice to the system store, as a case further down shows.
TEST_F(HttpGetTest, DefaultsAreTheStandardLimits) {
    const HttpOptions options;
    EXPECT_TRUE(options.ca_file.empty());
    EXPECT_EQ(options.connect_timeout, std::chrono::seconds(5));
    EXPECT_EQ(options.total_timeout, std::chrono::seconds(10));
    EXPECT_EQ(options.max_body_bytes, ten_mib);
}

TEST_F(HttpGetTest, GivesStatusAndExactBody) {
    // The length is passed because the data holds a NUL in the middle, where a plain C string
    // would end. It counts the 16 written characters and the closing NUL, so the body must survive
    // a NUL at its end too.
    const std::string bytes("\x89PNG\0\r\n\x1a\xff binary", 17);
    server->put("/dir/file.bin", bytes);
    struct Case {
        std::string url;
        long status;
        std::string body;
    };
    // The same file is asked for by address and by the name localhost, so the certificate has to
    // cover both. The last case shows that an empty body is a response and not an error.
    const Case cases[] = {
        {server->url("/dir/file.bin"), 200, bytes},
        {"https://localhost:" + std::to_string(server->port()) + "/dir/file.bin", 200, bytes},
        {server->redirect_url("/dir/file.bin"), 200, bytes},  // redirect over https is followed
        {server->url("/missing"), 404, "not found"},
        {server->status_url(500), 500, "status 500"},
        {server->bytes_url(0, true), 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpResponse response = http_get(c.url, trusted());
        EXPECT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
}

TEST_F(HttpGetTest, BodyUpToTheLimitIsTakenAndOneByteMoreIsRefused) {
    // With a Content-Length the size is announced in advance; without it the excess shows only as
    // the bytes arrive. Both ways must end in the same error.
    for (const bool with_length : {true, false}) {
        SCOPED_TRACE(with_length ? "Content-Length" : "delimited by close");
        const HttpResponse whole = http_get(server->bytes_url(ten_mib, with_length), trusted());
        EXPECT_TRUE(whole.ok()) << whole.error;
        EXPECT_EQ(whole.body.size(), ten_mib);

        const HttpResponse over = http_get(server->bytes_url(ten_mib + 1, with_length), trusted());
        EXPECT_EQ(over.error, "response body larger than 10485760 bytes");
        // Nothing of the oversized response is handed over, neither its status nor the bytes
        // already received.
        EXPECT_EQ(over.status, 0);
        EXPECT_TRUE(over.body.empty());
    }
}

TEST_F(HttpGetTest, FailuresGiveCurlsTextAndNoResponse) {
    struct Case {
        const char* name;
        std::function<std::string()> url;
        std::function<void(HttpOptions&)> adjust;
        const char* error_part;
    };
    const auto keep = [](HttpOptions&) {};
    // Besides connection, certificate and time failures, this holds schemes that must be refused:
    // plain http, http reached through a redirect, and file. The last case sends 101 bytes against
    // a limit of 100.
    const Case cases[] = {
        {"closed port",
         [] { return "https://127.0.0.1:" + std::to_string(closed_local_port()) + "/x"; }, keep,
         "onnect"},
        {"certificate from another CA", [] { return server->url("/missing"); },
         [](HttpOptions& o) { o.ca_file = server->unrelated_ca_file(); }, "certificate"},
        {"system store does not know the test CA", [] { return server->url("/missing"); },
         [](HttpOptions& o) { o.ca_file.clear(); }, "certificate"},
        {"CA file that does not exist", [] { return server->url("/missing"); },
         [](HttpOptions& o) { o.ca_file = "/nonexistent/ca.pem"; }, "/nonexistent/ca.pem"},
        {"redirect to http", [] { return server->redirect_to_http_url("/missing"); }, keep, "http"},
        {"plain http", [] { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; },
         keep, "http"},
        {"file scheme", [] { return std::string("file:///etc/hostname"); }, keep, "file"},
        {"stalled server", [] { return server->stall_url(); },
         [](HttpOptions& o) { o.total_timeout = std::chrono::milliseconds(300); }, "timed out"},
        {"smaller body limit", [] { return server->bytes_url(101, false); },
         [](HttpOptions& o) { o.max_body_bytes = 100; }, "response body larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts afresh for each case, so a changed CA or timeout does not carry over to the next.
        HttpOptions options = trusted();
        c.adjust(options);
        const HttpResponse response = http_get(c.url(), options);
        EXPECT_FALSE(response.ok());
        // Looks for a fragment only, as the full wording is partly curl's own.
        EXPECT_NE(response.error.find(c.error_part), std::string::npos) << response.error;
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.empty());
    }
}

#ifdef _WIN32
// The CA bundle curl's build names by default is a Linux path, which Windows reads on the
// current drive: one planted there is not trusted.
TEST_F(HttpGetTest, APlantedDefaultBundleIsNotTrusted) {
    const std::filesystem::path before = std::filesystem::current_path();
    QTemporaryDir on_drive;
    ASSERT_TRUE(on_drive.isValid());
    // A path with a root but no drive letter is resolved on the current drive, so the drive of the
    // temporary folder becomes the one to plant on.
    std::filesystem::current_path(on_drive.path().toStdWString());
    const std::filesystem::path root = std::filesystem::current_path().root_path();
    const std::filesystem::path planted = root / "etc" / "ssl" / "certs" / "ca-certificates.crt";
    // Remembered before anything is created, so that the cleanup removes the etc folder only if
    // this test made it.
    const bool made_etc = !std::filesystem::exists(root / "etc");
    std::filesystem::create_directories(planted.parent_path());
    std::filesystem::copy_file(server->ca_file(), planted,
                               std::filesystem::copy_options::overwrite_existing);
    // No CA file is named, so the fetch falls back on its default trust, which must not take in
    // the planted bundle.
    HttpOptions options;
    const HttpResponse response = http_get(server->url("/missing"), options);
    // Restored before the checks: later tests expect the old directory, and Windows will not
    // delete a folder that is the current one.
    std::filesystem::current_path(before);
    std::filesystem::remove(planted);
    if (made_etc) {
        std::filesystem::remove_all(root / "etc");
    }
    EXPECT_FALSE(response.ok());
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
}
#endif

// The trust store is read by the first fetch that verifies a server and shared by every later one:
// a CA file changed or removed after it has been read changes nothing for the rest of the run, so
// the two fetches at start parse it once between them, whatever runs them.
TEST_F(HttpGetTest, TheCaFileIsReadOncePerRun) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A path of its own, so no earlier fetch in this process can have read it already.
    const std::filesystem::path ca_file =
        std::filesystem::path(folder.path().toStdString()) / "ca.pem";
    std::filesystem::copy_file(server->ca_file(), ca_file);
    HttpOptions options;
    options.ca_file = ca_file.string();
    server->put("/read-once", "once");

    // Two fetches side by side, as at start: both verify against the one store.
    std::vector<HttpResponse> first(2);
    {
        // The threads are joined when this vector is destroyed at the end of the block, so both
        // responses are complete before they are read.
        std::vector<std::jthread> fetches;
        for (HttpResponse& response : first) {
            fetches.emplace_back([&] { response = http_get(server->url("/read-once"), options); });
        }
    }
    for (const HttpResponse& response : first) {
        ASSERT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.body, "once");
    }

    // Another CA in its place, then no file at all: later fetches keep the store already read.
    std::filesystem::remove(ca_file);
    std::filesystem::copy_file(server->unrelated_ca_file(), ca_file);
    // The unrelated CA would make this server's certificate fail, so success here proves that the
    // earlier store is still in use.
    const HttpResponse replaced = http_get(server->url("/read-once"), options);
    EXPECT_TRUE(replaced.ok()) << replaced.error;
    std::filesystem::remove(ca_file);
    const HttpResponse removed = http_get(server->url("/read-once"), options);
    EXPECT_TRUE(removed.ok()) << removed.error;
    EXPECT_EQ(removed.body, "once");
}

// A CA file that could not be read is not remembered as such: once it is there, it is read.
TEST_F(HttpGetTest, ACaFileThatWasMissingIsReadOnceItIsThere) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path ca_file =
        std::filesystem::path(folder.path().toStdString()) / "late.pem";
    HttpOptions options;
    options.ca_file = ca_file.string();
    server->put("/late", "late");

    // The first fetch has to fail before the file appears; otherwise the second would not show
    // that the failure was forgotten.
    const HttpResponse missing = http_get(server->url("/late"), options);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, "error setting certificate file: " + ca_file.string());

    std::filesystem::copy_file(server->ca_file(), ca_file);
    // Same path and same options as before, so only the new file can explain the success.
    const HttpResponse found = http_get(server->url("/late"), options);
    EXPECT_TRUE(found.ok()) << found.error;
    EXPECT_EQ(found.body, "late");
}

// The trust store is read when a server's certificate is to be verified, not when the connection
// is made: a host that takes the connection and never answers has nothing read for it. A CA
// file that is not there tells: read, it would end the fetch at once with its own error.
TEST_F(HttpGetTest, AHostThatNeverAnswersHasNoTrustStoreRead) {
    SilentHost host;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HttpOptions options;
    options.ca_file = folder.filePath("not-there.pem").toStdString();
    options.total_timeout = std::chrono::milliseconds(500);
    HttpResponse response;
    std::thread fetch([&] { response = http_get(host.url(), options); });
    host.accept_one();
    fetch.join();
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.error.find("certificate"), std::string::npos) << response.error;
    EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
}

// Limits far beyond the test's own CTest timeout: a fetch that is not stopped by its cancel
// fails the test instead of ending by a limit.
HttpOptions with_no_useful_limit(HttpOptions options) {
    options.connect_timeout = std::chrono::minutes(10);
    options.total_timeout = std::chrono::minutes(10);
    return options;
}

TEST_F(HttpGetTest, CancelledBeforeTheStartSendsNothing) {
    CancelFlag cancel;
    cancel.cancel();
    // Without the cancel this address would answer 404, so status 0 shows that no response was
    // taken.
    const HttpResponse response = http_get(server->url("/missing"), trusted(), &cancel);
    EXPECT_EQ(response.error, "cancelled");
    EXPECT_EQ(response.status, 0);
}

TEST_F(HttpGetTest, CancelFromAnotherThreadStopsAFetchWaitingOnASilentHost) {
    SilentHost host;
    CancelFlag cancel;
    // Written by the fetch thread and read only after join(), so it needs no lock.
    HttpResponse response;
    std::thread fetch(
        [&] { response = http_get(host.url(), with_no_useful_limit(trusted()), &cancel); });
    host.accept_one();  // the fetch is now waiting for an answer that never comes
    // Comes after accept_one() on purpose: earlier, the fetch might not have begun, which is the
    // case of the previous test.
    cancel.cancel();
    fetch.join();
    EXPECT_EQ(response.error, "cancelled");
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpGetTest, AnUnusedCancelFlagChangesNothing) {
    server->put("/plain.txt", "plain");
    CancelFlag cancel;
    const HttpResponse response = http_get(server->url("/plain.txt"), trusted(), &cancel);
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, "plain");
    // The flag belongs to the caller, and a fetch that completes must leave it unset.
    EXPECT_FALSE(cancel.cancelled());
}

TEST(HttpGetHostName, CertificateForAnotherNameIsRefused) {
    // This server's certificate names elsewhere.invalid, but its address uses 127.0.0.1. Its CA is
    // trusted below, so the name is the only thing left to refuse.
    HttpsTestServer elsewhere({"elsewhere.invalid"});
    HttpOptions options;
    options.ca_file = elsewhere.ca_file();
    const HttpResponse response = http_get(elsewhere.url("/missing"), options);
    EXPECT_FALSE(response.ok());
    EXPECT_NE(response.error.find("127.0.0.1"), std::string::npos) << response.error;
}

}  // namespace
