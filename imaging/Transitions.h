// Reveal geometry of the ten transitions (58): which parts of the picture each frame uncovers.
// Drawing them (copying those areas to the screen at the frame time) is the caller's.
#pragma once

#include <vector>

namespace imaging {

// A rectangle in image pixels, top-left inclusive, bottom-right exclusive; y counts from the top.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Effects 1 to 10 in the order of the program's effect list.
enum TransitionEffect : int {
  kTopWipe = 1,     // rows from the top down
  kBottomWipe = 2,  // rows from the bottom up
  kLeftWipe = 3,    // columns from the left
  kRightWipe = 4,   // columns from the right
  kBlinds = 5,      // horizontal slats opening downward, all at once
  kBlocks = 6,      // square blocks in a scattered order
  kCenter = 7,      // a band from the middle row outward to top and bottom
  kLouvers = 8,     // vertical slats opening rightward, all at once
  kSquareOut = 9,   // a rectangle from the centre outward to the edges
  kZigZag = 10,     // blocks row by row, alternating left-to-right and right-to-left
};

// Frames of an effect on a width x height picture: at most 25, fewer when the picture is too small
// to give each frame something new; 0 for an unknown effect or an empty size.
int TransitionFrameCount(int effect, int width, int height);
// Milliseconds between frames: 25 frames of 20 ms reveal a picture in half a second.
int TransitionFrameMs();
// The rectangles newly revealed by `frame` (0 to count - 1), replacing what `revealed` held. The
// frames of an effect do not overlap and together cover the picture exactly. kErrCorrupt for an
// unknown effect, an empty size or a frame out of range.
int TransitionFrame(int effect, int width, int height, int frame, std::vector<Rect>* revealed);

}  // namespace imaging
