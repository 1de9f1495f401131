#!/usr/bin/env bash
# Wall time of whole processes reading a corpus on standard input: the
# reader over std::cin, as a program starts, against the same over stdin
# (cin_reader.cpp has the ways).  A round runs every way once on every
# corpus, the ways in turn, each round starting one way further on; a
# way's figure is the median of its times, and a ratio the median of the
# ratios of two ways' times in a round.
#   cin_reader.sh CIN_READER READ_CORPUS [MEGABYTES [ROUNDS]]     (8 and 15 by default)
# Set PIN to a CPU number to pin every run to it with taskset.
set -euo pipefail
cin_reader=$1
read_corpus=$2
megabytes=${3:-8}
rounds=${4:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin=()
if [ -n "${PIN:-}" ]; then
    pin=(taskset -c "$PIN")
fi
printf 'Whole processes: %s MB on standard input; the median of %s rounds, each running every way once in turn\n' \
    "$megabytes" "$rounds"
printf '%s; load average at the start: %s\n' \
    "$([ -n "${PIN:-}" ] && echo "pinned to CPU $PIN" || echo "not pinned")" \
    "$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo unknown)"

"$read_corpus" --write "$work" "$megabytes" >/dev/null
corpora=(config real)
ways=(stdin cin cin_untied cin_unsynced getline)
# Every way over std::cin gives the lines the one over stdin gives.
for corpus in "${corpora[@]}"; do
    want=$("$cin_reader" stdin <"$work/$corpus")
    for way in cin cin_untied cin_unsynced; do
        if [ "$("$cin_reader" "$way" <"$work/$corpus")" != "$want" ]; then
            echo "$way gives other lines than stdin on $corpus" >&2
            exit 1
        fi
    done
done

declare -A times
count=${#ways[@]}
for ((round = 0; round < rounds; round++)); do
    for corpus in "${corpora[@]}"; do
        for ((i = 0; i < count; i++)); do
            way=${ways[(i + round) % count]}
            start=${EPOCHREALTIME/[.,]/}
            "${pin[@]}" "$cin_reader" "$way" <"$work/$corpus" >/dev/null
            end=${EPOCHREALTIME/[.,]/}
            times[$corpus,$way]+=" $((end - start))"
        done
    done
done

# The median of a list of numbers, with the smallest and the largest.
median() {
    tr ' ' '\n' <<<"$1" | awk 'NF' | sort -g | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%s %s %s", m, t[1], t[NR] }'
}

printf '\nms, median of %s rounds (fastest-slowest), and the median ratio to stdin\n\n' "$rounds"
printf '| way |'
printf ' %s | / stdin |' "${corpora[@]}"
printf '\n|---|'
printf -- '---|---|%.0s' "${corpora[@]}"
printf '\n'
for way in "${ways[@]}"; do
    printf '| %s |' "$way"
    for corpus in "${corpora[@]}"; do
        read -r m low high <<<"$(median "${times[$corpus,$way]}")"
        ratios=$(awk -v t="${times[$corpus,$way]}" -v b="${times[$corpus,stdin]}" 'BEGIN {
            n = split(t, top, " "); split(b, bottom, " ")
            for (i = 1; i <= n; i++) printf "%s ", top[i] / bottom[i] }')
        read -r r _ _ <<<"$(median "$ratios")"
        awk -v m="$m" -v l="$low" -v h="$high" -v r="$r" \
            'BEGIN { printf " %.2f (%.2f-%.2f) | %.2fx |", m / 1e3, l / 1e3, h / 1e3, r }'
    done
    printf '\n'
done
printf '\nload average at the end: %s\n' "$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo unknown)"
