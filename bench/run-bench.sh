#!/usr/bin/env bash
# Measures the workstation side by side with the smallest WebKitGTK program
# that shows the launcher page and with Chromium opening the three sample
# portals in tabs: start-up, memory, idle cost, one clipboard poll, and the
# program's hot paths. Prints a table and writes it to build/bench-results.md.
#
#   make bench                 builds build/ and build-sample/, then runs this
#   bench/run-bench.sh         with both builds already there
#
# It runs its own X server (Xvfb, 1440 x 900, on BENCH_DISPLAY, default :61)
# with openbox, and its own sample portal server on the port that the sample
# build was configured with (read from its CMakeCache.txt); both must be
# free. Settings, all optional:
#   BENCH_BUILD_DIR          build with the benchmarks (default build)
#   BENCH_SAMPLE_BUILD_DIR   the sample build (default build-sample)
#   BENCH_RESULTS            the table's file (default $BENCH_BUILD_DIR/bench-results.md);
#                            the raw figures go beside it (.json, -hotpaths.json)
#   BENCH_RUNS               measured starts per program (default 5)
#   BENCH_IDLE_SECONDS       the idle window (default 60)
#   BENCH_SETTLE_MS          wait after the last portal load before memory (default 5000)
#   BENCH_PROGRAMS           see bench/measure.mjs (default: all of them)
#   BENCH_HOTPATHS=0         skip program_bench
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build}
sample=${BENCH_SAMPLE_BUILD_DIR:-build-sample}
display=${BENCH_DISPLAY:-:61}
results=${BENCH_RESULTS:-$build/bench-results.md}
system_json=${results%.md}.json
hotpaths_json=${results%.md}-hotpaths.json

fail() {
    echo "run-bench: $*" >&2
    exit 1
}

workstation=$sample/src/velmorant-workstation
for file in "$build/bench/program_bench" "$build/bench/clipboard_bench" "$build/bench/velmorant-baseline" "$build/bench/bench_launch" "$workstation"; do
    [ -x "$file" ] || fail "$file is missing: run \"make build build-sample\" first"
done
for tool in Xvfb openbox xclip xdotool xdpyinfo node /usr/bin/chromium; do
    command -v "$tool" > /dev/null || fail "$tool is missing (see deps/debian-packages.txt)"
done

# The sample build names the three portal hosts with one port.
base_url() {
    sed -n "s|^VELMORANT_$1_BASE_URL:STRING=||p" "$sample/CMakeCache.txt"
}
delivery=$(base_url DELIVERY)
port=${delivery##*:}
port=${port%%/*}
[ "$delivery" = "http://127.0.0.1:$port" ] && [ "$(base_url ADMIN)" = "http://127.0.0.2:$port" ] &&
    [ "$(base_url PAY)" = "http://127.0.0.3:$port" ] ||
    fail "$sample is not built against the sample portals (make build-sample)"
if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
    fail "port $port is in use; stop what listens there, or build the sample build for another port (make build-sample SAMPLE_PORT=N)"
fi
display_number=${display#:}
if [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; then
    fail "display $display is in use; choose another with BENCH_DISPLAY"
fi

started=()
cleanup() {
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2> /dev/null || true
        wait "${started[i]}" 2> /dev/null || true
    done
}
trap cleanup EXIT

log=$(dirname "$results")/bench-log
mkdir -p "$log"

Xvfb "$display" -screen 0 1440x900x24 -br -nolisten tcp > "$log/xvfb.log" 2>&1 &
xvfb=$!
started+=("$xvfb")
for _ in $(seq 100); do
    DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$display xdpyinfo > /dev/null 2>&1 || fail "Xvfb did not start on $display (see $log/xvfb.log)"
export DISPLAY=$display
unset WAYLAND_DISPLAY
openbox > "$log/openbox.log" 2>&1 &
started+=($!)

node tests/fixtures/portal_server.mjs --port "$port" > "$log/portal-server.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do
    grep -q listening "$log/portal-server.log" 2> /dev/null && break
    sleep 0.1
done
grep -q listening "$log/portal-server.log" || fail "the portal server did not start (see $log/portal-server.log)"

# The clipboard holds a text that is no order while the programs start, so
# the launcher bar keeps its look; xclip serves it until the next copy.
printf 'velmorant bench' | xclip -selection clipboard -i 2>> "$log/xclip.log"

echo "Start-up, memory and idle cost (takes a few minutes) ..."
BENCH_WORKSTATION=$workstation \
BENCH_BASELINE=$build/bench/velmorant-baseline \
BENCH_LAUNCH=$build/bench/bench_launch \
BENCH_UI_DIR=$PWD/ui \
BENCH_PORT=$port \
BENCH_XVFB_PID=$xvfb \
BENCH_OUT=$system_json \
    node bench/measure.mjs

hotpaths=()
if [ "${BENCH_HOTPATHS:-1}" != 0 ]; then
    echo "Hot paths ..."
    "$build/bench/program_bench" --benchmark_out="$hotpaths_json" --benchmark_out_format=json
    hotpaths=("$hotpaths_json")
fi

node bench/report.mjs "$system_json" "${hotpaths[@]}" > "$results"
[ "${BENCH_HOTPATHS:-1}" != 0 ] && NO_AT_BRIDGE=1 dbus-run-session -- "$build/bench/clipboard_bench" >> "$results"
echo
cat "$results"
echo
echo "Written to $results"
