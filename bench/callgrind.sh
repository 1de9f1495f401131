#!/usr/bin/env bash
# Instructions per input byte for each contender and floor on each corpus,
# counted by callgrind inside the reading calls only, as a diagnosis:
#   callgrind.sh READ_CORPUS [MEGABYTES]
# The corpora are written once, the real one included, and each is read
# once with the default buffer.  Columns are corpora, rows readers.
set -euo pipefail
read_corpus=$1
megabytes=${2:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$read_corpus" --write "$out" "$megabytes"
corpora=(config short_lines long_line blank_and_comment real)

count() {  # reader corpus function
    local file=$out/$1.$2.callgrind bytes instructions
    bytes=$(valgrind --tool=callgrind --toggle-collect="$3" \
        --callgrind-out-file="$file" "$read_corpus" "$1" "$out/$2" 1 2>/dev/null |
        cut -d' ' -f1)
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
    awk -v i="$instructions" -v b="$bytes" 'BEGIN { printf "%.1f", i / b }'
}

# As in the timings, a reader whose lines differ on a corpus is left out
# of it.
declare -A left_out
while read -r corpus reader; do
    left_out[$corpus,$reader]=1
done < <("$read_corpus" --check "$out")

mapfile -t readers < <("$read_corpus" --list)
printf '\nInstructions per input byte inside the reading calls (callgrind, %s MB corpora)\n\n' \
    "$megabytes"
printf '| reader |'
printf ' %s |' "${corpora[@]}"
printf '\n|---|'
printf -- '---|%.0s' "${corpora[@]}"
printf '\n'
for reader in "${readers[@]}"; do
    name=${reader%% *}
    printf '| %s |' "$name"
    for corpus in "${corpora[@]}"; do
        if [ -n "${left_out[$corpus,$name]:-}" ]; then
            printf ' |'
        else
            printf ' %s |' "$(count "$name" "$corpus" "${reader#* }")"
        fi
    done
    printf '\n'
done
