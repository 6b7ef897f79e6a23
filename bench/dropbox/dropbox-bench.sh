#!/usr/bin/env bash
# Dropbox benchmark: morvelt-dropbox beside curl against morvelt-fake-cloud (its own process), over
# HTTPS with the fake's CA made for the run.
#   bench/dropbox/dropbox-bench.sh build/bin [SIZE-MiB]
# Uploads one file of SIZE MiB (default 1024; past 150 MiB the client uses 8 MiB upload-session
# chunks, and so does curl, which the service allows no more in one call) and downloads it with each tool; prints wall time and peak
# resident memory of each run, then the fake's own peak. Needs about 4 x SIZE in $TMPDIR.
set -euo pipefail

bin=$(realpath "$1")
size_mib=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/morvelt-dropbox-bench-XXXXXX")
cleanup() {
  stop_fake
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=../support/measure.sh
. "$(dirname "$0")/../support/measure.sh"
# shellcheck source=../support/fake-service.sh
. "$(dirname "$0")/../support/fake-service.sh"

start_fake "$bin/morvelt-fake-cloud" benchkey
ca=$MORVELT_SETTING_CA_BUNDLE
key=$MORVELT_SETTING_DROPBOX_APP_KEY
api=$MORVELT_SETTING_DROPBOX_CONTENT_HOST

# Signs in as the application does (PKCE): the refresh token for the harness.
verifier=$(head -c 32 /dev/urandom | basenc --base64url | tr -d '=')
challenge=$(printf %s "$verifier" | openssl dgst -sha256 -binary | basenc --base64url | tr -d '=')
location=$(curl --silent --show-error --cacert "$ca" -o /dev/null -w '%{redirect_url}' \
  "$MORVELT_SETTING_DROPBOX_AUTHORIZE_ENDPOINT?client_id=$key&response_type=code&code_challenge=$challenge&code_challenge_method=S256&token_access_type=offline&redirect_uri=db-$key://2/token&state=bench")
code=$(printf %s "$location" | sed -n 's/.*[?&]code=\([^&]*\).*/\1/p')
token_field() { /usr/bin/python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
MORVELT_DROPBOX_REFRESH_TOKEN=$(curl --silent --show-error --fail --cacert "$ca" -d grant_type=authorization_code \
  -d "code=$code" -d "code_verifier=$verifier" -d "client_id=$key" -d "redirect_uri=db-$key://2/token" \
  "$MORVELT_SETTING_DROPBOX_TOKEN_ENDPOINT" |
  token_field refresh_token)
export MORVELT_DROPBOX_REFRESH_TOKEN
# A fresh access token for curl (the fake keeps one at a time; the harness fetches its own).
access_token() {
  curl --silent --show-error --fail --cacert "$ca" -d grant_type=refresh_token \
    -d "refresh_token=$MORVELT_DROPBOX_REFRESH_TOKEN" -d "client_id=$key" "$MORVELT_SETTING_DROPBOX_TOKEN_ENDPOINT" |
    token_field access_token
}

head -c "$((size_mib << 20))" /dev/urandom >"$work/big.bin"
curl_common=(--silent --show-error --fail --cacert "$ca")
curl_upload=("${curl_common[@]}" -X POST -H 'Content-Type: application/octet-stream')
curl_download=("${curl_common[@]}" --data-binary '' -H 'Content-Type:')
echo "file: $size_mib MiB; server: morvelt-fake-cloud; curl $(curl --version | head -1 | cut -d' ' -f2)"
measure "upload    morvelt-dropbox put" "$bin/morvelt-dropbox" put "$work/big.bin" /m.bin
cmp "$store/m.bin" "$work/big.bin"
# Each download starts with nothing of this run left to write back (the stored file would otherwise
# be flushed during whichever download comes first).
sync "$work/big.bin" "$store/m.bin"
measure "download  morvelt-dropbox get" "$bin/morvelt-dropbox" get /m.bin "$work/m.bin"
cmp "$work/m.bin" "$work/big.bin"
rm -f "$work/m.bin"
token=$(access_token)
# curl by the same protocol: one call takes at most 150 MiB, so 8 MiB chunks of an upload session.
measure "upload    curl per chunk" "$(dirname "$0")/curl-session-upload.sh" "$ca" "$api" "$token" "$work/big.bin" /c.bin
cmp "$store/c.bin" "$work/big.bin"
rm -f "$store/c.bin"
sync "$work/big.bin" "$store/m.bin"
measure "download  curl" curl "${curl_download[@]}" -H "Authorization: Bearer $token" \
  -H 'Dropbox-API-Arg: {"path":"/m.bin"}' -o "$work/c.bin" "$api/2/files/download"
cmp "$work/c.bin" "$work/big.bin"
rm -f "$work/c.bin"
# The harness syncs a download before renaming it into place; curl with the same sync, for comparison.
sync "$work/big.bin" "$store/m.bin"
measure "download  curl, then sync" sh -c 'curl "$@" && sync "$0"' "$work/c.bin" "${curl_download[@]}" \
  -H "Authorization: Bearer $token" -H 'Dropbox-API-Arg: {"path":"/m.bin"}' -o "$work/c.bin" "$api/2/files/download"
print_fake_peak "morvelt-fake-cloud (all runs)"
rm -f "$store/m.bin"
