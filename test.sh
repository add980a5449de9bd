#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Arguments go to ctest, as in ./test.sh -R DoorCall
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

install_and_build release build
test_preset release "$@"
