#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time each.
#
#     fuzz/run_fuzz.sh BUILD_DIR SECONDS
#
# BUILD_DIR is a build configured with -DTIDEWICK_FUZZ=ON. Each target
# fuzz_NAME starts from a scratch copy of fuzz/corpus/NAME (the checked-in
# corpus is never written) and runs for SECONDS. Exits non-zero when any
# target finds a crash, a leak, a timeout or a failed invariant; the inputs
# that did are kept under BUILD_DIR/fuzz-findings/NAME/ with the target's
# log beside them.
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build="$(cd "$1" && pwd)" || exit 2
seconds="$2"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
findings="$build/fuzz-findings"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tidewick-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
targets=("$build"/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build (configure with -DTIDEWICK_FUZZ=ON)" >&2
    exit 2
fi

failed=0
for target in "${targets[@]}"; do
    [ -x "$target" ] || continue
    name="${target##*/fuzz_}"
    seeds="$source_dir/fuzz/corpus/$name"
    corpus="$scratch/$name"
    artifacts="$findings/$name"
    mkdir -p "$corpus" "$artifacts"
    if [ -d "$seeds" ]; then cp -R "$seeds/." "$corpus/"; fi
    log="$artifacts/fuzz.log"
    echo "== fuzz_$name for ${seconds}s"
    # Absolute paths throughout: some targets work in a scratch directory
    # of their own. Standard output (the programs' console texts) is closed.
    # TMPDIR: the targets' own scratch files go with the run, even after
    # an abort.
    TMPDIR="$scratch" "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        failed=1
        echo "fuzz_$name FAILED (exit $status); inputs and log in $artifacts" >&2
        tail -n 40 "$log" >&2
    else
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
        rm -f "$log"
        rmdir "$artifacts" 2>/dev/null || true
    fi
done
rmdir "$findings" 2>/dev/null || true

if [ $failed -ne 0 ]; then
    echo "fuzzing found faults" >&2
    exit 1
fi
echo "== fuzzing passed"
