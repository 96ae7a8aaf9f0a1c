#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it with the given command line.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release
exec ./build/release/app/lumivane-issue-reporter "$@"
