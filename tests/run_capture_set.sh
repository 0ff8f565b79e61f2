#!/usr/bin/env bash
# Runs a capture that writes several pictures into a folder or beside one path, with the
# offscreen GL driver drawing only the frames it captures, in a fresh per-user folder. Judged
# by its lines (a FAIL or MISS line, or no line matching the summary, fails it) and by the
# pictures: every listed file must be a valid PNG.
#   run_capture_set.sh <binary> <summary-regex> <file,file,...> <game arguments...>
# "@DIR@" in the arguments and the file list stands for a fresh output folder. With
# CAPTURE_ORDER set to comma-separated lines, those lines must all be printed, in that order.
# With QZ5_KEEP_CAPTURES set to a folder, the pictures are copied there to be looked at.
set -u
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
bin=$1; summary=$2; files=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/shots"
args=()
for a in "$@"; do args+=("${a//@DIR@/$dir}"); done
out=$(cd "$(dirname "$0")/.." && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/home" timeout 600 "$bin" --draw-on-request "${args[@]}" 2>&1)
rc=$?
printf '%s\n' "$out"
# A sanitizer build reports its faults on standard error and may still end with the expected code.
printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: ' && { echo "capture: a sanitizer reported a fault"; exit 1; }
printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)' && { echo "capture: a FAIL or MISS line was printed"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary' (exit code $rc)"; exit 1; }
if [ -n "${CAPTURE_ORDER:-}" ]; then
  IFS=',' read -ra order <<< "$CAPTURE_ORDER"
  got=$(printf '%s\n' "$out" | grep -Fx -f <(printf '%s\n' "${order[@]}"))
  [ "$got" = "$(printf '%s\n' "${order[@]}")" ] || { echo "capture: the lines '$CAPTURE_ORDER' did not come in that order"; exit 1; }
fi
IFS=',' read -ra want <<< "$files"
for f in "${want[@]}"; do
  f=${f//@DIR@/$dir}
  [ "$(head -c 8 "$f" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "capture: no PNG at $f"; exit 1; }
  [ -n "${QZ5_KEEP_CAPTURES:-}" ] && mkdir -p "$QZ5_KEEP_CAPTURES" && cp "$f" "$QZ5_KEEP_CAPTURES/"
done
echo "capture: passed (${#want[@]} pictures)"
