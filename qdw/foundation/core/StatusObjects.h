#pragma once
// How a table is shown: the view's display settings and the position inside one open
// table, each with a text form of blank-separated numbers.
#include <cstdint>
#include <string>

namespace qdw {

struct qdTableStatusObj {
  int32_t fontSize = 10;  // 6 to 36 when read from text
  uint8_t switches[9] = {1, 1, 1, 1, 1, 1, 1, 0, 1};
};

struct qdFileStatusObj {
  int32_t topRow = 1;
  int32_t leftColumn = 1;
  int32_t currentRow = 1;
  int32_t currentColumn = 1;
  int32_t blockFirstRow = 0;
  int32_t blockLastRow = 0;
  int32_t blockFirstColumn = 0;
  int32_t blockLastColumn = 0;
  int32_t lockedRow = 0;
  int32_t lockedColumn = 0;
};

void TableStatusInit(qdTableStatusObj& s);
void TableStatusCopy(qdTableStatusObj& target, const qdTableStatusObj& source);
bool TableStatusSwitchesDiffer(const qdTableStatusObj& a, const qdTableStatusObj& b);
void TableStatusToText(const qdTableStatusObj& s, std::string& text);
void TableStatusFromText(qdTableStatusObj& s, const std::string& text);

void FileStatusInit(qdFileStatusObj& s);
void FileStatusCopy(qdFileStatusObj& target, const qdFileStatusObj& source);
bool FileStatusLockDiffers(const qdFileStatusObj& a, const qdFileStatusObj& b);
// The block is written as its first corner (row, column), then its last corner.
void FileStatusToText(const qdFileStatusObj& s, std::string& text);
// Consumes the text word by word; missing words give 0.
void FileStatusFromText(qdFileStatusObj& s, std::string& text);

}  // namespace qdw
