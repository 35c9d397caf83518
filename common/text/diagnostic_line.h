#pragma once

#include <string_view>

// Writes `line` and a line feed to standard output and flushes at once, so the line is out
// even when standard output is a file or a pipe and the program ends abruptly afterwards.
void write_diagnostic_line(std::string_view line);
