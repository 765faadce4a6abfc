/*
 * Compiles small module sources and checks the resulting code stream, sub-programs, line table,
 * libraries or error. The fixture turns source lines into a text buffer and runs MainCompile,
 * which leaves its result in the globals CompilerProcess and CompileError. Disassemble then turns
 * the bytes into a short token text, so that the expected streams can be written as strings.
 * Because those globals outlive a compile, each new one first frees the old program and clears the
 * old error.
 */
#include "kv/language/compiler/StatementCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/language/programs/TProg.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// An offset outside the code gives 0 instead of reading past the buffer, so a malformed stream
// shows up as a wrong token text rather than a crash.
int32_t ReadInt(const TProg& p, int32_t at) {
  int32_t v = 0;
  if (at >= 0 && at + 4 <= p.length) std::memcpy(&v, p.code.data() + at, 4);
  return v;
}

// The code stream as text: words as numbers, expressions as X, jump targets as "@" and
// the index of the token they reach, a CASE table as T<count>,<kind>, a base name of the
// cell command in quotes.
std::string Disassemble(const TProg& p) {
  struct Token {
    int32_t at;
    std::string text;
    // A byte offset in the code for jump tokens; -1 marks tokens that are no jump and keep their
    // own text.
    int32_t target = -1;
  };
  std::vector<Token> tokens;
  // Offsets where CASE tables begin. They are noted when a CASE head is read, since the table lies
  // further on and nothing in its own bytes marks it as one.
  std::vector<int32_t> tables;
  int32_t at = 0;
  auto word = [&] {
    const int32_t v = ReadInt(p, at);
    tokens.push_back({at, std::to_string(v)});
    at += 4;
    return v;
  };
  // An expression is stored as a length word and that many bytes. Its content is skipped, so the
  // streams compared here show where expressions stand but not what they compute.
  auto expression = [&] {
    const int32_t n = ReadInt(p, at);
    tokens.push_back({at, "X"});
    at += 4 + n;
  };
  // Only the offset is kept for now: a forward jump leads to a token that has not been read yet,
  // so its index can be found only after the whole stream is split.
  auto target = [&] {
    tokens.push_back({at, "", ReadInt(p, at)});
    at += 4;
    return tokens.back().target;
  };
  while (at < p.length && tokens.size() < 1000) {
    // This must come before the switch, or the table's count and records would be taken for
    // statement codes. The table is two words followed by `count` records of fixed size.
    if (std::find(tables.begin(), tables.end(), at) != tables.end()) {
      const int32_t count = ReadInt(p, at), kind = ReadInt(p, at + 4);
      tokens.push_back({at, "T" + std::to_string(count) + "," + std::to_string(kind)});
      at += 8 + count * kCaseRecordBytes;
      continue;
    }
    switch (word()) {
      case 3: case 11: case 24: case 26: case 29: expression(); break;
      case 4: case 5: case 19: case 20: word(); expression(); break;
      case 30: expression(); expression(); break;
      case 9: target(); break;
      case 12: word(); break;
      // The word after the selector is the jump code 9, read here and not through its own case
      // because its target is the table. In "21 X 9 @14" the target is token 14, the T entry.
      case 21:
        expression();
        word();
        tables.push_back(target());
        break;
      case 7: {
        const int32_t command = word();
        // Command 6, written SETCELL in the source, has a layout of its own; the other commands
        // store an argument count followed by that many expressions.
        if (command == 6) {
          const int32_t kind = word();
          // The kind decides how the base is given: 1 and 4 carry a name as a length byte and its
          // characters, 2 and 3 carry one word, and 0 carries nothing.
          if (kind == 1 || kind == 4) {
            const int n = p.code[static_cast<size_t>(at)];
            tokens.push_back({at, "'" + std::string(reinterpret_cast<const char*>(p.code.data()) + at + 1, n) + "'"});
            at += 1 + n;
          } else if (kind == 2 || kind == 3) {
            word();
          }
          word();
          expression();
          expression();
          // Tells the type of the value that follows, 1 for a number and 2 for a text.
          word();
          expression();
        } else {
          const int32_t count = word();
          for (int32_t i = 0; i < count; ++i) expression();
        }
        break;
      }
      default: break;
    }
  }
  std::string out;
  for (const Token& t : tokens) {
    std::string text = t.text;
    if (t.target >= 0) {
      // "@?" remains when the target falls inside a token, which makes a misplaced jump visible in
      // the comparison. A target equal to the code length has no token and becomes "@end".
      text = "@?";
      for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].at == t.target) text = "@" + std::to_string(i);
      if (t.target == p.length) text = "@end";
    }
    out += (out.empty() ? "" : " ") + text;
  }
  return out;
}

