// Paths cross between wine and Linux through wine's own converters, found in kernel32 only
// under wine; on Windows itself a path stays as it is.
#include <windows.h>

#include <stdexcept>

#include "tests/support/peer_paths.h"
#include "vault/platform/elevation.h"

namespace fs = std::filesystem;

namespace {

// Looking the function up at run time lets the program load on Windows too, where the result is
// null. The cast goes through a plain function pointer type because compilers may warn about a
// direct cast between unlike signatures.
template <typename Function>
Function wine_function(const char* name) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return found ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

// A path built from a plain std::string would be read in the system's code page on Windows;
// char8_t marks the bytes as UTF-8.
std::wstring wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

}  // namespace

std::string peer_path(const fs::path& local) {
    using ToUnix = char* (*)(const wchar_t*);
    // Static, so the lookup is done once and its result, null included, is kept.
    static const auto to_unix = wine_function<ToUnix>("wine_get_unix_file_name");
    // Made absolute so that the name does not depend on the folder the peer runs in.
    const std::wstring absolute = fs::absolute(local).wstring();
    if (to_unix == nullptr) {
        const std::u8string utf8 = fs::path(absolute).u8string();
        return {utf8.begin(), utf8.end()};
    }
    char* unix_path = to_unix(absolute.c_str());
    if (unix_path == nullptr) {
        throw std::runtime_error("wine cannot name " + local.string() + " for Linux");
    }
    // Copied before the release below, since the converter's buffer comes from the process heap
    // and is ours to free.
    std::string result = unix_path;
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
}

fs::path local_path_of_peer(const std::string& peer) {
    using ToDos = wchar_t* (*)(const char*);
    static const auto to_dos = wine_function<ToDos>("wine_get_dos_file_name");
    if (to_dos == nullptr) {
        // Without the converter the peer's text is taken as a UTF-8 path, the reverse of what
        // peer_path does.
        return wide(peer);
    }
    wchar_t* dos_path = to_dos(peer.c_str());
    if (dos_path == nullptr) {
        throw std::runtime_error("wine cannot name " + peer + " for Windows");
    }
    fs::path result(dos_path);
    HeapFree(GetProcessHeap(), 0, dos_path);
    return result;
}

void start_detached_peer(const std::vector<std::string>& argv) {
    // Quoted as the vault quotes its relaunch, which its own tests check against Windows.
    std::wstring command = wide(windows_parameter_text(argv));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, so it gets the string's own mutable buffer.
    // With no application name the program is taken from the first word, and FALSE keeps our
    // inheritable handles out of the peer.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start " + argv.at(0) + " (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    // Closing the handles does not end the peer; it only gives up our means of waiting for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
