#!/usr/bin/env bash
# Wall time of whole processes: each reader reads each corpus file twice
# in a process of its own, with the C library's default buffer and with
# a 64 KB one.  A round runs every reader once on every corpus, the
# readers in turn, each round starting one reader further on; a reader's
# figure is the median of its times over the rounds.  Then the tables:
# medians with the fastest and slowest round, and for each read path the
# ratios that matter, each the median of the ratios of the two readers'
# times in a round.
#   whole_process.sh READ_CORPUS [MEGABYTES [ROUNDS]]     (32 and 21 by default)
# Set PIN to a CPU number to pin every run to it with taskset, and
# THREADS=2 to run every reader with a second thread waiting, so that the
# routine takes the stream's lock on every call.
set -euo pipefail
read_corpus=$1
megabytes=${2:-32}
rounds=${3:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin=()
if [ -n "${PIN:-}" ]; then
    pin=(taskset -c "$PIN")
fi
threads=()
case ${THREADS:-1} in
1) ;;
2) threads=(--second-thread) ;;
*)
    echo "THREADS is 1 or 2" >&2
    exit 2
    ;;
esac

here=$(dirname "$0")
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ "$commit" != unknown ] && ! git -C "$here" diff --quiet HEAD -- 2>/dev/null; then
    commit="$commit, with changes not committed"
fi
printf 'Whole processes: %s MB read twice a process; the median of %s rounds, each running every reader once in turn\n' \
    "$megabytes" "$rounds"
printf 'commit %s; %s\n' "$commit" "$("$read_corpus" --build)"
# The machine, as far as it tells.
cpu=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)
printf '%s; %s CPUs; %s %s; %s; %s\n' "${cpu:-unknown CPU}" "$(getconf _NPROCESSORS_ONLN)" \
    "$(uname -s)" "$(uname -r)" "$(getconf GNU_LIBC_VERSION 2>/dev/null || echo "C library unknown")" \
    "$(date -u '+%Y-%m-%d %H:%M UTC')"
printf '%s; %s\n' "$([ -n "${PIN:-}" ] && echo "pinned to CPU $PIN" || echo "not pinned")" \
    "$([ ${#threads[@]} -gt 0 ] && echo "a second thread waiting in every process" || echo "one thread")"

# Other work on the machine shows in the spread; the load says whether
# there was any.
load() {
    if [ -r /proc/loadavg ]; then
        cut -d' ' -f1 /proc/loadavg
    else
        echo unknown
    fi
}
printf 'load average at the start: %s\n' "$(load)"

"$read_corpus" --write "$work" "$megabytes"
corpora=(config short_lines long_line blank_and_comment real)
mapfile -t readers < <("$read_corpus" --list | cut -d' ' -f1)

# A reader whose lines differ from vintrel_readline's on a corpus does
# not do the same work there: it is left out of that corpus.
declare -A left_out
while read -r corpus reader; do
    left_out[$corpus,$reader]=1
    printf '%s gives other lines than vintrel_readline on %s: left out there\n' "$reader" "$corpus"
done < <("$read_corpus" "${threads[@]}" --check "$work")

