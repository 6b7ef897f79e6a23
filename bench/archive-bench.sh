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
python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(42)
words = "alpha beta gamma delta archive folder photo cloud paste extract zip rar entry name".split()
for half in ("small/a", "small/b"):       # two halves of 3,000 files, for the linearity check
    for d in range(30):
        folder = os.path.join(root, half, "dir%02d" % d)
        os.makedirs(folder)
        for f in range(100):
            size = rng.randint(200, 8000)
            text = []
            n = 0
            while n < size:
                line = " ".join(rng.choice(words) for _ in range(8)) + " %d\n" % rng.randint(0, 99999)
                text.append(line)
                n += len(line)
            with open(os.path.join(folder, "file%03d.txt" % f), "w") as out:
                out.write("".join(text)[:size])
PY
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
