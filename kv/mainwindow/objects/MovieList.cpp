/*
 * Converts between the scene's loaded movies and editable text lines, one movie a line.
 * MovieListLines and RebuildMovieStack are the two directions, and both depend on the form that
 * MovieListLine writes.
 */
#include "kv/mainwindow/objects/MovieList.h"

#include <memory>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

std::string MovieListLine(std::string_view file, int32_t colour) {
  return std::string(file) + " <" + std::to_string(colour) + ">";
}

std::vector<std::string> MovieListLines(const TKvObjSet& set) {
  std::vector<std::string> lines;
  for (const auto& m : set.Movies)
    if (m) lines.push_back(MovieListLine(m->Masks.fileName, m->Colour));
  return lines;
}

int32_t FindPictureListItem(const std::vector<std::string>& lines, std::string_view file) {
  const std::string key = TextToUpper(MakeWorkDirRelative(file));
  // The search runs backwards so that the last of several equal files is found.
  for (size_t i = lines.size(); i > 0; --i)
    if (TextToUpper(GetNthWord(lines[i - 1], 1)) == key) return static_cast<int32_t>(i - 1);
  return -1;
}

void RebuildMovieStack(TKvObjSet& set, const std::vector<std::string>& lines, double nowMs) {
  // The old movies are destroyed before the lines are read, so pointers to them end here. Order
  // matters too, since movie references hold an index into this vector.
  set.Movies.clear();
  for (const std::string& line : lines) {
    const size_t open = line.find('<');
    const std::string file = TrimText(std::string_view(line).substr(0, open));
    std::string rest = open == std::string::npos ? std::string() : TrimText(std::string_view(line).substr(open + 1));
    if (!rest.empty()) rest.pop_back();  // the ">"
    double colour = 0;
    // "A <255>" gives 255; unreadable or out-of-range numbers become 0, while -1 is kept and means
    // no transparent colour.
    if (!TryTextToReal(rest, colour) || colour < -1 || colour > 0xFFFFFF) colour = 0;
    auto movie = std::make_unique<TTranspMovie>();
    if (file.empty() || !LoadTranspMovie(*movie, file, static_cast<int32_t>(colour), 0, nowMs)) continue;
    set.Movies.push_back(std::move(movie));
  }
}

}  // namespace kv
