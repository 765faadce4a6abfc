/*
 * Checks the functions scripts can call, through the same steps a call takes: a name is looked up
 * in the current function list, its number goes to ExecuteBuiltinFunction with a line of argument
 * elements, and the result comes back as a typed element. The number decides whether a built-in
 * function, a subprogram hook or a library hook runs. Function lists, hooks, installed functions
 * and the current error are shared global state, so the fixture resets the first three around each
 * test, and tests clear an expected error before going on.
 */
#include "kv/language/builtins/BuiltinFunctions.h"

#include <cmath>
#include <variant>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/kv/language/LanguageFixture.h"

using namespace kv;

namespace {

using Arg = std::variant<double, std::string>;

// The alternative held decides the element type: a double becomes a number element, a string a
// text element. Elements are pushed in order, so args[0] is argument 1.
RunElLine MakeArgs(const std::vector<Arg>& args) {
  RunElLine line;
  for (const auto& a : args) {
    auto el = std::holds_alternative<double>(a) ? MakeNumberEl(std::get<double>(a), kOpArgument)
                                                : MakeTextEl(std::get<std::string>(a), kOpArgument);
    PushRunEl(line, el);
  }
  return line;
}

// The literals here are UTF-8, while the functions work on code page 1251 text, so Cyrillic
// arguments and expected results are converted first.
std::string Cp(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

// Gives each test a fresh function list and no hooks. The call helpers leave CurrentError as the
// function set it; a test that expects an error must check and clear it, because a pending error
// makes a later call return its default result.
class Functions : public kvtest::LanguageTest {
 protected:
  void SetUp() override {
    kvtest::LanguageTest::SetUp();
    ClearRunTimeHooks();
    PushFunctionList();
  }
  void TearDown() override {
    FreeFunctionLists();
    ClearRunTimeHooks();
    // A test may install a function by number, as is done with 40 below. Passing nullptr for each
    // number takes such functions away again before the next test.
    for (int n = 1; n <= kBuiltinFunctionCount; ++n) SetBuiltinFunction(n, nullptr);
    kvtest::LanguageTest::TearDown();
  }
  // Calls function `name` of the current list.
  RunElType Call(std::string_view name, const std::vector<Arg>& args) {
    // An unknown name gives 0. The check does not end the test, and the call with 0 then sets run
    // error 125.
    const int32_t n = FindCurrentFunction(name);
    EXPECT_GT(n, 0) << name;
    return CallNumber(n, args);
  }
  RunElType CallNumber(int32_t n, const std::vector<Arg>& args) {
    RunElLine line = MakeArgs(args);
    RunElLine out;
    RunElType result;
    ExecuteBuiltinFunction(n, line, out, result);
    return result;
  }
  double Num(std::string_view name, const std::vector<Arg>& args) {
    RunElType r = Call(name, args);
    EXPECT_EQ(r.type, kTypeNumber) << name;
    return r.number;
  }
  std::string Text(std::string_view name, const std::vector<Arg>& args) {
    RunElType r = Call(name, args);
    EXPECT_EQ(r.type, kTypeText) << name;
    return r.text;
  }
  // The current error is run error n; clears it.
  void ExpectRunError(int32_t n, const char* what) {
    EXPECT_TRUE(CurrentError.flag) << what;
    // Only the start of the text is compared, since a message may be followed by details.
    EXPECT_EQ(CurrentError.text.rfind(GetErrorMessage(n), 0), 0u) << what << ": " << CurrentError.text;
    ClearCurrentError();
  }
};

}  // namespace

TEST_F(Functions, TheListHoldsTheBuiltinTableInOrder) {
  const FuncListType* list = CurrentFunctionList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 78);
  EXPECT_EQ(list->fixedCount, 78);
  struct Case {
    int32_t n;
    const char* name;
    const char* signature;
    int32_t result;
  } cases[] = {{1, "SIN", "\x01", 1},          {18, "SCOPY", "\x02\x01\x01", 2},
               {36, "NUMFORMAT", "\x01\x01\x01\x01", 2}, {69, "GETOBJECT", "\x01\x02\x01", 2},
               {76, "MODICOLOR", "\x02\x01\x01\x01\x01", 1}, {78, "LCASE", "\x02\x01", 2}};
  // Each signature byte is the kind of one argument, 1 for a number and 2 for a text, and the
  // result uses the same codes. SCOPY is thus text, number, number, giving text.
  for (const auto& c : cases) {
    const FuncType* f = FunctionAt(*list, c.n);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, c.name);
    EXPECT_EQ(f->signature, c.signature) << c.name;
    EXPECT_EQ(f->resultKind, c.result) << c.name;
    EXPECT_EQ(f->origin, kOriginBuiltin);
    EXPECT_EQ(f->byRefMask, "");
  }
  EXPECT_EQ(FindCurrentFunction("sin"), 0) << "names are looked up as given";
  EXPECT_EQ(FindCurrentFunction("NOSUCH"), 0);
  // Starts at -1 so that the check shows the lookup really wrote the index.
  int32_t index = -1;
  LookupCurrentFunction("LCASE", index);
  EXPECT_EQ(index, 78);
}

