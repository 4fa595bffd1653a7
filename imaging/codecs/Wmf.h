// The metafile reader's entry points, also used for the metafile preview of an EPS file.
#pragma once

#include "imaging/codecs/pcodecs.h"

namespace imaging {

int IdentifyWmf(ByteView data);
int ReadWmfHeader(ByteView data, ImageInfo* info);
int DecodeWmf(ByteView data, const DecodeOptions& options, Raster* out);

}  // namespace imaging
