#!/usr/bin/env bash
# Block packets from the service beside the plain thread-per-connection server: ROUNDS rounds
# (default 5) on the cores of CORES (default 2,3), each round one run of service_bench for the
# service (BM_BlockPacketsByConnections) and one for the plain server (BM_BlockPacketsPlainServer),
# at 8 and 64 kept-alive clients, the two taking turns at going first. Prints each round's p50
# and p99 with the load average, then the medians and the service's p99 over the plain server's.
#   bench/service/block_latency_rounds.sh build-release
set -euo pipefail
build=${1:?the build folder (Release) holding bench/service/service_bench}
program="$build/bench/service/service_bench"
rounds=${ROUNDS:-5}
cores=${CORES:-2,3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A filters=(
  [service]='BM_BlockPacketsByConnections/clients:(8|64)/slow:0/'
  [plain]='BM_BlockPacketsPlainServer/clients:(8|64)/'
)
# One run: "server clients p50 p99 failures" per benchmark, from the CSV's counter columns.
measure() {
  local server=$1
  taskset -c "$cores" "$program" --benchmark_filter="${filters[$server]}" --benchmark_format=csv 2>/dev/null |
    awk -F, -v server="$server" '
      NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
      { match($1, /clients:[0-9]+/); clients = substr($1, RSTART + 8, RLENGTH - 8)
        print server, clients, $column["p50_ms"], $column["p99_ms"], $column["failures"] }'
}
for ((round = 1; round <= rounds; round++)); do
  order=(service plain)
  ((round % 2 == 0)) && order=(plain service)
  for server in "${order[@]}"; do measure "$server" | tee -a "$work/all.txt" | sed "s/^/round $round: /"; done
  echo "round $round load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for clients in 8 64; do
  for server in service plain; do
    p50=$(awk -v s="$server" -v c="$clients" '$1 == s && $2 == c { print $3 }' "$work/all.txt" | median)
    p99=$(awk -v s="$server" -v c="$clients" '$1 == s && $2 == c { print $4 }' "$work/all.txt" | median)
    failures=$(awk -v s="$server" -v c="$clients" '$1 == s && $2 == c { n += $5 } END { print n + 0 }' "$work/all.txt")
    printf 'median %-7s %2d clients: p50 %.3f ms, p99 %.3f ms (failures %d)\n' "$server" "$clients" "$p50" "$p99" "$failures"
    eval "p99_${server}_$clients=$p99"
  done
  awk -v s="$(eval echo "\$p99_service_$clients")" -v p="$(eval echo "\$p99_plain_$clients")" -v c="$clients" \
    'BEGIN { printf "%d clients: the service'"'"'s p99 is %.2f times the plain server'"'"'s\n", c, s / p }'
done
