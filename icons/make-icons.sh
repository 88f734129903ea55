#!/bin/sh
# Regenerates every raster image of the program from icons/velmorant-logo.svg.
# Needs rsvg-convert (Debian librsvg2-bin) and ImageMagick's convert (Debian imagemagick).
# The outputs are committed; the build reads them and never runs this script.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
svg="$here/velmorant-logo.svg"
ui="$root/ui"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# render SIZE OUT: the logo as an 8-bit RGBA PNG of SIZE x SIZE pixels.
# rsvg-convert draws with antialiasing; the PNG32 pass pins the colour type to RGBA
# (ImageMagick would otherwise pick a palette for small images) and drops the
# timestamp chunks so that a rerun yields identical bytes.
render() {
    rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$svg" -o "$work/raw.png"
    convert "$work/raw.png" -strip -define png:exclude-chunks=date,time "PNG32:$2"
}

render 64 "$here/logo-small.png"
render 32 "$here/32x32.png"
render 128 "$here/128x128.png"
render 256 "$here/128x128@2x.png"

render 32 "$ui/favicon.png"
render 512 "$ui/app-icon.png"
render 512 "$ui/velmorant-logo.png"

# The Windows icon carries the sizes the shell and Explorer ask for.
for size in 16 24 32 48 64 128 256; do
    render "$size" "$work/ico-$size.png"
done
convert "$work/ico-16.png" "$work/ico-24.png" "$work/ico-32.png" "$work/ico-48.png" \
    "$work/ico-64.png" "$work/ico-128.png" "$work/ico-256.png" \
    -strip -define png:exclude-chunks=date,time "$here/icon.ico"
