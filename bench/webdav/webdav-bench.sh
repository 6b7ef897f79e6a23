#!/usr/bin/env bash
# WebDAV benchmark: morvelt-webdav beside curl against a local `rclone serve webdav` over HTTPS.
#   bench/webdav/webdav-bench.sh build/bin/morvelt-webdav [SIZE-MiB]
# Downloads and uploads one file of SIZE MiB (default 1024) with each tool, then lists a folder of
# 10,000 files; prints wall time and peak resident memory of each run. Needs about 3 x SIZE in $TMPDIR.
set -euo pipefail

harness=$(realpath "$1")
size_mib=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/morvelt-webdav-bench-XXXXXX")
rclone_pid=
cleanup() {
  if [ -n "$rclone_pid" ]; then
    kill "$rclone_pid" 2>/dev/null || true
    wait "$rclone_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A CA made for this run and a certificate for 127.0.0.1.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=bench-ca \
  -keyout "$work/ca.key" -out "$work/ca.pem" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$work/ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 1 -extfile "$work/ext" -out "$work/server.pem" 2>/dev/null

mkdir -p "$work/served/many" "$work/local"
head -c "$((size_mib << 20))" /dev/urandom >"$work/served/big.bin"
for i in $(seq 1 10000); do : >"$work/served/many/file-$i.txt"; done

rclone serve webdav "$work/served" --config /dev/null --addr 127.0.0.1:0 --cert "$work/server.pem" \
  --key "$work/server.key" --user u --pass p 2>"$work/rclone.log" &
rclone_pid=$!
for _ in $(seq 1 200); do
  grep -q 'started on' "$work/rclone.log" && break
  sleep 0.05
done
base=$(grep -o 'https://127.0.0.1:[0-9]*' "$work/rclone.log" | head -1)
[ -n "$base" ] || { cat "$work/rclone.log"; exit 1; }

export MORVELT_SETTING_CA_BUNDLE="$work/ca.pem" MORVELT_WEBDAV_PASSWORD=p
# shellcheck source=../support/measure.sh
. "$(dirname "$0")/../support/measure.sh"

curl_common=(--silent --show-error --fail --cacert "$work/ca.pem" -u u:p)
echo "file: $size_mib MiB; listing: 10000 entries; server: rclone $(rclone version | head -1 | cut -d' ' -f2)"
measure "download  morvelt-webdav get" "$harness" --user u "$base" get /big.bin "$work/local/m.bin"
measure "download  curl" curl "${curl_common[@]}" -o "$work/local/c.bin" "$base/big.bin"
rm -f "$work/local/c.bin"
# morvelt-webdav syncs the file before renaming it into place; curl with the same sync, for comparison.
measure "download  curl, then sync" sh -c 'curl "$@" && sync "$0"' "$work/local/c.bin" "${curl_common[@]}" \
  -o "$work/local/c.bin" "$base/big.bin"
cmp "$work/local/m.bin" "$work/served/big.bin"
rm -f "$work/local/c.bin"
measure "upload    morvelt-webdav put" "$harness" --user u "$base" put "$work/local/m.bin" /up-m.bin
measure "upload    curl" curl "${curl_common[@]}" -T "$work/local/m.bin" "$base/up-c.bin"
cmp "$work/served/up-m.bin" "$work/served/big.bin"
rm -f "$work/served/up-m.bin" "$work/served/up-c.bin" "$work/local/m.bin"
measure "list 10000  morvelt-webdav ls" "$harness" --user u "$base" ls /many/
[ "$(wc -l <"$work/out")" -eq 10000 ] || { echo "ls listed $(wc -l <"$work/out") entries"; exit 1; }
measure "list 10000  curl PROPFIND" curl "${curl_common[@]}" -X PROPFIND -H 'Depth: 1' -o "$work/propfind.xml" "$base/many/"
