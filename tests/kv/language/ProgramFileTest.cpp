/*
 * Checks how compiled programs are stored, read back and inspected. SampleProgram builds a small
 * program tree by hand through the compiler's globals; StreamBytes and ReadBytes take it through a
 * memory stream, while other tests use real files. The remaining tests work on the same sample:
 * bounds of the code stream, the line table, descriptions, case records and library loading.
 * Failures arrive in two globals, CompileError for building, writing and reading programs and
 * CurrentError for fetching code and loading libraries, and a pending one must be cleared before
 * the next step is tried.
 */
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

class ProgramFile : public kvtest::LanguageTest {
 protected:
  void SetUp() override {
    kvtest::LanguageTest::SetUp();
    // The descriptions contain kind names taken from the command words, so these must be loaded
    // first.
    kvtest::LoadBuiltCommandWords();
  }
  void TearDown() override {
    // Tests point this at programs they own themselves, which are already destroyed when TearDown
    // runs.
    CompilingProgram = nullptr;
    CompileDebugOption = 0;
    CompilerProcess.program.reset();
    // The library test leaves a library list and a function list pushed and relies on this to
    // release them.
    FreeLibraryLists();
    FreeFunctionLists();
    ClearCompileError();
    kvtest::LanguageTest::TearDown();
  }
};

void AddNumberVariable(KvVarType& table, std::string_view name, double x) {
  TypedValue v;
  SetValueNumber(v, x);
  AddVariable(table, name, v);
}

// A program with every part: parameters, variables of both kinds, labels, code with a
// compiled expression, two sub-programs, a library entry and a line table.
std::unique_ptr<TProg> SampleProgram(bool debug) {
  CompileDebugOption = debug ? 1 : 0;
  auto top = std::make_unique<TProg>();
  NewProgram(*top, "SAMPLE.PCC");
  // One character per parameter holding its kind, 1 for the number N and 2 for the text S. The
  // mask below runs in parallel: N by value, S by reference. Both must agree with the order in
  // which the variables are added.
  top->signature = "\x01\x02";
  top->byRefMask = "01";
  top->resultKind = 1;
  AddNumberVariable(top->variables, "N", 4);
  TypedValue t;
  SetValueText(t, "text");
  AddVariable(top->variables, "S", t);
  AddLabel(top->labels, "START");
  SetLabelPosition(top->labels, "START", 8);
  // EmitInt32 and EmitCode write into whatever program this points to and file the bytes under
  // CompileSourceLine, so both are set before the first write.
  CompilingProgram = top.get();
  CompileSourceLine = 3;
  // An assignment is laid out as opcode, variable number, blob length and blob: bytes 0 to 3, 4 to
  // 7, 8 to 11, and the expression from 12 on.
  EmitInt32(kOpcAssignTop);
  EmitInt32(1);
  std::string blob;
  int32_t type = 0;
  // CompileExpression needs the table to resolve N. It is reset straight after, so that no global
  // keeps pointing into a program the caller will own.
  TopVarTable = &top->variables;
  CompileExpression("N * 2 + 1", blob, type);
  TopVarTable = nullptr;
  EmitInt32(static_cast<int32_t>(blob.size()));
  EmitCode(blob.data(), static_cast<int32_t>(blob.size()));
  CompileSourceLine = 4;
  EmitInt32(kOpcEndMain);
  for (const char* name : {"FIRST", "SECOND"}) {
    auto sub = std::make_unique<TProg>();
    NewProgram(*sub, name);
    sub->nested = 1;
    CompilingProgram = sub.get();
    CompileOwner = top->subPrograms.count() + 1;
    CompileSourceLine = 10 + CompileOwner;
    EmitInt32(kOpcEndSub);
    top->subPrograms.items.push_back(std::move(sub));
  }
  // The last field is the routine wanted from the library: 0 stands for the library program
  // itself, 2 for its second sub-program.
  top->libraries.entries.push_back({"LIB.KVP", 1, 0});
  top->libraries.entries.push_back({"LIB.KVP", 1, 2});
  CompilingProgram = nullptr;
  CompileOwner = 0;
  return top;
}

