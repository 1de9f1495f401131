#!/usr/bin/env bash
# Wall time of whole processes: each reader reads each corpus file twice
# in a process of its own, best of RUNS, with the C library's default
# buffer and with a 64 KB one; then the tables of times against ours.
#   whole_process.sh READ_CORPUS [MEGABYTES [RUNS]]      (32 and 5 by default)
# Set PIN to a CPU number to pin every run to it with taskset.
set -euo pipefail
read_corpus=$1
megabytes=${2:-32}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin=()
if [ -n "${PIN:-}" ]; then
    pin=(taskset -c "$PIN")
fi

"$read_corpus" --write "$work" "$megabytes"
corpora=(config short_lines long_line blank_and_comment real)
mapfile -t readers < <("$read_corpus" --list | cut -d' ' -f1)

# The best wall time of `runs` processes, in seconds.
best() {  # reader corpus buffer
    local best_ns= start end
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s%N)
        "${pin[@]}" "$read_corpus" "$1" "$work/$2" 2 "$3" >/dev/null
        end=$(date +%s%N)
        if [ -z "$best_ns" ] || ((end - start < best_ns)); then
            best_ns=$((end - start))
        fi
    done
    awk -v ns="$best_ns" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

declare -A seconds
for buffer in default 64k; do
    for corpus in "${corpora[@]}"; do
        for reader in "${readers[@]}"; do
            seconds[$buffer,$corpus,$reader]=$(best "$reader" "$corpus" "$buffer")
        done
    done
done

for buffer in default 64k; do
    for ours in vintrel_readline vintrel_next; do
        printf '\nWhole processes, %s MB read twice, %s buffer: ms, best of %s; (time / %s'"'"'s)\n\n' \
            "$megabytes" "$buffer" "$runs" "$ours"
        printf '| reader |'
        printf ' %s |' "${corpora[@]}"
        printf '\n|---|'
        printf -- '---|%.0s' "${corpora[@]}"
        printf '\n'
        for reader in "${readers[@]}"; do
            printf '| %s |' "$reader"
            for corpus in "${corpora[@]}"; do
                awk -v t="${seconds[$buffer,$corpus,$reader]}" -v o="${seconds[$buffer,$corpus,$ours]}" \
                    -v same="$([ "$reader" = "$ours" ] && echo 1 || echo 0)" \
                    'BEGIN { if (same) printf " %.1f |", t * 1e3; else printf " %.1f (%.2fx) |", t * 1e3, t / o }'
            done
            printf '\n'
        done
    done
done
