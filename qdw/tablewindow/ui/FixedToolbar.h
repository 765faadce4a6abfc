#pragma once
// ToolBar1, the fixed button bar: 36 places for the main menu's most used items, each a
// button with the item's tag and hint (a place with tag 0 is a gap). A click runs the
// item as the main menu would; each button is greyed with the menu item of its tag.
#include <QToolBar>

#include <array>
#include <cstdint>
#include <functional>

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
  QToolButton* ButtonByTag(int32_t tag) const;
  QToolButton* Button(int index) const { return index >= 0 && index < kButtons ? buttons_[index] : nullptr; }
  int32_t TagAt(int index) const { return index >= 0 && index < kButtons ? tags_[index] : 0; }

  std::function<void(int32_t tag)> runItem;

 private:
  void SetFixedButton(int index, int32_t tag, const std::string& hint);
  std::array<QToolButton*, kButtons> buttons_{};
  std::array<QAction*, kButtons> places_{};
  std::array<int32_t, kButtons> tags_{};
};

}  // namespace qdw
