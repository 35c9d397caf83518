// Nothing in the environment changes a fetch: libcurl and OpenSSL read proxies, a TLS key log
// and CA files from variables, and each is set here, aimed where it would show.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>
#include <string>

#include "common/net/http_get.h"
#include "tests/support/https_server.h"
#include "tests/support/loaded_library.h"
#include "tests/support/silent_host.h"
#include "tests/support/table_rows.h"

namespace {

// Sets one variable for the life of the object.
class Variable {
  public:
    Variable(const char* name, const std::string& value) : name_(name) {
        qputenv(name_, QByteArray::fromStdString(value));
    }
    ~Variable() { qunsetenv(name_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
};

// The test server, for the suites below; each suite starts and stops it, so that no server
// outlives the test (a process of its own, which a Windows test would otherwise wait for).
class EnvironmentTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        running = new HttpsTestServer();
        running->put("/file.bin", "the body");
    }
    static void TearDownTestSuite() {
        delete running;
        running = nullptr;
    }
    static HttpsTestServer* running;
};

HttpsTestServer* EnvironmentTest::running = nullptr;

HttpsTestServer& server() {
    return *EnvironmentTest::running;
}

HttpOptions trusted() {
    HttpOptions options;
    options.ca_file = server().ca_file();
    options.total_timeout = std::chrono::seconds(5);
    return options;
}

struct ProxyRow {
    const char* name;
    friend void PrintTo(const ProxyRow& row, std::ostream* out) { *out << row.name; }
};

class ProxyVariable : public EnvironmentTest, public ::testing::WithParamInterface<ProxyRow> {};

// A proxy named by the environment would be a host that never answers: the fetch would hang
// there until its time ran out.
TEST_P(ProxyVariable, SendsNothingThroughTheProxy) {
    SilentHost proxy;
    const Variable set(GetParam().name, "http://127.0.0.1:" + std::to_string(proxy.port()));
    const HttpResponse response = http_get(server().url("/file.bin"), trusted());
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "the body");
    EXPECT_FALSE(proxy.connection_waiting());
}

INSTANTIATE_TEST_SUITE_P(Variables, ProxyVariable,
                         ::testing::Values(ProxyRow{"https_proxy"}, ProxyRow{"HTTPS_PROXY"},
                                           ProxyRow{"http_proxy"}, ProxyRow{"all_proxy"},
                                           ProxyRow{"ALL_PROXY"}),
                         RowName());

struct TrustRow {
    const char* name;
    bool folder;  // the variable names a CA folder rather than a file
    friend void PrintTo(const TrustRow& row, std::ostream* out) { *out << row.name; }
};

// A folder OpenSSL would read the test server's CA from: the CA under its subject hash.
std::string hashed_ca_folder(const QTemporaryDir& dir) {
    const std::string ca = server().ca_file();
    BIO* file = BIO_new_file(ca.c_str(), "r");
    X509* certificate =
        file != nullptr ? PEM_read_bio_X509(file, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(file);
    if (certificate == nullptr) {
        ADD_FAILURE() << "cannot read " << ca;
        return {};
    }
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate));
    X509_free(certificate);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(ca), dir.filePath(QString::fromLatin1(name))));
    return dir.path().toStdString();
}

class TrustVariable : public EnvironmentTest, public ::testing::WithParamInterface<TrustRow> {};

// Trust comes from the system's store alone: a variable naming the test server's CA does not
// make the server trusted.
TEST_P(TrustVariable, AddsNoTrust) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Variable set(GetParam().name,
                       GetParam().folder ? hashed_ca_folder(dir) : server().ca_file());
    HttpOptions system_trust = trusted();
    system_trust.ca_file.clear();
    const HttpResponse response = http_get(server().url("/file.bin"), system_trust);
    EXPECT_EQ(response.status, 0);
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
}

INSTANTIATE_TEST_SUITE_P(Variables, TrustVariable,
                         ::testing::Values(TrustRow{"SSL_CERT_FILE", false},
                                           TrustRow{"SSL_CERT_DIR", true},
                                           TrustRow{"CURL_CA_BUNDLE", false}),
                         RowName());

// libcurl reads the key log's name once, when it starts, and from then on appends every TLS
// session's secrets to that file.
using KeyLogVariable = EnvironmentTest;

TEST_F(KeyLogVariable, NoSecretIsWrittenAndNoFileMade) {
    if (library_loaded("libcurl", L"libcurl.dll")) {
        GTEST_SKIP() << "libcurl already started in this process; run this case on its own";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("keys.log"));
    const Variable set("SSLKEYLOGFILE", log.toStdString());
    const HttpResponse response = http_get(server().url("/file.bin"), trusted());
    EXPECT_EQ(response.status, 200) << response.error;
    EXPECT_FALSE(QFileInfo::exists(log));
}

}  // namespace
