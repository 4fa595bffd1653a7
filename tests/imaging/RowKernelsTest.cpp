// The raw codecs' row kernels against plain loops, at every length around the vector widths and at
// every offset of the first hit, so a wrong tail or a wrong lane shows.
#include "imaging/codecs/RowKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using imaging::DecodePcxLine;
using imaging::FindEqualPair;
using imaging::FindPcxCount;
using imaging::FindPcxToken;

std::vector<uint8_t> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// The kernels come with SSSE3 and without; each test runs on both (the first again where the processor
// lacks SSSE3).
class RowKernels : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { imaging::AllowSsse3(GetParam()); }
  void TearDown() override { imaging::AllowSsse3(true); }
};
INSTANTIATE_TEST_SUITE_P(Builds, RowKernels, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Ssse3" : "Plain"; });

TEST_P(RowKernels, SwapInterleaveAndSplitMatchPlainLoops) {
  for (size_t n = 0; n < 70; ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> src = Noise(3 * n, unsigned(n) + 1);
    std::vector<uint8_t> want(3 * n), got(3 * n + 1, 0xEE);
    for (size_t i = 0; i < n; ++i) want[3 * i] = src[3 * i + 2], want[3 * i + 1] = src[3 * i + 1], want[3 * i + 2] = src[3 * i];
    imaging::SwapRedBlue(src.data(), got.data(), n);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(got[3 * n], 0xEE) << "wrote past the last pixel";
    std::vector<uint8_t> inPlace = src;
    imaging::SwapRedBlue(inPlace.data(), inPlace.data(), n);
    EXPECT_EQ(inPlace, want);

    std::vector<uint8_t> p0(n + 1, 0xEE), p1(n + 1, 0xEE), p2(n + 1, 0xEE);
    imaging::SplitPlanes(src.data(), p0.data(), p1.data(), p2.data(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(p0[i], src[3 * i]);
      ASSERT_EQ(p1[i], src[3 * i + 1]);
      ASSERT_EQ(p2[i], src[3 * i + 2]);
    }
    EXPECT_EQ(p0[n], 0xEE);
    EXPECT_EQ(p2[n], 0xEE);
    std::vector<uint8_t> back(3 * n + 1, 0xEE);
    imaging::InterleavePlanes(p0.data(), p1.data(), p2.data(), back.data(), n);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), back.begin()));
    EXPECT_EQ(back[3 * n], 0xEE);
  }
}

// Plain forms of the scans.
size_t PlainCount(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] < 0xC0) ++i;
  return i;
}
size_t PlainToken(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0xC0 || (i + 1 < n && p[i] == p[i + 1])) return i;
  return n;
}
size_t PlainPair(const uint8_t* s, size_t bpp, size_t from, size_t to) {
  for (size_t j = from; j < to; ++j)
    if (std::memcmp(s + j * bpp, s + (j + 1) * bpp, bpp) == 0) return j;
  return to;
}

TEST_P(RowKernels, ScansFindTheFirstHitAtEveryPosition) {
  // Bytes below 0xC0 with no two neighbours equal, then one hit planted at each position.
  for (size_t n = 1; n < 60; ++n) {
    std::vector<uint8_t> clean(n + 1);
    for (size_t i = 0; i < clean.size(); ++i) clean[i] = uint8_t((i * 7) % 0xB0);
    for (size_t at = 0; at <= n; ++at) {
      SCOPED_TRACE(testing::Message() << "n " << n << " hit " << at);
      std::vector<uint8_t> v = clean;
      if (at < n) v[at] = 0xC3;
      EXPECT_EQ(FindPcxCount(v.data(), n), PlainCount(v.data(), n));
      EXPECT_EQ(FindPcxToken(v.data(), n), PlainToken(v.data(), n));
      v = clean;
      if (at + 1 < n) v[at + 1] = v[at];  // a pair of equal bytes
      EXPECT_EQ(FindPcxToken(v.data(), n), PlainToken(v.data(), n));
      EXPECT_EQ(FindEqualPair(v.data(), 1, 0, n - 1), PlainPair(v.data(), 1, 0, n - 1));
    }
  }
}

