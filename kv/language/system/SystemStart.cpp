/*
 * Brings the run-time up and takes it down, with start-up choices passed from step to step in
 * namespace globals. StartSystem creates the tables, then reads the command line, fills in the
 * default names, checks the required files, loads words and messages, reads the configuration and
 * picks its language. The command line comes before the defaults because a default only fills a
 * name still empty. A fatal condition sets InternalError, and the later steps that depend on it
 * test that flag. Configuration files pass through one line reader, which either applies a line or
 * only checks it against a scratch variable table.
 */
#include "kv/language/system/SystemStart.h"

#include <exception>
#include <fstream>

#include "kv/foundation/Checked.h"
#include "kv/foundation/CheckedCommand.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "kv/language/system/RunTimeHookSetup.h"
#include "platform/ProgramVoice.h"
#include "platform/Cp1251.h"
#include "platform/EventFailure.h"
#include "platform/Paths.h"
#include "platform/SystemReasons.h"
#include "platform/TabBlanks.h"

namespace kv {

std::string ExecutablePath;
std::vector<std::string> CommandLineArguments;

std::string ConfigFileName;
std::string MainMenuFileName;
std::string StartFileName;
std::string StartProgram;
bool StartProgramGiven = false;
// Set when the command line names a configuration. ReadConfigFile then reports a missing file even
// if its name equals the default one.
bool ConfigFileNamed = false;
uint8_t ModalEditFlag = 0;
uint32_t CallerWindowHandle = 0;
std::string MainChartFileName;
std::string SceneObjectsFileName;
std::string MainWindowCaption = "Velka Kv";
std::string ApplicationTitle;
uint8_t MainWindowState = 2;
int32_t StartObjectNumber = 0;
std::string StartObjectName;
// Becomes 1 when the configured start object is no number within the int32_t range;
// StartObjectName then holds the text and StartObjectNumber is 0.
uint8_t StartObjectByName = 0;

int32_t BackgroundColor = 0;
DefaultFileNameSet DefaultFiles;
std::unique_ptr<ButtonSetObj> ButtonSet;
std::unique_ptr<PixCollObj> ButtonPictures;
std::unique_ptr<PixCollObj> StandardPictures;
std::function<void()> ScreenMetricsHook;

namespace {

constexpr int kCfgFileType = 11;

// Configuration words.
constexpr int kCfgMainMenu = 1;
constexpr int kCfgButtons = 2;
constexpr int kCfgMainChart = 3;
constexpr int kCfgVariables = 4;
constexpr int kCfgWorkDir = 5;
constexpr int kCfgEndBlock = 6;
constexpr int kCfgCaption = 10;
constexpr int kCfgObjects = 11;
constexpr int kCfgOptions = 12;
constexpr int kCfgWindowState = 13;
constexpr int kCfgStartObject = 14;
constexpr int kCfgDialogPath = 15;
constexpr int kCfgProgramPath = 16;
constexpr int kCfgUnits = 17;
constexpr int kCfgChartOptions = 18;
constexpr int kCfgCommand = 19;
constexpr int kCfgTitle = 20;
constexpr int kCfgBackground = 21;

// How the next configuration lines are read. Under kNormal each line starts with a configuration
// word; in the other two blocks lines are buttons or declarations until the end-block word.
enum Block { kNormal = 0, kButtonBlock = 1, kVariableBlock = 2 };

std::string InProgramDir(std::string_view name) { return MakeProgramDirPath(name); }

// Asks the platform for the current folder instead of reusing the text a change was requested
// with, so WorkDir follows the folder really in force.
std::string ReadWorkDir() { return platform::NativeToSuiteName(platform::CurrentFolder()); }

// Keeps a name the command line has already set, which is why it must run after ReadCommandLine.
void SetIfEmpty(std::string& global, std::string_view name) {
  if (global.empty()) global = MakeWorkDirPath(name);
}

bool IsCfgName(std::string_view name) { return FileTypeOfName(name) == kCfgFileType; }

// The first step of a start, since the later steps use what is made here. FreeRunTimeTables is its
// counterpart, so a table added here needs its release there.
void CreateRunTimeTables() {
  if (ScreenMetricsHook) ScreenMetricsHook();
  else ComputeScreenMetrics(96);
  CreateEventMonitor();
  InitColorScheme();
  CreateColorSet();
  CreateGlobalStacks();
  SetRunTimeHooks();
  CreateProgramCache();
}

// Releases in the reverse order of CreateRunTimeTables. The library and function lists, which that
// function does not make, go first.
void FreeRunTimeTables() {
  FreeLibraryLists();
  FreeFunctionLists();
  FreeProgramCache();
  FreeGlobalStacks();
  FreeColorSet();
  FreeEventMonitor();
}

// A name with its own extension keeps it: "MAIN.TXT" with "MNU" stays "MAIN.TXT", while "MAIN"
// gets the extension added.
std::string WithExtension(std::string_view name, std::string_view ext) {
  const std::string n = TrimText(name);
  return SplitFileName(n).ext.empty() ? ApplyFileExtension(n, ext, false) : n;
}

// Fields are caption, glyph, command and hint, separated by semicolons. Once kButtonSetCapacity
// buttons are held, further lines are dropped without an error, and without a ButtonSet nothing is
// added.
void AddButtonLine(std::string_view line) {
  if (!ButtonSet || static_cast<int32_t>(ButtonSet->buttons.size()) >= kButtonSetCapacity) return;
  ButtonDefinition b;
  std::string rest(line);
  std::string* fields[] = {&b.caption, &b.glyph, &b.command, &b.hint};
  for (int i = 0; i < 4; ++i) {
    // The fourth field takes the remainder unsplit, so a hint may hold semicolons:
    // "Open;#3;RUN;One;two" gives the hint "One;two".
    const TextSplit s = i < 3 ? SplitTextAtChar(rest, ';') : TextSplit{rest, {}};
    *fields[i] = TrimText(s.head);
    rest = s.tail;
  }
  b.caption = CutText(b.caption, 50);
  StripTextQuotes(b.hint);
  ButtonSet->buttons.push_back(std::move(b));
}

// One line of the configuration; false with `error` set on a configuration error. With
// `check` given the line is only checked, its variables declared there: nothing else
// changes.
bool ReadConfigLine(const std::string& line, Block& block, std::string& error, KvVarType* check,
                    std::vector<std::string>& redeclarable) {
  const TextSplit split = SplitTextFirstWord(line);
  const std::string word = TrimText(split.head);
  const std::string rest = TrimText(split.tail);
  const int n = FindConfigWord(word);
  // Tested ahead of the blocks, or the closing word would itself be read as a button or a
  // declaration. It applies in checking too.
  if (n == kCfgEndBlock) {
    block = kNormal;
    return true;
  }
  // Stands before the check branch because declarations are parsed in both modes; only the table
  // differs, the scratch one when checking and Globals when reading.
  if (block == kVariableBlock) {
    const DeclarationResult r = ParseDeclarationLine(line, check ? *check : Globals, &redeclarable);
    // An empty signature or one of zeros alone passes, such as "00"; any other character, as in
    // "01", counts as a failure even when r.error is not set.
    if (r.error || r.signature.find_first_not_of('0') != std::string::npos) {
      error = ConfigurationSays("cannot create variable", "променливата не може да се създаде");
      return false;
    }
    return true;
  }
  // Checking must still follow the block openings, or button and variable lines would be judged as
  // configuration words. The values of other words are not looked at.
  if (check) {
    if (block == kNormal && n == kCfgButtons) block = kButtonBlock;
    if (block == kNormal && n == kCfgVariables) block = kVariableBlock;
    return true;
  }
  // The word PICTURES, in any case, names the picture collection; every other line here becomes a
  // button. A picture file that does not exist also drops the collection held so far.
  if (block == kButtonBlock) {
    if (TextToUpper(word) == "PICTURES") {
      const std::string file = WithExtension(ResolveAtName(rest), "VPE");
      if (platform::FileExists(file)) LoadPictureHolder(ButtonPictures, file);
      else FreePictureHolder(ButtonPictures);
    } else {
      AddButtonLine(line);
    }
    return true;
  }
  switch (n) {
    case kCfgMainMenu:
      // Passes the name as written, before "@" is resolved. It must come ahead of the message
      // below, whose language depends on it.
      SetConfigurationMainMenu(rest);
      // A plain 0 asks for no menu: the default name is cleared and nothing is reported, unlike a
      // file that cannot be found.
      if (rest == "0") {
        MainMenuFileName.clear();
      } else {
        const std::string file = WithExtension(ResolveAtName(rest), "MNU");
        MainMenuFileName = platform::FileExists(file) ? file : std::string();
        // Without it the window starts with no menu bar: say why.
        if (MainMenuFileName.empty())
          PushErrorText(ConfigurationSays("Main menu file not found: \"", "Няма файл на главното меню: \"") + file +
                        "\" (" + CutText(ConfigFileName) + ")");
      }
      break;
    case kCfgButtons:
      block = kButtonBlock;
      break;
    case kCfgMainChart: {
      // A chart file that does not exist leaves the earlier name in place and is not reported.
      const std::string file = WithExtension(ResolveAtName(rest), "KVC");
      if (platform::FileExists(file)) MainChartFileName = file;
      break;
    }
    case kCfgVariables:
      block = kVariableBlock;
      break;
    case kCfgWorkDir: {
      std::string folder = TrimText(ResolveAtName(rest));
      // The length test keeps a lone quote from counting as both the opening and the closing one,
      // which would make the length passed to substr wrap around.
      if (folder.size() >= 2 && folder.front() == '\'' && folder.back() == '\'')
        folder = folder.substr(1, folder.size() - 2);
      // A folder that starts at the root gets the current drive: with "C:\KV" current, "\DATA"
      // becomes "C:\DATA".
      if (!folder.empty() && folder[0] == '\\') folder = ReadWorkDir().substr(0, 2) + folder;
      // WorkDir changes only after the folder change has succeeded, so the two stay in step; a
      // folder that fails is passed over.
      if (platform::FolderExists(folder) && platform::SetCurrentFolder(folder)) WorkDir = ReadWorkDir();
      break;
    }
    case kCfgCaption:
      MainWindowCaption = CutText(ResolveAtName(rest));
      break;
    case kCfgObjects:
      SceneObjectsFileName = WithExtension(ResolveAtName(rest), "KVO");
      break;
    case kCfgOptions: {
      ValueList list;
      ParseValueList(rest, list, MakeSeparatorSet(" ,"));
      SetMainOptionFlags(MainOptions, list);
      break;
    }
    case kCfgWindowState: {
      const std::string s = TextToUpper(rest);
      if (s == "MAX") MainWindowState = 2;
      else if (s == "NORM") MainWindowState = 0;
      else if (s == "MIN") MainWindowState = 1;
      break;
    }
    case kCfgStartObject: {
      double v = 0.0;
      const std::string s = TextToUpper(rest);
      // The range is tested before the cast, which would be undefined outside it. "12.7" gives
      // object 12, while "3000000000" is too large and is taken as a name.
      if (TryTextToReal(s, v) && v >= -2147483648.0 && v <= 2147483647.0) {
        StartObjectNumber = static_cast<int32_t>(v);
      } else {
        StartObjectNumber = 0;
        StartObjectName = s;
        StartObjectByName = 1;
      }
      break;
    }
    // Folders to find files in, kept as written: what is found there is named after them.
    case kCfgDialogPath:
      DialogSearchList = rest;
      break;
    case kCfgProgramPath:
      ProgramSearchList = rest;
      break;
    case kCfgUnits:
      // Only 1000 has an effect; any other value leaves UnitBase as it is.
      if (TrimText(rest) == "1000") UnitBase = 1000;
      break;
    case kCfgChartOptions: {
      ValueList list;
      ParseValueList(rest, list, MakeSeparatorSet(" ,"));
      SetVEOptionValues(MainOptions, list);
      break;
    }
    case kCfgCommand: {
      // The word ends at the first blank, parenthesis or equals sign. "AB (10, 20)" gives AB with
      // the arguments "10, 20", and "AB=5" gives AB with "=5", the sign being kept.
      const size_t cut = rest.find_first_of(" (=");
      const std::string commandWord = rest.substr(0, cut);
      std::string args = cut == std::string::npos ? std::string() : TrimText(rest.substr(cut));
      if (args.size() >= 2 && args.front() == '(' && args.back() == ')') args = TrimText(args.substr(1, args.size() - 2));
      const int number = FindGlobalCommandWord(commandWord);
      // The command is queued here, not run, with the chart reference point as it stands at this
      // line. An unknown word or one without arguments is dropped.
      if (number > 0 && !args.empty()) QueueGlobalCommand(ChartReferenceX, ChartReferenceY, number, args);
      break;
    }
    case kCfgTitle:
      ApplicationTitle = CutText(ResolveAtName(rest));
      break;
    case kCfgBackground: {
      double v = 0.0;
      if (TryTextToReal(rest, v)) BackgroundColor = RoundClampInt32(v);
      break;
    }
    default:
      break;  // an unknown word, and words 7 to 9, do nothing
  }
  // A picture collection that failed goes to the error list; the start goes on.
  FlushCurrentError();
  return true;
}

}  // namespace

// Resets what the command line and the configuration set in these globals. WorkDir, ProgramDir,
// DefaultFiles and the search lists are left alone.
void ClearStartGlobals() {
  ConfigFileName.clear();
  ConfigFileNamed = false;
  MainMenuFileName.clear();
  SetConfigurationMainMenu({});  // and with it the configuration's language
  StartFileName.clear();
  StartProgram.clear();
  StartProgramGiven = false;
  ModalEditFlag = 0;
  CallerWindowHandle = 0;
  MainChartFileName.clear();
  SceneObjectsFileName.clear();
  MainWindowCaption = "Velka Kv";
  ApplicationTitle.clear();
  MainWindowState = 2;
  StartObjectNumber = 0;
  StartObjectName.clear();
  StartObjectByName = 0;
  // The configuration can only set this to 1000, so without the reset a later configuration that
  // names no units would inherit it.
  UnitBase = 1;
  BackgroundColor = 0;
}

// The name is trimmed and upper-cased before the lookup. Globals must be initialised by then, and
// a configuration has to declare a variable above the line that uses it.
std::string ResolveAtName(std::string_view text) {
  if (text.empty() || text[0] != '@') return std::string(text);
  return GetVarTextByName(Globals, TextToUpper(TrimText(text.substr(1))));
}

// The old collection goes before the new one is tried, so a failed load does not bring it back.
void LoadPictureHolder(std::unique_ptr<PixCollObj>& holder, std::string_view name) {
  FreePictureHolder(holder);
  holder = std::make_unique<PixCollObj>();
  InitPicCollection(*holder, 16, 16, 3);
  LoadPicCollection(*holder, name);
  // The flags are not cleared on entry, so an error still pending from earlier also counts as a
  // failed load. Callers should settle pending errors first.
  if (CurrentError.flag || InternalError.flag) FreePictureHolder(holder);
}

// An empty holder is accepted, so it may be called again. DonePicCollection has to run while the
// object still exists.
void FreePictureHolder(std::unique_ptr<PixCollObj>& holder) {
  if (!holder) return;
  DonePicCollection(*holder);
  holder.reset();
}

// A lone argument is read differently from several: it may be /PROG, a configuration or the file
// to start with. With two or more arguments only the options and configuration names are
// recognised, and the rest is passed over.
void ReadCommandLine(std::string_view executable, const std::vector<std::string>& args) {
  if (!executable.empty()) {
    // "C:\KV\KV.EXE" gives the folder "C:\KV"; a bare "KV.EXE" gives an empty one. An empty path
    // leaves ProgramDir unchanged.
    const size_t cut = executable.find_last_of("/:\\");
    ProgramDir = cut == std::string_view::npos ? std::string() : std::string(executable.substr(0, cut));
  }
  WorkDir = ReadWorkDir();
  if (args.size() == 1) {
    const std::string upper = TextToUpper(args[0]);
    if (TrimText(upper) == "/PROG") {
      StartProgramGiven = true;
    } else if (IsCfgName(upper)) {
      ConfigFileName = TrimText(args[0]);
      ConfigFileNamed = true;
      WorkDir = ReadWorkDir();
    } else {
      // Taken as given, with no test that the file exists, unlike the name after /FILE below.
      StartFileName = args[0];
    }
    return;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string a = TextToUpper(TrimText(args[i]));
    const bool hasNext = i + 1 < args.size();
    const std::string next = hasNext ? args[i + 1] : std::string();
    // Names keep the case they were given in; the options are matched in any case.
    const std::string nextName = TrimText(next);
    if (a == "/PATH") {
      if (!hasNext) continue;
      // Steps over the option's value, so that the next round does not read it as an option of its
      // own. The other options that take a value do the same.
      ++i;
      if (platform::FolderExists(nextName) && platform::SetCurrentFolder(nextName)) WorkDir = ReadWorkDir();
    } else if (a == "/PROG") {
      StartProgramGiven = true;
      if (!hasNext) continue;
      ++i;
      StartProgram = next;
    } else if (a == "/CONF") {
      if (!hasNext) continue;
      ++i;
      // One that is missing is said when the configuration is read.
      ConfigFileName = WithExtension(nextName, "CFG");
      ConfigFileNamed = true;
    } else if (a == "/FILE" || a == "/MODAL") {
      if (!hasNext) continue;
      ++i;
      // The two tests are independent. An existing configuration file becomes both the start file
      // and the configuration; a missing one is still kept as the configuration, so that reading
      // it reports the absence.
      if (platform::FileExists(nextName)) StartFileName = nextName;
      if (IsCfgName(nextName)) {
        ConfigFileName = nextName;
        ConfigFileNamed = true;
      }
      if (a == "/MODAL") ModalEditFlag = 1;
    } else if (a == "/SHWND") {
      if (hasNext) ++i;
      // Anything but a decimal number that fits 32 bits names no window.
      double v = 0.0;
      // The range tests stand first because the cast is defined only within them. "12.5" is then
      // refused by the comparison, since the cast gives 12.
      CallerWindowHandle = TryTextToReal(nextName, v) && v >= 0 && v <= 4294967295.0 && v == static_cast<uint32_t>(v)
                               ? static_cast<uint32_t>(v)
                               : 0;
    } else if (IsCfgName(a)) {
      // As given: the folder may tell KvDefaultBG.cfg from KVDEFAULTBG.CFG.
      ConfigFileName = TrimText(args[i]);
      ConfigFileNamed = true;
    }
  }
}

// Only the first two names respect an earlier value; the rest are overwritten at each call. The
// names are English, and ChooseConfigurationLanguage replaces some of them once the configuration
// is known.
void DefaultFileNames() {
  SetIfEmpty(ConfigFileName, "KvDefault.cfg");
  SetIfEmpty(MainMenuFileName, "KvMain.mnu");
  DefaultFileNameSet& d = DefaultFiles;
  d.textEditorMenu = InProgramDir("KvTextEditor.mnu");
  d.programEditorMenu = InProgramDir("KvProgramEditor.mnu");
  d.menuEditorMenu = InProgramDir("KvMenuEditor.mnu");
  d.pixelEditorMenu = InProgramDir("KvPixelEditor.mnu");
  d.configEditorMenu = InProgramDir("KvConfigEditor.mnu");
  d.dialogEditorMenu = InProgramDir("KvDialogEditor.mnu");
  d.chartEditorMenu = InProgramDir("KvChartEditor.mnu");
  d.fontEditorMenu = InProgramDir("KvFontEditor.mnu");
  BaseWordFileName = InProgramDir("KvCommandWordsBase.bsf");
  BlockWordFileName = InProgramDir("KvCommandWordsBlock.bsf");
  EditWordFileName = InProgramDir("KvCommandWordsEdit.bsf");
  PixelEditorWordFileName = InProgramDir("KvCommandWordsPixE.bsf");
  GlobalWordFileName = InProgramDir("KvCommandWordsGlobal.bsf");
  CompWordFileName = InProgramDir("KvCommandWordsComp.bsf");
  ConfWordFileName = InProgramDir("KvCommandWordsConf.bsf");
  DialogWordFileName = InProgramDir("KvCommandWordsDialog.bsf");
  SystemMessageFileName = InProgramDir("KvSystemMessages.bsf");
  ErrorMessageFileName = InProgramDir("KvErrorMessages.bsf");
  d.qdwProgram = "QdW.EXE";
  HelpViewerPath = InProgramDir("Vodex.exe");
  d.compileHelp = InProgramDir("KvCompileCommands.kvh");
  d.expressionHelp = InProgramDir("KvExpressions.kvh");
  d.tableHelp = InProgramDir("KvTableCommands.kvh");
  d.dialogHelp = InProgramDir("KvDialogCommands.kvh");
  d.mainHelp = InProgramDir("KvMain.kvh");
  d.chartViewPopup = InProgramDir("KvWChartView.mnu");
  d.fillStylePopup = InProgramDir("KvWFillStyle.mnu");
  d.lineStylePopup = InProgramDir("KvWLineStyle.mnu");
  d.nodeEditPopup = InProgramDir("KvNodeEdit.mnu");
  d.channelNodePopup = InProgramDir("KvChanNode.mnu");
  d.collectionPopup = InProgramDir("KvVCollection.mnu");
  d.standardPictures = InProgramDir("PLMI.VPE");
  d.noPicture = InProgramDir("NO_PICTURE.VPE");
  StartTableName = InProgramDir("KvStartTable.bsf");
  // ExecutablePath keeps this right for a renamed program; the fixed name serves only when no path
  // was set.
  d.programFile = ExecutablePath.empty() ? InProgramDir("KV.EXE") : ExecutablePath;
  d.chartCollection = "KvVCollection.kvm";
}

void CheckRequiredFiles() {
  const DefaultFileNameSet& d = DefaultFiles;
  const std::string* required[] = {&d.textEditorMenu, &d.programEditorMenu, &d.menuEditorMenu, &d.configEditorMenu,
                                   &BaseWordFileName, &BlockWordFileName,    &EditWordFileName, &PixelEditorWordFileName,
                                   &GlobalWordFileName, &CompWordFileName,   &ConfWordFileName, &SystemMessageFileName,
                                   &ErrorMessageFileName};
  // Stops at the first missing file, so the internal error names that one. The pixel, dialog,
  // chart and font editor menus are not in the list, and their absence does not stop the start.
  for (const std::string* name : required) {
    if (InternalError.flag) break;
    if (!platform::FileExists(*name)) SetInternalError("File doesn`t exist \"" + *name + "\", cannot continue");
  }
  // Set before the configuration is read, because its path words replace these lists. With the
  // program in "C:\KV" this gives "C:\KV,DIALOGS".
  DialogSearchList = ProgramDir + ",DIALOGS";
  ProgramSearchList = ProgramDir + ",PROGRAMS";
  ProgramFileAge = std::max<int64_t>(FileAge(d.programFile), 0);
}

namespace {

// The next line of a configuration that says something: tabs read as blanks, comments
// and blank lines passed over.
bool NextConfigLine(std::istream& in, std::string& line, int32_t& lineNumber) {
  while (std::getline(in, line)) {
    // Skipped lines count as well, so the number in a message matches the line in the file.
    ++lineNumber;
    // The file is opened in binary mode, which leaves the carriage return of a CR LF ending in the
    // text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = CutText(platform::TabsAsBlanks(line, "'"));
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    line = TrimText(line);
    // A line that held only a comment is empty by now. One beginning with a colon is passed over
    // too.
    if (!line.empty() && line[0] != ':') return true;
  }
  return false;
}

// Every line of a configuration file, read (`check` null) or only checked. The failure's
// text, which names the file that was read (start-up may read another than the default),
// is empty when the file is whole.
std::string WalkConfigFile(const std::string& file, KvVarType* check, int32_t& unknownLine, std::string& unknownText) {
  std::ifstream in(platform::ResolvePath(file), std::ios::binary);
  bool readError = !in;
  std::string configError;
  std::string badLine;
  int32_t lineNumber = 0;
  Block block = kNormal;
  // A running program keeps its globals: a start-up variable it has already takes the
  // configuration's value, as it would in a fresh table. The system's own stay refused.
  std::vector<std::string> redeclarable;
  for (const KvVarEntry& e : (check ? *check : Globals).entries) {
    const std::string name = HeapStringText(e.name);
    if (name != "PI" && name != "E" && name != "STRINGDELIMITER") redeclarable.push_back(name);
  }
  std::string line;
  // The tests run from left to right, so no further line is fetched after an error and lineNumber
  // still points at the failing line.
  while (!readError && configError.empty() && NextConfigLine(in, line, lineNumber)) {
    // A word no configuration knows is passed over, but said once: a misspelt word, or a
    // file that is no configuration at all, would otherwise start Kv on nothing unsaid.
    if (block == kNormal && unknownLine == 0 && FindConfigWord(TrimText(SplitTextFirstWord(line).head)) == 0) {
      unknownLine = lineNumber;
      unknownText = line;
    }
    if (!ReadConfigLine(line, block, configError, check, redeclarable)) badLine = line;
  }
  // Reaching the end of the file does not set bad(), so only a real read failure gets here. It
  // takes precedence over a configuration error.
  if (in.bad()) readError = true;
  if (readError)
    return ConfigurationSays("Cannot read config file \"", "Файлът с конфигурация не може да се прочете \"") + file + "\"";
  if (!configError.empty())
    return ConfigurationSays("cfg error \"", "грешка в конфигурацията \"") + file + ConfigurationSays("\"/line #", "\"/ред #") +
           std::to_string(lineNumber) + " " + badLine + "/ " + configError;
  return {};
}

}  // namespace

bool CheckConfigFile(std::string_view name, bool variablesKept) {
  const std::string file(name);
  if (!platform::FileExists(file)) {
    PushErrorNumberText(40, file);
    return false;
  }
  // The variables it declares go where they will go: beside those kept, or beside the
  // predefined ones alone.
  KvVarType variables;
  if (variablesKept) {
    CopyVarTable(variables, Globals);
  } else {
    InitVarTable(variables, kVarTableCapacity, "GLOBALS");
    AddPredefinedVariables(variables);
  }
  // Remembers the height of the error list so that texts added by the check can be removed from
  // the top. With 3 before and 5 after, items 4 and 3 are deleted.
  const int32_t listed = ErrorTextStack ? ErrorTextStack->count : 0;
  int32_t unknownLine = 0;
  std::string unknownText;
  std::string failure = WalkConfigFile(file, &variables, unknownLine, unknownText);
  DoneVarTable(variables);
  // Start-up passes over a word no configuration knows; the one in use is not given up for
  // a file that may be no configuration at all.
  if (failure.empty() && unknownLine != 0)
    failure = ConfigurationSays("cfg error \"", "грешка в конфигурацията \"") + file +
              ConfigurationSays("\"/line #", "\"/ред #") + std::to_string(unknownLine) + " " +
              CutText(unknownText, 60) + ConfigurationSays("/ no configuration word", "/ не е дума на конфигурацията");
  // Only the failure is said; what a declaration said on the way is part of it.
  while (ErrorTextStack && ErrorTextStack->count > listed) DeleteHardStackItem(*ErrorTextStack, ErrorTextStack->count - 1);
  if (failure.empty()) return true;
  PushErrorText(failure);
  return false;
}

void ReadConfigFile(std::string_view name) {
  // The copy matters: StartSystem passes a view of ConfigFileName itself, and that string is
  // assigned further down.
  const std::string file(name);
  SetConfigurationMainMenu({});
  // The object to navigate belongs to one configuration; the next one names its own.
  StartObjectNumber = 0;
  StartObjectName.clear();
  StartObjectByName = 0;
  if (!platform::FileExists(file)) {
    // Only the default one may be absent unsaid: a person who named one expects it.
    if (ConfigFileNamed || file != ConfigFileName)
      PushErrorText(ConfigurationSays("Configuration file not found: \"", "Няма файл с конфигурация: \"") + file +
                    ConfigurationSays("\"; Kv starts on its defaults", "\"; Kv започва с настройките си по подразбиране"));
    return;
  }
  ConfigFileName = CutText(file);
  // Serves as the caption until a caption line in the file replaces it, so it has to be set before
  // the walk.
  MainWindowCaption = ConfigFileName;
  int32_t unknownLine = 0;
  std::string unknownText;
  const std::string failure = WalkConfigFile(file, nullptr, unknownLine, unknownText);
  if (!failure.empty()) {
    // Lines ahead of the failing one have already taken effect and are not undone.
    SetInternalError(failure);
  } else {
    if (unknownLine != 0)
      PushErrorText("cfg \"" + file + "\"/line #" + std::to_string(unknownLine) + " " + CutText(unknownText, 60) +
                    ConfigurationSays("/ no configuration word", "/ не е дума на конфигурацията"));
    // Runs after the walk so that a modal edit opens in the normal state whatever window state the
    // file asked for.
    if (ModalEditFlag) MainWindowState = 0;
  }
}

namespace {

// The Bulgarian form of a program-folder file: "BG" before the extension.
std::string BulgarianName(const std::string& file) {
  // "KvMain.mnu" becomes "KvMainBG.mnu". A name without a dot comes back unchanged, so callers end
  // up with the same file either way.
  const size_t ext = file.rfind('.');
  if (ext == std::string::npos) return file;
  return file.substr(0, ext) + "BG" + file.substr(ext);
}

}  // namespace

std::string ConfigurationLanguageFile(const std::string& file) {
  const std::string local = BulgarianName(file);
  return ConfigurationIsBulgarian() && platform::FileExists(local) ? local : file;
}

// Each choice starts from the English name in the program folder, not from the name in use.
// Otherwise a second call would turn "KvMenuEditorBG.mnu" into "KvMenuEditorBGBG.mnu" and could
// not return to English.
void ChooseConfigurationLanguage() {
  const bool bulgarian = ConfigurationIsBulgarian();
  DefaultFileNameSet& d = DefaultFiles;
  const std::pair<std::string*, const char*> menus[] = {
      {&d.textEditorMenu, "KvTextEditor.mnu"},     {&d.programEditorMenu, "KvProgramEditor.mnu"},
      {&d.menuEditorMenu, "KvMenuEditor.mnu"},     {&d.configEditorMenu, "KvConfigEditor.mnu"},
      {&d.pixelEditorMenu, "KvPixelEditor.mnu"},   {&d.dialogEditorMenu, "KvDialogEditor.mnu"},
      {&d.chartEditorMenu, "KvChartEditor.mnu"},   {&d.fontEditorMenu, "KvFontEditor.mnu"}};
  // A file without a Bulgarian form keeps the English one.
  const auto choose = [bulgarian](const std::string& english) {
    const std::string local = BulgarianName(english);
    return bulgarian && platform::FileExists(local) ? local : english;
  };
  for (const auto& [menu, name] : menus) *menu = choose(InProgramDir(name));
  const std::pair<std::string*, const char*> popups[] = {
      {&d.chartViewPopup, "KvWChartView.mnu"}, {&d.fillStylePopup, "KvWFillStyle.mnu"},
      {&d.lineStylePopup, "KvWLineStyle.mnu"}, {&d.nodeEditPopup, "KvNodeEdit.mnu"},
      {&d.channelNodePopup, "KvChanNode.mnu"}, {&d.collectionPopup, "KvVCollection.mnu"}};
  for (const auto& [popup, name] : popups) *popup = choose(InProgramDir(name));
  // The interface texts are read again only when their file changes; a Bulgarian file
  // that is not whole stops start-up as the English one does.
  const std::string messages = choose(InProgramDir("KvSystemMessages.bsf"));
  // StartSystem has loaded the English texts by now, so a start with an English configuration does
  // not load them twice.
  if (messages != SystemMessageFileName) {
    SystemMessageFileName = messages;
    LoadSystemMessages();
  }
  // Error messages are read one at a time, so naming the file is enough.
  ErrorMessageFileName = choose(InProgramDir("KvErrorMessages.bsf"));
}

// ButtonSet doubles as the mark of a running system: it is created here and reset by StopSystem,
// so a stop must come between two starts.
void StartSystem() {
  // A second start would make the live tables anew under the running system.
  if (ButtonSet) {
    SetInternalError("cannot init button line");
    return;
  }
  CreateRunTimeTables();
  // A range or overflow error that a window's event meets ends that event with a message.
  platform::EventFailed = [](const std::exception& e) {
    ClearCurrentError();
    ShowMessageWindow(ConfigurationSays("Error", "Грешка"), CheckedErrorText(e));
  };
  // The system's reasons a message gives come from the error message file in use.
  platform::SetReasonTextReader(&SystemReasonMessage);
  platform::SetProgramVoice({"kv", ConfigurationSays});
  ReadCommandLine(ExecutablePath, CommandLineArguments);
  DefaultFileNames();
  CheckRequiredFiles();
  if (!InternalError.flag) LoadCommandWords();
  LoadSystemMessages();
  FreePictureHolder(ButtonPictures);
  ButtonSet = std::make_unique<ButtonSetObj>();
  // Must precede ReadConfigFile, whose variable blocks declare into Globals and whose "@" names
  // are looked up there. ButtonSet is made above for the same reason, as button lines are added to
  // it.
  InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
  InitGlobals();
  if (platform::FileExists(DefaultFiles.standardPictures)) {
    LoadPictureHolder(StandardPictures, DefaultFiles.standardPictures);
    // Moves a failed load out of the current error, so that missing pictures do not end the start.
    FlushCurrentError();
  }
  if (!InternalError.flag) ReadConfigFile(ConfigFileName);
  // Has to follow the configuration, since its main menu decides the language.
  if (!InternalError.flag) ChooseConfigurationLanguage();
  if (!InternalError.flag) {
    OpenStartTable();
    FlushCurrentError();
  }
}

// Gives up what the later steps of the start made before the tables beneath them, which go near
// the end.
void StopSystem() {
  ResetDialogForms();
  if (TableStack) CloseStartTable();
  FreePictureHolder(StandardPictures);
  ResetGlobals();
  DoneVarTable(Globals);
  FreePictureHolder(ButtonPictures);
  // From here on StartSystem accepts a new start.
  ButtonSet.reset();
  FreeRunTimeTables();
  platform::EventFailed = nullptr;
}

}  // namespace kv