class StatementCompilerTest : public kvtest::LanguageTest {
 protected:
  // The base fixture is set up first and torn down last. The function list pushed here is the one
  // the sub-programs declared in a test are entered in.
  void SetUp() override {
    LanguageTest::SetUp();
    kvtest::LoadBuiltCommandWords();
    ClearRunTimeHooks();
    PushFunctionList();
  }
  void TearDown() override {
    // A test may have freed the program itself, so the pointer is checked before freeing.
    if (CompilerProcess.program) FreeCompiledProgram(CompilerProcess);
    ClearCompileError();
    FreeFunctionLists();
    LanguageTest::TearDown();
  }

  // Compiles `source` (lines joined by CR LF) as T.KVP.
  void Compile(const std::vector<std::string>& lines, std::string_view sourceName = "T.KVP") {
    // The program is always created under the name T, while the module name is checked against
    // `sourceName`. A test with another module name must pass the matching file name, as the
    // library test does with LIB.KVP.
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    if (CompilerProcess.program) FreeCompiledProgram(CompilerProcess);
    ClearCompileError();
    NewCompiledProgram(CompilerProcess, "T");
    SmallTextBufObj buf;
    SetTextBufText(buf, text);
    MainCompile(buf, sourceName);
  }

  // The body between the declarations of N (number), S (text) and label L1 and "END.".
  void CompileBody(const std::string& body) {
    Compile({"MODULE T;", "VAR N: NUMBER; S: TEXT;", "LABEL L1;", "BEGIN", body, "END."});
  }

  static std::string Error(int32_t n, const std::string& detail) {
    return GetErrorMessage(n) + " (" + detail + ")";
  }
};

TEST_F(StatementCompilerTest, EveryStatementFormBecomesItsCodeStream) {
  // Jump numbers count tokens from 0. In the IF with ELSE, the jump to 11 reaches the ELSE
  // statement and the one to 14 skips it, landing on the closing 16; without ELSE both go to 11.
  // WHILE jumps back to token 1 to test its condition again. Assignments give the same code with
  // ":=", "=" or no sign at all. A bare base name gets ".BSF" added, a quoted one stays as
  // written.
  const struct {
    const char* body;
    const char* stream;
  } cases[] = {
      {"N := 1;", "4 1 X 8"},
      {"N = 1;", "4 1 X 8"},
      {"N 1;", "4 1 X 8"},
      {"S := 'a;b' {c;d};", "4 2 X 8"},
      {"BEGIN N := 1; N := (2); END;", "13 4 1 X 4 1 X 14 8"},
      {"IF N > 1 THEN N := 2 ELSE N := 3;", "15 24 X 9 @11 25 4 1 X 9 @14 4 1 X 16 8"},
      {"IF N > 1 THEN N := 2;", "15 24 X 9 @11 25 4 1 X 9 @11 16 8"},
      {"IF N > 1 THEN BEGIN N := 2; END ELSE N := 3;", "15 24 X 9 @13 25 13 4 1 X 14 9 @16 4 1 X 16 8"},
      {"WHILE N < 3 DO N := N + 1;", "17 26 X 9 @12 27 4 1 X 18 9 @1 8"},
      {"CASE N OF 1: N := 2; ELSE N := 3; END;", "21 X 9 @14 4 1 X 9 @15 4 1 X 9 @15 T2,1 23 8"},
      {"L1: N := 1; GOTO L1;", "4 1 X 12 1 8"},
      {"RESULT N;", "11 X 8"},
      {"LEAVE 1;", "29 X 8"},
      {"APPEND(S, 'x');", "19 2 X 8"},
      {"GLOBAL (3, 'x');", "30 X X 8"},
      {"FILLBLOCK(1, 1, 2, 2, 'x');", "7 15 5 X X X X X 8"},
      {"SETCELL (1, 2) := 'v';", "7 6 0 2 X X 2 X 8"},
      {"SETCELL stock(1, 2) = N;", "7 6 1 'stock.BSF' 2 X X 1 X 8"},
      {"SETCELL @S(N, 2) 'v';", "7 6 2 2 2 X X 2 X 8"},
      {"SETCELL @'a.bsf'(1, 2) := 'v';", "7 6 4 'a.bsf' 2 X X 2 X 8"},
      {"SIN(1);", "3 X 8"},
      {"// a comment; N := 1;\r\n: another\r\nN := 1;", "4 1 X 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    CompileBody(c.body);
    ASSERT_FALSE(CompileError.flag) << CompileError.text;
    EXPECT_EQ(Disassemble(*CompilerProcess.program), c.stream);
  }
}

TEST_F(StatementCompilerTest, ExpressionsAreCompiledWithoutCommentsAndSemicolonsInsideStay) {
  CompileBody("S := 'a;b' {x;y};");
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  const TProg& p = *CompilerProcess.program;
  std::string blob;
  int32_t type = 0;
  // The expression compiler is called directly here, outside MainCompile, so the variable table
  // has to be supplied by hand and taken away again afterwards.
  TopVarTable = const_cast<KvVarType*>(&p.variables);
  ASSERT_TRUE(CompileExpression("'a;b'", blob, type));
  TopVarTable = nullptr;
  // The stream starts with the words 4 and 2, which take 8 bytes; the length word follows at 8 and
  // the expression itself at 12. Equal bytes prove that the comment left no trace and the quoted
  // semicolon did not end the statement.
  EXPECT_EQ(ReadInt(p, 8), static_cast<int32_t>(blob.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.code.data()) + 12, blob.size()), blob);
}

