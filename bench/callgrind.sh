#!/usr/bin/env bash
# Instructions per input byte for each contender and floor on each corpus,
# counted by callgrind inside the reading calls only, as a diagnosis:
#   callgrind.sh READ_CORPUS [MEGABYTES]
set -euo pipefail
read_corpus=$1
megabytes=${2:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # reader corpus function
    local file=$out/$1.$2 bytes instructions
    bytes=$(valgrind --tool=callgrind --toggle-collect="$3" \
        --callgrind-out-file="$file" "$read_corpus" "$1" "$2" "$megabytes" 2>/dev/null |
        cut -d' ' -f1)
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
    awk -v i="$instructions" -v b="$bytes" 'BEGIN { printf "%.1f", i / b }'
}

mapfile -t readers < <("$read_corpus" --list)
printf '\nInstructions per input byte inside the reading calls (callgrind, %s MB corpora)\n\n' \
    "$megabytes"
printf '| corpus |'
for reader in "${readers[@]}"; do printf ' %s |' "${reader%% *}"; done
printf '\n|---|'
for reader in "${readers[@]}"; do printf -- '---|'; done
printf '\n'
for corpus in config short_lines long_line blank_and_comment real; do
    printf '| %s |' "$corpus"
    for reader in "${readers[@]}"; do
        printf ' %s |' "$(count "${reader%% *}" "$corpus" "${reader#* }")"
    done
    printf '\n'
done
