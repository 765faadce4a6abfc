/*
 * Packs and unpacks the frames of the local link, and names and checks its sockets. Bytes of any
 * split go into the reader through Feed; Next is then called until it returns false, since one
 * feed may hold several frames or part of one. The first bad header drops the buffer and stops the
 * reader for good.
 */
#include "platform/link/LinkFrames.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/PrivateFolder.h"

namespace platform {
namespace {

bool KnownKind(char k) {
  switch (k) {
    case kLinkConnect:
    case kLinkPoke:
    case kLinkRequest:
    case kLinkData:
    case kLinkAck:
    case kLinkNack: return true;
    default: return false;
  }
}

}  // namespace

std::string EncodeLinkFrame(char kind, std::string_view item, std::string_view data) {
  // Oversized parts are cut before the lengths are written, so the header matches what follows.
  if (item.size() > kMaxLinkItem) item = item.substr(0, kMaxLinkItem);
  if (data.size() > kMaxLinkData) data = data.substr(0, kMaxLinkData);
  std::string s;
  s.reserve(7 + item.size() + data.size());
  s += kind;
  s += char(item.size() & 0xFF);
  s += char(item.size() >> 8);
  // Lowest byte first: 300 bytes of data give 2C 01 00 00.
  for (int i = 0; i < 4; ++i) s += char((data.size() >> (8 * i)) & 0xFF);
  s += item;
  s += data;
  return s;
}

void LinkFrameReader::Feed(std::string_view bytes) {
  // Next empties the buffer whenever it has read all of it.
  if (!broken_) buf_.append(bytes);
}

bool LinkFrameReader::Next(LinkFrame& frame) {
  if (broken_ || buf_.size() - pos_ < 7) return false;
  // Read as unsigned, since a plain char of 0x80 or more could turn negative and spoil the
  // lengths.
  const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
  const size_t itemLen = size_t(p[1]) | size_t(p[2]) << 8;
  const size_t dataLen = size_t(p[3]) | size_t(p[4]) << 8 | size_t(p[5]) << 16 | size_t(p[6]) << 24;
  // Checked before the body is waited for, so a huge length never makes the buffer grow towards
  // it.
  if (!KnownKind(char(p[0])) || itemLen > kMaxLinkItem || dataLen > kMaxLinkData) {
    broken_ = true;
    buf_.clear();
    pos_ = 0;
    return false;
  }
  if (buf_.size() - pos_ < 7 + itemLen + dataLen) return false;
  frame.kind = char(p[0]);
  frame.item.assign(buf_, pos_ + 7, itemLen);
  frame.data.assign(buf_, pos_ + 7 + itemLen, dataLen);
  pos_ += 7 + itemLen + dataLen;
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > 4096 && pos_ * 2 > buf_.size()) {
    // Erasing moves the unread rest, so it waits until over half is read: at 5000 of 9000 bytes it
    // runs, at 5000 of 12000 not.
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

std::string LocalLinkName(std::string_view service) {
  const std::string folder = LocalLinkFolder();
  if (folder.empty()) return {};
  std::string name = folder + "/suite-" + std::string(service);
  if (const char* scope = std::getenv("SUITE_LINK_SCOPE"); scope && *scope) name += "-" + std::string(scope);
  // Longer than a local socket's address can hold: no name rather than a cut one.
  return name.size() < sizeof(sockaddr_un::sun_path) ? name : std::string();
}

bool IsOwnLocalSocket(const std::string& path) {
  struct stat st;
  // lstat judges a link itself, so a link to a socket is refused.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace platform
