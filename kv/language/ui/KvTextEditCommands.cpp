// The text editor's commands: the menu words, their enabling, colours, fonts, search,
// the clipboard and help.
#include "kv/language/ui/KvTextEditForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QString>
#include <QVariant>
#include <algorithm>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

namespace {

// A caption built anew with the step it names keeps the letter the menu file gave the item
// for its Alt key; a step's own "&" is shown, not taken for one.
QString CaptionWithStep(QAction& item, const std::string& head, const std::string& step) {
  // The undo and redo items get their text replaced each time the menus are updated, so the
  // caption from the menu file is stored on the item at the first call. Without it a later call
  // would read the Alt letter out of a caption built here.
  QVariant kept = item.property("menuCaption");
  if (!kept.isValid()) {
    kept = item.text();
    item.setProperty("menuCaption", kept);
  }
  const QString menu = kept.toString();
  QString caption = Q(head).replace('&', "&&");
  // A doubled "&&" is a shown ampersand, so the search jumps over both characters and goes on to
  // the first single one. In "Cut && &Paste" the pair at 4 is passed and P at 9 is taken.
  for (qsizetype at = menu.indexOf('&'); at >= 0 && at + 1 < menu.size(); at = menu.indexOf('&', at + 2)) {
    const QChar letter = menu[at + 1];
    if (letter == '&') continue;
    // The letter is marked where the new head has it, whatever its case: U turns "Undo" into
    // "&Undo". When the head lacks it, or it is neither letter nor digit, it follows in brackets,
    // as Z gives "Undo (&Z)".
    const qsizetype in = caption.indexOf(letter, 0, Qt::CaseInsensitive);
    if (in >= 0 && letter.isLetterOrNumber()) caption.insert(in, '&');
    else caption += QStringLiteral(" (&") + letter + ')';
    break;
  }
  // With no step to name the head stands alone, without a trailing blank.
  const QString name = Q(TrimText(step)).replace('&', "&&");
  return name.isEmpty() ? caption : caption + ' ' + name;
}

}  // namespace

// Menu items carry a one-based number into commands_: 1 runs commands_[0], while 0 or size + 1
// only pushes an error. Commands push their errors and return; the closing ShowEditorErrors here
// puts them on the screen, so a command need not show them itself.
void TKvEditForm1::ExecTextEditCommand(int32_t n) {
  if (n < 1 || n > static_cast<int32_t>(commands_.size())) {
    PushErrorNumberText(kErrUnknownCommand, std::to_string(n));
  } else {
    const std::string text = TextToUpper(TrimText(commands_[static_cast<size_t>(n - 1)]));
    const int32_t word = FindEditCommandWord(text);
    if (word == 0) PushErrorNumberText(kErrUnknownCommand, std::to_string(n) + "/" + text);
    else ExecEditWord(word);
  }
  // After a command that left the form hidden with a result set, the caret, menus and error window
  // are left alone.
  if (!isVisible() && result() != 0) return;
  PlaceCaret();
  UpdateEditorMenus();
  ShowEditorErrors();
}

