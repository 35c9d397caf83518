// Run-time loading on Windows: LoadLibraryW with the standard search order, the one the
// program's own imports are found by (the program's folder first, where the installer puts
// every DLL it ships).
#include <windows.h>

#include <string>

#include "common/loading/shared_library.h"

namespace {

// The system's text for an error code as UTF-8, or "error " and the number when there is none.
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &text. Inserts are ignored because no
    // arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        // The first call only measures the bytes needed, the second writes them. The length is
        // given explicitly, so no terminating zero is counted.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes,
                            nullptr, nullptr);
        // System messages end in a full stop and a line break, which would split the caller's
        // line: "Access is denied.\r\n" becomes "Access is denied".
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
    }
    // Pairs with the allocation by FormatMessageW; when that failed, the pointer is still null and
    // LocalFree does nothing.
    LocalFree(text);
    return message.empty() ? "error " + std::to_string(code) : message;
}

// UTF-8 to UTF-16, measured first and then converted. A measured length of 0, as for empty text,
// gives an empty string.
std::wstring wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

}  // namespace

void* load_shared_library(const std::string& name) {
    HMODULE library = LoadLibraryW(wide(name).c_str());
    if (library == nullptr) {
        throw SharedLibraryError("cannot load " + name + ": " + system_message(GetLastError()));
    }
    return reinterpret_cast<void*>(library);
}

LibraryFunction shared_library_function(void* library, const std::string& library_name,
                                        const char* symbol) {
    // `library` must be a handle from load_shared_library; the symbol's name is matched with its
    // case.
    const FARPROC found = GetProcAddress(static_cast<HMODULE>(library), symbol);
    if (found == nullptr) {
        throw SharedLibraryError(library_name + " has no " + symbol);
    }
    // Through void(*)(), which every function pointer converts from without a warning.
    return reinterpret_cast<LibraryFunction>(reinterpret_cast<void (*)()>(found));
}
