#!/usr/bin/env bash
# Runs every fuzz target for a set time from the seed corpus and the kept regression cases.
#   bash fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# New inputs go to BUILD_DIR/fuzz-corpus/<target> (the repository's seeds stay as they are);
# a crash is written to BUILD_DIR/fuzz-artifacts/<target>/ and makes the run fail, to be
# kept in fuzz/regressions/<target>/ with its fix. A summary goes to BUILD_DIR/fuzz-summary.txt
# (or $FUZZ_SUMMARY).
# A target's own libFuzzer flags (the longest input worth trying, say) stand on one line of
# fuzz/<target>.options when there is such a file.
# Paths are made absolute.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?build directory}")
src=$(pwd)
seconds=${2:-60}
shift 2 || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(board_capture door_capture board_run config control board_reply door_reply reply_run paths zip_directory
  unzip_plan zip_unpack zip_round_trip zip_extract)

summary=${FUZZ_SUMMARY:-$build/fuzz-summary.txt}
printf '%-14s %12s %8s %8s  %s\n' target executions exec/s corpus result >"$summary"
failed=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  [ -x "$bin" ] || { echo "missing $bin (build with make fuzz)"; exit 2; }
  work="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-$t.log"
  options=()
  [ -f "$src/fuzz/$t.options" ] && read -r -a options <"$src/fuzz/$t.options"
  echo "fuzzing $t for ${seconds}s"
  "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$artifacts" "$work" "$src/fuzz/corpus/$t" "$src/fuzz/regressions/$t" >"$log" 2>&1
  status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$work" -type f | wc -l)
  if [ $status -eq 0 ]; then
    result="no crash"
  else
    result="FAILED (status $status): $(ls "$artifacts" | head -3 | tr '\n' ' ')"
    grep -m3 -E 'ERROR|finding:|SUMMARY' "$log" | sed 's/^/    /'
    failed=1
  fi
  printf '%-14s %12s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$units" "$result" >>"$summary"
  echo "  $t: ${rate:-?} executions per second"
done
cat "$summary"
exit $failed
