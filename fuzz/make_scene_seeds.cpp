// Seeds of fuzz_kv_scene_objects, written by the scene-object writer: an empty set, a
// still picture with a title, a movie text, a chart drawing. Usage: make_scene_seeds <folder>.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "kv/foundation/KvStream.h"
#include "kv/graphics/BMFast.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace {

// Writes the whole set as it stands at the call, not just the newest object, and saves the first
// position bytes of the buffer.
void Write(const std::string& file, kv::TKvObjSet& set) {
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 20);
  kv::WriteKvObjSet(set, s);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(s.buffer.data()), s.position);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scene_seeds <folder>\n");
    return 2;
  }
  // The folder must exist already, as nothing here creates it.
  const std::string dir = argv[1];
  // One set grows through the whole run, so the files hold 0, 1, 2 and 3 objects, and each
  // includes those of the file before.
  kv::TKvObjSet set;
  kv::InitKvObjSet(set, kv::kMainSetCapacity);
  Write(dir + "/empty", set);
  auto still = std::make_unique<kv::TKvObject>();
  // Comes before any use of Picture, which the lines below dereference.
  kv::InitKvObject(*still);
  kv::BMFast image;
  kv::InitBMFast(image, 4, 4, 4);
  kv::SetBMFastPixel(image, 1, 1, 0xFF0000);
  kv::MakeStillPicture(*still->Picture, image, 0, 10, 20);
  still->CommandLine = "ABOUTBOX";
  still->Picture->Title.Text = "ship|one";
  // Positions count from 1, and each insert takes the next free one. The pointer is empty after
  // the move, so the object must be finished first.
  kv::InsertKvObject(set, 1, std::move(still));
  Write(dir + "/still", set);
  auto text = std::make_unique<kv::TKvObject>();
  kv::InitKvObject(*text);
  // Kind and the member holding the content are set as a pair: Text for a movie text here, Chart
  // for the drawing below.
  text->Picture->Kind = kv::kPictureMovieText;
  text->Picture->Text = std::make_unique<kv::TMovieText>();
  text->Picture->Text->Lines = {"hello", "world"};
  kv::InsertKvObject(set, 2, std::move(text));
  Write(dir + "/text", set);
  auto drawing = std::make_unique<kv::TKvObject>();
  kv::InitKvObject(*drawing);
  drawing->Picture->Kind = kv::kPictureChart;
  drawing->Picture->Chart = kv::NewChartObject(3);
  kv::InsertKvObject(set, 3, std::move(drawing));
  Write(dir + "/drawing", set);
  kv::DoneKvObjSet(set);
  return 0;
}