TEST_F(Functions, ListCapacityAndNewestFirstLookup) {
  FuncListType* list = CurrentFunctionList();
  // The 78 built-in functions come first, so the next entry is 79. It is added as sin but found as
  // SIN: names are put into upper case when added, though lookups take them as given.
  EXPECT_EQ(AddFunction(*list, "sin", "\x01", kOriginSubProgram, 1, "0"), 79);
  EXPECT_EQ(FindCurrentFunction("SIN"), 79) << "a later entry hides the built-in function";
  EXPECT_EQ(Num("FUNCNUM", {std::string("  sin ")}), 79);
  // Entries 80 to 300 fill the list. The next one is refused with 0 and a compile error that names
  // it, and the count stays at 300.
  for (int i = 80; i <= 300; ++i) ASSERT_EQ(AddFunction(*list, "F" + std::to_string(i), "", 2, 0, ""), i);
  EXPECT_FALSE(CompileError.flag);
  EXPECT_EQ(AddFunction(*list, "EXTRA", "", 2, 0, ""), 0);
  EXPECT_EQ(list->count(), 300);
  EXPECT_TRUE(CompileError.flag);
  EXPECT_EQ(CompileError.text, GetErrorMessage(134) + " (EXTRA)");
  ClearCompileError();
}

TEST_F(Functions, LevelsNestAndAnEmptyStackIsError3) {
  FuncListType* outer = CurrentFunctionList();
  AddFunction(*outer, "OUTER", "", kOriginSubProgram, 0, "");
  PushFunctionList();
  EXPECT_NE(CurrentFunctionList(), outer);
  // Lookup reads the top level alone, so a function of the outer list is hidden until the inner
  // list is popped.
  EXPECT_EQ(FindCurrentFunction("OUTER"), 0);
  PopFunctionList();
  EXPECT_EQ(CurrentFunctionList(), outer);
  EXPECT_EQ(FindCurrentFunction("OUTER"), 79);
  PopFunctionList();  // back to the level before the fixture's: none
  EXPECT_EQ(CurrentFunctionList(), nullptr);
  EXPECT_EQ(kvtest::TopErrorText(), "");
  // Popping with no level left reports error 3 and leaves the current list null.
  PopFunctionList();
  EXPECT_EQ(CurrentFunctionList(), nullptr);
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(3));
}

TEST_F(Functions, NumbersBeyondTheListAreRunError125) {
  bool called = false;
  static bool* calledPtr;
  // The hook lambda captures nothing, so it reaches the local flag through a static pointer.
  calledPtr = &called;
  CallSubProgramHook = [](int32_t, RunElLine&, RunElLine&, RunElType&) { *calledPtr = true; };
  CallLibraryRoutineHook = CallSubProgramHook;
  // 79 is the first number past the 78 entries. A refused call must not reach either hook and must
  // still give a usable default result, an immediate number.
  for (int32_t n : {79, 300, 252, 0, -1}) {
    RunElType r = CallNumber(n, {});
    EXPECT_EQ(r.kind, kElImmediate);
    EXPECT_EQ(r.type, kTypeNumber);
    ExpectRunError(125, std::to_string(n).c_str());
  }
  EXPECT_FALSE(called);
  FreeFunctionLists();
  CallNumber(1, {1.0});
  ExpectRunError(125, "no list");
  // An entry that claims to be built in beyond the table.
  PushFunctionList();
  AddFunction(*CurrentFunctionList(), "ODD", "", kOriginBuiltin, 1, "");
  CallNumber(79, {});
  ExpectRunError(125, "built-in 79");
}