std::string StreamBytes(const TProg& program) {
  TKvStream s;
  InitKvStream(s, kProgramStreamCapacity);
  WriteProgramStream(program, s);
  EXPECT_EQ(s.flag, 0);
  // Only the bytes up to the position were written; the buffer itself has the full stream
  // capacity. They are copied out before the stream is released.
  std::string out(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(s.position));
  DoneKvStream(s);
  return out;
}

// Reads the bytes as a program stream; the compile error text, or "" on success.
std::string ReadBytes(std::string_view bytes, TProg& program) {
  TKvStream s;
  // The stream is exactly as long as the data, so a read beyond the given bytes is a read beyond
  // the stream and has to be reported.
  InitKvStream(s, static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(s.buffer.data(), bytes.data(), bytes.size());
  ReadProgramStream(program, s);
  DoneKvStream(s);
  // The text is saved before clearing, so each call starts without a pending error and callers can
  // read many inputs in a row.
  const std::string error = CompileError.text;
  ClearCompileError();
  return error;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ProgramFile, WrittenProgramReadsBackAndWritesAgainByteForByte) {
  testsupport::TempDir dir;
  for (bool debug : {true, false}) {
    auto program = SampleProgram(debug);
    const std::string first = dir.file("first.pcc"), second = dir.file("second.pcc");
    ASSERT_EQ(WriteProgramFile(*program, first), 0);
    TProg back;
    ReadProgramFile(back, first);
    ASSERT_EQ(CompileError.flag, 0) << CompileError.text;
    EXPECT_EQ(back.programName, "SAMPLE.PCC");
    EXPECT_EQ(back.name, "SAMPLE.PCC");
    EXPECT_EQ(back.signature, "\x01\x02");
    EXPECT_EQ(back.byRefMask, "01");
    EXPECT_EQ(back.resultKind, 1);
    EXPECT_EQ(back.origin, kOriginSubProgram);
    EXPECT_EQ(back.variables.count, 2);
    EXPECT_EQ(GetVarTextByName(back.variables, "S"), "text");
    EXPECT_EQ(FindLabel(back.labels, "START"), 1);
    EXPECT_EQ(back.length, program->length);
    EXPECT_EQ(back.capacity(), program->length);  // exactly the stored length
    EXPECT_EQ(std::memcmp(back.code.data(), program->code.data(), static_cast<size_t>(back.length)), 0);
    ASSERT_EQ(back.subPrograms.count(), 2);
    EXPECT_EQ(back.subPrograms.items[1]->name, "SECOND");
    EXPECT_EQ(back.subPrograms.items[1]->nested, 1);
    // The lookup ignores case and counts from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(FindSubProgram(back.subPrograms, "second"), 2);
    EXPECT_EQ(FindSubProgram(back.subPrograms, "none"), 0);
    ASSERT_EQ(back.libraries.count(), 2);
    EXPECT_EQ(back.libraries.entries[1].routine, 2);
    EXPECT_EQ(back.debug, debug ? 1 : 0);
    // The expected 5 matches the five writes into the top program's code: opcode, variable number,
    // blob length, blob and end opcode.
    EXPECT_EQ(back.lineTable.size(), debug ? 5u : 0u);
    ASSERT_EQ(WriteProgramFile(back, second), 0);
    // Comparing the two files also covers fields that have no check of their own above.
    EXPECT_EQ(FileBytes(first), FileBytes(second));
  }
}

// The magic has 22 characters, hence the length byte 0x16 and 23 bytes in all; the version then
// takes bytes 23 to 27. The tail of 13 is three 4-byte numbers and the debug byte.
TEST_F(ProgramFile, RecordLayoutFollowsTheFileForm) {
  CompileDebugOption = 0;
  TProg bare;
  NewProgram(bare, "P");
  const std::string bytes = StreamBytes(bare);
  // Magic, version and name, each with its length byte.
  EXPECT_EQ(bytes.substr(0, 23), std::string("\x16") + "Velka_Kv_program_file_");
  EXPECT_EQ(bytes.substr(23, 5), "\x04V2.4");
  // The tail: S = 0, C = 0, a byte count of 0, the debug byte 0 and no line table.
  EXPECT_EQ(bytes.substr(bytes.size() - 13), std::string(13, '\0'));
  // A sub-program's record starts with its name: no magic, version or program name.
  bare.nested = 1;
  EXPECT_EQ(StreamBytes(bare).substr(0, 2), "\x01P");
}

TEST_F(ProgramFile, AnotherVersionOrMagicIsRefusedAndLeavesTheProgramCleared) {
  auto program = SampleProgram(false);
  std::string bytes = StreamBytes(*program);
  std::string other = bytes;
  // Byte 23 is the length of the version and 24 to 27 are its characters, so 27 is the last digit.
  other[27] = '3';  // "V2.3"
  TProg back;
  EXPECT_EQ(ReadBytes(other, back), GetErrorMessage(94) + " ( \"V2.3\" / \"V2.4)");
  EXPECT_TRUE(back.name.empty());
  EXPECT_EQ(back.subPrograms.count(), 0);
  other = bytes;
  // Byte 0 is the length, so this changes the first letter of the magic and shows that its case
  // matters.
  other[1] = 'v';
  EXPECT_EQ(ReadBytes(other, back), GetErrorMessage(43));
}

// Every cut of a valid file and every damaged byte ends in error 43 (or, for bytes that
// carry no structure, a program): never a crash, never a read past the stream.
TEST_F(ProgramFile, TruncatedOrDamagedFilesFailCleanly) {
  const std::string bytes = StreamBytes(*SampleProgram(true));
  TProg back;
  // Stops one short of the full size, so each input lacks at least its last byte and must fail.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string error = ReadBytes(bytes.substr(0, n), back);
    EXPECT_EQ(error.rfind(GetErrorMessage(43), 0), 0u) << n;
    EXPECT_EQ(back.subPrograms.count(), 0);
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (uint8_t v : {uint8_t{0}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(v);
      // The result is not checked, because some changed bytes still give a readable program; what
      // counts is that the call returns.
      ReadBytes(damaged, back);
    }
  }
  // Stored counts far beyond the stream.
  TKvStream s;
  InitKvStream(s, 64);
  EXPECT_FALSE(ReadProgramStream(back, s));
  ClearCompileError();
  DoneKvStream(s);
}

// The short file begins with the length word 16 but has only 6 bytes after it. Its literal
// contains zero bytes, so the string is built with an explicit size of 10.
TEST_F(ProgramFile, FileLevelFailuresReportTheirErrors) {
  testsupport::TempDir dir;
  TProg back;
  ReadProgramFile(back, dir.file("missing.pcc"));
  EXPECT_EQ(CompileError.text.rfind(GetErrorMessage(43), 0), 0u);
  ClearCompileError();
  // A length word that promises more than the file holds.
  const std::string path = dir.write("short.pcc", std::string("\x10\x00\x00\x00\x16Velka", 10));
  ReadProgramFile(back, path);
  EXPECT_EQ(CompileError.text.rfind(GetErrorMessage(43), 0), 0u);
  ClearCompileError();
  // A tree too large for the stream writes nothing.
  CompileDebugOption = 0;
  TProg huge;
  NewProgram(huge, "HUGE");
  for (int i = 0; i < 20; ++i) {
    auto sub = std::make_unique<TProg>();
    NewProgram(*sub, "S" + std::to_string(i));
    // Only the length is raised, without emitting code; twenty sub-programs of full capacity are
    // together more than the stream can take.
    sub->length = kCodeCapacity;
    huge.subPrograms.items.push_back(std::move(sub));
  }
  EXPECT_EQ(WriteProgramFile(huge, dir.file("huge.pcc")), 1);
  EXPECT_TRUE(FileBytes(dir.file("huge.pcc")).empty());
}

TEST_F(ProgramFile, CodeStreamChecksItsBounds) {
  auto program = SampleProgram(true);
  CompilingProgram = program.get();
  // Two bytes are left and the number needs four, so the write must be refused as a whole.
  program->position = kCodeCapacity - 2;
  EmitInt32(1);
  EXPECT_EQ(CompileError.text, GetErrorMessage(47));
  const int32_t length = program->length;
  EmitInt32(1);  // nothing after a compile error
  EXPECT_EQ(program->length, length);
  ClearCompileError();
  program->position = 0;
  EXPECT_EQ(FetchInt32(*program), kOpcAssignTop);
  EXPECT_EQ(FetchInt32(*program), 1);
  // The limit for reading is the length written, not the capacity: with two bytes left the fetch
  // gives 0 and sets the run error.
  program->position = program->length - 2;
  EXPECT_EQ(FetchInt32(*program), 0);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(41) + " cannot read buffer");
  const int32_t stopped = program->position;
  FetchInt32(*program);  // nothing is read while the error is pending
  EXPECT_EQ(program->position, stopped);
}

