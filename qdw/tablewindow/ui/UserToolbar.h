#pragma once
// ToolBar2, the user toolbar: buttons that programs define one by one (command, hint,
// picture, caption, key), a "|" separator, or a drop-down read from a popup menu file
// ("&file"); control lines ("*") clear it, size its buttons and switch captions and
// pictures. Its definition is kept in the saved state and replayed at the next start.
#include "qdw/foundation/core/IArrayObj.h"  // before Qt: the engine has a field named "slots"

#include <QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qdw/tablewindow/MenuFiles.h"
#include "qdw/tablewindow/UserToolbarSettings.h"

class QToolButton;
class QMenu;

namespace qdw {

extern std::string ToolbarProgramName;  // the program that first defined buttons

class UserToolbar : public QToolBar {
  Q_OBJECT
 public:
  static constexpr int kButtons = 24;
  explicit UserToolbar(QWidget* parent = nullptr);
  ~UserToolbar() override;

  void ClearUserToolbar();
  void DefineToolbarButton(const std::string& command, const std::string& hint, const std::string& picture,
                           const std::string& caption, const std::string& key);
  void KeepToolbarSettings();  // into the saved state
  void RestoreUserToolbar();   // from the saved state
  const UserToolbarSettings& Settings() const { return settings_; }
  QToolButton* Button(int i) {
    MakeButtons();
    return i >= 1 && i <= kButtons ? buttons_[i - 1] : nullptr;
  }
  void setVisible(bool visible) override;
  // Called once the buttons are made (the window keeps its focus ring in order).
  std::function<void()> madeButtons;
  std::vector<QWidget*> MadeButtons() const;
  int32_t buttonHeight = 24, buttonWidth = 25;
  bool changed = false;

  // A button's command runs here (tag = its number); a drop-down item's through the popup
  // handler.
  std::function<void(int32_t number)> runButton;
  std::function<void(int32_t tag)> runPopupItem;

 private:
  // The bar is hidden by default and most starts define no button: the buttons are made
  // when it is first shown or a program defines one.
  void MakeButtons();
  UserToolbarSettings settings_;
  bool made_ = false;
  QToolButton* buttons_[kButtons] = {};
  std::unique_ptr<QMenu> menus_[kButtons];
};

}  // namespace qdw
