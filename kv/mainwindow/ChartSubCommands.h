#pragma once
// Global command 6: the sub-commands that move, copy, order, delete and select the scene
// objects of the main chart and save, load and merge their file. Sub-commands that need
// the chart's dialogs and editors answer that they are not available in this program.
namespace kv {

struct ValueList;

void ExecChartSubCommand(const ValueList& values);

}  // namespace kv
