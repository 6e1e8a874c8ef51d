#!/bin/sh
# Builds the open-platform SDK's resource bundle and a newer script package for the update
# service, from the scripts in openplatform/package:
#   OUT/keys/platform_key.pem                         the platform's signing key (made once, kept in the build)
#   OUT/CorvathOpenApi_IOS_Bundle.bundle/js.zip       the shipped package (version 1)
#   OUT/CorvathOpenApi_IOS_Bundle.bundle/jssdk.js
#   OUT/CorvathOpenApi_IOS_Bundle.bundle/public_key.der  the certificate the SDK verifies with
#   OUT/updates/js_2.zip                              the newer package the update service offers
# Usage: build_script_packages.sh PACKAGE_SOURCE OUT
set -eu
source_dir=$1
out=$2
bundle="$out/CorvathOpenApi_IOS_Bundle.bundle"
mkdir -p "$out/keys" "$bundle" "$out/updates"
key="$out/keys/platform_key.pem"
if [ ! -s "$key" ]; then
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key.tmp" 2>/dev/null
  mv "$key.tmp" "$key"
fi
openssl req -x509 -new -key "$key" -subj "/CN=vurnmap open platform script packages" -days 3650 \
  -outform DER -out "$bundle/public_key.der.tmp"
mv "$bundle/public_key.der.tmp" "$bundle/public_key.der"
cp "$source_dir/jssdk.js" "$bundle/jssdk.js.tmp"
mv "$bundle/jssdk.js.tmp" "$bundle/jssdk.js"

# package VERSION FREQUENCY DESTINATION
package() {
  work=$(mktemp -d)
  mkdir "$work/js"
  cp "$source_dir"/js/*.js "$work/js/"
  printf '{"version": %s, "frequency": %s}\n' "$1" "$2" > "$work/config.json"
  # verify.json: each file's name with its last "." as "_", and its SHA-1.
  (
    cd "$work/js"
    first=1
    printf '{'
    for file in *.js; do
      [ $first -eq 1 ] || printf ','
      first=0
      printf '"%s":"%s"' "$(echo "$file" | sed 's/\.\([^.]*\)$/_\1/')" "$(sha1sum "$file" | cut -d' ' -f1)"
    done
    printf '}'
  ) > "$work/js/verify.json"
  openssl dgst -sha1 -sign "$key" -out "$work/js/verify.signature" "$work/js/verify.json"
  (cd "$work" && zip -q -X -r package.zip config.json js)
  mv "$work/package.zip" "$3.tmp"
  mv "$3.tmp" "$3"
  rm -rf "$work"
}

package 1 30 "$bundle/js.zip"
package 2 30 "$out/updates/js_2.zip"
