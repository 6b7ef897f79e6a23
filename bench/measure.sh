# Sourced by the benchmark scripts. `measure LABEL COMMAND...` runs COMMAND with its output in
# "$work/out" and "$work/err" (the script stops with the error output when it fails) and prints
# "LABEL  seconds s  peak KiB": wall time and the peak resident memory of the largest process it ran.
measure() {
  local label=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err"; exit 1; }
  read -r seconds kib <"$work/time"
  printf '%-34s %8.2f s  %8d KiB peak\n' "$label" "$seconds" "$kib"
}
