#include "common/text/diagnostic_line.h"

#include <cstdio>
#include <iostream>

void write_diagnostic_line(std::string_view line) {
    std::cout << line << '\n' << std::flush;
    // std::cout shares C's stdout buffer unless sync_with_stdio(false) was called; flush that
    // too so the line never waits in either buffer.
    std::fflush(stdout);
}
