// Run-time loading on POSIX: dlopen by the library's versioned name, as the dynamic linker
// finds a linked library.
#include <dlfcn.h>

#include "common/loading/shared_library.h"

void* load_shared_library(const std::string& name) {
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        throw SharedLibraryError("cannot load " + name + ": " +
                                 (reason != nullptr ? reason : "unknown reason"));
    }
    return library;
}

LibraryFunction shared_library_function(void* library, const std::string& library_name,
                                        const char* symbol) {
    void* found = dlsym(library, symbol);
    if (found == nullptr) {
        throw SharedLibraryError(library_name + " has no " + symbol);
    }
    return reinterpret_cast<LibraryFunction>(found);
}
