#pragma once
// Nomenclature links: which table column (and rows) is tied to which pick-list table.
// Each link is the 316-byte record that the saved-state file stores.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

constexpr int kNomencLinkSize = 316;
constexpr int kNomencLinkLimit = 205;  // 256 asked, lowered by the stack's block limit

struct NomencLink {
  std::array<unsigned char, kNomencLinkSize> bytes{};

  std::string Name() const;       // pick-list table, "/F" at the end when shown sorted
  std::string TableFile() const;  // upper-cased full name of the linked table
  int32_t Column() const;
  int32_t FirstRow() const;  // 0: all rows
  int32_t LastRow() const;
  void SetName(std::string_view name);  // cut to 150
  void SetTableFile(std::string_view file);
  void SetColumn(int32_t c);
  void SetFirstRow(int32_t r);
  void SetLastRow(int32_t r);
};

struct NomencStackObj {
  HardStack* links = nullptr;
};

void NomencStackInit(NomencStackObj& s);
void NomencStackDone(NomencStackObj& s);
int NomencStackCount(const NomencStackObj& s);
NomencLink NomencStackAt(const NomencStackObj& s, int i);
void NomencStackPush(NomencStackObj& s, const NomencLink& link);
void NomencStackDelete(NomencStackObj& s, int i);
// The newest link for the cell; index -1 when none applies.
void NomencStackFind(const NomencStackObj& s, int32_t row, int32_t column, std::string_view tableFile,
                     int& index, NomencLink& link);
bool NomencStackFindExact(const NomencStackObj& s, const NomencLink& link, NomencLink& found, int& index);
bool NomencStackHasLink(const NomencStackObj& s, const NomencLink& link);

}  // namespace qdw
