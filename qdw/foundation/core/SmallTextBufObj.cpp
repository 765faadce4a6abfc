/*
 * Holds a file or a given byte string in one counted block and walks through it with position.
 * Both ways of filling start with Free, which also takes a new stamp, and finish with Rewind,
 * which sets atEnd for the new contents. Reading moves position past a whole line at a time, and
 * atEnd is worked out again after each read, so callers can loop on it.
 */
#include "qdw/foundation/core/SmallTextBufObj.h"

#include <algorithm>
#include <cstring>

#include "platform/RecordFile.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

// Bytes that belong to lines: a final Ctrl-Z is the old end-of-file mark.
uint16_t ContentLength(const SmallTextBufObj& b) {
  // Only a mark in the very last byte is left out; a Ctrl-Z further in stays part of its line.
  if (b.length > 0 && b.text[b.length - 1] == 26) return static_cast<uint16_t>(b.length - 1);
  return b.length;
}

void UpdateEnd(SmallTextBufObj& b) { b.atEnd = b.position >= ContentLength(b); }

uint64_t LastStamp = 0;

}  // namespace

void SmallTextBufFree(SmallTextBufObj& b) {
  // The length doubles as the size of the block, so it may be zeroed only after the block is
  // freed.
  if (b.length != 0) FreeCountedMem(b.text, b.length);
  b.text = nullptr;
  b.position = 0;
  b.length = 0;
  b.atEnd = 1;
  b.stamp = ++LastStamp;
}

void SmallTextBufSetText(SmallTextBufObj& b, std::string_view bytes) {
  // The old block goes first, so bytes must not point into this buffer's own text.
  SmallTextBufFree(b);
  if (bytes.size() > static_cast<size_t>(kSmallTextBufLimit)) bytes = bytes.substr(0, kSmallTextBufLimit);
  b.length = static_cast<uint16_t>(bytes.size());
  if (b.length) {
    GetCountedMem(b.text, b.length);
    std::memcpy(b.text, bytes.data(), b.length);
  }
  SmallTextBufRewind(b);
}

void SmallTextBufLoad(SmallTextBufObj& b, std::string_view fileName) {
  SmallTextBufFree(b);
  const std::string name(fileName.substr(0, 150));
  if (name.empty()) return;
  RecordedIoError = 0;
  platform::RecordFile f;
  if (!f.Open(name, platform::RecordFile::Mode::Read, 1)) {
    PendingErrorText = ShortText(ReadMessageText(31) + " \"" + name + "\"");
    RecordedIoError = 0;
    return;
  }
  const int64_t size = f.Size();
  // On this path, as after a failed open, the buffer stays empty and at its end, as Free left it.
  if (size < 0 || size > kSmallTextBufLimit) {
    PendingErrorText = ShortText(ReadMessageText(71) + " /" + name + "/");
    f.Close();
    return;
  }
  b.length = static_cast<uint16_t>(size);
  if (b.length) {
    GetCountedMem(b.text, b.length);
    ReadBlockIfOk(RecordedIoError, f, b.text, b.length);
  }
  f.Close();
  SmallTextBufRewind(b);
}

void SmallTextBufRewind(SmallTextBufObj& b) {
  b.position = 0;
  UpdateEnd(b);
}

void SmallTextBufSeek(SmallTextBufObj& b, int32_t position) {
  // The test uses the full length, so a seek onto a final Ctrl-Z clears atEnd; the next ReadLine
  // then finds no content there and sets it again.
  if (position >= 0 && position < b.length) {
    b.position = static_cast<uint16_t>(position);
    b.atEnd = 0;
  } else {
    b.position = b.length;
    b.atEnd = 1;
  }
}

void SmallTextBufReadLine(SmallTextBufObj& b, std::string& line, size_t room) {
  line.clear();
  if (b.atEnd) return;
  const uint16_t end = ContentLength(b);
  size_t p = b.position;
  if (p >= end) {
    b.atEnd = 1;
    return;
  }
  size_t q = p;
  while (q < end && b.text[q] != 13 && b.text[q] != 10) ++q;
  // Characters beyond room are dropped, not kept for the next call: with room 3, "abcdef" gives
  // "abc" and reading goes on at the following line.
  line.assign(reinterpret_cast<const char*>(b.text + p), std::min(q - p, room));
  if (q < end) {
    if (b.text[q] == 13 && q + 1 < end && b.text[q + 1] == 10) ++q;
    ++q;
  }
  b.position = static_cast<uint16_t>(q);
  UpdateEnd(b);
}

void SmallTextBufSkipLines(SmallTextBufObj& b, int32_t n) {
  SmallTextBufRewind(b);
  std::string dropped;
  for (int32_t i = 0; i < n && !b.atEnd; ++i) SmallTextBufReadLine(b, dropped);
}

void SmallTextBufReadCut(SmallTextBufObj& b, std::string& target, int32_t room) {
  SmallTextBufReadLine(b, target);
  // With room 81 up to 80 characters stay; with room 1 or less the line is still consumed but
  // comes back empty.
  const size_t keep = room > 1 ? static_cast<size_t>(room - 1) : 0;
  if (target.size() > keep) target.resize(keep);
}

}  // namespace qdw
