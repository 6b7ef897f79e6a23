# Sourced by the benchmark scripts. `measure LABEL COMMAND...` runs COMMAND with stdout in $work/out
# and stderr in $work/err (the script's `work` folder) and prints "LABEL  seconds s  peak KiB"; a
# failing COMMAND shows its stderr and ends the script.
measure() {
  local label=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err"; exit 1; }
  read -r seconds kib <"$work/time"
  printf '%-34s %8.2f s  %8d KiB peak\n' "$label" "$seconds" "$kib"
}
