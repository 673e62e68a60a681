#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz and runs each for DURATION seconds
# (default 60), starting from the seeds in fuzz/corpus/<target>. New inputs are kept
# in fuzz/corpus-run/<target> (not tracked); crashes land in build-fuzz/artifacts.
# Exits non-zero when a target finds a failure.
set -euo pipefail

duration=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
compiler=${PLATIX_FUZZ_CXX:-clang++-14}
targets=(fuzz_decompress_block fuzz_codec_roundtrip fuzz_codec_fast_roundtrip fuzz_read_image)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLATIX_FUZZ=ON -DPLATIX_TESTS=OFF -DPLATIX_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  run="$root/fuzz/corpus-run/$target"
  mkdir -p "$run"
  max_len=4096
  [ "$target" = fuzz_read_image ] && max_len=65536
  echo "== $target for ${duration}s"
  if ! "$build/fuzz/$target" -max_total_time="$duration" -max_len="$max_len" -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$target-" "$run" "$root/fuzz/corpus/$target" 2>"$build/$target.log"; then
    echo "$target failed; see $build/$target.log" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
  fi
done
exit $status
