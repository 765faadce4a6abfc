/*
 * Turns a program's Windows name into a command that can run here, and turns command lines into
 * words and back. Resolving a name asks the fixed table first. Only a name the table lacks is
 * tried as a file and then as a command in $PATH. Each answer comes back in one result struct,
 * whose reason text is cp1251 while the paths in it are native, so names are converted on the way.
 * The functions keep no state between calls.
 */
#include "platform/OutsidePrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/ProgramVoice.h"

namespace platform {
namespace {

// Tells which lookup an entry gets: the folder the caller passes, or $PATH.
enum class Where { ProgramFolder, SearchPath };

struct Entry {
  const char* windowsName;  // upper case
  const char* command;
  Where where;
};

// Windows name -> what runs here. Suite programs live in the program folder under their
// Linux names; the separate editors, the help viewer and the compiler are not part of this
// build and are found only if someone puts them there.
constexpr Entry kTable[] = {
    {"QDW.EXE", "qdw", Where::ProgramFolder},
    {"KV.EXE", "kv", Where::ProgramFolder},
    {"VODEX.EXE", "vodex", Where::ProgramFolder},
    {"VPE.EXE", "vpe", Where::ProgramFolder},
    {"VTE.EXE", "vte", Where::ProgramFolder},
    {"VVE.EXE", "vve", Where::ProgramFolder},
    {"VVF.EXE", "vvf", Where::ProgramFolder},
    {"KVCOMP.EXE", "kvcomp", Where::ProgramFolder},
    {"IEXPLORE.EXE", "xdg-open", Where::SearchPath},
    {"EXPLORER.EXE", "xdg-open", Where::SearchPath},
    {"NOTEPAD.EXE", "xdg-open", Where::SearchPath},
};

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes 224 to 255 are the cp1251 small letters а to я, 32 above their capitals. The unsigned
    // copy matters, since a signed char would never reach 224.
    if ((u >= 'a' && u <= 'z') || u >= 224) c = static_cast<char>(u - 32);
  }
  return r;
}

std::string_view LastComponent(std::string_view name) {
  const size_t p = name.find_last_of("\\/");
  return p == std::string_view::npos ? name : name.substr(p + 1);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // Folders usually carry the execute bit too, so access alone would accept them.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindInSearchPath(std::string_view command) {
  if (command.empty()) return {};
  const std::string cmd(command);
  if (cmd.find('/') != std::string::npos) return IsExecutableFile(cmd) ? cmd : std::string{};
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t i = 0;
  // The bound includes the size so that an empty last entry counts: "/bin:" gives "/bin" and then,
  // at i = 5, an empty entry, which means the current folder.
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.empty()) dir = ".";
    const std::string full = dir + "/" + cmd;
    if (IsExecutableFile(full)) return full;
    i = j + 1;
  }
  return {};
}

namespace {

// Leaves a bracket open; the caller adds what was looked for and closes it.
std::string NotHereText() {
  return ProgramSays(" is not available on this system (no ", " го няма в тази система (няма ");
}

}  // namespace

OutsideProgram FindOutsideProgram(std::string_view windowsName, std::string_view programFolderNative) {
  OutsideProgram r;
  // "C:\BIN\QdW.exe" becomes "QDW.EXE", the form the table holds.
  const std::string key = Upper(LastComponent(windowsName));
  for (const Entry& e : kTable) {
    if (key != e.windowsName) continue;
    r.known = true;
    if (e.where == Where::ProgramFolder) {
      std::string folder(programFolderNative);
      if (folder.empty()) folder = ".";
      const std::string full = folder + "/" + e.command;
      r.lookedFor = full;
      struct stat st;
      // Kept apart from the execute check so that a file without that permission gets its own
      // message.
      r.present = ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      if (IsExecutableFile(full)) {
        r.available = true;
        r.program = full;
      } else if (r.present) {
        r.reason = std::string(LastComponent(windowsName)) + ProgramSays(" cannot run: ", " не може да се стартира: ") +
                   Utf8ToCp1251(full) + ProgramSays(" is not executable", " не е изпълним файл");
      } else {
        r.reason = std::string(LastComponent(windowsName)) + NotHereText() + Utf8ToCp1251(full) + ")";
      }
    } else {
      r.program = FindInSearchPath(e.command);
      // The search returns only executables, so present cannot differ from available here.
      r.available = r.present = !r.program.empty();
      if (!r.available)
        r.reason = std::string(LastComponent(windowsName)) + NotHereText() + e.command + ")";
    }
    return r;
  }
  return r;
}

OutsideProgram ResolveOutsideProgram(std::string_view name, std::string_view programFolderNative) {
  OutsideProgram r = FindOutsideProgram(name, programFolderNative);
  // A table name ends here even when unavailable, so no other program of that name takes its
  // place.
  if (r.known) return r;
  if (name.empty()) {
    r.reason = ProgramSays("no program named", "не е посочена програма");
    return r;
  }
  const std::string native = ResolvePath(name);
  // Resolving gives a path even when nothing exists there, so the file itself must be checked.
  if (IsExecutableFile(native)) {
    r.available = r.present = true;
    r.program = native;
    return r;
  }
  std::string bare = Cp1251ToUtf8(LastComponent(name));
  // Upper works byte by byte and keeps the length, so although this text is UTF-8, its ASCII
  // suffix still compares correctly and sits at the same offset in bare.
  const std::string upper = Upper(bare);
  for (const char* suffix : {".EXE", ".COM", ".BAT"}) {
    const std::string_view s(suffix);
    // The strict comparison keeps a name that is nothing but a suffix from becoming empty.
    if (upper.size() > s.size() && upper.compare(upper.size() - s.size(), s.size(), s) == 0) {
      bare.erase(bare.size() - s.size());
      break;
    }
  }
  // A name without folder may be a command of this system; Windows names are often
  // upper case where the Linux command is lower case.
  if (LastComponent(name).size() == name.size()) {
    std::string found = FindInSearchPath(bare);
    if (found.empty()) {
      std::string lower = bare;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      found = FindInSearchPath(lower);
    }
    if (!found.empty()) {
      r.available = r.present = true;
      r.program = found;
      return r;
    }
  }
  r.reason = std::string(name) + ProgramSays(" is not available on this system", " го няма в тази система");
  return r;
}

std::string QuoteCommandLineWord(std::string_view word) {
  if (word.find_first_of(" \t\"") == std::string_view::npos) return std::string(word);  // "" stays no word
  std::string quoted = "\"";
  for (const char c : word) {
    // Doubled, as the split expects: a"b becomes "a""b" and is read back as a"b.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::vector<std::string> SplitCommandLineWords(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  // inWord is separate from cur being empty, so a quoted empty word still counts as a word.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          cur.push_back('"');
          ++i;
        } else {
          // Closing a quote does not end the word: a"b c"d is the single word ab cd.
          quoted = false;
        }
      } else {
        cur.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is emptied before the next word.
      cur.clear();
      inWord = false;
    } else {
      cur.push_back(c);
      inWord = true;
    }
  }
  // An unclosed quote runs to the end of the line, and its text is kept as the last word.
  if (inWord) words.push_back(std::move(cur));
  return words;
}

}  // namespace platform
