#pragma once
// The user-control bar: a row of drawn buttons read from the util menu file; a button
// with a drop-down shows it when released, one without runs its command line.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QWidget>

#include <functional>

#include "qdw/tablewindow/MenuFiles.h"

namespace qdw {

class UserControlBar : public QWidget {
  Q_OBJECT
 public:
  explicit UserControlBar(QWidget* parent = nullptr);
  UMenuSet& Buttons() {
    PlaceButtons();
    return set_;
  }
  void Rebuild(const std::string& fileName);
  void UserBarMouse(int x, int y, bool down);
  std::function<void(const MenuNode& popup, QPoint at)> showDropDown;
  std::function<void(const std::string& command)> runCommand;
  QString HintAt(int x);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void DrawUserButton(QPainter& p, const QFont& font, const UMenuItem& b, bool pressed);
  // The bar is hidden by default: its captions are measured when it is first drawn or used.
  void PlaceButtons();
  UMenuSet set_;
  bool placed_ = true;
};

}  // namespace qdw