TEST_F(Functions, SubProgramsAndLibraryRoutinesGoThroughTheirHooks) {
  FuncListType* list = CurrentFunctionList();
  AddFunction(*list, "LIBR", "\x01", kOriginLibrary, 1, "");
  // fixedCount marks where the fixed entries end: 1 to 78 are built in, 79 is the library routine,
  // and entries after 79 are subprograms.
  list->fixedCount = 79;
  AddFunction(*list, "SUB", "\x02", kOriginSubProgram, 2, "1");
  static std::vector<std::pair<char, int32_t>> calls;
  // The vector is static so that the capture-free hooks can use it, and therefore it is emptied in
  // case the test runs more than once.
  calls.clear();
  CallSubProgramHook = [](int32_t n, RunElLine& args, RunElLine&, RunElType& r) {
    calls.push_back({'S', n});
    r.type = kTypeText;
    r.text = "from sub " + ArgText(args, 1);
  };
  CallLibraryRoutineHook = [](int32_t n, RunElLine& args, RunElLine&, RunElType& r) {
    calls.push_back({'L', n});
    r.number = ArgNumber(args, 1) * 2;
    SetCurrentError("failed");
  };
  RunElType sub = CallNumber(80, {std::string("x")});
  EXPECT_EQ(sub.text, "from sub x");
  EXPECT_EQ(sub.type, kTypeText);
  RunElType lib = CallNumber(79, {4.0});
  EXPECT_EQ(lib.number, 0) << "with a run error pending the result keeps its default";
  EXPECT_TRUE(CurrentError.flag);
  ClearCurrentError();
  ASSERT_EQ(calls.size(), 2u);
  // Hooks get a number within their own group: 80 - 79 = 1 for the subprogram and 79 - 78 = 1 for
  // the library routine.
  EXPECT_EQ(calls[0], std::make_pair('S', 1));
  EXPECT_EQ(calls[1], std::make_pair('L', 1));
  // FUNCCOUNT takes the group: 0 built in, 1 library, 2 subprograms. Another group is an argument
  // error, while FUNCNAME answers a number outside the list with an empty text.
  EXPECT_EQ(Num("FUNCCOUNT", {0.0}), 78);
  EXPECT_EQ(Num("FUNCCOUNT", {1.0}), 1);
  EXPECT_EQ(Num("FUNCCOUNT", {2.0}), 1);
  Num("FUNCCOUNT", {3.0});
  ExpectRunError(28, "FUNCCOUNT 3");
  EXPECT_EQ(Text("FUNCNAME", {80.0}), "SUB");
  EXPECT_EQ(Text("FUNCNAME", {0.0}), "");
  EXPECT_EQ(Text("FUNCNAME", {81.0}), "");
}

TEST_F(Functions, ArgumentsMustMatchTheSignature) {
  // A missing argument and one of the wrong type give the same run error, 28; no conversion
  // between text and number takes place.
  Call("SIN", {});
  ExpectRunError(28, "missing");
  Call("SIN", {std::string("1")});
  ExpectRunError(28, "text for a number");
  Call("LENSTR", {5.0});
  ExpectRunError(28, "number for a text");
  EXPECT_EQ(Num("LENSTR", {std::string("abc"), 1.0}), 3) << "extra arguments are not read";
}

TEST_F(Functions, Mathematics) {
  struct Case {
    const char* name;
    double x;
    double want;
  } cases[] = {
      {"SIN", 0, 0},         {"SIN", 1e300, 0},     {"COS", 0, 1},         {"COS", INFINITY, 0},
      {"TAN", 0, 0},         {"ARCTAN", 1, M_PI / 4}, {"LN", M_E, 1},      {"EXP", 0, 1},
      {"EXP", -88, std::exp(-88.0)}, {"ROUND", 2.5, 2}, {"ROUND", 3.5, 4}, {"ROUND", -2.5, -2},
      {"ROUND", 2147483647, 2147483647}, {"INT", -2.7, -2}, {"FRAC", -2.5, -0.5}, {"ABS", -3, 3},
      {"POZI", -1, 0},       {"POZI", 2, 2},        {"NEGA", 2, 0},        {"NEGA", -2, -2},
  };
  // ROUND sends halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. INT cuts towards
  // zero and FRAC keeps the sign. SIN and COS answer 0 without an error for arguments too large to
  // reduce.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Num(c.name, {c.x}), c.want) << c.name << " " << c.x;
  EXPECT_FALSE(CurrentError.flag);

  struct Bad {
    const char* name;
    double x;
    int32_t error;
  } bad[] = {{"TAN", 1e300, 29}, {"LN", 0, 30}, {"LN", -1, 30}, {"EXP", 710, 16},
             {"ROUND", 2147483648.0, 31}, {"ROUND", NAN, 31}};
  // A failed calculation gives 0 and a run error. ROUND accepts 2147483647 but not one more, the
  // limit of a signed 32-bit number, and e to the power 710 is beyond the range of a double.
  for (const auto& b : bad) {
    EXPECT_EQ(Num(b.name, {b.x}), 0) << b.name;
    ExpectRunError(b.error, b.name);
  }
}