TEST_F(StatementCompilerTest, CaseWithElseAndThreeValuesHasFourRecords) {
  CompileBody("CASE S OF 'a': N := 1; 'b': N := 2; S: N := 3; ELSE N := 4; END;");
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  const std::string stream = Disassemble(*CompilerProcess.program);
  EXPECT_NE(stream.find("T4,2 23 8"), std::string::npos) << stream;
  // The records sit between the table's two words and the final 23.
  const TProg& p = *CompilerProcess.program;
  // Counts back from the end: 4 bytes for the final 8, 4 for the 23, four records, then the two
  // words that head the table. The first of these is the record count, three values plus ELSE.
  const int32_t table = ReadInt(p, p.length - 4 - 4 - 4 * kCaseRecordBytes - 8);
  EXPECT_EQ(table, 4);
  std::array<uint8_t, kCaseRecordBytes> bytes{};
  // The records end 8 bytes before the end of the code, so two record lengths before that is the
  // third one, for the label `S:`. It names variable 2 instead of holding a constant, and its end
  // is the offset of the closing 23.
  std::copy_n(p.code.data() + p.length - 8 - 2 * kCaseRecordBytes, kCaseRecordBytes, bytes.begin());
  const CaseRecord third = CaseRecordFromBytes(bytes);
  EXPECT_EQ(third.kind, 'L');
  EXPECT_EQ(third.variable, 2);
  EXPECT_EQ(third.end, p.length - 8);
}

TEST_F(StatementCompilerTest, SubProgramsAndForwardDeclarations) {
  Compile({"MODULE T;", "VAR N: NUMBER;", "FUNCTION G(A: NUMBER): NUMBER; FORWARD;",
           "FUNCTION F(A: NUMBER; B: TEXT): TEXT;", "BEGIN", "RESULT B;", "END;", "FUNCTION G(A: NUMBER): NUMBER;",
           "BEGIN", "RESULT A * 2;", "END;", "BEGIN", "N := G(2);", "END."});
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  const TProg& top = *CompilerProcess.program;
  // The forward declaration of G and its later body share one entry. G keeps the first place it
  // got from the declaration, although the body of F is compiled before its own.
  ASSERT_EQ(top.subPrograms.count(), 2);
  const TProg& g = *top.subPrograms.items[0];
  const TProg& f = *top.subPrograms.items[1];
  EXPECT_EQ(g.name, "G");
  EXPECT_EQ(Disassemble(g), "11 X 2");
  // One byte for each parameter, in order: 1 for NUMBER and 2 for TEXT. The result kind uses the
  // same numbers.
  EXPECT_EQ(f.signature, std::string("\x01\x02"));
  EXPECT_EQ(f.resultKind, 2);
  EXPECT_EQ(Disassemble(top), "4 1 X 8");
  EXPECT_GT(FindCurrentFunction("F"), 0);
}

