#!/usr/bin/env bash
# Runs a capture that writes a folder of PNG frames, with the offscreen GL driver in a fresh
# per-user folder, and checks the frames.   run_capture_dir.sh <binary> <summary-regex> <frames> <game arguments...>
# "@DIR@" in the arguments stands for the output folder.
set -u
bin=$1; summary=$2; frames=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/frames"
args=()
for a in "$@"; do args+=("${a//@DIR@/$dir}"); done
out=$(cd "$(dirname "$0")/.." && SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/home" timeout 600 "$bin" "${args[@]}" 2>&1)
rc=$?
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)' && { echo "capture: a FAIL or MISS line was printed"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$summary" || { echo "capture: no line matching '$summary' (exit code $rc)"; exit 1; }
n=0
for f in "$dir"/*.png; do
  [ -f "$f" ] || continue
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "capture: $f is no PNG"; exit 1; }
  n=$((n + 1))
done
[ "$n" -eq "$frames" ] || { echo "capture: $n frames in $dir, expected $frames"; exit 1; }
echo "capture: passed ($n frames)"
