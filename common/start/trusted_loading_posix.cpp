// Trusted loading on Linux: the system Qt's plugin folder. OpenSSL keeps the system's own
// configuration (/etc/ssl, an administrator's), but not one named by the environment.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QtGlobal>

#include "common/start/trusted_loading.h"

namespace {

void remove_loader_variables() {
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "OPENSSL_CONF",
                             "OPENSSL_MODULES", "OPENSSL_ENGINES", "SSLKEYLOGFILE"}) {
        qunsetenv(name);
    }
}

}  // namespace

void restrict_library_search() {}

QStringList trusted_plugin_folders() {
    return {QLibraryInfo::path(QLibraryInfo::PluginsPath)};
}

void load_code_only_from_trusted_places() {
    remove_loader_variables();
    QCoreApplication::setLibraryPaths(trusted_plugin_folders());
}
