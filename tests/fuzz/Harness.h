// The fuzz harness shared by the libFuzzer targets and the replay tool: one input through the readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/codecs/pcodecs.h"

namespace fuzzing {

// Pixel budget for fuzzing: larger images are refused by the readers' own size check, so the fuzzer
// spends its time parsing rather than allocating.
constexpr int64_t kPixelBudget = int64_t(1) << 18;

// Once per process: sets the pixel budget.
void Setup();

// The reader with this name (case-insensitive), or null.
const imaging::Reader* FindReader(const char* name);

// One file through one reader: identify, and when it claims the data, readHeader and decode without
// and with a target size taken from the file's last byte, its row source band by band, and the file
// cut short (the truncation rule: refused, or the declared size with kOk or kPartial). Aborts on a
// broken promise of the reader.
void RunReader(const imaging::Reader& reader, imaging::ByteView file);

// One file through the public loaders: memory (identification and decode) and packed DIB.
void RunLoaders(imaging::ByteView file);

// The generic target's input: the first byte picks a reader from the table (modulo its size),
// the rest is the file. Returns the index picked, or -1 for an empty input.
int RunGeneric(imaging::ByteView input);

// The per-reader target's input: the whole input is the file.
void RunNamed(const imaging::Reader& reader, imaging::ByteView input);

// The Exif target's input: an Exif block (from its TIFF header on) through the camera-tag reader and
// the orientation look-up, and as a JPEG's APP1 segment through the load.
void RunExif(imaging::ByteView input);

}  // namespace fuzzing
