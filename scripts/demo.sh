#!/bin/sh
# Installs what is needed, builds, and runs the demo: pendisplay-tool against
# a virtual digitizer replaying handwriting over a two-monitor X server.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
echo "building..."
"$top/scripts/build.sh" "$top/build" >/dev/null
exec "$top/scripts/run-demo.sh" "$top/build"
