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
. "$(dirname "$0")/capture_lib.sh"
bin=$1; summary=$2; files=$3; shift 3
dir="$work/shots"
capture_run @DIR@ "$dir" "$bin" --draw-on-request "$@"
capture_no_failures
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary' (exit code $rc)"; exit 1; }
if [ -n "${CAPTURE_ORDER:-}" ]; then
  IFS=',' read -ra order <<< "$CAPTURE_ORDER"
  got=$(printf '%s\n' "$out" | grep -Fx -f <(printf '%s\n' "${order[@]}"))
  [ "$got" = "$(printf '%s\n' "${order[@]}")" ] || { echo "capture: the lines '$CAPTURE_ORDER' did not come in that order"; exit 1; }
fi
IFS=',' read -ra want <<< "$files"
for f in "${want[@]}"; do
  f=${f//@DIR@/$dir}
  is_png "$f" || { echo "capture: no PNG at $f"; exit 1; }
  [ -n "${QZ5_KEEP_CAPTURES:-}" ] && mkdir -p "$QZ5_KEEP_CAPTURES" && cp "$f" "$QZ5_KEEP_CAPTURES/"
done
echo "capture: passed (${#want[@]} pictures)"
