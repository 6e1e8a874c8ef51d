#!/bin/sh
# Makes the sample utterances the local speech server recognises: a few place names of the sample
# city spoken by espeak-ng's Mandarin voice, as 16 kHz mono 16-bit WAVs with 0.3 s of silence
# before the speech and 1.5 s after it (the end of speech is found on that trailing silence), and
# the list "samples.json" of file and text. Run once; the files are kept in the tree.
#   tools/speech_samples/make_samples.sh [OUTPUT_DIR]   (default: resources/map/speech)
set -eu
out=${1:-"$(dirname "$0")/../../resources/map/speech"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
list="$tmp/samples.json"
printf '[\n' >"$list"
first=1
while IFS='|' read -r file text; do
  espeak-ng -v cmn -w "$tmp/raw.wav" "$text"
  sox "$tmp/raw.wav" -r 16000 -c 1 -b 16 "$tmp/$file" pad 0.3 1.5
  mv "$tmp/$file" "$out/$file"
  [ $first = 1 ] || printf ',\n' >>"$list"
  printf '  {"file": "%s", "text": "%s"}' "$file" "$text" >>"$list"
  first=0
done <<'NAMES'
kexuedadao.wav|科学大道
changjiangzhonglu.wav|长江中路
sipailou.wav|四牌楼
NAMES
printf '\n]\n' >>"$list"
mv "$list" "$out/samples.json"
