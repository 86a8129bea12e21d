#!/usr/bin/env bash
# Configures and builds one tree: tools/build.sh BUILD_DIR [cmake args...] [-- targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1; shift
cmake_args=(); targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
done
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja "${launcher[@]}" "${cmake_args[@]}" > "$build_dir.configure.log" 2>&1 \
    || { cat "$build_dir.configure.log"; exit 1; }
jobs=${SORVIL_JOBS:-$(nproc)}; [ "$jobs" -gt 6 ] && jobs=6
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
else
    cmake --build "$build_dir" -j "$jobs"
fi