// Carries out one command word on the current file. Each case repaints or leaves that to the
// method it calls; the caret, menus and errors are brought up to date by ExecTextEditCommand
// afterwards.
void TKvEditForm1::ExecEditWord(int32_t word) {
  TCFile* f = CurrentFile();
  if (!f) return;
  // Colours, font size and styles belong to the editor's own type of text, so their words do
  // nothing while a file of another type is shown.
  const bool ownType = f->fileType == editorType_;
  switch (word) {
    case kNewText: return NewEditorFile(2);
    case kNewMenu: return NewEditorFile(4);
    case kNewProg: return NewEditorFile(editorType_ == 35 ? 2 : editorType_);
    case kLoad: {
      const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QtFileFilter(MakeFileTypeFilter(editorType_ == 35 ? 2 : editorType_, true)),
                                                          nullptr, QFileDialog::DontUseNativeDialog);
      if (chosen.isEmpty()) return;
      std::string name = platform::FromQString(chosen);
      // A name typed without an extension gets the editor's own before the existence check, so the
      // check and the opening look at the same file.
      if (SplitFileName(name).ext.empty()) name = ApplyFileExtension(name, extension_, false);
      name = MakeWorkDirRelative(name);
      if (!platform::FileExists(name)) return PushErrorNumberText(kErrNoFile, name);
      // A lone tab that is still empty and unnamed is reused for the loaded file instead of being
      // left behind. OpenEditorFile replaces the current tab's text without asking when its second
      // argument is false, so the test for empty text must stay.
      const bool emptyNoname = FileCount() == 1 && f->text.length == 0 && TextToUpper(f->name).rfind("NONAME_1", 0) == 0;
      return OpenEditorFile(name, !emptyNoname);
    }
    case kClose: return CloseEditorFile();
    case kSave: SaveEditorFile(); return;
    case kSaveAs: SaveEditorFileAs(); return;
    case kSaveAll: return SaveAllEditorFiles();
    case kExit: close(); return;
    case kExport: {
      if (!f->HasSelection()) return;
      const QString chosen = platform::GetSaveFileName(this, FormText(53, "Export"), Q(f->name),
                                                       QtFileFilter(MakeFileTypeFilter(f->fileType, true)));
      if (chosen.isEmpty()) return;
      const std::string name = platform::FromQString(chosen);
      const int io = platform::WriteFileReplacing(name, SelectedText(*f));
      // The write hands its error back as a number, and IoErrorCode has to hold it before
      // ReportIoError is called with the file's name.
      if (io != 0) {
        IoErrorCode = io;
        ReportIoError(name);
      }
      return;
    }
    case kImport: {
      const QString chosen = QFileDialog::getOpenFileName(this, FormText(54, "Import"), QString(), QString(), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
      if (chosen.isEmpty()) return;
      // The imported file is read into a temporary TCFile, so the current file keeps its own name,
      // type and history and takes in just the text. The undo point comes before the paste, or
      // there would be no state to go back to.
      TCFile in;
      LoadEditorText(in, platform::FromQString(chosen));
      TakeUndoPoint(*f, InterfaceText(16));
      PasteText(*f, in.text.block);
      return PaintFile();
    }
    case kSearch:
    case kReplace:
    case kSearchNext:
    case kSearchAll: return SearchCommand(word);
    case kWinToDos: TransformSelection(*f, 'D'); return PaintFile();
    case kDosToWin: TransformSelection(*f, 'W'); return PaintFile();
    case kAllToSmall: TransformSelection(*f, 'S'); return PaintFile();
    case kAllToCapit: TransformSelection(*f, 'C'); return PaintFile();
    case kNoTabs: TransformSelection(*f, 'N'); return PaintFile();
    case kClipR: TransformSelection(*f, 'R'); return PaintFile();
    case kTransToE: TransformSelection(*f, 'E'); return PaintFile();
    case kTransFromE: TransformSelection(*f, 'B'); return PaintFile();
    case kRun:
      // One word serves two cases: a run held at a line goes on from there, otherwise the program
      // is compiled and started.
      if (f->running && Stopped()) return ContinueRun(false);
      return RunEditorProgram();
    case kProgPars: return ProgramParameters();
    case kExpress:
      if (ExpressionWindowHook) ExpressionWindowHook();
      return;
    case kColourText:
    case kColourBack:
    case kColourBlock:
    case kColour1:
    case kColour2:
    case kColourString:
    case kColourNumber:
    case kColourRemark:
      if (ownType) PickColour(word);
      return;
    case kFontSize:
      if (ownType) FontSizeCommand();
      return;
    case kStyle1N:
    case kStyle1B:
    case kStyle1I:
    case kStyle2N:
    case kStyle2B:
    case kStyle2I:
      if (ownType) StyleCommand(word);
      return;
    case kUndo: UndoEdit(*f); return PaintFile();
    case kRedo: RedoEdit(*f); return PaintFile();
    case kCopyClip: return CopySelection();
    case kPasteClip:
      // PasteClipboard takes no undo point itself, so it is taken here first. The name given is
      // the one the undo item later shows after its caption.
      TakeUndoPoint(*f, ConfigurationSays("paste", "поставяне"));
      return PasteClipboard();
    case kHelp: return Help();
    case kAbout:
      if (AboutBoxHook) AboutBoxHook("Text editor");
      return;
    case kCompile: CompileEditorProgram(); return;
    case kInspect: return Inspect();
    case kRunTo: return RunToCaret();
    case kShowStack: return ShowStack();
    case kStop:
      // Stopping and stepping need a run that is held; at other times these words are ignored even
      // if they are reached past a disabled menu item.
      if (Stopped()) ContinueRun(true);
      return;
    case kStepInto:
    case kStepOver:
      if (Stopped()) Step(word == kStepInto);
      return;
    case kMainProg: return MainProgramCommand();
    default: return;
  }
}

