#!/usr/bin/env bash
# Runs a screen capture with the offscreen GL driver in a fresh per-user folder and checks that
# a valid PNG was written.   run_capture.sh <binary> <summary-regex> <game arguments...>
# "@OUT@" in the arguments stands for the output file.
set -u
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
bin=$1; summary=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out_png="$work/capture.png"
args=()
for a in "$@"; do args+=("${a//@OUT@/$out_png}"); done
out=$(cd "$(dirname "$0")/.." && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/home" timeout 600 "$bin" "${args[@]}" 2>&1)
rc=$?
printf '%s\n' "$out"
# A sanitizer build reports its faults on standard error and may still end with the expected code.
printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: ' && { echo "capture: a sanitizer reported a fault"; exit 1; }
printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)' && { echo "capture: a FAIL or MISS line was printed"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary' (exit code $rc)"; exit 1; }
[ "$(head -c 8 "$out_png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "capture: no PNG at $out_png"; exit 1; }
echo "capture: passed ($(stat -c %s "$out_png") bytes)"
