#pragma once
// The teleport list: a fixed-column text file of every teleport object (click command
// "TP ..." or "#TP ...") of a chart and of the charts it links through placeholder objects
// (click command "#FILE"), each linked chart placed at the centre of its placeholder.
// The charts are read into sets of their own: the editor's document stays as it is.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct KvChartObject;
struct ObjSetType;

bool IsTeleportObject(const KvChartObject& object);
bool IsTeleportLink(const KvChartObject& object);
// The teleport lines of the set, as the list writes them for `chartName`.
std::string TeleportLines(const ObjSetType& set, std::string_view chartName);
// The list of `chartFile` and what it links, into `listFile`; false when the list could
// not be written (reported on the error stack).
bool WriteTeleportList(std::string_view chartFile, std::string_view listFile);
// The editor's export of its current chart file; an empty name writes
// "TELEPORTLIST_<chart name>.TXT" in the current folder.
void ExportTeleportList(std::string_view listFile);

}  // namespace kv
