#!/bin/sh
# Builds the offline city packages that vurnmap-service serves, from the sample city and two
# small cities beside it (make_offline_description.py), with the data builder and the real zip:
#   OUT/packages/<spelling><version>.zip   one package per city of catalogue.json: the city's
#                                           data file "<spelling>.dat", its header marked as a
#                                           package file (byte 3 "P", byte 4 the version)
#   OUT/packages/catalogue.json            the catalogue the service lists
#   OUT/data/v2/mapconfig.dat              the map configuration naming those cities, for a map
#                                           data folder into which the packages are installed
# Usage: build_offline_packages.sh PATH_TO_map_data_builder OUT
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
builder=${1:?usage: build_offline_packages.sh PATH_TO_map_data_builder OUT}
out=${2:?usage: build_offline_packages.sh PATH_TO_map_data_builder OUT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample="$root/tools/map_data_builder/sample_city"
python3 "$sample/generate_hefei.py" "$work/hefei.geojson" >/dev/null
python3 "$here/make_offline_description.py" "$work/hefei.geojson" "$work/offline.geojson" "$here/catalogue.json"
"$builder" --description "$work/offline.geojson" --styles "$sample/styles.json" --out "$work/v2" >/dev/null
rm -rf "$out.new"
mkdir -p "$out.new/packages" "$out.new/data/v2"
cp "$work/v2/mapconfig.dat" "$out.new/data/v2/mapconfig.dat"
python3 - "$here/catalogue.json" <<'PY' > "$work/list"
import json, sys
for p in json.load(open(sys.argv[1]))["packages"]:
    print(p["spelling"], p["ver"])
PY
while read -r spelling version; do
  file="$work/v2/$spelling.dat"
  printf 'P' | dd of="$file" bs=1 seek=3 conv=notrunc status=none
  printf "\\$(printf '%03o' "$version")" | dd of="$file" bs=1 seek=4 conv=notrunc status=none
  (cd "$work/v2" && zip -X -q "$out.new/packages/$spelling$version.zip" "$spelling.dat")
  unzip -tq "$out.new/packages/$spelling$version.zip" >/dev/null
done < "$work/list"
cp "$here/catalogue.json" "$out.new/packages/catalogue.json"
rm -rf "$out"
mv "$out.new" "$out"
