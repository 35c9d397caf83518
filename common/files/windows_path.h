#pragma once

#include <string>

// Windows only: paths for the program's own Win32 file calls.

// `utf8` as a full path with the "\\?\" prefix ("\\?\UNC\" for a share), so that a call takes
// it as it stands: no limit of 260 characters, no trailing dot or space trimmed away. A path
// that has the prefix already is kept. Throws std::runtime_error with the system's reason when
// the path cannot be made full.
std::wstring win32_path(const std::string& utf8);

// A path as the user reads it: UTF-8, without the "\\?\" prefix ("\\?\UNC\server\x" becomes
// "\\server\x"). An NT device path ("\\?\GLOBALROOT\Device\...") is kept whole, since it has
// no shorter form.
std::string display_path(const std::wstring& path);

// The full path of the file an open handle names, links and junctions resolved, with the
// "\\?\" prefix: its drive-letter form, or where the volume has none (a RAM disk, some virtual
// drives) its NT form under "\\?\GLOBALROOT", which the file calls take as well. Throws
// std::runtime_error with the system's reason.
std::wstring final_path_of(void* handle);
