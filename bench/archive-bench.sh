#!/usr/bin/env bash
# Packs and extracts a generated corpus with the archive engine (through morvelt-archive) and with
# zip/unzip/bsdtar, extracts RAR archives of it with the engine and with `rar x`, and prints wall time
# and peak memory side by side. Not a test: run it by hand (see bench/README.md).
#
#   bench/archive-bench.sh [path/to/morvelt-archive]     (default: build/bin/morvelt-archive)
#
# The corpus and all output live under $BENCH_DIR (default /tmp/morvelt-bench), removed at the end.
set -euo pipefail

tool="$(realpath "${1:-$(dirname "$0")/../build/bin/morvelt-archive}")"
work="${BENCH_DIR:-/tmp/morvelt-bench}"
runs="${BENCH_RUNS:-2}"
for t in zip unzip bsdtar rar /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "archive-bench: $t is missing" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "archive-bench: $tool is not built" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "Generating the corpus in $work ..."
# Two halves of 3,000 text files (200 to 8,000 bytes, 30 folders each), for the linearity check.
awk -v root="$work" 'BEGIN {
    srand(42)
    split("alpha beta gamma delta archive folder photo cloud paste extract zip rar entry name", words, " ")
    split("a b", halves, " ")
    for (h = 1; h <= 2; h++)
        for (d = 0; d < 30; d++) {
            folder = sprintf("%s/small/%s/dir%02d", root, halves[h], d)
            system("mkdir -p " folder)
            for (f = 0; f < 100; f++) {
                size = 200 + int(rand() * 7800); text = ""
                while (length(text) < size) {
                    line = ""
                    for (w = 0; w < 8; w++) line = line words[1 + int(rand() * 14)] " "
                    text = text line int(rand() * 100000) "\n"
                }
                file = sprintf("%s/file%03d.txt", folder, f)
                printf "%s", substr(text, 1, size) > file
                close(file)
            }
        }
}'
mkdir -p "$work/big"
# 256 MiB that compress to about three quarters (base64 of random bytes).
(head -c $((192 * 1024 * 1024)) /dev/urandom | base64 -w 76 | head -c $((256 * 1024 * 1024)) >"$work/big/big.bin") || true
cat "$work/small"/*/*/* "$work/big/big.bin" >/dev/null

declare -a rows
# measure LABEL TOOL CLEANUP COMMAND... : best wall time of $runs runs and the peak memory of that run.
measure() {
    local label="$1" who="$2" cleanup="$3"; shift 3
    local best="" bestmem=""
    for ((i = 0; i < runs; i++)); do
        eval "$cleanup"
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
            echo "archive-bench: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
        read -r secs mem <"$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; bestmem=$mem; fi
    done
    rows+=("$(printf '%-34s %-10s %8.2f s %8.1f MiB' "$label" "$who" "$best" "$(awk "BEGIN{print $bestmem/1024}")")")
    printf '%s\n' "${rows[-1]}"
}

cd "$work"
echo
printf '%-34s %-10s %10s %12s\n' "operation" "tool" "wall" "peak memory"
for set in small big; do
    measure "pack $set" engine "rm -f $set-engine.zip" "$tool" zip "$set-engine.zip" "$set"
    measure "pack $set" zip "rm -f $set-zip.zip" zip -q -r "$set-zip.zip" "$set"
    measure "pack $set" bsdtar "rm -f $set-bsdtar.zip" bsdtar --format zip -cf "$set-bsdtar.zip" "$set"
done
measure "pack big, password" engine "rm -f big-pw-engine.zip" "$tool" zip big-pw-engine.zip --password secret big
measure "pack big, password" zip "rm -f big-pw-zip.zip" zip -q -r -P secret big-pw-zip.zip big
for set in small big; do
    # Every extractor reads the archive made by zip.
    measure "extract $set (zip's archive)" engine "rm -rf out" "$tool" unzip "$set-zip.zip" out
    measure "extract $set (zip's archive)" unzip "rm -rf out" unzip -q "$set-zip.zip" -d out
    measure "extract $set (zip's archive)" bsdtar "rm -rf out; mkdir out" bsdtar -xf "$set-zip.zip" -C out
done
measure "extract big, password" engine "rm -rf out" "$tool" unzip big-pw-zip.zip out --password secret
measure "extract big, password" unzip "rm -rf out" unzip -q -P secret big-pw-zip.zip -d out

rar a -idq -r small-half.rar small/a
rar a -idq -r small.rar small
rar a -idq -r big.rar big
for set in small-half small big; do
    measure "extract $set.rar" engine "rm -rf out" "$tool" unrar "$set.rar" out
    measure "extract $set.rar" "rar x" "rm -rf out; mkdir out" rar x -idq "$set.rar" out/
done
echo
echo "small: 6,000 text files (200-8,000 bytes) in 60 folders; small-half: 3,000 of them;"
echo "big: one 256 MiB file. Best of $runs runs; peak memory is the maximum resident set size."
