#!/usr/bin/env bash
# Builds the Windows libraries both programs and their tests link (OpenSSL, curl, SDL2,
# SDL2_mixer, GoogleTest, nlohmann-json, Qt's base module) from Debian's own source packages
# with the mingw-w64 cross compiler, into a cache folder named after the recipe's revision. A
# folder that is complete is reused as it is; a run that was stopped goes on after the last
# library it finished. Raise deps-revision when the recipe changes.
# Prints the cache folder on its last line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
revision="$(tr -d '[:space:]' < "$here/deps-revision")"
prefix="${MORVISH_WINDOWS_DEPS_CACHE:-$HOME/.cache/morvishware}/windows-deps-r${revision}"
toolchain="$here/mingw-w64.cmake"
jobs="$(nproc)"

if [ -f "$prefix/.complete" ]; then
    echo "Windows libraries: using the cache in $prefix"
    echo "$prefix"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# Source packages need a deb-src entry beside the binary one.
src_list=/etc/apt/sources.list.d/morvishware-deb-src.sources
if ! apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            | $sudo tee "$src_list" > /dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            | $sudo tee /etc/apt/sources.list.d/morvishware-deb-src.list > /dev/null
    fi
    $sudo apt-get update
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/morvish-windows-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix"
cd "$work"

# Each library is built once: step NAME says whether it still has to be, and done NAME
# records it with the source package's folder name.
step() {
    if [ -f "$prefix/.done-$1" ]; then
        return 1
    fi
    echo "=== Windows libraries: $1 ($(date +%T)) ==="
    step_start=$SECONDS
    step_cpu=$(children_cpu)
}
# Processor time of the finished children, in seconds: on a machine of N cores a library takes
# about this divided by N, whatever else ran beside it here.
children_cpu() {
    local -a stat
    read -r -a stat < /proc/$$/stat
    # utime, stime, cutime and cstime of this shell, in clock ticks (the name has no spaces).
    echo $(((stat[13] + stat[14] + stat[15] + stat[16]) / $(getconf CLK_TCK)))
}
# A library that ships with the programs ships with its licence: Debian's copyright file and
# the source's own licence texts go to licenses/NAME.
done_with() {
    local licences="$prefix/licenses/$1"
    mkdir -p "$licences"
    cp "$2/debian/copyright" "$licences/copyright"
    find "$2" -maxdepth 1 \( -iname 'LICENSE*' -o -iname 'COPYING*' \) -type f \
        -exec cp {} "$licences/" \;
    if [ -d "$2/LICENSES" ]; then
        cp -r "$2/LICENSES" "$licences/"
    fi
    echo "$1 $(basename "$2")" >> "$prefix/VERSIONS"
    touch "$prefix/.done-$1"
    local cpu=$(($(children_cpu) - step_cpu))
    echo "=== Windows libraries: $1 took $(((SECONDS - step_start) / 60))m$(((SECONDS - step_start) % 60))s, $((cpu / 60))m$((cpu % 60))s of processor time ==="
}

# Unpacks a source package (with Debian's patches applied) and prints its folder: the newest
# version, or the release's own when a mirror lacks the security archive's source.
source_of() {
    if ! apt-get source -qq "$1" > "$work/source.log" 2>&1; then
        rm -rf ./"$2"[-_]*
        apt-get source -qq "$1/bookworm" > "$work/source.log" 2>&1 \
            || { cat "$work/source.log" >&2; return 1; }
    fi
    local dir
    dir="$(find . -maxdepth 1 -type d -name "$2-*" | head -n 1)"
    [ -n "$dir" ] || { echo "no source folder for $1" >&2; return 1; }
    echo "$dir"
}

# A failed build's errors: the lines that say what failed and why (warnings fill its tail), then
# the tail itself.
failed_build() {
    grep -E -A3 '^FAILED:|error:|\*\*\*|undefined reference' "$1" | grep -v 'warning:' | head -n 80 || true
    echo "--- last lines of $1:"
    tail -n 20 "$1"
}

cmake_build() {
    local src="$1"
    shift
    cmake -G Ninja -S "$src" -B "$src/build-windows" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DMORVISH_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release "$@" > "$work/configure.log" \
        || { cat "$work/configure.log"; return 1; }
    cmake --build "$src/build-windows" -j "$jobs" > "$work/build.log" \
        || { failed_build "$work/build.log"; return 1; }
    cmake --install "$src/build-windows" > /dev/null
}

# The folders OpenSSL reads its configuration, engines and modules from are baked into
# libcrypto. Left to the prefix they would be this cache's Linux paths, which Windows reads as
# C:\root\... on the current drive, a folder any account may create; the elevated vault would
# load what was planted there. They name the folder OpenSSL itself uses on Windows, which only
# administrators can write.
windows_ssl_dir="C:/Program Files/Common Files/SSL"
ssl_dirs=(OPENSSLDIR="$windows_ssl_dir" ENGINESDIR="$windows_ssl_dir/engines-3"
    MODULESDIR="$windows_ssl_dir/ossl-modules")
