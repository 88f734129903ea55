#!/usr/bin/env bash
# Starts the sample portals and the workstation built against them; stops
# the portals when the workstation ends.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-18080}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this from a desktop session (or set DISPLAY, e.g. to an Xvfb server)." >&2
    exit 1
fi
node tests/fixtures/portal_server.mjs --port "$port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
# The sample server answers once it listens.
for _ in $(seq 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null || (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then break; fi
    sleep 0.1
done
build-sample/src/velmorant-workstation
