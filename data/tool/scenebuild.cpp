// Turns a scene description of data/ into a scene-object file (KVO) through the
// program's own scene writer. Run it in the program folder: the picture files are named
// as the description names them, relative to that folder.
//
//   scenebuild <description> <output.KVO>
//
// The description holds comments and one object a line:
//   # comment
//   still x y file [frame] | title | command     a frame of a picture collection
//   movie x y file [rate]  | title | command     the collection played as a movie
// Black is transparent in both. The description is UTF-8; titles and commands are kept in
// Windows-1251.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Cp1251.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("scenebuild", "usage: scenebuild <description> <output.KVO>");
  std::ifstream in(argv[1]);
  if (!in) return Fail(argv[1], "cannot read");
  kv::TKvObjSet set;
  kv::InitKvObjSet(set, kv::kMainSetCapacity);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = std::string(argv[1]) + ":" + std::to_string(n);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || line[0] == '#') continue;
    const size_t bar1 = line.find('|'), bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
    std::istringstream words(line.substr(0, bar1));
    std::string kind, file;
    int32_t x = 0, y = 0;
    double number = 0;
    if (!(words >> kind >> x >> y >> file)) return Fail(where, "kind, x, y and file expected");
    words >> number;
    auto o = std::make_unique<kv::TKvObject>();
    kv::InitKvObject(*o);
    bool made = false;
    if (kind == "still") made = kv::MakePicturePicture(*o->Picture, file, number > 0 ? int32_t(number) : 1, x, y, 0);
    else if (kind == "movie") made = kv::MakeMoviePicture(*o->Picture, file, number > 0 ? number : 10, x, y, 0, 0);
    else return Fail(where, "still or movie expected");
    if (!made) return Fail(where, "no picture in " + file);
    o->X = x;
    o->Y = y;
    if (bar1 != std::string::npos)
      o->Picture->Title.Text = platform::Utf8ToCp1251(Trim(line.substr(bar1 + 1, bar2 == std::string::npos ? bar2 : bar2 - bar1 - 1)));
    if (bar2 != std::string::npos) o->CommandLine = platform::Utf8ToCp1251(Trim(line.substr(bar2 + 1)));
    kv::InsertKvObject(set, set.Count + 1, std::move(o));
  }
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 22);
  kv::WriteKvObjSet(set, s);
  kv::SaveKvStreamFile(s, argv[2]);
  kv::DoneKvObjSet(set);
  if (kv::IoErrorCode != 0 || kv::CurrentError.flag) return Fail(argv[2], "cannot write");
  return 0;
}
