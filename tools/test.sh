#!/usr/bin/env bash
# Installs, builds and runs every test: the main build, then the sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

phase() { echo "== $1 (at ${SECONDS} s)"; }

run_ctest() { # build dir, extra ctest args
    local dir=$1; shift
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@")
}

phase "main build"
# Options are spelt out: the demo command configures the same tree without tests.
bash tools/build.sh build -DSORVIL_TESTS=ON -DSORVIL_BENCH=ON -DSORVIL_PLUGIN_FORMATS=ON > build.log 2>&1 \
    || { tail -80 build.log; exit 1; }
run_ctest build --no-tests=error

# Sanitizer builds need no plug-in formats or benchmarks, and line tables are
# enough for their reports: lighter optimisation and debug information keep
# these two builds quick on a small machine. Assertions run in them: one that
# fires fails its test.
sanitizer_args=(-DSORVIL_TESTS=ON -DSORVIL_PLUGIN_FORMATS=OFF -DSORVIL_BENCH=OFF -DSORVIL_ASSERTIONS=ON
                "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1")

phase "AddressSanitizer and UndefinedBehaviorSanitizer"
bash tools/build.sh build-asan "${sanitizer_args[@]}" -DSORVIL_SANITIZE=address,undefined > build-asan.log 2>&1 \
    || { tail -80 build-asan.log; exit 1; }
# Leaks fail a test too: LeakSanitizer at exit, and the framework's leak detector.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L asan

phase "ThreadSanitizer"
bash tools/build.sh build-tsan "${sanitizer_args[@]}" -DSORVIL_SANITIZE=thread > build-tsan.log 2>&1 \
    || { tail -80 build-tsan.log; exit 1; }
# Only the tests where another thread runs beside the message thread: the rest
# adds minutes under ThreadSanitizer and nothing it could find.
GTEST_FILTER='*Thread*:*Meanwhile*:LearnFixture.*' \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -L tsan
phase "done"