TEST_F(Functions, RandomStaysInItsRangeAndWholeArgumentsAreChecked) {
  for (int i = 0; i < 200; ++i) {
    const double r = Num("RANDOM", {3.4});  // whole 3
    EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
  }
  // A limit of zero or less leaves no range to draw from, and the answer is 0.
  EXPECT_EQ(Num("RANDOM", {0.0}), 0);
  EXPECT_EQ(Num("RANDOM", {-5.0}), 0);
  // An argument that must be whole but does not fit, or is not a number, throws RangeError instead
  // of setting a run error.
  EXPECT_THROW(Call("RANDOM", {1e10}), RangeError);
  EXPECT_THROW(Call("SCOPY", {std::string("abc"), NAN, 1.0}), RangeError);
}

TEST_F(Functions, Texts) {
  const std::string abc = "abcdef";
  EXPECT_EQ(Text("SCOPY", {abc, 2.0, 3.0}), "bcd");
  // A start below 1 is moved to 1 and the length is kept, so two characters from -4 are ab. STRDEL
  // differs: with start 0 it deletes nothing.
  EXPECT_EQ(Text("SCOPY", {abc, -4.0, 2.0}), "ab");
  EXPECT_EQ(Text("SCOPY", {abc, 5.0, 100.0}), "ef");
  EXPECT_EQ(Text("SCOPY", {abc, 7.0, 1.0}), "");
  EXPECT_EQ(Text("SCOPY", {abc, 1.0, -1.0}), "");
  EXPECT_EQ(Text("STRINS", {std::string("XY"), abc, 3.0}), "abXYcdef");
  EXPECT_EQ(Text("STRINS", {std::string("XY"), abc, 0.0}), "XYabcdef");
  EXPECT_EQ(Text("STRINS", {std::string("XY"), abc, 99.0}), "abcdefXY");
  // 200 + 200 characters are cut to 255, the longest text a function returns here.
  EXPECT_EQ(Text("STRINS", {std::string(200, 'x'), std::string(200, 'y'), 1.0}).size(), 255u);
  EXPECT_EQ(Text("STRDEL", {abc, 2.0, 2.0}), "adef");
  EXPECT_EQ(Text("STRDEL", {abc, 5.0, 100.0}), "abcd");
  EXPECT_EQ(Text("STRDEL", {abc, 0.0, 2.0}), abc);
  EXPECT_EQ(Text("STRDEL", {abc, 7.0, 2.0}), abc);
  EXPECT_EQ(Num("STRPOS", {std::string("cd"), abc}), 3);
  EXPECT_EQ(Num("STRPOS", {std::string("x"), abc}), 0);
  EXPECT_EQ(Num("STRPOS", {std::string(""), abc}), 0);
  EXPECT_EQ(Num("LENSTR", {std::string("")}), 0);
  const std::string words = "one two  three";
  // Words are divided by runs of blanks, so the double blank makes no empty word. Number 0 means
  // the first word, as 1 does.
  EXPECT_EQ(Text("WORDN", {words, 0.0}), "one");
  EXPECT_EQ(Text("WORDN", {words, 1.0}), "one");
  EXPECT_EQ(Text("WORDN", {words, 3.0}), "three");
  EXPECT_EQ(Text("WORDN", {words, 4.0}), "");
  EXPECT_EQ(Text("WORDN", {words, 2e9}), "") << "a huge n ends as soon as the words do";
  const std::string mixed = Cp("  Бяла Ab  ");
  // The second argument picks the change: 1 upper case, 2 lower case, 3 blanks trimmed at both
  // ends. Another value returns the text as it is.
  EXPECT_EQ(Text("LCASE", {mixed, 1.0}), Cp("  БЯЛА AB  "));
  EXPECT_EQ(Text("LCASE", {mixed, 2.0}), Cp("  бяла ab  "));
  EXPECT_EQ(Text("LCASE", {mixed, 3.0}), Cp("Бяла Ab"));
  EXPECT_EQ(Text("LCASE", {mixed, 4.0}), mixed);
  EXPECT_EQ(Num("STTOR", {std::string(" 12.5e1 ")}), 125);
  // The decimal mark is the point; a text that does not read as a number as a whole gives 0.
  EXPECT_EQ(Num("STTOR", {std::string("12,5")}), 0);
  EXPECT_EQ(Text("RTOST", {2.5}), "2.5");
}

