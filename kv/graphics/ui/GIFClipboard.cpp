/*
 * Carries a GIF picture to and from the system clipboard. Saving offers two forms in one data
 * object, the encoded stream and a plain image. Loading looks for the stream first and turns to
 * the image only when there is none; the two helpers translate between the bitmap's pixel layout
 * and Qt's.
 */
#include "kv/graphics/ui/GIFClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "kv/graphics/GIFImage.h"

namespace kv {

namespace {

constexpr const char* kGifMime = "image/gif";

QImage BitmapImage(const TGIFBitmap& b) {
  QImage out(b.width, b.height, QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < b.width; ++x) {
      const TColor c = b.ColorAt(x, y);
      // TColor holds red in the lowest byte, so 0x0000FF becomes qRgb(255, 0, 0).
      row[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  }
  return out;
}

TGIFBitmap ImageBitmap(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB32);
  TGIFBitmap b;
  b.width = img.width();
  b.height = img.height();
  b.pixelFormat = pfGIF24bit;
  // Three bytes a pixel with no row padding. The cast comes first so that the product is computed
  // in size_t and not in int.
  b.pixels.resize(static_cast<size_t>(b.width) * b.height * 3);
  for (int y = 0; y < b.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* out = b.Row(y);
    for (int x = 0; x < b.width; ++x, out += 3) {
      // The 24-bit rows run blue, green, red.
      out[0] = static_cast<uint8_t>(qBlue(row[x]));
      out[1] = static_cast<uint8_t>(qGreen(row[x]));
      out[2] = static_cast<uint8_t>(qRed(row[x]));
    }
  }
  return b;
}

}  // namespace

void SaveGIFToClipboard(TGIFImage& image) {
  if (image.Empty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw GIFException("Failed to store GIF on clipboard");
  const std::string bytes = image.SaveToBytes();
  auto* data = new QMimeData;
  data->setData(kGifMime, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (const TGIFBitmap* b = image.GetBitmap()) data->setImageData(BitmapImage(*b));
  // The clipboard takes ownership of the data object, so it is not deleted here.
  clipboard->setMimeData(data);
}

void LoadGIFFromClipboard(TGIFImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (data && data->hasFormat(kGifMime)) {
    const QByteArray bytes = data->data(kGifMime);
    image.LoadFromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return;
  }
  if (data && data->hasImage()) {
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (!picture.isNull()) {
      image.Assign(ImageBitmap(picture));
      return;
    }
  }
  throw GIFException("Unsupported clipboard format");
}

}  // namespace kv
