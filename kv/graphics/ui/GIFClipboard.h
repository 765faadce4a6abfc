#pragma once
// A GIF picture on the clipboard: the GIF stream under its own format ("image/gif"),
// with the picture's bitmap beside it for programs that only take images.
namespace kv {

class TGIFImage;

// Nothing for an empty picture. Throws GIFException("Failed to store GIF on clipboard")
// when there is no clipboard.
void SaveGIFToClipboard(TGIFImage& image);
// The GIF stream when the clipboard holds one, else its image as one frame; anything
// else throws GIFException("Unsupported clipboard format").
void LoadGIFFromClipboard(TGIFImage& image);

}  // namespace kv