TEST_F(Functions, NumberFormat) {
  EXPECT_EQ(Text("NUMFORMAT", {100.0, 0.0, 0.0, 0.0}), "100");
  EXPECT_EQ(Text("NUMFORMAT", {2.5, 8.0, 3.0, 0.0}), "   2.5") << "the blanks of the width stay";
  EXPECT_EQ(Text("NUMFORMAT", {2.5, 8.0, 3.0, 1.0}), "   2.500");
  // The last argument 0 drops the zeros after the decimal point and then the point itself. It must
  // stop there, or 100.00 would end up as 1.
  EXPECT_EQ(Text("NUMFORMAT", {100.0, 0.0, 2.0, 0.0}), "100");
  EXPECT_EQ(Text("NUMFORMAT", {0.0, 0.0, 2.0, 0.0}), "0");
  EXPECT_EQ(Text("NUMFORMAT", {-1.25, 0.0, 1.0, 0.0}), "-1.3") << "a half goes away from zero, as QdW rounds it";
  // About 300 digits and 60 decimals are longer than a text may be, so the result is cut to 255
  // characters.
  EXPECT_EQ(Text("NUMFORMAT", {1e300, 0.0, 60.0, 1.0}).size(), 255u);
  // A negative width or number of decimals counts as 0.
  EXPECT_EQ(Text("NUMFORMAT", {1.0, -5.0, -3.0, 0.0}), "1");
}

TEST_F(Functions, HexToDec) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {{"#FF", 255}, {"FF", 255},     {"$ff", 255}, {" 1a ", 26},  {"", 0},
               {"$", 0},     {"#", 0},        {"xyz", 0},   {"F$F", 0},    {"FFFFFFFF", 4294967295.0},
               {"10000000000000000", 0}};
  // One leading # or $ is allowed, and case and outer blanks do not matter. A prefix without
  // digits, a foreign character or a value too large for 64 bits gives 0.
  for (const auto& c : cases) EXPECT_EQ(Num("HEXTODEC", {std::string(c.text)}), c.want) << c.text;
}

