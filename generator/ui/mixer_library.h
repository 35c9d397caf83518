#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

// The functions of SDL2 and SDL2_mixer the click player calls. The two libraries are loaded
// at run time, when the click is first needed: linked, they and the libraries they bring in
// (some seventy) would be loaded before the window could show.
struct MixerLibrary {
    decltype(&SDL_SetHint) set_hint = nullptr;
    decltype(&SDL_InitSubSystem) init_subsystem = nullptr;
    decltype(&SDL_QuitSubSystem) quit_subsystem = nullptr;
    decltype(&SDL_GetError) get_error = nullptr;
    decltype(&SDL_RWFromConstMem) rw_from_const_mem = nullptr;
    decltype(&Mix_OpenAudio) open_audio = nullptr;
    decltype(&Mix_CloseAudio) close_audio = nullptr;
    decltype(&Mix_Quit) quit = nullptr;
    decltype(&Mix_LoadMUS_RW) load_music_rw = nullptr;
    decltype(&Mix_PlayMusic) play_music = nullptr;
    decltype(&Mix_HaltMusic) halt_music = nullptr;
    decltype(&Mix_FreeMusic) free_music = nullptr;
};

// The two library files by the names this platform gives them.
struct MixerLibraryFiles {
    std::string sdl;
    std::string mixer;
};

// libSDL2-2.0.so.0 and libSDL2_mixer-2.0.so.0; SDL2.dll and SDL2_mixer.dll on Windows.
MixerLibraryFiles system_mixer_library_files();

// Loads the two files and looks up every function. Throws SharedLibraryError naming the file
// and what is wrong with it.
MixerLibrary load_mixer_library(const MixerLibraryFiles& files);

// The system's SDL2 and SDL2_mixer, loaded by the first call in the process (from any
// thread); a call after a failure tries again. Throws as load_mixer_library does.
const MixerLibrary& system_mixer_library();
