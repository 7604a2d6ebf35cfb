#!/usr/bin/env bash
# Builds the program and its tests with the address and undefined-behaviour
# sanitizers (RelWithDebInfo, in build-asan/ beside the normal build/) and
# runs every test: first through ctest, one test a process, then each test
# binary as one process, every test after the other in it, so that a test
# that leans on what an earlier one left behind fails here too.
#
# Run by hand from the repository root on Debian 12, as root (it installs
# what is missing, as build.sh does); not part of CI, it takes long:
#   bash scripts/sanitize.sh
# MRV_ASAN_BUILD_DIR overrides the build folder, MRV_ASAN_JOBS the number of
# parallel compile jobs and tests (4). The benchmarks are not built.
#
# Any sanitizer report fails the run: undefined behaviour stops the process
# (-fno-sanitize-recover), and a leak found at a process's exit fails it. No
# leak is suppressed: Qt, fontconfig and the other libraries leave none that
# the leak checker reports here.
#
# One binary as one process by hand, in this build:
#   cd build-asan && QT_QPA_PLATFORM=offscreen ./tests/mrv_ui_tests
# with the ASAN_OPTIONS and UBSAN_OPTIONS exported below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="${MRV_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${MRV_ASAN_JOBS:-4}"

# The build runs the test binaries too (ctest's test discovery lists them),
# so the options hold from here on.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMRV_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" --parallel "$jobs"

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 1200

# Each test binary as one process, all of its tests in one run.
for binary in tests/mrv_core_tests tests/mrv_ui_tests; do
  echo "== $binary, all tests in one process"
  "./$binary" --gtest_brief=1
done
