#!/usr/bin/env bash
# The launch as the user feels it: starts the program headless on the real clock against the
# service with --start-times, ROUNDS times (default 5) for each build folder given, interleaved
# (one run of each folder a round), on the cores of CORES (default 2,3), and prints each run's
# moments (milliseconds from the process's start: main, launched, first picture, first picture
# with the map's tiles, tiles and labels settled), the load average, and at the end each folder's
# medians. Each run starts on a copy of a returning user's sandbox (returning_user.txt: the first
# launch's introduction tapped away, the map saved), made once for each folder.
# Each folder needs vurnmap and vurnmap-service built (Release).
#   bench/app/start/start_times.sh build-before build-after
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
rounds=${ROUNDS:-5}
cores=${CORES:-2,3}
seconds=${SECONDS_PER_RUN:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  local build=$1
  shift
  BUILD_DIR=$(cd "$build" && pwd) VURN_RUN_BUILT=1 VURN_SERVICE_LOG="$work/service.log" \
    taskset -c "$cores" "$root/scripts/run" --headless "$@"
}
for ((i = 1; i <= $#; i++)); do
  if ! run "${!i}" --sandbox "$work/returning-$i" --snapshot "$work/returning.png" \
    --script "$root/bench/app/start/returning_user.txt" >"$work/returning.log" 2>&1; then
    echo "${!i}: the returning user's sandbox was not made:" >&2
    cat "$work/returning.log" >&2
    exit 1
  fi
done
for ((round = 1; round <= rounds; round++)); do
  for ((i = 1; i <= $#; i++)); do
    build=${!i}
    rm -rf "$work/sandbox" "$work/times.txt"
    cp -a "$work/returning-$i" "$work/sandbox"
    run "$build" --real-clock --sandbox "$work/sandbox" \
      --snapshot "$work/last.png" --duration "$seconds" --start-times "$work/times.txt" >/dev/null 2>&1 || true
    line=$(grep -v '^#' "$work/times.txt" 2>/dev/null | tr '\n' ' ' || true)
    echo "$build round $round: ${line:-no start times written}"
    echo "$build $line" >>"$work/all.txt"
  done
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
# Each folder's median of each moment, over the runs that reached it.
for build in "$@"; do
  medians=""
  for moment in main launched picture tiles settled; do
    values=$(awk -v b="$build" -v m="$moment" '$1 == b { for (i = 2; i < NF; i += 2) if ($i == m) print $(i + 1) }' \
      "$work/all.txt" | sort -n)
    count=$(printf '%s\n' "$values" | grep -c . || true)
    ((count == 0)) && continue
    median=$(printf '%s\n' "$values" | sed -n "$(((count + 1) / 2))p")
    medians+="$moment $median  "
  done
  echo "$build median: $medians"
done
