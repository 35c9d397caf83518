#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <string>
#include <vector>

#include "common/process/private_memory.h"
#include "common/text/windows_error.h"

namespace {

// What the user's other processes may still do to this one: see that it runs, wait for it and
// end it. No memory access, no threads, no handle duplication, no change of this list.
constexpr DWORD user_rights = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE;

std::string failed(const char* what) {
    return std::string(what) + " failed (" + windows_error_text(GetLastError()) + ")";
}

// The SID of the user this process runs as, in `buffer`.
std::optional<std::string> current_user_sid(std::vector<unsigned char>& buffer, PSID& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return failed("OpenProcessToken");
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    const BOOL read =
        size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!read) {
        SetLastError(error);
        return failed("GetTokenInformation");
    }
    sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    return std::nullopt;
}

std::optional<std::string> well_known_sid(WELL_KNOWN_SID_TYPE type,
                                          std::vector<unsigned char>& buffer) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    buffer.resize(size);
    if (!CreateWellKnownSid(type, nullptr, buffer.data(), &size)) {
        return failed("CreateWellKnownSid");
    }
    return std::nullopt;
}

std::optional<std::string> restrict_process_access() {
    std::vector<unsigned char> user_buffer;
    PSID user = nullptr;
    std::vector<unsigned char> system;
    std::vector<unsigned char> owner_rights;
    if (auto failure = current_user_sid(user_buffer, user)) {
        return failure;
    }
    if (auto failure = well_known_sid(WinLocalSystemSid, system)) {
        return failure;
    }
    // Without this entry the owner keeps the implicit right to rewrite the list.
    if (auto failure = well_known_sid(WinCreatorOwnerRightsSid, owner_rights)) {
        return failure;
    }
    const DWORD acl_size = sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                           GetLengthSid(user) + GetLengthSid(system.data()) +
                           GetLengthSid(owner_rights.data());
    std::vector<unsigned char> acl_buffer(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_buffer.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, user_rights, user) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, PROCESS_ALL_ACCESS, system.data()) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, user_rights, owner_rights.data())) {
        return failed("building the process's access list");
    }
    // Protected: nothing is inherited into it.
    const DWORD result =
        SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, acl, nullptr);
    if (result != ERROR_SUCCESS) {
        return "SetSecurityInfo failed (" + windows_error_text(result) + ")";
    }
    return std::nullopt;
}

// Runs instead of Windows Error Reporting, which would otherwise collect a dump of the
// process's memory: the crashed process ends at once.
LONG WINAPI end_without_report(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::optional<std::string> make_memory_private() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_without_report);
    if (auto failure = restrict_process_access()) {
        return *failure + ".";
    }
    return std::nullopt;
}
