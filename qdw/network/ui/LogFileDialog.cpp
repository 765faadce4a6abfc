/*
 * Lets the user edit a LogSettings in a modal dialog. RunLogFileDialog copies the settings into
 * the widgets with Fill, runs the dialog, and copies them back with ReadBack only after OK, so a
 * cancelled dialog leaves the caller's settings as they were.
 */
#include "qdw/network/ui/LogFileDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/ui/DialogTexts.h"

namespace qdw {

TLogFileDlg::TLogFileDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TLogFileDlg");
  setWindowTitle(MessageQ(187));
  activeBox = new QCheckBox(MessageQ(188), this);
  activeBox->setObjectName("ActiveBox");
  stampedBox = new QCheckBox(MessageQ(189), this);
  stampedBox->setObjectName("StampedBox");
  rewriteBox = new QCheckBox(MessageQ(190), this);
  rewriteBox->setObjectName("RewriteBox");
  nameEdit = new QLineEdit(this);
  nameEdit->setObjectName("NameEdit");
  nameEdit->setMaxLength(255);
  maxEdit = new QLineEdit(this);
  maxEdit->setObjectName("MaxEdit");
  auto* form = new QFormLayout;
  form->addRow(MessageQ(191), nameEdit);
  form->addRow(MessageQ(192), maxEdit);
  auto* buttons = new QDialogButtonBox(this);
  // The two roles decide which signal the button box sends: AcceptRole ends in accept and
  // RejectRole in reject, and RunLogFileDialog tells them apart by the result of exec.
  QPushButton* ok = buttons->addButton(CaptionQ(197, "OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkButton");
  buttons->addButton(CaptionQ(199, "Cancel"), QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(activeBox);
  v->addWidget(stampedBox);
  v->addWidget(rewriteBox);
  v->addLayout(form);
  v->addWidget(buttons);
}

void TLogFileDlg::Fill(const LogSettings& s) {
  activeBox->setChecked(s.active);
  stampedBox->setChecked(s.timeStamped);
  rewriteBox->setChecked(s.rewrite);
  nameEdit->setText(platform::ToQString(s.fileName));
  maxEdit->setText(QString::number(s.maxLines));
}

// The counterpart of Fill: a field added to one needs its line in the other, or an edit is lost on
// OK.
void TLogFileDlg::ReadBack(LogSettings& s) const {
  s.active = activeBox->isChecked();
  s.timeStamped = stampedBox->isChecked();
  s.rewrite = rewriteBox->isChecked();
  s.fileName = ShortText(platform::FromQString(nameEdit->text()));
  // Digits up to the first other character, or 0.
  int32_t v = 0;
  // The return value is not looked at; whatever v holds afterwards becomes the line limit.
  ReadIntegerText(TrimBlanks(platform::FromQString(maxEdit->text())), v);
  s.maxLines = v;
}

bool RunLogFileDialog(LogSettings& settings, QWidget* parent) {
  TLogFileDlg dlg(parent);
  dlg.Fill(settings);
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.ReadBack(settings);
  return true;
}

}  // namespace qdw
