/*
 * Builds dialog windows from lines of a description language, runs them and keeps their answers.
 * LoadDialogForm, installed as LineExecutorHook, either runs a dialog file or hands the line to
 * DialogWordLine, which checks the arguments and adds to the form held in State. The form line has
 * to come before the controls; the show line runs the window, collects the answers and destroys
 * the form. RunDialogFile puts State aside while a file runs, so one dialog can open another.
 * Table settings, the link list and the cascade offsets live outside State and are shared between
 * them.
 */
#include "kv/language/dialogs/DialogForms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kv/foundation/Checked.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/scripts/CommandLine.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"

namespace kv {

// Filled in by the window side. FormLine reports an error while make is empty, and GenerateLine
// falls back to a character width of 8 without fixedCharWidth.
DialogWindowMaker DialogWindowFactory;
// Set by the Dialog built-in after a dialog that ended ok; DialogValueQuery gives it back for kind
// 3, mode 0, number 0.
std::string LastDialogResult;

namespace {

constexpr int32_t kErrVariableMissing = 5;
constexpr int32_t kErrUnknownCommand = 38;
constexpr int32_t kErrNoSuchFile = 40;
constexpr int32_t kErrInvalidValue = 62;
constexpr int32_t kErrTooFewArguments = 139;
constexpr int32_t kMsgEmptyCommand = 162;

// The order has to follow the word list: the answers of FindDialogCommandWord are compared with
// these numbers, and GenerateLine turns them back into words through GetCommandWord.
enum Word : int32_t {
  kWForm = 1, kWSet, kWLabel, kWShow, kWButton, kWEntry, kWCheck, kWPicture, kWMovie, kWTable, kWRem, kWCode,
  kWCombo, kWRadioGroup, kWRadioItem, kWOptions, kWRestore, kWGenerate, kWLinkList, kWParameter, kWResult
};

struct DialogForm {
  std::unique_ptr<DialogWindow> window;
  TDFSet set;
  // Counts tags, not entries. An entry or combo box takes two, so an entry box that comes first
  // has position 1 but tag 2.
  int32_t controlCounter = 0;
};

// What a dialog file keeps of the dialog around it while it runs.
struct SavedState {
  // Held by pointer so that the form keeps its address when State is moved aside. ShowDialogForm
  // keeps references to the window and the set across ShowModal, and a button's code may open
  // another dialog in that time.
  std::unique_ptr<DialogForm> form;
  std::string name;
  bool radioPending = false;
  int32_t radioItem = -1;
  bool restore = false;
  // Both ages are taken at the form line and compared at the show line; a negative one rules out
  // restoring.
  int64_t resultsAge = -1;
  int64_t descriptionAge = -1;
  // Position, counted from 1, of the control whose closing text becomes the dialog's result; 0
  // when none was asked for.
  int32_t resultControl = 0;
  std::string resultText;
  int32_t parameterCounter = 0;
  int32_t buttonFontSize = 8;
  // Goes to the next button alone and is then cleared, whereas the font size stays for the buttons
  // that follow.
  int32_t hotKey = 0;
};

SavedState State;
// Added to a form's left and top so that a nested dialog does not cover the outer one exactly: 10
// at the second level, 20 at the third.
int32_t CascadeX = 0;
int32_t CascadeY = 0;
int32_t NestingDepth = 0;
// Slots count from 1, hence the extra element. A form's tables take them in order, the first table
// slot 1, the second slot 2.
std::array<TableSettings, kTableSlotCount + 1> TableSlots;
int32_t CurrentTableSlot = 1;
std::vector<std::string> LinkList;  // made by word 16/19, kept for the run

void Fail(std::string_view text) { SetCurrentError(text); }

// The file's name without folder and extension, upper-case.
std::string BareName(std::string_view path) { return TextToUpper(StripFileExtension(GetFileBaseName(path))); }

// Lets a word and its arguments be joined by "=": both "= 5" and "5" give "5". A single sign is
// dropped.
std::string Rest(std::string_view rest) {
  std::string t = TrimText(rest);
  if (!t.empty() && t[0] == '=') t = TrimText(t.substr(1));
  return t;
}

// Counts from 1 and checks nothing. The list must have been matched against a signature first,
// which settles how many values it has and of which kinds.
int32_t Whole(const ValueList& list, int32_t k) { return RoundToInt32(list.values[static_cast<size_t>(k - 1)].number); }
std::string Text(const ValueList& list, int32_t k) { return ValueText(list.values[static_cast<size_t>(k - 1)]); }

// Positions run from 1, being the count after the entry is added. A full set gives nullptr; the
// callers then pass position 0, and the window gets a control with no entry behind it.
DialogControlEntry* AddEntry(int32_t kind, int32_t tag, bool numberValue) {
  TDFSet& set = State.form->set;
  if (set.count() >= kDialogMaxControls) return nullptr;
  DialogControlEntry& e = set.entries.emplace_back();
  e.kind = kind;
  e.tag = tag;
  e.position = set.count();
  if (numberValue) {
    SetValueNumber(e.value, 0.0);
  } else {
    SetValueText(e.value, "");
  }
  return &e;
}

// Returns the last of the numbers reserved: a label asking for 1 and then an entry box asking for
// 2 get tags 1 and 3.
int32_t NextTag(int32_t controls) {
  State.form->controlCounter += controls;
  return State.form->controlCounter;
}

// The text a variable named after "@" holds, local table first; false when neither has it.
bool VariableText(std::string_view name, std::string& text) {
  TypedValue v;
  FindNamedVariable(name, v);
  if (v.kind == kValueNone) return false;
  text = v.kind == kValueText ? ValueText(v) : RealToText(v.number);
  return true;
}

// ---- lines that build the window ----

void FormLine(const ValueList& a) {
  if (!DialogWindowFactory.make) return Fail(ConfigurationSays("dialog windows need a display", "диалоговите прозорци искат екран"));
  auto form = std::make_unique<DialogForm>();
  form->window = DialogWindowFactory.make(Text(a, 1), Whole(a, 2) + CascadeX, Whole(a, 3) + CascadeY, Whole(a, 4),
                                          Whole(a, 5));
  // Nothing in State has changed yet, so a window that could not be made leaves the earlier
  // settings standing.
  if (!form->window) return;
  form->set.resultsFileName = ApplyFileExtension(SplitFileName(State.name).name, "DLR", true);
  State.form = std::move(form);
  // Settings belong to the form they follow: a font size, hot key, restore, result or parameter
  // count given ahead of the form line is forgotten here.
  State.buttonFontSize = 8;
  State.hotKey = 0;
  State.radioPending = false;
  State.restore = false;
  State.resultControl = 0;
  State.resultText.clear();
  State.parameterCounter = 0;
  State.resultsAge = FileAge(State.form->set.resultsFileName);
  State.descriptionAge = FileAge(State.name + ".DLG");
}

void BindButtonCode(DialogControlEntry& e, std::string_view code) {
  ProgramLibraryType* list = CurrentLibraryList();
  if (!list) return Fail(ConfigurationSays("No program code is loaded for the buttons", "Няма зареден програмен код за бутоните"));
  const std::string codeName = TextToUpper(State.form->set.codeName);
  int32_t library = 0;
  // Searched from the end of the list, so of two programs with the same bare name the later one
  // wins. An empty code name skips the search and ends in the error below.
  for (int32_t i = list->count(); i >= 1 && !codeName.empty(); --i) {
    const TProg& p = *list->programs[static_cast<size_t>(i - 1)];
    if (BareName(p.programName.empty() ? p.name : p.programName) == codeName) {
      library = i;
      break;
    }
  }
  if (library == 0) return Fail(ConfigurationSays("invalid code name \"", "непознато име на кода \"") + State.form->set.codeName + "\"");
  const TextSplit s = SplitTextAtChar(code, '(');
  const std::string name = TextToUpper(s.head);
  std::string args = s.tail;
  // The last character is taken to be the closing parenthesis: SAVE(1,2) gives the name SAVE and
  // the arguments 1,2.
  if (!args.empty()) args.pop_back();
  const int32_t routine = FindSubProgram(list->programs[static_cast<size_t>(library - 1)]->subPrograms, name);
  if (routine == 0) return Fail(ConfigurationSays("Bad procedure name \"", "грешно име на процедура \"") + name + "\"");
  // Library and routine both count from 1; RunDialogButtonCode takes a routine of 0 to mean a
  // button without code.
  e.first = library;
  e.second = routine;
  e.source = CutText(TrimText(args));
}

// Adds one control to the current form: a plan for the window and an entry for its value, tied
// together by the entry's position. The argument numbers used here follow the signatures in
// ReadDialogArguments, which has to have accepted the line.
void ControlLine(int32_t word, const ValueList& a) {
  DialogForm& f = *State.form;
  DialogControlPlan plan;
  plan.left = Whole(a, 1);
  plan.top = Whole(a, 2);
  switch (word) {
    case kWLabel: {
      plan.kind = kDlgLabel;
      plan.caption = Text(a, 3);
      DialogControlEntry* e = AddEntry(kDlgLabel, NextTag(1), false);
      f.window->AddControl(e ? e->position : 0, plan);
      return;
    }
    case kWButton: {
      plan.kind = kDlgButton;
      plan.width = Whole(a, 3);
      plan.height = Whole(a, 4);
      plan.caption = Text(a, 5);
      plan.number = Whole(a, 6);
      plan.fontSize = State.buttonFontSize;
      const std::string code = TrimText(Text(a, 7));
      const int32_t tag = NextTag(1);
      // A button without code gets tag 0, yet its number is used up all the same, so the tags of
      // later controls do not depend on whether it has code.
      DialogControlEntry* e = AddEntry(kDlgButton, code.empty() ? 0 : tag, false);
      if (e) e->hotKey = State.hotKey;
      State.hotKey = 0;
      f.window->AddControl(e ? e->position : 0, plan);
      // Bound after the button is on the form, so a wrong procedure name is reported without
      // taking the button away.
      if (e && !code.empty()) BindButtonCode(*e, code);
      return;
    }
    case kWEntry:
    case kWCombo: {
      plan.kind = word == kWEntry ? kDlgEntry : kDlgCombo;
      plan.top += 3;
      plan.caption = Text(a, 3);
      plan.boxOffset = Whole(a, 4);
      plan.width = Whole(a, 5);
      plan.text = Text(a, 6);
      std::string listBase;
      // An entry line has six arguments; the seventh, the table of choices, is there for a combo
      // box alone.
      if (word == kWCombo) {
        listBase = EnsureBsfExtension(Text(a, 7));
        bool ok = false;
        std::unique_ptr<HardStack> items = FindBaseFile(listBase) ? ReadBaseColumnList(listBase, ok) : nullptr;
        // An unusable table still leaves the box on the form, at position 0 and without an entry.
        // The reader's own error is replaced by one that names the table.
        if (!ok) {
          ClearCurrentError();
          f.window->AddControl(0, plan);
          return Fail(ConfigurationSays("bad Combobox table \"", "грешна таблица на падащ списък \"") + listBase + "\"");
        }
        // The stack is read from its highest index down. The first item so taken becomes the text
        // of the box, replacing the sixth argument.
        for (int32_t i = items->count - 1; i >= 0; --i) plan.items.push_back(TrimText(HardStackText(*items, i)));
        plan.text = plan.items.empty() ? std::string() : plan.items.front();
      }
      DialogControlEntry* e = AddEntry(plan.kind, NextTag(2), false);
      if (e) e->source = CutText(listBase);
      f.window->AddControl(e ? e->position : 0, plan);
      return;
    }
    case kWCheck: {
      plan.kind = kDlgCheck;
      plan.width = Whole(a, 3);
      plan.height = Whole(a, 4);
      plan.caption = Text(a, 5);
      // Brought down to two states: 5 becomes 1, while 0 or a negative number becomes 0.
      plan.number = Whole(a, 6) >= 1 ? 1 : 0;
      DialogControlEntry* e = AddEntry(kDlgCheck, NextTag(1), true);
      f.window->AddControl(e ? e->position : 0, plan);
      return;
    }
    case kWPicture: {
      plan.kind = kDlgPicture;
      plan.text = Text(a, 3);
      plan.number = Whole(a, 4);
      DialogControlEntry* e = AddEntry(kDlgPicture, NextTag(1), false);
      if (e) e->source = CutText(plan.text + " /" + std::to_string(plan.number));
      f.window->AddControl(e ? e->position : 0, plan);
      return;
    }
    case kWMovie: {
      plan.kind = kDlgMovie;
      plan.text = Text(a, 3);
      plan.number = Whole(a, 4);
      const int32_t tag = NextTag(1);
      // The window sizes the box from the collection; a collection it cannot read adds
      // the box without an entry.
      const int32_t before = f.set.count();
      DialogControlEntry* e = AddEntry(kDlgMovie, tag, false);
      if (!e) {
        f.window->AddControl(0, plan);
        return;
      }
      e->source = CutText("'" + plan.text + "'," + std::to_string(plan.number) + "," + std::to_string(Whole(a, 5)));
      // The current frame goes in first and the frames per second in second; AdvanceMovie steps
      // the one and takes its period from the other.
      e->first = plan.number;
      e->second = Whole(a, 5);
      f.window->AddControl(e->position, plan);
      // Cutting the set back keeps the positions of later controls in step with the entries, and
      // clearing the error lets the rest of the description go on. The tag stays used.
      if (CurrentError.flag) {
        ClearCurrentError();
        f.set.entries.resize(static_cast<size_t>(before));
      }
      return;
    }
    case kWTable: {
      plan.kind = kDlgTable;
      plan.width = Whole(a, 3);
      plan.height = Whole(a, 4);
      std::string name = TrimText(Text(a, 5));
      // A table given as "@X" takes its name from the variable X; a lone "@" is kept as the name
      // itself.
      if (name.size() > 1 && name[0] == '@') {
        const std::string var = TextToUpper(TrimText(name.substr(1)));
        if (!VariableText(var, name)) return SetCurrentErrorNumberText(kErrVariableMissing, "@" + var + "/LG");
      }
      StripTextQuotes(name);
      plan.base = name;
      DialogControlEntry* e = AddEntry(kDlgTable, NextTag(1), false);
      if (e) {
        e->source = CutText("'" + name + "'");
        SetValueText(e->value, name);
      }
      f.window->AddControl(e ? e->position : 0, plan);
      return;
    }
    case kWRadioGroup: {
      plan.kind = kDlgRadio;
      plan.width = Whole(a, 3);
      plan.height = Whole(a, 4);
      plan.caption = Text(a, 6);
      DialogControlEntry* e = AddEntry(kDlgRadio, NextTag(1), true);
      if (e) SetValueNumber(e->value, Whole(a, 5));
      f.window->AddControl(e ? e->position : 0, plan);
      State.radioPending = true;
      // Stored one lower than written, so 2 becomes 1. The items come on later lines, so the
      // choice waits until DialogWordLine meets a different word.
      State.radioItem = Whole(a, 5) - 1;
      return;
    }
    default: return;
  }
}

void CodeLine(std::string_view rest) {
  if (!State.form) return Fail(ConfigurationSays("No form defined before this line ", "Няма определена форма преди този ред "));
  TDFSet& set = State.form->set;
  // One program to a form. A code name that is set also records that a library list was pushed,
  // which DiscardForm and ShowDialogForm go by when they pop it.
  if (!set.codeName.empty()) return Fail(ConfigurationSays("already loaded \"", "вече е зареден \"") + set.codeName + "\"");
  ValueList a;
  std::string args = Rest(rest);
  ParseValueList(args, a, MakeSeparatorSet(","));
  if (CurrentError.flag || !MatchValueSignature(a, std::string(1, static_cast<char>(kValueText))))
    return Fail(ConfigurationSays("bad code line \"", "грешен ред за код \"") + args + "\"");
  std::string name = ApplyFileExtension(Text(a, 1), "PCC", false);
  if (!FindFileOnSearchPath(name, 15)) return SetCurrentErrorNumberText(kErrNoSuchFile, platform::OnDiskName(name));
  auto program = std::make_unique<TProg>();
  ReadProgramFile(*program, name);
  CollectErrors(name);
  if (CurrentError.flag) return;
  program->programName = name;
  if (!PushLibraryList(100)) return;
  AddLibraryProgram(*CurrentLibraryList(), std::move(program));
  // Set last, once the list is pushed. Set any earlier, a failed load would make the form's end
  // pop a list that was not its own.
  set.codeName = BareName(name);
}

void LinkListLine(std::string_view text) {
  ValueList a;
  ParseValueList(text, a, MakeSeparatorSet(","));
  if (CurrentError.flag || a.count < 1) return;
  std::string name = EnsureBsfExtension(ValueText(a.values[0]));
  if (!FindBaseFile(name)) return;
  BaseFileObj base;
  OpenBase(base, name, platform::TableOpening::ToRead);
  if (CurrentError.flag || !base.open) return;
  // The old links go once the new table is open, so a table that is missing or does not open
  // leaves them in use.
  LinkList.clear();
  for (int32_t r = 1; r <= base.rowCount && static_cast<int32_t>(LinkList.size()) < kLinkListCapacity; ++r) {
    if (!ReadBaseRecord(base, r, base.record.data())) break;
    std::string line;
    for (int32_t c = 1; c <= BaseColumnCount(base); ++c) {
      if (!line.empty()) line += ",";
      line += TrimText(GetRecordCell(base, base.record.data(), c));
    }
    line = TrimText(line);
    ValueList parts;
    SplitToValueList(line, parts, ',');
    double column = 0;
    // A row is kept when its second column, the column the link belongs to, is a whole number
    // above zero: ORDERS,3,2,9,text passes and ORDERS,0,2,9,text is dropped.
    if (parts.count >= 2 && TryTextToReal(TrimText(ValueText(parts.values[1])), column) && column > 0 &&
        column == std::floor(column))
      LinkList.push_back(CutText(line));
  }
  CloseBase(base);
}

void OptionsLine(std::string_view rest) {
  const TextSplit s = SplitTextCommandWord(Rest(rest));
  const int32_t sub = FindDialogCommandWord(s.head);
  std::string text = Rest(s.tail);
  switch (sub) {
    case kWButton: return ParseButtonOptions(text, State.buttonFontSize, State.hotKey);
    case kWTable: {
      TableSettings& slot = TableSlots[static_cast<size_t>(CurrentTableSlot)];
      ParseTableSettings(slot, text);
      // Copied to the slots that follow, so one options line serves later tables until another
      // changes them. The line has to stand before its table, because the table line moves on to
      // the next slot.
      for (int32_t i = CurrentTableSlot + 1; i <= kTableSlotCount; ++i) TableSlots[static_cast<size_t>(i)] = slot;
      return;
    }
    case kWLinkList: return LinkListLine(text);
    case kWResult: {
      if (!State.form) return;
      const int32_t count = State.form->set.count();
      // With no number the next control to be added is meant: after three controls that is 4. A
      // number may name a control already there or that next one; other numbers are ignored.
      if (text.empty()) {
        State.resultControl = count + 1;
        return;
      }
      StripTextParentheses(text);
      double n = 0;
      if (TryTextToReal(TrimText(text), n) && n == std::floor(n) && n > 0 && n <= count + 1)
        State.resultControl = static_cast<int32_t>(n);
      return;
    }
    default: return SetCurrentErrorNumberText(kErrUnknownCommand, TrimText(rest));
  }
}

void ParameterLine(std::string_view rest) {
  ++State.parameterCounter;
  std::string text = Rest(rest);
  StripTextParentheses(text);
  const TextSplit s = SplitTextAtChar(text, ',');
  double n = 0;
  // The number before the comma has to be whole and at least 1, but the argument is picked by how
  // many parameter lines came since the form: the second line takes args.values[1].
  if (!TryTextToReal(s.head, n) || n < 1 || n != std::floor(n))
    return SetCurrentErrorNumberText(kErrInvalidValue, text);
  const ProgramObj* script = RunningScript;
  if (!script || State.parameterCounter > script->args.count)
    return SetCurrentErrorNumberText(kErrTooFewArguments, text);
  std::string name = s.tail;
  StripTextQuotes(name);
  name = TextToUpper(TrimText(name));
  KvVarType* table = script->vars;
  // A variable the script already has keeps its value.
  if (!table || FindVarIndex(*table, name) > 0) return;
  std::string why;
  if (!CheckNewVarName(name, table, why)) return Fail(why);
  AddVariable(*table, name, script->args.values[static_cast<size_t>(State.parameterCounter - 1)]);
}

// Writes a description with one entry line for each column of a base, and needs no form for it.
// The text is put together in memory and the target is written last, so a base that fails to open
// leaves the target alone.
void GenerateLine(std::string_view rest) {
  ValueList a;
  ParseValueList(Rest(rest), a, MakeSeparatorSet(","));
  if (CurrentError.flag || a.count < 1) return;
  std::string baseName = EnsureBsfExtension(ValueText(a.values[0]));
  const std::string target = a.count >= 2 ? TrimText(ValueText(a.values[1])) : std::string();
  if (!FindBaseFile(baseName)) return;
  // Without a file to write there is nothing to make.
  if (target.empty()) return SetCurrentErrorNumberText(kErrNoSuchFile, "''");
  const int32_t c = DialogWindowFactory.fixedCharWidth ? DialogWindowFactory.fixedCharWidth() : 8;
  BaseFileObj base;
  OpenBase(base, baseName, platform::TableOpening::ToRead);
  if (CurrentError.flag || !base.open) return;
  const int32_t n = BaseColumnCount(base);
  int32_t titleWidth = 0, widest = 0;
  std::vector<std::string> titles;
  for (int32_t i = 1; i <= n; ++i) {
    titles.push_back(TrimText(ColumnTitle(*base.format, i)));
    titleWidth = std::max<int32_t>(titleWidth, static_cast<int32_t>(titles.back().size()) * c);
    widest = std::max<int32_t>(widest, base.format->columns[static_cast<size_t>(i)].width);
  }
  auto word = [](int32_t w) { return GetCommandWord(kDialogWords, w); };
  auto q = [](std::string_view t) { return "'" + std::string(t) + "'"; };
  std::string out;
  auto line = [&](int32_t w, const std::string& args) { out += word(w) + " (" + args + ")\r\n"; };
  const auto num = [](int32_t v) { return std::to_string(v); };
  // With c of 8, three columns, a widest column of 20 and a longest title of 10 characters, the
  // width is 160 + 80 + 40 = 280 and the height 90 + 65 = 155.
  line(kWForm, q(BareName(baseName)) + ",100,100," + num(widest * c + titleWidth + 40) + "," + num(n * 30 + 65));
  line(kWLabel, "10,10," + q(ConfigurationSays("Enter New Values", "Въведете новите стойности")));
  int32_t y = 35;
  // Columns count from 1 and titles from 0. The rows stand 25 apart: three columns lie at 35, 60
  // and 85, and the buttons after them at 115.
  for (int32_t i = 1; i <= n; ++i) {
    line(kWEntry, "10," + num(y) + "," + q(titles[static_cast<size_t>(i - 1)] + ":") + "," + num(titleWidth + 14) + "," +
                      num(base.format->columns[static_cast<size_t>(i)].width * c) + ",''");
    y += 25;
  }
  y += 5;
  line(kWButton, "10," + num(y) + "," + num(7 * c) + ",25," + q(GetSystemMessage(1)) + ",1,''");
  // Begins 8 to the right of the first button: with c of 8 that one runs from 10 to 66, and this
  // one starts at 74.
  line(kWButton, num(7 * c + 18) + "," + num(y) + "," + num(8 * c) + ",25," + q(GetSystemMessage(13)) + ",2,''");
  line(kWShow, "0,0");
  CloseBase(base);
  if (WriteTextToFile(out, target) != 0) SetCurrentErrorNumberText(kErrNoSuchFile, target);
}

// Ends a form without showing it. The library list pushed by its code line has to be popped here
// too, or it would outlive the form.
void DiscardForm() {
  if (!State.form) return;
  if (!State.form->set.codeName.empty()) PopLibraryList();
  State.form.reset();
}

void ShowDialogForm(bool& ok) {
  ok = false;
  if (!State.form) return;
  TDFSet& set = State.form->set;
  DialogWindow& w = *State.form->window;
  // Counted anew from the first slot, since the table lines moved it on while the form was being
  // built.
  CurrentTableSlot = 1;
  for (DialogControlEntry& e : set.entries) {
    if (CurrentError.flag) break;
    if (e.kind == kDlgTable || e.kind == kDlgMovie) {
      // Tables beyond the last slot share that slot's settings. A movie is prepared as well but
      // uses up no slot.
      w.PrepareEntry(e, TableSlots[static_cast<size_t>(std::min(CurrentTableSlot, kTableSlotCount))]);
      if (e.kind == kDlgTable) ++CurrentTableSlot;
    }
  }
  // Needs both files and a results age above that of the description. TransferDialogResults still
  // compares the count and the kinds before it puts values back.
  if (State.restore && State.descriptionAge >= 0 && State.resultsAge >= 0 && State.descriptionAge < State.resultsAge)
    TransferDialogResults(w, set, 1);
  if (!CurrentError.flag) {
    const int32_t modal = w.ShowModal();
    // While the program closes, the window and its entries are not touched again here; a form
    // still in State is left to DiscardForm.
    if (ProgramClosing) return;
    if (std::any_of(set.entries.begin(), set.entries.end(), [](const DialogControlEntry& e) { return e.kind == kDlgTable; }))
      SwallowNextKey = 1;
    ok = modal == kModalOk;
    if (ok) TransferDialogResults(w, set, 2);
  }
  // Done after a cancel or an error as well, and before the form is reset, because FinishEntry
  // still needs the window. The result text is picked up here by position.
  for (DialogControlEntry& e : set.entries) {
    const bool isResult = State.resultControl == e.position && State.resultControl > 0;
    std::string text = w.FinishEntry(e, isResult);
    if (isResult) {
      State.resultText = CutText(text);
      State.resultControl = 0;
    }
    e.kind = 0;
    FreeValue(e.value);
  }
  set.entries.clear();
  if (!set.codeName.empty()) PopLibraryList();
  set.codeName.clear();
  State.form.reset();
}

void DialogWordLine(std::string_view wordText, std::string_view rest, bool& ok) {
  const int32_t word = FindDialogCommandWord(wordText);
  // A radio group ends at the first line with another word, even a remark. By then its items have
  // been added, so the one kept by ControlLine can be selected.
  if (word != kWRadioItem && State.radioPending) {
    if (State.form) State.form->window->SelectRadioItem(State.radioItem);
    State.radioPending = false;
    State.radioItem = -1;
  }
  switch (word) {
    case kWShow: return ShowDialogForm(ok);
    case kWRem: return;
    case kWCode: return CodeLine(rest);
    case kWOptions: return OptionsLine(rest);
    case kWRestore: State.restore = true; return;
    case kWGenerate: return GenerateLine(rest);
    case kWParameter: return ParameterLine(rest);
    case kWRadioItem: {
      ValueList a;
      if (!ReadDialogArguments(word, rest, a)) return;
      if (!State.radioPending || !State.form)
        return Fail(ConfigurationSays("cannot add radiocheck because there is no RadioGroup here",
                                     "не може да се добави радиобутон: тук няма група радиобутони"));
      State.form->window->AddRadioItem(Text(a, 1));
      return;
    }
    case kWForm:
    case kWLabel:
    case kWButton:
    case kWEntry:
    case kWCheck:
    case kWPicture:
    case kWMovie:
    case kWTable:
    case kWCombo:
    case kWRadioGroup: {
      ValueList a;
      const bool good = ReadDialogArguments(word, rest, a);
      // Counted even when the arguments are bad. Options lines from here on belong to the next
      // table.
      if (word == kWTable) ++CurrentTableSlot;
      if (!good) return;
      if (word == kWForm) return FormLine(a);
      if (!State.form) return Fail(ConfigurationSays("No form defined before this line ", "Няма определена форма преди този ред "));
      return ControlLine(word, a);
    }
    default: {
      // "name = value" sets a global variable.
      const bool taken = SetGlobalFromText(wordText, Rest(rest));
      // An error raised while setting the variable stays as it is; the unknown word is named when
      // nothing was set and nothing was reported.
      if (!taken && !CurrentError.flag) SetCurrentErrorNumberText(kErrUnknownCommand, wordText);
      return;
    }
  }
}

// A description with nothing in it would show nothing and say nothing.
bool DialogFileEmpty(const std::string& file) {
  std::string text;
  if (platform::ReadWholeFile(file, text, 4096) != 0) return false;  // the script's own read says why
  // The \x1a in the set is the old DOS end-of-file mark. Text of 4096 bytes or more counts as not
  // empty, whatever it holds.
  return text.size() < 4096 && text.find_first_not_of(" \t\r\n\x1a") == std::string::npos;
}

void RunDialogFile(const std::string& file, std::string_view rest, bool& ok, std::string& result) {
  if (DialogFileEmpty(file)) {
    ok = false;
    SetCurrentError(ConfigurationSays("Dialog file is empty, no form to show: ",
                                      "Файлът на диалога е празен, няма форма за показване: ") +
                    platform::OnDiskName(file));
    return;
  }
  // A dialog is shifted when another is already running. The matching test at the end comes after
  // the depth is lowered, so the second level adds 10 here and takes it off on its way back to
  // depth 1.
  if (NestingDepth > 0) {
    CascadeX += 10;
    CascadeY += 10;
  }
  ++NestingDepth;
  // The file's lines start from a fresh State and cannot add to the outer form. A return between
  // here and the restore below would lose the outer dialog and leave the depth too high.
  SavedState saved = std::move(State);
  State = SavedState{};
  State.name = StripFileExtension(file);
  for (int32_t i = 1; i <= kTableSlotCount; ++i) InitTableSettings(TableSlots[static_cast<size_t>(i)]);
  CurrentTableSlot = 1;
  bool fileOk = false;
  std::string ignored;
  RunScript(file, rest, fileOk, ignored);
  // A description that never showed its window leaves nothing behind.
  if (State.form) DiscardForm();
  ok = fileOk;
  // Taken before the outer State comes back over it. A dialog that did not end ok leaves the
  // caller's text as it was.
  if (ok) result = State.resultText;
  State = std::move(saved);
  --NestingDepth;
  if (NestingDepth > 0) {
    CascadeX -= 10;
    CascadeY -= 10;
  }
}

}  // namespace

// The first table that has the name wins, from the local one out to the globals, and null tables
// are passed over. Without a match the value stays freed, which VariableText sees as kValueNone.
// The name is not changed to upper case here, so callers do that first.
void FindNamedVariable(std::string_view name, TypedValue& out) {
  FreeValue(out);
  for (KvVarType* table : {LocalVarTable, TopVarTable, CurrentVarTable, ScriptVarTable, &Globals}) {
    const int32_t n = table ? FindVarIndex(*table, name) : 0;
    if (n > 0) return CopyValue(table->entries[static_cast<size_t>(n - 1)].value, out);
  }
}

// The pointer lasts no longer than the form: showing it, starting a new one or resetting ends it.
// During a nested dialog it belongs to the inner form.
TDFSet* CurrentDialogSet() { return State.form ? &State.form->set : nullptr; }

const TableSettings& TableSlot(int32_t slot) {
  // Numbers outside the range go to the nearest slot, so 0 gives slot 1.
  return TableSlots[static_cast<size_t>(std::clamp(slot, 1, kTableSlotCount))];
}

void LoadDialogForm(std::string_view line, bool& ok, std::string& result) {
  const int32_t start = GetTimeOfDayMs();
  const std::string text = TrimText(line);
  if (text.empty()) {
    SetCurrentError(GetSystemMessage(kMsgEmptyCommand));
  } else {
    const TextSplit s = SplitTextCommandWord(text);
    std::string file = ApplyFileExtension(s.head, "DLG", false);
    // The file is looked for first, so a dialog file named like a word of the language hides that
    // word. For a word other than show, ok is left as the caller set it.
    if (FindFileOnSearchPath(file, 12)) {
      RunDialogFile(file, s.tail, ok, result);
    } else {
      DialogWordLine(s.head, s.tail, ok);
    }
  }
  if (ScriptRunning && StatusTextHook) StatusTextHook("");
  // A time of day starts again at midnight, which would make the difference negative; it is then
  // given as 0.
  CommandLineTimeText = FormatMilliseconds(std::max(0, GetTimeOfDayMs() - start));
  CollectErrors(text);
}

// True means the error has been set. An empty line gives false, which leaves it to LoadDialogForm
// to report the empty command.
bool DialogFileMissing(std::string_view line) {
  const std::string head = SplitTextCommandWord(TrimText(line)).head;
  std::string file = ApplyFileExtension(head, "DLG", false);
  if (head.empty() || FindFileOnSearchPath(file, 12)) return false;
  SetCurrentErrorNumberText(kErrNoSuchFile, platform::OnDiskName(file));
  return true;
}

// The kind picks the source: 0 the dialog's name, 1 a table, 2 a control's value, 3 a results file
// or the last result. A request that fits none of them gives empty text.
void DialogValueQuery(std::string_view name, int32_t kind, int32_t mode, std::string& out, int32_t number) {
  out.clear();
  switch (kind) {
    case 0: out = State.name; return;
    case 1: {
      if (!State.form) return;
      TDFSet& set = State.form->set;
      for (int32_t i = set.count(); i >= 1; --i) {
        DialogControlEntry& e = set.entries[static_cast<size_t>(i - 1)];
        // The number is a tag here, while kind 2 takes a position. Tag 0 is refused because
        // buttons without code share it.
        if (number == 0 || e.tag != number) continue;
        if (e.kind == kDlgTable) out = State.form->window->TableQuery(e, TextToUpper(name));
        return;
      }
      return;
    }
    case 2: {
      if (!State.form) return SetCurrentErrorNumber(kErrNoBase);
      TDFSet& set = State.form->set;
      if (name != "GET_VALUE" || mode != 0 || number < 1 || number > set.count()) return;
      DialogControlEntry& e = set.entries[static_cast<size_t>(number - 1)];
      TypedValue v;
      State.form->window->GetValue(e, v);
      out = v.kind == kValueNumber ? RealToText(v.number) : ValueText(v);
      return;
    }
    case 3:
      if (mode == 1) out = ReadDialogResultValue(name, number);
      if (mode == 0 && number == 0) out = LastDialogResult;
      return;
    default: return;
  }
}

void InstallDialogForms() {
  LineExecutorHook = LoadDialogForm;
  TableQueryHook = DialogValueQuery;
}

void ResetDialogForms() {
  // Goes before State is replaced, because popping the library list depends on the form's code
  // name.
  DiscardForm();
  State = SavedState{};
  CascadeX = CascadeY = NestingDepth = 0;
  for (TableSettings& s : TableSlots) InitTableSettings(s);
  CurrentTableSlot = 1;
  LinkList.clear();
  LastDialogResult.clear();
}

std::vector<CellLink> LinksOfBase(std::string_view baseFileName) {
  std::vector<CellLink> links;
  const std::string own = TextToUpper(EnsureBsfExtension(baseFileName));
  for (const std::string& text : LinkList) {
    std::string rest = text;
    std::string parts[4];
    // The first four parts are base, column, first row and last row. What follows the fourth comma
    // is the link's text, with its own commas: ORDERS,3,2,9,A,B gives column 3, rows 2 to 9 and
    // the text A,B.
    for (std::string& p : parts) {
      const size_t comma = rest.find(',');
      p = TrimText(rest.substr(0, comma));
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    // Folder, extension and case are left out of the comparison.
    if (BareName(parts[0]) != BareName(own)) continue;
    CellLink link;
    link.baseName = own;
    bool ok = true;
    ParseTableSettingValue(parts[1], &link.column, nullptr, nullptr, 1, ok);
    ParseTableSettingValue(parts[2], &link.firstRow, nullptr, nullptr, 1, ok);
    ParseTableSettingValue(parts[3], &link.lastRow, nullptr, nullptr, 1, ok);
    if (!ok) continue;
    link.text = rest;
    links.push_back(link);
  }
  return links;
}

std::string FindCellLink(const std::vector<CellLink>& links, int32_t row, int32_t column) {
  // Searched from the end, so a later link overrides an earlier one for the same cell. A row bound
  // of 0 is open: first row 5 with last row 0 covers row 5 and those after it.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    if (it->column != column) continue;
    if ((it->firstRow == 0 || it->firstRow <= row) && (it->lastRow == 0 || it->lastRow >= row)) return it->text;
  }
  return {};
}

void RunDialogButtonCode(DialogWindow& window, TDFSet& set, int32_t entry) {
  if (entry < 1 || entry > set.count()) return;
  const DialogControlEntry& e = set.entries[static_cast<size_t>(entry - 1)];
  if (e.second == 0 || !RunLibraryRoutineHook) return;
  // The window is disabled while the routine runs, so that its other buttons do not start code in
  // the middle of this one.
  window.SetEnabled(false);
  const uint8_t wasRunning = ProgramRunning;
  ProgramRunning = 1;
  std::string result;
  RunLibraryRoutineHook(e.first, e.second, e.source, result);
  if (ProgramClosing) return;
  ProgramRunning = wasRunning;
  window.SetEnabled(true);
  // Errors of the button's code are shown and cleared here; left standing, they would count as
  // errors of the dialog, which goes on.
  FlushCurrentError();
  if (HasPendingError()) ShowErrorStack();
  ClearAllErrors();
  // The routine's answer can ask for a table to be refreshed: "3 12" refreshes entry 3 with 12. A
  // second number that cannot be used becomes 0, and the 2e9 limit keeps the cast within int32_t.
  const TextSplit s = SplitTextFirstWord(TrimText(result));
  double n = 0, r = 0;
  if (!TryTextToReal(s.head, n) || n != std::floor(n) || n < 1 || n > set.count()) return;
  const DialogControlEntry& table = set.entries[static_cast<size_t>(static_cast<int32_t>(n) - 1)];
  if (table.kind != kDlgTable) return;
  if (!TryTextToReal(s.tail, r) || r != std::floor(r) || std::fabs(r) > 2e9) r = 0;
  window.RefreshTable(table, static_cast<int32_t>(r));
}

int32_t FindHotKeyButton(const TDFSet& set, int32_t key) {
  if (key == 0) return 0;
  // Searched backwards, so of two buttons with the same key the later one wins. Key 0 is refused
  // above because it marks a button without a hot key.
  for (int32_t i = set.count(); i >= 1; --i) {
    const DialogControlEntry& e = set.entries[static_cast<size_t>(i - 1)];
    if (e.kind == kDlgButton && e.hotKey == key) return i;
  }
  return 0;
}

// Adds the time passed and moves on by at most one frame a call, from the last frame back to 1.
// With second at 4 the period is 0.25, so a call that brings elapsed to 0.3 steps once, and the
// 0.05 left over is dropped.
bool AdvanceMovie(DialogControlEntry& movie, int32_t frameCount, double seconds) {
  movie.elapsed += seconds;
  const double period = movie.second > 0 ? 1.0 / movie.second : 0.0;
  if (period == 0.0 || movie.elapsed < period || frameCount < 1) return false;
  movie.first = movie.first < frameCount ? movie.first + 1 : 1;
  movie.elapsed = 0.0;
  return true;
}

// ---- the results file ----

std::vector<uint8_t> DialogResultBytes(const std::vector<TypedValue>& values) {
  // The layout is 81 bytes of magic, 4 bytes of count, then the values. ParseDialogResultBytes
  // relies on the values starting at byte 85.
  TKvStream s;
  InitKvStream(s, kDialogResultCapacity);
  // The magic is a string[80] field: its unused bytes are written as zeros.
  uint8_t magic[81] = {};
  magic[0] = static_cast<uint8_t>(kDialogResultMagic.size());
  std::memcpy(magic + 1, kDialogResultMagic.data(), kDialogResultMagic.size());
  WriteStreamBytes(s, magic, sizeof magic);
  const int32_t count = static_cast<int32_t>(values.size());
  WriteStreamValue(s, count);
  int error = 0;
  for (const TypedValue& v : values) {
    // The same routine writes with 2 and reads with 1, through a reference it can change, so the
    // const value has to be copied.
    TypedValue copy = v;
    TransferTypedValue(error, s, copy, 2);
  }
  std::vector<uint8_t> out(s.buffer.begin(), s.buffer.begin() + s.position);
  DoneKvStream(s);
  return out;
}

// Checks the magic and the count before reading values. When a value turns out bad the answer is
// false, but the ones read ahead of it stay in the list.
bool ParseDialogResultBytes(const uint8_t* data, size_t size, std::vector<TypedValue>& values) {
  values.clear();
  if (size < 85 || data[0] != kDialogResultMagic.size() ||
      std::memcmp(data + 1, kDialogResultMagic.data(), kDialogResultMagic.size()) != 0)
    return false;
  int32_t count = 0;
  std::memcpy(&count, data + 81, 4);
  if (count < 0 || count > kDialogMaxControls) return false;
  TKvStream s;
  s.buffer.assign(data, data + size);
  s.capacity = static_cast<int32_t>(size);
  s.limit = s.capacity;
  s.position = 85;
  int error = 0;
  for (int32_t i = 0; i < count; ++i) {
    TypedValue v;
    TransferTypedValue(error, s, v, 1);
    if (s.flag != 0 || v.kind == kValueNone) return false;
    values.push_back(std::move(v));
  }
  return true;
}

void WriteDialogResults(std::string_view fileName, const std::vector<TypedValue>& values) {
  const std::vector<uint8_t> bytes = DialogResultBytes(values);
  TKvStream s;
  InitKvStream(s, kDialogResultCapacity);
  WriteStreamBytes(s, bytes.data(), bytes.size());
  SaveKvStreamFile(s, fileName);
  // The form closes with its result all the same; what was not kept is said.
  if (s.flag != 0) PushErrorText(WriteErrorText(fileName, s.flag));
  DoneKvStream(s);
}

bool ReadDialogResults(std::string_view fileName, std::vector<TypedValue>& values) {
  values.clear();
  if (!platform::FileExists(fileName)) return false;
  TKvStream s;
  InitKvStream(s, kDialogResultCapacity);
  LoadKvStreamFile(s, fileName);
  const bool ok = s.flag == 0 && ParseDialogResultBytes(s.buffer.data(), static_cast<size_t>(s.limit), values);
  DoneKvStream(s);
  // The failure is told by the returned false alone; the code is cleared so that it is not taken
  // for an error of later file work.
  IoErrorCode = 0;
  return ok;
}

std::string ReadDialogResultValue(std::string_view fileName, int32_t n) {
  std::vector<TypedValue> values;
  ReadDialogResults(fileName, values);
  if (n < 1 || n > static_cast<int32_t>(values.size())) return {};
  const TypedValue& v = values[static_cast<size_t>(n - 1)];
  return v.kind == kValueNumber ? RealToText(v.number) : ValueText(v);
}

void TransferDialogResults(DialogWindow& window, TDFSet& set, int32_t mode) {
  const std::string& file = set.resultsFileName;
  if (mode == 1) {
    std::vector<TypedValue> values;
    // The count has to equal the number of controls, otherwise values of another layout would land
    // in the wrong ones. Each value must also be of its control's kind; one that differs is passed
    // over.
    if (!ReadDialogResults(file, values) || static_cast<int32_t>(values.size()) != set.count()) return;
    for (int32_t i = 0; i < set.count(); ++i) {
      DialogControlEntry& e = set.entries[static_cast<size_t>(i)];
      if (values[static_cast<size_t>(i)].kind == e.value.kind) window.SetValue(e, values[static_cast<size_t>(i)]);
    }
    return;
  }
  if (mode != 2 || !IsValidFileName(file)) return;
  std::vector<TypedValue> values(static_cast<size_t>(set.count()));
  for (int32_t i = 0; i < set.count(); ++i) window.GetValue(set.entries[static_cast<size_t>(i)], values[static_cast<size_t>(i)]);
  WriteDialogResults(file, values);
}

// ---- pieces of the description language ----

bool ReadDialogArguments(int32_t word, std::string_view rest, ValueList& list) {
  struct Form {
    int32_t word;
    const char* signature;
    const char* message;
    const char* bulgarian;
  };
  // In a signature N is a number and T a text. FormLine and ControlLine pick arguments by these
  // orders without checking again, so a change here has to be made there too.
  static const Form forms[] = {
      {kWForm, "TNNNN", "bad Dialog line \"", "грешен ред за прозорец \""},
      {kWLabel, "NNT", "bad Label line \"", "грешен ред за надпис \""},
      {kWButton, "NNNNTNT", "bad Button line \"", "грешен ред за бутон \""},
      {kWEntry, "NNTNNT", "bad Entry line \"", "грешен ред за поле \""},
      {kWCheck, "NNNNTN", "bad check line \"", "грешен ред за отметка \""},
      {kWPicture, "NNTN", "bad picture line \"", "грешен ред за картина \""},
      {kWMovie, "NNTNN", "bad movie line \"", "грешен ред за филм \""},
      {kWTable, "NNNNT", "bad table line \"", "грешен ред за таблица \""},
      {kWCombo, "NNTNNTT", "bad Combo Box Entry line \"", "грешен ред за падащ списък \""},
      {kWRadioGroup, "NNNNNT", "bad RadioGroup line \"", "грешен ред за група радиобутони \""},
      {kWRadioItem, "T", "bad RadioCheck entry line \"", "грешен ред за радиобутон \""},
  };
  const std::string text = Rest(rest);
  for (const Form& f : forms) {
    if (f.word != word) continue;
    std::string signature;
    for (const char* c = f.signature; *c; ++c) signature += static_cast<char>(*c == 'N' ? kValueNumber : kValueText);
    ParseValueList(text, list, MakeSeparatorSet(","));
    if (CurrentError.flag || !MatchValueSignature(list, signature)) {
      // The parser's own error is dropped in favour of one that quotes the whole line.
      ClearCurrentError();
      SetCurrentError(ConfigurationSays(f.message, f.bulgarian) + text + "\"");
      return false;
    }
    // Positions and sizes must fit the window system's numbers.
    for (int32_t k = 0; k < list.count; ++k) {
      const TypedValue& v = list.values[static_cast<size_t>(k)];
      // Written as "not below" so that a NaN, which fails the comparison, is refused as well.
      if (v.kind == kValueNumber && !(std::fabs(v.number) < 1e6)) {
        SetCurrentError(ConfigurationSays(f.message, f.bulgarian) + text + "\"");
        return false;
      }
    }
    return true;
  }
  return false;
}

void ParseButtonOptions(std::string_view options, int32_t& fontSize, int32_t& hotKey) {
  std::string text = TrimText(options);
  StripTextParentheses(text);
  text = TextToUpper(TrimText(text));
  bool ok = true;
  // Takes one "name:value" item at a time, so FONTSIZE:10,FKEY:F5 sets both. An unknown name is
  // passed over, and the first bad value ends the loop with the earlier items kept.
  while (ok && !text.empty() && !CurrentError.flag) {
    const TextSplit item = SplitTextAtChar(text, ',');
    const TextSplit kv = SplitTextAtChar(item.head, ':');
    if (kv.head == "FONTSIZE") {
      ParseTableSettingValue(kv.tail, &fontSize, nullptr, nullptr, 1, ok);
    } else if (kv.head == "FKEY") {
      if (kv.tail.size() > 1 && kv.tail[0] == 'F') {
        int32_t d = 0;
        bool digits = true;
        ParseTableSettingValue(kv.tail.substr(1, 2), &d, nullptr, nullptr, 1, digits);
        if (digits) {
          // FKEY:F5 gives 5 + 111 = 116. At most two digits after the F are read; a value without
          // the F is taken as the key number itself.
          hotKey = d + 111;
        } else {
          ClearCurrentError();
          ok = false;
        }
      } else {
        ParseTableSettingValue(kv.tail, &hotKey, nullptr, nullptr, 1, ok);
      }
    }
    text = item.tail;
  }
}

}  // namespace kv
