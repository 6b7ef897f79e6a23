#!/bin/sh
# Peak memory of previewing big files, each in a fresh process: a 2 GiB sparse text (goal: under
# 64 MiB), a 12,000 x 12,000 JPEG, a PNG whose header claims 30,000 x 30,000, an 8,000 x 8,000 JPEG,
# baseline and progressive, an 8,000 x 7,990 TIFF in strips and in tiles, a 40 MP PNG, plain and
# interlaced, and a 6,000 x 4,000 BMP (goal: under 256 MiB).
# Usage: preview-memory.sh path/to/morvelt-preview-memory
set -eu
bench=${1:?usage: $0 path/to/morvelt-preview-memory}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --make-samples "$dir"
status=0
for sample in long.txt:64 huge.jpg:256 huge.png:256 big.jpg:256 progressive.jpg:256 big.tif:256 big-tiles.tif:256 40mp.png:256 \
    40mp-interlaced.png:256 big.bmp:256; do
    file=${sample%%:*}
    goal=${sample#*:}
    line=$("$bench" "$dir/$file")
    peak=$(printf '%s\n' "$line" | sed 's/.*peak \([0-9.]*\) MiB.*/\1/')
    verdict=ok
    if awk -v p="$peak" -v g="$goal" 'BEGIN { exit !(p > g) }'; then verdict="OVER the goal"; status=1; fi
    printf '%s (goal %s MiB): %s\n' "${line#"$dir"/}" "$goal" "$verdict"
done
exit $status
