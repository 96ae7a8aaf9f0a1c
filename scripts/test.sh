#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test. GUI tests run
# on a private X server. -noreset: by default the server starts over whenever its last client has
# gone, which between two tests is often; a test connecting during that reset has its connection
# dropped ("Failed to open display"), and every reset costs the loaded machine a keymap compile.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh test
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_BUILD_TESTS=ON \
  -DLUMIVANE_BUILD_BENCH=ON > /dev/null
cmake --build build/test
cd build/test
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --timeout 600 -j "$(nproc)"
