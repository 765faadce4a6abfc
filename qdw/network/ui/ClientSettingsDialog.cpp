/*
 * Edits the network client's settings: Fill copies the values into the boxes, and ReadBack takes
 * them out again after OK. Some travel as arguments of RunClientSettingsDialog, while others, such
 * as the font size and the folders, are shared variables read and written directly. The dialog can
 * also search for light servers with the lines in its memo, either to take one server's address or
 * to list all that were found. Colours go their own way: PickColour writes a choice into
 * ClientColours at once.
 */
#include "qdw/network/ui/ClientSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/ui/SaidText.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/network/client/LightSearch.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/NetOutput.h"
#include "qdw/network/ui/SecurityDialog.h"
#include "qdw/network/ui/ServerSettingsDialog.h"

namespace qdw {

namespace {

QString Q(const std::string& s) { return platform::ToQString(s); }
std::string S(const QString& s) { return platform::FromQString(s); }

}  // namespace

// Keeps a portion between 512 and 50000 bytes, with 0 standing for the default: 0 gives 16392, 100
// gives 512 and 70000 gives 50000.
int32_t ClampPackSize(int32_t n) {
  if (n == 0) n = 16392;
  return std::clamp(n, 512, 50000);
}

// Builds the widgets, the layout and the connections but loads no settings, so Fill has to run
// before the dialog is shown. The dialog or a widget in it is the parent of every control, and Qt
// deletes them with it; the member pointers own nothing.
TNetClientSettingsDlg::TNetClientSettingsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TNetClientSettingsDlg"));
  setWindowTitle(MessageQ(118));
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  LabeledEdit1 = edit("LabeledEdit1");
  LabeledEdit2 = edit("LabeledEdit2");
  LabeledEdit3 = edit("LabeledEdit3");
  LabeledEdit3->setFont(NetFixedFont(10));
  LabeledEdit4 = edit("LabeledEdit4");
  LabeledEdit5 = edit("LabeledEdit5");
  LabeledEdit7 = edit("LabeledEdit7");
  LabeledEdit8 = edit("LabeledEdit8");
  LabeledEdit9 = edit("LabeledEdit9");
  LabeledEdit9->setMaxLength(12);
  ReceiveFolderEdit = edit("ReceiveFolderEdit");
  ReceiveFolderEdit->setMaxLength(255);
  ShareFolderEdit = edit("ShareFolderEdit");
  ShareFolderEdit->setMaxLength(255);
  LabeledEdit6 = new QSpinBox(this);
  LabeledEdit6->setObjectName(QStringLiteral("LabeledEdit6"));
  // The box holds only 6 to 20, so a ClientFontSize outside that range is shown, and after OK
  // stored, as the nearest end of it.
  LabeledEdit6->setRange(6, 20);
  CheckBox1 = new QCheckBox(MessageQ(138), this);
  CheckBox2 = new QCheckBox(CaptionQ(288, "Save the state on exit"), this);
  CheckBox3 = new QCheckBox(MessageQ(186), this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  Shape1 = new QPushButton(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedSize(40, 20);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setMaximumHeight(80);
  Button2 = new QPushButton(MessageQ(203), this);
  Button3 = new QPushButton(MessageQ(204), this);
  SecurityButton = new QPushButton(MessageQ(157), this);
  SecurityButton->setObjectName(QStringLiteral("SecurityButton"));

  auto* form = new QFormLayout;
  form->addRow(MessageQ(106), LabeledEdit1);
  form->addRow(MessageQ(135), LabeledEdit4);
  form->addRow(MessageQ(104), LabeledEdit2);
  form->addRow(MessageQ(136), LabeledEdit5);
  form->addRow(MessageQ(137), LabeledEdit3);
  form->addRow(CaptionQ(131, "Font") + QStringLiteral(" ") + CaptionQ(150, "Size"), LabeledEdit6);
  form->addRow(MessageQ(194), LabeledEdit7);
  form->addRow(MessageQ(196), LabeledEdit8);
  form->addRow(Said("Receive folder", "Папка за приемане"), ReceiveFolderEdit);
  form->addRow(Said("Shared folder", "Споделена папка"), ShareFolderEdit);
  auto* colours = new QHBoxLayout;
  colours->addWidget(ComboBox1, 1);
  colours->addWidget(Shape1);
  form->addRow(colours);
  auto* light = new QGroupBox(MessageQ(200), this);
  auto* lightLayout = new QVBoxLayout(light);
  lightLayout->addWidget(Memo1);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(new QLabel(MessageQ(202), light));
  searchRow->addWidget(LabeledEdit9);
  searchRow->addWidget(Button2);
  searchRow->addWidget(Button3);
  lightLayout->addLayout(searchRow);
  auto* box = new QDialogButtonBox(this);
  box->addButton(CaptionQ(197, "OK"), QDialogButtonBox::AcceptRole);
  box->addButton(CaptionQ(199, "Cancel"), QDialogButtonBox::RejectRole);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(CheckBox1);
  all->addWidget(CheckBox3);
  all->addWidget(CheckBox2);
  all->addWidget(light);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(SecurityButton);
  bottom->addStretch();
  bottom->addWidget(box);
  all->addLayout(bottom);
  QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This is connected before Fill runs, so filling the list already repaints the sample; Fill
  // still calls ShowShape itself at the end.
  QObject::connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ShowShape(); });
  QObject::connect(Shape1, &QPushButton::clicked, this, [this] { PickColour(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Search(kSearchName); });
  QObject::connect(Button3, &QPushButton::clicked, this, [this] { Search(kSearchAll); });
  QObject::connect(SecurityButton, &QPushButton::clicked, this, [this] { RunSecurityDialog(this); });
}

void TNetClientSettingsDlg::Fill(const std::string& serverName, const std::string& address, const std::string& port,
                                 bool saveState, const std::string& nick, const std::string& filePort) {
  LabeledEdit1->setText(Q(serverName));
  LabeledEdit4->setText(Q(address));
  LabeledEdit2->setText(Q(port));
  LabeledEdit5->setText(Q(filePort));
  LabeledEdit3->setText(Q(nick));
  CheckBox1->setChecked(ShowPings);
  CheckBox2->setChecked(saveState);
  CheckBox3->setChecked(ShowUserAddresses);
  LabeledEdit6->setValue(ClientFontSize);
  LabeledEdit7->setText(Q(BrowserPath));
  LabeledEdit8->setText(QString::number(PortionSize));
  LabeledEdit9->setText(Q(SearchName));
  ReceiveFolderEdit->setText(Q(ReceiveFolder));
  ShareFolderEdit->setText(Q(ShareFolder));
  // The colour names are read again from the messages, 129 for the first entry, 130 for the second
  // and so on. They must be in place before the list is filled, because ShowShape and PickColour
  // find a colour by the name shown in it.
  for (int i = 0; i < kNetColourCount; ++i) ClientColours[static_cast<size_t>(i)].name = ReadMessageText(129 + i);
  ComboBox1->clear();
  for (const NetColourEntry& e : ClientColours) ComboBox1->addItem(Q(e.name));
  // Index 1 selects the second colour, not the first.
  ComboBox1->setCurrentIndex(1);
  ShowShape();
  QStringList lines;
  if (LightServerList)
    for (int i = LightServerList->count - 1; i >= 0; --i) lines << Q(HardStackTextAt(*LightServerList, i));
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Const only towards the dialog: it writes the shared settings as well as the arguments, so it
// should run only when the user has accepted.
void TNetClientSettingsDlg::ReadBack(std::string& serverName, std::string& address, std::string& port, bool& saveState,
                                     std::string& nick, std::string& filePort) const {
  serverName = S(LabeledEdit1->text());
  address = S(LabeledEdit4->text());
  port = S(LabeledEdit2->text());
  filePort = S(LabeledEdit5->text());
  nick = S(LabeledEdit3->text());
  saveState = CheckBox2->isChecked();
  ShowPings = CheckBox1->isChecked();
  ShowUserAddresses = CheckBox3->isChecked();
  ClientFontSize = LabeledEdit6->value();
  BrowserPath = S(LabeledEdit7->text());
  // Starts at 0, so if the reading leaves n alone, ClampPackSize turns it into the default size.
  int32_t n = 0;
  ReadIntegerText(S(LabeledEdit8->text()), n);
  PortionSize = ClampPackSize(n);
  // The same 12 as the box's own length limit, and the same cut that Search makes.
  SearchName = S(LabeledEdit9->text()).substr(0, 12);
  ReceiveFolder = TrimBlanks(S(ReceiveFolderEdit->text()));
  ShareFolder = TrimBlanks(S(ShareFolderEdit->text()));
  if (LightServerList) {
    // The list is emptied first, as the memo holds its full new content; blank lines are dropped
    // by the split.
    HardStackClear(*LightServerList);
    const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Pushes from the last line to the first, the reverse of Fill, so the order survives. Lines A,
    // B, C are pushed as C, B, A, and the next Fill, which starts at the top, shows A, B, C again.
    // Each entry is cut to 30 bytes.
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
      HardStackPushText(*LightServerList, S(lines[i].trimmed()).substr(0, 30));
  }
}

// Paints the button in the stored colour of the selected name, so it has to run after a change of
// either the selection or the colour.
void TNetClientSettingsDlg::ShowShape() {
  const uint32_t c = ColourOfName(ClientColours, S(ComboBox1->currentText()));
  Shape1->setStyleSheet(QStringLiteral("background-color: %1").arg(NetColour(c).name()));
}

void TNetClientSettingsDlg::PickColour() {
  const std::string name = S(ComboBox1->currentText());
  for (int i = kNetColourCount - 1; i >= 0; --i) {
    NetColourEntry& e = ClientColours[static_cast<size_t>(i)];
    if (e.name != name) continue;
    const QColor chosen = ChooseColour(NetColour(e.colour), this);
    // The colour is invalid when the user cancels the choice; the entry then keeps its old one.
    if (chosen.isValid())
      e.colour = Rgb(static_cast<uint32_t>(chosen.red()), static_cast<uint32_t>(chosen.green()),
                     static_cast<uint32_t>(chosen.blue()));
    ShowShape();
    return;
  }
}

// Searches with the memo as it stands now, including lines not yet saved by OK. A search by name
// offers the last answer to the user and may fill the address box; a search for all only shows the
// list.
void TNetClientSettingsDlg::Search(int mode) {
  std::vector<std::string> lines;
  for (const QString& l : Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lines.push_back(S(l.trimmed()));
  // Both buttons are off during the search, so a second one cannot be started from here before the
  // first returns.
  Button2->setEnabled(false);
  Button3->setEnabled(false);
  const std::vector<std::string> found = SearchLightServers(mode, lines, S(LabeledEdit9->text()).substr(0, 12));
  Button2->setEnabled(true);
  Button3->setEnabled(true);
  if (mode == kSearchName) {
    // Two failures have their own messages: no answer at all, and an answer with nothing after the
    // colon, which is shown with the name that was looked for.
    if (found.empty()) {
      QMessageBox::information(this, MessageQ(208), MessageQ(209));
      return;
    }
    std::string name, rest;
    SplitLongAtChar(found.back(), ':', name, rest);
    if (rest.empty()) {
      QMessageBox::information(this, MessageQ(207), QStringLiteral("\"") + LabeledEdit9->text() + QStringLiteral("\""));
      return;
    }
    if (QMessageBox::question(this, MessageQ(205), Q(found.back()) + QStringLiteral("; ") + MessageQ(206),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
      return;
    std::string server, more, first, others;
    // Narrows the answer down to the address: from "Alpha:host 5000<more", rest is "host
    // 5000<more", server is "host 5000" and first is "host". Only first is used, so the port box
    // keeps its value.
    SplitLongAtChar(rest, '<', server, more);
    SplitLongAtChar(server, ' ', first, others);
    LabeledEdit4->setText(Q(first));
    return;
  }
  ShowServerList(found);
}

// Uses the shared SearchResults when it exists, so the results stay there after the window;
// otherwise a local stack of the same use is set up just for this call.
void ShowServerList(const std::vector<std::string>& found) {
  HardStack local;
  HardStack* list = SearchResults;
  if (!list) {
    HardStackInit(local, 100, 151);
    list = &local;
  }
  HardStackClear(*list);
  for (const std::string& f : found) {
    // The stack has a fixed capacity, so the results beyond it are left out of the list.
    if (HardStackIsFull(*list)) break;
    HardStackPushText(*list, f);
  }
  // An empty search still opens the window, with message 208 in place of 211.
  ShowTextListWindow(*list, ReadMessageText(found.empty() ? 208 : 211), ReadMessageText(210));
  // Only the local stack is released; the shared one belongs to others.
  if (list == &local) HardStackDone(local);
}

// Returns false when the user cancels, and the arguments then keep the values they came with,
// since ReadBack is the only step that writes them.
bool RunClientSettingsDialog(std::string& serverName, std::string& address, std::string& port, bool& saveState,
                             std::string& nick, std::string& filePort, QWidget* parent) {
  TNetClientSettingsDlg d(parent);
  d.Fill(serverName, address, port, saveState, nick, filePort);
  if (d.exec() != QDialog::Accepted) return false;
  d.ReadBack(serverName, address, port, saveState, nick, filePort);
  return true;
}

}  // namespace qdw
