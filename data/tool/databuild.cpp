// Turns the readable UTF-8 sources of data/ into the Windows-1251 files that ship in the
// program folder.
//
//   databuild RECORDS <source> <output>   fixed-width records
//   databuild TEXT    <source> <output>   a text file with CR LF line ends
//   databuild COPY    <source> <output>   bytes as they are
//
// A RECORDS source holds directives, comments and records:
//   # comment
//   @width 50        bytes in a record (required)
//   @records 380     exact number of records, record 0 included (else: highest + 1)
//   @fill 32         byte that pads records on the right (default: blank)
//   12|text          record 12
//   |text            the record after the previous one
// Everything after the bar is the record, blanks included. Unlisted records are padding.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/Cp1251.h"
#include "platform/ReplaceFile.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

int WriteOut(const std::string& path, const std::string& data) {
  platform::ReplaceFile f;
  // A shipped table a running program has open is built anew all the same.
  f.EvenOverOpenTable();
  if (!f.BeginNative(path) || !f.Write(data) || !f.Commit())
    return Fail(path, "cannot write (I/O result " + std::to_string(f.IoResult()) + ")");
  return 0;
}

bool ToCp1251(const std::string& utf8, std::string& out) {
  int bad = 0;
  out = platform::Utf8ToCp1251(utf8, '?', &bad);
  return bad == 0;
}

int BuildRecords(const std::string& src, const std::string& text, const std::string& outPath) {
  long width = 0, records = -1;
  int fill = ' ';
  std::map<long, std::string> recs;
  long next = 0;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string where = src + ":" + std::to_string(lineNo);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      std::istringstream d(line.substr(1));
      std::string key;
      long value = -1;
      d >> key >> value;
      if (value < 0) return Fail(where, "directive needs a number");
      if (key == "width") width = value;
      else if (key == "records") records = value;
      else if (key == "fill") fill = static_cast<int>(value & 0xFF);
      else return Fail(where, "unknown directive @" + key);
      continue;
    }
    const auto bar = line.find('|');
    if (bar == std::string::npos) return Fail(where, "record line without '|'");
    long n = next;
    if (bar > 0) {
      char* end = nullptr;
      n = std::strtol(line.c_str(), &end, 10);
      if (end != line.c_str() + bar || n < 0) return Fail(where, "bad record number");
    }
    if (width <= 0) return Fail(where, "@width must come before the records");
    if (records >= 0 && n >= records) return Fail(where, "record " + std::to_string(n) + " beyond @records");
    if (recs.count(n)) return Fail(where, "record " + std::to_string(n) + " given twice");
    std::string rec;
    if (!ToCp1251(line.substr(bar + 1), rec)) return Fail(where, "character outside Windows-1251");
    if (static_cast<long>(rec.size()) > width)
      return Fail(where, "record " + std::to_string(n) + " is " + std::to_string(rec.size()) +
                             " bytes, wider than " + std::to_string(width));
    recs[n] = rec;
    next = n + 1;
  }
  if (width <= 0) return Fail(src, "no @width");
  const long count = records >= 0 ? records : (recs.empty() ? 0 : recs.rbegin()->first + 1);
  std::string out(static_cast<size_t>(count * width), static_cast<char>(fill));
  for (const auto& [n, rec] : recs) out.replace(static_cast<size_t>(n * width), rec.size(), rec);
  return WriteOut(outPath, out);
}

int BuildText(const std::string& src, const std::string& text, const std::string& outPath) {
  std::string cp;
  if (!ToCp1251(text, cp)) return Fail(src, "character outside Windows-1251");
  std::string out;
  out.reserve(cp.size() + cp.size() / 16);
  for (size_t i = 0; i < cp.size(); ++i) {
    if (cp[i] == '\r') continue;
    if (cp[i] == '\n') out += "\r\n";
    else out += cp[i];
  }
  return WriteOut(outPath, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: databuild RECORDS|TEXT|COPY <source> <output>\n");
    return 2;
  }
  const std::string kind = argv[1], src = argv[2], out = argv[3];
  std::string text;
  if (!ReadFile(src, text)) return Fail(src, "cannot read");
  if (kind == "RECORDS") return BuildRecords(src, text, out);
  if (kind == "TEXT") return BuildText(src, text, out);
  if (kind == "COPY") return WriteOut(out, text);
  return Fail(kind, "unknown kind");
}