TEST_P(RowKernels, EqualPixelPairsOfThreeBytes) {
  // Pixels that differ from their neighbour in one byte only must not count; equal ones must.
  for (size_t n = 2; n < 40; ++n) {
    std::vector<uint8_t> clean(3 * n);
    for (size_t j = 0; j < n; ++j) clean[3 * j] = clean[3 * j + 1] = clean[3 * j + 2] = uint8_t(j % 2);
    for (size_t j = 0; j < n; ++j) clean[3 * j + j % 3] = uint8_t(100 + j);  // neighbours always differ
    for (size_t at = 0; at + 1 < n; ++at) {
      for (int partial = 0; partial < 2; ++partial) {
        SCOPED_TRACE(testing::Message() << "n " << n << " pair at " << at << " partial " << partial);
        std::vector<uint8_t> v = clean;
        std::memcpy(&v[3 * (at + 1)], &v[3 * at], 3);
        if (partial) v[3 * (at + 1) + size_t(at % 3)] ^= 1;
        for (size_t from = 0; from < n - 1; from += 3)
          EXPECT_EQ(FindEqualPair(v.data(), 3, from, n - 1), PlainPair(v.data(), 3, from, n - 1));
      }
    }
  }
}

// The PCX line decoder against a byte-at-a-time one, on streams of plain bytes, count pairs (zero,
// short, long, running across lines) and cut ends.
struct PlainPcx {
  size_t pos = 0, left = 0;
  uint8_t value = 0;
  bool next(const std::vector<uint8_t>& d, uint8_t* line, size_t n) {
    for (size_t i = 0; i < n;) {
      if (left) {
        line[i++] = value, --left;
        continue;
      }
      if (pos >= d.size()) return false;
      if (d[pos] < 0xC0) {
        line[i++] = d[pos++];
        continue;
      }
      if (pos + 1 >= d.size()) return false;
      left = d[pos] & 0x3F, value = d[pos + 1], pos += 2;
    }
    return true;
  }
};

// Decodes all of `data` in lines of n bytes both ways, and compares every line and where each stops.
void ExpectSamePcxLines(const std::vector<uint8_t>& data, size_t n) {
  PlainPcx plain;
  imaging::PcxRunState state;
  std::vector<uint8_t> want(n), got(n + 64);
  for (size_t y = 0;; ++y) {
    SCOPED_TRACE(testing::Message() << "line " << y << " of " << n << " bytes");
    const bool a = plain.next(data, want.data(), n);
    const bool b = DecodePcxLine(data.data(), data.size(), &state, got.data(), n);
    ASSERT_EQ(a, b);
    if (!a) break;
    ASSERT_EQ(0, std::memcmp(want.data(), got.data(), n));
    ASSERT_EQ(plain.pos, state.pos);
    ASSERT_EQ(plain.left, state.left);
  }
}

TEST_P(RowKernels, PcxLinesMatchAPlainDecoder) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<uint8_t> data;
    const int counts = int(rng() % 4);  // how often count pairs come: never to nearly always
    while (data.size() < 1500) {
      if (counts && rng() % (5 - counts) == 0) {
        data.push_back(uint8_t(0xC0 | rng() % 64));
        data.push_back(uint8_t(rng()));
      } else {
        data.push_back(uint8_t(rng() % 0xC0));
      }
    }
    data.resize(data.size() - rng() % 3);  // sometimes a count byte without its value
    ExpectSamePcxLines(data, 1 + rng() % 150);
  }
}

