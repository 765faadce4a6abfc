#pragma once
// What the main window's files share and no other file uses: the guard that turns a
// range error into a message, the interface texts with their built-in wording, and the
// session that lends the chart globals to an editor.
#include <QString>
#include <exception>
#include <memory>
#include <string>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "platform/EventFailure.h"
#include "platform/qt/QtText.h"

namespace kv::mainparts {

// A range or overflow error ends the event it happened in, with the message every window
// event that lets one out ends with (platform/EventFailure.h).
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    platform::ReportEventFailure(e);
  }
}


// Interface text n, or the built-in wording while the texts are not loaded.
inline QString UiText(int n, const char* wording) {
  const std::string t = TrimText(InterfaceText(n));
  return t.empty() ? QString::fromUtf8(wording) : platform::ToQString(t);
}


// The editors draw through the chart globals the main chart uses. A session keeps the main
// chart's view and file name aside and gives them back, with the main canvas, however the
// editor ends. An editor document given here must outlive the session: the picks are
// cleared on it.
class EditorSession {
 public:
  EditorSession(TCanvas* mainCanvas, ObjSetType* document)
      : mainCanvas_(mainCanvas), mainChartFile_(CurrentChartFileName) {
    SaveChartView(mainView_);
    if (!document) return;
    ChartEdit.mainSet = document;
    ClearAllPicks();
  }
  ~EditorSession() { End(); }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // A plot bitmap of the main chart's depth and the editor's own options.
  void OpenEditor() {
    PlotContext.bitmap = std::make_unique<BMFast>();
    InitBMFast(*PlotContext.bitmap, 10, 10, mainView_.plotBitmap ? mainView_.plotBitmap->bytesPerPixel : 4);
    ResetVEOptions(EditorOptions);
  }
  void End() {
    if (ended_) return;
    ended_ = true;
    ClearAllPicks();
    RestoreChartView(mainView_);
    PlotContext.canvas = mainCanvas_;
    CurrentChartFileName = mainChartFile_;
  }

 private:
  ChartViewState mainView_;
  TCanvas* mainCanvas_;
  std::string mainChartFile_;
  bool ended_ = false;
};

}  // namespace kv::mainparts
