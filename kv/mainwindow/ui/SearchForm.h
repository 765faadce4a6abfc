#pragma once
// The search dialog: the text to look for, where to look, and what to do with the finds.
#include <QDialog>

namespace kv {

struct SearchSettingsRec;

class TSearchForm : public QDialog {
 public:
  explicit TSearchForm(QWidget* parent = nullptr);
  void FillSearchForm(const SearchSettingsRec& s);
  void ReadSearchForm(SearchSettingsRec& s) const;
};

// The dialog on a copy of the settings; on OK the copy goes back. False when cancelled.
bool ShowSearchDialog(SearchSettingsRec& s, QWidget* parent = nullptr);

}  // namespace kv
