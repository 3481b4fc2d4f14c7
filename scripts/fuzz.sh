#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each one for a bounded
# time from the committed corpus. Fails on any finding; the input that found
# it is kept in build/fuzz/findings/.
#
#   scripts/fuzz.sh                 # 15 s per target, about a minute in all
#   scripts/fuzz.sh 1800            # a longer run: 30 minutes per target
#   scripts/fuzz.sh 600 fuzz_reader # one target only
#   FUZZ_MERGE=1 scripts/fuzz.sh 600  # fold new coverage into the corpus
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_reader fuzz_guest_card fuzz_text_calls fuzz_codec)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

findings=build/fuzz/findings
mkdir -p "$findings"
failed=0
passed=0
for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/$target
  work=$(mktemp -d)
  echo "== $target: ${seconds} s"
  # New inputs go to the scratch folder; the committed corpus is only read.
  if build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=1200 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
       "$work" "$corpus" >"$findings/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done)' "$findings/$target.log" | tr '\n' ' '
    echo
    passed=$((passed + 1))
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
      build/fuzz/tests/fuzz/"$target" -merge=1 -max_len=1200 "$corpus" "$work" >/dev/null 2>&1
    fi
  else
    echo "FINDING in $target (see $findings/$target.log):"
    grep -E 'fuzz check failed|ERROR|runtime error|SUMMARY|Test unit written' "$findings/$target.log" | head -20
    failed=$((failed + 1))
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
