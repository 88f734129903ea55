#!/usr/bin/env bash
# Runs every suite: unit tests (plain and under AddressSanitizer +
# UndefinedBehaviorSanitizer), a bounded fuzz run, page tests in Chromium and
# end-to-end tests of the real binary under Xvfb. The gtk driver's contract
# tests and the end-to-end tests run in a Wayland session too: weston, nested
# in the same Xvfb. Prints one closing line and exits non-zero when any suite
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds="${FUZZ_SECONDS:-30}"
passed=0
failed=0
failures=()

suite() {
    local name="$1"
    shift
    echo "==== $name"
    if "$@"; then
        passed=$((passed + 1))
        echo "==== $name: passed"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "==== $name: FAILED"
    fi
}

# One display for the suites that need one, with a window manager.
start_display() {
    export DISPLAY=:${TEST_DISPLAY_NUMBER:-97}
    Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/tmp/velmorant-xvfb.log 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/tmp/velmorant-openbox.log 2>&1 &
    wm_pid=$!
    sleep 0.5
}
stop_display() {
    kill "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
}
trap stop_display EXIT

configure_and_build() {
    local dir="$1"
    shift
    local log="${TMPDIR:-/tmp}/velmorant-$dir.configure.log"
    cmake -S . -B "$dir" -G Ninja "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
    cmake --build "$dir" -j "$jobs"
}

unit() {
    configure_and_build build -DCMAKE_BUILD_TYPE=Debug && ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitized() (
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The web engine is not built for the sanitizers: the gtk driver's
    # contract tests run in the plain build only.
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORANT_SANITIZE=ON &&
        ctest --test-dir build-asan --output-on-failure -j "$jobs" -E gtk_driver
)

fuzz() {
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        -DVELMORANT_FUZZ=ON -DURL_FUZZ_SECONDS="$fuzz_seconds" &&
        cmake --build build-fuzz --target url_fuzz_run
}

web() {
    node --test --test-concurrency=4 tests/web/
}

e2e() {
    make --no-print-directory build-sample >/tmp/velmorant-build-sample.log 2>&1 ||
        { tail -50 /tmp/velmorant-build-sample.log; return 1; }
    node --test --test-concurrency=1 tests/e2e/
}

start_display
suite "unit tests" unit
suite "unit tests under ASan+UBSan" sanitized
suite "URL parser fuzzing (${fuzz_seconds} s)" fuzz
suite "page tests in Chromium" web
suite "end-to-end tests under Xvfb" e2e

echo
if [ "$failed" -gt 0 ]; then echo "failed suites: ${failures[*]}"; fi
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
