#pragma once
// ToolBar1, the fixed button bar: 36 places for the main menu's most used items, each a
// button with the item's tag and hint (a place with tag 0 is a gap). A click runs the
// item as the main menu would; each button is greyed with the menu item of its tag.
#include <QToolBar>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QToolButton;

namespace qdw {

class FixedToolbar : public QToolBar {
 public:
  static constexpr int kButtons = 36;
  explicit FixedToolbar(QWidget* parent = nullptr);

  // Tags and hints (in the interface language) of the 36 places.
  void SetupFixedButtons();
  // Greys or enables the buttons of a tag; a tag without a button changes nothing.
  void EnableFixedButton(int32_t tag, bool enabled);
  QToolButton* ButtonByTag(int32_t tag);
  QToolButton* Button(int index) {
    MakeButtons();
    return index >= 0 && index < kButtons ? buttons_[index] : nullptr;
  }
  int32_t TagAt(int index) const { return index >= 0 && index < kButtons ? tags_[index] : 0; }
  void setVisible(bool visible) override;

  std::function<void(int32_t tag)> runItem;
  // Called once the buttons are made (the window keeps its focus ring in order).
  std::function<void()> madeButtons;
  std::vector<QWidget*> MadeButtons() const;

 private:
  // The bar is hidden by default: its buttons are made when it is first shown or one
  // is asked for. Until then the places keep their tags, hints and greying.
  void MakeButtons();
  void ShowPlaces();
  std::array<QToolButton*, kButtons> buttons_{};
  std::array<QAction*, kButtons> places_{};
  std::array<int32_t, kButtons> tags_{};
  std::array<std::string, kButtons> hints_{};
  std::array<const char*, kButtons> glyphs_{};
  std::array<bool, kButtons> enabled_{};
  bool made_ = false, setUp_ = false;
};

}  // namespace qdw
