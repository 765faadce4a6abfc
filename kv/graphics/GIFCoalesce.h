#pragma once
// A GIF's frames as a viewer shows them one after another on the picture's logical
// screen: each frame is drawn over what the frames before it left, once the frame
// before has been disposed of (disposal 2 clears its area, 3 puts back what lay under
// it, 0 and 1 leave it), and its transparent pixels leave the screen as it is. Frame by
// frame this is what ImageMagick's -coalesce gives, on a screen that starts blank.
//
// Each frame's colour indices are turned into the screen's pixels once, through a table
// of its 256 colours; nothing else of the frame's size is made.
#include <cstdint>
#include <functional>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"

namespace kv {

// Frames that hold pixels; frames whose data held none are no frames of the picture.
int CountGIFScreenFrames(TGIFImage& image);

// Draws the frames that hold pixels in order onto `screen` (3 or 4 bytes per pixel, its
// pixels from the top-left corner of the logical screen; what lies outside it is
// dropped) and calls `shown` with each frame's index once it is there. `shown` may let
// the frame's pixels go (the frame is not read again) and stops the run by answering
// false. Blank is black (0); colour indices past the frame's table show black.
void CoalesceGIFFrames(TGIFImage& image, BMFast& screen, const std::function<bool(int index)>& shown);

}  // namespace kv
