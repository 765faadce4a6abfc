// Programs that keep a collection of chart objects: made, filled by name from the main
// chart, saved, loaded. The main chart holds squares named a, b and house.
#include <gtest/gtest.h>

#include <array>

#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/mainwindow/statements/CollectionStatements.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

// Runs short programs through the COLLECTION statement, then looks at ProgramCollection and at the
// files left in the fixture's folder. SetUp connects the statement to its executor and fills
// ChartEdit.mainSet; Run wraps a body in a module and returns what the program gave back; Names
// turns the collection into one string to compare. ProgramCollection is global and outlives the
// program that made it, so one Run can prepare it for the next, and TearDown has to drop it.
class CollectionStatements : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    CollectionStatementHook = ExecCollectionStatement;
    InitChartEditState();
    // The order of these three calls fixes the 1-based places in mainSet: a is 1, b is 2, house is
    // 3. A later test reads house with at(3).
    Name(Square(0, 0, 10, 10), "a");
    Name(Square(0, 0, 20, 20), "b");
    Name(Square(100, 50, 199, 149), "house");
  }
  void TearDown() override {
    ProgramCollection.reset();
    DoneChartEditState();
    ProgramFolderTest::TearDown();
  }
  // Returns void because ASSERT_TRUE needs a void function. A failed push therefore ends only this
  // call, and SetUp goes on to the next square.
  void Name(const std::vector<IPoint>& square, const char* name) {
    auto o = FigureObject(Figure({square}));
    SetObjAttrName(o->attr, name);
    ASSERT_TRUE(ObjSetPush(*ChartEdit.mainSet, o));
  }
  // The body stands before RESULT 'ok', so "ok" comes back only when the body ran through. A
  // stopped program gives back its error text instead, which tests search for a fragment.
  std::string Run(std::string_view body) {
    // The counter gives each program in a test a module name of its own: C1, C2 and so on.
    const std::string name = "C" + std::to_string(++counter_);
    return Program(name, "MODULE " + name + ": TEXT;\rBEGIN\r" + std::string(body) + "\rRESULT 'ok';\rEND.\r");
  }
  // Joins the names without a separator, so "abb" means a, b, b. A missing collection gives
  // "none", which keeps it apart from an empty one, whose result is an empty string.
  std::string Names() {
    std::string s;
    if (!ProgramCollection) return "none";
    for (int32_t i = 1; i <= ProgramCollection->count; ++i) s += GetObjAttrName(ProgramCollection->at(i).attr);
    return s;
  }
  int counter_ = 0;
};

TEST_F(CollectionStatements, CopiesAreCentredSavedAndLoadedBack) {
  ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'house', 0);"
                "COLLECTION('SAVE', 'kept', 0);"),
            "ok");
  ObjSetType back;
  std::string description;
  // Reads the file directly instead of with a LOAD statement, so the check does not depend on the
  // collection still held in memory.
  ASSERT_TRUE(LoadChartCollection(back, dir_.file("KEPT.KvM"), description)) << "the name upper-cased, then .KvM";
  ASSERT_EQ(back.count, 1);
  IRectObj r;
  ChartObjectBounds(back.at(1), r);
  // The square spans 100 to 199 across and 50 to 149 down. Moving it by -149 and -99 gives -49 to
  // 50 both ways; a side of 100 whole units has no exact middle, so one side reaches a unit
  // further.
  EXPECT_EQ(r.x1, -49);
  EXPECT_EQ(r.x2, 50);
  EXPECT_EQ(r.y1, -49);
  EXPECT_EQ(r.y2, 50);
  IRectObj original;
  ChartObjectBounds(ChartEdit.mainSet->at(3), original);
  EXPECT_EQ(original.x1, 100) << "the main chart keeps its object";

  ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('LOAD', 'kept', 0); COLLECTION('ADD', 'a', 0);"), "ok");
  // LOAD brought house back and ADD put a behind it.
  EXPECT_EQ(Names(), "housea");
  EXPECT_EQ(ProgramCollection->modified, 1);
}

