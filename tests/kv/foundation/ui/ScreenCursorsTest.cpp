#include "kv/foundation/ui/ScreenCursors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// A cursor file: an icon file of one 16 x 16 picture with the cursor type and hot spot.
std::string CursorFile(int hotX, int hotY) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ico");
  EXPECT_TRUE(writer.write(image));
  std::string bytes(data.constData(), static_cast<size_t>(data.size()));
  bytes[2] = 2;
  bytes[10] = static_cast<char>(hotX);
  bytes[11] = 0;
  bytes[12] = static_cast<char>(hotY);
  bytes[13] = 0;
  return bytes;
}

}  // namespace

TEST(ScreenCursors, LoadedFromTheProgramFolderWithTheirHotSpot) {
  testsupport::TempDir dir;
  dir.write("hand.cur", CursorFile(3, 4));
  dir.write("bad.cur", std::string(40, '\x01'));
  const std::string savedDir = ProgramDir;
  ProgramDir = dir.path();
  InstallCursorFiles();
  LoadCursorFile(5, "HAND.CUR");
  LoadCursorFile(6, "BAD.CUR");
  LoadCursorFile(7, "NONE.CUR");
  CursorFileHook = nullptr;
  ProgramDir = savedDir;

  const QCursor hand = ScreenCursor(5);
  EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
  EXPECT_EQ(hand.hotSpot(), QPoint(3, 4));
  EXPECT_EQ(hand.pixmap().size(), QSize(16, 16));
  EXPECT_EQ(ScreenCursor(6).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(7).shape(), Qt::ArrowCursor);
  ClearScreenCursors();
  EXPECT_EQ(ScreenCursor(5).shape(), Qt::ArrowCursor);
}