// A photograph's coding: mostly literals, 0xC1 and 0xC2 pairs (values of either half, also ones
// that look like count bytes), a longer run now and then. One pair is planted after every number of
// literals, so it falls on each byte of a data block, across a block's end, and lines end just
// before, on and after it.
std::vector<uint8_t> PhotoPcx(std::mt19937& rng, size_t literalsFirst, uint8_t planted, size_t size) {
  std::vector<uint8_t> data(literalsFirst);
  for (auto& b : data) b = uint8_t(rng() % 0xC0);
  data.push_back(planted);
  data.push_back(uint8_t(0xC0 + rng() % 64));
  while (data.size() < size) {
    const unsigned r = rng() % 64;
    if (r < 16) {
      data.push_back(0xC1);
      data.push_back(uint8_t(r < 14 ? 0xC0 + rng() % 64 : rng()));
    } else if (r < 24) {
      data.push_back(0xC2);
      data.push_back(uint8_t(rng()));
    } else if (r == 24) {
      data.push_back(uint8_t(0xC0 | rng() % 64));
      data.push_back(uint8_t(rng()));
    } else {
      data.push_back(uint8_t(rng() % 0xC0));
    }
  }
  return data;
}

TEST_P(RowKernels, PcxPairsAtEveryBlockAndLinePosition) {
  std::mt19937 rng(23);
  for (const uint8_t planted : {0xC1, 0xC2}) {
    for (size_t at = 0; at < 200; ++at) {
      SCOPED_TRACE(testing::Message() << "pair " << int(planted) << " after " << at << " literals");
      const std::vector<uint8_t> data = PhotoPcx(rng, at, planted, 900 + rng() % 4);
      for (const size_t n : {at, at + 1, at + 2, size_t(63), size_t(64), size_t(65), size_t(127), size_t(128),
                             size_t(129), size_t(1 + rng() % 400)})
        if (n > 0) ExpectSamePcxLines(data, n);
    }
  }
}

// The PCX plane coder against a byte-at-a-time one, on planes of stretches, runs of every length
// (also past 63) and bytes that look like count bytes.
std::vector<uint8_t> PlainPcxPlane(const std::vector<uint8_t>& src) {
  std::vector<uint8_t> out;
  const size_t n = src.size();
  for (size_t i = 0; i < n;) {
    const uint8_t v = src[i];
    size_t j = i + 1;
    while (j < n && j < i + 63 && src[j] == v) ++j;
    if (j - i > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | (j - i)));
    out.push_back(v);
    i = j;
  }
  return out;
}

TEST_P(RowKernels, PcxPlanesMatchAPlainCoder) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<uint8_t> src;
    const size_t n = rng() % 700;
    while (src.size() < n) {
      const uint8_t v = uint8_t(rng() % 3 == 0 ? 0xC0 + rng() % 64 : rng() % 0xC0);
      const size_t run = rng() % 4 == 0 ? 1 + rng() % 140 : 1;
      src.insert(src.end(), std::min(run, n - src.size()), v);
    }
    std::vector<uint8_t> got(2 * n + 64);
    const size_t size = size_t(imaging::EncodePcxPlane(src.data(), n, got.data()) - got.data());
    got.resize(size);
    EXPECT_EQ(got, PlainPcxPlane(src));
  }
}

// Photograph-like planes: noise (a quarter of it ≥ 0xC0, equal neighbours now and then) with a byte
// that looks like a count byte, a pair, or a run of 63 or 64 planted at every position, so each falls
// on every byte of a block, across block ends and at the plane's end.
TEST_P(RowKernels, PcxPlanesOfNoiseWithPlantedTokens) {
  std::mt19937 rng(9);
  for (size_t at = 0; at < 300; ++at) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "at " << at << " kind " << kind);
      const size_t n = 128 + rng() % 260;
      std::vector<uint8_t> src(n);
      for (auto& b : src) b = uint8_t(rng());
      const size_t len = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 63 : 64;
      const uint8_t v = uint8_t(kind == 0 ? 0xC0 + rng() % 64 : rng());
      for (size_t k = at; k < std::min(n, at + len); ++k) src[k] = v;
      std::vector<uint8_t> got(2 * n + 64);
      got.resize(size_t(imaging::EncodePcxPlane(src.data(), n, got.data()) - got.data()));
      ASSERT_EQ(got, PlainPcxPlane(src));
    }
  }
}

}  // namespace