// Sets the enabling, check marks and captions of the whole menu from the current file's state.
// Call it after anything that changes the selection, history, modified flags or run state, since
// nothing here is remembered between calls.
void TKvEditForm1::UpdateEditorMenus() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const bool stopped = f->running && Stopped();
  const TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  bool anyModified = false;
  for (const auto& file : files_) anyModified = anyModified || file->text.modified;
  const QList<QAction*> heads = MainMenu1->actions();
  // An action without a number, such as the head of a menu, or with one outside commands_, yields
  // 0, which matches no command below.
  const auto wordOf = [this](const QAction* a) {
    const int32_t tag = a->data().toInt();
    return tag >= 1 && tag <= static_cast<int32_t>(commands_.size())
               ? FindEditCommandWord(TextToUpper(TrimText(commands_[static_cast<size_t>(tag - 1)])))
               : 0;
  };
  const auto debugging = [](int32_t word) {
    return word == kInspect || word == kShowStack || word == kStop || word == kStepInto || word == kStepOver ||
           word == kRunTo || word == kRun;
  };
  // The search goes down through the submenus too, so heads and their items pass through the same
  // loop.
  for (QAction* a : MainMenu1->findChildren<QAction*>()) {
    const int32_t word = wordOf(a);
    if (stopped) {
      // The debugging commands stay within reach: the menu that holds them stays open too,
      // wherever the menu file puts it.
      bool holds = false;
      // Qt does not open a menu whose own action is disabled, so a head stays enabled as soon as
      // one of its direct items is a debugging command.
      if (heads.contains(a) && a->menu())
        for (const QAction* item : a->menu()->actions()) holds = holds || debugging(wordOf(item));
      a->setEnabled(holds || debugging(word));
      continue;
    }
    // Each item starts enabled and is then narrowed by its word. This also brings back the items
    // that were disabled while a run was held.
    a->setEnabled(true);
    switch (word) {
      case kStyle1N: case kStyle1B: case kStyle1I:
        a->setCheckable(true);
        // The style is stored as the distance from the N word, so the check mark goes to the item
        // whose distance equals c.style1. StyleCommand stores it by the same subtraction.
        a->setChecked(c.style1 == word - kStyle1N);
        break;
      case kStyle2N: case kStyle2B: case kStyle2I:
        a->setCheckable(true);
        a->setChecked(c.style2 == word - kStyle2N);
        break;
      // CloseEditorFile refuses to close the last file, and the menu agrees with it.
      case kClose: a->setEnabled(FileCount() > 1); break;
      case kSaveAll: a->setEnabled(anyModified); break;
      case kWinToDos: case kDosToWin: case kAllToSmall: case kAllToCapit: case kNoTabs: case kClipR: case kExport:
      case kCopyClip:
        a->setEnabled(f->HasSelection());
        break;
      case kUndo:
        // With no step to undo the name is empty and the bare caption is shown, disabled.
        a->setText(CaptionWithStep(*a, InterfaceText(8), f->history.Before() ? f->history.Before()->name : ""));
        a->setEnabled(f->history.CanUndo());
        break;
      case kRedo:
        a->setText(CaptionWithStep(*a, ConfigurationSays("Redo", "Повтори"),
                                   f->history.After() ? f->history.After()->name : ""));
        a->setEnabled(f->history.CanRedo());
        break;
      case kSearchNext: a->setEnabled(!Search.search.empty()); break;
      case kRun: case kProgPars:
        // Running needs the editor's own file type, and that type has to be 1 or 12.
        // RunEditorProgram treats 12 apart: it closes the editor and leaves the running to whoever
        // opened it.
        a->setEnabled(f->fileType == editorType_ && (editorType_ == 1 || editorType_ == 12));
        break;
      case kPasteClip: {
        const QMimeData* m = QApplication::clipboard()->mimeData();
        a->setEnabled(m && m->hasText());
        break;
      }
      case kInspect: a->setEnabled(loaded_ != nullptr); break;
      // A held run was dealt with at the top of the loop, so at this point there is nothing to
      // stop, step or show a stack of.
      case kStop: case kShowStack: case kStepInto: case kStepOver: a->setEnabled(false); break;
      default: break;
    }
  }
  for (QAction* h : heads) {
    const QString t = h->text();
    if (t == Q(InterfaceText(9)) || t == Q(InterfaceText(10))) h->setEnabled(f->fileType == editorType_);
  }
}

