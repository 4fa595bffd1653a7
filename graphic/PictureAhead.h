// The next picture of a folder decoded on a worker thread while the current one is looked at.
#pragma once

#include <future>
#include <string>
#include <vector>

#include "platform/Memory.h"

// A decoded picture as it crosses from the worker to the interface thread: a value, owning its block.
struct CDecodedPicture {
  std::string path;
  GlobalBlock dib;  // the packed DIB; empty when the file could not be decoded
  int format = -1;  // the library's format id
  bool partial = false;  // the file ended early: the rows it held, the rest empty
};

// Decodes a file the way opening a graphic does (identify, then the whole picture without the
// library's lock).
CDecodedPicture DecodePicture(const std::string& path);

class CPictureAhead {
 public:
  CPictureAhead() = default;
  ~CPictureAhead();
  CPictureAhead(const CPictureAhead&) = delete;
  CPictureAhead& operator=(const CPictureAhead&) = delete;

  // Starts decoding `path` unless it is already the one under way; a different one asked before is
  // dropped.
  void Request(const std::string& path);
  // The picture of `path` when it is the one asked for (waiting for the worker to finish it), else
  // an empty picture: the caller decodes it itself.
  CDecodedPicture Take(const std::string& path);
  // Drops what is under way (the folder or the position changed).
  void Discard();
  const std::string& Pending() const { return m_path; }
  // Whether the picture asked for is decoded and waiting.
  bool PendingReady() const;

 private:
  void Reap(bool wait);

  std::string m_path;
  std::future<CDecodedPicture> m_future;
  // Dropped decodes still running; finished ones are freed at the next request.
  std::vector<std::future<CDecodedPicture>> m_dropped;
};
