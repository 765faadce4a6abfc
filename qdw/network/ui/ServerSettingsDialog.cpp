/*
 * Edits the net server's settings in a modal form. RunServerSettingsDialog calls Fill, shows the
 * dialog and calls ReadBack on OK; the port text, ping text and ping flag travel through the
 * caller's references, the other values through the global ServerSettings. Colours and log
 * settings take a shorter path: their handlers write to ServerSettings while the form is still
 * open. The swatch reads its colour from there too, so it shows a new choice without waiting for
 * OK.
 */
#include "qdw/network/ui/ServerSettingsDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/server/ServerState.h"
#include "qdw/network/ui/DialogTexts.h"
#include "qdw/network/ui/LogFileDialog.h"
#include "qdw/network/ui/NetOutput.h"

namespace qdw {

namespace {

// QColorDialog returns an invalid colour when the user cancels; PickColour relies on that, and a
// replacement chooser has to do the same.
QColor DefaultChooser(const QColor& initial, QWidget* parent) { return QColorDialog::getColor(initial, parent); }

// Packs red into the low byte, then green, then blue, and drops the alpha channel. Red 255, green
// 128, blue 0 gives 255 + 128 * 256 = 33023.
uint32_t ToColourValue(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace

QColor (*ChooseColour)(const QColor& initial, QWidget* parent) = DefaultChooser;

TNetServerSettingsDlg::TNetServerSettingsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TNetServerSettingsDlg");
  setWindowTitle(MessageQ(96));
  // Returns the pointer with its own type, so a widget can be created, named and stored in its
  // typed member in one expression.
  auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  portEdit = named(new QLineEdit(this), "PortEdit");
  pingEdit = named(new QLineEdit(this), "PingEdit");
  showPingsBox = named(new QCheckBox(MessageQ(138), this), "ShowPingsBox");
  saveOnExitBox = named(new QCheckBox(MessageQ(216), this), "SaveOnExitBox");
  welcomeEdit = named(new QPlainTextEdit(this), "WelcomeEdit");
  welcomeEdit->setMaximumHeight(70);
  fontSizeSpin = named(new QSpinBox(this), "FontSizeSpin");
  // The spin box also clips what Fill sets: a stored size of 30 is shown as 20, and OK then stores
  // 20.
  fontSizeSpin->setRange(6, 20);
  colourNames = named(new QComboBox(this), "ColourNames");
  swatch = named(new QPushButton(this), "Swatch");
  swatch->setFixedWidth(40);
  logButton = named(new QPushButton(MessageQ(187), this), "LogButton");
  loginEdit = named(new QLineEdit(this), "LoginEdit");
  loginEdit->setMaxLength(11);
  passwordEdit = named(new QLineEdit(this), "PasswordEdit");
  passwordEdit->setMaxLength(11);
  passwordEdit->setEchoMode(QLineEdit::Password);
  signInBox = named(new QCheckBox(MessageQ(199), this), "SignInBox");
  listToggle = named(new QPushButton(MessageQ(198), this), "ListToggle");
  directoryEdit = named(new QPlainTextEdit(this), "DirectoryEdit");
  // Hidden until ListToggle is pressed. Fill and ReadBack use its text whether it is visible or
  // not.
  directoryEdit->setVisible(false);

  auto* form = new QFormLayout;
  form->addRow(MessageQ(104), portEdit);
  form->addRow(MessageQ(139), pingEdit);
  form->addRow(QString(), showPingsBox);
  form->addRow(QString(), saveOnExitBox);
  form->addRow(MessageQ(193), welcomeEdit);
  form->addRow(CaptionQ(151, "Font size"), fontSizeSpin);
  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(colourNames, 1);
  colourRow->addWidget(swatch);
  form->addRow(CaptionQ(153, "Colours"), colourRow);
  form->addRow(QString(), logButton);

  auto* light = new QGroupBox(MessageQ(200), this);
  light->setObjectName("LightGroup");
  auto* lightForm = new QFormLayout(light);
  lightForm->addRow(MessageQ(197), loginEdit);
  lightForm->addRow(MessageQ(201), passwordEdit);
  // The check box takes the label column, so the toggle button sits beside it in the same row.
  lightForm->addRow(signInBox, listToggle);
  lightForm->addRow(directoryEdit);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(CaptionQ(197, "OK"), QDialogButtonBox::AcceptRole)->setObjectName("OkButton");
  buttons->addButton(CaptionQ(199, "Cancel"), QDialogButtonBox::RejectRole)->setObjectName("CancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(light);
  v->addWidget(buttons);

  // This also fires while Fill rebuilds the names, since the first one added becomes the current
  // one.
  connect(colourNames, &QComboBox::currentIndexChanged, this, [this] { ShowSwatch(); });
  connect(swatch, &QPushButton::clicked, this, [this] { PickColour(); });
  connect(listToggle, &QPushButton::clicked, this, [this] { directoryEdit->setVisible(!directoryEdit->isVisible()); });
  connect(logButton, &QPushButton::clicked, this, [this] {
    // The log dialog works on a copy, so cancelling it leaves the stored log settings untouched.
    LogSettings copy = ServerSettings.log;
    if (RunLogFileDialog(copy, this)) ServerSettings.log = copy;
  });
}

// Expects ServerSettings to be loaded already. It may be called again on the same dialog: each
// widget is overwritten and the colour names are cleared first.
void TNetServerSettingsDlg::Fill(const std::string& portText, const std::string& pingText, bool showPings) {
  const NetServerSettings& s = ServerSettings;
  portEdit->setText(platform::ToQString(portText));
  pingEdit->setText(platform::ToQString(pingText));
  showPingsBox->setChecked(showPings);
  saveOnExitBox->setChecked(s.saveOnExit);
  // The edit breaks lines at LF, so CRs are taken out here; ReadBack turns each LF into a CR for
  // storage.
  welcomeEdit->setPlainText(platform::ToQString(WelcomeTextOf(s.welcomeText)).replace('\r', QString()));
  fontSizeSpin->setValue(s.fontSize);
  colourNames->clear();
  // These message texts are more than captions: ShowSwatch and PickColour look the colour up by
  // the same text, so it has to equal the name stored in ServerSettings.colours.
  for (int i = 0; i < kNetColourCount; ++i) colourNames->addItem(platform::ToQString(ReadMessageText(129 + i)));
  loginEdit->setText(platform::ToQString(s.loginName));
  passwordEdit->setText(platform::ToQString(s.password));
  signInBox->setChecked(s.signIn);
  QStringList lines;
  // Without a list the edit stays empty, and ReadBack then ignores whatever is typed there.
  if (s.directoryList)
    for (int i = 0; i < s.directoryList->count; ++i) lines << platform::ToQString(HardStackTextAt(*s.directoryList, i));
  directoryEdit->setPlainText(lines.join('\n'));
  ShowSwatch();
}

// The port and ping texts are handed back as typed; checking them is left to the caller. The
// method is const for the dialog, yet it changes the global settings.
void TNetServerSettingsDlg::ReadBack(std::string& portText, std::string& pingText, bool& showPings) const {
  NetServerSettings& s = ServerSettings;
  portText = platform::FromQString(portEdit->text());
  pingText = platform::FromQString(pingEdit->text());
  showPings = showPingsBox->isChecked();
  // The welcome text keeps CR line ends, as it is sent line by line.
  s.welcomeText = ShortText(TrimBlanksLong(platform::FromQString(welcomeEdit->toPlainText().replace('\n', '\r'))));
  s.saveOnExit = saveOnExitBox->isChecked();
  s.fontSize = fontSizeSpin->value();
  s.signIn = signInBox->isChecked();
  s.loginName = platform::FromQString(loginEdit->text()).substr(0, 12);
  s.password = platform::FromQString(passwordEdit->text()).substr(0, 12);
  if (s.directoryList) {
    // The list is rebuilt from the edit, one entry per line that is not blank, each cut to 30
    // bytes. "a", an empty line and "b" give two entries.
    HardStackClear(*s.directoryList);
    for (const QString& line : directoryEdit->toPlainText().split('\n'))
      if (!line.trimmed().isEmpty()) HardStackPushText(*s.directoryList, platform::FromQString(line).substr(0, 30));
  }
}

void TNetServerSettingsDlg::ShowSwatch() {
  const uint32_t c = ColourOfName(ServerSettings.colours, platform::FromQString(colourNames->currentText()));
  swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(NetColour(c).name()));
}

void TNetServerSettingsDlg::PickColour() {
  // The name is taken before the chooser opens and serves both for the initial colour and for
  // finding the entry to change.
  const std::string name = platform::FromQString(colourNames->currentText());
  const QColor chosen = ChooseColour(NetColour(ColourOfName(ServerSettings.colours, name)), this);
  if (!chosen.isValid()) return;
  // Stored at once: the colour stays even when the settings are cancelled.
  for (int i = kNetColourCount - 1; i >= 0; --i) {
    // The search runs from the last entry down and stops at the first match, so of two entries
    // with one name the later gets the colour. Without a match nothing is stored.
    if (ServerSettings.colours[static_cast<size_t>(i)].name == name) {
      ServerSettings.colours[static_cast<size_t>(i)].colour = ToColourValue(chosen);
      break;
    }
  }
  ShowSwatch();
}

// On Cancel the three references keep the values passed in.
bool RunServerSettingsDialog(std::string& portText, std::string& pingText, bool& showPings, QWidget* parent) {
  TNetServerSettingsDlg dlg(parent);
  dlg.Fill(portText, pingText, showPings);
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.ReadBack(portText, pingText, showPings);
  return true;
}

}  // namespace qdw
