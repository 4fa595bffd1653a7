#!/usr/bin/env bash
# Resizing a 24-megapixel photograph to 1920 x 1280, ours beside ImageMagick's -resize, one core each,
# whole jobs (read BMP, resize, write BMP). Usage: bench/geometry_peer.sh GEOMETRY_BENCH [RUNS]
set -euo pipefail
bench=${1:?path to the geometry_bench program}
runs=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A photograph-like picture: smooth colour shapes with fine noise.
convert -size 600x400 plasma:fractal -seed 1 -blur 0x2 -resize '6000x4000!' -attenuate 0.3 +noise Gaussian \
  -type TrueColor bmp3:"$dir/photo.bmp"

echo "ImageMagick, one thread, convert photo.bmp -resize 1920x1280! out.bmp:"
for _ in $(seq "$runs"); do
  MAGICK_THREAD_LIMIT=1 /usr/bin/time -f "  %e s" convert -limit thread 1 "$dir/photo.bmp" -resize '1920x1280!' "$dir/im.bmp"
done
echo "ImageMagick, one thread, read and write only:"
MAGICK_THREAD_LIMIT=1 /usr/bin/time -f "  %e s" convert -limit thread 1 "$dir/photo.bmp" "$dir/copy.bmp"
echo "Tessaran, one thread, the same job:"
TESSARAN_BENCH_BMP="$dir/photo.bmp" "$bench" --benchmark_filter=BM_ResizeFileTo1920 \
  --benchmark_repetitions="$runs" 2>/dev/null | grep BM_
