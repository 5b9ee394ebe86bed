#!/bin/sh
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, in the build folder):
# each test that was skipped, with the reason it gave, so that the reason
# shows in ctest's own output and not only under ctest -V. ctest's summary
# names a skipped test but not why; its log of the run holds each test's
# output. A test skipped whole says why in its last line, "SKIP: ...";
# GoogleTest says it in the line after "...: Skipped". Only ever informs:
# it ends with status 0 whatever it finds.
#
# usage: skipped.sh    (from the build folder)
# The run's log is LastTest.log.tmp while ctest still runs, LastTest.log
# once it is done; the newest is this run's.
log=$(ls -t Testing/Temporary/LastTest.log* Testing/Temporary/LastTest_*.log* 2>/dev/null | head -n 1)
[ -n "$log" ] || exit 0
awk '
  function flush_line(line) {
    if (after_gtest_skip && line != "") { gtest_reason = line; after_gtest_skip = 0 }
    if (line ~ /: Skipped$/) after_gtest_skip = 1
    if (line ~ /^\[  SKIPPED \] /) gtest_skipped = 1
    if (line != "") last = line
  }
  output && dashes { dashes = 0; next }
  output && /<end of output>$/ { line = $0; sub(/<end of output>$/, "", line); flush_line(line); output = 0; next }
  output { flush_line($0); next }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { output = 1; failed = 0; last = ""; gtest_reason = ""; gtest_skipped = 0; after_gtest_skip = 0; dashes = 1; next }
  /^Test Failed\.$/ || /^Test Fail Reason:$/ { failed = 1; next }
  /^".*" end time: / && name != "" {
    reason = ""
    if (gtest_skipped) reason = (gtest_reason != "" ? gtest_reason : "skipped by GoogleTest")
    else if (!failed && last ~ /^SKIP: /) reason = substr(last, 7)
    if (reason != "") {
      if (!shown) print "\nThe tests that did not run, and why:"
      shown = 1
      printf "\t%s: %s\n", name, reason
    }
    name = ""
  }
' "$log"
exit 0
