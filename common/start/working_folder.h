#pragma once

#include <filesystem>

// Windows: whether the current folder is one the user neither chose nor can write: the system
// folder, where Windows starts an elevated program, or the program's own folder, where the
// Start menu's shortcuts start it. Elsewhere always false.
bool working_folder_is_a_system_folder();

// Windows: the per-user folder for the programs' own files, %LOCALAPPDATA%\Morvishware. Empty
// when the system names no such folder, and elsewhere.
std::filesystem::path user_data_folder();

// A start in a system folder (above) moves to user_data_folder(), made when missing, so that
// what a program writes to its working folder lands where the user can write. Elsewhere, and
// for a start in any other folder, nothing changes.
void leave_system_folder_for_user_data();
