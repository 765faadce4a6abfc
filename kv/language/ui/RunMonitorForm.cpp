#include "kv/language/ui/RunMonitorForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/InterfaceTexts.h"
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
  NetLabel = Label(this, "NetLabel", QStringLiteral("net:"));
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
  const std::pair<const char*, QProgressBar*> gaugeRows[] = {
      {"lev:", ProgressBar5}, {"cash:", ProgressBar3}, {"sub:", ProgressBar4}, {"var:", ProgressBar6}};
  int column = 0;
  for (const auto& [text, bar] : gaugeRows) {
    gauges->addWidget(new QLabel(QString::fromLatin1(text), this), 0, column++);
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
  connect(Button1, &QPushButton::clicked, this, [] { RunMonitorCancel(); });
  connect(Button2, &QPushButton::clicked, this, [] { RunMonitorStop(); });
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
  if (RunMonitorMayClose()) event->accept();
  else event->ignore();
}

void TKvForm7::reject() {
  // Escape is Cancel.
  RunMonitorCancel();
}

void InstallRunMonitor() {
  RunMonitorFactory = []() -> std::unique_ptr<RunMonitorView> { return std::make_unique<TKvForm7>(); };
}

namespace {

// Without a screen nobody sees the window, but the run still lets pending events through
// where the window would.
class UnseenRunMonitor : public RunMonitorView {
 public:
  void ShowState(const RunMonitorState&) override {}
  void SetMonitorVisible(bool) override {}
  void ProcessPending() override { QCoreApplication::processEvents(); }
};

}  // namespace

void InstallUnseenRunMonitor() {
  RunMonitorFactory = []() -> std::unique_ptr<RunMonitorView> { return std::make_unique<UnseenRunMonitor>(); };
}

}  // namespace kv
