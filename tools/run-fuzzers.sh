#!/usr/bin/env bash
# Builds the libFuzzer targets listed in fuzz/targets.txt into build-fuzz and runs
# each for DURATION seconds (default 60), starting from the seeds in
# fuzz/corpus/<target>; PLATIX_FUZZ_JOBS targets run at once (default 2). New inputs
# are kept in fuzz/corpus-run/<target> (not tracked). An input that makes a target
# fail (crash, sanitizer report, abort, timeout, leak) is saved in build-fuzz/artifacts
# as <target>-crash-..., -timeout-..., -leak-... or -oom-...; each target's output is
# in build-fuzz/<target>.log. Exits non-zero when a target fails.
#   tools/run-fuzzers.sh [DURATION]
set -euo pipefail

duration=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
artifacts="$build/artifacts"
compiler=${PLATIX_FUZZ_CXX:-clang++-14}
jobs=${PLATIX_FUZZ_JOBS:-2}

targets=()
declare -A max_len
while read -r name _layer longest; do
  targets+=("$name")
  max_len[$name]=$longest
done < <(grep '^fuzz_' "$root/fuzz/targets.txt")

# Debian's clang with its sanitizer and libFuzzer runtimes.
[ -z "${PLATIX_FUZZ_CXX:-}" ] && bash "$root/tools/apt-install.sh" clang-14 libclang-rt-14-dev

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLATIX_FUZZ=ON -DPLATIX_TESTS=OFF -DPLATIX_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

mkdir -p "$artifacts"
# A UBSan finding shows its stack as an ASan one does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
run_target() {
  local target=$1 run="$root/fuzz/corpus-run/$1"
  mkdir -p "$run"
  if "$build/fuzz/$target" -max_total_time="$duration" -max_len="${max_len[$target]}" -timeout=30 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
       "$run" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    echo 0 >"$build/$target.status"
  else
    echo 1 >"$build/$target.status"
  fi
}

for target in "${targets[@]}"; do
  rm -f "$build/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== $target for ${duration}s"
  run_target "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$build/$target.status" 2>/dev/null)" != 0 ]; then
    echo "$target failed; see $build/$target.log; the input is in $artifacts:" >&2
    ls "$artifacts" | grep "^$target-" >&2 || true
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    echo "$target: $(grep -E 'stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}') runs," \
         "$(grep -E 'stat::peak_rss_mb' "$build/$target.log" | awk '{print $2}') MB peak"
  fi
done
exit $status
