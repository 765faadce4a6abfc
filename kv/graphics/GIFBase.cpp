/*
 * Supplies the common ground of the GIF codec: reason texts in the user's language, bounded reads
 * from memory, and the bitmaps that pixels pass through. Errors are thrown with English texts that
 * double as lookup keys for GIFReasonText. A writer collects rows in a private bitmap and moves it
 * into the target on Finish or destruction, while a reader may first widen an 8-bit bitmap to 24
 * bits in place.
 */
#include "kv/graphics/GIFBase.h"

#include <cstring>
#include <new>

#include "kv/foundation/InterfaceTexts.h"
#include "platform/Cp1251.h"

namespace kv {

std::string GIFReasonText(std::string_view reason) {
  // The English side must match the thrown text character for character, or the reason stays
  // untranslated. An entry ending in a space matches as a prefix, so what follows it in the reason
  // is carried over. No entry may be empty, since the loop looks at its last character.
  static const char* const kReasons[][2] = {
      {kGIFPrematureEnd, "Преждевременен край на данните"},
      {kGIFPixelsMissing, "Липсват данни на изображението"},
      {"Unsupported PixelFormat", "Неподдържан формат на точките"},
      {"Invalid image dimensions", "Невалидни размери на картината"},
      {"Failed to allocate memory for GIF DIB", "Няма памет за растера на GIF"},
      {"Image has no DIB", "Картината няма растер"},
      {"Scan line index out of range", "Номерът на реда е извън границите"},
      {"Circular decoder table entry", "Кръгов запис в таблицата на декодера"},
      {"Color not in color table", "Цветът не е в таблицата на цветовете"},
      {"Color table overflow", "Таблицата на цветовете е препълнена"},
      {"Invalid color index", "Невалиден номер на цвят"},
      {"Color table is empty", "Таблицата на цветовете е празна"},
      {"Invalid extension introducer", "Невалидно начало на разширение"},
      {"Internal error: Extension Instance does not match Extension Label",
       "Вътрешна грешка: разширението не отговаря на етикета си"},
      {"Unsupported Application Extension block size", "Неподдържан размер на блок на разширение за приложение"},
      {"Invalid GIF data", "Невалидни данни на GIF"},
      {"Unknown extension type", "Непознат вид разширение"},
      {"Invalid GIF signature", "Невалиден подпис на GIF"},
      {"Unsupported GIF version", "Неподдържана версия на GIF"},
      {"Invalid pixel coordinates", "Невалидни координати на точка"},
      {"Image is empty", "Картината е празна"},
      {"No global or local color table defined", "Няма обща или собствена таблица на цветовете"},
      {"Image data too large", "Данните на картината са твърде големи"},
      {"Invalid reduction method", "Невалиден начин за намаляване на цветовете"},
      {"Image width too small for contained frames", "Картината е по-тясна от кадрите си"},
      {"Image height too small for contained frames", "Картината е по-ниска от кадрите си"},
      {"No frames to export", "Няма кадри за изнасяне"},
      {"Cannot create file ", "Не може да се създаде файлът "},
      {"Cannot open file ", "Не може да се отвори файлът "},
  };
  if (!ConfigurationIsBulgarian()) return std::string(reason);
  for (const auto& [english, bulgarian] : kReasons) {
    const std::string_view e = english;
    // The file operations' texts are followed by the file's name.
    if (reason == e || (e.back() == ' ' && reason.substr(0, e.size()) == e))
      return platform::Utf8ToCp1251(bulgarian) + std::string(reason.substr(e.size()));
  }
  return std::string(reason);
}

// In English, 12 missing pixels give "The picture is damaged: Image data missing (12 pixels)".
// GIFReasonText returns text that is already converted, so only the literals around it go through
// Utf8ToCp1251.
std::string GIFDamagedText(int64_t missing) {
  const bool bulgarian = ConfigurationIsBulgarian();
  return platform::Utf8ToCp1251(bulgarian ? "Картината е повредена: " : "The picture is damaged: ") +
         GIFReasonText(kGIFPixelsMissing) + " (" + std::to_string(missing) +
         platform::Utf8ToCp1251(bulgarian ? " точки)" : " pixels)");
}

size_t GIFInput::Read(void* buffer, size_t n) {
  // Left() cannot be negative, because Seek clamps the position and reads stop at the end, so the
  // cast to an unsigned size holds.
  const size_t k = static_cast<size_t>(Left()) < n ? static_cast<size_t>(Left()) : n;
  if (k > 0) std::memcpy(buffer, data_.data() + pos_, k);
  pos_ += static_cast<int64_t>(k);
  return k;
}

void GIFInput::ReadExact(void* buffer, size_t n) {
  // When data runs short, the bytes that were left have already been copied and the position is at
  // the end by the time this throws.
  if (Read(buffer, n) != n) throw GIFException(kGIFPrematureEnd);
}

TColor TGIFBitmap::ColorAt(int32_t x, int32_t y) const {
  // Neither coordinate is checked; the caller keeps x and y inside the bitmap.
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
  // Pixels are stored blue, green, red, so the red byte is p[2].
  if (pixelFormat != pfGIF8bit) return MakeTColor(p[2], p[1], p[0]);
  if (!palette || *p >= palette->size()) return 0;
  const TPaletteEntry& e = (*palette)[*p];
  return MakeTColor(e.red, e.green, e.blue);
}

TDIBReader::TDIBReader(TGIFBitmap& bitmap, int pixelFormat) : bitmap_(bitmap) {
  // An empty bitmap is left alone and keeps its old format, whatever was asked for.
  if (bitmap.pixelFormat == pixelFormat || bitmap.Empty()) return;
  if (pixelFormat != pfGIF24bit) throw GIFException("Unsupported PixelFormat");
  // Built aside because ColorAt still needs the old indices and palette while the loop runs.
  std::vector<uint8_t> wide(static_cast<size_t>(bitmap.width) * bitmap.height * 3);
  uint8_t* d = wide.data();
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (int32_t x = 0; x < bitmap.width; ++x, d += 3) {
      const TColor c = bitmap.ColorAt(x, y);
      d[0] = TColorBlue(c);
      d[1] = TColorGreen(c);
      d[2] = TColorRed(c);
    }
  // Pixels and format have to change together: Row and BytesPerPixel derive every offset from the
  // format. Row pointers taken before the conversion are no longer valid.
  bitmap.pixels = std::move(wide);
  bitmap.pixelFormat = pfGIF24bit;
  bitmap.palette.reset();
}

TDIBWriter::TDIBWriter(TGIFBitmap& bitmap, TGIFPaletteHandle palette, int32_t height, int32_t width,
                       int pixelFormat)
    : bitmap_(bitmap) {
  if (pixelFormat != pfGIF8bit && pixelFormat != pfGIF24bit) throw GIFException("Unsupported PixelFormat");
  if (width <= 0 || height <= 0) throw GIFException("Invalid image dimensions");
  pending_.width = width;
  pending_.height = height;
  pending_.pixelFormat = pixelFormat;
  // A palette passed for a 24-bit bitmap is ignored.
  if (pixelFormat == pfGIF8bit) pending_.palette = std::move(palette);
}

// Also runs when an exception unwinds, so the target then receives the rows written so far. The
// target must outlive the writer.
TDIBWriter::~TDIBWriter() { Finish(); }

uint8_t* TDIBWriter::RowPointer(int32_t row) {
  // The pixels are allocated on the first request for a row and zeroed, so a row nobody writes
  // ends up as index 0, or black in 24 bits.
  if (!made_) {
    try {
      pending_.pixels.assign(static_cast<size_t>(pending_.width) * pending_.height * pending_.BytesPerPixel(), 0);
    } catch (const std::bad_alloc&) {
      throw GIFException("Failed to allocate memory for GIF DIB");
    }
    made_ = true;
  }
  // After Finish the pixels belong to the target, so no more rows are given out.
  if (done_) throw GIFException("Image has no DIB");
  if (row < 0 || row >= pending_.height) throw GIFException("Scan line index out of range");
  return pending_.Row(row);
}

void TDIBWriter::Finish() {
  if (done_) return;
  // Set first so that an explicit Finish followed by the destructor hands the bitmap over once.
  done_ = true;
  // If no row was ever requested, the target keeps its former contents.
  if (!made_) return;
  bitmap_ = std::move(pending_);
}

}  // namespace kv
