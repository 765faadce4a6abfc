// Movies into the pixel editor: ffmpeg decodes any movie it knows into raw 24-bit
// frames on its standard output, and each frame becomes a frame of a new collection.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstring>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/SystemReasons.h"
#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"

namespace kv {

namespace {

// Bounds only the launch of ffmpeg, not its decoding.
constexpr int kStartWaitMs = 10000;
// Bounds the whole ffprobe run, but for ffmpeg just each single wait for more output. A long movie
// may therefore take any time, as long as no silence lasts 30 seconds.
constexpr int kReadWaitMs = 30000;

void ShowMovieMessage(std::string_view text) {
  if (PixelEditorWindow.message) PixelEditorWindow.message(text);
}

// Why the movie tool could not read a file, in the configuration's language: the system's
// reason when the tool gives one, else what the tool's refusal means to a person.
std::string MovieReason(const QByteArray& toolError) {
  std::string s = toolError.trimmed().toStdString();
  // The first line alone is kept. With no line break, find gives npos and substr keeps the whole
  // text. "a: b\r\nc" becomes "a: b\r", and the loop below then drops the "\r".
  s = s.substr(0, s.find('\n'));
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  // A result equal to the tool's own words in code page 1251 counts as no system reason, and the
  // general sentence is used instead.
  const std::string reason = platform::ReasonOfSystemWords(s);
  if (reason != platform::Utf8ToCp1251(s)) return reason;
  return ConfigurationSays("the file is damaged or is not a movie", "файлът е повреден или не е филм");
}

// The size of the first video stream, from ffprobe; false with a message.
bool ProbeMovie(const std::string& file, int32_t& width, int32_t& height) {
  const std::string probe = platform::FindInSearchPath("ffprobe");
  if (probe.empty()) {
    ShowMovieMessage(ConfigurationSays("ffprobe is not installed: movies cannot be imported",
                                      "ffprobe не е инсталиран: филми не могат да се внасят"));
    return false;
  }
  QProcess p;
  // The csv options strip the section name and put an x between the fields, so a 640 by 360 movie
  // prints just "640x360".
  p.start(QString::fromStdString(probe), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=width,height", "-of", "csv=p=0:s=x", QString::fromStdString(file)});
  // A false wait covers both a probe that never started and one still running after the limit. The
  // kill and second wait make sure the process has ended before its error text is read and p is
  // destroyed.
  if (!p.waitForFinished(kReadWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished();
    ShowMovieMessage(ConfigurationSays("cannot read the movie ", "филмът не може да се прочете: ") + file + ": " +
                     MovieReason(p.readAllStandardError()));
    return false;
  }
  const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split('x');
  bool okW = false, okH = false;
  if (parts.size() >= 2) {
    width = parts[0].trimmed().toInt(&okW);
    // More lines may follow the first. "640x360\n640x360" splits into "640", "360\n640" and "360",
    // and section cuts the second part back to "360".
    height = parts[1].trimmed().section('\n', 0, 0).toInt(&okH);
  }
  if (!okW || !okH) {
    ShowMovieMessage(ConfigurationSays("the file has no video stream: ", "файлът няма видеопоток: ") + file);
    return false;
  }
  return true;
}

// One frame's rows, top-down, blue-green-red as the picture stores them.
void CopyFrame(const char* data, int32_t width, int32_t height) {
  // The source rows are packed without padding, so at width 5 row 2 starts at byte 30, while
  // BMFastOffset finds the row in the picture. Rows and columns beyond the picture's own size are
  // dropped, which keeps the copy inside its pixels.
  BMFast& b = *PixEd.pic.picture;
  const int32_t w = std::min(width, b.width);
  for (int32_t y = 0; y < height && y < b.height; ++y)
    std::memcpy(b.pixels + BMFastOffset(b, 0, y), data + static_cast<size_t>(y) * width * 3, static_cast<size_t>(w) * 3);
}

}  // namespace

// Returns true when at least one frame was imported, even if a message then says the movie was cut
// or broke off.
bool ShowAvi(std::string_view fileName) {
  const std::string file = platform::ResolvePath(fileName);
  int32_t width = 0, height = 0;
  if (!ProbeMovie(file, width, height)) return false;
  if (!PixelSizeAccepted(width, height, 3)) return false;
  const std::string ffmpeg = platform::FindInSearchPath("ffmpeg");
  if (ffmpeg.empty()) {
    ShowMovieMessage(ConfigurationSays("ffmpeg is not installed: movies cannot be imported",
                                       "ffmpeg не е инсталиран: филми не могат да се внасят"));
    return false;
  }
  QProcess p;
  // The raw output has no headers, so frames are told apart by their byte count alone. bgr24 is
  // the byte order CopyFrame expects.
  p.start(QString::fromStdString(ffmpeg), {"-v", "error", "-nostdin", "-i", QString::fromStdString(file), "-f",
                                           "rawvideo", "-pix_fmt", "bgr24", "-"});
  if (!p.waitForStarted(kStartWaitMs)) {
    ShowMovieMessage(ConfigurationSays("ffmpeg did not start: ", "ffmpeg не тръгна: ") +
                     platform::Utf8ToCp1251(p.errorString().toStdString()));
    return false;
  }
  // Widened before multiplying, so the product is not computed in 32 bits where qsizetype is
  // wider. A 640 by 360 frame takes 691200 bytes.
  const qsizetype frameBytes = qsizetype{width} * height * 3;
  QByteArray buffer;
  int32_t frames = 0;
  bool cut = false;
  for (;;) {
    // The pipe delivers pieces of any size, so they are gathered until one whole frame is there.
    // Reading no more than the missing bytes leaves the next frame's start in the process's
    // buffer.
    while (buffer.size() < frameBytes) {
      if (p.bytesAvailable() == 0 && !p.waitForReadyRead(kReadWaitMs)) break;
      buffer += p.read(frameBytes - buffer.size());
    }
    // Output has ended or stalled; an incomplete last frame is discarded.
    if (buffer.size() < frameBytes) break;
    // The open picture is replaced only once a whole frame has arrived, so a movie that yields
    // none leaves it as it was.
    if (frames == 0) {
      if (!ReplacePixelPicture(width, height, 3, ShownRelativeName(fileName))) break;
      SetPixelZoom(1);
    } else {
      // The frame limit, or the collection's memory budget for big frames.
      if (!PicCollectionHasRoom(*PixEd.coll)) {
        cut = true;
        break;
      }
      AppendPixelFrame();
    }
    CopyFrame(buffer.constData(), width, height);
    StoreCurrentFrame();
    ++frames;
    buffer.clear();
    // A false answer stops the import, and the frames stored so far stay.
    if (PixelEditorWindow.processEvents && !PixelEditorWindow.processEvents(false)) break;
  }
  // The loop can end while ffmpeg is still writing, for instance at the frame limit, so it is
  // stopped here before its exit status is looked at.
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
  } else {
    p.waitForFinished();
  }
  RepaintPixelPicture();
  if (PixelEditorWindow.repaintStrip) PixelEditorWindow.repaintStrip();
  // Tested before the exit status: stopping ffmpeg at the limit makes its exit abnormal, and the
  // message would otherwise blame the movie.
  if (cut) {
    ShowMovieMessage(ConfigurationSays("the movie has more frames than a collection holds; the first ",
                                       "филмът има повече кадри, отколкото побира една колекция; внесени са първите ") +
                     std::to_string(frames) + ConfigurationSays(" were imported: ", ": ") + file);
  } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ShowMovieMessage(ConfigurationSays("the movie could not be read to its end: ", "филмът не може да се прочете до края: ") +
                     file + ": " + MovieReason(p.readAllStandardError()));
  } else if (frames == 0) {
    ShowMovieMessage(ConfigurationSays("the movie has no frames: ", "филмът няма кадри: ") + file);
  }
  return frames > 0;
}

}  // namespace kv
