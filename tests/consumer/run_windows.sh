#!/usr/bin/env bash
# Builds the consumers against a vintrel installed for Windows, with the
# MinGW-w64 cross compiler, through its CMake package (from a C and C++
# project, and from one in C alone) and through pkg-config, and runs them
# under Wine with the install's bin directory on Wine's path.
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
mkdir "$work/make"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" \
    make -s -C "$here" OUT="$work/make" CC=x86_64-w64-mingw32-gcc-posix \
         CXX=x86_64-w64-mingw32-g++-posix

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
               "$work"/make/consumer_c.exe "$work"/make/consumer_cpp.exe; do
    "$wine" "$program" "$root/examples/sample.conf" | tr -d '\r' > "$work/out"
    if ! cmp -s "$work/out" "$root/tests/demo/sample.expected"; then
        cat "$work/out" >&2
        fail "$program printed the above"
    fi
    echo "consumer (Windows): ${program#"$work"/} ok"
done
