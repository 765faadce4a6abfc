#pragma once
// Which data file plays which role for each interface language, the numbered interface
// captions and the system words (day and month names, number words).
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

extern int32_t InterfaceLanguage;    // 1 Latin, 2 Cyrillic, 3 a user's help translation
extern int32_t CommandWordLanguage;  // 1 or 2

// A text of the program's own that no message or caption record holds, in the interface
// language and the system's code; `bulgarian` is written in UTF-8.
std::string LanguageSays(const char* english, const char* bulgarian);

struct LanguageFileSet {
  std::string messageTable;      // 50-byte records
  std::string captionTable;      // 50-byte records
  std::string commandWordTable;  // 10-byte records
  std::string subWordTable;      // 10-byte records
  std::string textEditorMenu;
  std::string programEditorMenu;
  std::string menuEditorMenu;
  std::string tableMenu;  // a bare name
  std::string mainHelp;
  std::string mainMenuHelp;
  std::string commandsHelp;
  std::string commandList;
  std::string helpIndex;
  std::string dialogsHelp;
  std::string expressHelp;
  std::string functionList;  // the calculator's list of functions and their arguments
  std::string systemWords;
  std::string welcomeTable;
  bool operator==(const LanguageFileSet&) const = default;
};

extern LanguageFileSet LanguageFiles;

constexpr int kCaptionCount = 331;

// Names in use; before the first set-up those of language 1.
const std::string& MessageTableFile();
const std::string& CaptionTableFile();
const std::string& CommandWordTableFile();
const std::string& SubWordTableFile();

// Caption n (1 to 331); empty outside or before loading.
const std::string& CaptionText(int n);
void SetCaptionText(int n, std::string_view text);

void SetCommandWordFiles(int32_t language);
// The file set of the interface language; error 1 + name for each missing required file.
void SetupLanguageFiles();
void LoadInterfaceCaptions();
void LoadSystemWords();
// `checked`: a set whose files were found just before; they are not looked for again
// when the language still names the same.
void LoadLanguage(const LanguageFileSet* checked = nullptr);

}  // namespace qdw
