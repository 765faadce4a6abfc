/*
 * Lets giflib decode a GIF held in memory: the constructor opens and reads it whole through a
 * callback that copies from the view, and the destructor closes it. A failure at either step
 * leaves gif null, so test it before use.
 */
#pragma once
// A GIF read whole by giflib from memory, as the outside check of our files.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kv {

struct MemoryReader {
  std::string_view bytes;
  size_t at = 0;
  static int Read(GifFileType* gif, GifByteType* buf, int n) {
    auto* self = static_cast<MemoryReader*>(gif->UserData);
    // Asks for no more than what is left; at the end this is 0, which giflib sees as a short read.
    const size_t k = std::min(static_cast<size_t>(n), self->bytes.size() - self->at);
    std::memcpy(buf, self->bytes.data() + self->at, k);
    self->at += k;
    return static_cast<int>(k);
  }
};

struct GiflibFile {
  GifFileType* gif = nullptr;
  MemoryReader reader;
  explicit GiflibFile(std::string_view bytes) {
    reader.bytes = bytes;
    int error = 0;
    gif = DGifOpen(&reader, &MemoryReader::Read, &error);
    if (gif && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~GiflibFile() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

}  // namespace kv
