#include "kv/foundation/ui/ScreenCursors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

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

// A cursor's drawing in data/: its hot spot and its 32 rows ("#" black, "o" white, "."
// transparent).
struct CursorSource {
  QPoint hotSpot{-1, -1};
  std::vector<std::string> rows;
};

CursorSource ReadCursorSource(const std::string& name) {
  CursorSource s;
  std::ifstream in(testsupport::TestSourceDir() + "/../data/kv/cursors/" + name + ".txt");
  std::string line;
  while (std::getline(in, line)) {
    int x = 0, y = 0;
    if (std::sscanf(line.c_str(), "@hotspot %d %d", &x, &y) == 2) s.hotSpot = QPoint(x, y);
    else if (line.size() == 32 && line.find_first_not_of("#o.") == std::string::npos) s.rows.push_back(line);
  }
  return s;
}

// The RGBA pixels ImageMagick reads from a file, empty when it cannot.
std::string ImageMagickPixels(const std::string& path) {
  const testsupport::ToolRun r = testsupport::RunTool("/usr/bin/convert '" + path + "' -depth 8 rgba:- 2>/dev/null");
  return r.status == 0 ? r.out : std::string();
}

// Loads each slot's file from `dir`, as from the program folder.
void LoadCursorsFrom(const std::string& dir, std::initializer_list<std::pair<int32_t, const char*>> files) {
  const std::string savedDir = ProgramDir;
  ProgramDir = dir;
  InstallCursorFiles();
  for (const auto& [slot, file] : files) LoadCursorFile(slot, file);
  CursorFileHook = nullptr;
  ProgramDir = savedDir;
}

}  // namespace

// The cursor files the build ships read back, in our reader and in ImageMagick, as drawn.
TEST(ScreenCursors, ShippedFilesReadBackAsDrawn) {
  for (const char* name : {"Cursor_Plus", "Cursor_PlusLoc", "Cursor_OneClick"}) {
    SCOPED_TRACE(name);
    const CursorSource source = ReadCursorSource(name);
    ASSERT_EQ(source.rows.size(), 32u);
    const std::string path = testsupport::BinDir() + "/" + name + ".cur";
    QCursor cursor;
    ASSERT_TRUE(ReadCursorFile(path, cursor));
    EXPECT_EQ(cursor.hotSpot(), source.hotSpot);
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    const std::string magick = ImageMagickPixels(path);
    ASSERT_EQ(magick.size(), 32u * 32u * 4u);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const char c = source.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        const QRgb want = c == '#' ? qRgba(0, 0, 0, 255) : c == 'o' ? qRgba(255, 255, 255, 255) : 0;
        const QRgb ours = image.pixel(x, y);
        EXPECT_EQ(qAlpha(ours) ? ours : 0, want) << x << "," << y;
        const auto* m = reinterpret_cast<const unsigned char*>(magick.data()) + 4 * (32 * y + x);
        EXPECT_EQ(m[3] ? qRgba(m[0], m[1], m[2], m[3]) : 0, want) << "ImageMagick " << x << "," << y;
      }
    }
  }
}

TEST(ScreenCursors, LoadedFromTheProgramFolderWithTheirHotSpot) {
  testsupport::TempDir dir;
  dir.write("hand.cur", CursorFile(3, 4));
  dir.write("bad.cur", std::string(40, '\x01'));
  LoadCursorsFrom(dir.path(), {{5, "HAND.CUR"}, {6, "BAD.CUR"}, {7, "NONE.CUR"}});

  const QCursor hand = ScreenCursor(5);
  EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
  EXPECT_EQ(hand.hotSpot(), QPoint(3, 4));
  EXPECT_EQ(hand.pixmap().size(), QSize(16, 16));
  EXPECT_EQ(ScreenCursor(6).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ScreenCursor(7).shape(), Qt::ArrowCursor);
  ClearScreenCursors();
  EXPECT_EQ(ScreenCursor(5).shape(), Qt::ArrowCursor);
}

// A file whose header reads but whose picture does not leaves the slot with the cursor
// it had, whenever the pictures are turned into cursors.
TEST(ScreenCursors, APictureTheReaderRefusesKeepsTheSlotsCursor) {
  testsupport::TempDir dir;
  dir.write("hand.cur", CursorFile(3, 4));
  std::string broken = CursorFile(1, 1);
  broken.resize(30);
  dir.write("broken.cur", broken);
  LoadCursorsFrom(dir.path(), {{5, "HAND.CUR"}, {5, "BROKEN.CUR"}, {6, "BROKEN.CUR"}});

  EXPECT_EQ(ScreenCursor(5).shape(), Qt::BitmapCursor);
  EXPECT_EQ(ScreenCursor(5).hotSpot(), QPoint(3, 4));
  EXPECT_EQ(ScreenCursor(6).shape(), Qt::ArrowCursor);
  ClearScreenCursors();
}
