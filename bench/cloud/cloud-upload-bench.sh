#!/usr/bin/env bash
# Box and Google Drive upload benchmark: one file of SIZE MiB (default 1024) through morvelt-cloud-upload
# (BoxClient in parts with SHA-1 digests, GoogleDriveService resumable in 8 MiB chunks) against the fake
# service in a process of its own (morvelt-cloud-fake), beside curl sending the same bytes by the same
# protocol (one curl per 8 MiB part, the digests by openssl) and, for Drive, in one request. Prints wall
# time and peak resident memory of each run and checks the stored bytes.
#   bench/cloud/cloud-upload-bench.sh BUILD/bin [SIZE-MiB]
# SIZE is a whole number of MiB, at least 20 (a Box session takes files past 20,000,000 bytes); the Box
# client sends files up to 50 MiB whole. Needs about 2 x SIZE in $TMPDIR.
set -euo pipefail

bin=$(realpath "$1")
size_mib=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/morvelt-cloud-bench-XXXXXX")
# shellcheck source=../support/measure.sh
. "$(dirname "$0")/../support/measure.sh"
# shellcheck source=../support/fake-service.sh
. "$(dirname "$0")/../support/fake-service.sh"
trap 'stop_fake; rm -rf "$work"' EXIT

export work size=$((size_mib << 20)) part=$((8 << 20))
head -c "$size" /dev/urandom >"$work/big.bin"

# curl with the fake's CA and the signed-in token.
curl_fake() {
  curl --silent --show-error --fail --cacert "$MORVELT_SETTING_CA_BUNDLE" \
    -H "Authorization: Bearer $MORVELT_BENCH_ACCESS_TOKEN" "$@"
}

# The one item the last upload stored is the file; it goes, to keep the disk free.
check_stored() {
  local stored
  stored=$(ls "$store/items")
  [ "$(wc -w <<<"$stored")" -eq 1 ] || { echo "stored: $stored"; exit 1; }
  cmp "$store/items/$stored" "$work/big.bin"
  rm "$store/items/$stored"
}

# The part at OFFSET into $work/part.bin; prints its length.
cut_part() {
  local length=$(( size - $1 < part ? size - $1 : part ))
  dd if="$work/big.bin" of="$work/part.bin" bs=1M skip=$(( $1 >> 20 )) count=$(( length >> 20 )) status=none
  echo "$length"
}

# Box's chunked upload with curl: the session, each part with its digest, the commit with the file's.
box_by_curl() {
  local up=$MORVELT_SETTING_BOX_UPLOAD_HOST session parts="" offset length answer
  session=$(curl_fake -H 'Content-Type: application/json' \
    -d "{\"folder_id\":\"0\",\"file_size\":$size,\"file_name\":\"curl.bin\"}" "$up/files/upload_sessions" |
    sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
  for ((offset = 0; offset < size; offset += part)); do
    length=$(cut_part "$offset")
    answer=$(curl_fake -X PUT -T "$work/part.bin" -H 'Content-Type: application/octet-stream' \
      -H "Digest: sha=$(openssl sha1 -binary "$work/part.bin" | base64)" \
      -H "Content-Range: bytes $offset-$((offset + length - 1))/$size" "$up/files/upload_sessions/$session")
    parts+="${parts:+,}$(sed 's/^{"part":\(.*\)}$/\1/' <<<"$answer")"
  done
  curl_fake -H 'Content-Type: application/json' -H "Digest: sha=$(openssl sha1 -binary "$work/big.bin" | base64)" \
    -d "{\"parts\":[$parts]}" "$up/files/upload_sessions/$session/commit" >/dev/null
}

# A Drive resumable session; prints its URL.
drive_session() {
  curl_fake -D - -o /dev/null -H 'Content-Type: application/json; charset=UTF-8' \
    -H "X-Upload-Content-Length: $size" -d '{"title":"curl.bin","parents":[{"id":"root"}]}' \
    "$MORVELT_SETTING_GOOGLE_DRIVE_API_HOST/upload/drive/v2/files?uploadType=resumable" |
    sed -n 's/^[Ll]ocation: \(.*\)\r$/\1/p'
}

# Drive's resumable upload with curl, in 8 MiB chunks.
drive_by_curl() {
  local session offset length
  session=$(drive_session)
  for ((offset = 0; offset < size; offset += part)); do
    length=$(cut_part "$offset")
    curl_fake -X PUT -T "$work/part.bin" -o /dev/null \
      -H "Content-Range: bytes $offset-$((offset + length - 1))/$size" "$session"
  done
}

# The same session in one request.
drive_by_curl_at_once() {
  curl_fake -X PUT -T "$work/big.bin" -o /dev/null -H "Content-Range: bytes 0-$((size - 1))/$size" \
    "$(drive_session)"
}
export -f curl_fake cut_part box_by_curl drive_session drive_by_curl drive_by_curl_at_once

echo "file: $size_mib MiB; parts and chunks: 8 MiB; $(nproc) cores"
start_fake "$bin/morvelt-cloud-fake" box
measure "Box    morvelt-cloud-upload" "$bin/morvelt-cloud-upload" box "$work/big.bin" big.bin
check_stored
measure "Box    curl per part" bash -c box_by_curl
check_stored
print_fake_peak "morvelt-cloud-fake box (all runs)"
stop_fake

start_fake "$bin/morvelt-cloud-fake" drive
measure "Drive  morvelt-cloud-upload" "$bin/morvelt-cloud-upload" drive "$work/big.bin" big.bin
check_stored
measure "Drive  curl per chunk" bash -c drive_by_curl
check_stored
measure "Drive  curl, one request" bash -c drive_by_curl_at_once
check_stored
print_fake_peak "morvelt-cloud-fake drive (all runs)"
stop_fake