# What neither the programs (AES, HMAC-SHA256, random bytes) nor curl's TLS client uses: left
# out, it is neither built nor shipped.
openssl_unused=(no-aria no-bf no-blake2 no-camellia no-cast no-cms no-comp no-ct no-dtls no-ec2m
    no-idea no-mdc2 no-ocb no-rc2 no-rc4 no-scrypt no-seed no-siphash no-siv no-sm2 no-sm3
    no-sm4 no-srp no-srtp no-ts no-whirlpool)
# The static libraries' part of the build left out: the DLLs and their import libraries alone.
openssl_shared_only=(LIBS="providers/libcommon.a providers/libdefault.a" INSTALL_LIBS=)
if step openssl; then
    dir="$(source_of openssl openssl)"
    (
        cd "$dir"
        ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" \
            --libdir=lib shared no-tests no-legacy "${openssl_unused[@]}" \
            > "$work/configure.log" 2>&1 \
            || { cat "$work/configure.log"; exit 1; }
        # Shared libraries only: OpenSSL compiles every source once for the static libraries and
        # once more for the DLLs, and nothing here links OpenSSL statically.
        make -j "$jobs" "${ssl_dirs[@]}" "${openssl_shared_only[@]}" build_libs \
            > "$work/build.log" 2>&1 || { failed_build "$work/build.log"; exit 1; }
        make "${ssl_dirs[@]}" "${openssl_shared_only[@]}" install_dev > /dev/null 2>&1
    )
    done_with openssl "$dir"
fi

# curl would load OpenSSL's configuration file when it starts; the programs use none. They fetch
# over HTTPS alone, with no cookies, forms, netrc or NTLM, so the rest is left out.
if step curl; then
    dir="$(source_of curl curl)"
    cmake_build "$dir" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DCURL_USE_OPENSSL=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
        -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
        -DHTTP_ONLY=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON \
        -DCURL_DISABLE_MIME=ON -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_NTLM=ON
    done_with curl "$dir"
fi

# SDL plays the click and does nothing else here: no joysticks, haptics, sensors, OpenGL,
# Vulkan or Direct3D renderer. Its video part stays, since SDL 2.26 does not link on Windows
# without it.
if step SDL2; then
    dir="$(source_of libsdl2 libsdl2)"
    cmake_build "$dir" -DSDL_TEST=OFF -DSDL_STATIC=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
        -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF \
        -DSDL_XINPUT=OFF -DSDL_RENDER_D3D=OFF
    done_with SDL2 "$dir"
fi

# The click is an MP3, which SDL_mixer decodes itself; no external codec is needed.
if step SDL2_mixer; then
    dir="$(source_of libsdl2-mixer libsdl2-mixer)"
    cmake_build "$dir" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF \
        -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVPACK=OFF \
        -DSDL2MIXER_DEPS_SHARED=OFF
    done_with SDL2_mixer "$dir"
fi

if step GoogleTest; then
    dir="$(source_of googletest googletest)"
    cmake_build "$dir" -DBUILD_GMOCK=OFF -Dgtest_force_shared_crt=ON
    done_with GoogleTest "$dir"
fi

# Header-only, but installed for the cross build, which looks for nothing outside the cache.
if step nlohmann-json; then
    dir="$(source_of nlohmann-json3 nlohmann-json3)"
    cmake_build "$dir" -DJSON_BuildTests=OFF -DJSON_Install=ON
    done_with nlohmann-json "$dir"
fi

if step qtbase; then
    dir="$(source_of qt6-base qt6-base)"
    # Only the modules and widgets the programs and tests use: no OpenGL (the windows are
    # painted in software), no graphics view, calendars, wizards, font or colour dialogs, no
    # PDF, Markdown or ODF writers. Direct2D stays: Qt 6.4 builds its DirectWrite font database,
    # which the Windows platform plugin needs, only with it. Debian's source lacks wintab.h,
    # hence no tablet events; the host's own Qt of the same version provides moc, rcc and uic.
    cmake_build "$dir" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_sql_sqlite=OFF -DINPUT_openssl=no -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF \
        -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF -DFEATURE_graphicsview=OFF \
        -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF \
        -DFEATURE_wizard=OFF -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF \
        -DFEATURE_colordialog=OFF -DFEATURE_undoview=OFF -DFEATURE_columnview=OFF \
        -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_splashscreen=OFF \
        -DFEATURE_toolbox=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_datawidgetmapper=OFF \
        -DFEATURE_commandlinkbutton=OFF -DFEATURE_errormessage=OFF
    done_with qtbase "$dir"
fi

touch "$prefix/.complete"
echo "=== Windows libraries: done ($(date +%T)) ==="
echo "$prefix"
