#!/usr/bin/env bash
# Uploads FILE to the Dropbox path PATH with curl by the protocol the client uses past 150 MiB (one
# call takes at most that): an upload session in 8 MiB chunks, each cut from the file by dd into a
# scratch file that curl sends (a known length, as the client's); the start carries no bytes and the
# last chunk goes with the finish.
#   curl-session-upload.sh CA API-HOST TOKEN FILE PATH
set -euo pipefail
ca=$1 api=$2 token=$3 file=$4 path=$5
chunk=$((8 << 20))
size=$(stat -c %s "$file")
call=(curl --silent --show-error --fail --cacert "$ca" -X POST -H 'Content-Type: application/octet-stream' -H 'Expect:'
  -H "Authorization: Bearer $token")
session=$("${call[@]}" -H 'Dropbox-API-Arg: {"close":false}' --data-binary '' "$api/2/files/upload_session/start" |
  /usr/bin/python3 -c "import json,sys; print(json.load(sys.stdin)['session_id'])")
part=$(mktemp "${TMPDIR:-/tmp}/morvelt-part-XXXXXX")
trap 'rm -f "$part"' EXIT
offset=0
while [ $((offset + chunk)) -lt "$size" ]; do
  dd if="$file" of="$part" bs="$chunk" skip=$((offset / chunk)) count=1 status=none
  "${call[@]}" -o /dev/null -T "$part" \
    -H "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"$session\",\"offset\":$offset},\"close\":false}" \
    "$api/2/files/upload_session/append_v2"
  offset=$((offset + chunk))
done
dd if="$file" of="$part" bs="$chunk" skip=$((offset / chunk)) count=1 status=none
"${call[@]}" -o /dev/null -T "$part" \
  -H "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"$session\",\"offset\":$offset},\"commit\":{\"path\":\"$path\",\"mode\":\"add\"}}" \
  "$api/2/files/upload_session/finish"
