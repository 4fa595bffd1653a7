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

# race TITLE LABEL CMD [LABEL CMD]...: runs the commands in turn, $runs rounds, so a change in the
# machine's load hits all of them alike; prints each one's best wall time and, for the first (ours),
# its ratio to the fastest of the others.
race() {
  local title=$1
  shift
  local -a labels cmds best
  while [ $# -gt 0 ]; do
    labels+=("$1")
    cmds+=("$2")
    best+=("")
    shift 2
  done
  echo "$title"
  for _ in $(seq "$runs"); do
    for i in "${!cmds[@]}"; do
      local t0 t1 t
      t0=$(date +%s.%N)
      taskset -c "$core" bash -c "${cmds[$i]}" >/dev/null 2>&1
      t1=$(date +%s.%N)
      t=$(echo "$t1 - $t0" | bc)
      if [ -z "${best[$i]}" ] || [ "$(echo "$t < ${best[$i]}" | bc)" = 1 ]; then best[$i]=$t; fi
    done
  done
  local fastest=
  for i in "${!cmds[@]}"; do
    printf '  %-40s %8.3f s\n' "${labels[$i]}" "${best[$i]}"
    if [ "$i" -gt 0 ] && { [ -z "$fastest" ] || [ "$(echo "${best[$i]} < $fastest" | bc)" = 1 ]; }; then fastest=${best[$i]}; fi
  done
  [ -n "$fastest" ] && printf '  %-40s %8.2f\n' "ratio ours / fastest peer" "$(echo "${best[0]} / $fastest" | bc -l)"
}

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

race "baselines: copying the bytes, and our own BMP read + write (part of every conversion below)" \
  "tessaran bmp-bmp" "$cli convert big.bmp o.bmp --format 1" "cp" "cp big.bmp o.bmp"

race "JPEG read (to BMP)" "tessaran jpg-bmp" "$cli convert big.jpg o.bmp --format 1" \
  "djpeg -bmp" "djpeg -bmp big.jpg > o.bmp"
race "JPEG thumbnail 78x58 against djpeg 1/8" "tessaran --decode-size 78x58" "$cli convert big.jpg o.bmp --format 1 --decode-size 78x58" \
  "djpeg -scale 1/8 -bmp" "djpeg -scale 1/8 -bmp big.jpg > o.bmp"
race "JPEG thumbnail 78x58 against vipsthumbnail" "tessaran --decode-size 78x58" "$cli convert big.jpg o.bmp --format 1 --decode-size 78x58" \
  "vipsthumbnail -s 78x58" "vipsthumbnail big.jpg -s 78x58 -o o-thumb.jpg"
race "JPEG write (from BMP, quality 75)" "tessaran bmp-jpg" "$cli convert big.bmp o.jpg --format 13" \
  "cjpeg -quality 75 (BMP in)" "cjpeg -quality 75 big.bmp > o.jpg"

race "TIFF 24-bit uncompressed read" "tessaran tif-bmp" "$cli convert big.tif o.bmp --format 1" \
  "tifftopnm" "tifftopnm big.tif > o.ppm" "vips copy tif-v" "vips copy big.tif o.v" \
  "convert tif-bmp" "convert big.tif bmp3:o.bmp"
race "TIFF 24-bit uncompressed write (peers that read BMP)" "tessaran bmp-tif" "$cli convert big.bmp o.tif --format 0" \
  "convert bmp-tif" "convert big.bmp -compress none o.tif"
race "TIFF 24-bit uncompressed write (peers from PPM or TIFF)" "tessaran bmp-tif" "$cli convert big.bmp o.tif --format 0" \
  "pnmtotiff" "pnmtotiff big.ppm > o.tif" "vips copy ppm-tif" "vips copy big.ppm o.tif" \
  "tiffcp" "tiffcp -c none big.tif o.tif"
race "TIFF 1-bit G4 read" "tessaran g4-bmp" "$cli convert big1g4.tif o.bmp --format 1" \
  "tifftopnm" "tifftopnm big1g4.tif > o.pbm" "tiffcp -c none" "tiffcp -c none big1g4.tif o.tif"
race "TIFF 1-bit G4 write" "tessaran bmp-g4" "$cli convert big1.bmp o.tif --format 10" \
  "tiffcp -c g4" "tiffcp -c g4 big1.tif o.tif" "pnmtotiff -g4" "pnmtotiff -g4 big1.pbm > o.tif"
race "TIFF 1-bit LZW read" "tessaran lzw1-bmp" "$cli convert big1lzw.tif o.bmp --format 1" \
  "tifftopnm" "tifftopnm big1lzw.tif > o.pbm" "tiffcp -c none" "tiffcp -c none big1lzw.tif o.tif"
race "TIFF 1-bit LZW write" "tessaran bmp-lzw1" "$cli convert big1.bmp o.tif --format 9" \
  "tiffcp -c lzw" "tiffcp -c lzw big1.tif o.tif"
race "CALS 1-bit read" "tessaran cal-bmp" "$cli convert big1.cal o.bmp --format 1" "convert cal-pbm" "convert big1.cal o.pbm"
race "CALS 1-bit write" "tessaran bmp-cal" "$cli convert big1.bmp o.cal --format 18" \
  "convert pbm-cal" "convert big1.pbm cals:o.cal"
race "GIF 8-bit read" "tessaran gif-bmp" "$cli convert big8.gif o.bmp --format 1" \
  "giftopnm" "giftopnm big8.gif > o.ppm" "convert gif-bmp" "convert big8.gif bmp3:o.bmp"
race "GIF 8-bit write" "tessaran bmp-gif" "$cli convert big8.bmp o.gif --format 4" \
  "pamtogif" "pamtogif big8.ppm > o.gif" "convert bmp-gif" "convert big8.bmp o.gif"
race "PNG 24-bit read" "tessaran png-bmp" "$cli convert big.png o.bmp --format 1" \
  "pngtopnm" "pngtopnm big.png > o.ppm" "vips copy png-v" "vips copy big.png o.v"
race "PNG 24-bit write" "tessaran bmp-png" "$cli convert big.bmp o.png --format 43" \
  "pnmtopng" "pnmtopng big.ppm > o.png" "vips copy ppm-png" "vips copy big.ppm o.png"
race "WebP read" "tessaran webp-bmp" "$cli convert big.webp o.bmp --format 1" "dwebp -bmp" "dwebp big.webp -bmp -o o.bmp"
race "WebP write (quality 75)" "tessaran bmp-webp" "$cli convert big.bmp o.webp --format 44" "cwebp" "cwebp -quiet big.ppm -o o.webp"
