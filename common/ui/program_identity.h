#pragma once

#include <string_view>

// How the desktop tells a program's windows apart: the desktop file of its menu entry (on
// Wayland the window's app id, for task bars and the startup notice) and the program's icon in
// every size the package installs (on X11 the windows' _NET_WM_ICON). The icons are the
// program's resources ":/icons/SIZE/NAME.png", linked into its executable. Called once the
// QApplication exists.
void identify_program(std::string_view desktop_file_name, std::string_view icon_name);
