// A photograph's camera tags (Exif), for the properties window: what the file says, unformatted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imaging {

struct PhotoTags {
  int orientation = 0;  // 1 to 8; 0: no tag
  std::string make, model, lens;
  std::string dateTaken;                      // as stored, "YYYY:MM:DD HH:MM:SS"
  uint32_t exposureNum = 0, exposureDen = 0;  // seconds as a fraction; den 0: absent
  double fNumber = 0;                         // 0: absent
  double focalLength = 0;                     // millimetres; 0: absent
  int iso = 0;                                // 0: absent
  bool hasGps = false;                        // latitude and longitude in degrees, north and east positive
  double latitude = 0, longitude = 0;
  bool hasAltitude = false;  // metres above sea level
  double altitude = 0;

  bool empty() const {
    return make.empty() && model.empty() && lens.empty() && dateTaken.empty() && exposureDen == 0 && fNumber == 0 &&
           focalLength == 0 && iso == 0 && !hasGps;
  }
};

// The tags of an Exif block (a TIFF structure from its byte-order mark on). Anything out of bounds or
// malformed is skipped; false when the block is not a TIFF structure at all.
bool ParseExif(const uint8_t* data, size_t size, PhotoTags* tags);

// The camera tags of a picture file (JPEG, PNG, TIFF, WebP and any reader that reports them). kOk with
// empty tags for a picture without any; a negative status for a file that cannot be read or is no picture.
int PhotoTagsOfPath(const char* path, PhotoTags* tags);

}  // namespace imaging
