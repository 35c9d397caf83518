#pragma once

#include <string>

// Windows only: the system's own text for an error code (GetLastError), in UTF-8 and without
// the trailing line end; "error N" when the system has none.
std::string windows_error_text(unsigned long code);
