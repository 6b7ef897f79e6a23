#!/bin/sh
# The preview's memory estimates against what decoding really takes: each picture kind is decoded in a
# fresh process as the preview decodes it, and the growth of the process's peak must stay within the
# header's estimate, which must not be far above it either (or pictures that fit would be refused).
# Usage: preview-estimates.sh path/to/morvelt-preview-memory
set -eu
bench=${1:?usage: $0 path/to/morvelt-preview-memory}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --make-estimate-samples "$dir"
status=0
for file in plain.png interlaced.png small.png baseline.jpg progressive.jpg progressive444.jpg picture.tif tiles.tif one-strip.tif picture.bmp; do
    line=$("$bench" --decode "$dir/$file") || { echo "$file: not decoded: $line"; status=1; continue; }
    peak=$(printf '%s\n' "$line" | sed 's/.*decode peak +\([0-9.]*\) MiB.*/\1/')
    estimate=$(printf '%s\n' "$line" | sed 's/.*estimate \([0-9.]*\) MiB.*/\1/')
    verdict=ok
    if awk -v p="$peak" -v e="$estimate" 'BEGIN { exit !(p > e) }'; then verdict="UNDER-ESTIMATED"; status=1; fi
    if awk -v p="$peak" -v e="$estimate" 'BEGIN { exit !(e > 2 * p + 16) }'; then verdict="OVER-ESTIMATED"; status=1; fi
    printf '%s: %s\n' "${line#"$dir"/}" "$verdict"
done
exit $status
