/*
 * Runs the modal search and replace dialog over a SearchRecord. SearchTextDialog builds the dialog
 * from the record, executes it and hands it to FinishSearchTextDialog, which writes the choices
 * back. The two combo boxes get their lists from two stacks shared by later calls in the same run.
 * OK puts the typed texts into the combo lists, and the finishing step copies those lists to the
 * stacks, so it must run while the dialog still exists.
 */
#include "kv/language/ui/KvSearchText.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

constexpr int32_t kHistoryCapacity = 100;
std::unique_ptr<HardStack> SearchHistory, ReplaceHistory;

// The stack is made at the first request; later calls get the same one, so entries outlive the
// dialog that added them.
HardStack& History(std::unique_ptr<HardStack>& h) {
  if (!h) NewHardStack(h, kHistoryCapacity, 256);
  return *h;
}

}  // namespace

TKvSearchTextDlg::TKvSearchTextDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(332, 128);
  Label1 = new QLabel("Search Word", this);
  Label1->setGeometry(8, 16, 80, 16);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox1->setGeometry(96, 16, 233, 21);
  Label2 = new QLabel("Replace With", this);
  Label2->setGeometry(8, 40, 80, 16);
  ComboBox2 = new QComboBox(this);
  ComboBox2->setEditable(true);
  ComboBox2->setGeometry(96, 40, 233, 21);
  CheckBox1 = new QCheckBox("Case Sensitive", this);
  CheckBox1->setGeometry(8, 68, 200, 20);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setGeometry(87, 96, 75, 25);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setGeometry(167, 96, 75, 25);
  for (QComboBox* c : {ComboBox1, ComboBox2}) {
    c->setInsertPolicy(QComboBox::NoInsert);
    // The history is offered by the drop-down only: a completer would put an entry that
    // merely starts with, or differs in case from, the typed text in its place.
    c->setCompleter(nullptr);
  }
  // Focus starts in ComboBox1 although the chain begins at OKBtn: Tab goes on to ComboBox2 and
  // CheckBox1, then round to the buttons.
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, ComboBox1);
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, CheckBox1);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  ComboBox1->setFocus();
}

// Empty texts are not remembered. Visibility is not looked at, so a replacement text carried in
// the hidden ComboBox2 of a plain search is added too.
void TKvSearchTextDlg::OKBtnClick() {
  for (QComboBox* c : {ComboBox1, ComboBox2})
    if (!c->currentText().isEmpty()) AddComboHistory(c, platform::FromQString(c->currentText()));
}

namespace {

// The captions are the configuration's language: the label column and the check box
// take the width their texts need, the boxes stand right of the labels.
void FitCaptions(TKvSearchTextDlg& d) {
  // The minimums reproduce the constructor's layout: labels of 80 give boxes at 96 and a width of
  // 96 + 233 + 3 = 332. A caption needing 120 moves the boxes to 8 + 120 + 8 = 136 and widens the
  // dialog to at least 372.
  const int labels = std::max({80, d.Label1->sizeHint().width(), d.Label2->sizeHint().width()});
  const int labelHeight = std::max(16, d.Label1->sizeHint().height());
  const int boxes = std::max(96, 8 + labels + 8);
  d.Label1->setGeometry(8, 16, labels, labelHeight);
  d.Label2->setGeometry(8, 40, labels, labelHeight);
  d.ComboBox1->setGeometry(boxes, 16, 233, 21);
  d.ComboBox2->setGeometry(boxes, 40, 233, 21);
  const QSize check = d.CheckBox1->sizeHint();
  d.CheckBox1->setGeometry(8, 68, std::max(200, check.width()), std::max(20, check.height()));
  d.setFixedSize(std::max({332, boxes + 233 + 3, 8 + d.CheckBox1->width() + 8}), 128);
  if (QScreen* s = QGuiApplication::primaryScreen()) d.move(s->geometry().center() - d.rect().center());
}

}  // namespace

std::unique_ptr<TKvSearchTextDlg> BuildSearchTextDialog(bool replace, const SearchRecord& r) {
  auto d = std::make_unique<TKvSearchTextDlg>();
  d->setWindowTitle(platform::ToQString(InterfaceText(replace ? 3 : 4)));
  d->Label1->setText(platform::ToQString(InterfaceText(5)));
  d->Label2->setText(platform::ToQString(InterfaceText(6)));
  d->CheckBox1->setText(platform::ToQString(InterfaceText(7)));
  d->OKBtn->setText(platform::ToQString(InterfaceText(1)));
  d->CancelBtn->setText(platform::ToQString(InterfaceText(13)));
  // Size hints follow the caption texts, so this comes after the setText calls.
  FitCaptions(*d);
  d->Label2->setVisible(replace);
  d->ComboBox2->setVisible(replace);
  LoadComboFromStack(History(SearchHistory), d->ComboBox1);
  LoadComboFromStack(History(ReplaceHistory), d->ComboBox2);
  // Filling an empty editable combo box selects its first entry, so the record's texts are set
  // after the lists are loaded.
  d->ComboBox1->setEditText(platform::ToQString(r.search));
  d->ComboBox2->setEditText(platform::ToQString(r.replacement));
  d->CheckBox1->setChecked(r.caseSensitive != 0);
  return d;
}

// The histories are saved on Cancel as well; the record changes on OK alone, with both texts cut
// to 255.
void FinishSearchTextDialog(TKvSearchTextDlg& d, bool ok, SearchRecord& r) {
  SaveComboToStack(History(SearchHistory), d.ComboBox1);
  SaveComboToStack(History(ReplaceHistory), d.ComboBox2);
  if (!ok) return;
  r.search = CutText(platform::FromQString(d.ComboBox1->currentText()), 255);
  r.replacement = CutText(platform::FromQString(d.ComboBox2->currentText()), 255);
  r.caseSensitive = d.CheckBox1->isChecked() ? 1 : 0;
}

bool SearchTextDialog(bool replace, SearchRecord& record) {
  std::unique_ptr<TKvSearchTextDlg> d = BuildSearchTextDialog(replace, record);
  const bool ok = d->exec() == QDialog::Accepted;
  FinishSearchTextDialog(*d, ok, record);
  return ok;
}

}  // namespace kv
