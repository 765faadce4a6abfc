#include "kv/language/ui/RunMonitorForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunStop.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "platform/qt/QtText.h"
#include "kv/foundation/ui/FormTexts.h"

namespace kv {

namespace {

constexpr int kCancelText = 13;
constexpr int kCommandText = 250;
constexpr int kProcessText = 369;

QProgressBar* Bar(QWidget* parent, const char* name) {
  auto* b = new QProgressBar(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setRange(0, 100);
  b->setValue(0);
  b->setTextVisible(false);
  b->setFixedHeight(12);
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

TKvForm7::TKvForm7(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvForm7"));
  setWindowTitle(QStringLiteral("Kv Report"));
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);

  Label4 = Label(this, "Label4", QStringLiteral("Process Line"));
  Label1 = Label(this, "Label1", QStringLiteral("Command Line"));
  Label2 = Label(this, "Label2", FormText(kCommandText, "Command:"));
  Label3 = Label(this, "Label3", FormText(kProcessText, "Process:"));
  Label4->setMinimumWidth(320);
  ProgressBar1 = Bar(this, "ProgressBar1");
  ProgressBar2 = Bar(this, "ProgressBar2");
  ProgressBar3 = Bar(this, "ProgressBar3");
  ProgressBar4 = Bar(this, "ProgressBar4");
  ProgressBar5 = Bar(this, "ProgressBar5");
  ProgressBar6 = Bar(this, "ProgressBar6");
  ProgressBar7 = Bar(this, "ProgressBar7");
  NetLabel = Label(this, "NetLabel", Said("net:", "мрежа:"));
  Button1 = new QPushButton(FormText(kCancelText, "Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Stop"), this);
  Button2->setObjectName(QStringLiteral("Button2"));

  auto* grid = new QGridLayout;
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(ProgressBar1, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(ProgressBar2, 1, 1);
  auto* gauges = new QGridLayout;
  const std::pair<QString, QProgressBar*> gaugeRows[] = {{Said("lev:", "ниво:"), ProgressBar5},
                                                        {Said("cash:", "кеш:"), ProgressBar3},
                                                        {Said("sub:", "подпр:"), ProgressBar4},
                                                        {Said("var:", "пром:"), ProgressBar6}};
  int column = 0;
  for (const auto& [text, bar] : gaugeRows) {
    gauges->addWidget(new QLabel(text, this), 0, column++);
    bar->setFixedWidth(50);
    gauges->addWidget(bar, 0, column++);
  }
  gauges->addWidget(NetLabel, 0, column++);
  gauges->addWidget(ProgressBar7, 0, column++);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label4);
  layout->addWidget(Label1);
  layout->addLayout(grid);
  layout->addLayout(gauges);
  layout->addLayout(buttons);
  ProgressBar7->hide();
  NetLabel->hide();
  Button2->hide();
  Button1->setDefault(true);
  Button1->setFocus();
  connect(Button1, &QPushButton::clicked, this, [] {
    RunMonitorCancel();
    CloseTheRunsDialogs();
  });
  connect(Button2, &QPushButton::clicked, this, [] {
    RunMonitorStop();
    CloseTheRunsDialogs();
  });
}

void TKvForm7::ShowState(const RunMonitorState& s) {
  setWindowTitle(platform::ToQString(s.caption));
  Label4->setText(platform::ToQString(s.message));
  Label1->setText(platform::ToQString(s.note));
  ProgressBar1->setValue(s.progress1);
  ProgressBar2->setValue(s.progress2);
  ProgressBar3->setValue(s.cacheGauge);
  ProgressBar4->setValue(s.subGauge);
  ProgressBar5->setValue(s.levelGauge);
  ProgressBar6->setValue(s.varGauge);
  if (isVisible()) repaint();
}

void TKvForm7::SetMonitorVisible(bool visible) { setVisible(visible); }

void TKvForm7::ProcessPending() { QCoreApplication::processEvents(); }

void TKvForm7::closeEvent(QCloseEvent* event) {
  if (RunMonitorMayClose()) return event->accept();
  event->ignore();
  CloseTheRunsDialogs();
}

void TKvForm7::reject() {
  // Escape is Cancel.
  RunMonitorCancel();
  CloseTheRunsDialogs();
}

namespace {

void LetPendingEventsIn() { QCoreApplication::processEvents(); }

// The monitor of the run, while it has one.
QPointer<TKvForm7> TheMonitorForm;

// The window of one run. Over a modal window (the program editor, a dialog form whose
// button runs a routine) the monitor is that window's child, or the modal window would
// keep its Cancel from being clicked; should that window go first, the monitor went
// with it.
class MonitorWindow : public RunMonitorView {
 public:
  MonitorWindow() : form_(new TKvForm7(QApplication::activeModalWidget())) { TheMonitorForm = form_; }
  ~MonitorWindow() override { delete form_.data(); }
  void ShowState(const RunMonitorState& state) override {
    if (form_) form_->ShowState(state);
  }
  void SetMonitorVisible(bool visible) override {
    if (form_) form_->SetMonitorVisible(visible);
  }
  void ProcessPending() override { LetPendingEventsIn(); }

 private:
  QPointer<TKvForm7> form_;
};

// The stop key anywhere in Kv while a program runs: Ctrl+Break, which comes as the Pause
// key (alone it does the same). The modal windows the program opened since it started
// (a dialog form, a message, a chooser) close as cancelled, so that the program reaches
// its next statement.
// X11 and Wayland give Ctrl+Pause as the keysym Break, for which Qt has no key code.
constexpr quint32 kBreakKeysym = 0xff6b;

bool IsBreakKey(const QKeyEvent& k) {
  return k.key() == Qt::Key_Pause || k.key() == Qt::Key_Cancel || k.nativeVirtualKey() == kBreakKeysym;
}

// A modal window the program opens would shut out the monitor it opened before; as the
// newest modal window's transient the monitor takes its clicks over all of them.
class RunStopKeys : public QObject {
 public:
  using QObject::QObject;

  void CloseOpenedDialogs() {
    // The newest first: each returns to the one that opened it.
    const std::vector<QPointer<QDialog>> opened = std::move(opened_);
    opened_.clear();
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
      if (*it && (*it)->isVisible()) (*it)->reject();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && ProgramRunning) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isWindow() && dialog->isModal() && !qobject_cast<TKvForm7*>(dialog)) {
        opened_.push_back(dialog);
        KeepTheMonitorReachable(nullptr);
      }
    } else if (e->type() == QEvent::Hide && !opened_.empty() && watched->isWidgetType()) {
      if (static_cast<QWidget*>(watched)->isWindow()) KeepTheMonitorReachable(watched);
    } else if (e->type() == QEvent::KeyPress && (ProgramRunning || ScriptRunning)) {
      if (IsBreakKey(*static_cast<QKeyEvent*>(e))) {
        RequestRunStop();
        CloseOpenedDialogs();
        return true;
      }
    }
    if (!ProgramRunning && !opened_.empty()) opened_.clear();
    return QObject::eventFilter(watched, e);
  }

