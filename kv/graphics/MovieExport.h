#pragma once
// A picture collection written out as a movie, straight from its frames in memory: an
// AVI of the frames, or an animated GIF. Either file is written beside its target and
// renamed over it when whole, so a failed export keeps the old file.
#include <cstdint>
#include <string_view>

namespace kv {

struct PixCollObj;

// Frame time in milliseconds. Bad collections or settings throw AviException; failures
// of the file itself are shown from the error stack and give false.
bool ExportMovieAvi(const PixCollObj& coll, std::string_view fileName, int32_t frameTime);
// Every frame shows for the frame time (in hundredths of a second, at least one). Throws
// GIFException, also for a collection without frames.
void ExportMovieGif(const PixCollObj& coll, std::string_view fileName, int32_t frameTime);

}  // namespace kv
