// Turns a picture collection of data/ into a scene-object file (KVO) of one object: the
// collection's first frame as a still picture anchored at (0, 0), written by the
// program's own scene writer.
//
//   scenebuild <collection.VPE> <output.KVO>
#include <cstdio>
#include <memory>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/mainwindow/ObjectPicture.h"
#include "kv/mainwindow/SceneObjects.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("scenebuild", "usage: scenebuild <collection.VPE> <output.KVO>");
  kv::TKvObjSet set;
  kv::InitKvObjSet(set, kv::kMainSetCapacity);
  auto o = std::make_unique<kv::TKvObject>();
  kv::InitKvObject(*o);
  if (!kv::MakePicturePicture(*o->Picture, argv[1], 1, 0, 0, 0)) return Fail(argv[1], "no picture");
  kv::InsertKvObject(set, 1, std::move(o));
  kv::TKvStream s;
  kv::InitKvStream(s, 1 << 20);
  kv::WriteKvObjSet(set, s);
  kv::SaveKvStreamFile(s, argv[2]);
  kv::DoneKvObjSet(set);
  if (kv::IoErrorCode != 0 || kv::CurrentError.flag) return Fail(argv[2], "cannot write");
  return 0;
}