TEST_F(Functions, Calendar) {
  // Names in the configuration's language; both languages' names are read.
  EXPECT_EQ(Text("WEEK", {0.0}), "Sunday");
  EXPECT_EQ(Text("MONTH", {12.0}), "December");
  // The menu file name sets the configuration's language, here Bulgarian. It is global and is
  // reset below.
  SetConfigurationMainMenu("KvMainBG.mnu");
  EXPECT_EQ(Text("WEEK", {0.0}), Cp("Неделя"));
  EXPECT_EQ(Text("WEEK", {6.0}), Cp("Събота"));
  EXPECT_EQ(Text("MONTH", {12.0}), Cp("Декември"));
  SetConfigurationMainMenu("");
  EXPECT_EQ(Num("MONTHN", {Cp("ЯНУАРИ")}), 1);
  EXPECT_EQ(Num("MONTHN", {Cp("декември")}), 12);
  EXPECT_EQ(Num("MONTHN", {std::string("may")}), 5);
  // An unknown month gives 0, but an unknown weekday gives -1, because 0 is already Sunday.
  EXPECT_EQ(Num("MONTHN", {std::string("x")}), 0);
  EXPECT_EQ(Num("WEEKN", {Cp("неделя")}), 0);
  EXPECT_EQ(Num("WEEKN", {Cp("СЪБОТА")}), 6);
  EXPECT_EQ(Num("WEEKN", {std::string("SATURDAY")}), 6);
  EXPECT_EQ(Num("WEEKN", {std::string("x")}), -1);

  EXPECT_EQ(Num("GWEEK", {1.0, 1.0, 2000.0}), 6) << "1 January 2000 was a Saturday";
  // Three zeros ask for today. GetDatePart(4) numbers weekdays from 1, while GWEEK starts at 0 for
  // Sunday, hence the - 1.
  EXPECT_EQ(Num("GWEEK", {0.0, 0.0, 0.0}), GetDatePart(4) - 1) << "today";
  EXPECT_EQ(Num("DMONTH", {2.0, 2000.0}), 29);
  // 1900 is divisible by 100 but not by 400, so it is no leap year, unlike 2000 above.
  EXPECT_EQ(Num("DMONTH", {2.0, 1900.0}), 28);
  EXPECT_EQ(Num("DMONTH", {4.0, 2001.0}), 30);
  EXPECT_EQ(Num("DMONTH", {0.0, 0.0}), Num("DMONTH", {static_cast<double>(GetDatePart(2)),
                                                       static_cast<double>(GetDatePart(1))}));
  EXPECT_FALSE(CurrentError.flag);

  struct Bad {
    const char* name;
    std::vector<Arg> args;
    int32_t error;
  } bad[] = {{"WEEK", {7.0}, 126},         {"WEEK", {-1.0}, 126},         {"MONTH", {0.0}, 127},
             {"MONTH", {13.0}, 127},       {"GWEEK", {1.0, 13.0, 2000.0}, 127}, {"GWEEK", {1.0, 1.0, 3501.0}, 128},
             {"GWEEK", {1.0, -1.0, 2000.0}, 127}, {"DMONTH", {13.0, 2000.0}, 127}, {"DMONTH", {1.0, -1.0}, 128}};
  // The error tells which part is wrong: 126 the weekday, 127 the month, 128 the year.
  for (const auto& b : bad) {
    Call(b.name, b.args);
    ExpectRunError(b.error, b.name);
  }

  const std::string date = "29.02.2000";
  const double days = Num("DATETONUM", {date});
  // The day count must agree with DateTextToDays, and NUMTODATE must turn it back into the same
  // text.
  EXPECT_EQ(days, static_cast<double>(DateTextToDays(date)));
  EXPECT_EQ(Text("NUMTODATE", {days}), date);
  EXPECT_EQ(Num("DATETODMYW", {date, 1.0}), 29);
  EXPECT_EQ(Num("DATETODMYW", {date, 2.0}), 2);
  EXPECT_EQ(Num("DATETODMYW", {date, 3.0}), 2000);
  EXPECT_EQ(Num("DATETODMYW", {date, 4.0}), 2) << "a Tuesday";
  // Parts 1 to 4 are day, month, year and weekday. An unknown part or a text that is no date gives
  // 0 without a run error.
  EXPECT_EQ(Num("DATETODMYW", {date, 5.0}), 0);
  EXPECT_EQ(Num("DATETODMYW", {std::string("7/8"), 3.0}), 0);
  EXPECT_EQ(Text("DMYTODATE", {5.0, 3.0, 7.0}), "05.03.0007");
  // The whole part counts days and the fraction is the time of day, so noon adds 0.5.
  EXPECT_EQ(Num("DHTONUM", {std::string("01.01.2000 12:00:00")}), 730120.5);
  EXPECT_EQ(Text("NUMTODH", {730120.5}), "01.01.2000 12:00:00");
  // A day count no calendar date has is refused alike by both conversions.
  for (const char* f : {"NUMTODATE", "NUMTODH"})
    for (const double d : {1e300, -3e9}) EXPECT_THROW(Call(f, {d}), RangeError) << f << " " << d;
  EXPECT_EQ(Text("DATETODAY", {0.0}), GetDateText(false));
  EXPECT_EQ(Text("HOURNOW", {7.0}), "");
}

