#!/usr/bin/env bash
# Times whole conversions of the library-backed codecs (JPEG, TIFF, CALS, GIF, PNG, WebP) side by side
# with peer tools, on one core, on a large picture. Each figure is the best of N runs in seconds.
#   bench/codecs_compare.sh [BUILD_DIR] [WORK_DIR]
# Needs: netpbm, ImageMagick, libjpeg-turbo-progs, libtiff-tools, webp, libvips-tools.
set -euo pipefail

build=${1:-build}
work=${2:-/tmp/tessaran-codec-bench}
runs=${RUNS:-5}
core=${CORE:-2}
cli=$(realpath "$build/tessaran-cli")
mkdir -p "$work"
cd "$work"

best() {  # best LABEL COMMAND...: best wall time of $runs runs on one core
  local label=$1 bestt=
  shift
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    taskset -c "$core" bash -c "$*" >/dev/null 2>&1
    t1=$(date +%s.%N)
    bestt=$(echo "$t1 - $t0" | bc | awk -v b="$bestt" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  printf '  %-44s %8.3f s\n' "$label" "$bestt"
  eval "T_${label//[^A-Za-z0-9]/_}=$bestt"
}

ratio() { echo "$1 / $2" | bc -l | xargs printf '  ratio %-38s %6.2f\n' "$3"; }

# Inputs: a 6000 x 4000 photograph-like picture in each form.
if [ ! -f big.ppm ]; then
  echo "making big.ppm (takes a minute)"
  convert -size 6000x4000 -seed 3 plasma:fractal -depth 8 big.ppm
fi
[ -f big.bmp ] || convert big.ppm bmp3:big.bmp
[ -f big.jpg ] || cjpeg -quality 90 big.ppm > big.jpg
[ -f big.tif ] || convert big.ppm -compress none big.tif
[ -f big.png ] || pnmtopng big.ppm > big.png
[ -f big.webp ] || cwebp -quiet big.ppm -o big.webp
[ -f big8.bmp ] || convert big.ppm -colors 256 -type palette bmp3:big8.bmp
[ -f big8.ppm ] || convert big8.bmp -depth 8 big8.ppm
[ -f big8.gif ] || convert big8.bmp big8.gif
[ -f big1.bmp ] || convert big.ppm -monochrome -type bilevel bmp3:big1.bmp
[ -f big1.pbm ] || convert big1.bmp big1.pbm
[ -f big1.tif ] || convert big1.pbm -compress none big1.tif
[ -f big1g4.tif ] || tiffcp -c g4 big1.tif big1g4.tif
[ -f big1lzw.tif ] || tiffcp -c lzw big1.tif big1lzw.tif
[ -f big1.cal ] || convert big1.pbm cals:big1.cal

echo "copy baseline"
best "cp bmp" "cp big.bmp o.bmp"

echo "JPEG read (to BMP)"
best "tessaran jpg-bmp" "$cli convert big.jpg o.bmp --format 1"
best "djpeg -bmp" "djpeg -bmp big.jpg > o.bmp"
ratio "$T_tessaran_jpg_bmp" "$T_djpeg__bmp" "tessaran / djpeg"
echo "JPEG thumbnail 78x58"
best "tessaran --size 78x58" "$cli convert big.jpg o.bmp --format 1 --size 78x58"
best "djpeg -scale 1/8 -bmp" "djpeg -scale 1/8 -bmp big.jpg > o.bmp"
best "vipsthumbnail -s 78x58" "vipsthumbnail big.jpg -s 78x58 -o o-thumb.jpg"
ratio "$T_tessaran___size_78x58" "$T_djpeg__scale_1_8__bmp" "tessaran / djpeg 1/8"
ratio "$T_tessaran___size_78x58" "$T_vipsthumbnail__s_78x58" "tessaran / vipsthumbnail"
echo "JPEG write (from BMP, quality 75)"
best "tessaran bmp-jpg" "$cli convert big.bmp o.jpg --format 13"
best "cjpeg -quality 75 bmp" "cjpeg -quality 75 big.bmp > o.jpg"
ratio "$T_tessaran_bmp_jpg" "$T_cjpeg__quality_75_bmp" "tessaran / cjpeg"

echo "TIFF 24-bit uncompressed read"
best "tessaran tif-bmp" "$cli convert big.tif o.bmp --format 1"
best "tifftopnm" "tifftopnm big.tif > o.ppm"
best "vips copy tif-v" "vips copy big.tif o.v"
echo "TIFF 24-bit uncompressed write"
best "tessaran bmp-tif" "$cli convert big.bmp o.tif --format 0"
best "pnmtotiff" "pnmtotiff big.ppm > o.tif"
best "tiffcp" "tiffcp -c none big.tif o.tif"
best "vips copy ppm-tif" "vips copy big.ppm o.tif"
echo "TIFF 1-bit G4 read / write"
best "tessaran g4-bmp" "$cli convert big1g4.tif o.bmp --format 1"
best "tifftopnm g4" "tifftopnm big1g4.tif > o.pbm"
best "tessaran bmp-g4" "$cli convert big1.bmp o.tif --format 10"
best "tiffcp -c g4" "tiffcp -c g4 big1.tif o.tif"
best "pnmtotiff -g4" "pnmtotiff -g4 big1.pbm > o.tif"
echo "TIFF 1-bit LZW read / write"
best "tessaran lzw1-bmp" "$cli convert big1lzw.tif o.bmp --format 1"
best "tifftopnm lzw1" "tifftopnm big1lzw.tif > o.pbm"
best "tessaran bmp-lzw1" "$cli convert big1.bmp o.tif --format 9"
best "tiffcp -c lzw" "tiffcp -c lzw big1.tif o.tif"
echo "CALS 1-bit read / write"
best "tessaran cal-bmp" "$cli convert big1.cal o.bmp --format 1"
best "convert cal-pbm" "convert big1.cal o.pbm"
best "tessaran bmp-cal" "$cli convert big1.bmp o.cal --format 18"
best "convert pbm-cal" "convert big1.pbm cals:o.cal"
echo "GIF 8-bit read / write"
best "tessaran gif-bmp" "$cli convert big8.gif o.bmp --format 1"
best "giftopnm" "giftopnm big8.gif > o.ppm"
best "convert gif-bmp" "convert big8.gif bmp3:o.bmp"
best "tessaran bmp-gif" "$cli convert big8.bmp o.gif --format 4"
best "pamtogif" "pamtogif big8.ppm > o.gif"
best "convert bmp-gif" "convert big8.bmp o.gif"
echo "PNG 24-bit read / write"
best "tessaran png-bmp" "$cli convert big.png o.bmp --format 1"
best "pngtopnm" "pngtopnm big.png > o.ppm"
best "vips copy png-v" "vips copy big.png o.v"
best "tessaran bmp-png" "$cli convert big.bmp o.png --format 43"
best "pnmtopng" "pnmtopng big.ppm > o.png"
best "vips copy ppm-png" "vips copy big.ppm o.png"
echo "WebP read / write (quality 75)"
best "tessaran webp-bmp" "$cli convert big.webp o.bmp --format 1"
best "dwebp -bmp" "dwebp big.webp -bmp -o o.bmp"
best "tessaran bmp-webp" "$cli convert big.bmp o.webp --format 44"
best "cwebp" "cwebp -quiet big.ppm -o o.webp"
