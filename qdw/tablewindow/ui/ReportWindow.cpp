/*
 * Shows the progress of a running command in one shared report window, and asks for command lines
 * in a separate window with a history. ShowReportWindow makes the report window or reuses it, the
 * Report functions update it and do nothing without it, and CloseReportWindow deletes it. Some
 * updates also handle waiting messages, which is how a click on Cancel gets through during long
 * work; it only raises flags that the work has to notice. Such message handling may also remove
 * the window, so gReport is tested again after it. The command window is built, run and finished
 * in that order, with CommandHistory holding its lines between uses.
 */
#include "qdw/tablewindow/ui/ReportWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TailObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/ui/SaidText.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/TableWindowState.h"

namespace qdw {

// Oldest line first, so the highest index is the newest. Made on first use by the command window.
HardStack* CommandHistory = nullptr;

namespace {

// Null whenever there is no report window.
TForm7* gReport = nullptr;
// From ShowReportWindow to CloseReportWindow a command line runs, whatever it is: a
// program, a sort, a wait.
bool gCommandShown = false;

// The program stops before its next line.
void StopProgram() {
  // The flags are only raised here and nothing is interrupted; the window stays until the command
  // itself comes to its end.
  AbortFlag = 1;
  StopRequest = 1;
}

// Every road that would close or hide the window while its command runs stops the command
// as Cancel does, and the window stays to show it ending: a window gone while the work goes
// on leaves nothing to stop it with.
bool StopInsteadOfClosing(const TForm7* form) {
  // ProgramRunning is tested as well, so a running program still holds the window after
  // LetReportWindowClose has cleared gCommandShown.
  if (form != gReport || !(gCommandShown || ProgramRunning)) return false;
  StopProgram();
  return true;
}

QString ReportCaption(int n) { return platform::ToQString(CaptionText(n)); }

// Values outside 0 to 65535 become 0 instead of the nearest limit: -1 and 70000 both give 0, while
// 300 passes and is cut to 100 by the callers.
int32_t InRange(int32_t v) { return v < 0 || v > 65535 ? 0 : v; }

}  // namespace

TForm7::TForm7(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint) {
  setObjectName("TForm7");
  setWindowTitle(Said("QdW Report", "Отчет на QdW"));
  auto* v = new QVBoxLayout(this);
  Label4 = new QLabel(Said("Process Line", "Ред на процеса"), this);
  Label4->setObjectName("Label4");
  Label1 = new QLabel(Said("Command Line", "Команден ред"), this);
  Label1->setObjectName("Label1");
  Label1->setFixedWidth(360);
  v->addWidget(Label4);
  v->addWidget(Label1);
  auto* grid = new QGridLayout;
  Label2 = new QLabel(Said("Command:", "Команда:"), this);
  Label2->setObjectName("Label2");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  Label3 = new QLabel(Said("Process:", "Процес:"), this);
  Label3->setObjectName("Label3");
  ProgressBar2 = new QProgressBar(this);
  ProgressBar2->setObjectName("ProgressBar2");
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(ProgressBar1, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(ProgressBar2, 1, 1);
  v->addLayout(grid);
  auto* gauges = new QHBoxLayout;
  // The position in these arrays is what the update functions go by: 0 program nesting, 1 program
  // cache, 2 call stack, 3 global variables, 4 request queue. The object names below do not follow
  // that order; Gauges[0] is ProgressBar5.
  const QString kNames[5] = {Said("lev:", "ниво:"), Said("cash:", "кеш:"), Said("sub:", "подпр:"),
                             Said("var:", "пром:"), Said("net:", "мрежа:")};
  static const char* const kBars[5] = {"ProgressBar5", "ProgressBar3", "ProgressBar4", "ProgressBar6", "ProgressBar7"};
  for (int i = 0; i < 5; ++i) {
    GaugeLabels[i] = new QLabel(kNames[i], this);
    GaugeLabels[i]->setObjectName(QString("StaticText%1").arg(i + 1));
    Gauges[i] = new QProgressBar(this);
    Gauges[i]->setObjectName(kBars[i]);
    Gauges[i]->setTextVisible(false);
    Gauges[i]->setMaximumWidth(50);
    gauges->addWidget(GaugeLabels[i]);
    gauges->addWidget(Gauges[i]);
  }
  v->addLayout(gauges);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(Said("Cancel", "Отказ"), this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(Said("Stop", "Спри"), this);
  Button2->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  v->addLayout(buttons);
  // Every bar counts in percent, as SetGaugePosition and the progress functions assume.
  for (QProgressBar* b : {ProgressBar1, ProgressBar2}) b->setRange(0, 100);
  for (QProgressBar* b : Gauges) b->setRange(0, 100);
  // Cancel stops a program before its next line and a single command between its chunks.
  connect(Button1, &QPushButton::clicked, this, [] { StopProgram(); });
  // Asks for the remote queue to be purged even when no program is running. ShowReportWindow shows
  // this button only if requests are waiting.
  connect(Button2, &QPushButton::clicked, this, [] {
    PurgeRemoteQueue = 1;
    if (ProgramRunning) StopProgram();
  });
}

void TForm7::closeEvent(QCloseEvent* e) {
  if (StopInsteadOfClosing(this)) {
    e->ignore();
    return;
  }
  e->accept();
}

// Escape reaches a dialog through reject and not through closeEvent, so both need the same guard.
void TForm7::reject() {
  if (!StopInsteadOfClosing(this)) QDialog::reject();
}

TForm7* ReportWindow() { return gReport; }

// Replaces the built-in texts of the constructor with the captions of the language in use; widgets
// not named here keep the built-in ones.
void SetReportWindowTexts() {
  if (!gReport) return;
  gReport->setWindowTitle(ReportCaption(22));
  gReport->Label2->setText(ReportCaption(304));
  gReport->Label3->setText(ReportCaption(124));
  gReport->Button1->setText(ReportCaption(199));
}

// A disabled window takes no clicks, and then Cancel could not stop the command.
void KeepReportWindowLive() {
  if (gReport && gReport->isVisible()) gReport->setEnabled(true);
}

void ShowReportWindow(const std::string& commandLine) {
  if (!gReport) {
    gReport = new TForm7(QApplication::activeWindow());
    // Without a screen nobody sees it: it keeps its state for the run, never painted.
    if (QGuiApplication::platformName() == "offscreen") {
      gReport->setAttribute(Qt::WA_DontShowOnScreen);
      gReport->setUpdatesEnabled(false);
    }
  }
  SetReportWindowTexts();
  gReport->Label1->clear();
  gReport->Label4->setText(platform::ToQString(commandLine));
  // Decided once per showing: requests that arrive later move the gauge but do not make it
  // visible.
  const bool net = RequestQueue && RequestQueue->count > 0;
  gReport->GaugeLabels[4]->setVisible(net);
  gReport->Gauges[4]->setVisible(net);
  gReport->Button2->setVisible(net);
  // Set before the window appears, so that even the earliest attempt to close it counts as a stop.
  gCommandShown = true;
  gReport->show();
  // Paints at once, because the caller may start long work without returning to the event loop.
  gReport->repaint();
}

namespace {

// Programs report on every line; painting and handling messages for each would cost the
// line many times over. They are done a few times a second, and at once after a pause.
bool Due(QElapsedTimer& since) {
  // The first call finds the timer not started and passes. With calls at 0, 20, 49 and 60 ms,
  // those at 0 and 60 pass, and the next can pass from 110 on. Each caller keeps its own timer, so
  // one kind of report does not hold back another.
  if (since.isValid() && since.elapsed() < 50) return false;
  since.restart();
  return true;
}

}  // namespace

// The text is set on every call; only the message handling is limited. Once a run error is set no
// messages are handled here.
void ReportStatusText(const std::string& text) {
  if (!gReport) return;
  gReport->Label1->setText(platform::ToQString(text));
  gReport->Label1->update();
  static QElapsedTimer sinceMessages;
  if (IsRunErrorSet() || !Due(sinceMessages)) return;
  QApplication::processEvents();
  // The messages just handled may have closed the window, hence the new test. Taking the focus
  // sends keys such as Escape to this window during a program.
  if (gReport && ProgramRunning && gReport->isVisible() && !gReport->hasFocus()) gReport->setFocus();
}

// Unlike ReportProcessProgress this is not limited in time, so each call repaints the bar and
// handles messages.
void ReportCommandProgress(int32_t value) {
  value = InRange(value);
  if (!gReport) return;
  gReport->ProgressBar1->setValue(std::min(value, 100));
  gReport->ProgressBar1->repaint();
  UpdateReportGauges();
  // With more than 40 requests waiting, messages get an extra turn before the queue gauge is read.
  if (RequestQueue && RequestQueue->count > 40) QApplication::processEvents();
  if (gReport && RequestQueue && RequestQueue->count > 0)
    SetGaugePosition(gReport->Gauges[4], RequestQueue->count, RequestQueue->capacity);
  QApplication::processEvents();
}

void ReportProcessProgress(int32_t value) {
  value = InRange(value);
  if (!gReport) return;
  // A bar paints itself at once when its value changes. Handling messages here lets a
  // program that never touches a table still be cancelled or closed.
  static QElapsedTimer sinceProgress;
  // A value that comes too soon after the last one shown is dropped, not kept for later.
  if (!Due(sinceProgress)) return;
  gReport->ProgressBar2->setValue(std::min(value, 100));
  UpdateReportGauges();
  QApplication::processEvents();
}

// A line starting with "&&" sets the window title instead of the process line: "&&Sorting" gives
// the title "Sorting".
void ReportProcessLine(const std::string& text) {
  if (!gReport) return;
  if (text.rfind("&&", 0) == 0)
    gReport->setWindowTitle(platform::ToQString(TrimBlanks(std::string_view(text).substr(2))));
  else
    gReport->Label4->setText(platform::ToQString(text));
  UpdateReportGauges();
  gReport->Label4->repaint();
}

void SetGaugePosition(QProgressBar* bar, int32_t value, int32_t maximum) {
  if (!bar) return;
  // Multiplied in 64 bits, since a value of 30000000 times 100 would not fit in 32. The division
  // rounds down, so 3 of 8 shows 37, and a maximum of zero or less shows 0.
  const int64_t p = maximum > 0 ? static_cast<int64_t>(value) * 100 / maximum : 0;
  bar->setValue(static_cast<int>(std::clamp<int64_t>(p, 0, 100)));
  bar->update();
}

// The call stack and the variables may not exist yet; their gauges then stay where they were.
void UpdateReportGauges() {
  if (!gReport) return;
  SetGaugePosition(gReport->Gauges[0], ProgramNesting, kMaxProgramDepth);
  SetGaugePosition(gReport->Gauges[1], ProgramCacheCount, kProgramCacheCapacity);
  if (CallStack) SetGaugePosition(gReport->Gauges[2], CallStack->count, CallStack->capacity);
  if (GlobalVariables) SetGaugePosition(gReport->Gauges[3], GlobalVariables->count, GlobalVariables->capacity);
}

// The window stays open, but closing it no longer counts as a stop unless a program is running.
void LetReportWindowClose() { gCommandShown = false; }

// Deletes at once, not later through the event loop, so a pointer taken from ReportWindow must not
// be used after this call.
void CloseReportWindow() {
  gCommandShown = false;
  if (!gReport) return;
  gReport->hide();
  delete gReport;
  gReport = nullptr;
}

// ---- Command window ----------------------------------------------------------------

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm5");
  setWindowTitle(Said("Qd command window", "Команден прозорец на Qd"));
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(Said("command:", "команда:"), this);
  Label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  // The box must not add lines by itself; the Ok handler keeps the order and removes duplicates.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setMinimumWidth(420);
  v->addWidget(Label1);
  v->addWidget(ComboBox1);
  auto* h = new QHBoxLayout;
  Button1 = new QPushButton(Said("O&k", "&ОК"), this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(Said("&Cancel", "&Отказ"), this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(Said("&browse", "&избор"), this);
  Button3->setObjectName("Button3");
  HelpBtn = new QPushButton(Said("Help", "Помощ"), this);
  HelpBtn->setObjectName("HelpBtn");
  // Without this, Enter would press whichever button has the focus instead of Ok.
  for (QPushButton* b : {Button1, Button2, Button3, HelpBtn}) {
    b->setAutoDefault(false);
    h->addWidget(b);
  }
  // Only mode 1 of BuildCommandWindow shows this button again.
  Button3->hide();
  v->addLayout(h);
  // Ok on an empty line opens the file choice and leaves the window open, so a chosen file still
  // needs a second Ok. Otherwise the line moves to the top: with A, B, C in the list, entering C
  // gives C, A, B.
  connect(Button1, &QPushButton::clicked, this, [this] {
    const QString text = ComboBox1->currentText().trimmed();
    if (text.isEmpty()) {
      Browse();
      return;
    }
    okPressed = true;
    // The text was copied beforehand, because removing an item can change what the edit line
    // shows.
    const int i = ComboBox1->findText(text);
    if (i >= 0) ComboBox1->removeItem(i);
    ComboBox1->insertItem(0, text);
    ComboBox1->setCurrentIndex(0);
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, [this] { Browse(); });
  connect(HelpBtn, &QPushButton::clicked, this, [] {
    ShowHelpTopic(InterfaceLanguage == 1 ? "QdWCommandsHelpE.txt" : "QdWCommandsHelpL.txt", "");
    ShowPendingErrors();  // a missing help file or viewer
  });
  // Enter anywhere is Ok, Escape is Cancel.
  Button1->setDefault(true);
}

// A cancelled choice leaves the typed line as it was.
void TForm5::Browse() {
  const QString file = QFileDialog::getOpenFileName(this, windowTitle(), QString(), platform::ToQString(FileFilterList({FileKind::kPrograms})));
  if (!file.isEmpty()) ComboBox1->setEditText(file);
}

// The caller owns the window and must pass it to FinishCommandWindow, which deletes it and, after
// mode 1, refills the history emptied here.
TForm5* BuildCommandWindow(const std::string& prompt, const std::string& command, int32_t mode) {
  auto* f = new TForm5(QApplication::activeWindow());
  f->ComboBox1->setEditText(platform::ToQString(command));
  if (mode == 1) {
    f->Button3->show();
    f->setWindowTitle(ReportCaption(104).remove('&'));
    f->Label1->setText(ReportCaption(22));
    f->Button1->setText(ReportCaption(197));
    f->Button2->setText(ReportCaption(199));
    f->Button3->setText(ReportCaption(203));
    f->HelpBtn->setText(ReportCaption(108).remove('&'));
    if (!CommandHistory) CommandHistory = NewHardStack(32, 256);
    // Newest first; the stack is filled again when the window closes.
    for (int i = CommandHistory->count - 1; i >= 0; --i)
      f->ComboBox1->addItem(platform::ToQString(HardStackTextAt(*CommandHistory, i)));
    HardStackClear(*CommandHistory);
    // Set a second time, because the first item added to an empty box takes over the edit line.
    f->ComboBox1->setEditText(platform::ToQString(command));
  }
  // The prompt replaces the label text in every mode, including the caption set for mode 1.
  f->Label1->setText(platform::ToQString(prompt));
  // The last line is offered selected: what is typed replaces it.
  f->ComboBox1->lineEdit()->selectAll();
  return f;
}

// The command is written back even after Cancel, so the caller has to go by accepted. The form is
// gone on return.
void FinishCommandWindow(TForm5* form, std::string& command, bool& accepted) {
  command = ShortText(platform::FromQString(form->ComboBox1->currentText()));
  accepted = form->okPressed;
  if (!CommandHistory) CommandHistory = NewHardStack(32, 256);
  HardStackClear(*CommandHistory);
  // The list is newest first, so a full history loses its oldest lines: of 40 lines with a
  // capacity of 32, items 32 to 39 are dropped. Pushing from the last kept item up to item 0
  // leaves the newest on top, as BuildCommandWindow expects.
  const int n = std::min(form->ComboBox1->count(), static_cast<int>(CommandHistory->capacity));
  for (int i = n - 1; i >= 0; --i)
    HardStackPushText(*CommandHistory, platform::FromQString(form->ComboBox1->itemText(i)));
  delete form;
}

// Waits in exec until the window closes; both Ok and Cancel then go through FinishCommandWindow.
void RunCommandWindow(const std::string& prompt, std::string& command, bool& accepted, int32_t mode) {
  TForm5* f = BuildCommandWindow(prompt, command, mode);
  f->exec();
  FinishCommandWindow(f, command, accepted);
}

}  // namespace qdw
