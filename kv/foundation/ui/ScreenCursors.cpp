#include "kv/foundation/ui/ScreenCursors.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <map>
#include <optional>

#include "kv/foundation/SystemUtilities.h"
#include "platform/RecordFile.h"

namespace kv {

namespace {

// A loaded slot: its cursor, or the file's picture not yet turned into one (the image
// reader is opened only when a cursor is first shown).
struct CursorSlot {
  std::optional<QCursor> cursor;
  QByteArray picture;
  int hotX = -1, hotY = -1;
};

std::map<int32_t, CursorSlot>& Cursors() {
  static std::map<int32_t, CursorSlot> cursors;
  return cursors;
}

// Cursor files are small; a bigger file is no cursor.
constexpr size_t kMaxCursorFileBytes = 1u << 20;

uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// The file as an icon file the image reader knows, with the cursor's hot spot; false when
// it is neither a cursor nor an icon file.
bool ReadCursorPicture(const std::string& nativePath, QByteArray& picture, int& hotX, int& hotY) {
  std::string bytes;
  if (platform::ReadWholeFile(nativePath, bytes, kMaxCursorFileBytes) != 0) return false;
  // Header: reserved, type (1 icon, 2 cursor), count; then 16-byte entries whose words at
  // 4 and 6 are the hot spot in a cursor file.
  if (bytes.size() < 22 || Word(bytes, 0) != 0 || Word(bytes, 4) == 0) return false;
  const uint16_t type = Word(bytes, 2);
  if (type != 1 && type != 2) return false;
  hotX = hotY = -1;
  if (type == 2) {
    hotX = Word(bytes, 10);
    hotY = Word(bytes, 12);
    // The image reader knows only icon files: the same layout with type 1, and planes
    // and bit count where a cursor keeps its hot spot (the image header holds the depth).
    bytes[2] = 1;
    const size_t entries = Word(bytes, 4);
    for (size_t i = 0; i < entries && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
      const size_t e = 6 + 16 * i;
      bytes[e + 4] = 1;
      bytes[e + 5] = 0;
      bytes[e + 6] = 32;
      bytes[e + 7] = 0;
    }
  }
  picture = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return true;
}

bool PictureToCursor(const QByteArray& picture, int hotX, int hotY, QCursor& out) {
  QByteArray data = picture;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  const QImage image = reader.read();
  if (image.isNull()) return false;
  if (hotX >= image.width() || hotY >= image.height()) hotX = hotY = -1;
  out = QCursor(QPixmap::fromImage(image), hotX, hotY);
  return true;
}

}  // namespace

bool ReadCursorFile(const std::string& nativePath, QCursor& out) {
  QByteArray picture;
  int hotX = -1, hotY = -1;
  return ReadCursorPicture(nativePath, picture, hotX, hotY) && PictureToCursor(picture, hotX, hotY, out);
}

namespace {

void TakePicture(CursorSlot& slot) {
  if (slot.picture.isEmpty()) return;
  // A picture the reader refuses leaves the slot as it was.
  QCursor cursor;
  if (PictureToCursor(slot.picture, slot.hotX, slot.hotY, cursor)) slot.cursor = cursor;
  slot.picture.clear();
}

}  // namespace

QCursor ScreenCursor(int32_t number) {
  const auto it = Cursors().find(number);
  if (it == Cursors().end()) return QCursor(Qt::ArrowCursor);
  CursorSlot& slot = it->second;
  TakePicture(slot);
  if (!slot.cursor) {
    Cursors().erase(it);
    return QCursor(Qt::ArrowCursor);
  }
  return *slot.cursor;
}

void InstallCursorFiles() {
  CursorFileHook = [](int32_t number, const std::string& nativePath) {
    QByteArray picture;
    int hotX = -1, hotY = -1;
    if (!ReadCursorPicture(nativePath, picture, hotX, hotY)) return;
    CursorSlot& slot = Cursors()[number];
    // The one waiting becomes the slot's cursor first, in case the new one is refused.
    TakePicture(slot);
    slot.picture = picture;
    slot.hotX = hotX;
    slot.hotY = hotY;
  };
}

void ClearScreenCursors() { Cursors().clear(); }

}  // namespace kv
