#pragma once
// TAviWriter: a list of bitmaps becomes an AVI movie with one uncompressed video stream
// and, optionally, the audio of a WAV file. The file is written straight from the
// bitmaps (no work file) beside its target and renamed over it when whole, so a failed
// write keeps the old movie.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct BMFast;

// Failures while preparing a movie: bad lists, properties or audio files.
class AviException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixel formats by their framework codes.
enum TPixelFormat : int32_t { pf1bit = 1, pf4bit = 2, pf8bit = 3, pf24bit = 6, pf32bit = 7 };

// The pixel format of the frames written; the movie window sets 24 or 32 bits.
extern int32_t AviPixelFormat;

int32_t BytesPerScanline(int32_t width, int32_t bitsPerPixel, int32_t alignment);

// The 40-byte header of a device-independent bitmap, as stored.
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// Throws "Invalid pixel foramt" for codes other than those above.
int32_t PixelFormatBits(int32_t pixelFormat);
void InitBitmapInfoHeader(int32_t width, int32_t height, TBitmapInfoHeader& header, int32_t pixelFormat);
void GetBitmapDIBSizes(int32_t width, int32_t height, int32_t pixelFormat, int32_t& headerSize, int64_t& imageSize);
// Colours (TColor values, rows top-down) to the stored form: header, colour table for
// 8 bits or fewer (black and white; the 16 VGA colours; the 216 web-safe colours), then
// the rows bottom-up. The fourth byte of 32-bit pixels is 255, since players read it as
// opacity.
void GetBitmapDIB(const std::vector<int32_t>& colors, int32_t width, int32_t height, int32_t pixelFormat,
                  std::string& header, std::string& bits);

class TAviWriter {
 public:
  // The frame size starts at one tenth of the screen's.
  explicit TAviWriter(int32_t screenWidth = 0, int32_t screenHeight = 0);

  int32_t Height = 0;
  int32_t Width = 0;
  int32_t FrameTime = 1000;  // milliseconds per frame
  bool Stretch = true;
  std::string FileName;
  // Owned by the caller, in frame order.
  std::vector<const BMFast*> Bitmaps;

  const std::string& WavFileName() const { return wavFileName_; }
  void SetWavFileName(std::string_view name);

  // Writes the movie. Bad lists, properties and audio files throw AviException before
  // anything is written; failures of the file itself go on the error stack as a short
  // word ("fileopen", "filewrite", "bad size"), are shown, and give false.
  bool WriteAviFile();
  // The two preparation stages of WriteAviFile.
  void AddVideoStream();
  void AddAudioStream();

 private:
  struct Audio {
    std::string format;  // the WAV's format chunk
    std::string data;
    uint32_t blockAlign = 0;
    uint32_t bytesPerSecond = 0;
  };
  std::string wavFileName_;
  std::string videoFormat_;  // header and colour table
  int64_t frameBytes_ = 0;
  bool hasAudio_ = false;
  Audio audio_;

  void FrameColors(const BMFast& bitmap, std::vector<int32_t>& colors) const;
  void FramePixels(const BMFast& bitmap, std::vector<int32_t>& colors, std::string& out) const;
  bool Save();
};

}  // namespace kv
