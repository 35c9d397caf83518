#pragma once

// The memory figures the kernel keeps for this process (Linux).

#include <fstream>
#include <stdexcept>
#include <string>

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
inline long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}
