#!/usr/bin/env bash
# Builds the consumers against an installed vintrel, through its CMake
# package (from a C and C++ project, and from one in C alone) and through
# pkg-config, and checks what they print.
#     run.sh PREFIX      (where it is installed; /usr for the Debian packages)
# The .pc file must name PREFIX, as cmake --install --prefix makes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "consumer: $*" >&2; exit 1; }

pcdir=$(dirname "$(find "$prefix" -path '*/pkgconfig/vintrel.pc' -print -quit)")
libdir=$(dirname "$pcdir")
if [ "$prefix" = /usr ]; then
    expected=-lvintrel
else
    export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    export PKG_CONFIG_PATH="$pcdir"
    expected="-I$prefix/include -L$libdir -lvintrel"
fi
flags=$(pkg-config --cflags --libs vintrel | xargs)
[ "$flags" = "$expected" ] || fail "pkg-config printed '$flags', not '$expected'"

# The exported archives ask their users for no C++ runtime.
if grep -H 'IMPORTED_LINK_INTERFACE_LANGUAGES.*CXX' "$libdir"/cmake/vintrel/*.cmake; then
    fail "an exported archive asks for the C++ runtime (above)"
fi

for project in "$here" "$here/c_only"; do
    build="$work/cmake-$(basename "$project")"
    cmake -S "$project" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$build" >/dev/null
done
mkdir "$work/make"
make -s -C "$here" OUT="$work/make"

for program in "$work"/cmake-consumer/consumer_c "$work"/cmake-consumer/consumer_cpp \
               "$work"/cmake-c_only/consumer_c_* \
               "$work"/make/consumer_c "$work"/make/consumer_cpp; do
    "$program" "$root/examples/sample.conf" > "$work/out"
    if ! cmp -s "$work/out" "$root/tests/demo/sample.expected"; then
        cat "$work/out" >&2
        fail "$program printed the above"
    fi
    echo "consumer: ${program#"$work"/} ok"
done

# A program linked with the shared object names the version of each
# routine it calls: one that reads as version 1.1 did needs no later one.
if objdump -p "$work/make/consumer_c" | grep -q 'NEEDED.*libvintrel'; then
    versions=$(objdump -T "$work/make/consumer_c" | sed -n 's/.*(\(VINTREL_[0-9.]*\)) *\(vintrel_[a-z_]*\)$/\2@\1/p' | sort | xargs)
    [ "$versions" = "vintrel_next@VINTREL_1.1 vintrel_release@VINTREL_1.1" ] ||
        fail "consumer_c's routines are '$versions', not the reader's of version 1.1"
    echo "consumer: consumer_c needs $versions"
fi

# Against the Debian packages, a program's dependencies as dpkg-shlibdeps
# works them out must name the library's package.
if [ "$prefix" = /usr ]; then
    mkdir -p "$work/pkg/debian/consumer/DEBIAN" "$work/pkg/debian/consumer/usr/bin"
    touch "$work/pkg/debian/control"
    cp "$work/make/consumer_c" "$work/pkg/debian/consumer/usr/bin/"
    depends=$(cd "$work/pkg" && dpkg-shlibdeps -O debian/consumer/usr/bin/consumer_c)
    echo "consumer: $depends"
    case "$depends" in
        *"libvintrel1 (>= "*) ;;
        *) fail "no dependency on libvintrel1" ;;
    esac
fi
