#!/usr/bin/env bash
# Builds a parent project that takes vintrel as a subproject, through
# add_subdirectory and through FetchContent, with the parent's
# BUILD_SHARED_LIBS unset and ON, and checks that vintrel leaves the
# parent alone: library types, cache and build type (checked by the
# parent's CMakeLists.txt), no configure warnings, no tests of its own,
# no install rules or CPack set-up unless asked for with VINTREL_INSTALL.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "subproject ($1): $2" >&2; exit 1; }

# Configures, builds and tests the parent in $work/$1, then installs it.
parent() {
    local name=$1; shift
    local build="$work/$name"
    if ! cmake -S "$here" -B "$build" -G Ninja -DVINTREL_SOURCE_DIR="$root" "$@" \
           > "$work/$name.log" 2>&1; then
        cat "$work/$name.log" >&2
        fail "$name" "configure failed"
    fi
    if grep -q -i -e "warning" -e "^vintrel:" "$work/$name.log"; then
        cat "$work/$name.log" >&2
        fail "$name" "configure said more than the parent's own output"
    fi
    test ! -e "$build/CPackConfig.cmake" || fail "$name" "CPack set up"
    cmake --build "$build" > /dev/null
    local tests
    tests=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
    test "$tests" = 1 || fail "$name" "$tests tests, not the parent's one"
    ctest --test-dir "$build" --output-on-failure > /dev/null || fail "$name" "parent's test failed"
    cmake --install "$build" --prefix "$work/$name.installed" > /dev/null
    (cd "$work/$name.installed" && find . -type f -o -type l | sort) > "$work/$name.files"
}

for way in add_subdirectory fetchcontent; do
    fetch=OFF
    [ "$way" = fetchcontent ] && fetch=ON
    for shared in unset ON; do
        name="$way-shared-$shared"
        args=(-DPARENT_USES_FETCHCONTENT=$fetch)
        [ "$shared" = ON ] && args+=(-DBUILD_SHARED_LIBS=ON)
        parent "$name" "${args[@]}"
        if grep -v -e '^\./bin/parent_app$' -e '^\./lib/libparent_lib\.\(a\|so\)$' \
                "$work/$name.files"; then
            fail "$name" "installed more than the parent's files (above)"
        fi
        echo "subproject: $name ok"
    done
done

# Asked for, the install carries the library, its headers and metadata.
parent install-asked -DVINTREL_INSTALL=ON
for file in include/vintrel_readline.h include/vintrel_readline.hpp lib/libvintrel.a \
            lib/pkgconfig/vintrel.pc lib/cmake/vintrel/vintrelConfig.cmake \
            share/man/man3/vintrel_readline.3; do
    grep -q -x "\./$file" "$work/install-asked.files" || fail install-asked "$file not installed"
done
echo "subproject: install-asked ok"
