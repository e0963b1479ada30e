#!/usr/bin/env bash
# Seed inputs for the fuzz targets, one folder per target, made from the samples, the
# real scene files when they are beside the project, and small images of every
# variant the decoders know, drawn here with ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$1
mkdir -p "$out"/{scene,bmp,dib,ppm,tga,dds,jpeg,png,any}

# Scenes: the small samples and the real files (the large sample would slow every run).
for f in "$here"/samples/*.3ds; do
  [ "$(stat -c %s "$f")" -lt 100000 ] && cp "$f" "$out/scene/"
done
real="$here/../shared/real-3ds"
if [ -d "$real" ]; then
  for f in "$real"/*.3ds "$real"/*.3DS; do [ -e "$f" ] && cp "$f" "$out/scene/"; done
fi

im() { convert -size 13x7 "gradient:red-blue" -seed 1 "$@"; }
im "BMP3:$out/bmp/rgb24.bmp"
im -type palette -colors 16 "BMP3:$out/bmp/pal4.bmp"
im -type palette -colors 200 "BMP3:$out/bmp/pal8.bmp"
im -type palette -colors 200 -compress RLE "BMP3:$out/bmp/rle8.bmp"
im -monochrome "BMP3:$out/bmp/mono.bmp"
im -alpha set -channel A -evaluate set 50% +channel "BMP:$out/bmp/argb.bmp"
im -define bmp:subtype=RGB565 "BMP:$out/bmp/rgb565.bmp"
for f in "$out"/bmp/*.bmp; do tail -c +15 "$f" > "$out/dib/$(basename "${f%.bmp}").dib"; done
im -compress none "$out/ppm/plain.ppm"
im "$out/ppm/raw.ppm"
im -depth 16 "$out/ppm/raw16.ppm"
im "$out/tga/rgb.tga"
im -compress RLE "$out/tga/rle.tga"
im -alpha set -channel A -evaluate set 50% +channel -compress RLE "$out/tga/rgba_rle.tga"
im -type palette -colors 16 "$out/tga/mapped.tga"
im -colorspace gray "$out/tga/grey.tga"
for c in dxt1 dxt3 dxt5 none; do
  im -define dds:compression=$c -define dds:mipmaps=3 "$out/dds/$c.dds"
done
im -quality 80 "$out/jpeg/colour.jpg"
im -colorspace gray -quality 80 "$out/jpeg/grey.jpg"
im -interlace JPEG -quality 60 "$out/jpeg/progressive.jpg"
im "PNG24:$out/png/rgb.png"
im -alpha set -channel A -evaluate set 50% +channel "PNG32:$out/png/rgba.png"
im -type palette -colors 16 "PNG8:$out/png/palette.png"
im -colorspace gray -depth 16 "$out/png/grey16.png"
for f in "$here"/samples/*.png; do cp "$f" "$out/png/"; done
for d in bmp dib ppm tga dds jpeg png; do cp "$out/$d"/* "$out/any/"; done
