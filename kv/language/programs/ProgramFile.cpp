// The compiled program file: the tree of programs in one memory stream saved with its
// length. A file from elsewhere is untrusted: every count, length and nested record is
// checked against what is left of the stream before it is used.
#include <algorithm>
#include <cstring>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"

namespace kv {

namespace {

// Compiled trees are a top program and its sub-programs; one record per program slot is
// the most a file can hold, however its records nest.
constexpr int32_t kMaxProgramsInFile = 1 + kSubProgramCapacity;
constexpr int32_t kMaxNesting = 8;

void PutI32(TKvStream& s, int32_t v) { WriteStreamBytes(s, &v, 4); }

void WriteRecord(const TProg& p, TKvStream& s, bool header) {
  if (header) {
    WriteStreamText(s, kProgramFileMagic);
    WriteStreamText(s, kProgramFileVersion);
    WriteStreamText(s, p.programName);
  }
  WriteStreamText(s, p.name);
  WriteStreamText(s, p.signature);
  WriteStreamText(s, p.byRefMask);
  PutI32(s, p.resultKind);
  WriteVarTable(p.variables, s);
  WriteLabelSet(p.labels, s);
  const int32_t length = std::clamp(p.length, 0, p.capacity());
  PutI32(s, length);
  WriteStreamBytes(s, p.code.data(), static_cast<size_t>(length));
  PutI32(s, p.subPrograms.count());
  for (const auto& sub : p.subPrograms.items) WriteRecord(*sub, s, false);
  PutI32(s, p.libraries.count());
  PutI32(s, p.libraries.bytes());
  for (const TLibraryEntry& e : p.libraries.entries) {
    uint8_t record[kLibraryEntryBytes] = {};
    const std::string name = CutText(e.fileName);
    record[0] = static_cast<uint8_t>(name.size());
    std::memcpy(record + 1, name.data(), name.size());
    std::memcpy(record + 256, &e.slot, 4);
    std::memcpy(record + 260, &e.routine, 4);
    WriteStreamBytes(s, record, sizeof record);
  }
  const uint8_t debug = p.debug ? 1 : 0;
  WriteStreamBytes(s, &debug, 1);
  if (debug) {
    PutI32(s, static_cast<int32_t>(p.lineTable.size()));
    for (const LineTableEntry& e : p.lineTable) {
      const int32_t v[5] = {e.owner, e.kind, e.line, e.first, e.last};
      WriteStreamBytes(s, v, sizeof v);
    }
  }
}

struct Reading {
  TKvStream& s;
  int32_t programs = 0;

