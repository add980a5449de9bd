#!/usr/bin/env bash
# Usage: bench/run.sh [CALLS]
# Measures the panel in gateway mode beside baresip and a bare GStreamer pipeline, and prints one table. With the
# default of 20 calls it takes under six minutes. The figures mean little unless the machine is otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

install_missing baresip-core
install_and_build release build --target bench >&2
BENCH_CALLS=${1:-20} exec build/test-bin/bench --gtest_brief=1
