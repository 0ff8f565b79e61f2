#!/usr/bin/env bash
# Runs a command in a fresh per-user folder and checks its exit code and that its output
# (both streams) matches a pattern.   expect_exit.sh <code> <regex> <command...>
# With EXPECT_NO_FILES=1 the run must also leave no file in the per-user folder.
set -u
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
want=$1; pattern=$2; shift 2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(cd "$(dirname "$0")/.." && XDG_DATA_HOME="$home" timeout 300 "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
# A sanitizer build reports its faults on standard error and may still end with the expected code.
printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: ' && { echo "expect_exit: a sanitizer reported a fault"; exit 1; }
[ "$rc" -eq "$want" ] || { echo "expected exit code $want, got $rc"; exit 1; }
printf '%s\n' "$out" | grep -Eq "$pattern" || { echo "no output line matches '$pattern'"; exit 1; }
if [ "${EXPECT_NO_FILES:-0}" = 1 ] && [ -n "$(find "$home" -type f)" ]; then
  echo "the run wrote files:"; find "$home" -type f; exit 1
fi
