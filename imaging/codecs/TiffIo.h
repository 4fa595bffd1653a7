// libtiff on memory: a TIFF opened on a byte view for reading or on a growing buffer for writing.
// Shared by the TIFF and CALS codecs.
#pragma once

#include <tiffio.h>

#include "imaging/codecs/pcodecs.h"

namespace imaging {

// A memory stream libtiff reads from or writes to; `out` is null for reading.
struct TiffStream {
  ByteView in;
  Bytes* out = nullptr;
  uint64_t pos = 0;
  bool ended = false;  // a decoder warned that its data ended early (the fax codecs fill the rest in)
};

// Opens a TIFF (mode "r" or "w") on the stream; errors and warnings are kept quiet and large single
// allocations refused. Null on failure. The stream must outlive the handle.
TIFF* OpenTiff(TiffStream* stream, const char* mode);

// Closes the handle (null is fine) on scope exit.
struct TiffCloser {
  TIFF* tif;
  ~TiffCloser() {
    if (tif) TIFFClose(tif);
  }
};

}  // namespace imaging
