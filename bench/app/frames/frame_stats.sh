#!/usr/bin/env bash
# The program's frame times as the user feels them: runs the pan-and-pinch session headless on
# the real clock against the service, with --frame-stats, ROUNDS times (default 5) for each build
# folder given, interleaved (one run of each folder a round), on the cores of CORES (default 2,3),
# and prints each run's summary line and the load average. Each folder needs vurnmap and
# vurnmap-service built (Release).
#   bench/app/frames/frame_stats.sh build-before build-after
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
rounds=${ROUNDS:-5}
cores=${CORES:-2,3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((round = 1; round <= rounds; round++)); do
  for build in "$@"; do
    rm -rf "$work/sandbox"
    BUILD_DIR=$(cd "$build" && pwd) VURN_RUN_BUILT=1 VURN_SERVICE_LOG="$work/service.log" \
      taskset -c "$cores" "$root/scripts/run" --headless --real-clock --sandbox "$work/sandbox" \
      --snapshot "$work/last.png" --frame-stats "$work/frames.txt" \
      --script "$root/bench/app/frames/pan_and_pinch.txt" >/dev/null 2>&1
    echo "$build round $round: $(tail -n 1 "$work/frames.txt" | sed 's/^# //')"
  done
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
