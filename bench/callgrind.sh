#!/usr/bin/env bash
# Instructions per input byte for each contender on each corpus, counted
# by callgrind inside the reading calls only: callgrind.sh READ_CORPUS [MB]
set -euo pipefail
read_corpus=$1
megabytes=${2:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # contender corpus function
    local file=$out/$1.$2
    bytes=$(valgrind --tool=callgrind --toggle-collect="$3" \
        --callgrind-out-file="$file" "$read_corpus" "$1" "$2" "$megabytes" 2>/dev/null |
        cut -d' ' -f1)
    local instructions
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
    awk -v i="$instructions" -v b="$bytes" 'BEGIN { printf "%8.1f", i / b }'
}

printf '%-18s %18s %18s %18s %18s %18s\n' corpus vintrel_readline 'getline+normaliser' fparseln \
    fgetc_loop bare_scan
for corpus in config short_lines blank_and_comment long_line; do
    printf '%-18s' "$corpus"
    printf ' %18s' "$(count vintrel_readline "$corpus" vintrel_readline)"
    printf ' %18s' "$(count getline+normaliser "$corpus" 'getline_next*')"
    printf ' %18s' "$(count fparseln "$corpus" 'fparseln_next*')"
    printf ' %18s' "$(count fgetc_loop "$corpus" vintrel_readline_fgetc)"
    printf ' %18s' "$(count bare_scan "$corpus" 'bare_scan*')"
    printf '\n'
done
