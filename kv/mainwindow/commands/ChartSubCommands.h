#pragma once
// Global command 6: the sub-commands that move, copy, order, delete and select the scene
// objects of the main chart and save, load and merge their file. Sub-commands that need
// the chart's dialogs and editors answer that they are not available in this program.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/graphics/IRect.h"

namespace kv {

struct ValueList;
struct TKvObject;
struct TKvObjSet;

void ExecChartSubCommand(const ValueList& values);

// The window's dialogs behind some sub-commands; without one the sub-command says it is
// not available.
struct SceneDialogs {
  // The object edit dialog on the object; true on OK.
  std::function<bool(TKvObject&)> editObject;
  // The save (or open) dialog for a scene-object file; false when cancelled.
  std::function<bool(std::string& name, bool save)> chooseObjectFile;
  // The alignment dialog: direction, edge and spreading as its choices; false when cancelled.
  std::function<bool(int32_t& direction, int32_t& edge, int32_t& spreading)> chooseAlignment;
  // The picture's own editor on the object (EDITVVEIMAGE); true when the picture changed.
  std::function<bool(TKvObject&)> editImage;
  // The movie list of the set (VPE): false when cancelled; `changed` when lines changed.
  std::function<bool(TKvObjSet&, bool& changed)> showMovieList;
  // The communicator's nick, for the chat lines shown over the chart.
  std::function<std::string()> chatNick;
};
extern SceneDialogs SceneDialogActions;

// A new object at the screen point, made in the object edit dialog.
void CreateObjectAt(int32_t x, int32_t y);
// The one selected object in the object edit dialog.
void EditSelectedSceneObject();
// The one selected object's picture in its own editor.
void EditObjectImage();

// The screen point of the last context menu: where "PASTE" puts the clipboard.
extern IPoint PopupPoint;
void CopySelectionToClip();
// The clipboard's objects placed so that its first object's anchor is at the screen
// point; they become the selection. Selected objects are replaced by the paste.
void PasteClipObjects(int32_t x, int32_t y);
// A timed chat line; with 25 held, the oldest makes room.
void PushTimedChatLine(std::string_view text);

}  // namespace kv
