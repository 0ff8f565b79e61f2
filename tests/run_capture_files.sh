#!/usr/bin/env bash
# Runs a capture that writes several PNG files into a folder, with the offscreen GL driver in a
# fresh per-user folder, and checks each named file, the printed lines and the exit code 0.
#   run_capture_files.sh <binary> <summary-regex> <name,name,...> <game arguments...>
# "@DIR@" in the arguments stands for the output folder; each name must become <name>.png in it.
set -u
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
bin=$1; summary=$2; names=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out_dir="$work/shots"
args=()
for a in "$@"; do args+=("${a//@DIR@/$out_dir}"); done
out=$(cd "$(dirname "$0")/.." && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/home" timeout 600 "$bin" "${args[@]}" 2>&1)
rc=$?
printf '%s\n' "$out"
# A sanitizer build reports its faults on standard error and may still end with the expected code.
printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: ' && { echo "capture: a sanitizer reported a fault"; exit 1; }
printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)' && { echo "capture: a FAIL or MISS line was printed"; exit 1; }
[ "$rc" -eq 0 ] || { echo "capture: exit code $rc"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary'"; exit 1; }
IFS=, read -ra want <<< "$names"
for n in "${want[@]}"; do
  f="$out_dir/$n.png"
  [ "$(head -c 8 "$f" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "capture: no PNG at $f"; exit 1; }
  printf '%s\n' "$out" | grep -qx "UISHOT $n" || printf '%s\n' "$out" | grep -q " $n\$" || { echo "capture: no line names $n"; exit 1; }
done
echo "capture: passed (${#want[@]} files)"
