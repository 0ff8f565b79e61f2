#!/usr/bin/env bash
# Runs a capture that writes several PNG files into a folder, with the offscreen GL driver in a
# fresh per-user folder, and checks each named file, the printed lines and the exit code 0.
#   run_capture_files.sh <binary> <summary-regex> <name,name,...> <game arguments...>
# "@DIR@" in the arguments stands for the output folder; each name must become <name>.png in it.
set -u
. "$(dirname "$0")/capture_lib.sh"
bin=$1; summary=$2; names=$3; shift 3
out_dir="$work/shots"
capture_run @DIR@ "$out_dir" "$bin" "$@"
capture_no_failures
[ "$rc" -eq 0 ] || { echo "capture: exit code $rc"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary'"; exit 1; }
IFS=, read -ra want <<< "$names"
for n in "${want[@]}"; do
  f="$out_dir/$n.png"
  is_png "$f" || { echo "capture: no PNG at $f"; exit 1; }
  printf '%s\n' "$out" | grep -qx "UISHOT $n" || printf '%s\n' "$out" | grep -q " $n\$" || { echo "capture: no line names $n"; exit 1; }
done
echo "capture: passed (${#want[@]} files)"
