#!/usr/bin/env bash
# Runs a screen capture with the offscreen GL driver in a fresh per-user folder and checks that
# a valid PNG was written.   run_capture.sh <binary> <summary-regex> <game arguments...>
# "@OUT@" in the arguments stands for the output file.
set -u
. "$(dirname "$0")/capture_lib.sh"
bin=$1; summary=$2; shift 2
out_png="$work/capture.png"
capture_run @OUT@ "$out_png" "$bin" "$@"
capture_no_failures
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary' (exit code $rc)"; exit 1; }
is_png "$out_png" || { echo "capture: no PNG at $out_png"; exit 1; }
echo "capture: passed ($(stat -c %s "$out_png") bytes)"
