#pragma once

#include <filesystem>
#include <string>

// Sends standard output (descriptor 1) to a temporary file while it lives. text() reads
// that file without flushing anything first, so it shows only what the code under test has
// already pushed out itself.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text() const;

  private:
    std::filesystem::path path_;  // Windows: the file, read by name (POSIX reads file_)
    int saved_ = -1;
    int file_ = -1;
};
