#!/usr/bin/env bash
# A long fuzzing session by hand (not in CI): every fuzz target for SECONDS_PER_TARGET seconds
# (600 by default) through scripts/fuzz.sh, which builds the targets and knows their list. The
# corpora grown go on from session to session in build-fuzz/soak-corpus/<target>/ (FUZZ_CORPUS
# to change); a finding is kept in build-fuzz/findings/<target>/ and fails the session. Prints
# the executions of each target, their rate and the corpus size.
#   SECONDS_PER_TARGET  time per target (default 600)
#   FUZZ_TARGETS        which targets (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
export SECONDS_PER_TARGET=${SECONDS_PER_TARGET:-600}
export FUZZ_CORPUS=${FUZZ_CORPUS:-$PWD/build-fuzz/soak-corpus}
mkdir -p "$FUZZ_CORPUS"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

set +e
bash scripts/fuzz.sh | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo
echo "$SECONDS_PER_TARGET s per target; corpora in $FUZZ_CORPUS"
# fuzz.sh ends with one line per target:
# "<target> <executions> executions <rate> per second  exit <status>" (libFuzzer's own average
# rate: a target stopped early by a finding ran for less than its time).
while read -r target runs word rate _ _ _ code; do
  [ "$word" = executions ] || continue
  inputs=$(find "$FUZZ_CORPUS/$target" -type f 2>/dev/null | wc -l)
  printf '%-20s %12s executions %10s per second %8s inputs  exit %s\n' "$target" "$runs" "$rate" "$inputs" "$code"
done <"$log"
exit "$status"
