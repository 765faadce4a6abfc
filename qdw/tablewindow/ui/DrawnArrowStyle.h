#pragma once
// The application's style with the tool and menu bars' overflow arrows drawn rather than
// read from pictures: reading Qt's picture opens every image format module on the system
// at start (several milliseconds), and nothing else at start reads a picture.

namespace qdw {

// Sets the application's style; call before the first widget is made.
void UseDrawnOverflowArrows();

}  // namespace qdw
