#include "generator/ui/mixer_library.h"

#include "common/loading/shared_library.h"

MixerLibraryFiles system_mixer_library_files() {
    // The platform's file names, from the build (generator/ui/CMakeLists.txt).
    return {MIXER_SDL_FILE, MIXER_MIXER_FILE};
}

MixerLibrary load_mixer_library(const MixerLibraryFiles& files) {
    const LoadedLibrary sdl{load_shared_library(files.sdl), files.sdl};
    const LoadedLibrary mixer{load_shared_library(files.mixer), files.mixer};
    MixerLibrary functions;
    sdl.find(functions.set_hint, "SDL_SetHint");
    sdl.find(functions.init_subsystem, "SDL_InitSubSystem");
    sdl.find(functions.quit_subsystem, "SDL_QuitSubSystem");
    sdl.find(functions.get_error, "SDL_GetError");
    sdl.find(functions.rw_from_const_mem, "SDL_RWFromConstMem");
    mixer.find(functions.open_audio, "Mix_OpenAudio");
    mixer.find(functions.close_audio, "Mix_CloseAudio");
    mixer.find(functions.quit, "Mix_Quit");
    mixer.find(functions.load_music_rw, "Mix_LoadMUS_RW");
    mixer.find(functions.play_music, "Mix_PlayMusic");
    mixer.find(functions.halt_music, "Mix_HaltMusic");
    mixer.find(functions.free_music, "Mix_FreeMusic");
    return functions;
}

const MixerLibrary& system_mixer_library() {
    // A static's initialisation runs once even when threads race to it, and runs again on
    // the next call when it threw.
    static const MixerLibrary loaded = load_mixer_library(system_mixer_library_files());
    return loaded;
}
