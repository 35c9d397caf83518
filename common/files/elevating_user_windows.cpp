/*
 * Compares the user in the process token with the user signed in to the session, and gives the
 * latter's SID only when the process is elevated and the two differ. The token is read first, so a
 * process that is not elevated never asks about the session. A failed step yields nothing, except
 * a missing domain name, which only makes the lookup less specific; the private access list then
 * falls back to the token's user.
 */
#include <windows.h>

#include <sddl.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

#include "common/files/elevating_user.h"

namespace {

// Empty when the query fails; the text is copied out before the system's buffer is freed.
std::wstring session_text(WTS_INFO_CLASS what) {
    wchar_t* text = nullptr;
    DWORD bytes = 0;
    std::wstring value;
    if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text,
                                    &bytes) &&
        text != nullptr) {
        value = text;
    }
    WTSFreeMemory(text);
    return value;
}

// The process token's user SID and whether the token is elevated.
struct ProcessUser {
    // Its Sid pointer leads into this same buffer, so moving the vector keeps it valid, while a
    // copy would still point into the original's bytes.
    std::vector<char> user;  // a TOKEN_USER
    bool elevated = false;
};

std::optional<ProcessUser> process_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return std::nullopt;
    }
    ProcessUser found;
    DWORD size = 0;
    // Called without a buffer only to learn the size; zero means even that failed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    found.user.resize(size);
    TOKEN_ELEVATION elevation{};
    DWORD elevation_size = 0;
    const bool read =
        size != 0 && GetTokenInformation(token, TokenUser, found.user.data(), size, &size) &&
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &elevation_size);
    CloseHandle(token);
    if (!read) {
        return std::nullopt;
    }
    found.elevated = elevation.TokenIsElevated != 0;
    return found;
}

}  // namespace

std::optional<std::wstring> elevating_user_sid() {
    const std::optional<ProcessUser> self = process_user();
    if (!self || !self->elevated) {
        return std::nullopt;
    }
    const std::wstring name = session_text(WTSUserName);
    if (name.empty()) {
        return std::nullopt;
    }
    const std::wstring domain = session_text(WTSDomainName);
    // Domain "OFFICE" and name "anna" give "OFFICE\anna".
    const std::wstring account = domain.empty() ? name : domain + L"\\" + name;
    DWORD sid_size = 0;
    DWORD domain_size = 0;
    SID_NAME_USE use{};
    // Sizes both buffers; a SID size still zero means the name was not resolved.
    LookupAccountNameW(nullptr, account.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
    if (sid_size == 0) {
        return std::nullopt;
    }
    std::vector<char> sid(sid_size);
    std::wstring found_domain(domain_size, L'\0');
    if (!LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sid_size, found_domain.data(),
                            &domain_size, &use) ||
        use != SidTypeUser) {
        return std::nullopt;
    }
    const PSID own = reinterpret_cast<const TOKEN_USER*>(self->user.data())->User.Sid;
    if (EqualSid(own, sid.data())) {
        return std::nullopt;  // an administrator's own elevation: the process's user is theirs
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid.data(), &text)) {
        return std::nullopt;
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}