TEST_F(StatementCompilerTest, ErrorsStopTheCompileAtTheirLine) {
  const struct {
    std::vector<std::string> lines;
    int32_t error;
    std::string detail;
    int32_t line;
  } cases[] = {
      {{}, 53, "", 1},
      {{"BEGIN", "END."}, 38, "BEGIN", 1},
      {{"MODULE OTHER;", "BEGIN", "END."}, 135, " \"T.KVP\"<>\"OTHER\"", 1},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "N := 'a';", "END."}, 84, "'a'", 4},
      {{"MODULE T;", "BEGIN", "X := 1;", "END."}, 67, "X", 3},
      {{"MODULE T;", "BEGIN", "X;", "END."}, 38, "X", 3},
      {{"MODULE T;", "VAR S: TEXT;", "BEGIN", "S := 'ab", "';", "END."}, 8, "", 4},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "N := (1;", "END."}, 23, "N := (1;", 4},
      {{"MODULE T;", "BEGIN", ";", "END."}, 132, "", 3},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "N := " + std::string(260, '1') + ";", "END."}, 37, "", 4},
      {{"MODULE T;", "BEGIN", "GOTO L9;", "END."}, 65, "L9", 3},
      {{"MODULE T;", "LABEL L1;", "BEGIN", "L1: WHILE 1 DO GOTO L1;", "END."}, 124, "GOTO L1", 4},
      {{"MODULE T;", "VAR N: NUMBER;", "LABEL L1;", "BEGIN", "L1: CASE N OF 1: GOTO L1; END;", "END."}, 124,
       "GOTO L1", 5},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "THEN N := 1;", "END."}, 101, "N := 1", 4},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "IF 'a' THEN N := 1;", "END."}, 98, "'a'", 4},
      {{"MODULE T;", "BEGIN", "FILLBLOCK(1, 1, 2, 2);", "END."}, 139, "FILLBLOCK takes 5 arguments", 3},
      {{"MODULE T;", "BEGIN", "FILLBLOCK(1, 1, 2, 2, 'x', 3);", "END."}, 138, "FILLBLOCK takes 5 arguments: 3", 3},
      {{"MODULE T;", "BEGIN", "FILLBLOCK(1, 1, 2, 'a', 'x');", "END."}, 147, "'a'", 3},
      {{"MODULE T;", "BEGIN", "FILLBLOCK(1, 1, 2, 2, 0);", "END."}, 146, "0", 3},
      {{"MODULE T;", "BEGIN", "SETCELL 1X(1, 1) := 'a';", "END."}, 70, "1X", 3},
      {{"MODULE T;", "BEGIN", "END;"}, 87, "END", 3},
      {{"MODULE T;", "VAR N: NUMBER;", "BEGIN", "N := 1;"}, 151, "BEGIN", 3},
      {{"MODULE T;", "VAR @X: NUMBER;", "BEGIN", "END."}, 49, "@X: NUMBER", 2},
      {{"MODULE T;", "FUNCTION G: NUMBER; FORWARD;", "BEGIN", "END."}, 102, "G", 4},
      {{"MODULE T;", "BEGIN", "WHILE 1 DO END;", "END."}, 85, "END", 3},
      {{"MODULE T(1A: NUMBER);", "BEGIN", "END."}, 28, "1A: NUMBER", 1},
      {{"MODULE T;", "FUNCTION F: FOO;", "BEGIN", "END;", "BEGIN", "END."}, 66, "FOO", 2},
      {{"MODULE T;", "FUNCTION F;", "BEGIN", "END;", "FUNCTION F;", "BEGIN", "END;", "BEGIN", "END."}, 50, "F", 5},
      {{"MODULE T;", "X;", "BEGIN", "END."}, 54, "X", 2},
      {{"MODULE T;", "VAR N: NUMBER;", "LIBRARY L;", "BEGIN", "END."}, 133, "LIBRARY L", 3},
      {{"MODULE T;", "BEGIN", "FILLBLOCK(, 1, 2, 2, 'x');", "END."}, 92, ", 1, 2, 2, 'x'", 3},
      {{"MODULE T;", "BEGIN", "CASE 1 OF 'a': LEAVE 1; END;", "END."}, 93, "'a'", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SCOPED_TRACE(c.lines.empty() ? "" : c.lines.back());
    Compile(c.lines);
    // Must stop the test when no error was raised, since the text and line compared next would
    // then belong to no failure.
    ASSERT_TRUE(CompileError.flag);
    EXPECT_EQ(CompileError.text, c.detail.empty() && c.error != 87 && c.error != 135 ? GetErrorMessage(c.error)
                                                                                      : Error(c.error, c.detail));
    EXPECT_EQ(CompileSourceLine, c.line);
  }
}

