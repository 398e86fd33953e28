#!/usr/bin/env bash
# Runs a Windows program under Wine in a console and redirected; fails unless the console showed what the redirect got.
# usage: console-run.sh both|stderr WINE PROGRAM [ARGUMENT...]
#   both:   standard output and error on the console, against both redirected into one file
#   stderr: standard output to a file and standard error alone on the console
# The console is Wine's, on the pseudo-terminal that script gives it. Its control sequences
# (the cursor hidden and shown around each write) are not the program's text and are taken
# out, and carriage returns on both sides (the console ends its lines with them, a redirected
# standard error in text mode has them); everything else must be byte for byte the same, and
# the exit status too. One run each: a run that shows nothing is a failure.
set -uo pipefail
mode=$1 wine=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$mode" = both ]; then
  "$wine" "$@" >"$work/expected" 2>&1
else
  "$wine" "$@" >"$work/expected.out" 2>"$work/expected"
fi
expected_status=$?

command=$(printf '%q ' "$wine" "$@")
[ "$mode" = stderr ] && command+=" >$(printf '%q' "$work/console.out")"
# script ends the session at the end of its input, so its input is a pipe that stays open
# until the program has ended.
exec 3< <(exec sleep 600)
open=$!
script -qec "$command" /dev/null <&3 >"$work/typescript"
status=$?
kill "$open"

perl -pe 's/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/\r//g' "$work/typescript" >"$work/console"
perl -pi -e 's/\r//g' "$work/expected"
failed=0
if [ ! -s "$work/expected" ]; then
  echo "the redirected run wrote nothing to compare the console with"
  failed=1
elif ! cmp -s "$work/expected" "$work/console"; then
  echo "the console showed:"
  od -c "$work/typescript"
  echo "the redirected run wrote:"
  od -c "$work/expected"
  failed=1
fi
if [ "$mode" = stderr ] && ! cmp -s "$work/expected.out" "$work/console.out"; then
  echo "standard output differs from the redirected run's:"
  diff "$work/expected.out" "$work/console.out"
  failed=1
fi
if [ "$status" -ne "$expected_status" ]; then
  echo "exit status $status in the console, $expected_status redirected"
  failed=1
fi
[ "$failed" -eq 0 ] && printf 'status %s, the console showed:\n' "$status" && cat "$work/console"
exit "$failed"
