// Shared checks for the raster codec tests: our file read by a peer, a peer's file read by us, and
// damaged files. Peer commands are templates with {in} and {out} standing for file paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Peer.h"
#include "imaging/codecs/pcodecs.h"

namespace testpeer {

inline std::string Fill(std::string command, const std::string& in, const std::string& out) {
  for (size_t at; (at = command.find("{in}")) != std::string::npos;) command.replace(at, 4, in);
  for (size_t at; (at = command.find("{out}")) != std::string::npos;) command.replace(at, 5, out);
  return command;
}

// Runs a peer command; grouped so that its messages reach the log, not a redirected output file.
inline bool RunPeer(const std::string& command) { return Shell("{ " + command + "; }"); }

// Encodes `image` in `format`, then checks that we identify and read it back unchanged and that
// `peerToPnm` (a command turning {in} into a netpbm file {out}) sees the same pixels.
inline ::testing::AssertionResult WeWritePeerReads(const imaging::Raster& image, int format, int identifiedAs,
                                                   const std::string& peerToPnm) {
  TempDir dir;
  const std::string file = dir.path("ours.img"), pnm = dir.path("peer.pnm");
  if (int s = EncodeFile(image, format, file); s != 0) return ::testing::AssertionFailure() << "encode gave " << s;
  Rgb ours, peer;
  int got = -1, bits = 0;
  if (auto r = DecodeFile(file, &ours, &got, &bits); !r) return r;
  if (got != identifiedAs) return ::testing::AssertionFailure() << "identified as " << got;
  // The header alone gives what the decode gives.
  int w = 0, h = 0, headerBits = 0;
  if (imaging::SizeOfPath(file.c_str(), &w, &h, &headerBits) != identifiedAs || w != ours.width ||
      h != ours.height || headerBits != bits)
    return ::testing::AssertionFailure() << "header says " << w << "x" << h << "x" << headerBits << ", decode "
                                         << ours.width << "x" << ours.height << "x" << bits;
  const Rgb want = ToRgb(image);
  if (auto r = SameRgb(ours, want); !r) return r << " (our read-back)";
  if (!RunPeer(Fill(peerToPnm, file, pnm))) return ::testing::AssertionFailure() << "peer failed: " << peerToPnm;
  if (!ReadPnm(pnm, &peer)) return ::testing::AssertionFailure() << "peer output unreadable";
  if (auto r = SameRgb(peer, want); !r) return r << " (peer " << peerToPnm << ")";
  return ::testing::AssertionSuccess();
}

// Like SameRgb, allowing each sample to differ by `tolerance` (rounding of narrow channels).
inline ::testing::AssertionResult Near(const Rgb& a, const Rgb& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return SameRgb(a, b);
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (std::abs(int(a.pixels[i]) - int(b.pixels[i])) > tolerance)
      return ::testing::AssertionFailure() << "sample " << i << ": " << int(a.pixels[i]) << " vs " << int(b.pixels[i]);
  return ::testing::AssertionSuccess();
}

// Runs `peerWrite` on a PPM of a test picture ({in}) to make a file ({out}), reads it with us and with
// `peerToPnm`, and compares the two decodings.
inline ::testing::AssertionResult PeerWritesWeRead(const Rgb& source, const std::string& peerWrite,
                                                   const std::string& peerToPnm, int identifiedAs,
                                                   int* bits = nullptr, int tolerance = 0) {
  TempDir dir;
  const std::string src = dir.path("src.ppm"), file = dir.path("peer.img"), pnm = dir.path("peer.pnm");
  if (!WritePpm(src, source)) return ::testing::AssertionFailure() << "cannot write source";
  if (!RunPeer(Fill(peerWrite, src, file))) return ::testing::AssertionFailure() << "peer failed: " << peerWrite;
  if (!RunPeer(Fill(peerToPnm, file, pnm))) return ::testing::AssertionFailure() << "peer failed: " << peerToPnm;
  Rgb ours, peer;
  int got = -1, decodedBits = 0;
  if (auto r = DecodeFile(file, &ours, &got, &decodedBits); !r) return r;
  if (bits) *bits = decodedBits;
  if (got != identifiedAs) return ::testing::AssertionFailure() << "identified as " << got;
  int w = 0, h = 0, headerBits = 0;
  if (imaging::SizeOfPath(file.c_str(), &w, &h, &headerBits) != identifiedAs || w != ours.width ||
      h != ours.height || headerBits != decodedBits)
    return ::testing::AssertionFailure() << "header says " << w << "x" << h << "x" << headerBits << ", decode "
                                         << ours.width << "x" << ours.height << "x" << decodedBits;
  if (!ReadPnm(pnm, &peer)) return ::testing::AssertionFailure() << "peer output unreadable";
  return tolerance ? Near(ours, peer, tolerance) : SameRgb(ours, peer);
}

// Grey-level and palette pictures as RGB, the forms most peers write from.
inline Rgb GreyOf(const Rgb& rgb) {
  Rgb g = rgb;
  for (size_t i = 0; i < g.pixels.size(); i += 3) {
    const uint8_t v = uint8_t((g.pixels[i] * 299 + g.pixels[i + 1] * 587 + g.pixels[i + 2] * 114) / 1000);
    g.pixels[i] = g.pixels[i + 1] = g.pixels[i + 2] = v;
  }
  return g;
}

}  // namespace testpeer
