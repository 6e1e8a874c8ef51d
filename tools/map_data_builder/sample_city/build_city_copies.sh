#!/bin/sh
# Builds a data folder holding COPIES copies of the sample city side by side (each copy's names
# with a prefix of its own, streets joined at the edges), for measuring the service on a larger
# city. Usage: build_city_copies.sh PATH_TO_map_data_builder OUTPUT_DATA_ROOT COPIES
# OUTPUT_DATA_ROOT/data/v2 then holds the city files, roadnet.json and the fare table; the
# service reads it with --data OUTPUT_DATA_ROOT.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
builder=${1:?usage: build_city_copies.sh BUILDER OUTPUT_DATA_ROOT COPIES}
out=${2:?usage: build_city_copies.sh BUILDER OUTPUT_DATA_ROOT COPIES}
copies=${3:?usage: build_city_copies.sh BUILDER OUTPUT_DATA_ROOT COPIES}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/generate_hefei.py" "$work/hefei.geojson" >/dev/null
mkdir -p "$out/data/v2"
"$builder" --description "$work/hefei.geojson" --styles "$here/styles.json" --out "$out/data/v2" --copies "$copies"
cp "$root/resources/map/data/v2/transit_fares.json" "$out/data/v2/"
