#pragma once

#include <stdexcept>
#include <string>

// Windows only: the folder a file lives in, held to what it was when the program first met the
// file. A junction or link put in on the way to the folder later (or the folder swapped for
// another of the same name) would send a save, made with the rights of an elevated program,
// somewhere the user never chose.

// A folder that no longer is what it was.
struct FolderMoved : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The folder of `file` (a "\\?\" path) held open, so that neither it nor a folder above it can
// be renamed away while the handle is held. The first hold of a folder in this process notes
// its final path (GetFinalPathNameByHandleW) and its identity; every later one must find the
// same, or throws FolderMoved with the reason. Throws std::runtime_error when the folder cannot
// be opened; a folder that does not exist is not held (nothing can be made in it).
class HeldFolder {
  public:
    explicit HeldFolder(const std::wstring& file);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

  private:
    void* handle_;
};

// Notes the folder of `path` (UTF-8) as it is now, when it has not been noted yet: for a file
// being opened. Nothing is thrown; a folder that cannot be looked at now is noted at the first
// save.
void note_folder_of(const std::string& path);
