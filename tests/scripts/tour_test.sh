#!/usr/bin/env bash
# The tour on one example: talma assembles it with no errors, hex2bin makes
# the image, quorra lists it, vendrik regenerates its source, talma
# reassembles that, and the two images must agree byte for byte.
#   TALMA=... QUORRA=... VENDRIK=... HEX2BIN=... tour_test.sh SOURCE_DIR EXAMPLE.asm
set -euo pipefail
top=$1 example=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$top/tools/demo" --no-build --quiet --out "$tmp" "$example"
