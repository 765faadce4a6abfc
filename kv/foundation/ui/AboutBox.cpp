/*
 * Fills and runs a small modal window from texts held in constants, globals and the caller's
 * arguments. The constructor lays out the labels and gives them default texts; the Build functions
 * then overwrite what differs and hand back a box not yet shown, and the Show functions run it.
 * FormShow looks up the browser and leaves the result in two members that weblabelClick uses
 * later. AboutElementIdent is read while a box is being constructed, so it has to be set before
 * that.
 */
#include "kv/foundation/ui/AboutBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FormTexts.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"
#include "platform/qt/QtText.h"

namespace kv {

std::string AboutElementIdent;
std::string AboutBrowserPath = "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";

using platform::ToQString;

TKvAboutBox::TKvAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvAboutBox"));
  setWindowTitle(FormText(367, "About") + QStringLiteral(" Kv"));
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  auto label = [panel](const char* name) {
    auto* l = new QLabel(panel);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  ProductName = label("ProductName");
  QFont big = ProductName->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ProductName->setFont(big);
  Version = label("Version");
  MakerLabel = label("MakerLabel");
  weblabel = label("weblabel");
  // QLabel has no clicked signal, so clicks on the address are caught in eventFilter.
  weblabel->installEventFilter(this);
  Label1 = label("Label1");
  Label1->setWordWrap(true);
  Comments = label("Comments");
  Comments->hide();
  OKButton = new QPushButton(Said("OK", "ОК"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(ScaleSize(12), ScaleSize(10), ScaleSize(12), ScaleSize(10));
  inner->setSpacing(ScaleSize(6));
  for (QLabel* l : {ProductName, Version, Comments, MakerLabel, weblabel, Label1}) inner->addWidget(l);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(ScaleSize(8), ScaleSize(8), ScaleSize(8), ScaleSize(8));
  layout->addWidget(panel);
  layout->addLayout(buttons);
  // The window keeps to its size hint, so it refits itself when a Build function changes texts or
  // hides a label later.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  panel->setMinimumWidth(ScaleSize(280));

  // FormCreate: the program's own texts; callers replace what differs.
  ProductName->setText(QLatin1String(kAboutProductName));
  Version->setText(ToQString(GetBuildText()));
  MakerLabel->setText(Said(kAboutMakerLine, kAboutMakerLineBulgarian));
  weblabel->setText(QLatin1String(kAboutWebAddress));
  Label1->setText(ToQString(AboutElementIdent));
  // Run here as well as in showEvent, so BrowserAvailable already answers for a box that was built
  // and not shown.
  FormShow();
}

void TKvAboutBox::FormShow() {
  const platform::OutsideProgram p =
      platform::ResolveOutsideProgram(AboutBrowserPath, platform::ResolvePath(ProgramDir));
  browser_ = p.available;
  browserProgram_ = p.program;
  QFont f = weblabel->font();
  f.setUnderline(browser_);
  weblabel->setFont(f);
  weblabel->setAutoFillBackground(browser_);
  // Starts from the dialog's own palette each time, so the grey goes away again when a later
  // look-up finds no browser.
  QPalette pal = palette();
  if (browser_) pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  weblabel->setPalette(pal);
  if (browser_)
    weblabel->setCursor(Qt::PointingHandCursor);
  else
    weblabel->unsetCursor();
}

void TKvAboutBox::showEvent(QShowEvent* e) {
  FormShow();
  // Centres on the part of the screen left free by task bars: with 1920 by 1080 free and a box of
  // 300 by 200, (959, 539) less (149, 99) puts the corner at (810, 440).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

bool TKvAboutBox::eventFilter(QObject* watched, QEvent* e) {
  if (watched == weblabel && e->type() == QEvent::MouseButtonRelease) weblabelClick();
  return QDialog::eventFilter(watched, e);
}

void TKvAboutBox::weblabelClick() {
  if (!browser_) return;
  platform::DetachedProcess started;
  std::string error;
  // The address is taken from the label itself, so what opens is what the box shows; a failed
  // start is reported at once.
  if (!platform::StartDetachedProcess(browserProgram_, {weblabel->text().toStdString()}, platform::WorkingFolderForNames(),
                                      started, error)) {
    PushErrorText(error);
    ShowCollectedErrors();
  }
}

std::string GetBuildText() {
  const QString v = QCoreApplication::applicationVersion();
  // An unset version gives an empty text instead of a bare "Build: "; BuildQdwAboutBox hides its
  // Comments label on that.
  return v.isEmpty() ? std::string() : ConfigurationSays("Build: ", "Компилация: ") + platform::FromQString(v);
}

std::unique_ptr<TKvAboutBox> BuildAboutBox(std::string_view elementIdent) {
  // The windows name themselves in English; a Bulgarian box names them in Bulgarian.
  static const char* const kParts[][2] = {
      {"Main Editor", "Главен редактор"}, {"Pixel Editor", "Редактор на пиксели"}, {"Text editor", "Текстов редактор"}};
  std::string ident(elementIdent);
  // An ident that matches none of the English names goes through unchanged.
  for (const auto& [english, bulgarian] : kParts)
    if (ident == english) ident = ConfigurationSays(english, bulgarian);
  // Has to come before the construction below, which copies it into Label1.
  AboutElementIdent = CutText(ident);
  return std::make_unique<TKvAboutBox>(QApplication::activeWindow());
}

std::unique_ptr<TKvAboutBox> BuildAboutBoxFor(std::string_view productName, std::string_view elementIdent,
                                              std::string_view versionText) {
  auto box = BuildAboutBox(elementIdent);
  box->ProductName->setText(ToQString(productName));
  // The version text serves here as a possible window title: "Caption: Cabinets" gives "Cabinets",
  // while a text without the prefix leaves the title alone. The Version label gets the build text
  // in both cases. substr stops at the end of a shorter text, so no length check is needed.
  constexpr std::string_view kCaption = "Caption:";
  if (versionText.substr(0, kCaption.size()) == kCaption)
    box->setWindowTitle(ToQString(TrimText(versionText.substr(kCaption.size()))));
  box->Version->setText(ToQString(GetBuildText()));
  box->weblabel->setText(QLatin1String(kAboutWebAddress));
  return box;
}

std::unique_ptr<TKvAboutBox> BuildQdwAboutBox(std::string_view productName, std::string_view versionText) {
  auto box = std::make_unique<TKvAboutBox>(QApplication::activeWindow());
  box->setWindowTitle(QStringLiteral("About"));
  box->ProductName->setText(ToQString(productName));
  box->Version->setText(ToQString(versionText));
  box->Comments->setText(ToQString(GetBuildText()));
  box->Comments->setVisible(!box->Comments->text().isEmpty());
  // The constructor filled this from AboutElementIdent, which may still hold the ident of an
  // earlier box.
  box->Label1->hide();
  return box;
}

// The temporary owner lives to the end of the full expression, so the box exists until exec
// returns and is then destroyed.
void ShowAboutBox(std::string_view elementIdent) { BuildAboutBox(elementIdent)->exec(); }

void ShowAboutBoxFor(std::string_view productName, std::string_view elementIdent, std::string_view versionText) {
  BuildAboutBoxFor(productName, elementIdent, versionText)->exec();
}

void ShowQdwAboutBox(std::string_view productName, std::string_view versionText) {
  BuildQdwAboutBox(productName, versionText)->exec();
}

void InstallAboutBox() {
  AboutBoxHook = [](std::string_view ident) { ShowAboutBox(ident); };
}

}  // namespace kv
