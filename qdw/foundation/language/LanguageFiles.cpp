/*
 * Chooses the data files for the interface and command word languages, then loads captions and
 * system words from them. LoadLanguage runs the whole sequence: names first, then the check that
 * required files exist, then the two loads, which read through those names. LanguageFiles is the
 * shared state, and Names gives it the language 1 defaults on first use. The interface files and
 * the two command word tables are switched separately, so the two languages may differ.
 */
#include "qdw/foundation/language/LanguageFiles.h"

#include "platform/Cp1251.h"
#include "platform/ProgramVoice.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"

namespace qdw {

int32_t InterfaceLanguage = 1;
int32_t CommandWordLanguage = 1;

std::string LanguageSays(const char* english, const char* bulgarian) {
  // Only language 2 gets the Bulgarian text; language 3 gets the English one, as language 1 does.
  return InterfaceLanguage == 2 ? platform::Utf8ToCp1251(bulgarian) : std::string(english);
}

LanguageFileSet LanguageFiles;

namespace {

// Captions are numbered from 1, so element 0 stays unused.
std::string gCaptions[kCaptionCount + 1];
bool gNamesSet = false;

void ApplyFileSet(int32_t language) {
  // Another number, such as interface language 3, leaves the names already in force.
  if (language != 1 && language != 2) return;
  const bool e = language == 1;
  LanguageFileSet& f = LanguageFiles;
  f.messageTable = InProgramFolder(e ? "qdwEng1.BSF" : "qdwLan1.BSF");
  f.captionTable = InProgramFolder(e ? "qdwEng2.BSF" : "qdwLan2.BSF");
  f.textEditorMenu = InProgramFolder(e ? "QdWTextEditorE.mnu" : "QdWTextEditorL.mnu");
  f.programEditorMenu = InProgramFolder(e ? "QdWProgramEditorE.mnu" : "QdWProgramEditorL.mnu");
  f.menuEditorMenu = InProgramFolder(e ? "QdWMenuEditorE.mnu" : "QdWMenuEditorL.mnu");
  f.tableMenu = e ? "QdWTableMenuE.mnu" : "QdWTableMenuL.mnu";
  f.mainHelp = InProgramFolder(e ? "QdWMainHelpE.txt" : "QdWMainHelpL.txt");
  f.mainMenuHelp = InProgramFolder(e ? "QdWMainMenuHelpE.txt" : "QdWMainMenuHelpL.txt");
  f.commandsHelp = InProgramFolder(e ? "QdWCommandsHelpE.txt" : "QdWCommandsHelpL.txt");
  f.commandList = InProgramFolder(e ? "QdWCommands1E.txt" : "QdWCommands1L.txt");
  f.helpIndex = InProgramFolder(e ? "QdWHelpIndexE.txt" : "QdWHelpIndexL.txt");
  f.dialogsHelp = InProgramFolder(e ? "QdWDialogsHelpE.txt" : "QdWDialogsHelpL.txt");
  f.expressHelp = InProgramFolder(e ? "QdWExpressHelpE.txt" : "QdWExpressHelpL.txt");
  f.functionList = InProgramFolder(e ? "QdWFunctionsE.txt" : "QdWFunctionsL.txt");
  f.systemWords = InProgramFolder(e ? "QdWSystemWordsE.txt" : "QdWSystemWordsL.txt");
  f.welcomeTable = InProgramFolder(e ? "WELCOME_E.BSF" : "WELCOME_L.BSF");
}

void ApplyWordFiles(int32_t language) {
  if (language != 1 && language != 2) return;
  LanguageFiles.commandWordTable = InProgramFolder(language == 1 ? "qdwEng3.BSF" : "qdwLan3.BSF");
  LanguageFiles.subWordTable = InProgramFolder(language == 1 ? "qdwEng4.BSF" : "qdwLan4.BSF");
}

const LanguageFileSet& Names() {
  // The defaults are filled in once. The functions that choose a language call Names first, since
  // a first call after the choice would put the language 1 names over it.
  if (!gNamesSet) {
    gNamesSet = true;
    ApplyFileSet(1);
    ApplyWordFiles(1);
  }
  return LanguageFiles;
}

// A word of a two-language line: trimmed, empty when it starts with a quote, 14 at most.
std::string WordPart(std::string_view part) {
  std::string w = TrimBlanks(part);
  if (!w.empty() && w[0] == '\'') w.clear();
  return w.substr(0, 14);
}

std::string ConjunctionPart(std::string_view part) {
  std::string p(part);
  StripQuotes(p);
  if (p.empty()) return " ";
  // The blanks let the word stand between two number words: "and" becomes " and ". Up to 12
  // characters keep both blanks within the limit of 14.
  return (" " + p + " ").substr(0, 14);
}

}  // namespace

const std::string& MessageTableFile() { return Names().messageTable; }
const std::string& CaptionTableFile() { return Names().captionTable; }
const std::string& CommandWordTableFile() { return Names().commandWordTable; }
const std::string& SubWordTableFile() { return Names().subWordTable; }

const std::string& CaptionText(int n) {
  // Lives for the whole run, so a reference to it can be returned for a number out of range.
  static const std::string none;
  return n >= 1 && n <= kCaptionCount ? gCaptions[n] : none;
}

void SetCaptionText(int n, std::string_view text) {
  if (n >= 1 && n <= kCaptionCount) gCaptions[n] = ShortText(text);
}

void SetCommandWordFiles(int32_t language) {
  Names();
  CommandWordLanguage = language;
  ApplyWordFiles(language);
}

void SetupLanguageFiles() {
  Names();
  ApplyFileSet(InterfaceLanguage);
  // The system's reasons a message gives come from the same message table.
  platform::SetReasonTextReader(&SystemReasonMessage);
  platform::SetProgramVoice({"qdw", LanguageSays});
  SetCommandWordFiles(CommandWordLanguage);
  const LanguageFileSet& f = LanguageFiles;
  // Only these eight files are required. The loop goes on after a missing one, so each missing
  // file is reported by name.
  for (const std::string* name : {&f.messageTable, &f.captionTable, &f.commandWordTable, &f.subWordTable,
                                  &f.textEditorMenu, &f.programEditorMenu, &f.menuEditorMenu, &f.systemWords}) {
    if (!IsFilePresent(*name)) ReportErrorWithText(1, *name);
  }
}

void LoadInterfaceCaptions() {
  // The captions are fetched in one read of 50-byte records. A record that could not be read
  // leaves its caption empty and does not stop the others.
  const platform::RecordRange r = platform::ReadRecordRange(CaptionTableFile(), 50, 1, kCaptionCount);
  for (int n = 1; n <= kCaptionCount; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    gCaptions[n] = r.io[i] == 0 ? TrimBlanks(r.records[i]) : std::string();
  }
}

// Reads a text file in sections. A line starting with "*" names a section, in any case and with
// blanks around the name allowed, and the branch for that name reads the fixed number of lines
// that follow. Lines outside a known section are skipped, and a pending error ends the reading.
void LoadSystemWords() {
  if (IsErrorPending()) return;
  SmallTextBufObj buf;
  SmallTextBufLoad(buf, Names().systemWords);
  std::string line, a, b;
  while (!buf.atEnd && !IsErrorPending()) {
    SmallTextBufReadLine(buf, line);
    if (line.empty() || line[0] != '*') continue;
    const std::string section = TrimBlanks(UpcaseCyrText(line.substr(1)));
    auto readPairs = [&](int n, auto&& store) {
      for (int i = 0; i < n; ++i) {
        SmallTextBufReadCut(buf, line, 50);
        SplitAtChar(line, ',', a, b);
        store(i, WordPart(a), WordPart(b));
      }
    };
    if (section == "DAYSOFWEEK") {
      // Day and month names are counted from 1 and have one name per line, with no language pair.
      for (int i = 1; i <= 7; ++i) SmallTextBufReadCut(buf, DayNames[i], 13);
    } else if (section == "MONTHS") {
      for (int i = 1; i <= 12; ++i) SmallTextBufReadCut(buf, MonthNames[i], 13);
    } else if (section == "N20") {
      readPairs(21, [](int i, std::string l2, std::string l1) {
        NumberWords[2].units[i] = std::move(l2);
        NumberWords[1].units[i] = std::move(l1);
      });
    } else if (section == "N100") {
      readPairs(11, [](int i, std::string l2, std::string l1) {
        NumberWords[2].tens[i] = std::move(l2);
        NumberWords[1].tens[i] = std::move(l1);
      });
    } else if (section == "N1000") {
      readPairs(11, [](int i, std::string l2, std::string l1) {
        NumberWords[2].hundreds[i] = std::move(l2);
        NumberWords[1].hundreds[i] = std::move(l1);
      });
    } else if (section == "THSSTR") {
      readPairs(2, [](int i, std::string l2, std::string l1) {
        NumberWords[2].thousand[i] = std::move(l2);
        NumberWords[1].thousand[i] = std::move(l1);
      });
    } else if (section == "MLNSTR") {
      readPairs(3, [](int i, std::string l2, std::string l1) {
        NumberWords[2].million[i] = std::move(l2);
        NumberWords[1].million[i] = std::move(l1);
      });
    } else if (section == "CONCSTR") {
      // Not read through readPairs, because WordPart drops a word that starts with a quote, while
      // ConjunctionPart removes the quotes and keeps the word.
      SmallTextBufReadCut(buf, line, 50);
      SplitAtChar(line, ',', a, b);
      NumberWords[2].conjunction = ConjunctionPart(a);
      NumberWords[1].conjunction = ConjunctionPart(b);
    }
  }
  SmallTextBufFree(buf);
}

void LoadLanguage(const LanguageFileSet* checked) {
  if (checked) {
    // The names are worked out here without looking for the files, so that they can be compared
    // with the checked set.
    Names();
    ApplyFileSet(InterfaceLanguage);
    SetCommandWordFiles(CommandWordLanguage);
  }
  // The comparison covers every name in the set, so one difference brings back the full set-up.
  // When all match, SetupLanguageFiles is passed over entirely, including its reason reader and
  // program voice, so a step added there does not run on this path.
  if (!checked || !(*checked == LanguageFiles)) SetupLanguageFiles();
  LoadInterfaceCaptions();
  LoadSystemWords();
}

}  // namespace qdw
