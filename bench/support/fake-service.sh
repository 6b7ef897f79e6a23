# Sourced by the benchmark scripts. `start_fake COMMAND...` starts a fake service in its own process (one
# that prints MORVELT_* variable lines and "# store folder: DIR", then "# serving", and serves until its
# standard input closes), waits for it, exports its variables and sets `store` and `fake_pid`; its output
# is in $work/fake.env. `stop_fake` closes its standard input and waits for it to end.
start_fake() {
  mkfifo "$work/hold"
  "$@" <"$work/hold" >"$work/fake.env" &
  fake_pid=$!
  exec 3>"$work/hold"
  rm "$work/hold"
  for _ in $(seq 1 200); do
    grep -q '^# serving' "$work/fake.env" && break
    sleep 0.05
  done
  grep -q '^# serving' "$work/fake.env" || { echo "$1 did not start"; exit 1; }
  set -a
  # shellcheck disable=SC1091
  . <(grep '^MORVELT_' "$work/fake.env")
  set +a
  store=$(sed -n 's/^# store folder: //p' "$work/fake.env")
}

stop_fake() {
  exec 3>&- 2>/dev/null || true
  if [ -n "${fake_pid:-}" ]; then wait "$fake_pid" 2>/dev/null || true; fi
  fake_pid=
}

# "NAME  peak KiB" of the fake's process so far.
print_fake_peak() {
  printf "%-34s %8s    %12s  %8d KiB peak\n" "$1" "" "" "$(awk '/^VmHWM:/ { print $2 }' "/proc/$fake_pid/status")"
}