 private:
  // Over the newest of the program's modal windows still up but `going`, else where it
  // was made.
  void KeepTheMonitorReachable(const QObject* going) {
    if (!TheMonitorForm || !TheMonitorForm->windowHandle()) return;
    QWidget* over = TheMonitorForm->parentWidget() ? TheMonitorForm->parentWidget()->window() : nullptr;
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
      if (*it && *it != going && (*it)->isVisible() && (*it)->windowHandle()) {
        over = *it;
        break;
      }
    QWindow* parent = over ? over->windowHandle() : nullptr;
    if (TheMonitorForm->windowHandle()->transientParent() != parent)
      TheMonitorForm->windowHandle()->setTransientParent(parent);
  }

  std::vector<QPointer<QDialog>> opened_;
};

QPointer<RunStopKeys> TheRunStopKeys;

}  // namespace

void CloseTheRunsDialogs() {
  if (UserStopRequested && TheRunStopKeys) TheRunStopKeys->CloseOpenedDialogs();
}

namespace {

void InstallRunStopKeys() {
  LetEventsInHook = LetPendingEventsIn;
  if (TheRunStopKeys || !QCoreApplication::instance()) return;
  TheRunStopKeys = new RunStopKeys(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(TheRunStopKeys);
}

}  // namespace

void InstallRunMonitor() {
  RunMonitorFactory = []() -> std::unique_ptr<RunMonitorView> { return std::make_unique<MonitorWindow>(); };
  InstallRunStopKeys();
}

namespace {

// Without a screen nobody sees the window, but the run still lets pending events through
// where the window would.
class UnseenRunMonitor : public RunMonitorView {
 public:
  void ShowState(const RunMonitorState&) override {}
  void SetMonitorVisible(bool) override {}
  void ProcessPending() override { LetPendingEventsIn(); }
};

}  // namespace

void InstallUnseenRunMonitor() {
  RunMonitorFactory = []() -> std::unique_ptr<RunMonitorView> { return std::make_unique<UnseenRunMonitor>(); };
  LetEventsInHook = LetPendingEventsIn;
}

}  // namespace kv
