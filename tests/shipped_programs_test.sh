#!/bin/sh
# The shipped programs carry no test seam: no failing disk, no refused
# thread, no scripted dialog, no failing allocation. Run by ctest as
#   shipped_programs_test.sh REFERENCE PROGRAM...
# where REFERENCE is a test library that does hold them, so that a change
# of their names (or an nm that reads nothing) fails here instead of
# letting the check pass without looking.
set -u
seams='FaultyFiles|FileFaultPlan|FaultAction|installFileFaults|next(Read|Write|Truncate|Commit|Flush)Fault|unnamedFilesRefused|failNextThreadStart|RefusableThreads|installDialogs|ScriptedDialogs|failNextAllocation'

reference=$1
shift
if ! nm -C "$reference" | grep -Eq "$seams"; then
  echo "no test seam found in $reference: the check would see none anywhere" >&2
  exit 1
fi
status=0
for program in "$@"; do
  symbols=$(nm -C "$program") || { echo "cannot read the symbols of $program" >&2; status=1; continue; }
  if [ -z "$symbols" ]; then
    echo "$program has no symbols to check" >&2
    status=1
    continue
  fi
  found=$(printf '%s\n' "$symbols" | grep -E "$seams")
  if [ -n "$found" ]; then
    echo "$program carries test code:" >&2
    printf '%s\n' "$found" | head -20 >&2
    status=1
  fi
done
exit $status
