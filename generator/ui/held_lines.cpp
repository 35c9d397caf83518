/*
 * One flag, set for good by release(), switches write() from queueing to direct output.
 */
#include "generator/ui/held_lines.h"

#include "common/text/diagnostic_line.h"

HeldLines::~HeldLines() {
    release();
}

void HeldLines::write(const std::string& line) {
    if (released_) {
        write_diagnostic_line(line);
    } else {
        held_.push_back(line);
    }
}

void HeldLines::release() {
    released_ = true;
    for (const std::string& line : held_) {
        write_diagnostic_line(line);
    }
    // Emptied so the destructor's own release() repeats no line.
    held_.clear();
}