TEST_F(Functions, FilesFoldersAndTheCurrentFolder) {
  testsupport::TempDir dir(true);
  dir.write("Sub/Data.TXT", "x");
  // The file is found in spite of the different case and the backslash. EXISTSF answers for files
  // only and EXISTSP for folders, so SUB gives 0 in one and 1 in the other.
  EXPECT_EQ(Num("EXISTSF", {std::string("SUB\\DATA.TXT")}), 1);
  EXPECT_EQ(Num("EXISTSF", {std::string("SUB")}), 0);
  EXPECT_EQ(Num("EXISTSF", {std::string("")}), 0);
  EXPECT_EQ(Num("EXISTSP", {std::string("sub")}), 1);
  EXPECT_EQ(Num("EXISTSP", {std::string(" ")}), 0);
  EXPECT_EQ(Num("EXISTSP", {std::string("NONE")}), 0);
  EXPECT_EQ(Text("GETDIR", {0.0}), platform::NativeToSuiteName(platform::CurrentFolder()));
  // Drives are numbered from 1 for A, so 3 is C. 27 is past Z and gives an empty text.
  EXPECT_EQ(Text("GETDIR", {3.0}), "C:\\");
  EXPECT_EQ(Text("GETDIR", {27.0}), "");
}

TEST_F(Functions, GlobalValuesAndQueriesGoThroughTheHookTable) {
  EXPECT_EQ(Text("GETGLOBALV", {std::string("PI")}), "") << "no resolver installed";
  FindGlobalValueHook = [](std::string_view name, TypedValue& out) {
    if (name == "PI") SetValueNumber(out, 2.5);
    if (name == "NAME") SetValueText(out, "Kv");
  };
  // The hook compares with upper-case names, so the name must reach it trimmed and in upper case.
  // Its number value comes back as text.
  EXPECT_EQ(Text("GETGLOBALV", {std::string(" pi ")}), "2.5");
  EXPECT_EQ(Text("GETGLOBALV", {std::string("name")}), "Kv");
  EXPECT_EQ(Text("GETGLOBALV", {std::string("none")}), "");

  EXPECT_EQ(Text("GETCHARTINFO", {std::string("q"), 1.0, 2.0, 3.0}), "") << "no chart installed";
  ChartQueryHook = [](std::string_view text, int32_t a, int32_t b, std::string& out, int32_t c) {
    out = std::string(text) + std::to_string(a) + std::to_string(b) + std::to_string(c);
  };
  NetQueryHook = [](std::string_view text, int32_t, int32_t, std::string& out, int32_t) { out = "net " + std::string(text); };
  ObjectPropertyHook = [](int32_t& object, std::string_view word, int32_t n, std::string& out) {
    out = std::string(word) + std::to_string(object + n);
  };
  TableQueryHook = [](std::string_view name, int32_t kind, int32_t mode, std::string& out, int32_t n) {
    out = std::string(name) + std::to_string(kind * 100 + mode * 10 + n);
  };
  // Numbers are rounded with halves to even before the hook sees them: 2.5 becomes 2 and 3.5
  // becomes 4, which gives q124.
  EXPECT_EQ(Text("GETCHARTINFO", {std::string("q"), 1.0, 2.5, 3.5}), "q124");
  EXPECT_EQ(Text("NET", {std::string("NICK"), 0.0, 0.0, 0.0}), "net NICK");
  EXPECT_EQ(Text("GETOBJECT", {4.0, std::string("LIFE"), 5.0}), "LIFE9");
  // The hook weighs its numbers by 100, 10 and 1, so 123 shows that they arrive in the order
  // written.
  EXPECT_EQ(Text("GETDIALOG", {std::string("D"), 1.0, 2.0, 3.0}), "D123");
}

TEST_F(Functions, FunctionsOfOtherModulesAreInstalledByNumber) {
  // Number 40 has its name and signature in the table but no code until a module installs it.
  // Until then a call gives 0 and an error that names the function.
  EXPECT_EQ(Num("TBASE", {std::string("X")}), 0);
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_NE(CurrentError.text.find("TBASE"), std::string::npos) << CurrentError.text;
  ClearCurrentError();
  // Installing needs no change to the function list: the same name now leads to the new function
  // through number 40.
  SetBuiltinFunction(40, [](RunElLine& args, RunElType& r) { SetResultNumber(r, ArgText(args, 1).size()); });
  EXPECT_EQ(Num("TBASE", {std::string("ABC")}), 3);
  EXPECT_FALSE(CurrentError.flag);
  SetBuiltinFunction(0, nullptr);   // outside: ignored
  SetBuiltinFunction(79, nullptr);  // outside: ignored
  EXPECT_EQ(GetBuiltinFunction(79), nullptr);
}
