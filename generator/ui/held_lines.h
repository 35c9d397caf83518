#pragma once

#include <string>
#include <vector>

// Diagnostic lines kept back until release(), then written in the order they came; once
// released, a line is written at once. What is still held when it goes is written then. Used
// on one thread.
class HeldLines {
  public:
    HeldLines() = default;
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;

    void write(const std::string& line);
    void release();

  private:
    std::vector<std::string> held_;
    bool released_ = false;
};
