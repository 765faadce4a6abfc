/*
 * Carries out the main program's numbered commands, whether they come from a menu text, a button,
 * a finished drag or the queue. The first word of a text is looked up to give a number; the
 * command then runs at once or is queued, and both ways end in ExecGlobalCommand, which parses the
 * arguments at commas and passes them to the switch in Execute. Handlers check the kinds of the
 * values and mostly act through WindowActions, where an empty entry means the window lacks that
 * part. They report failure by leaving an error pending, which the outermost command shows when it
 * ends, unless a program statement asked for it.
 */
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneSearch.h"

#include <cstring>
#include <exception>

#include "kv/chart/files/ChartFile.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/archives/CabTransporter.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/QdWDdeLink.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/scripts/CommandLine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/link/LocalLink.h"

namespace kv {

namespace {

constexpr int32_t kErrBadArguments = 28;
constexpr int32_t kErrUnknownCommandText = 38;
constexpr int32_t kErrNoFile = 40;
constexpr int32_t kErrNoFolder = 141;
constexpr int kNotAvailableText = 261;

// Each letter stands for one value, 'n' a number and 't' a text, so "ntt" is a number followed by
// two texts.
bool Is(const ValueList& v, std::string_view s) { return MatchValueLetters(v, s); }
// The index is not compared with v.count here; callers establish that value i exists, by Is or by
// testing the count, before they read it.
std::string Text(const ValueList& v, int32_t i) { return ValueText(v.values[static_cast<size_t>(i)]); }
double Number(const ValueList& v, int32_t i) { return v.values[static_cast<size_t>(i)].number; }

void BadArguments() { PushErrorNumber(kErrBadArguments); }

// A number that has no word in the command table is still named, as "global command" and the
// number, so the message never starts blank.
void NotAvailable(int32_t number) {
  std::string word = GetCommandWord(kGlobalWords, number);
  if (word.empty()) word = "global command " + std::to_string(number);
  PushErrorText(word + " " + NotAvailableText());
}

void RunProgramCommand(const ValueList& v) {
  std::string file, params;
  if (Is(v, "tt")) {
    file = Text(v, 0);
    params = Text(v, 1);
  } else if (Is(v, "ntt")) {
    file = Text(v, 1);
    params = Text(v, 2);
  } else if (v.count == 0 && WindowActions.chooseProgram) {
    // From the menu without a name: the user picks the program.
    file = WindowActions.chooseProgram();
    // Leaving the choice empty is a cancel, not an error, so the command ends without a message.
    if (file.empty()) return;
  } else {
    return BadArguments();
  }
  // Execute is entered with no error pending, so one found here arose while the values were read
  // or the program was chosen.
  if (HasPendingError()) return;
  // Whoever asked hears the failure: a program that asked stops there.
  std::string result;
  CompileAndRunProgram(file, params, result, true);
}

void WindowSettings(const ValueList& v) {
  // The setting is the last value, after the run mode and any number before it.
  if (v.count < 2 || v.values[static_cast<size_t>(v.count - 1)].kind != kValueText) return BadArguments();
  // The whole setting is one text: "MINWIDTH 320" gives the word MINWIDTH and the rest 320, and a
  // title keeps all its words because only the first is split off.
  const TextSplit s = SplitTextFirstWord(TrimText(Text(v, v.count - 1)));
  const std::string word = TextToUpper(s.head);
  const std::string rest = TrimText(s.tail);
  double value = 0;
  const bool isNumber = TryTextToReal(rest, value) && value == static_cast<int32_t>(value);
  if (word == "TITLE") {
    if (WindowActions.setTitle) WindowActions.setTitle(rest);
  } else if (word == "APP_TITLE") {
    if (WindowActions.setAppTitle) WindowActions.setAppTitle(rest);
  } else if (word == "MINHEIGHT") {
    // Both limits are exclusive, so whole heights from 101 to 599 are taken; a value outside them
    // or not a number is ignored without an error. MINWIDTH works the same way up to 799.
    if (isNumber && value > 100 && value < 600 && WindowActions.setMinHeight)
      WindowActions.setMinHeight(static_cast<int32_t>(value));
  } else if (word == "MINWIDTH") {
    if (isNumber && value > 100 && value < 800 && WindowActions.setMinWidth)
      WindowActions.setMinWidth(static_cast<int32_t>(value));
  } else {
    SayUnknownWord("WINDOW", word);
  }
}

void OpenConfigurationCommand(const ValueList& v) {
  if (v.count == 0) {
    if (WindowActions.chooseConfiguration) WindowActions.chooseConfiguration();
    return;
  }
  std::string file;
  // The name is the first value, or the second when something other than a text, such as a run
  // mode, stands before it.
  if (v.values[0].kind == kValueText) file = Text(v, 0);
  else if (v.count >= 2 && v.values[1].kind == kValueText) file = Text(v, 1);
  else return BadArguments();
  file = ApplyFileExtension(file, "CFG", false);
  if (!platform::FileExists(file)) {
    // An error already on the stack is kept as the only reason; the missing file is reported only
    // when nothing else has been.
    if (!ErrorTextStack || ErrorTextStack->count == 0) PushErrorNumberText(kErrNoFile, file);
    return;
  }
  if (WindowActions.openConfiguration) WindowActions.openConfiguration(file);
}

// The window is disabled while another program starts or runs in its place.
struct WindowDisabled {
  WindowDisabled() {
    if (WindowActions.enableWindow) WindowActions.enableWindow(false);
  }
  // Being a destructor, this runs on every way out of the scope, a thrown exception included, so a
  // failed start does not leave the window disabled.
  ~WindowDisabled() {
    if (WindowActions.enableWindow) WindowActions.enableWindow(true);
  }
};

// Each missing value has its default: the main help file, no topic, the current folder. An empty
// file name counts as missing.
void HelpCommand(const ValueList& v) {
  std::string file = v.count >= 1 ? Text(v, 0) : std::string();
  if (file.empty()) file = DefaultFiles.mainHelp;
  const std::string topic = v.count >= 2 ? Text(v, 1) : std::string();
  const std::string folder = v.count >= 3 ? Text(v, 2) : platform::CurrentFolder();
  StartHelpViewerInDir(file, topic, folder);
}

void LaunchCommand(const ValueList& v) {
  if (!Is(v, "ntt")) return BadArguments();
  const int32_t mode = RoundToInt32(Number(v, 0));
  // The program is its first word, or the whole text when that names a file: a path with
  // a blank in a folder's name.
  const std::string whole = TrimText(Text(v, 1));
  // When the whole text is an existing file it is the program, blanks included, and has no
  // arguments of its own. Otherwise "a.exe -x" splits into the program a.exe and the argument -x.
  const bool named = platform::FileExists(whole);
  const TextSplit s = SplitTextFirstWord(whole);
  const std::string program = named ? whole : TrimText(s.head);
  std::string args = named ? std::string() : TrimText(s.tail);
  // The third value supplies the arguments only when the program text carried none; the two are
  // never joined.
  if (args.empty()) args = Text(v, 2);
  if (mode == 0 || mode == 1) {
    // Tested before the window is disabled, so a wrong name is reported without the window being
    // touched.
    if (!platform::FileExists(program)) return PushErrorNumberText(kErrNoFile, program);
    WindowDisabled disabled;
    // The wait word is set for this one start and cleared after it; left set, it would still be
    // there for the next RunProcess, such as the one that opens an outside editor.
    SetWaitForProcess(mode == 1 ? "**" : "");
    const std::string quoted = platform::QuoteCommandLineWord(program);
    RunProcess(args.empty() ? quoted : quoted + " " + args);
    SetWaitForProcess("");
  } else if (mode == 2) {
    OpenWithShell("open", program);
  }
}

void StartQdWCommand(const ValueList& v) {
  if (!Is(v, "ntttt")) return BadArguments();
  WindowDisabled disabled;
  StartQdW(Text(v, 1), Text(v, 2), Text(v, 3), Text(v, 4));
}

// Accepts "nt" or "nnt"; in the longer form the first number is skipped, and the last argument
// tells BindEventCommand which form was used.
void BindingCommand(const ValueList& v) {
  if (Is(v, "nt")) return BindEventCommand(RoundToInt32(Number(v, 0)), Text(v, 1), false);
  if (Is(v, "nnt")) return BindEventCommand(RoundToInt32(Number(v, 1)), Text(v, 2), true);
  SetCurrentErrorNumber(kErrBadArguments);
}

// Declared ahead of its definition because EditCommand runs dialog files through it.
void DialogCommand(std::string_view argument);

// Edits a text or program file in the outside editor when the options say so, else in
// the text editor, which may hand a dialog or a program back to be run; it then opens
// again on the same file.
void EditCommand(const ValueList& v) {
  if (!Is(v, "tt") && !Is(v, "ntt")) return BadArguments();
  // Counted from the end, so the number that may stand first in "ntt" needs no case of its own.
  const std::string typeWord = Text(v, v.count - 2);
  std::string file = Text(v, v.count - 1);
  const int type = FileTypeOfExtension(typeWord);
  if (type == 0)
    return SetCurrentError(ConfigurationSays("EDIT: no editor for the file type ", "EDIT: няма редактор за вид файл ") +
                           TrimText(typeWord));
  if (MainOptions.outsideTextEditor)
    return RunProcess(platform::QuoteCommandLineWord(ProgramDir + "\\VTE.EXE") + " " +
                      platform::QuoteCommandLineWord(file));
  if (!WindowActions.textEditor) return NotAvailable(1);
  // Each round is one visit to the editor and at most one run. The loop ends when the editor
  // returns false or does not ask for a run.
  for (;;) {
    bool run = false;
    std::string parameters;
    if (!WindowActions.textEditor(file, type, run, parameters) || !run) return;
    // Cleared before the run, so that an error place found afterwards belongs to this run and not
    // to an earlier one.
    LastRunErrorFile.clear();
    LastRunErrorLine = -1;
    // Decided by the file's name, not by the type word that chose the editor. A file that is
    // neither type 12 nor type 1 is not run, but the editor opens on it again.
    const int fileType = FileTypeOfName(file);
    if (fileType == 12) {
      DialogCommand(file);
    } else if (fileType == 1) {
      CompileAndRunProgram(file, parameters);
    }
    // The run's errors are shown here, inside the loop; otherwise they would wait until the user
    // finally left the editor.
    FlushCurrentError();
    ShowCollectedErrors();
  }
}

// The window's conversation with QdW; opened for each request and closed after it.
QdWDdeLink DdeClientConv1;

void DdeRequestCommand(const ValueList& v) {
  if (v.count < 1) return BadArguments();
  // A second value that is not a number is not an error: the request then goes out as kind 0.
  const int32_t kind = v.count >= 2 && v.values[1].kind == kValueNumber ? RoundToInt32(Number(v, 1)) : 0;
  const std::string text = v.count >= 3 ? Text(v, 2) : std::string();
  std::string reply, error;
  // QdW answers in its own window, which must not stay hidden behind ours.
  if (WindowActions.sendToBack) WindowActions.sendToBack();
  SendDdeRequest(DdeClientConv1, kind, text, reply, error, kDdeReplyWaitMs);
  reply = TrimDdeReply(DdeClientConv1.answer);
  // Without the network module QdW is not even asked: the reason is the answer. A line
  // that ran answers "OK"; one that failed answers its error, which is said as it is.
  if (TextToUpper(reply.substr(0, 2)) != "OK" && DdeClientConv1.conversation->Error().empty())
    error = reply.empty() ? std::string(kNoAnswerFromQdW) : kQdWAnswered + reply;
  // The link is closed only now because the lines above still read its answer and its
  // conversation's error. An empty reply has become the no-answer text by this point, and a reply
  // of 12 has become "qd answered: 12".
  CloseQdWDdeLink(DdeClientConv1);
  if (!error.empty()) PushErrorText(error);
}

// Works on the command's raw text, not on its parsed values. Parentheses go first and quotes
// second, so ('FORM') is reduced to FORM.
void DialogCommand(std::string_view argument) {
  std::string text = TrimText(argument);
  StripTextParentheses(text);
  StripTextQuotes(text);
  if (DialogFileMissing(text)) return;
  bool ok = false;
  std::string result;
  if (LineExecutorHook) LineExecutorHook(text, ok, result);
  // A dialog that did not succeed leaves the result of the previous one in place.
  if (ok) LastDialogResult = result;
}

// The editors run in this window, or as their own programs when the options say so.
void EditorCommand(const GlobalCommand& c, const ValueList& v) {
  if (!Is(v, "t")) return BadArguments();
  std::string file = Text(v, 0);
  // The chart editor opens the main chart when no file is named, and lets the user
  // choose one, starting from it, for "*.KVC".
  if (c.number == 3) {
    const std::string main = CurrentChartFileName.empty() ? "NONAME.KVC" : CurrentChartFileName;
    if (TrimText(file).empty()) {
      file = main;
    } else if (TextToUpper(TrimText(file)) == "*.KVC") {
      if (!WindowActions.chooseFile) return NotAvailable(c.number);
      file = main;
      // A cancelled choice ends the command quietly, before any editor is started.
      if (!WindowActions.chooseFile(file)) return;
    }
  }
  struct Road {
    uint8_t outside;
    const char* program;
    const std::function<void(const std::string&)>& inside;
  };
  // Execute sends only 3, 5 and 7 here, so the last choice stands for 7. A new editor number needs
  // its own branch, or it would open the pixel editor.
  const Road road = c.number == 3   ? Road{MainOptions.outsideChartEditor, "\\VVE.EXE", WindowActions.chartEditor}
                    : c.number == 5 ? Road{MainOptions.outsideFontEditor, "\\VVF.EXE", WindowActions.fontEditor}
                                    : Road{MainOptions.outsidePixelEditor, "\\VPE.EXE", WindowActions.pixelEditor};
  // A file not there yet is a new one; one in a folder that is not there cannot be, and
  // a program that named it would go on past an editor that opened on nothing.
  const std::string folder = SplitFileName(TrimText(file)).dir;
  if (!folder.empty() && !platform::FolderExists(folder)) return PushErrorNumberText(kErrNoFolder, folder);
  // The option for an outside editor is looked at first, so a missing inside editor matters only
  // when that option is off.
  if (road.outside)
    return RunProcess(platform::QuoteCommandLineWord(ProgramDir + road.program) + "  " +
                      platform::QuoteCommandLineWord(file));
  if (!road.inside) return NotAvailable(c.number);
  road.inside(file);
}

// Expects a number that ExecGlobalCommand has already checked. Handlers return nothing; whether a
// command failed is seen only from the error left pending, or from an exception that the caller
// catches.
void Execute(const GlobalCommand& c, const ValueList& v) {
  switch (c.number) {
    case 16:
      return DialogCommand(c.text);
    case 1:
      return EditCommand(v);
    case 3:
    case 5:
    case 7:
      return EditorCommand(c, v);
    case 2:
      if (WindowActions.fontWindow) return WindowActions.fontWindow();
      return NotAvailable(c.number);
    case 18:
      return DdeRequestCommand(v);
    case 24:
      if (WindowActions.cabinetTransporter) return WindowActions.cabinetTransporter();
      return NotAvailable(c.number);
    case 6:
      return ExecChartSubCommand(v);
    case 8:
      return RunProgramCommand(v);
    case 9: {
      if (!Is(v, "t")) return BadArguments();
      const std::string file = ApplyFileExtension(Text(v, 0), "MNU", false);
      if (!platform::FileExists(file)) return PushErrorNumberText(kErrNoFile, file);
      if (WindowActions.popupMenu) return WindowActions.popupMenu(file, c.x, c.y);
      return NotAvailable(c.number);
    }
    case 10:
      return HelpCommand(v);
    case 17:
      return LaunchCommand(v);
    case 19:
      return StartQdWCommand(v);
    case 11:
      if (WindowActions.aboutBox) return WindowActions.aboutBox();
      if (AboutBoxHook) AboutBoxHook("Main Editor");
      return;
    case 12:
      if (!Is(v, "t") && !Is(v, "nt")) return BadArguments();
      if (HasPendingError()) return BadArguments();
      if (!CompileHook) return NotAvailable(c.number);
      {
        std::string source = Text(v, v.count - 1);
        // The name is looked up on the search path for program files before compiling, so it need
        // not carry its folder.
        FindFileOnSearchPath(source, FileTypeOfExtension("KVP"));
        CompileForCaller(source);
      }
      return;
    case 13: {
      if (v.count < 1 || v.values[static_cast<size_t>(v.count - 1)].kind != kValueText) return BadArguments();
      if (HasPendingError()) return BadArguments();
      bool ok = false;
      std::string result;
      ExecCommandLine(Text(v, v.count - 1), ok, result);
      FlushCurrentError();
      return;
    }
    case 14:
      return OpenConfigurationCommand(v);
    case 15:
      // Both flags are set before the window is asked to quit. With ProgramClosing set,
      // ExecGlobalCommand and ExecCommandText return without opening an error window on a program
      // that is going away.
      RunState.stopFlag = 1;
      ProgramClosing = 1;
      if (WindowActions.quit) WindowActions.quit();
      return;
    case 20:
      // A number as the last value redraws that one object; with no values, or another kind at the
      // end, the whole view is redrawn.
      if (v.count >= 1 && v.values[static_cast<size_t>(v.count - 1)].kind == kValueNumber) {
        if (WindowActions.redrawObject) WindowActions.redrawObject(RoundToInt32(Number(v, v.count - 1)));
      } else if (WindowActions.fullRedraw) {
        WindowActions.fullRedraw();
      }
      return;
    case 21:
      if (WindowActions.moveView) WindowActions.moveView(c.x, c.y);
      return;
    case 22:
      return RunSearch();
    case 23:
      if (WindowActions.printPreview) return WindowActions.printPreview();
      return NotAvailable(c.number);
    // Accepted and does nothing; without this case it would be offered to WindowActions.other and
    // could end as not available.
    case 26:
      return;
    case 27:
      return BindingCommand(v);
    case 28:
      return WindowSettings(v);
    case 25:
      if (WindowActions.communicator) return WindowActions.communicator();
      return NotAvailable(c.number);
    case 29:
      return UdpCommand(v);
    case 30:
      return ReceivedDatagramCommand(v);
    default:
      // The window may take numbers that have no case above; when it answers false the command is
      // reported as not available.
      if (WindowActions.other && WindowActions.other(c, v)) return;
      return NotAvailable(c.number);
  }
}

}  // namespace

std::string NotAvailableText() {
  const std::string text = TrimText(InterfaceText(kNotAvailableText));
  // The fallback keeps the message whole when the configuration has no such text or only blanks.
  return text.empty() ? "is not available in this program" : text;
}

void ExecGlobalCommand(const GlobalCommand& command) {
  // A private copy, so that number, text and fromStatement stay as they were even if a nested
  // command changes the object that was passed in.
  const GlobalCommand c = command;
  // Commands can run inside commands, as when the text editor runs a program that issues its own.
  // The count lets only the outermost one show errors and refresh the status panel.
  ++GlobalCommandNesting;
  ValueList values;
  ParseValueList(TrimText(c.text), values, MakeSeparatorSet(","));
  // An argument that failed to parse stops the command here, before any handler sees a half-filled
  // value list.
  if (!HasPendingError() && c.kind == kGlobalCommandByNumber) {
    if (c.number <= 0 || c.number == 4 || c.number > kGlobalWordCount) {
      PushErrorText(ConfigurationSays("unknown global command ", "непозната глобална команда ") + std::to_string(c.number));
    } else {
      try {
        Execute(c, values);
      } catch (const std::exception& e) {
        // A range or overflow error ends this command, never the program.
        SetCurrentError(e.what());
      }
    }
  }
  // Reached after a caught exception too. If the count did not come back to 0, no later command
  // would show its errors.
  --GlobalCommandNesting;
  if (ProgramClosing) return;
  if (GlobalCommandNesting == 0) {
    // A program that asked hears the failure: it stays for the program, which stops at
    // that statement and says it with its line.
    if (!c.fromStatement) {
      FlushCurrentError();
      if (HasPendingError()) ShowCollectedErrors();
    }
    // The panel waits for the last queued command, so ten queued moves refresh it once and not ten
    // times.
    const bool queueEmpty = !GlobalCommandQueue || GlobalCommandQueue->empty;
    if (queueEmpty && StatusPanelHook) StatusPanelHook();
  }
}

void RunNextGlobalCommand() {
  if (!GlobalCommandQueue || GlobalCommandQueue->empty) return;
  GlobalCommand c;
  if (!GetGlobalCommand(*GlobalCommandQueue, c)) return;
  // Noted before ResolveGlobalCommand works on the command, because the line after the run must
  // still know that quiet mode was switched on here, whatever the kind is by then.
  const bool byName = c.kind == kGlobalCommandByName;
  if (byName) {
    ResolveGlobalCommand(c);
    QuietErrors = 1;
    LastErrorText.clear();
  }
  ExecGlobalCommand(c);
  if (byName) QuietErrors = 0;
}

void ExecCommandText(std::string_view text) {
  const TextSplit s = SplitTextFirstWord(TrimText(text));
  const std::string word = TrimText(s.head);
  int kind = 0, index = 0;
  if (ClassifyCommandWord(word, kind, index)) {
    if (kind == kGlobalWords) {
      GlobalCommand c;
      c.number = index;
      c.text = CutText(TrimText(s.tail));
      ExecGlobalCommand(c);
    } else if (kind == kEditWords && index == 24) {
      if (ExpressionWindowHook) ExpressionWindowHook();
    } else {
      PushErrorText(ConfigurationSays("global command expected \"", "очаква се глобална команда \"") + word + "\"");
    }
  } else {
    PushErrorNumberText(kErrUnknownCommandText, text);
  }
  // Covers the errors pushed above for a wrong word, which never pass through ExecGlobalCommand
  // and its own display.
  if (HasPendingError() && !ProgramClosing) {
    FlushCurrentError();
    ShowCollectedErrors();
  }
}

bool QueueButtonCommand(std::string_view text, int32_t x, int32_t y) {
  // A button without a command counts as handled, so pressing it gives no error.
  if (TrimText(text).empty()) return true;
  const TextSplit s = SplitTextCommandWord(TrimText(text));
  int kind = 0, index = 0;
  if (ClassifyCommandWord(s.head, kind, index) && kind == kGlobalWords) {
    QueueGlobalCommand(x, y, index, TrimText(s.tail));
    return true;
  }
  // A kind other than 0 means the word is known but belongs to another group; an unknown word gets
  // the other message.
  if (kind != 0) PushErrorText(ConfigurationSays("global command expected \"", "очаква се глобална команда \"") + s.head + "\"");
  else PushErrorNumberText(kErrUnknownCommandText, s.head);
  return false;
}

void QueueSelectionMove(int32_t dx, int32_t dy, int32_t x, int32_t y) {
  if (dx == 0 && dy == 0) return;
  // One queued move per object: when the queue has no room for all of them and the repaint,
  // the moves run at once, so a big selection never moves only in part.
  const int64_t needed = static_cast<int64_t>(SelectedObjects.size()) + 1;
  const bool fits = GlobalCommandQueue && GlobalCommandQueue->capacity - GlobalCommandQueue->count >= needed;
  auto send = [&](std::string text) {
    if (fits) {
      QueueGlobalCommand(x, y, 6, text);
      return;
    }
    GlobalCommand c;
    c.x = x;
    c.y = y;
    c.number = 6;
    c.text = std::move(text);
    ExecGlobalCommand(c);
  };
  // A copy of the selection, because moves that run at once could change SelectedObjects while the
  // loop walks it.
  const std::vector<int32_t> moving(SelectedObjects.begin(), SelectedObjects.end());
  for (int32_t p : moving)
    send("0,'MOVEREL'," + std::to_string(p) + "," + std::to_string(dx) + "," + std::to_string(dy));
  // Sent last, so that one repaint shows all the moves.
  send("'PAINTMAINCHART',0,0,0");
}

// ---- Object popups ----

std::vector<PopupItemState> ObjectPopupMenuAdjustments(std::string_view fileName, int32_t itemCount) {
  // Brings the name to one form for the comparisons below: "menus\kvlbnewmenubg.mnu" is put in
  // capitals, loses its folder and then its BG, and is compared as KVLBNEWMENU.MNU.
  std::string name = TextToUpper(ApplyFileExtension(TrimText(fileName), "MNU", false));
  if (const size_t sep = name.find_last_of(":\\/"); sep != std::string::npos) name.erase(0, sep + 1);
  // The Bulgarian copies keep their English menu's items.
  if (name.size() > 6 && name.compare(name.size() - 6, 6, "BG.MNU") == 0) name.erase(name.size() - 6, 2);
  const int32_t selected = static_cast<int32_t>(SelectedObjects.size());
  const bool clipboard = ClipSet && ClipSet->Count > 0;
  std::vector<PopupItemState> items;
  // Positions past the end of the menu are dropped: a first edit menu of 9 items passes the test
  // for more than 8, yet gets no entry for position 9.
  auto set = [&](int32_t position, bool enabled) {
    if (position < itemCount) items.push_back({position, enabled});
  };
  if (name == "KVLBEDITMENU1.MNU" && itemCount > 8) {
    // With several objects selected the first one decides. Object numbers start at 1, so for
    // object 1 of 3 item 8 is enabled and item 9 is not.
    const int32_t n = selected >= 1 ? SelectedObjects[0] : 0;
    const TKvObject* o = ObjectSet ? ObjectSet->At(n) : nullptr;
    set(0, o && !o->CommandLine.empty());
    set(3, clipboard);
    set(8, o && n < ObjectSet->Count);
    set(9, o && n > 1);
  } else if (name == "KVLBEDITMENU2.MNU" && itemCount > 3) {
    set(4, selected == 2);
  } else if (name == "KVLBNEWMENU.MNU") {
    set(1, clipboard);
  }
  return items;
}

// An empty answer has four causes: no packed base, a refusal by the user, a failed extraction, or
// no configuration found afterwards. `valid` tells only the first from the rest.
std::string UnpackBase(std::string_view file, const std::function<bool()>& confirm, bool& valid) {
  int32_t setId = 0;
  // Listing reads the set identifier without unpacking, so a foreign cabinet is turned away before
  // anything is written.
  valid = ListCabinet(file, "", nullptr, setId) && setId == kPackedBaseSetId;
  // The caller says why the file is refused; the reader's own error would say it twice.
  if (!valid) ClearCurrentError();
  if (!valid || !confirm()) return {};
  if (!ExtractCabinet(file, platform::NativeToSuiteName(platform::CurrentFolder()))) return {};
  // Looked for after unpacking and in the current folder, where the files went: SHOP.CAB leads to
  // SHOP.CFG.
  const std::string own = GetFileBaseName(StripFileExtension(file)) + ".CFG";
  if (platform::FileExists(own)) return own;
  if (platform::FileExists(kPackedBaseWorkConfiguration)) return kPackedBaseWorkConfiguration;
  return {};
}

}  // namespace kv
