# Sourced by the benchmark scripts. `measure LABEL COMMAND...` runs COMMAND with stdout in $work/out
# and stderr in $work/err (the script's `work` folder) and prints "LABEL  seconds s  cpu s cpu  peak KiB":
# wall time, the CPU time of COMMAND and its children (user and system; it moves less than the wall
# time on a busy machine) and the peak resident size; a failing COMMAND shows its stderr and ends the
# script.
measure() {
  local label=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err"; exit 1; }
  read -r seconds user system kib <"$work/time"
  printf '%-34s %8.2f s  %6.2f s cpu  %8d KiB peak\n' "$label" "$seconds" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$kib"
}
