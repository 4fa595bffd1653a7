// Status codes of the imaging library: 0 or more is success, negative values are errors.
#pragma once

namespace imaging {

enum Status : int {
  kOk = 0,
  // A load that kept the rows its file held: the picture is good, the rest of it empty. A handle's
  // load status (LoadStatusOf); the load itself returns the handle as for any success.
  kPartial = 2,            // "The file '%1' ends early; the rest of the picture is empty."
  kErrNoMemory = -1,       // "Out of memory."
  kErrNotFound = -2,       // "File not found."
  kErrCorrupt = -3,        // "File is corrupt."
  kErrCreate = -6,         // "Can't create file."
  kErrFormat = -7,         // "Format not allowed."
  kErrDiskFull = -9,       // "Disk is full."
  kErrPage = -11,          // "Page not found."
  kErrRead = -12,          // "Disk read error."
  kErrHandle = -13,        // "Bad image handle."
  kErrNotAFile = -14,      // "'%1' is not a file." (a device, a FIFO, a socket, a folder)
  kErrDepth = -21,         // "Image type does not support color depth."
  kErrPaletteImage = -22,  // "Operation will not work on palette images."
  kErrColorDepth = -100,   // "Operation will not work on this color depth." (also any exception)
};

}  // namespace imaging
