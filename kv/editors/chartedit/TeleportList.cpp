#include "kv/editors/chartedit/TeleportList.h"

#include <algorithm>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Paths.h"

namespace kv {

namespace {

constexpr int32_t kErrListCannotOpen = 35;

std::string Pad(std::string_view text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The name as the list shows it: the full path as the disk spells it, so a program can
// open what the list names, and one chart is one name however its links spell it.
std::string FullName(std::string_view name) { return platform::NativeToSuiteName(platform::ResolvePath(name)); }

std::string FolderPart(std::string_view name) {
  const size_t sep = name.find_last_of("\\/");
  return sep == std::string_view::npos ? std::string() : std::string(name.substr(0, sep));
}

// Charts linked many times over would be read again for every link: the list stops
// reading after this many.
constexpr int32_t kMaxChartReadings = 4096;

struct ListWriter {
  int32_t readings = 0;
  std::string base;                // the first chart's folder
  std::vector<std::string> chain;  // the charts being listed, outermost first
  std::string text;

  void Chart(const std::string& file, IPoint offset) {
    const std::string f = FullName(file);
    if (++readings > kMaxChartReadings) return;
    ObjSetType set;
    std::string scope;
    if (!ReadWholeChart(set, f, kEditorStreamCapacity, scope, false)) return;
    if (offset.x != 0 || offset.y != 0)
      for (int32_t i = 1; i <= set.count; ++i) MoveChartObject(set.at(i), offset.x, offset.y);
    text += TeleportLines(set, f);
    // A chart that links back to one being listed would list for ever.
    if (int32_t(chain.size()) >= kMaxLinkedChartDepth) return;
    chain.push_back(f);
    for (int32_t i = 1; i <= set.count; ++i) {
      const KvChartObject& o = set.at(i);
      if (!IsTeleportLink(o)) continue;
      std::string link = TrimText(std::string_view(o.attr.command).substr(1));
      if (!platform::FileExists(link)) {
        const std::string beside = base + "\\" + link;
        if (TextToUpper(FolderPart(link)).find(':') == std::string::npos && platform::FileExists(beside)) link = beside;
      }
      if (!platform::FileExists(link)) continue;
      link = FullName(link);
      if (std::find(chain.begin(), chain.end(), link) != chain.end()) continue;
      IRectObj b;
      ChartObjectBounds(o, b);
      IPoint mid;
      GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, mid);
      Chart(link, mid);
    }
    chain.pop_back();
  }
};

}  // namespace

bool IsTeleportObject(const KvChartObject& object) {
  const std::string u = TextToUpper(object.attr.command);
  for (size_t p = 0; p < 3 && p < u.size(); ++p)
    if (u.compare(p, 3, "TP ") == 0) return true;
  return false;
}

bool IsTeleportLink(const KvChartObject& object) {
  const std::string u = TextToUpper(object.attr.command);
  return u.size() > 2 && u[0] == '#' && GetNthWord(u, 2).empty();
}

std::string TeleportLines(const ObjSetType& set, std::string_view chartName) {
  std::string out;
  for (int32_t i = 1; i <= set.count; ++i) {
    const KvChartObject& o = set.at(i);
    if (!IsTeleportObject(o)) continue;
    IRectObj b;
    ChartObjectBounds(o, b);
    IPoint mid;
    GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, mid);
    out += Pad(chartName, 80) + Pad(std::to_string(i), 7) + Pad(std::to_string(o.attr.kind), 5) +
           Pad(GetObjAttrName(o.attr), 80) + Pad(o.attr.command, 80) + Pad(std::to_string(mid.x), 11) +
           Pad(std::to_string(mid.y), 11) + Pad(std::to_string(int64_t{b.x2} - b.x1), 11) +
           Pad(std::to_string(int64_t{b.y2} - b.y1), 11) + "\r\n";
  }
  return out;
}

bool WriteTeleportList(std::string_view chartFile, std::string_view listFile) {
  ListWriter w;
  w.base = FolderPart(FullName(chartFile));
  w.Chart(std::string(chartFile), {0, 0});
  // Written whole: a failed write leaves no half list.
  if (WriteTextToFile(w.text, listFile) != 0 || (w.text.empty() && !platform::FileExists(listFile))) {
    PushErrorNumberText(kErrListCannotOpen, "\"" + std::string(listFile) + "\"");
    return false;
  }
  return true;
}

void ExportTeleportList(std::string_view listFile) {
  if (CurrentEditorFile.empty()) return;
  std::string name(listFile);
  if (name.empty()) {
    std::string part = platform::OnDiskName(CurrentEditorFile);
    part.erase(0, part.find_last_of("\\/:") + 1);
    if (const size_t dot = part.find_last_of('.'); dot != std::string::npos) part.resize(dot);
    name = "TELEPORTLIST_" + TrimText(part) + ".TXT";
  }
  WriteTeleportList(CurrentEditorFile, name);
  if (HasPendingError()) ShowCollectedErrors();
}

}  // namespace kv
