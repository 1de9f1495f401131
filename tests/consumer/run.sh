#!/usr/bin/env bash
# Builds the consumers against an installed vintrel, through its CMake
# package and through pkg-config, and checks what they print.
#     run.sh PREFIX      (the install prefix; /usr for the Debian package)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

libdir=$(dirname "$(find "$prefix" -name 'libvintrel.so.1' -print -quit)")
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export PKG_CONFIG_PATH="$libdir/pkgconfig"

cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
mkdir "$work/make"
make -s -C "$here" OUT="$work/make"

for program in "$work"/cmake/consumer_c "$work"/cmake/consumer_cpp \
               "$work"/make/consumer_c "$work"/make/consumer_cpp; do
    "$program" "$root/examples/sample.conf" > "$work/out"
    if ! cmp -s "$work/out" "$root/tests/sample.expected"; then
        echo "consumer: $program printed:" >&2
        cat "$work/out" >&2
        exit 1
    fi
    echo "consumer: ${program#"$work"/} ok"
done
