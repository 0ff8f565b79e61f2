#!/usr/bin/env bash
# Runs one of the game's own headless self-tests in a fresh per-user folder and judges its
# output: a FAIL or MISS line, a summary with failures, or no summary at all is a failure,
# whatever the exit code.
#   run_selftest.sh <binary> <summary-regex> [game arguments...]
# SELFTEST_HOME=<dir> runs in that per-user folder and keeps it, so a later step can run on
# the same profile (SELFTEST_FRESH=1 empties it first); SELFTEST_EXIT=<code> also requires
# that exit code, so a run that crashes after its last line does not pass.
set -u
# Programmer errors stop a test run at once (see engine/scene/dev_check.h).
export QZ5_STRICT=1
bin=$1; summary=$2; shift 2
if [ -n "${SELFTEST_HOME:-}" ]; then
  home=$SELFTEST_HOME
  [ "${SELFTEST_FRESH:-0}" = 1 ] && rm -rf "$home"
  mkdir -p "$home"
else
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
out=$(cd "$(dirname "$0")/.." && XDG_DATA_HOME="$home" timeout 600 "$bin" --headless "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
# A sanitizer build reports its faults on standard error and may still end with the expected code.
printf '%s\n' "$out" | grep -Eq '^==[0-9]+==ERROR: |: runtime error: ' && { echo "selftest: a sanitizer reported a fault"; exit 1; }
if printf '%s\n' "$out" | grep -Eq '(^|[^A-Z])(FAIL|MISS)([^A-Z]|$)'; then
  echo "selftest: a FAIL or MISS line was printed"; exit 1
fi
if [ -n "${SELFTEST_EXIT:-}" ] && [ "$rc" -ne "$SELFTEST_EXIT" ]; then
  echo "selftest: exit code $rc, expected $SELFTEST_EXIT"; exit 1
fi
line=$(printf '%s\n' "$out" | grep -E "$summary" | tail -n 1)
if [ -z "$line" ]; then
  echo "selftest: no summary line matching '$summary' (exit code $rc)"; exit 1
fi
if printf '%s\n' "$line" | grep -Eq '[1-9][0-9]* failed'; then
  echo "selftest: the summary reports failures"; exit 1
fi
echo "selftest: passed (exit code $rc)"
