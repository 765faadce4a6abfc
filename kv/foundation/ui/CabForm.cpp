/*
 * Puts a window over a CabTransporter, which does the work, and the global CabSettings, which
 * holds the mode, names and folders. A button handler asks for names through one of the
 * replaceable choose functions where it needs them, changes the settings or calls the transporter,
 * and then has the list and the controls redrawn from that state, so the widgets hold almost
 * nothing of their own. The transporter talks back through callbacks set in the form's
 * constructor. ShowCabTransporter wraps a session: settings are reset and read before the form is
 * built, and saved after it closes.
 */
#include "kv/foundation/ui/CabForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/archives/CabEngine.h"
#include "kv/foundation/ui/AboutBox.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/FormTexts.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"

namespace kv {

using platform::FromQString;
using platform::ToQString;

namespace {

constexpr char kSettingsFile[] = "DATA.INI";

// An empty folder stands for the current one, so a dialog can be opened before any folder has been
// remembered.
QString NativeFolder(const std::string& folder) {
  return QString::fromStdString(platform::ResolvePath(folder.empty() ? std::string(".") : folder));
}

// Names picked in Qt dialogs are native; they pass through here before they reach CabSettings or
// the transporter.
std::string SuiteName(const QString& native) { return platform::NativeToSuiteName(native.toStdString()); }

// Keeps the closing separator: "C:\Cab\a.txt" gives "C:\Cab\". A name without a separator gives an
// empty text, which NativeFolder later reads as the current folder.
std::string FolderOf(const std::string& name) {
  const size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

}  // namespace

TOKSelfExtractDlg::TOKSelfExtractDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OKSelfExtractDlg"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(255);
    e->setMinimumWidth(ScaleSize(320));
    return e;
  };
  LabeledEdit1 = edit("LabeledEdit1");
  LabeledEdit2 = edit("LabeledEdit2");
  LabeledEdit3 = edit("LabeledEdit3");
  OKBtn = new QPushButton(QStringLiteral("Ok"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  const char* captions[] = {"Window Title: ", "Introduction Label: ", "Default Pat to Extract Files: "};
  QLineEdit* edits[] = {LabeledEdit1, LabeledEdit2, LabeledEdit3};
  // Captions and fields are paired by index, so both arrays must keep the same order.
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(QLatin1String(captions[i]), this);
    l->setBuddy(edits[i]);
    layout->addWidget(l);
    layout->addWidget(edits[i]);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The options go in as the starting texts and are written back together after Ok; on Cancel, or
// when the window is closed, o is left as it was.
bool AskSelfExtractOptions(const std::string& caption, const std::string& prompt, SelfExtractOptions& o) {
  TOKSelfExtractDlg dlg(QApplication::activeWindow());
  dlg.setWindowTitle(ToQString(caption));
  dlg.Label1->setText(ToQString(prompt));
  dlg.LabeledEdit1->setText(ToQString(o.title));
  dlg.LabeledEdit2->setText(ToQString(o.label));
  dlg.LabeledEdit3->setText(ToQString(o.defaultPath));
  if (dlg.exec() != QDialog::Accepted) return false;
  o.title = FromQString(dlg.LabeledEdit1->text());
  o.label = FromQString(dlg.LabeledEdit2->text());
  o.defaultPath = FromQString(dlg.LabeledEdit3->text());
  return true;
}

TKvCabForm::TKvCabForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvCabForm"));
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  auto button = [this](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the folder field would
    // then press one of them.
    b->setAutoDefault(false);
    return b;
  };
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ListBox1->setMinimumSize(ScaleSize(440), ScaleSize(220));
  // An item view receives its mouse events on the viewport, so a filter on the list itself would
  // miss the right clicks.
  ListBox1->viewport()->installEventFilter(this);
  Label1 = label("Label1");
  Label2 = label("Label2");
  Label3 = label("Label3");
  Label4 = label("Label4");
  Label4->setText(QStringLiteral("KvB"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  StartBtn = button("StartBtn");
  ModeBtn = button("ModeBtn");
  SelectBtn = button("SelectBtn");
  DestBtn = button("DestBtn");
  DelBtn = button("DelBtn");
  AbBtn = button("AbBtn");
  LoadSettingsBtn = button("LoadSettingsBtn");
  LoadSettingsBtn->setText(FormText(248, "Load"));
  SaveSettingsBtn = button("SaveSettingsBtn");
  SaveSettingsBtn->setText(FormText(75, "Save"));
  LabeledEdit1Label = label("LabeledEdit1Label");
  LabeledEdit1 = new QLineEdit(this);
  LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
  LabeledEdit1Label->setBuddy(LabeledEdit1);

  auto* top = new QHBoxLayout;
  top->addWidget(Label3, 1);
  top->addWidget(Label4);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {StartBtn, ModeBtn, DestBtn, SelectBtn, DelBtn}) side->addWidget(b);
  side->addStretch(1);
  for (QPushButton* b : {LoadSettingsBtn, SaveSettingsBtn, AbBtn}) side->addWidget(b);
  auto* middle = new QHBoxLayout;
  middle->addWidget(ListBox1, 1);
  middle->addLayout(side);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label1, 1);
  bottom->addWidget(Label2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(LabeledEdit1Label);
  layout->addWidget(LabeledEdit1);
  layout->addWidget(ProgressBar1);
  layout->addLayout(bottom);

  connect(StartBtn, &QPushButton::clicked, this, &TKvCabForm::StartBtnClick);
  connect(ModeBtn, &QPushButton::clicked, this, &TKvCabForm::ModeBtnClick);
  connect(SelectBtn, &QPushButton::clicked, this, &TKvCabForm::SelectBtnClick);
  connect(DestBtn, &QPushButton::clicked, this, &TKvCabForm::DestBtnClick);
  connect(DelBtn, &QPushButton::clicked, this, &TKvCabForm::DelBtnClick);
  connect(AbBtn, &QPushButton::clicked, this, &TKvCabForm::AbBtnClick);
  connect(LoadSettingsBtn, &QPushButton::clicked, this, &TKvCabForm::LoadSettingsBtnClick);
  connect(SaveSettingsBtn, &QPushButton::clicked, this, &TKvCabForm::SaveSettingsBtnClick);
  // The Delete button depends on the selection, so a change of it needs a refresh.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { UpdateCabForm(); });
  // textEdited reports typing but not setText, so the text that UpdateCabForm writes into the
  // field does not come back here as a new outputPath.
  connect(LabeledEdit1, &QLineEdit::textEdited, this, [this](const QString& t) {
    CabSettings.outputPath = FromQString(t);
    UpdateCabForm();
  });

  // These callbacks capture the form. The transporter is a member, so it does not outlive what
  // they point to.
  transporter.showMessage = [this](const std::string& text) {
    QMessageBox::warning(this, windowTitle(), ToQString(text));
  };
  transporter.askOptions = AskSelfExtractOptions;
  transporter.showProgress = [this](int64_t value, int64_t maximum) {
    // The bar counts in kilobytes so that sizes past 2 GB still fit.
    const int scale = maximum > INT32_MAX ? 1024 : 1;
    // The lower limit of 1 matters because QProgressBar shows a range of 0 to 0 as a busy
    // indicator. A maximum of 3221225472 is divided by 1024 and becomes 3145728, which fits an
    // int.
    ProgressBar1->setRange(0, static_cast<int>(std::max<int64_t>(maximum / scale, 1)));
    // Capped at the maximum because QProgressBar ignores a value outside its range, which would
    // leave the bar where it was.
    ProgressBar1->setValue(static_cast<int>(std::min(value, maximum) / scale));
    // Lets the window repaint during long work. User input is held back meanwhile, so a click
    // cannot start a second job or close the form under the running one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };

  chooseFilesToAdd = [this](const std::string& folder) {
    std::vector<std::string> names;
    // A cancelled dialog returns no files, so the result is then an empty vector.
    for (const QString& f : QFileDialog::getOpenFileNames(this, ToQString(CabText(364)), NativeFolder(folder)))
      names.push_back(SuiteName(f));
    return names;
  };
  chooseExportTarget = [this](const std::string& folder, const std::string& name) {
    QString filter;
    // Qt separates filters with ";;". The order of the codes is the order in which the user sees
    // them.
    for (int code : {19, 24, 23, 25}) filter += (filter.isEmpty() ? QString() : QStringLiteral(";;")) + QtFileFilter(MakeFileTypeFilter(code, false));
    // Proposes just the file name in the given folder: "C:\Out\a.cab" gives "a.cab". When no
    // separator is found, npos + 1 wraps to 0 and the whole name is kept.
    const QString start = NativeFolder(folder) + QLatin1Char('/') + ToQString(name.substr(name.find_last_of("\\/:") + 1));
    const QString f = platform::GetSaveFileName(this, ToQString(CabText(359)), start, filter);
    return f.isEmpty() ? std::string() : SuiteName(f);
  };
  chooseImportCabinet = [this](const std::string& folder) {
    const QString f = QFileDialog::getOpenFileName(this, ToQString(CabText(360)), NativeFolder(folder),
                                                   QtFileFilter(MakeFileTypeFilter(19, true)));
    return f.isEmpty() ? std::string() : SuiteName(f);
  };
  chooseSettingsFile = [this](bool save) {
    const QString filter = QtFileFilter(MakeFileTypeFilter(26, true));
    const QString f = save ? platform::GetSaveFileName(this, QString(), NativeFolder("."), filter)
                           : QFileDialog::getOpenFileName(this, QString(), NativeFolder("."), filter);
    return f.isEmpty() ? std::string() : SuiteName(f);
  };
  // Captions, enabled states and the controls shown for the mode come from here, so CabSettings
  // should be loaded before a form is constructed.
  UpdateCabForm();
}

// Row n of the list box is entry n of transporter.list; DelBtnClick relies on that. Clearing also
// drops the selection, which is why the callers refresh the controls afterwards.
void TKvCabForm::FillList() {
  ListBox1->clear();
  for (const auto& line : transporter.list) ListBox1->addItem(ToQString(line));
}

void TKvCabForm::UpdateCabForm() {
  // Changing widgets below can emit signals that lead back here; the flag turns such a nested call
  // into a no-op. It is reset at the end, so an early return added in between would freeze the
  // window's state.
  if (updating_) return;
  updating_ = true;
  const auto& s = CabSettings;
  const bool exporting = s.mode == kCabModeExport;
  ModeBtn->setText(ToQString(CabText(exporting ? 354 : 355)));
  StartBtn->setText(ToQString(CabText(356)));
  DestBtn->setText(ToQString(CabText(exporting ? 359 : 360)));
  DelBtn->setText(ToQString(CabText(363)));
  SelectBtn->setText(ToQString(CabText(364)));
  AbBtn->setText(ToQString(CabText(367)));
  AbBtn->setVisible(s.aboutButton);
  LabeledEdit1Label->setText(ToQString(CabText(362)));
  Label2->setText(QStringLiteral("%1/%2").arg(AllocationCounter).arg(MemoryCounter));
  if (exporting) {
    // A program target takes precedence over the export cabinet; the plain title appears when both
    // are empty.
    const std::string target = !s.programTarget.empty() ? s.programTarget : s.exportCabinet;
    setWindowTitle(ToQString(!target.empty() ? target : s.title));
    LabeledEdit1->hide();
    LabeledEdit1Label->hide();
    SelectBtn->show();
    DelBtn->show();
    // Files can be added once a target has been chosen, and not while a job runs.
    SelectBtn->setEnabled(!s.exportCabinet.empty() && !s.busy);
    Label3->setText(ToQString(CabText(357) + " \"" + target + "\""));
    // Count, word, total size and cabinet size in brackets: 3 entries of 5000 in all with a
    // cabinet size of 1200 read as "3", text 365, "5000 (1200)".
    Label1->setText(ToQString(std::to_string(transporter.list.size()) + " " + CabText(365) + " " +
                              std::to_string(transporter.totalSize) + " (" + std::to_string(transporter.cabinetSize) +
                              ")"));
    StartBtn->setEnabled(!transporter.list.empty() && !s.exportCabinet.empty() && !s.busy);
    DelBtn->setEnabled(!ListBox1->selectedItems().isEmpty() && !s.busy);
    Label4->hide();
  } else {
    setWindowTitle(ToQString(!s.importCabinet.empty() ? s.importCabinet : s.title));
    SelectBtn->hide();
    DelBtn->hide();
    Label3->setText(ToQString(CabText(358) + " \"" + s.importCabinet + "\""));
    LabeledEdit1->show();
    LabeledEdit1Label->show();
    const std::string shown = s.outputPath.empty() ? std::string("C:\\Buf\\") : s.outputPath;
    // Compared first because setText moves the cursor to the end, which would disturb a user
    // typing in the middle of the path.
    if (FromQString(LabeledEdit1->text()) != shown) LabeledEdit1->setText(ToQString(shown));
    LabeledEdit1->setEnabled(!s.importCabinet.empty());
    Label1->setText(ToQString(std::to_string(transporter.list.size()) + " " + CabText(365) + " " +
                              std::to_string(transporter.totalSize) + " (" + std::to_string(transporter.cabinetSize) +
                              ")"));
    // The cabinet and the output folder are looked up on disk at each refresh. A folder created
    // elsewhere is therefore noticed at the next refresh, not at once.
    StartBtn->setEnabled(!s.busy && !s.importCabinet.empty() && platform::FileExists(s.importCabinet) &&
                         !s.outputPath.empty() && platform::FolderExists(s.outputPath));
    Label4->setVisible(CabSetIdRead == kBagSetId && !transporter.list.empty());
  }
  DestBtn->setEnabled(!s.busy);
  ModeBtn->setEnabled(!s.busy);
  updating_ = false;
}

void TKvCabForm::StartBtnClick() {
  if (CabSettings.mode == kCabModeExport) {
    transporter.BuildSelfExtractor();
  } else if (transporter.ExtractToPath(false)) {
    // After a successful extraction the bar is filled to the end, wherever the last progress
    // report left it.
    ProgressBar1->setValue(ProgressBar1->maximum());
  }
  UpdateCabForm();
}

void TKvCabForm::ModeBtnClick() {
  CabSettings.mode = CabSettings.mode == kCabModeExport ? kCabModeImport : kCabModeExport;
  // The list and both sizes belong to the mode being left. The cabinet names stay in CabSettings,
  // so switching back shows the earlier name again with an empty list.
  transporter.list.clear();
  transporter.totalSize = 0;
  transporter.cabinetSize = 0;
  FillList();
  UpdateCabForm();
}

void TKvCabForm::SelectBtnClick() {
  const auto names = chooseFilesToAdd(CabSettings.inputFolder);
  for (const auto& n : names) transporter.AddFile(n);
  // The folder is remembered from the first name for the next dialog; a cancelled dialog leaves
  // the remembered one alone.
  if (!names.empty()) CabSettings.inputFolder = FolderOf(names.front());
  FillList();
  UpdateCabForm();
}

void TKvCabForm::DestBtnClick() {
  auto& s = CabSettings;
  if (s.mode == kCabModeExport) {
    const std::string name = chooseExportTarget(s.lastFolder, s.exportCabinet);
    // Cancelling returns before any setting or list has been touched.
    if (name.empty()) return;
    transporter.ChooseExportTarget(name);
  } else {
    const std::string name = chooseImportCabinet(s.lastFolder);
    if (name.empty()) return;
    // A name typed without an extension gets the one of file type 19, the type the dialog filters
    // for.
    s.importCabinet = SplitFileName(name).ext.empty() ? ApplyFileExtension(name, FileTypeExtension(19), false) : name;
    s.lastFolder = FolderOf(name);
    // Passes true where StartBtnClick passes false; the list is then refilled from what this call
    // leaves in the transporter.
    transporter.ExtractToPath(true);
  }
  FillList();
  UpdateCabForm();
}

void TKvCabForm::DelBtnClick() {
  std::vector<int> rows;
  // Row numbers are copied out before anything is removed, because the model indexes do not
  // survive FillList. They come in selection order, not necessarily ascending.
  for (const QModelIndex& i : ListBox1->selectionModel()->selectedRows()) rows.push_back(i.row());
  transporter.RemoveAt(rows);
  FillList();
  UpdateCabForm();
}

// The version text has no "Caption:" prefix, so BuildAboutBoxFor keeps the default window title
// and shows the build text as the version.
void TKvCabForm::AbBtnClick() { ShowAboutBoxFor(CabSettings.title, CabText(368), "ver 3.0 2005"); }

void TKvCabForm::LoadSettingsBtnClick() {
  const std::string name = chooseSettingsFile(false);
  if (name.empty()) return;
  LoadCabSettings(name);
  UpdateCabForm();
}

void TKvCabForm::SaveSettingsBtnClick() {
  const std::string name = chooseSettingsFile(true);
  if (name.empty()) return;
  // Zero means the file was written; another value is turned into a message for the user.
  if (const int io = SaveCabSettings(name); io != 0)
    transporter.showMessage(WriteErrorText(name, io));
}

bool TKvCabForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ListBox1->viewport() && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    ListBox1->clearSelection();
    // The press is swallowed, so the list does not go on to select the row under the pointer that
    // was just cleared.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void ShowCabTransporter() {
  // CabSettings is global and may hold values from an earlier session, so it is reset first. The
  // file is read before the form is constructed, because the constructor already draws from the
  // settings.
  ResetCabSettings();
  CabSettings.aboutButton = false;
  CabSettings.interactive = true;
  LoadCabSettings(kSettingsFile);
  TKvCabForm form(QApplication::activeWindow());
  form.exec();
  // Closing keeps the settings where they were read: a failure is said, not dropped.
  if (const std::string name = CabSettings.settingsFileName; !name.empty())
    if (const int io = SaveCabSettings(name); io != 0) ShowMessageWindow("Kv", WriteErrorText(name, io));
  CabSettings.interactive = false;
}

}  // namespace kv