  int32_t Left() const { return std::min(s.limit, s.capacity) - s.position; }
  bool I32(int32_t& v) { return ReadStreamBytes(s, &v, 4); }
  // A count of records of `size` bytes that the rest of the stream can hold.
  bool Count(int32_t& n, int32_t max, int32_t size) {
    return I32(n) && n >= 0 && n <= max && static_cast<int64_t>(n) * size <= Left();
  }
};

// False for a damaged record; a wrong magic or version sets its own compile error.
bool ReadRecord(TProg& p, Reading& r, bool header, int depth) {
  TKvStream& s = r.s;
  if (++r.programs > kMaxProgramsInFile || depth > kMaxNesting) return false;
  p.nested = header ? 0 : 1;
  if (header) {
    std::string magic, version;
    ReadStreamText(s, magic);
    if (s.flag || magic != kProgramFileMagic) {
      SetCompileError(kErrNotAProgramFile);
      return false;
    }
    ReadStreamText(s, version);
    if (s.flag) return false;
    if (version != kProgramFileVersion) {
      std::string text = CutText(" \"" + version, 24);
      text = CutText(text + "\" / \"", 29);
      text = CutText(text + std::string(kProgramFileVersion), 33);
      SetCompileErrorText(kErrProgramVersion, text);
      return false;
    }
    ReadStreamText(s, p.programName);
  }
  ReadStreamText(s, p.name);
  ReadStreamText(s, p.signature);
  ReadStreamText(s, p.byRefMask);
  if (s.flag || p.name.size() > static_cast<size_t>(kFunctionNameMax)) return false;
  p.origin = kOriginSubProgram;
  if (!r.I32(p.resultKind) || p.resultKind < 0 || p.resultKind > 2) return false;
  ReadVarTable(p.variables, s);
  if (s.flag) return false;
  p.variables.name = p.name;
  ReadLabelSet(p.labels, s);
  if (s.flag) return false;
  int32_t length = 0;
  if (!r.Count(length, kCodeCapacity, 1)) return false;
  p.code.assign(static_cast<size_t>(length), 0);
  CodeChanged(p);
  if (!ReadStreamBytes(s, p.code.data(), static_cast<size_t>(length))) return false;
  p.length = length;
  p.position = 0;
  int32_t subs = 0;
  // A record without header takes at least 38 bytes.
  if (!r.Count(subs, kSubProgramCapacity, 38)) return false;
  p.subPrograms.capacity = subs;
  for (int32_t i = 0; i < subs; ++i) {
    auto sub = std::make_unique<TProg>();
    if (!ReadRecord(*sub, r, false, depth + 1)) return false;
    p.subPrograms.items.push_back(std::move(sub));
  }
  int32_t libraries = 0, bytes = 0;
  if (!r.Count(libraries, kLibraryCapacity, kLibraryEntryBytes) || !r.I32(bytes) ||
      bytes != libraries * kLibraryEntryBytes)
    return false;
  p.libraries.capacity = libraries;
  for (int32_t i = 0; i < libraries; ++i) {
    uint8_t record[kLibraryEntryBytes];
    if (!ReadStreamBytes(s, record, sizeof record)) return false;
    TLibraryEntry e;
    e.fileName.assign(reinterpret_cast<const char*>(record + 1), record[0]);
    std::memcpy(&e.slot, record + 256, 4);
    std::memcpy(&e.routine, record + 260, 4);
    if (e.slot < 0 || e.slot > kLibraryCapacity || e.routine < 0 || e.routine > kSubProgramCapacity) return false;
    p.libraries.entries.push_back(std::move(e));
  }
  uint8_t debug = 0;
  if (!ReadStreamBytes(s, &debug, 1) || debug > 1) return false;
  p.debug = debug;
  if (debug) {
    int32_t lines = 0;
    if (!r.Count(lines, kLineTableCapacity, kLineEntryBytes)) return false;
    p.lineCapacity = lines;
    p.lineTable.resize(static_cast<size_t>(lines));
    for (LineTableEntry& e : p.lineTable) {
      int32_t v[5];
      if (!ReadStreamBytes(s, v, sizeof v)) return false;
      e = {v[0], v[1], v[2], v[3], v[4]};
    }
  }
  p.resultNumber = 0.0;
  p.resultText.clear();
  p.calling = nullptr;
  return true;
}

// A program file's stream starts empty and takes memory as bytes come, up to its
// capacity, as the streams of whole files do: a small program costs no zeroed megabyte.
void InitProgramStream(TKvStream& s) {
  InitKvStream(s, 0);
  s.capacity = s.limit = kProgramStreamCapacity;
}

}  // namespace

void WriteProgramStream(const TProg& program, TKvStream& stream) { WriteRecord(program, stream, program.nested == 0); }

bool ReadProgramStream(TProg& program, TKvStream& stream) {
  const bool top = program.nested == 0;
  ClearProgram(program);
  Reading r{stream};
  const bool ok = ReadRecord(program, r, top, 0);
  if (!ok) {
    if (!CompileError.flag) SetCompileErrorText(kErrNotAProgramFile, ConfigurationSays("damaged", "повреден"));
    ClearProgram(program);
  }
  return ok;
}

int32_t WriteProgramFile(const TProg& program, std::string_view fileName) {
  TKvStream s;
  InitProgramStream(s);
  WriteProgramStream(program, s);
  // A tree that does not fit is not written: a cut file would replace a whole one.
  if (s.flag == 0) SaveKvStreamFile(s, fileName);
  const int32_t result = s.flag;
  DoneKvStream(s);
  return result;
}

void ReadProgramFile(TProg& program, std::string_view fileName) {
  const int32_t nested = program.nested;
  ClearProgram(program);
  program.nested = nested;
  TKvStream s;
  InitProgramStream(s);
  LoadKvStreamFile(s, fileName);
  const bool pending = CompileError.flag;
  if (s.flag != 0) {
    SetCompileError(kErrNotAProgramFile);
  } else {
    ReadProgramStream(program, s);
  }
  DoneKvStream(s);
  // The file is named here and nowhere else, so every road that loads one names it once.
  if (CompileError.flag && !pending) CompileError.text = CutText(CompileError.text + " " + ShownRelativeName(fileName));
}

}  // namespace kv
