// A DLL that no folder of the library search should offer: the test plants it where only an
// unrestricted search would find it.
extern "C" __declspec(dllexport) int planted_library_marker() {
    return 1;
}
