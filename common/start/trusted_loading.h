#pragma once

#include <QStringList>

// Before the QApplication exists: Qt and OpenSSL load plugins, providers, engines and
// configuration only from places an administrator controls, whatever the environment says.
// The variables that would point them elsewhere (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH,
// OPENSSL_CONF, OPENSSL_MODULES, OPENSSL_ENGINES) are removed, and Qt's plugin folders become
// `trusted_plugin_folders()`. On POSIX SSLKEYLOGFILE goes too, while no other thread can be
// reading the environment (glibc's getenv takes no lock); libcurl drops it again before it
// starts, on every platform. On Windows OpenSSL is also initialised without a configuration
// file: the folders a build bakes in may not exist there, and then any account could make them.
void load_code_only_from_trusted_places();

// The program's very first call. Windows: every later LoadLibrary without a path searches the
// program's own folder and System32 only, never the current folder or PATH (the elevated vault
// starts in the user's folder, which the user's other programs can write). Elsewhere nothing:
// the loader's search is the system's, and the elevated vault's environment is pkexec's.
void restrict_library_search();

// Windows: the program's own folder (where its installer puts the plugins). Elsewhere: the
// system Qt's plugin folder.
QStringList trusted_plugin_folders();
