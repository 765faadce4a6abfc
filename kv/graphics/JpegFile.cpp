// JPEG files of BMFast through libjpeg-turbo. libjpeg reports fatal errors through a
// callback that must not return; ours throws, and the objects are destroyed on the way
// out by their guards.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/graphics/BMFast.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {
namespace {

constexpr JDIMENSION kMaxJpegSide = 32768;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  int code;
};

void OnError(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->text);
  e->code = info->err->msg_code;
  std::longjmp(e->jump, 1);
}

// The library's reason as a person reads it: its own words in English, a word of ours in
// Bulgarian, which the library does not speak.
std::string JpegErrorText(const ErrorManager& e) {
  if (!ConfigurationIsBulgarian()) return std::string("JPEG: ") + e.text;
  const char* why = "повредени данни";
  switch (e.code) {
    case JERR_INPUT_EMPTY: why = "празен файл"; break;
    case JERR_NO_IMAGE: why = "във файла няма картина"; break;
    case JERR_NO_SOI: why = "файлът не е JPEG"; break;
    case JERR_INPUT_EOF: why = "файлът свършва преждевременно"; break;
    case JERR_OUT_OF_MEMORY: why = "няма достатъчно памет"; break;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: why = "картината е твърде голяма"; break;
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED: why = "неподдържан вид JPEG"; break;
    default: break;
  }
  return "JPEG: " + platform::Utf8ToCp1251(why);
}

void OnMessage(j_common_ptr, int) {}  // warnings stay quiet

}  // namespace

std::string EncodeBMFastJpeg(const BMFast& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) throw BMFastFileError(ConfigurationSays("JPEG: empty picture", "JPEG: празна картина"));
  // One 24-bit row at a time, top first, red-green-blue.
  const auto row = std::make_unique<std::vector<JSAMPLE>>(static_cast<size_t>(bitmap.width) * 3);
  jpeg_compress_struct info{};
  ErrorManager err{};
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  struct Dest {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
  };
  const auto dest = std::make_unique<Dest>();
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    free(dest->bytes);
    throw BMFastFileError(JpegErrorText(err));
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &dest->bytes, &dest->size);
  info.image_width = static_cast<JDIMENSION>(bitmap.width);
  info.image_height = static_cast<JDIMENSION>(bitmap.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  info.dct_method = JDCT_ISLOW;  // the best-quality transform
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const int32_t y = static_cast<int32_t>(info.next_scanline);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t c = static_cast<uint32_t>(PeekBMFastPixel(bitmap, x, y));
      (*row)[x * 3] = static_cast<JSAMPLE>(c & 0xFF);
      (*row)[x * 3 + 1] = static_cast<JSAMPLE>((c >> 8) & 0xFF);
      (*row)[x * 3 + 2] = static_cast<JSAMPLE>((c >> 16) & 0xFF);
    }
    JSAMPROW rows[1] = {row->data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string result(reinterpret_cast<const char*>(dest->bytes), dest->size);
  jpeg_destroy_compress(&info);
  free(dest->bytes);
  return result;
}

void SaveBMFastJpeg(const BMFast& bitmap, std::string_view fileName) {
  const int io = platform::WriteFileReplacing(fileName, EncodeBMFastJpeg(bitmap));
  if (io != 0)
    throw BMFastFileError(ConfigurationSays("Disk err ", "Дискова грешка ") + std::to_string(io) + " " + std::string(fileName) + " (" +
                          platform::IoResultReason(io) + ")");
}

void DecodeBMFastJpeg(BMFast& bitmap, std::string_view bytes) {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  // Held through a pointer that stays unchanged after setjmp, so a jump back leaves the
  // locals valid for their destructors.
  struct Work {
    BMFast out;
    std::vector<JSAMPLE> row;
  };
  const auto work = std::make_unique<Work>();
  BMFast& out = work->out;
  std::vector<JSAMPLE>& row = work->row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw BMFastFileError(JpegErrorText(err));
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // libjpeg turns neither CMYK nor YCCK into RGB; it gives CMYK, which is mixed here.
  const bool inked = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = inked ? JCS_CMYK : JCS_RGB;
  const JDIMENSION w = info.image_width, h = info.image_height;
  // The size is checked before any pixel memory is taken.
  if (w > kMaxJpegSide || h > kMaxJpegSide || int64_t{(w + 1) / 2 * 2} * h * 4 > kMaxBMFastBytes) {
    // A sound file of a size this program does not take: said as such, with the size.
    jpeg_destroy_decompress(&info);
    throw BMFastTooLarge(ConfigurationSays("JPEG: picture is too big: ", "JPEG: картината е твърде голяма: ") +
                          std::to_string(w) + " x " + std::to_string(h), w, h);
  }
  if (w == 0 || h == 0 || int64_t{w} * h > MaxPixelsForBytes(bytes.size())) {
    jpeg_destroy_decompress(&info);
    throw BMFastFileError(ConfigurationSays("JPEG: impossible size", "JPEG: невъзможен размер"));
  }
  jpeg_start_decompress(&info);
  InitBMFast(out, static_cast<int32_t>((w + 1) / 2 * 2), static_cast<int32_t>(h), 4);
  row.resize(static_cast<size_t>(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    const int32_t y = static_cast<int32_t>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (JDIMENSION x = 0; x < w; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      if (inked) {
        // Print tools store the inks inverted (255 is no ink), and every reader takes
        // them so, with or without the Adobe marker that says it.
        const JSAMPLE* p = &row[size_t{x} * 4];
        const uint32_t k = p[3];
        r = (p[0] * k + 127) / 255;
        g = (p[1] * k + 127) / 255;
        b = (p[2] * k + 127) / 255;
      } else {
        const JSAMPLE* p = &row[size_t{x} * 3];
        r = p[0];
        g = p[1];
        b = p[2];
      }
      PokeBMFastPixel(out, static_cast<int32_t>(x), y, static_cast<int32_t>(b << 16 | g << 8 | r));
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  DoneBMFast(bitmap);
  bitmap.own = std::move(out.own);
  bitmap.pixels = bitmap.own.get();
  bitmap.width = out.width;
  bitmap.height = out.height;
  bitmap.bytesPerPixel = 4;
  bitmap.dataSize = out.dataSize;
  bitmap.valid = 1;
}

void LoadBMFastJpeg(BMFast& bitmap, std::string_view fileName) {
  std::string bytes;
  const int io = platform::ReadWholeFile(fileName, bytes, static_cast<size_t>(kMaxBMFastBytes));
  if (io != 0)
    throw BMFastFileError(ConfigurationSays("Disk err ", "Дискова грешка ") + std::to_string(io) + " " + std::string(fileName) + " (" +
                          platform::IoResultReason(io) + ")");
  DecodeBMFastJpeg(bitmap, bytes);
}

}  // namespace kv
