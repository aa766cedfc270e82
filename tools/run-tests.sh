#!/usr/bin/env bash
# Runs every test of the test build (build/test) with ctest, each test
# program as its shards in parallel, and closes with the number of tests
# passed and failed, added up from the shards' results.
#
#   tools/run-tests.sh [JOBS]
set -u
cd "$(dirname "$0")/../build/test" || exit 2
jobs=${1:-$(nproc)}
rm -rf gtest-results
mkdir -p gtest-results
# The tests lay out many program directories: in memory where the machine
# has a memory file system.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/bravinox-tests.XXXXXX) && export TMPDIR
fi
# A smaller quarantine than AddressSanitizer's 256 MB lets the test programs
# reuse the pages of freed show tables instead of mapping fresh ones for
# every test; freed blocks are still poisoned and checked. The allocator
# keeps its free pages instead of handing them back to the system every few
# seconds: each hand-back (at every end of a console thread) is a system
# call that flushes the page tables on every core, and the next test maps
# and zeroes the same pages again. The shadow of a large freed block is
# cleared by writing it rather than by handing its pages back (the same flush
# on every core, then the faults to map them again). None of this changes
# what is checked.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1:clear_shadow_mmap_threshold=1073741824}
ctest --output-on-failure -j "$jobs" --timeout 600
rc=$?
# A failing test writes what it saw (a drawing, a picture) to this folder
# and names it: it stays when a test failed.
case "${TMPDIR:-}" in
  /dev/shm/bravinox-tests.*)
    if [ "$rc" -eq 0 ]; then
      rm -rf "$TMPDIR"
    else
      echo "the failed tests' temporary files are kept in $TMPDIR"
    fi
    ;;
esac
shards=$(ctest -N | grep -c 'Test *#')
../../tools/test-summary.sh gtest-results "$shards"
exit $rc