TEST_F(ProgramFile, LineTableMapsPositionsAndLines) {
  auto program = SampleProgram(true);
  // Line 3 wrote positions 0..7 and the blob; line 4 the end.
  EXPECT_EQ(FindLineOfPosition(*program, 0, 5, false), 3);
  // The last byte lies inside the 4-byte end opcode that starts at length - 4, so any position
  // within an instruction finds its line.
  EXPECT_EQ(FindLineOfPosition(*program, 0, program->length - 1, true), 4);
  EXPECT_EQ(FindLineOfPosition(*program, 1, 0, false), -1);
  // Each sub-program keeps its own table. Owner 1 is unknown to the top program's table but found
  // in the first sub-program's.
  EXPECT_EQ(FindLineOfPosition(*program->subPrograms.items[0], 1, 0, false), 11);
  int32_t owner = -1, kind = 0, position = -1;
  ASSERT_TRUE(FindPositionOfLine(*program, 4, owner, kind, position));
  EXPECT_EQ(owner, 0);
  EXPECT_EQ(kind, kLineCode);
  EXPECT_EQ(position, program->length - 4);
  ASSERT_TRUE(FindPositionOfLine(*program, 12, owner, kind, position));
  EXPECT_EQ(owner, 2);
  EXPECT_FALSE(FindPositionOfLine(*program, 99, owner, kind, position));
  auto plain = SampleProgram(false);
  EXPECT_EQ(FindLineOfPosition(*plain, 0, 0, false), -1);
}

