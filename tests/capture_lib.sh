# Sourced by the run_capture*.sh scripts: a fresh per-user folder, the game run under the
# offscreen GL driver, and the checks every capture makes of its lines and pictures.
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# capture_run <placeholder> <value> <binary> [arguments...]: runs the binary from the source
# folder with <placeholder> in the arguments replaced by <value>; sets `out` and `rc` and
# prints what it printed.
capture_run() {
  local mark=$1 value=$2 bin=$3 a
  shift 3
  local args=()
  for a in "$@"; do args+=("${a//$mark/$value}"); done
  out=$(cd "$(dirname "$0")/.." && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/home" timeout 600 "$bin" "${args[@]}" 2>&1)
  rc=$?
  printf '%s\n' "$out"
}

# Ends the capture as failed when a FAIL or MISS line was printed, or a sanitizer's report (a
# sanitizer build reports on standard error and may still end with the expected code).
capture_no_failures() {
  if printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: '; then
    echo "capture: a sanitizer reported a fault"
    exit 1
  fi
  if printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)'; then
    echo "capture: a FAIL or MISS line was printed"
    exit 1
  fi
}

# Whether a file is a PNG (by its signature).
is_png() { [ "$(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; }
