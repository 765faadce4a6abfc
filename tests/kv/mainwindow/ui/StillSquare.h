#pragma once
// The smallest scene the window tests open: a still picture of one colour.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "kv/foundation/KvStream.h"
#include "kv/graphics/BMFast.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kvtest {

// An opaque `size` x `size` square of `colour`, anchored at (0, 0).
inline std::unique_ptr<kv::TKvObject> MakeStillSquare(int32_t size, int32_t colour) {
  auto o = std::make_unique<kv::TKvObject>();
  kv::InitKvObject(*o);
  kv::BMFast image;
  kv::InitBMFast(image, size, size, 4);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) kv::SetBMFastPixel(image, x, y, colour);
  kv::MakeStillPicture(*o->Picture, image, -1, 0, 0);
  return o;
}

// Writes `set` as a scene file and frees it.
inline void SaveSceneFile(kv::TKvObjSet& set, const std::string& path) {
  kv::TKvStream s;
  kv::InitKvStream(s, 100000);
  kv::WriteKvObjSet(set, s);
  kv::SaveKvStreamFile(s, path);
  kv::DoneKvObjSet(set);
}

// A scene file holding only one such square.
inline void WriteStillSquareScene(const std::string& path, int32_t size, int32_t colour) {
  kv::TKvObjSet set;
  kv::InitKvObjSet(set, kv::kMainSetCapacity);
  kv::InsertKvObject(set, 1, MakeStillSquare(size, colour));
  SaveSceneFile(set, path);
}

}  // namespace kvtest
