#!/usr/bin/env bash
# Box and Google Drive transfer benchmark: one file of SIZE MiB (default 1024) up and down through
# morvelt-cloud-transfer (BoxClient in parts with SHA-1 digests, GoogleDriveService resumable in 8 MiB
# chunks; downloads as the browsers fetch them) against the fake service in a process of its own
# (morvelt-cloud-fake), beside curl moving the same bytes by the same protocol (uploads: one curl per
# 8 MiB part, the digests by openssl, and for Drive also one request; downloads: Box's redirect then the
# download host, Drive's download URL). Prints wall time, CPU time and peak resident memory of each run
# and checks the bytes stored and fetched.
#   bench/cloud/cloud-transfer-bench.sh BUILD/bin [SIZE-MiB]
# SIZE is a whole number of MiB, at least 20 (a Box session takes files past 20,000,000 bytes); the Box
# client sends files up to 50 MiB whole. Needs about 3 x SIZE in $TMPDIR.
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

# The one item the last upload stored is the file; prints its id.
stored_id() {
  local stored
  stored=$(ls "$store/items")
  [ "$(wc -w <<<"$stored")" -eq 1 ] || { echo "stored: $stored" >&2; exit 1; }
  cmp "$store/items/$stored" "$work/big.bin"
  echo "$stored"
}

# Checks the stored file and removes it, to keep the disk free.
check_stored() {
  rm "$store/items/$(stored_id)"
}

# Checks a fetched copy and removes it.
check_fetched() {
  cmp "$1" "$work/big.bin"
  rm "$1"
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

# Box's download with curl: the content call answers with a redirect to the download host, which is
# fetched without the token. Then sync, as the client syncs a download before putting it in place.
box_get_by_curl() {
  local location
  location=$(curl_fake -o /dev/null -w '%{redirect_url}' "$MORVELT_SETTING_BOX_API2_HOST/files/$1/content") &&
    curl --silent --show-error --fail --cacert "$MORVELT_SETTING_CA_BUNDLE" -o "$work/c.bin" "$location" &&
    { [ -z "${2:-}" ] || sync "$work/c.bin"; }
}

# Drive's download with curl from the file's download URL (with the token); then sync, if asked.
drive_get_by_curl() {
  curl_fake -o "$work/c.bin" "$MORVELT_SETTING_GOOGLE_DRIVE_API_HOST/content/$1" &&
    { [ -z "${2:-}" ] || sync "$work/c.bin"; }
}

# The same session in one request.
drive_by_curl_at_once() {
  curl_fake -X PUT -T "$work/big.bin" -o /dev/null -H "Content-Range: bytes 0-$((size - 1))/$size" \
    "$(drive_session)"
}
export -f curl_fake cut_part box_by_curl drive_session drive_by_curl drive_by_curl_at_once box_get_by_curl \
  drive_get_by_curl

echo "file: $size_mib MiB; parts and chunks: 8 MiB; $(nproc) cores; curl $(curl --version | head -1 | cut -d' ' -f2)"
for service in box drive; do
  label=$([ "$service" = box ] && echo "Box  " || echo "Drive")
  start_fake "$bin/morvelt-cloud-fake" "$service"
  measure "$label  put  morvelt-cloud-transfer" "$bin/morvelt-cloud-transfer" "$service" put "$work/big.bin" big.bin
  id=$(stored_id)
  # Each download starts with nothing of this run left to write back (the stored file would otherwise
  # be flushed during whichever download comes first).
  sync "$work/big.bin" "$store/items/$id"
  measure "$label  get  morvelt-cloud-transfer" "$bin/morvelt-cloud-transfer" "$service" get big.bin "$work/m.bin"
  check_fetched "$work/m.bin"
  sync "$work/big.bin" "$store/items/$id"
  measure "$label  get  curl" bash -c "${service}_get_by_curl $id"
  check_fetched "$work/c.bin"
  sync "$work/big.bin" "$store/items/$id"
  measure "$label  get  curl, then sync" bash -c "${service}_get_by_curl $id sync"
  check_fetched "$work/c.bin"
  rm "$store/items/$id"
  measure "$label  put  curl per part" bash -c "${service}_by_curl"
  check_stored
  if [ "$service" = drive ]; then
    measure "$label  put  curl, one request" bash -c drive_by_curl_at_once
    check_stored
  fi
  print_fake_peak "morvelt-cloud-fake $service (all runs)"
  stop_fake
done
