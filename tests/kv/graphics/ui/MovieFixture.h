#pragma once
// Picture collections written by our own writer for the movie and selector windows, the
// shipped message files, and a way to answer the modal windows they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/support/TempDir.h"

namespace kvtest {

// Frame k: a few web-safe colours (so a GIF keeps them as they are) that change with k
// (up to 6 frames), across columns and down rows.
inline int32_t FrameColor(int32_t x, int32_t y, int32_t k) {
  return ((x + 2 * y) % 4) * 51 | ((k % 6) * 51) << 8 | (y % 2 ? 204 : 51) << 16;
}

inline void MakeCollection(kv::PixCollObj& c, int32_t w, int32_t h, int32_t depth, int32_t frames) {
  kv::InitPicCollection(c, w, h, depth);
  for (int32_t k = 0; k < frames; ++k) {
    kv::InsertPicCollectionFrame(c, k);
    kv::BMFast b;
    kv::InitBMFast(b, w, h, depth);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) kv::SetBMFastPixel(b, x, y, FrameColor(x, y, k));
    // An odd width is rounded down in the bitmap: its block is the shorter one.
    std::memcpy(kv::GetHardStackItemPtr(*c.frames, k), b.pixels, static_cast<size_t>(std::min(b.dataSize, c.frameSize)));
  }
}

inline void WriteCollection(const std::string& file, int32_t w, int32_t h, int32_t depth, int32_t frames,
                            const std::string& name = "walk") {
  kv::PixCollObj c;
  MakeCollection(c, w, h, depth, frames);
  c.name = name;
  kv::SavePicCollection(c, file);
  kv::DonePicCollection(c);
}

// Runs `act` on the next modal window of type W, from inside its modal loop. A timer
// looks for it, so the window may open in a loop nested below any other.
template <class W>
void OnNextModal(std::function<void(W*)> act) {
  QWidget* before = QApplication::activeModalWidget();
  auto* poll = new QTimer();
  auto ticks = std::make_shared<int>(0);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, ticks, before, act] {
    W* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (w == nullptr || w == before) {
      if (++*ticks < 1000) return;
      ADD_FAILURE() << "no " << W::staticMetaObject.className() << " opened";
    }
    poll->stop();
    poll->deleteLater();
    if (w != nullptr && w != before) act(w);
  });
  poll->start();
}

class PictureWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    kv::CreateGlobalStacks();
    UseMessages(false);
    kv::ErrorWindowHook = [this](const kv::ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) shown.push_back(l);
    };
    kv::GetPicViewSettings(savedView_);
  }
  void TearDown() override {
    kv::SetPicViewSettings(savedView_);
    kv::FreePicGridMarks();
    kv::SystemMessageFileName.clear();
    kv::ErrorMessageFileName.clear();
    ResetErrorState();
    kv::FreeGlobalStacks();
  }
  static void UseMessages(bool bulgarian) {
    kv::SystemMessageFileName =
        testsupport::BinDir() + (bulgarian ? "/KvSystemMessagesBG.bsf" : "/KvSystemMessages.bsf");
    kv::ErrorMessageFileName = testsupport::BinDir() + "/KvErrorMessages.bsf";
  }
  testsupport::TempDir dir_{true};
  std::vector<std::string> shown;  // lines of the error and message windows

 private:
  kv::PicViewSettings savedView_;
};

}  // namespace kvtest
