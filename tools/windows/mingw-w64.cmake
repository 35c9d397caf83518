# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# std::thread needs) against the libraries tools/windows/build-deps.sh builds; tests run
# through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MORVISH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVISH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVISH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVISH_MINGW_TRIPLE}-windres)

# The dependency cache: one folder per recipe revision, so a changed recipe never mixes with
# an older build.
if(NOT MORVISH_WINDOWS_DEPS)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/deps-revision morvish_deps_revision)
    string(STRIP "${morvish_deps_revision}" morvish_deps_revision)
    if(DEFINED ENV{MORVISH_WINDOWS_DEPS_CACHE})
        set(morvish_cache_root $ENV{MORVISH_WINDOWS_DEPS_CACHE})
    else()
        set(morvish_cache_root $ENV{HOME}/.cache/morvishware)
    endif()
    set(MORVISH_WINDOWS_DEPS ${morvish_cache_root}/windows-deps-r${morvish_deps_revision}
        CACHE PATH "Windows libraries built by tools/windows/build-deps.sh")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MORVISH_MINGW_TRIPLE} ${MORVISH_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