// A handle holds one program at a time. The refused second load leaves the first in place, so one
// free succeeds and the next finds nothing to free.
TEST_F(ProgramFile, HandlesRefuseDoubleLoadsAndEmptyFrees) {
  NewCompiledProgram(CompilerProcess, "A");
  EXPECT_EQ(CompileError.flag, 0);
  NewCompiledProgram(CompilerProcess, "B");
  EXPECT_EQ(CompileError.text, GetErrorMessage(88));
  ClearCompileError();
  FreeCompiledProgram(CompilerProcess);
  EXPECT_EQ(CompileError.flag, 0);
  FreeCompiledProgram(CompilerProcess);
  EXPECT_EQ(CompileError.text, GetErrorMessage(89));
}

TEST_F(ProgramFile, DescriptionsNameKindsAndValues) {
  auto program = SampleProgram(false);
  const std::string number = GetCommandWord(6, 7), text = GetCommandWord(6, 8);
  // With empty words, both sides of the comparisons below could agree without proving anything.
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(DescribeVariable(program->variables, 1), "N:" + number + "=4");
  EXPECT_EQ(DescribeVariable(program->variables, 2), "S:" + text + "='text'");
  EXPECT_EQ(DescribeLabel(program->labels.labels[0]), "START:8");
  // The heading lists parameters with their kinds and ends with the result kind, while the call
  // form shows the current values instead.
  EXPECT_EQ(DescribeProgramHeading(*program), "SAMPLE.PCC(N:" + number + ";S:" + text + "):" + number);
  EXPECT_EQ(DescribeCall(*program), "SAMPLE.PCC(4,'text')");
}

