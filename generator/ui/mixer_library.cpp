/*
 * Binds SDL and its mixer at run time: both libraries are opened by file name, and the C functions
 * are looked up by symbol name and stored as typed pointers in one table. The shared table is
 * built from the platform's file names on first use and handed out by reference afterwards, while
 * loading with a given pair of files builds a new table on each call.
 */
#include "generator/ui/mixer_library.h"

#include "common/loading/shared_library.h"

namespace {

// Function is deduced from the table's member, so that member's declared type must match the C
// function's signature exactly: the cast accepts any mismatch silently.
template <typename Function>
void find(Function& function, void* library, const std::string& library_name, const char* symbol) {
    function = reinterpret_cast<Function>(shared_library_function(library, library_name, symbol));
}

}  // namespace

MixerLibraryFiles system_mixer_library_files() {
    // The platform's file names, from the build (generator/ui/CMakeLists.txt).
    return {MIXER_SDL_FILE, MIXER_MIXER_FILE};
}

// The handles are not put in the table, and its pointers can be called only while both libraries
// stay loaded.
MixerLibrary load_mixer_library(const MixerLibraryFiles& files) {
    void* const sdl = load_shared_library(files.sdl);
    void* const mixer = load_shared_library(files.mixer);
    MixerLibrary functions;
    // SDL_ symbols are looked up in the first library and Mix_ symbols in the second, under their
    // plain C names.
    find(functions.set_hint, sdl, files.sdl, "SDL_SetHint");
    find(functions.init_subsystem, sdl, files.sdl, "SDL_InitSubSystem");
    find(functions.quit_subsystem, sdl, files.sdl, "SDL_QuitSubSystem");
    find(functions.get_error, sdl, files.sdl, "SDL_GetError");
    find(functions.open_audio, mixer, files.mixer, "Mix_OpenAudio");
    find(functions.close_audio, mixer, files.mixer, "Mix_CloseAudio");
    find(functions.quit, mixer, files.mixer, "Mix_Quit");
    find(functions.load_music, mixer, files.mixer, "Mix_LoadMUS");
    find(functions.play_music, mixer, files.mixer, "Mix_PlayMusic");
    find(functions.halt_music, mixer, files.mixer, "Mix_HaltMusic");
    find(functions.free_music, mixer, files.mixer, "Mix_FreeMusic");
    return functions;
}

const MixerLibrary& system_mixer_library() {
    // A static's initialisation runs once even when threads race to it, and runs again on
    // the next call when it threw.
    static const MixerLibrary loaded = load_mixer_library(system_mixer_library_files());
    return loaded;
}
