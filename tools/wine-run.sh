#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest: test discovery and the tests.
# Usage: wine-run.sh WINE PROGRAM [ARGUMENTS...]
# A Wine process now and then dies while starting: exit status 1 and not a byte of
# output. Such a run is started again, up to three times in all. A program that
# printed anything keeps its own exit status, so a real failure is never hidden.
wine=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/platix-wine-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/platix-wine-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
rc=0
for attempt in 1 2 3; do
  # stdout streams through (discovery parses it); stderr is kept apart from it.
  "$wine" "$@" 2>"$err" | tee "$out"
  rc=${PIPESTATUS[0]}
  cat "$err" >&2
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
    break
  fi
  echo "wine-run.sh: $1 ended with status $rc and no output (attempt $attempt of 3)" >&2
done
exit "$rc"