void TKvEditForm1::PickColour(int32_t word) {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  // The word's distance from kColourText is the index here, so the colour words must be numbered
  // without gaps in this very order: kColourBack is 1 and reaches c.background, kColourRemark is 7
  // and reaches c.remark. A new colour needs its place in both.
  int32_t* targets[] = {&c.text, &c.background, &c.selection, &c.keyword1, &c.keyword2, &c.string, &c.number, &c.remark};
  int32_t* slot = targets[word - kColourText];
  // The first five words take their captions from interface texts 21 to 25 by the same distance;
  // the other three have their own wording.
  const std::string caption = word <= kColour2         ? InterfaceText(21 + word - kColourText)
                              : word == kColourString ? ConfigurationSays("STRINGS", "НИЗОВЕ")
                              : word == kColourNumber ? ConfigurationSays("NUMBERS", "ЧИСЛА")
                                                      : ConfigurationSays("REMARKS", "ЗАБЕЛЕЖКИ");
  int32_t chosen = 0;
  // Just the low 24 bits are offered and kept. Cancel leaves the set as it was.
  if (!PickColor(caption, *slot & 0xFFFFFF, chosen)) return;
  *slot = chosen & 0xFFFFFF;
  ApplyColourSet();
}

void TKvEditForm1::StyleCommand(int32_t word) {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  // Words up to kStyle1I change the first style and the rest the second, so the three words of
  // style 1 must be numbered below those of style 2.
  if (word <= kStyle1I) c.style1 = static_cast<uint8_t>(word - kStyle1N);
  else c.style2 = static_cast<uint8_t>(word - kStyle2N);
  ApplyColourSet();
  UpdateEditorMenus();
}

void TKvEditForm1::FontSizeCommand() {
  TAttrComplect& c = sets_[static_cast<size_t>(currentSet_ - 1)];
  int32_t size = c.fontSize;
  if (!AskInteger(ConfigurationSays("Font Size", "Размер на шрифта"), InterfaceText(33), size, 100, 4)) return;
  // The limits given to the dialog are applied again, so the set holds 4 to 100 whatever comes
  // back: 150 would become 100.
  c.fontSize = std::clamp(size, 4, 100);
  ApplyColourSet();
}

void TKvEditForm1::SearchCommand(int32_t word) {
  TCFile& f = *CurrentFile();
  if (word == kSearch || word == kReplace) {
    if (!SearchTextDialog(word == kReplace, Search)) return;
    // The mode is kept in Search, so a later "search next" repeats a replace as a replace and a
    // search as a search.
    Search.replaceMode = word == kReplace;
  }
  // Searching again before anything was searched for, or accepting an empty text, does nothing.
  if (Search.search.empty()) return;
  // The view is brought to the caret before the search and once more after it, as a find may leave
  // the caret outside the lines shown.
  MakeCaretVisible();
  RunSearch(f, Search, word == kSearchAll);
  MakeCaretVisible();
  PaintFile();
}

