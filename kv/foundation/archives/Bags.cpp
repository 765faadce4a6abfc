#include "kv/foundation/archives/Bags.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/archives/MemberNames.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/WholeFiles.h"

namespace kv {
namespace {

using platform::RecordFile;

constexpr int32_t kErrBagDamaged = 260;
constexpr int32_t kErrBagUnsafeName = 261;

std::string UnsafeNameDetail(const std::string& bag, const std::string& member) {
  return platform::OnDiskName(bag) + ": \"" + member + "\"";
}

bool ReadInt32(RecordFile& f, int32_t& v) {
  unsigned char b[4];
  if (!f.Read(b, 4)) return false;
  v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

std::string Int32Bytes(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
  return std::string(b, 4);
}

struct BagMember {
  std::string name;
  int64_t dataOffset = 0;
  int64_t dataLength = 0;
};

// Walks the member table without trusting any count or size in it. `end` is where the
// last member ends; bytes after it belong to no member.
bool ReadBagTable(RecordFile& f, std::vector<BagMember>* members, int32_t& count, int64_t& end) {
  const int64_t fileSize = f.Size();
  if (fileSize < 4 || !f.Seek(0) || !ReadInt32(f, count) || count < 0) return false;
  int64_t pos = 4;
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = 0;
    unsigned char nameLength = 0;
    if (fileSize - pos < 5 || !f.Seek(pos) || !ReadInt32(f, size) || size < 1 || size > fileSize - pos - 4 ||
        !f.Read(&nameLength, 1) || nameLength + 1 > size)
      return false;
    if (members) {
      BagMember m;
      m.name.resize(nameLength);
      if (nameLength > 0 && !f.Read(m.name.data(), nameLength)) return false;
      m.dataOffset = pos + 4 + 1 + nameLength;
      m.dataLength = size - nameLength - 1;
      members->push_back(std::move(m));
    }
    pos += 4 + int64_t{size};
  }
  end = pos;
  return true;
}

// Copies `length` bytes from `in` (at its position) to `out` in blocks.
bool CopyBytes(RecordFile& in, platform::ReplaceFile& out, int64_t length) {
  std::vector<char> block(kBagCopyBlock);
  while (length > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(length, kBagCopyBlock));
    if (!in.Read(block.data(), n) || !out.Write(block.data(), n)) return false;
    length -= static_cast<int64_t>(n);
  }
  return true;
}

bool IsAbsoluteName(std::string_view name) {
  return (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() >= 2 && name[1] == ':');
}

bool HasParentStep(std::string_view name) {
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = name.size();
    if (name.substr(i, j - i) == "..") return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

std::string BagMemberTarget(std::string_view storedName) {
  const std::string name = TrimText(storedName);
  if (name.empty() || HasParentStep(name) || HasControlCharacters(name)) return {};
  const std::string here = platform::WorkingFolderForNames();
  if (IsAbsoluteName(name)) {
    // A member added under its full name comes back to the same place, as long as that
    // place is below the working folder.
    const std::string native = platform::ResolvePath(name);
    return native.size() > here.size() + 1 && native.compare(0, here.size(), here) == 0 &&
                   native[here.size()] == '/' && !PassesThroughLink(here, native)
               ? native
               : std::string();
  }
  if (SafeMemberPath(here, name).empty()) return {};
  // Found without regard to case, a folder on the way may be another, linked one.
  const std::string native = platform::ResolvePath(name);
  return PassesThroughLink(here, native) ? std::string() : native;
}

void EnsureDirectoriesFor(std::string_view fileName) {
  const std::string rel = MakeWorkDirRelative(fileName);
  const size_t cut = rel.find_last_of("\\/");
  if (cut == std::string::npos || cut == 0) return;
  const std::string folder = rel.substr(0, cut);
  if (platform::FolderExists(folder)) return;
  // Growing prefixes, so the first folder that cannot be made stops the walk.
  size_t i = 0;
  while (i <= folder.size()) {
    size_t j = folder.find_first_of("\\/", i);
    if (j == std::string::npos) j = folder.size();
    const std::string part = folder.substr(0, j);
    if (j > 0 && !(part.size() == 2 && part[1] == ':') && !platform::FolderExists(part) &&
        !platform::CreateFolder(part))
      return;
    i = j + 1;
  }
}

bool NewBag(std::string_view bagName) {
  if (const int io = platform::WriteFileReplacing(bagName, Int32Bytes(0)); io != platform::kIoOk) {
    SetCurrentError(WriteErrorText(TrimText(bagName), io));
    return false;
  }
  return true;
}

namespace {

// A member that does not open is the member's fault, not the bag's: named with its reason.
bool FailMemberOpen(const RecordFile& source, const std::string& member, BagAddFailure* failure) {
  if (failure) *failure = {member, "/open", source.IoResult()};
  SetCurrentError(OpenErrorText(member, source.IoResult()));
  return false;
}

// The bag copied beside itself with one more member at the end; `copyData` writes the
// member's bytes.
bool AppendMember(const std::string& bag, const std::string& member, int64_t size, bool errorBefore,
                  BagAddFailure* failure, const std::function<bool(platform::ReplaceFile&)>& copyData) {
  // A bag that is not there or cannot take the member is a write that cannot happen,
  // with the system's reason; one whose table does not read is damaged.
  auto fail = [&](const char* step, int io = 0) {
    if (failure) *failure = {member, step, io, io == 0 ? BagFault::kDamaged : BagFault::kNone};
    if (!errorBefore)
      SetCurrentError(io == 0 ? GetErrorMessage(kErrBagDamaged) + " " + platform::OnDiskName(bag) : WriteErrorText(bag, io));
    return false;
  };
  if (errorBefore) return false;
  RecordFile in;
  int32_t count = 0;
  int64_t end = 0;
  if (!in.Open(bag, RecordFile::Mode::Read)) return fail("/write", in.IoResult());
  if (!ReadBagTable(in, nullptr, count, end)) return fail("/write");
  if (size < 0 || count == INT32_MAX || size > int64_t{INT32_MAX} - 1 - static_cast<int64_t>(member.size()))
    return fail("/write", platform::IoResultOfErrno(EFBIG, true));
  platform::ReplaceFile out;
  // A bag that cannot be written says so with its reason.
  auto failWrite = [&](const char* step) {
    if (out.IoResult() == 0) return fail(step);
    if (failure) *failure = {member, step, out.IoResult()};
    SetCurrentError(WriteErrorText(bag, out.IoResult()));
    return false;
  };
  if (!out.BeginNative(in.NativePath()) || !out.Write(Int32Bytes(count + 1)) || !in.Seek(4) ||
      !CopyBytes(in, out, end - 4) ||
      !out.Write(Int32Bytes(static_cast<int32_t>(size + 1 + static_cast<int64_t>(member.size())))) ||
      !out.Write(std::string(1, static_cast<char>(member.size())) + member) || !copyData(out))
    return failWrite("/write");
  if (!out.Commit()) return failWrite("/close");
  return true;
}

}  // namespace

bool AddFilesToBag(std::string_view bagName, const std::vector<std::string>& memberNames, bool fresh,
                   BagAddFailure* failure) {
  const std::string bag = TrimText(bagName);
  if (CurrentError.flag != 0) return false;
  // As in AppendMember: the system's reason for a write, a damaged bag else.
  const auto fail = [&](const std::string& member, const char* step, int io = 0) {
    if (failure) *failure = {member, step, io, io == 0 ? BagFault::kDamaged : BagFault::kNone};
    SetCurrentError(io == 0 ? GetErrorMessage(kErrBagDamaged) + " " + platform::OnDiskName(bag) : WriteErrorText(bag, io));
    return false;
  };
  // Every member is opened before anything is written: a missing one costs nothing.
  std::vector<std::unique_ptr<RecordFile>> sources;
  std::vector<std::string> members;
  for (const std::string& name : memberNames) {
    members.push_back(CutText(name, 255));
    auto& source = *sources.emplace_back(std::make_unique<RecordFile>());
    // Every member held until the bag is written: the bag takes them as they stand together.
    if (!platform::OpenToReadWhole(source, members.back())) return FailMemberOpen(source, members.back(), failure);
    const int64_t size = source.Size();
    if (size < 0 || size > int64_t{INT32_MAX} - 1 - static_cast<int64_t>(members.back().size()))
      return fail(members.back(), "/write", platform::IoResultOfErrno(EFBIG, true));
  }
  RecordFile in;
  int32_t count = 0;
  int64_t end = 4;
  const std::string first = members.empty() ? std::string() : members[0];
  if (!fresh && !in.Open(bag, RecordFile::Mode::Read)) return fail(first, "/write", in.IoResult());
  if (!fresh && (!ReadBagTable(in, nullptr, count, end) || count > INT32_MAX - static_cast<int32_t>(members.size())))
    return fail(first, "/write");
  platform::ReplaceFile out;
  // A bag that cannot be written says so with its reason.
  const auto failWrite = [&](const std::string& member, const char* step) {
    if (out.IoResult() == 0) return fail(member, step);
    if (failure) *failure = {member, step, out.IoResult()};
    SetCurrentError(WriteErrorText(bag, out.IoResult()));
    return false;
  };
  if (!(fresh ? out.Begin(bag) : out.BeginNative(in.NativePath())) ||
      !out.Write(Int32Bytes(count + static_cast<int32_t>(members.size()))) ||
      (!fresh && (!in.Seek(4) || !CopyBytes(in, out, end - 4))))
    return failWrite(first, "/write");
  for (size_t i = 0; i < members.size(); ++i) {
    if (BaseProgressHook)
      BaseProgressHook(static_cast<int32_t>(std::nearbyint(static_cast<double>(i + 1) * 100.0 / members.size())));
    const int64_t size = sources[i]->Size();
    if (!out.Write(Int32Bytes(static_cast<int32_t>(size + 1 + static_cast<int64_t>(members[i].size())))) ||
        !out.Write(std::string(1, static_cast<char>(members[i].size())) + members[i]) || !sources[i]->Seek(0) ||
        !CopyBytes(*sources[i], out, size))
      return failWrite(members[i], "/write");
  }
  if (!out.Commit()) return failWrite(members.empty() ? std::string() : members.back(), "/close");
  return true;
}

bool AddToBag(std::string_view bagName, std::string_view memberName, BagAddFailure* failure) {
  const std::string bag = TrimText(bagName);
  const std::string member = CutText(memberName, 255);
  RecordFile source;
  if (!platform::OpenToReadWhole(source, member)) return FailMemberOpen(source, member, failure);
  const bool errorBefore = CurrentError.flag != 0;
  const int64_t size = source.Size();
  return AppendMember(bag, member, size, errorBefore, failure, [&](platform::ReplaceFile& out) {
    return source.Seek(0) && CopyBytes(source, out, size);
  });
}

bool WriteBag(std::string_view bagName, const std::vector<std::pair<std::string, std::string>>& members, int* failedIo) {
  const std::string bag = TrimText(bagName);
  if (CurrentError.flag != 0) return false;
  platform::ReplaceFile out;
  bool ok = out.Begin(bag) && out.Write(Int32Bytes(static_cast<int32_t>(members.size())));
  for (size_t i = 0; ok && i < members.size(); ++i) {
    const std::string member = CutText(members[i].first, 255);
    const std::string& data = members[i].second;
    if (data.size() > size_t{INT32_MAX} - 1 - member.size()) {
      const int io = platform::IoResultOfErrno(EFBIG, true);
      if (failedIo) *failedIo = io;
      SetCurrentError(WriteErrorText(bag, io));
      return false;
    }
    ok = out.Write(Int32Bytes(static_cast<int32_t>(data.size() + 1 + member.size()))) &&
         out.Write(std::string(1, static_cast<char>(member.size())) + member) && out.Write(data);
  }
  if (ok && out.Commit()) return true;
  if (failedIo) *failedIo = out.IoResult();
  SetCurrentError(WriteErrorText(bag, out.IoResult() != 0 ? out.IoResult() : platform::kIoDiskFull));
  return false;
}

bool ExtractBag(std::string_view bagName, BagWriteFailure* failure, bool removeBag) {
  const std::string bag = TrimText(bagName);
  HeldElsewhereRefused.clear();
  RecordFile in;
  if (!in.Open(bag, RecordFile::Mode::Read)) {
    // Not there, or there and refused (a folder, a link loop): said with its reason.
    if (const int io = in.IoResult(); io == platform::kIoFileNotFound || io == platform::kIoPathNotFound)
      SetCurrentErrorNumberText(40, platform::OnDiskName(bag));
    else
      SetCurrentError(OpenErrorText(bag, io));
    return false;
  }
  const bool errorBefore = CurrentError.flag != 0;
  // The bag that goes once it is unpacked may not be a base open here or elsewhere.
  if (removeBag && (RefuseOpenBaseFile(bag) || RefuseHeldElsewhere(in.NativePath()))) return false;
  std::vector<BagMember> members;
  int32_t count = 0;
  int64_t end = 0;
  const auto damaged = [&] {
    if (failure) *failure = {bag, 0, BagFault::kDamaged};
    if (!errorBefore) SetCurrentErrorNumberText(kErrBagDamaged, platform::OnDiskName(bag));
    return false;
  };
  if (!ReadBagTable(in, &members, count, end)) return damaged();
  // Every name is checked before anything is written: none may leave the working folder
  // or land on an open base.
  std::vector<std::string> targets;
  for (const BagMember& m : members) {
    std::string target = BagMemberTarget(m.name);
    if (target.empty()) {
      if (failure) *failure = {m.name, 0, BagFault::kUnsafeName};
      if (!errorBefore) SetCurrentErrorNumberText(kErrBagUnsafeName, UnsafeNameDetail(bag, m.name));
      return false;
    }
    const std::string shown = platform::NativeToSuiteName(target);
    if (IsOpenBaseFile(shown)) {
      if (!errorBefore) RefuseOpenBaseFile(shown);
      return false;
    }
    if (RefuseHeldElsewhere(target)) return false;
    targets.push_back(std::move(target));
  }
  // Every member is written whole beside its target before any takes its name; then all
  // take their names as one step, and the bag that goes goes in it.
  std::vector<std::unique_ptr<platform::ReplaceFile>> outs;
  // A member is named as the bag names it (below the working folder, as the person knows
  // it), the bag as it was given.
  const auto shownMember = [&](size_t i) { return platform::OnDiskName(TrimText(members[i].name)); };
  const auto failWrite = [&](int io, const std::string& shown) {
    // No result of the write's own: the bag's read failed, it is cut short.
    if (io == 0) return damaged();
    if (failure) *failure = {shown, io};
    if (!errorBefore) SetCurrentError(WriteErrorText(shown, io));
    return false;
  };
  for (size_t i = 0; i < members.size(); ++i) {
    if (BaseProgressHook)
      BaseProgressHook(static_cast<int32_t>(std::nearbyint(static_cast<double>(i + 1) * 100.0 / count)));
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(targets[i]).parent_path(), ec);
    auto& out = *outs.emplace_back(std::make_unique<platform::ReplaceFile>());
    if (!in.Seek(members[i].dataOffset)) return damaged();
    if (!out.BeginNativeNoFollow(targets[i]) || !CopyBytes(in, out, members[i].dataLength) || !out.Seal())
      return failWrite(out.IoResult(), shownMember(i));
  }
  const std::string bagPath = in.NativePath();
  in.Close();
  std::vector<platform::ReplaceFile*> group;
  for (const auto& out : outs) group.push_back(out.get());
  std::vector<std::string> removed;
  // A member of the bag's own name takes its place: that is the bag gone.
  if (std::find(targets.begin(), targets.end(), bagPath) != targets.end()) removeBag = false;
  if (removeBag) removed.push_back(bagPath);
  std::string failed;
  if (const int io = platform::CommitGroup(group, removed, failed); io != 0) {
    // Said as the member, or the bag that was to go.
    std::string file = platform::OnDiskName(bag);
    for (size_t i = 0; i < outs.size(); ++i)
      if (outs[i]->Target() == failed) file = shownMember(i);
    return failWrite(io, file);
  }
  if (group.empty() && removeBag) {
    // An empty bag has no step of its members: it goes alone.
    if (const int err = platform::RemoveNativeFile(bagPath))
      return failWrite(platform::IoResultOfErrno(err, true), platform::OnDiskName(bag));
  }
  return true;
}

bool ExtractBagAndDelete(std::string_view bagName, BagWriteFailure* failure) {
  return ExtractBag(bagName, failure, true);
}

}  // namespace kv
