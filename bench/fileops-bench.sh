#!/usr/bin/env bash
# Lists a folder of 20,000 entries with the local store's listing (through morvelt-fileops) and with
# `ls -f` and `find`, and pastes a 6,000-file tree and a 256 MiB file with the store's paste and with
# `cp -a`, printing wall time and peak memory side by side. Not a test: run it by hand (see
# bench/README.md).
#
#   bench/fileops-bench.sh [path/to/morvelt-fileops]     (default: build/bin/morvelt-fileops)
#
# Everything lives under $BENCH_DIR (default /tmp/morvelt-fileops-bench), removed at the end; it needs
# about 600 MiB there.
set -euo pipefail

tool="$(realpath "${1:-$(dirname "$0")/../build/bin/morvelt-fileops}")"
work="${BENCH_DIR:-/tmp/morvelt-fileops-bench}"
runs="${BENCH_RUNS:-3}"
[ -x /usr/bin/time ] || { echo "fileops-bench: /usr/bin/time is missing" >&2; exit 2; }
[ -x "$tool" ] || { echo "fileops-bench: $tool is not built" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "Generating in $work ..."
# 20,000 entries: 19,000 empty files, 900 folders, 100 links to folders.
mkdir -p "$work/many"
(cd "$work/many" && seq -f "file%05g.txt" 0 18999 | xargs touch && seq -f "dir%03g" 0 899 | xargs mkdir &&
    for i in $(seq 0 99); do ln -s "dir$(printf %03d "$i")" "link$i"; done)
# 6,000 files of 1 to 8 KiB in 60 folders.
for d in $(seq -w 0 59); do
    mkdir -p "$work/tree/d$d"
    for f in $(seq -w 0 99); do head -c $((1024 + (10#$d * 100 + 10#$f) % 7168)) /dev/urandom > "$work/tree/d$d/f$f"; done
done
head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/big"
sync

# run LABEL COMMAND... : the best of $runs runs (wall seconds, peak KiB), after `prepare` each time.
prepare() { :; }
run() {
    local label="$1" best="" mem=""
    shift
    for _ in $(seq "$runs"); do
        prepare
        local out
        out=$( { /usr/bin/time -f "%e %M" "$@" > /dev/null; } 2>&1 | tail -1)
        local t="${out% *}" m="${out#* }"
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; mem="$m"; fi
    done
    printf "%-44s %8s s %10s KiB\n" "$label" "$best" "$mem"
}

echo
echo "List 20,000 entries"
run "morvelt (names + is-folder per entry)" "$tool" list "$work/many"
run "ls -f" ls -f "$work/many"
run "find -maxdepth 1 -xtype d (stats each)" find "$work/many" -mindepth 1 -maxdepth 1 -xtype d

echo
echo "Paste a 6,000-file tree (new name)"
prepare() { rm -rf "$work/out"; sync; }
run "morvelt paste" "$tool" paste "$work/tree" "$work/out"
run "cp -a" cp -a "$work/tree" "$work/out"

echo
echo "Paste a 6,000-file tree over an existing one (Overwrite)"
prepare() { rm -rf "$work/out" "$work"/.out.*; cp -a "$work/tree" "$work/out"; sync; }
run "morvelt paste --overwrite (copy, then swap)" "$tool" paste "$work/tree" "$work/out" --overwrite
run "rm -rf + cp -a (deletes first)" sh -c "rm -rf '$work/out' && cp -a '$work/tree' '$work/out'"
run "rm -rf + cp -a + sync (deletes first, durable)" sh -c "rm -rf '$work/out' && cp -a '$work/tree' '$work/out' && sync"

echo
echo "Paste a 256 MiB file (new name)"
prepare() { rm -f "$work/big.out"; sync; }
run "morvelt paste" "$tool" paste "$work/big" "$work/big.out"
run "cp -a" cp -a "$work/big" "$work/big.out"

echo
echo "Paste a 256 MiB file over an existing one (Overwrite)"
prepare() { rm -f "$work"/.big.out.*; cp -a "$work/big" "$work/big.out"; sync; }
run "morvelt paste --overwrite (copy, then swap)" "$tool" paste "$work/big" "$work/big.out" --overwrite
run "cp -a over it (truncates first)" cp -a "$work/big" "$work/big.out"
run "cp -a + sync (truncates first, durable)" sh -c "cp -a '$work/big' '$work/big.out' && sync"
