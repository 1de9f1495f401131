#!/usr/bin/env bash
# Builds the consumers against a vintrel installed for Windows, with the
# MinGW-w64 cross compiler, through its CMake package (from a C and C++
# project, and from one in C alone) and through pkg-config, shared and
# linked statically (-static, pkg-config --static), and runs them under
# Wine with the install's bin directory on Wine's path.
#     run_windows.sh PREFIX      (where `cmake --install build/windows` put it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=$(cd "$1" && pwd)
toolchain="$root/cmake/x86_64-w64-mingw32.cmake"
work=$(mktemp -d)
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "consumer (Windows): $*" >&2; exit 1; }

for file in bin/libvintrel-1.dll lib/libvintrel.dll.a lib/libvintrel.a include/vintrel_readline.h \
            include/vintrel_readline.hpp lib/cmake/vintrel/vintrelConfig.cmake \
            lib/pkgconfig/vintrel.pc; do
    test -f "$prefix/$file" || fail "$file not installed"
done

for project in "$here" "$here/c_only"; do
    build="$work/cmake-$(basename "$project")"
    # The toolchain looks for packages under the target's root alone.
    cmake -S "$project" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -Dvintrel_DIR="$prefix/lib/cmake/vintrel" >/dev/null
    cmake --build "$build" >/dev/null
done
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
# A shared user imports the routines from the DLL; a static one must
# not, or it asks for __imp_ names that the archive does not have.
case $(pkg-config --cflags vintrel) in
    *VINTREL_STATIC*) fail "pkg-config --cflags has VINTREL_STATIC, which a user of the DLL must not" ;;
esac
case $(pkg-config --static --cflags vintrel) in
    *-DVINTREL_STATIC*) ;;
    *) fail "pkg-config --static --cflags has no -DVINTREL_STATIC" ;;
esac
mkdir "$work/make" "$work/make-static"
make -s -C "$here" OUT="$work/make" CC=x86_64-w64-mingw32-gcc-posix \
     CXX=x86_64-w64-mingw32-g++-posix
make -s -C "$here" OUT="$work/make-static" CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-static \
     PKG_CONFIG="pkg-config --static" "$work/make-static/consumer_c"
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'; }
imports "$work/make/consumer_c.exe" | grep -qx libvintrel-1.dll ||
    fail "the shared consumer does not import from libvintrel-1.dll"
if imports "$work/make-static/consumer_c.exe" | grep -x libvintrel-1.dll; then
    fail "the consumer linked statically imports from the DLL"
fi

# The programs find the DLL, and the C++ ones the compiler's runtime, on
# Wine's path.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
threads=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="$prefix/bin;$runtime;$threads"
mkdir "$WINEPREFIX"
wineserver -p
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine" wineboot --init >/dev/null 2>&1
for program in "$work"/cmake-consumer/consumer_c.exe "$work"/cmake-consumer/consumer_cpp.exe \
               "$work"/cmake-c_only/consumer_c_*.exe \
               "$work"/make/consumer_c.exe "$work"/make/consumer_cpp.exe \
               "$work"/make-static/consumer_c.exe; do
    "$wine" "$program" "$root/examples/sample.conf" | tr -d '\r' > "$work/out"
    if ! cmp -s "$work/out" "$root/tests/demo/sample.expected"; then
        cat "$work/out" >&2
        fail "$program printed the above"
    fi
    echo "consumer (Windows): ${program#"$work"/} ok"
done