void TKvEditForm1::CopySelection() {
  TCFile* f = CurrentFile();
  // Without a selection the clipboard keeps what it holds instead of being emptied.
  if (!f || !f->HasSelection()) return;
  QApplication::clipboard()->setText(Q(SelectedText(*f)));
}

void TKvEditForm1::PasteClipboard() {
  TCFile* f = CurrentFile();
  if (!f) return;
  std::string text = platform::FromQString(QApplication::clipboard()->text());
  // Line ends of other programs become the text's own.
  std::string joined;
  // A CR before an LF is skipped and the LF then writes the pair; a lone CR or LF writes the pair
  // too. So "a LF b CR LF c CR d" comes out with three CR LF ends and no empty lines between.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') joined += "\r\n";
    else joined += text[i];
  }
  PasteText(*f, joined);
  MakeCaretVisible();
  PaintFile();
}

// Chooses the help file and topic from the word at the caret and the editor's type. The tests run
// from the most particular to the general, and a word none of them knows is looked up in the main
// help as "&WORD".
void TKvEditForm1::Help() {
  TCFile* f = CurrentFile();
  if (!f) return;
  const std::string word = TextToUpper(WordAt(LineOf(*f, f->caretLine), f->caretColumn));
  const DefaultFileNameSet& d = DefaultFiles;
  std::string file = d.mainHelp;
  std::string topic = "&" + word;
  // Without a word at the caret, and in the editors whose words the help does not know,
  // Help opens the help's contents.
  if (word.empty() || (editorType_ != 1 && editorType_ != 4 && editorType_ != 12)) {
    topic.clear();
  } else if (editorType_ == 12) {
    file = d.dialogHelp;
  } else if (FindBaseCommandWord(word)) {
    file = d.tableHelp;
  } else {
    // The index stays 0 when no hook is set or the hook leaves it alone, and the word is then not
    // taken for a built-in function. Built-ins, and words that name an existing BSF file, are
    // asked for without the "&".
    int32_t index = 0;
    if (BuiltinLookupHook) BuiltinLookupHook(word, index);
    if (index > 0) {
      file = d.expressionHelp;
      topic = word;
    } else if (platform::FileExists(ApplyFileExtension(word, "BSF", false))) {
      topic = word;
    }
  }
  ShowHelpFor(file, topic);
}

void TKvEditForm1::ProgramParameters() {
  TCFile* f = CurrentFile();
  std::string text = f->parameters;
  // The parameters are kept with the file and handed over at its next run; Cancel leaves the old
  // ones.
  if (AskText(InterfaceText(20), InterfaceText(20), text)) f->parameters = CutText(text, 255);
}

void TKvEditForm1::MainProgramCommand() {
  TCFile* f = CurrentFile();
  // The question starts from the main program in force, or from the current file's name when none
  // is set.
  std::string text = mainProgram_.empty() ? StripFileExtension(f->name) : mainProgram_;
  if (!AskText(platform::FromQString(Said("Main Program", "Главна програма")), platform::FromQString(Said("Main Program", "Главна програма")), text)) return;
  text = TrimText(text);
  const std::string source = ApplyFileExtension(text, "KVP", false);
  // An empty answer is valid and unsets the main program, after which CompiledName goes by the
  // current file again. A name without a KVP file is refused and the earlier choice stays.
  if (text.empty() || platform::FileExists(source)) {
    // Spelt as the disk has it: the caption shows it and the compiled program is written
    // beside it under the same name.
    mainProgram_ = text.empty() ? std::string() : StripFileExtension(platform::OnDiskName(source));
    setWindowTitle(Caption(mainProgram_.empty() ? f->name : mainProgram_));
  } else {
    ShowMessageWindow("Invalid file", text + " does not exists");
  }
}

}  // namespace kv
