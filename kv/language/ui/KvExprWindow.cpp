/*
 * Lets the user type an expression, evaluates it and shows the result, which the caller may take
 * over. RunExpressionForm resets the one shared window, shows it modally and copies the outcome
 * back; Button2Click does the evaluation, started by the "=" button, by Enter or by the window
 * being shown. The calculated flag tells whether lastResult belongs to the text now in the box,
 * and the result can be saved only while it is set.
 */
#include "kv/language/ui/KvExprWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/run/TextExpression.h"
#include "platform/qt/QtText.h"

namespace kv {

// Used for the next opening by ShowExpressionWindow, which empties it afterwards.
std::string ExpressionStartText;

namespace {

// Passed as the text, this asks for a window without the save button, whose expression is taken
// from the value argument.
constexpr const char* kNoReturn = "INTERNAL_TEXTEDIT_NORETURN";
constexpr int kHelpText = 26;

// Made on first use and kept for the rest of the run.
TKvForm6* Form = nullptr;

QString ExprText(std::string_view s) { return platform::ToQString(s); }

QString Caption(int n, const char* wording) {
  const std::string t = TrimText(InterfaceText(n));
  return t.empty() ? QString::fromUtf8(wording) : ExprText(t);
}

// A text wider than its label is shortened with an ellipsis; the whole of it is the tip.
void SetFittedText(QLabel* label, const QString& text, Qt::TextElideMode mode) {
  // Measured against the label's present width, so the label's geometry must be set before this is
  // called.
  const QString fitted = label->fontMetrics().elidedText(text, mode, label->width());
  label->setText(fitted);
  label->setToolTip(fitted == text ? QString() : text);
}

}  // namespace

TKvForm6::TKvForm6(QWidget* parent) : QDialog(parent) {
  setObjectName("TKvForm6");
  setWindowTitle("Expression");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(460, 150);
  Label1 = new QLabel("Expression:", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(10, 10, 120, 20);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setGeometry(10, 32, 390, 24);
  Button2 = new QPushButton("=", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(406, 32, 44, 24);
  Label2 = new QLabel("Result:", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(10, 64, 60, 20);
  Label3 = new QLabel("(..)", this);
  Label3->setObjectName("Label3");
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3->setGeometry(70, 64, 160, 20);
  Label4 = new QLabel("0", this);
  Label4->setObjectName("Label4");
  Label4->setGeometry(236, 64, 214, 20);
  Label4->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Button1 = new QPushButton("Close", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(10, 112, 90, 26);
  Button3 = new QPushButton("Close and &Save Result in Current Cell", this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(106, 112, 250, 26);
  HelpBtn = new QPushButton("Help", this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setGeometry(362, 112, 88, 26);
  // Enter is meant to evaluate, so no button may take it as the dialog's automatic default.
  for (QPushButton* b : {Button1, Button2, Button3, HelpBtn}) b->setAutoDefault(false);
  // Keys reach the combo box, which hands them to its line edit past any filter there.
  ComboBox1->installEventFilter(this);
  ComboBox1->lineEdit()->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] {
    ShowHelpFor(DefaultFiles.expressionHelp, platform::FromQString(windowTitle()));
  });
  // Any edit makes the shown result stale, and Button3Click then refuses to save it.
  connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { calculated = false; });
}

// Evaluates the text in the box. The old result is dropped first, so after an error there is
// nothing to save, though the labels still show the previous calculation.
void TKvForm6::Button2Click() {
  calculated = false;
  FreeValue(lastResult);
  const std::string text = platform::FromQString(ComboBox1->currentText());
  TypedValue value;
  // The push and the pop must stay paired around the evaluation; no return may come between them.
  PushFunctionList();
  EvalExpression(text, value);
  PopFunctionList();
  // Cleared before the error check, so a text that fails is not evaluated again if the window is
  // shown once more.
  calculateOnShow = false;
  if (CurrentError.flag) {
    FlushCurrentError();
    ShowErrorStack();
    ClearAllErrors();
    return;
  }
  SetFittedText(Label3, ExprText(text), Qt::ElideMiddle);
  AddComboHistory(ComboBox1, text);
  // Quotes set a text apart from a number: the text 12 appears as '12', the number as 12.
  SetFittedText(Label4, value.kind == kValueText ? ExprText("'" + ValueText(value) + "'") : ExprText(RealToText(value.number)),
                Qt::ElideRight);
  CopyValue(value, lastResult);
  // Set last, because a change AddComboHistory makes to the edit text would signal
  // editTextChanged, which clears the flag.
  calculated = true;
}

void TKvForm6::Button3Click() {
  if (!calculated) {
    QMessageBox::information(this, windowTitle(), Said("not Calculated", "не е пресметнато"));
    return;
  }
  // RunExpressionForm reads this flag, not the dialog's result code.
  accepted = true;
  accept();
}

void TKvForm6::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (calculateOnShow) Button2Click();
}

bool TKvForm6::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Returning true uses up the key, so Enter evaluates and leaves the window open.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Button2Click();
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
    // The keypad's decimal key gives a point whatever the locale.
    const bool keypad = (k->modifiers() & Qt::KeypadModifier) != 0;
    if (keypad && k->text() == ",") {
      ComboBox1->lineEdit()->insert(".");
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Text and value go both ways. The text comes back as last typed, even after a cancel, while the
// value is freed in every case and filled only when the result was saved. An empty text opens the
// window without the save button and without a first calculation, whatever calculateOnShow says.
void RunExpressionForm(std::string& text, TypedValue& value, bool& accepted, bool calculateOnShow) {
  if (!Form) Form = new TKvForm6;
  TKvForm6& f = *Form;
  f.setWindowTitle(Said("Expression", "Израз"));
  f.Label1->setText(f.windowTitle() + ":");
  f.Label2->setText(Said("Result:", "Резултат:"));
  f.Button1->setText(Said("Close", "Затвори"));
  f.HelpBtn->setText(Caption(kHelpText, "Help"));
  f.Button3->hide();
  f.Button3->setText(Said("save result and exit", "запиши резултата и излез"));
  f.calculated = false;
  f.accepted = false;
  // The window outlives each call, so the result and flags of the previous one must be cleared
  // before it is shown.
  FreeValue(f.lastResult);
  f.calculateOnShow = calculateOnShow;
  f.ComboBox1->setEditText(ExprText(text));
  const std::string trimmed = TrimText(text);
  if (!trimmed.empty()) {
    if (trimmed != kNoReturn) {
      f.Button3->show();
    } else {
      if (value.kind == kValueText) {
        f.ComboBox1->setEditText(ExprText(ValueText(value)));
        FreeValue(value);
      }
    }
  } else {
    f.calculateOnShow = false;
  }
  f.exec();
  text = platform::FromQString(f.ComboBox1->currentText());
  accepted = f.accepted;
  FreeValue(value);
  // Copied, because the form keeps its own lastResult until the next call or calculation frees it.
  if (accepted) CopyValue(f.lastResult, value);
}

// The value and the accepted flag end here; no caller receives them.
void ShowExpressionWindow() {
  std::string text = ExpressionStartText;
  TypedValue value;
  bool accepted = false;
  RunExpressionForm(text, value, accepted, true);
  ExpressionStartText.clear();
}

void InstallExpressionWindow() { ExpressionWindowHook = ShowExpressionWindow; }

}  // namespace kv
