// Keeps wine's desktop open for a whole test stage, started by `wine-run.sh --init` with its
// output on /dev/null. Wine ends the desktop's process (explorer.exe /desktop) a moment after
// the last process on the desktop has gone, and the next test to need the desktop starts a new
// one with that test's own output: ctest then waits for that desktop to end after the test
// has, which is only at the next quiet moment. While this process lives, the desktop started
// here (with this process's discarded output) stays, until `wine-run.sh --end`.
//
//     wine_desktop_keeper.exe READY_FILE
//
// Writes READY_FILE once the desktop is up, then sleeps.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    // Starts the desktop's process when none runs.
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    const HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        return 1;
    }
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
