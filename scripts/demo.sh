#!/bin/sh
# Installs what is needed, builds, and runs the demo host: the library
# attached to a virtual pen over a two-monitor X server.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build" >/dev/null
exec "$top/build/pendisplay-demo"
