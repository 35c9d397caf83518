#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A regular file opened for reading piece by piece, so that a reader need not hold it whole.
// Throws ReadError naming the file and the reason when it cannot be opened or read, or is
// larger than `max_bytes` (when opened, or once that many bytes have been read).
class FileReader {
  public:
    FileReader(const std::string& path, std::size_t max_bytes);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The file's size when it was opened.
    std::size_t size() const { return size_; }
    // Reads up to `room` bytes into `into`: how many, 0 only at the end of the file.
    std::size_t read(char* into, std::size_t room);

  private:
    [[noreturn]] void fail(const std::string& reason) const;
    // One read of the system's: up to `room` bytes, 0 at the end.
    std::size_t read_some(char* into, std::size_t room);
    // Refuses a file larger than max_bytes_.
    void check_size(std::size_t size) const;

    struct Opened;
    std::unique_ptr<Opened> file_;
    std::string path_;
    std::size_t max_bytes_;
    std::size_t size_ = 0;
    std::size_t taken_ = 0;
};

// Reads the whole file at `path` (UTF-8) as raw bytes in one open, with FileReader's checks.
std::string read_whole_file(const std::string& path, std::size_t max_bytes);