declare -A times
count=${#readers[@]}
for ((round = 0; round < rounds; round++)); do
    for buffer in default 64k; do
        for corpus in "${corpora[@]}"; do
            for ((i = 0; i < count; i++)); do
                reader=${readers[(i + round) % count]}
                [ -n "${left_out[$corpus,$reader]:-}" ] && continue
                # Bash's own clock, in microseconds: no process is
                # started to read it.
                start=${EPOCHREALTIME/[.,]/}
                "${pin[@]}" "$read_corpus" "${threads[@]}" "$reader" "$work/$corpus" 2 "$buffer" >/dev/null
                end=${EPOCHREALTIME/[.,]/}
                times[$buffer,$corpus,$reader]+=" $((end - start))"
            done
        done
    done
done

printf 'load average at the end of the rounds: %s\n' "$(load)"

# The median, fastest and slowest of a list of times in microseconds, in
# milliseconds.
summary() {
    tr ' ' '\n' <<<"$1" | awk 'NF { print $1 / 1e3 }' | sort -g |
        awk '{ t[NR] = $1 } END {
            m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%.1f %.1f %.1f", m, t[1], t[NR] }'
}

declare -A median low high
for key in "${!times[@]}"; do
    read -r median[$key] low[$key] high[$key] <<<"$(summary "${times[$key]}")"
done

row() {  # label cells...
    local label=$1
    shift
    printf '| %s |' "$label"
    printf ' %s |' "$@"
    printf '\n'
}

# A ratio of two readers on a corpus with a buffer, top / bottom: the
# median of the ratios of their times in each round, which ran the two
# close together, so that a slow stretch of the machine falls on both.
ratio() {  # buffer corpus top bottom
    local t=${times[$1,$2,$3]:-} b=${times[$1,$2,$4]:-}
    [ -n "$t" ] && [ -n "$b" ] || return 0
    awk -v t="$t" -v b="$b" 'BEGIN {
        n = split(t, top, " "); split(b, bottom, " ")
        for (i = 1; i <= n; i++) r[i] = top[i] / bottom[i]
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && r[j - 1] > r[j]; j--) { x = r[j]; r[j] = r[j - 1]; r[j - 1] = x }
        m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
        printf "%.2fx", m }'
}

# One row of a path's table: the ratio on each corpus with the default
# buffer, then with the 64 KB one.
ratio_row() {  # label top bottom
    local cells=() corpus
    local small large
    for corpus in "${corpora[@]}"; do
        small=$(ratio default "$corpus" "$2" "$3")
        large=$(ratio 64k "$corpus" "$2" "$3")
        cells+=("$([ -n "$small$large" ] && echo "$small / $large")")
    done
    row "$1" "${cells[@]}"
}

header() {
    row "$1" "${corpora[@]}"
    printf '|---|'
    printf -- '---|%.0s' "${corpora[@]}"
    printf '\n'
}

for buffer in default 64k; do
    title=$([ "$buffer" = default ] && echo "default buffer" || echo "64 KB buffer (setvbuf)")
    printf '\n%s: ms, median of %s rounds (fastest-slowest)\n\n' "$title" "$rounds"
    header reader
    for reader in "${readers[@]}"; do
        cells=()
        for corpus in "${corpora[@]}"; do
            key=$buffer,$corpus,$reader
            if [ -n "${median[$key]:-}" ]; then
                cells+=("${median[$key]} (${low[$key]}-${high[$key]})")
            else
                cells+=("")
            fi
        done
        row "$reader" "${cells[@]}"
    done
done

# A table for each read path: each ratio with the default buffer / the
# 64 KB one, the median of the rounds.  Against a floor, below 1 is faster
# than the floor; against a peer, the peer's time over ours.
path_table() {  # title routine reader memory_reader
    printf '\n%s: ratios, default / 64 KB buffer, the median of %s rounds\n\n' "$1" "$rounds"
    header ratio
    ratio_row "routine / normalising floor (fresh copies)" "$2" normalising_floor
    ratio_row "reader / normalising reuse floor" "$3" normalising_floor_reuse
    ratio_row "memory reader / normalising reuse floor" "$4" normalising_floor_reuse
    if [ "$3" = reader_byte_at_a_time ]; then
        ratio_row "reader / byte floor" "$3" getc_loop_reuse
    fi
    ratio_row "getline+normaliser / routine" getline+normaliser "$2"
    ratio_row "fparseln+collapse / routine" fparseln+collapse "$2"
    ratio_row "getline+normaliser+reuse / reader" getline+normaliser+reuse "$3"
}
path_table "Blocks path (the library as built)" vintrel_readline vintrel_next vintrel_next_memory
path_table "Byte path (VINTREL_READ_BLOCKS=OFF)" byte_at_a_time reader_byte_at_a_time \
    memory_byte_path_build
