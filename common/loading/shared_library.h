#pragma once

#include <stdexcept>
#include <string>

// A shared library loaded at run time and kept for the rest of the process (never unloaded:
// the audio library leaves threads of its own behind).
struct SharedLibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A generic function pointer; each caller casts it to the function's own type.
using LibraryFunction = void (*)();

// Loads the library file `name` the way the program's own imports are found (Linux: the
// dynamic linker's search; Windows: the program's folder first). Throws SharedLibraryError
// "cannot load {name}: {reason}".
void* load_shared_library(const std::string& name);

// The function `symbol` of a library load_shared_library gave. Throws SharedLibraryError
// "{library} has no {symbol}".
LibraryFunction shared_library_function(void* library, const std::string& library_name,
                                        const char* symbol);

// A library load_shared_library gave, with its file's name for the errors.
struct LoadedLibrary {
    void* handle;
    std::string name;

    // Sets `function` to the library's function `symbol`, cast to the function's own type.
    // Throws as shared_library_function.
    template <typename Function>
    void find(Function& function, const char* symbol) const {
        function = reinterpret_cast<Function>(shared_library_function(handle, name, symbol));
    }
};
