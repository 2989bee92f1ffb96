#!/usr/bin/env bash
# The README's pictures of the windows (docs/*.png), made under a virtual display from simulated
# meters: scripts/screenshots.sh [build folder, default build].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" -j2 --target orbik-screenshots orbik-metersim
xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/screenshots/orbik-screenshots" "$root/docs"
