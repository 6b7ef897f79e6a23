#!/usr/bin/env bash
# Packs and extracts a generated corpus with the archive engine (through morvelt-archive) and with
# the peer tools that are installed (zip, unzip, bsdtar, 7z; rar, unrar), and prints for each
# operation the median wall time and peak memory of each tool and the engine's time as a multiple of
# each peer's. The tools of one operation run in turn, round after round, so that a slow spell of the
# machine falls on all of them. Not a test: run it by hand (see bench/README.md).
#
#   bench/archive-bench.sh [path/to/morvelt-archive]     (default: build/bin/morvelt-archive)
#
# BENCH_RUNS rounds (default and minimum 3); BENCH_ONLY=zip or BENCH_ONLY=rar runs one half. The
# corpus and all output live under $BENCH_DIR (default /tmp/morvelt-bench), removed at the end.
set -euo pipefail

tool="$(realpath "${1:-$(dirname "$0")/../build/bin/morvelt-archive}")"
work="${BENCH_DIR:-/tmp/morvelt-bench}"
runs="${BENCH_RUNS:-3}"
only="${BENCH_ONLY:-all}"
[ "$runs" -ge 3 ] || runs=3
for t in zip rar /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "archive-bench: $t is missing" >&2; exit 2; }
done
has() { command -v "$1" >/dev/null; }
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

# contender NAME CLEANUP COMMAND: one tool of the next comparison; CLEANUP runs before each of its
# runs, untimed, and then the disk is synced.
names=() cleanups=() commands=()
contender() { names+=("$1"); cleanups+=("$2"); commands+=("$3"); }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL: runs the contenders in turn for $runs rounds, prints one row each, and forgets them.
# The first contender is the engine; every other row gives the engine's median wall and processor
# (user + system) time over that tool's. Processor time is the steadier figure on a busy machine.
compare() {
    local label="$1" round i start end
    for ((round = 0; round < runs; round++)); do
        for i in "${!names[@]}"; do
            eval "${cleanups[$i]}"
            sync # the previous run's writes are not flushed during this one
            start=$EPOCHREALTIME
            eval "/usr/bin/time -f '%M %U %S' -o \"$work/usage\" ${commands[$i]}" >/dev/null 2>"$work/err" || {
                echo "archive-bench: failed: ${commands[$i]}" >&2; cat "$work/err" >&2; exit 1; }
            end=$EPOCHREALTIME
            echo "$end $start" | awk '{ print $1 - $2 }' >>"$work/wall.$i"
            tail -n 1 "$work/usage" | awk '{ print $1 >> "'"$work/mem.$i"'"; print $2 + $3 >> "'"$work/cpu.$i"'" }'
        done
    done
    local wall0="" cpu0="" wall cpu mem ratios
    for i in "${!names[@]}"; do
        wall=$(median <"$work/wall.$i")
        cpu=$(median <"$work/cpu.$i")
        mem=$(median <"$work/mem.$i")
        if [ -z "$wall0" ]; then
            wall0=$wall cpu0=$cpu ratios=""
        else
            ratios=$(awk "BEGIN { printf \"%6.2fx %6.2fx\", $wall0 / $wall, ($cpu > 0 ? $cpu0 / $cpu : 0) }")
        fi
        printf '%-30s %-8s %7.3f s %7.2f s %7.1f MiB  %s\n' "$label" "${names[$i]}" "$wall" "$cpu" \
            "$(awk "BEGIN { print $mem / 1024 }")" "$ratios"
        rm -f "$work/wall.$i" "$work/cpu.$i" "$work/mem.$i"
    done
    names=() cleanups=() commands=()
}

cd "$work"
echo
printf '%-30s %-8s %9s %9s %11s  %s\n' "operation" "tool" "wall" "cpu" "memory" "engine/wall engine/cpu"
if [ "$only" != rar ]; then
    for set in small big; do
        contender engine "rm -f $set-engine.zip" "$tool zip $set-engine.zip $set"
        contender zip "rm -f $set-zip.zip" "zip -q -r $set-zip.zip $set"
        has bsdtar && contender bsdtar "rm -f $set-bsdtar.zip" "bsdtar --format zip -cf $set-bsdtar.zip $set"
        has 7z && contender 7z "rm -f $set-7z.zip" "7z a -bd -tzip $set-7z.zip $set"
        compare "pack $set"
    done
    contender engine "rm -f big-pw-engine.zip" "$tool zip big-pw-engine.zip --password secret big"
    contender zip "rm -f big-pw-zip.zip" "zip -q -r -P secret big-pw-zip.zip big"
    compare "pack big, password"
    for set in small big; do
        # Every extractor reads the archive made by zip.
        contender engine "rm -rf out" "$tool unzip $set-zip.zip out"
        has unzip && contender unzip "rm -rf out" "unzip -q $set-zip.zip -d out"
        has bsdtar && contender bsdtar "rm -rf out; mkdir out" "bsdtar -xf $set-zip.zip -C out"
        has 7z && contender 7z "rm -rf out" "7z x -bd -y -oout $set-zip.zip"
        compare "extract $set (zip's archive)"
    done
    contender engine "rm -rf out" "$tool unzip big-pw-zip.zip out --password secret"
    has unzip && contender unzip "rm -rf out" "unzip -q -P secret big-pw-zip.zip -d out"
    compare "extract big, password"
fi
if [ "$only" != zip ]; then
    rar a -idq -r small-half.rar small/a
    rar a -idq -r small.rar small
    rar a -idq -r big.rar big
    # 7-Zip reads RAR only with its non-free RAR codec.
    rar7z=false
    if has 7z && 7z t small-half.rar >/dev/null 2>&1; then rar7z=true; fi
    for set in small-half small big; do
        contender engine "rm -rf out" "$tool unrar $set.rar out"
        contender "rar x" "rm -rf out; mkdir out" "rar x -idq $set.rar out/"
        has unrar && contender "unrar x" "rm -rf out; mkdir out" "unrar x -idq $set.rar out/"
        $rar7z && contender 7z "rm -rf out" "7z x -bd -y -oout $set.rar"
        compare "extract $set.rar"
    done
fi
echo
echo "small: 6,000 text files (200-8,000 bytes) in 60 folders; small-half: 3,000 of them;"
echo "big: one 256 MiB file. Medians of $runs rounds: wall time, processor time (user + system) and"
echo "maximum resident set size; engine/: the engine's median over that tool's."
