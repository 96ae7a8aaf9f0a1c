#!/usr/bin/env bash
# Builds the program and its tests once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a tree of its own (build/asan), and runs every test there on a private X server: any report
# fails the run. The benchmarks and the libFuzzer target (sanitized in a build of its own) are left
# out. Leak reports from inside system libraries are suppressed by library name in
# scripts/sanitizers/leaks.supp; leaks of our own code are always reported.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh test

# Every program of this tree keeps the libraries it loaded until it exits (see the file), so that a
# leak found at exit is reported against the library that made it.
mkdir -p build/asan
cc -c -fPIC -O2 scripts/sanitizers/keep_libraries_loaded.c -o build/asan/keep_libraries_loaded.o

# Line tables (-g1) are all a report needs, and build much faster than full debug information.
# The vptr check is left out: it reads an object's type through a pipe it opens, and some tests run
# the program out of file descriptors on purpose, where every virtual call would then be reported.
# Instrumented code makes GCC see uninitialized reads inside the standard library's <regex> that
# are not there; the normal build keeps that warning.
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
sanitize+=" -Wno-maybe-uninitialized"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_BUILD_TESTS=ON \
  -DLUMIVANE_BUILD_BENCH=OFF -DLUMIVANE_BUILD_FUZZ=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -Wl,--export-dynamic-symbol=dlclose $PWD/build/asan/keep_libraries_loaded.o" \
  > /dev/null
cmake --build build/asan

# The programs that the tests start inherit these, so the reporter under test is checked as well.
# intercept_tls_get_addr=0: this compiler's leak checker misreads the dynamic thread-local storage of
# Debian 12's C library and crashes at exit ("Tracer caught signal 11") once enough libraries with
# thread-local data are loaded; blocks held there are still found through the threads' own storage.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build/asan
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --timeout 900 -j "$(nproc)"
