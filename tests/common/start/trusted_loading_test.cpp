// What a program does before its QApplication: loader variables from the environment are
// dropped, Qt's plugin folders are the trusted ones, and a planted OpenSSL configuration is not
// loaded. Each case runs in a process of its own, as OpenSSL loads its configuration only once.
#include "common/start/trusted_loading.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include "common/start/qt_arguments.h"

namespace {

// A configuration that activates only the null provider: once loaded, no digest can be had.
constexpr char planted_configuration[] =
    "openssl_conf = openssl_init\n"
    "[openssl_init]\n"
    "providers = provider_sect\n"
    "[provider_sect]\n"
    "null = null_sect\n"
    "[null_sect]\n"
    "activate = 1\n";

void plant(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(planted_configuration);
}

TEST(TrustedLoading, APlantedOpenSslConfigurationIsNotLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString named = dir.filePath(QStringLiteral("planted.cnf"));
    plant(named);
    qputenv("OPENSSL_CONF", named.toLocal8Bit());
#ifdef _WIN32
    // Where an earlier build's OpenSSL looked: this cache's Linux path, which Windows reads on
    // the current drive, in a folder any account may create.
    const QString old_place =
        QStringLiteral("C:/root/.cache/morvishware/windows-deps-r1/ssl/openssl.cnf");
    plant(old_place);
    // And where this build's OpenSSL would look, were a configuration loaded at all.
    const QString own_place = QStringLiteral("C:/Program Files/Common Files/SSL/openssl.cnf");
    plant(own_place);
#endif

    load_code_only_from_trusted_places();
    EXPECT_FALSE(qEnvironmentVariableIsSet("OPENSSL_CONF"));
    // What libcurl asks for when it starts.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    EVP_MD* digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EXPECT_NE(digest, nullptr) << "the planted configuration was loaded";
    EVP_MD_free(digest);
#ifdef _WIN32
    QFile::remove(old_place);
    QFile::remove(own_place);
#endif
}

TEST(TrustedLoading, PluginsComeOnlyFromTheTrustedFolders) {
    qputenv("QT_PLUGIN_PATH", "/planted/plugins");
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", "/planted/platforms");
    load_code_only_from_trusted_places();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_PLUGIN_PATH"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"));
    EXPECT_EQ(QCoreApplication::libraryPaths(), trusted_plugin_folders());

    // Once the application exists, Qt adds nothing of the caller's: its own folder at most.
    char name[] = "trusted_loading_test";
    char platform[] = "-platformpluginpath";
    char planted[] = "/planted/platforms";
    char* caller_argv[] = {name, platform, planted, nullptr};
    QtArguments arguments(caller_argv[0], "test");
    ASSERT_EQ(arguments.argc(), 1);
    QCoreApplication application(arguments.argc(), arguments.argv());
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        EXPECT_TRUE(trusted_plugin_folders().contains(folder) ||
                    folder == QCoreApplication::applicationDirPath())
            << folder.toStdString();
    }
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("trusted_loading_test")});
}

}  // namespace