TEST_F(StatementCompilerTest, DebugCompilesRecordHeadersDeclarationsAndCode) {
  CompileDebugOption = 1;
  Compile({"MODULE T;", "VAR N: NUMBER; S: TEXT;", "LABEL L1, L2;", "BEGIN", "N := 1;", "END."});
  // Switched off before the first assertion, because a failed one leaves the test at once and
  // would keep the global option on for later tests.
  CompileDebugOption = 0;
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  std::string kinds;
  for (const LineTableEntry& e : CompilerProcess.program->lineTable)
    kinds += std::to_string(e.kind) + ":" + std::to_string(e.line) + ":" + std::to_string(e.first) + "-" +
             std::to_string(e.last) + " ";
  EXPECT_EQ(kinds, "1:1:0-0 3:2:1-1 3:2:2-2 4:3:1-2 5:5:0-3 5:5:4-7 5:5:8-11 5:5:12-" +
                       std::to_string(CompilerProcess.program->length - 5) + " 5:6:" +
                       std::to_string(CompilerProcess.program->length - 4) + "-" +
                       std::to_string(CompilerProcess.program->length - 1) + " ");
}

TEST_F(StatementCompilerTest, LibrariesAreLoadedAndTheirRoutinesCallable) {
  testsupport::TempDir dir(true);
  Compile({"MODULE LIB;", "FUNCTION TWICE(A: NUMBER): NUMBER;", "BEGIN", "RESULT A * 2;", "END;", "BEGIN", "END."},
          "LIB.KVP");
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  ASSERT_EQ(WriteProgramFile(*CompilerProcess.program, "LIB.PCC"), 0);
  FreeCompiledProgram(CompilerProcess);
  // The lists still know TWICE from compiling the library. Starting again with a new list ensures
  // that the call below can be resolved only through the loaded LIB.PCC.
  FreeFunctionLists();
  PushFunctionList();
  PushLibraryList(kLibraryCapacity);
  // The declaration is split over two lines on purpose: a statement ends at its semicolon, not at
  // the line end.
  Compile({"MODULE T;", "LIBRARY", "LIB;", "VAR N: NUMBER;", "BEGIN", "N := TWICE(2);", "END."});
  EXPECT_FALSE(CompileError.flag) << CompileError.text;
  // One library with one routine makes two entries, the second carrying routine number 1. The
  // fixed part of the function list grows by two as well.
  ASSERT_EQ(CompilerProcess.program->libraries.count(), 2);
  EXPECT_EQ(CompilerProcess.program->libraries.entries[1].routine, 1);
  EXPECT_EQ(CurrentFunctionList()->fixedCount, kBuiltinFunctionCount + 2);
  Compile({"MODULE T;", "LIBRARY MISSING;", "BEGIN", "END."});
  EXPECT_EQ(CompileError.text, Error(133, "MISSING"));
  // The fixture's own TearDown frees function lists but not library lists, so the test that pushed
  // one removes it.
  FreeLibraryLists();
}

TEST_F(StatementCompilerTest, SubProgramsDoNotNest) {
  Compile({"MODULE T;", "FUNCTION F(A: NUMBER): NUMBER;", "FUNCTION G(A: NUMBER): NUMBER;", "BEGIN", "END;",
           "BEGIN", "END."});
  // The inner header is refused as soon as it appears among the declarations of F, and the detail
  // quotes it whole without its semicolon.
  EXPECT_EQ(CompileError.text, Error(90, "FUNCTION G(A: NUMBER): NUMBER"));
}

TEST_F(StatementCompilerTest, CommandSignatures) {
  // One letter stands for each argument, T for text and N for number. Command 6 yields an empty
  // signature, in line with the separate layout it has in the code stream.
  EXPECT_EQ(CommandSignature(5), "TTNNNN");
  EXPECT_EQ(CommandSignature(32), "TNNNNTNN");
  EXPECT_EQ(CommandSignature(35), "NNNNNNNN");
  EXPECT_EQ(CommandSignature(6), "");
  EXPECT_EQ(CommandSignature(36), "TTNNNNNNN");
  EXPECT_EQ(CommandSignature(37), "");
}

}  // namespace
