#!/usr/bin/env bash
# Makes the application icons from icons/icon.svg: the PNGs, the macOS icon set (icon.icns), the
# Windows icon (icon.ico), and the page's copy of the picture. Needs rsvg-convert (librsvg2-bin).
# The outputs are committed; run this after changing the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
svg=icons/icon.svg
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$svg" --output "$2"; }

render 32 icons/32x32.png
render 128 icons/128x128.png
render 256 icons/128x128@2x.png
cp "$svg" page/public/orvessa.svg

# Big- and little-endian 32- and 16-bit numbers as raw bytes.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
size_of() { stat -c %s "$1"; }

# icon.icns: PNG-encoded members, each a four-letter type, its length with the 8-byte header,
# then the PNG.
icns_types=(icp4 icp5 icp6 ic07 ic08 ic09 ic10 ic11 ic12 ic13 ic14)
icns_sizes=(16 32 64 128 256 512 1024 32 64 256 512)
body="$work/icns-body"
: >"$body"
for i in "${!icns_types[@]}"; do
  png="$work/icns-${icns_types[$i]}.png"
  render "${icns_sizes[$i]}" "$png"
  { printf '%s' "${icns_types[$i]}"; be32 $(($(size_of "$png") + 8)); cat "$png"; } >>"$body"
done
{ printf 'icns'; be32 $(($(size_of "$body") + 8)); cat "$body"; } >icons/icon.icns

# icon.ico: a directory of PNG-encoded images (Windows Vista and later read PNG members).
ico_sizes=(16 24 32 48 64 128 256)
count=${#ico_sizes[@]}
offset=$((6 + 16 * count))
directory="$work/ico-directory"
images="$work/ico-images"
: >"$directory"
: >"$images"
for size in "${ico_sizes[@]}"; do
  png="$work/ico-$size.png"
  render "$size" "$png"
  length=$(size_of "$png")
  side=$((size == 256 ? 0 : size))  # 0 stands for 256
  {
    printf "\\x$(printf %02x "$side")\\x$(printf %02x "$side")\\x00\\x00"
    le16 1; le16 32; le32 "$length"; le32 "$offset"
  } >>"$directory"
  cat "$png" >>"$images"
  offset=$((offset + length))
done
{ le16 0; le16 1; le16 "$count"; cat "$directory" "$images"; } >icons/icon.ico

ls -l icons
