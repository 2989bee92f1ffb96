#!/usr/bin/env bash
# Builds OrbikData and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)" --target OrbikData
exec build/bin/OrbikData "$@"
