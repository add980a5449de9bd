#!/usr/bin/env bash
# Usage: scripts/soak.sh [CALLS [SEED]]
# The soak run in gateway mode, by default 300 calls with seed 1. It takes about half an hour and is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

install_and_build release build --target soak
SOAK_CALLS=${1:-300} SOAK_SEED=${2:-1} exec build/test-bin/soak