TEST_F(CollectionStatements, InsertPlacesAndBadRequestsChangeNothing) {
  // Each body starts from the names a, b, b. INSERT takes places 1 to count + 1: with three
  // objects, 4 appends and 5 is ignored without stopping the program. The ADD after CLEAR shows
  // that the old collection is still there, since a fresh one would give only "b".
  struct Case {
    const char* name;
    const char* body;
    const char* names;
  } cases[] = {
      {"insert first", "COLLECTION('INSERT', 'house', 1);", "houseabb"},
      {"insert past the end", "COLLECTION('INSERT', 'house', 5);", "abb"},
      {"insert at the end", "COLLECTION('INSERT', 'house', 4);", "abbhouse"},
      {"empty name", "COLLECTION('ADD', '', 0); COLLECTION('SAVE', '', 0);", "abb"},
      {"a new collection frees the old", "COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'b', 0);", "b"},
      {"clear without an undo copy keeps it", "COLLECTION('CLEAR', '', 0); COLLECTION('ADD', 'b', 0);", "abbb"},
      {"a keyword in lower case", "COLLECTION('add', 'b', 0); COLLECTION('Clear', '', 0);", "abbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no case sees what the one before it left.
    ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'a', 0); COLLECTION('ADD', 'b', 0);"
                  "COLLECTION('ADD', 'b', 0);"),
              "ok");
    EXPECT_EQ(Run(c.body), "ok");
    EXPECT_EQ(Names(), c.names);
  }
}

// A request that cannot be done stops the program at its line, naming what is missing;
// the collection there stays as it was.
TEST_F(CollectionStatements, ARequestThatCannotBeDoneStopsTheProgramAndChangesNothing) {
  // The length is passed because the text holds a zero byte, at which a plain C string would end.
  dir_.write("NOISE.KvM", std::string("\x13\x9a\xfe\x01garbage\x00\x7f not a collection at all", 36));
  // The third member is only a fragment of the expected message, so the text around it may differ.
  const struct {
    const char* body;
    const char* said;
  } cases[] = {
      {"COLLECTION('ADDALL', 'a', 0);", "Unknown command COLLECTION ADDALL"},
      {"COLLECTION('ADD', 'NOSUCH', 0);", "No chart object named NOSUCH"},
      {"COLLECTION('LOAD', 'NOISE', 0);", "NOISE.KvM\" is not a chart collection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'a', 0);"), "ok");
    const std::string said = Run(c.body);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(Names(), "a");
  }
  // With no collection at all, SAVE reports that, and not the folder missing from its path.
  ProgramCollection.reset();
  const std::string said = Run("COLLECTION('SAVE', 'NOSUCHDIR/COLX', 0);");
  EXPECT_NE(said.find("No collection: COLLECTION('CREATE') or 'LOAD' makes one"), std::string::npos) << said;
}

TEST_F(CollectionStatements, ClearFreesTheCollectionOnlyWhileAnUndoCopyIsHeld) {
  ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('CLEAR', '', 0); COLLECTION('ADD', 'a', 0);"), "ok");
  EXPECT_EQ(Names(), "a");
  // From here an undo copy is held, which is the one difference between the CLEAR that kept the
  // collection above and the CLEAR below that frees it.
  SaveUndo();
  ASSERT_EQ(Run("COLLECTION('CLEAR', '', 0);"), "ok");
  EXPECT_EQ(Names(), "none");
  EXPECT_NE(Run("COLLECTION('ADD', 'b', 0);").find("No collection"), std::string::npos);
  EXPECT_NE(Run("COLLECTION('SAVE', 'X', 0);").find("No collection"), std::string::npos);
  // The refused SAVE must not leave a file behind either.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("X.KvM")));
}