TEST_F(ProgramFile, CaseRecordsKeepTheirOffsets) {
  CaseRecord r{'G', 7, 2, 0.0, "label", 120, 400};
  const auto b = CaseRecordBytes(r);
  EXPECT_EQ(b[0], 'G');
  // The text is stored with a length byte in front, 5 for "label".
  EXPECT_EQ(b[16], 5);
  int32_t end = 0;
  std::memcpy(&end, &b[276], 4);
  EXPECT_EQ(end, 400);
  const CaseRecord back = CaseRecordFromBytes(b);
  EXPECT_EQ(back.text, "label");
  EXPECT_EQ(back.branch, 120);
  EXPECT_EQ(back.variable, 7);
  // Read from the code, a record that runs past its end is error 41, not a read beyond.
  auto program = SampleProgram(false);
  // The record must be longer than the entire code, or the fetch from position 0 would succeed and
  // the bounds check would not be tested.
  ASSERT_LT(program->length, kCaseRecordBytes);
  program->position = 0;
  EXPECT_EQ(FetchCaseRecord(*program).kind, 0);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(41) + " cannot read buffer");
}

TEST_F(ProgramFile, LibrariesLoadIntoTheRunsListAndRegisterTheirRoutines) {
  testsupport::TempDir dir(true);
  auto library = SampleProgram(false);
  // The entries ask for LIB.KVP but the file is LIB.PCC: the loader looks for the compiled form of
  // the name, as the NONE.PCC in the later error shows.
  ASSERT_EQ(WriteProgramFile(*library, "LIB.PCC"), 0);
  PushFunctionList();
  PushLibraryList(kLibraryCapacity);
  const int32_t before = CurrentFunctionList()->count();
  auto program = SampleProgram(false);
  EXPECT_EQ(LoadProgramLibraries(*program), 2);
  EXPECT_EQ(CurrentError.flag, 0) << CurrentError.text;
  // Both entries name the same library, so it is loaded once, while each entry still registers its
  // own routine.
  EXPECT_EQ(CurrentLibraryList()->count(), 1);
  EXPECT_EQ(FindCurrentFunction("SAMPLE.PCC"), before + 1);
  EXPECT_EQ(FindCurrentFunction("SECOND"), before + 2);
  EXPECT_EQ(FunctionAt(*CurrentFunctionList(), before + 2)->origin, kOriginLibrary);
  PopLibraryList();
  // A fresh list makes the next call start without the library loaded above.
  PushLibraryList(kLibraryCapacity);
  program->libraries.entries[0].fileName = "NONE.KVP";
  // One missing library makes the result 0, even though the second entry still names an existing
  // file.
  EXPECT_EQ(LoadProgramLibraries(*program), 0);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(40) + " NONE.PCC");
  ClearCurrentError();
  // A full list refuses the next program.
  ProgramLibraryType full;
  full.capacity = 1;
  EXPECT_EQ(AddLibraryProgram(full, SampleProgram(false)), 1);
  EXPECT_EQ(AddLibraryProgram(full, SampleProgram(false)), 0);
  // A full list is reported as a compile error, unlike the missing file above, which sets the run
  // error.
  EXPECT_EQ(CompileError.text, GetErrorMessage(134) + " (SAMPLE.PCC)");
}

}  // namespace
