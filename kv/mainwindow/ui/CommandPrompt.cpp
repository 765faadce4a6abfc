#include "kv/mainwindow/ui/CommandPrompt.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/language/system/SystemStart.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QString Message(int32_t n, const char* fallback) {
  const std::string t = TrimText(GetSystemMessage(n));
  return t.empty() ? QString::fromUtf8(fallback) : platform::ToQString(t);
}

// The file types a command can open, as a file dialog's list.
QString OpenFilter() {
  QStringList parts;
  for (int code : {15, 12, 11, 23}) parts << QtFileFilter(MakeFileTypeFilter(code, false));
  return parts.join(";;");
}

}  // namespace

TKvForm5::TKvForm5(QWidget* parent) : QDialog(parent) {
  setObjectName("KvForm5");
  const QString prompt = Message(250, "Command");
  setWindowTitle(prompt);
  auto* column = new QVBoxLayout(this);
  auto* label = new QLabel(prompt, this);
  label->setObjectName("Label1");
  column->addWidget(label);
  ComboBox1_ = new QComboBox(this);
  ComboBox1_->setObjectName("ComboBox1");
  ComboBox1_->setEditable(true);
  ComboBox1_->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1_->setMinimumWidth(360);
  column->addWidget(ComboBox1_);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(Message(1, "Ok"), this);
  ok->setObjectName("Button1");
  auto* cancel = new QPushButton(Message(13, "Cancel"), this);
  cancel->setObjectName("Button2");
  auto* browse = new QPushButton(Said("..Dir", "..Папка"), this);
  browse->setObjectName("Button3");
  auto* help = new QPushButton(Message(26, "Help"), this);
  help->setObjectName("HelpBtn");
  for (QPushButton* b : {ok, cancel, browse, help}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  column->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &TKvForm5::Button1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &TKvForm5::Button3Click);
  connect(help, &QPushButton::clicked, this, [] {
    ShowHelpFor(DefaultFiles.mainHelp, "");
  });
}

void TKvForm5::Button1Click() {
  const std::string text = platform::FromQString(ComboBox1_->currentText());
  if (TrimText(text).empty()) return Button3Click();
  confirmed = true;
  AddComboHistory(ComboBox1_, text);
  accept();
}

void TKvForm5::Button3Click() {
  const QString file = QFileDialog::getOpenFileName(this, windowTitle(), QString(), OpenFilter());
  if (file.isEmpty()) return;
  ComboBox1_->setEditText(platform::ToQString(MakeFileOpenCommand(platform::FromQString(file))));
}

// Enter is Ok and Escape Cancel wherever the focus is; the key goes no further.
void TKvForm5::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return Button1Click();
  if (e->key() == Qt::Key_Escape) return reject();
  QDialog::keyPressEvent(e);
}

bool ShowCommandPrompt(const std::string& prompt, std::string& text) {
  TKvForm5 form;
  if (!prompt.empty()) form.setWindowTitle(platform::ToQString(prompt));
  if (CommandHistoryStack) LoadComboFromStack(*CommandHistoryStack, form.ComboBox1());
  form.ComboBox1()->setEditText(platform::ToQString(text));
  form.exec();
  text = platform::FromQString(form.ComboBox1()->currentText());
  if (CommandHistoryStack) SaveComboToStack(*CommandHistoryStack, form.ComboBox1());
  return form.confirmed;
}

}  // namespace kv