// The compiler gives each argument its kind; a library routine compiled again since can
// still hand the statement a value of the other kind: a number where a text is meant is
// an empty text, and the program runs on.
TEST_F(CollectionStatements, AnArgumentOfTheOtherKindAtRunTimeIsReadAndTheProgramRunsOn) {
  // Writes the library's source with a chosen result kind and value for its two functions. The
  // main program calls them for the keyword and the name, so changing the library changes its
  // arguments without touching its own source.
  const auto library = [this](const char* wordKind, const char* word, const char* whoKind, const char* who) {
    dir_.write("WORDS.KVP", std::string("MODULE WORDS;\rFUNCTION WORD(N: NUMBER): ") + wordKind +
                                ";\rBEGIN\rRESULT " + word + ";\rEND;\rFUNCTION WHO(N: NUMBER): " + whoKind +
                                ";\rBEGIN\rRESULT " + who + ";\rEND;\rBEGIN\rEND.\r");
  };
  library("TEXT", "'INSERT'", "TEXT", "'house'");
  ASSERT_EQ(Program("USE", "MODULE USE: TEXT;\rLIBRARY\rWORDS;\rBEGIN\rCOLLECTION('CREATE', '', 0);\r"
                           "COLLECTION('ADD', 'a', 0);\rCOLLECTION(WORD(1), WHO(1), 1);\rRESULT 'ok';\rEND.\r"),
            "ok");
  EXPECT_EQ(Names(), "housea");
  // One round turns the keyword into a number, the other the name; the remaining argument keeps
  // its proper kind.
  for (const auto& [wordKind, word, whoKind, who] : {std::array<const char*, 4>{"NUMBER", "5", "TEXT", "'house'"},
                                                      std::array<const char*, 4>{"TEXT", "'INSERT'", "NUMBER", "7"}}) {
    SCOPED_TRACE(std::string(word) + " " + who);
    library(wordKind, word, whoKind, who);
    // Only the library is compiled again. USE still has the argument kinds from its first
    // compilation, and that mismatch is what is tested.
    CompileProgramFile(dir_.file("WORDS.KVP"));
    ASSERT_FALSE(CompileError.flag) << CompileError.text;
    // The qualified call reaches the base fixture's Run, which this class's own Run hides. It
    // starts the existing program by name. USE creates its collection afresh, so "a" shows that
    // the third statement did nothing.
    EXPECT_EQ(ProgramFolderTest::Run("USE", ""), "ok");
    EXPECT_EQ(Names(), "a") << "an empty keyword or name does nothing";
  }
}

TEST_F(CollectionStatements, TheCollectionIsNotTheChartEditorsUndoCopy) {
  SaveUndo();
  ASSERT_TRUE(ChartEdit.undoFlag);
  ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'a', 0);"), "ok");
  // The undo copy holds a, b and house, while the program's collection holds one object. A shared
  // set would show a different count.
  EXPECT_EQ(ChartEdit.undoSet->count, 3) << "the editor's undo copy is untouched";
  DropUndo();
  SaveUndo();
  EXPECT_EQ(Names(), "a") << "a new undo step leaves the collection";
}

TEST_F(CollectionStatements, AFileThatDoesNotReadKeepsTheCollectionThere) {
  dir_.write("BAD.KVM", "not a collection");
  ASSERT_EQ(Run("COLLECTION('CREATE', '', 0); COLLECTION('ADD', 'b', 0);"), "ok");
  const std::string said = Run("COLLECTION('LOAD', 'BAD.KVM', 0);");
  // A name given with its extension is used as it stands, unlike 'NOISE' above, which had .KvM
  // added.
  EXPECT_NE(said.find("\"BAD.KVM\" is not a chart collection"), std::string::npos) << said;
  ASSERT_EQ(Run("COLLECTION('ADD', 'a', 0);"), "ok");
  // b survived the failed LOAD, and a was added behind it.
  EXPECT_EQ(Names(), "ba");
}

}  // namespace
}  // namespace kvtest
