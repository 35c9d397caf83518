#pragma once

// How the elevated vault comes to look like the user's desktop on Linux. pkexec hands the
// elevated instance a cleared environment; the session's look (scale factors, platform theme,
// desktop name) is taken from the first instance, which is the user's own process and the
// elevated one's parent, as checked values only: numbers where numbers belong, names where
// names belong, and a platform theme only by the name of a plugin in the system's Qt plugin
// folder. Nothing taken can name a path or a folder to load from. POSIX only.

#include <string>
#include <utility>
#include <vector>

using SessionSetting = std::pair<std::string, std::string>;  // name, value

// The settings of `environment` ("NAME=value" entries) that pass their check, in the order of
// the table of known names. `theme_plugins`: the file names in the platformthemes folder.
std::vector<SessionSetting> checked_session_settings(const std::vector<std::string>& environment,
                                                     const std::vector<std::string>& theme_plugins);

// For an elevated instance, first of all (its display is one of them): sets the checked
// settings of the first instance's environment, when the parent is a process of the user
// pkexec names. In a Wayland session (WAYLAND_DISPLAY names a socket of the user's) the
// instance opens its window there: the socket's absolute path, Qt's wayland platform before
// xcb. The X authority (XAUTHORITY) is kept only as the absolute path of a regular file of
// that user's, as display managers and compositors make it. Elsewhere nothing is done.
void take_session_settings();

// For an elevated instance: the first instance's environment ("NAME=value" entries), read when
// the parent is a process of the user pkexec names; empty otherwise. Only for checked values.
std::vector<std::string> first_instance_environment();

// The value of `name` in such an environment, or "".
std::string environment_value(const std::vector<std::string>& environment, const std::string& name);

// For an elevated instance, before its QApplication: a private runtime folder
// (XDG_RUNTIME_DIR: /tmp/brindlock-runtime-PID-XXXXXX, mode 0700, root's), which Qt would
// otherwise make in /tmp with a warning; such folders of instances that are gone are removed
// first. Gives the folder, for `remove_private_runtime_folder` at the end, or "" when none was
// made.
std::string make_private_runtime_folder();
void remove_private_runtime_folder(const std::string& folder);

// The home folder of the user the elevated instance acts for, offered by its file dialogs in
// place of root's; "" when the program is not elevated.
std::string acting_users_home();
