// Trusted loading on Windows: plugins from the program's own folder, OpenSSL without any
// configuration file.
#include <windows.h>

#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <string>

#include "common/start/trusted_loading.h"
#include "common/text/diagnostic_line.h"
#include "common/text/windows_error.h"

namespace {

void remove_loader_variables() {
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "OPENSSL_CONF",
                             "OPENSSL_MODULES", "OPENSSL_ENGINES"}) {
        qunsetenv(name);
    }
}

QString program_folder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return QFileInfo(QString::fromStdWString(path)).absolutePath();
}

}  // namespace

QStringList trusted_plugin_folders() {
    // Qt's built-in plugin folder is the build machine's path, which names a folder on the
    // current drive that any account may create.
    return {program_folder()};
}

void restrict_library_search() {
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                 LOAD_LIBRARY_SEARCH_SYSTEM32) == 0) {
        write_diagnostic_line("Failed to restrict the library search: " +
                              windows_error_text(GetLastError()));
    }
}

void load_code_only_from_trusted_places() {
    remove_loader_variables();
    // Configuration is loaded once per process, by whichever initialisation comes first: this
    // one, before curl or anything else touches OpenSSL, loads none.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    QCoreApplication::setLibraryPaths(trusted_plugin_folders());
}
