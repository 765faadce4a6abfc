#pragma once
// The movies the main scene has loaded, as the movie-list dialog edits them: one line per
// movie, its collection file and transparent colour ("FILE <colour>"); confirming the
// list loads every movie of it again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct TKvObjSet;

std::string MovieListLine(std::string_view file, int32_t colour);
std::vector<std::string> MovieListLines(const TKvObjSet& set);
// The last line whose first word is the file (made relative to the working folder, in
// upper case); -1 when none.
int32_t FindPictureListItem(const std::vector<std::string>& lines, std::string_view file);
// The set's movies made again from the lines, in their order; a line whose file gives no
// movie is left out.
void RebuildMovieStack(TKvObjSet& set, const std::vector<std::string>& lines, double nowMs);

}  // namespace kv
