#!/usr/bin/env bash
# Installs, builds and runs the offline render of the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh build -- sorvil-render > build.log 2>&1 \
    || { tail -50 build.log; exit 1; }
./build/bin/sorvil-render
