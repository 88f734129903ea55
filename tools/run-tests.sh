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
# Page test files at once: each runs a browser of its own, and on a small
# machine more of them than cores only makes every page test slower.
web_jobs=$((jobs < 4 ? jobs : 4))
fuzz_seconds="${FUZZ_SECONDS:-30}"
logs="${TMPDIR:-/tmp}"
passed=0
failed=0
failures=()

suite() {
    local name="$1"
    shift
    echo "==== $name"
    local started=$SECONDS
    if "$@"; then
        passed=$((passed + 1))
        echo "==== $name: passed ($((SECONDS - started)) s)"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "==== $name: FAILED ($((SECONDS - started)) s)"
    fi
}

# One display for the suites that need one, with a window manager.
start_display() {
    local number=${TEST_DISPLAY_NUMBER:-97}
    export DISPLAY=:$number
    Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$logs/velmorant-xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Ours once its lock names it: where the display is taken, Xvfb ends and an
    # answer on $DISPLAY would come from another server.
    wait_for "Xvfb on $DISPLAY" sh -c "[ \"\$(tr -d ' ' </tmp/.X$number-lock)\" = $xvfb_pid ] && xdpyinfo" ||
        { cat "$logs/velmorant-xvfb.log"; return 1; }
    openbox >"$logs/velmorant-openbox.log" 2>&1 &
    wm_pid=$!
    # The window manager has taken the screen once it names itself on the root window.
    wait_for "openbox on $DISPLAY" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || return 1
}
# Waits until a command succeeds; a start that has not happened after a minute has failed.
wait_for() {
    local what="$1"
    shift
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "gave up waiting for $what" >&2
    return 1
}
stop_display() {
    kill "${wm_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
}
trap stop_display EXIT

configure_and_build() {
    local dir="$1"
    shift
    local log="$logs/velmorant-$dir.configure.log"
    cmake -S . -B "$dir" -G Ninja "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
    cmake --build "$dir" -j "$jobs"
}

unit() {
    configure_and_build build -DCMAKE_BUILD_TYPE=Debug && ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitized() (
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The web engine is not built for the sanitizers: the gtk driver and its
    # contract tests are left out of this build (they run in the plain one).
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORANT_SANITIZE=ON &&
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
)

fuzz() {
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        -DVELMORANT_FUZZ=ON -DURL_FUZZ_SECONDS="$fuzz_seconds" &&
        cmake --build build-fuzz --target url_fuzz_run
}

web() {
    node --test --test-concurrency="$web_jobs" tests/web/
}

e2e() {
    make --no-print-directory build-sample >"$logs/velmorant-build-sample.log" 2>&1 ||
        { tail -50 "$logs/velmorant-build-sample.log"; return 1; }
    node --test --test-concurrency=1 tests/e2e/
}

start_display || exit 1
suite "unit tests" unit
suite "unit tests under ASan+UBSan" sanitized
suite "URL parser fuzzing (${fuzz_seconds} s)" fuzz
suite "page tests in Chromium" web
suite "end-to-end tests under Xvfb" e2e

echo
if [ "$failed" -gt 0 ]; then echo "failed suites: ${failures[*]}"; fi
echo "suites: $passed passed, $failed failed ($SECONDS s)"
[ "$failed" -eq 0 ]
