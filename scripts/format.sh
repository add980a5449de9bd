#!/usr/bin/env bash
# Formats every C++ file; with --check it only reports those that differ.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
[ "${1:-}" != --check ] || mode=(--dry-run --Werror)
git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' | xargs -0 -n 50 -P 4 clang-format "${mode[@]}"
