// Transition geometry: the frames of each effect reveal every pixel once and nothing outside.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/Status.h"
#include "imaging/Transitions.h"

namespace {

using imaging::Rect;

struct Coverage {
  std::vector<int> times;   // how often each pixel was revealed
  std::vector<int> frameOf; // the frame that revealed it
  int outside = 0;
};

Coverage PlayAll(int effect, int w, int h) {
  Coverage c{std::vector<int>(size_t(w) * h), std::vector<int>(size_t(w) * h, -1), 0};
  const int n = imaging::TransitionFrameCount(effect, w, h);
  std::vector<Rect> rects;
  for (int f = 0; f < n; ++f) {
    EXPECT_EQ(imaging::TransitionFrame(effect, w, h, f, &rects), 0);
    for (const Rect& r : rects) {
      EXPECT_LT(r.left, r.right);
      EXPECT_LT(r.top, r.bottom);
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          if (x < 0 || y < 0 || x >= w || y >= h) {
            ++c.outside;
            continue;
          }
          ++c.times[size_t(y) * w + x];
          c.frameOf[size_t(y) * w + x] = f;
        }
    }
  }
  return c;
}

TEST(Transitions, EveryEffectRevealsEachPixelOnceAndNothingOutside) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 1}, {1, 40}, {78, 58}, {95, 64}, {640, 480}, {333, 1021}};
  for (int effect = 1; effect <= 10; ++effect)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(::testing::Message() << "effect " << effect << ", " << w << " x " << h);
      const int n = imaging::TransitionFrameCount(effect, w, h);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 25);
      const Coverage c = PlayAll(effect, w, h);
      EXPECT_EQ(c.outside, 0);
      int missed = 0, twice = 0;
      for (int t : c.times) missed += t == 0, twice += t > 1;
      EXPECT_EQ(missed, 0);
      EXPECT_EQ(twice, 0);
    }
}

TEST(Transitions, RevealOrderFollowsTheName) {
  const int w = 200, h = 120;
  auto frame = [](int effect, int x, int y) { return PlayAll(effect, w, h).frameOf[size_t(y) * w + x]; };
  const int last = imaging::TransitionFrameCount(imaging::kTopWipe, w, h) - 1;
  EXPECT_EQ(frame(imaging::kTopWipe, 100, 0), 0);
  EXPECT_EQ(frame(imaging::kTopWipe, 100, h - 1), last);
  EXPECT_EQ(frame(imaging::kBottomWipe, 5, h - 1), 0);
  EXPECT_EQ(frame(imaging::kLeftWipe, 0, 60), 0);
  EXPECT_EQ(frame(imaging::kRightWipe, w - 1, 60), 0);
  EXPECT_EQ(frame(imaging::kRightWipe, 0, 60), last);
  EXPECT_EQ(frame(imaging::kCenter, 7, h / 2), 0);
  EXPECT_EQ(frame(imaging::kCenter, 7, 0), last);
  EXPECT_EQ(frame(imaging::kSquareOut, w / 2, h / 2), 0);
  EXPECT_EQ(frame(imaging::kSquareOut, 0, 0), last);
  // Slats open together: the first row of every slat shows in the first frame.
  EXPECT_EQ(frame(imaging::kBlinds, 3, 0), 0);
  EXPECT_EQ(frame(imaging::kBlinds, 3, 110), 0);
  EXPECT_EQ(frame(imaging::kLouvers, 0, 9), 0);
  EXPECT_EQ(frame(imaging::kLouvers, 187, 9), 0);
  // Zig zag runs the second block row from the right.
  EXPECT_EQ(frame(imaging::kZigZag, 0, 0), 0);
  EXPECT_LT(frame(imaging::kZigZag, w - 1, 12), frame(imaging::kZigZag, 0, 12));
}

TEST(Transitions, AboutHalfASecondAndBadArgumentsRefused) {
  EXPECT_EQ(imaging::TransitionFrameCount(imaging::kBlocks, 1024, 768) * imaging::TransitionFrameMs(), 500);
  std::vector<Rect> rects{{1, 2, 3, 4}};
  EXPECT_EQ(imaging::TransitionFrameCount(0, 10, 10), 0);
  EXPECT_EQ(imaging::TransitionFrameCount(11, 10, 10), 0);
  EXPECT_EQ(imaging::TransitionFrame(11, 10, 10, 0, &rects), imaging::kErrCorrupt);
  EXPECT_EQ(imaging::TransitionFrame(1, 0, 10, 0, &rects), imaging::kErrCorrupt);
  EXPECT_EQ(imaging::TransitionFrame(1, 10, 10, imaging::TransitionFrameCount(1, 10, 10), &rects), imaging::kErrCorrupt);
  EXPECT_EQ(imaging::TransitionFrame(1, 10, 10, -1, &rects), imaging::kErrCorrupt);
}

}  // namespace
