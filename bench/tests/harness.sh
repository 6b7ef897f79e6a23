#!/usr/bin/env bash
# Checks morvelt-archive's exit codes (0 YES, 1 NO, 2 usage) and its unZipError line.
set -u
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
expect() { # expect STATUS DESCRIPTION COMMAND...
    local want="$1" what="$2"; shift 2
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: exit $got, expected $want"; cat "$work/err"; fail=1
    fi
}

mkdir -p "$work/in/docs"
echo "read me" >"$work/in/docs/readme.txt"
echo "alpha" >"$work/in/a.txt"

expect 2 "no arguments" "$tool"
expect 2 "unknown command" "$tool" pack x.zip
expect 2 "zip without paths" "$tool" zip "$work/x.zip"
expect 2 "unzip without target" "$tool" unzip "$work/x.zip"
expect 2 "unrar with a password" "$tool" unrar "$work/x.rar" "$work/t" --password p

expect 0 "zip" "$tool" zip "$work/plain.zip" "$work/in/docs" "$work/in/a.txt"
[ "$(unzip -Z1 "$work/plain.zip" | sort | tr '\n' ' ')" = "a.txt docs/readme.txt " ] || { echo "FAIL: zip entries"; fail=1; }
expect 0 "zip with a password" "$tool" zip "$work/locked.zip" --password secret "$work/in/docs"
expect 0 "unzip -P reads it" unzip -q -P secret "$work/locked.zip" -d "$work/byunzip"
expect 1 "zip of a missing file" "$tool" zip "$work/none.zip" "$work/in/missing.txt"
[ ! -e "$work/none.zip" ] || { echo "FAIL: a failed zip left an archive"; fail=1; }

expect 0 "unzip" "$tool" unzip "$work/plain.zip" "$work/out1"
[ "$(cat "$work/out1/docs/readme.txt")" = "read me" ] || { echo "FAIL: unzip content"; fail=1; }
expect 0 "unzip with the password" "$tool" unzip "$work/locked.zip" "$work/out2" --password secret
expect 1 "unzip with a wrong password" "$tool" unzip "$work/locked.zip" "$work/out3" --password wrong
grep -qx "unZipError: locked.zip" "$work/err" || { echo "FAIL: no unZipError line"; cat "$work/err"; fail=1; }
[ ! -e "$work/out3" ] || { echo "FAIL: the folder of a failed extraction stayed"; fail=1; }
expect 1 "unzip of something that is no archive" "$tool" unzip "$work/in/a.txt" "$work/out4"

if command -v rar >/dev/null; then
    (cd "$work/in" && rar a -idq "$work/docs.rar" docs)
    expect 0 "unrar" "$tool" unrar "$work/docs.rar" "$work/out5"
    [ "$(cat "$work/out5/docs/readme.txt")" = "read me" ] || { echo "FAIL: unrar content"; fail=1; }
fi
expect 1 "unrar of something that is no archive" "$tool" unrar "$work/in/a.txt" "$work/out6"

[ $fail = 0 ] && echo "harness checks passed"
exit $fail
