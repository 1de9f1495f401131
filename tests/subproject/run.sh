#!/usr/bin/env bash
# Builds a parent project that takes vintrel as a subproject, through
# add_subdirectory and through FetchContent, with the parent's
# BUILD_SHARED_LIBS unset and ON, and checks that vintrel leaves the
# parent alone: library types, cache and build type (checked by the
# parent's CMakeLists.txt), no configure warnings, no tests of its own,
# no install rules or CPack set-up unless asked for.  Then the two ways
# to install it with the parent: the parent naming vintrel in its
# install(TARGETS ... EXPORT), whose package a further project then uses,
# and VINTREL_INSTALL=ON.  Installed programs run with the build tree
# gone and the install's lib directory where the dynamic linker looks,
# as ldconfig makes a system prefix's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "subproject ($1): $2" >&2; exit 1; }

# Configures, builds and tests the parent in $work/$1, installs it in
# $work/$1.installed and removes the build tree.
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
    cmake --install "$build" --prefix "$work/$name.installed" > /dev/null ||
        fail "$name" "install failed"
    (cd "$work/$name.installed" && find . -type f -o -type l | sort) > "$work/$name.files"
    rm -rf "$build"
}

# Runs a program of the install $work/$1 on the sample: $2 is the program,
# $3 the file holding what it must print.
runs() {
    local installed="$work/$1.installed"
    if ! LD_LIBRARY_PATH="$installed/lib" "$2" "$root/examples/sample.conf" \
            > "$work/out" 2>&1 || ! cmp -s "$work/out" "$3"; then
        cat "$work/out" >&2
        fail "$1" "${2#"$work"/} did not print what was expected (above)"
    fi
}

# The install $work/$1 holds each of the files named after it.
holds() {
    local name=$1; shift
    for file; do
        grep -q -x "\./$file" "$work/$name.files" || fail "$name" "$file not installed"
    done
}

# The exported files of the install $work/$1 under $2: vintrel's archive
# asks its users for no C++ runtime.
links_as_c() {
    if grep -H 'IMPORTED_LINK_INTERFACE_LANGUAGES.*CXX' "$work/$1.installed/$2"/*.cmake; then
        fail "$1" "an exported archive asks for the C++ runtime (above)"
    fi
}

grep -c '' "$root/tests/demo/sample.expected" > "$work/line_count.expected"

for way in add_subdirectory fetchcontent; do
    fetch=OFF
    [ "$way" = fetchcontent ] && fetch=ON
    for shared in unset ON; do
        name="$way-shared-$shared"
        args=(-DPARENT_USES_FETCHCONTENT=$fetch)
        library=libvintrel.a
        if [ "$shared" = ON ]; then
            args+=(-DBUILD_SHARED_LIBS=ON)
            library=libvintrel.so.1
        fi

        # The parent installs its own files alone.
        parent "$name" "${args[@]}"
        if grep -v -e '^\./bin/parent_app$' -e '^\./lib/libparent_lib\.\(a\|so\)$' \
                -e '^\./include/parent_lib\.h$' "$work/$name.files"; then
            fail "$name" "installed more than the parent's files (above)"
        fi
        # Linked statically, its program needs nothing more.
        if [ "$shared" = unset ]; then
            runs "$name" "$work/$name.installed/bin/parent_app" "$root/tests/demo/sample.expected"
        fi
        echo "subproject: $name ok"

        # The parent names vintrel in its install(TARGETS ... EXPORT).
        name="$name-exported"
        parent "$name" "${args[@]}" -DPARENT_INSTALLS_VINTREL=ON
        holds "$name" "lib/$library" include/vintrel_readline.h include/vintrel_readline.hpp
        runs "$name" "$work/$name.installed/bin/parent_app" "$root/tests/demo/sample.expected"
        links_as_c "$name" lib/cmake/vintrel_parent
        # A project of the parent's own users links the parent's library,
        # and with it vintrel, from the parent's package.
        user="$work/$name.user"
        cmake -S "$here/downstream" -B "$user" -G Ninja \
              -DCMAKE_PREFIX_PATH="$work/$name.installed" > /dev/null
        cmake --build "$user" > /dev/null
        runs "$name" "$user/count_lines" "$work/line_count.expected"
        echo "subproject: $name ok"
    done
done

# Asked for, the install carries the library, its headers and metadata,
# and the .pc file names the prefix installed to.
for shared in unset ON; do
    name=install-asked-shared-$shared
    args=(-DVINTREL_INSTALL=ON)
    library=libvintrel.a
    if [ "$shared" = ON ]; then
        args+=(-DBUILD_SHARED_LIBS=ON)
        library=libvintrel.so.1
    fi
    parent "$name" "${args[@]}"
    holds "$name" include/vintrel_readline.h include/vintrel_readline.hpp "lib/$library" \
          lib/pkgconfig/vintrel.pc lib/cmake/vintrel/vintrelConfig.cmake \
          share/man/man3/vintrel_readline.3
    runs "$name" "$work/$name.installed/bin/parent_app" "$root/tests/demo/sample.expected"
    links_as_c "$name" lib/cmake/vintrel
    grep -q -x "prefix=$work/$name.installed" "$work/$name.installed/lib/pkgconfig/vintrel.pc" ||
        fail "$name" "vintrel.pc names another prefix: $(grep '^prefix=' \
             "$work/$name.installed/lib/pkgconfig/vintrel.pc")"
    echo "subproject: $name ok"
done
