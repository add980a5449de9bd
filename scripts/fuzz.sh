#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS [FUZZER]
#
# Runs one fuzzer of tests/fuzz, or each in turn, for that long. What they learn, their logs and the inputs that made
# them fail stay in build-fuzz/work. With FUZZ_SEED set they start from that seed and the checked-in corpus alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

if ! [[ "${1:-}" =~ ^[1-9][0-9]*$ && -d tests/fuzz/corpus/${2:-} ]]; then
    echo "usage: scripts/fuzz.sh SECONDS [$(ls tests/fuzz/corpus | paste -sd '|')]" >&2
    exit 2
fi
seconds=$1
fuzzers=${2:-$(ls tests/fuzz/corpus)}

run_fuzzer() {
    local name=$1 work=build-fuzz/work/$1
    local learnt=$work/corpus dictionary=tests/fuzz/dictionaries/$name.dict
    local options=(-max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -timeout=30 -artifact_prefix="$work/")
    [ ! -f "$dictionary" ] || options+=(-dict="$dictionary")
    if [ -n "${FUZZ_SEED:-}" ]; then
        learnt=$work/seeded
        rm -rf "$learnt"
    fi
    mkdir -p "$learnt"

    if UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/bin/${name}_fuzzer" "${options[@]}" "$learnt" \
        "tests/fuzz/corpus/$name" 2>"$work/log"; then
        echo "$name: $(grep -a '^#[0-9]*.DONE' "$work/log")"
    else
        tail -n 80 "$work/log"
        echo "$name: FAILED. Once that is mended, keep the input in tests/fuzz/corpus/$name."
        return 1
    fi
}

build_preset fuzz ${2:+--target "$2_fuzzer"}
status=0
for name in $fuzzers; do
    run_fuzzer "$name" || status=1
done
exit $status
