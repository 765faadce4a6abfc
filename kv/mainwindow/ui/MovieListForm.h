#pragma once
// The movie list of the main scene (the VPE sub-command): add, change and remove movies,
// each a picture collection with its transparent colour.
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace kv {

struct TKvObjSet;

class TKvObjVPE : public QDialog {
 public:
  explicit TKvObjVPE(bool choosing, QWidget* parent = nullptr);
  void FillPictureList(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  int SelectedRow() const;
  void UpdatePictureListButtons();
  void AddBtnClick();
  void EditBtnClick();
  void DeleteBtnClick();
  bool changed = false;

 private:
  bool choosing_;
  QListWidget* VPEList_;
  QPushButton *AddBtn_, *DeleteBtn_, *EditBtn_, *OkBtn_;
};

// The dialog on the set's movies; on OK every movie is loaded again from the list. False
// when cancelled; `changed` tells whether a line was added, changed or removed, `chosen`
// (non-empty in: the dialog chooses a line) the selected line.
bool ShowPictureList(TKvObjSet& set, bool& changed, std::string& chosen, QWidget* parent = nullptr);

}  // namespace kv
