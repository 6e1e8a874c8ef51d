#!/bin/sh
# Rebuilds the sample city's data files under resources/map/data/v2 from the generator script and
# the style tables. Usage: build_sample_city.sh PATH_TO_map_data_builder
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
builder=${1:?usage: build_sample_city.sh PATH_TO_map_data_builder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/generate_styles.py"
python3 "$here/generate_hefei.py" "$work/hefei.geojson"
"$builder" --description "$work/hefei.geojson" --styles "$here/styles.json" --out "$root/resources/map/data/v2"
