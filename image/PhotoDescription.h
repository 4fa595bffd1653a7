// A photograph's camera tags as the properties window shows them, one text per row; a row the file
// has nothing for is empty.
#pragma once

#include <string>

#include "imaging/PhotoTags.h"

struct PhotoDescription {
  std::string camera;  // "Canon EOS R5": the make, unless the model names it already, and the model
  std::string lens;
  std::string exposure;   // "1/250 s, f/5.6, ISO 200, 35 mm": the parts the file has
  std::string dateTaken;  // "2024-05-06 07:08:09"
  std::string position;   // "48.858400° N, 2.294500° W, 35.5 m"

  bool empty() const {
    return camera.empty() && lens.empty() && exposure.empty() && dateTaken.empty() && position.empty();
  }
};

PhotoDescription DescribePhoto(const imaging::PhotoTags& tags);
// The description of a picture file's tags; empty for a file without any or one that cannot be read.
PhotoDescription DescribePhotoFile(const std::string& path);
