#pragma once
// The alignment dialog: in which direction the selected objects line up, by which edge,
// and how they are spread.
#include <QDialog>

#include <cstdint>

class QButtonGroup;

namespace kv {

class TAllignDlg : public QDialog {
 public:
  explicit TAllignDlg(QWidget* parent = nullptr);
  QButtonGroup* Group(int i) const { return groups_[i]; }

 private:
  QButtonGroup* groups_[3];
};

// The choices as item indices; false when cancelled.
bool RunAllignDlg(QWidget* parent, int32_t& direction, int32_t& edge, int32_t& spreading);

}  // namespace kv
