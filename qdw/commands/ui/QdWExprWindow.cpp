/*
 * Lets the user type an expression, evaluate it and hand its value back to the caller.
 * RunExpressionWindow prepares a TForm6 from the caller's text or value and the recent
 * expressions, runs it modally and copies the outcome out. The two communicate through the global
 * ExprWindow: Evaluate stores a result there, a change of the text voids it, and Save accepts only
 * a valid one. Since that state outlives the form, it is reset before each run. The history moves
 * from its stack into the combo box and back around the run.
 */
#include "qdw/commands/ui/QdWExprWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/QtText.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/SmallTextBufObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/ProcessRoutines.h"

namespace qdw {

ExprWindowState ExprWindow;

namespace {

using platform::FromQString;
using platform::ToQString;

// A caption slot, or the control's own text before the captions are loaded.
QString Caption(int n, const char* fallback) {
  const std::string& t = CaptionText(n);
  return t.empty() ? QString::fromLatin1(fallback) : ToQString(t);
}

void MarkResultInvalid() {
  // The value is dropped together with the flag, so a result never outlives the text it was
  // computed from.
  ExprWindow.resultValid = 0;
  ClearExprValue(ExprWindow.result);
}

}  // namespace

// Each line is "name|arguments|meaning". Empty lines, lines starting with "#" and lines with fewer
// than two bars are skipped, and a missing file gives an empty list.
std::vector<FunctionListEntry> ReadFunctionList(std::string_view fileName) {
  std::vector<FunctionListEntry> list;
  if (!IsFilePresent(fileName)) return list;
  SmallTextBufObj text;
  SmallTextBufLoad(text, fileName);
  std::string line;
  while (!text.atEnd) {
    SmallTextBufReadLine(text, line);
    if (line.empty() || line[0] == '#') continue;
    // When the first bar is missing, b takes over its npos, so the single test below covers both
    // bars.
    const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) continue;
    // For "MIN|a,b|smaller" the bars are at 3 and 7, which gives MIN, "a,b" and "smaller". Further
    // bars stay in the meaning.
    list.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  SmallTextBufFree(text);
  return list;
}

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form6"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by Evaluate
  ComboBox1->setMinimumWidth(420);
  // The line edit itself enforces this limit, on pasted text and text set by code too.
  ComboBox1->lineEdit()->setMaxLength(255);
  Label1->setBuddy(ComboBox1);
  ExprLabel = new QLabel(QStringLiteral("(..)"), this);
  ExprLabel->setObjectName(QStringLiteral("ExprLabel"));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  ValueLabel = new QLabel(QStringLiteral("0"), this);
  ValueLabel->setObjectName(QStringLiteral("ValueLabel"));
  ValueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  EqualsBtn = new QPushButton(QStringLiteral("="), this);
  EqualsBtn->setObjectName(QStringLiteral("EqualsBtn"));
  EqualsBtn->setDefault(true);
  SaveBtn = new QPushButton(this);
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  HelpBtn = new QPushButton(this);
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  // In a dialog a focused button would otherwise become the default; this way Enter keeps meaning
  // "=" whichever of them has the focus.
  for (QPushButton* b : {SaveBtn, CloseBtn, HelpBtn}) b->setAutoDefault(false);
  FunctionLabel = new QLabel(this);
  FunctionLabel->setObjectName(QStringLiteral("FunctionLabel"));
  FunctionList = new QTreeWidget(this);
  FunctionList->setObjectName(QStringLiteral("FunctionList"));
  FunctionList->setColumnCount(2);
  FunctionList->setHeaderHidden(true);
  FunctionList->setRootIsDecorated(false);
  FunctionList->setMinimumSize(760, 240);
  FunctionLabel->setBuddy(FunctionList);
  for (const FunctionListEntry& f : ReadFunctionList(LanguageFiles.functionList)) {
    auto* item = new QTreeWidgetItem(FunctionList, {ToQString(f.name + "(" + f.arguments + ")"), ToQString(f.meaning)});
    // The column shows the name with its arguments, so the bare name is kept beside it for
    // FunctionChosen to insert.
    item->setData(0, Qt::UserRole, ToQString(f.name));
    item->setToolTip(0, item->text(0));
    item->setToolTip(1, ToQString(f.meaning));
  }
  // Wide enough for the calls of most functions; the longest show whole in their tip.
  FunctionList->resizeColumnToContents(0);
  FunctionList->setColumnWidth(0, std::min(FunctionList->columnWidth(0), 330));

  const QString calculator = Caption(105, "Calculator");
  // The "&" marks a shortcut letter. The title drops it, since it would show there, while Label1
  // keeps it so that the shortcut moves the focus to its buddy, the combo box.
  setWindowTitle(QString(calculator).remove(QLatin1Char('&')));
  Label1->setText(calculator + ":");
  Label2->setText(Caption(187, "Result") + ":");
  FunctionLabel->setText(QString(Caption(84, "Functions")).remove(QLatin1Char('&')) + ":");
  CloseBtn->setText(Caption(188, "Close"));
  SaveBtn->setText(Caption(189, "Save"));
  HelpBtn->setText(Caption(108, "Help"));

  auto* result = new QHBoxLayout;
  result->addWidget(Label2);
  result->addWidget(ValueLabel, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(EqualsBtn);
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CloseBtn);
  buttons->addStretch(1);
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ComboBox1);
  layout->addWidget(ExprLabel);
  layout->addLayout(result);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  layout->addSpacing(6);
  layout->addWidget(FunctionLabel);
  layout->addWidget(FunctionList);
  // The window cannot be resized by hand; it follows its contents, for instance when the Save
  // button is hidden or a long value is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // In an editable combo box the typing goes to the inner line edit, so the filter must sit there
  // and not on the combo box.
  ComboBox1->lineEdit()->installEventFilter(this);
  // This fires for text set by code as well as for typing, which is why Evaluate stores its result
  // last.
  connect(ComboBox1, &QComboBox::currentTextChanged, this, [] { MarkResultInvalid(); });
  connect(EqualsBtn, &QPushButton::clicked, this, &TForm6::Evaluate);
  connect(SaveBtn, &QPushButton::clicked, this, &TForm6::SaveBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, &TForm6::HelpBtnClick);
  connect(FunctionList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { FunctionChosen(item); });
  FunctionList->installEventFilter(this);
}

// The function's name and its opening parenthesis go where the caret is.
void TForm6::FunctionChosen(QTreeWidgetItem* item) {
  if (!item) return;
  // Inserting replaces any selected text: with MIN chosen, "MIN(" takes its place.
  ComboBox1->lineEdit()->insert(item->data(0, Qt::UserRole).toString() + QLatin1Char('('));
  ComboBox1->setFocus();
}

// The old result goes first, so a failed evaluation leaves nothing to save. After a success the
// labels and the history are updated before the new result is stored.
void TForm6::Evaluate() {
  MarkResultInvalid();
  const std::string text = ShortText(FromQString(ComboBox1->currentText()));
  ExprValue v;
  // A program the expression calls runs under the report window, whose stop ends it: a
  // stop of an earlier evaluation is not this one's, nor the waits' that follow.
  StopRequest = 0;
  AbortFlag = 0;
  RunWithinLineBoundary(text, [&] { v = EvalExprValue(text); });
  AbortFlag = 0;
  // The run error is reported before the next test, which looks only at pending errors.
  if (IsRunErrorSet()) ReportRunError();
  if (IsErrorPending()) {
    ClearExprValue(v);
    if (ErrorStack) ShowErrorList(*ErrorStack);
  } else {
    ExprLabel->setText(ToQString(text));
    AddComboHistoryLine(*ComboBox1, text);  // sets the text, which marks the result invalid
    // The value is formatted before it is moved away on the next line.
    ValueLabel->setText(ToQString(FormatValueText(v)));
    ExprWindow.result = std::move(v);
    ExprWindow.resultValid = 1;
  }
  // Cleared after success and failure alike, so showing the window again does not evaluate again.
  ExprWindow.evaluateOnShow = 0;
}

// Returning true ends a key's handling here. Enter in the edit field would otherwise go on to the
// dialog, whose default button evaluates too.
bool TForm6::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
  auto* key = static_cast<QKeyEvent*>(e);
  // Enter on the list writes the function, never evaluates what is half written.
  if (watched == FunctionList && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
    // The list may have no current item; FunctionChosen accepts null.
    FunctionChosen(FunctionList->currentItem());
    return true;
  }
  if (watched != ComboBox1->lineEdit()) return QDialog::eventFilter(watched, e);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Evaluate();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    default:
      break;
  }
  // Keyboards whose keypad gives a comma still type the decimal point of expressions.
  if ((key->modifiers() & Qt::KeypadModifier) && key->text() == QStringLiteral(",")) {
    ExprWindow.numericDecimalKey = 1;
    ComboBox1->lineEdit()->insert(QStringLiteral("."));
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TForm6::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ComboBox1->setFocus();
  // The zero timer lets the window finish showing before the evaluation starts, as that may run a
  // whole program or open the error list.
  if (ExprWindow.evaluateOnShow) QTimer::singleShot(0, this, &TForm6::Evaluate);
}

void TForm6::SaveBtnClick() {
  // Text changed since the last evaluation has no valid result: error 62 is shown and the window
  // stays open.
  if (ExprWindow.resultValid) {
    ExprWindow.saved = 1;
    accept();
    return;
  }
  ReportErrorNumber(62);
  if (ErrorStack) ShowErrorList(*ErrorStack);
}

void TForm6::HelpBtnClick() { ShowHelpTopic(LanguageFiles.expressHelp, CaptionText(105)); }

// On return expression holds the last text, even after a cancel. The value is filled only when the
// user saved and is otherwise cleared, so the caller's old value does not survive.
void RunExpressionWindow(std::string& expression, ExprValue& value, uint8_t& saved, bool evaluateOnShow) {
  TForm6 form(QApplication::activeWindow());
  ExprWindow.resultValid = 0;
  ExprWindow.saved = 0;
  ClearExprValue(ExprWindow.result);
  ExprWindow.numericDecimalKey = 0;
  HardStack* history = RecentLists[2];
  // Filling the combo box empties the history stack, so it must be refilled after the window
  // closes, however it was closed.
  if (history) FillComboFromStack(*history, *form.ComboBox1);

  bool evaluate = evaluateOnShow;
  // The trimmed copy serves only the tests; the text is shown with its blanks. A blank expression
  // leaves the newest history line in the field.
  const std::string trimmed = TrimBlanks(expression);
  if (!trimmed.empty()) {
    if (trimmed != kExprWindowEditorMarker) {
      form.ComboBox1->setEditText(ToQString(expression));
      form.SaveBtn->show();
    } else {
      // With the marker there is nothing to save to. A text value becomes the expression to edit;
      // with any other value the field holds at most a history line, which must not be evaluated
      // unasked.
      form.SaveBtn->hide();
      if (value.kind == kValueText) {
        form.ComboBox1->setEditText(ToQString(ExprValueText(value)));
        ClearExprValue(value);
      } else {
        evaluate = false;
      }
    }
  }
  ExprWindow.evaluateOnShow = evaluate ? 1 : 0;
  form.exec();

  expression = ShortText(FromQString(form.ComboBox1->currentText()));
  if (history) FillStackFromCombo(*history, *form.ComboBox1);
  saved = ExprWindow.saved;
  if (ExprWindow.saved)
    CopyExprValue(ExprWindow.result, value);
  else
    ClearExprValue(value);
  // Freed only after the copy above has been made.
  ClearExprValue(ExprWindow.result);
}

void AddComboHistoryLine(QComboBox& combo, const std::string& text) {
  const QString line = ToQString(text);
  // The match is exact, case included, so "a+b" and "A+B" are separate lines. A repeated line is
  // removed first and so moves to the top instead of appearing twice.
  const int at = combo.findText(line, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (at >= 0) combo.removeItem(at);
  combo.insertItem(0, line);
  combo.setCurrentIndex(0);
  combo.setEditText(line);
}

void FillComboFromStack(HardStack& stack, QComboBox& combo) {
  combo.clear();
  combo.setEditText(QString());
  bool first = true;
  // Popping gives the newest line first, so item 0 is the newest and goes into the edit field. The
  // stack is empty afterwards.
  while (stack.count > 0) {
    const QString line = ToQString(HardStackPopText(stack));
    combo.addItem(line);
    if (first) combo.setEditText(line);
    first = false;
  }
}

void FillStackFromCombo(HardStack& stack, const QComboBox& combo) {
  HardStackClear(stack);
  // When there are more lines than the stack can hold, the oldest are left out: with 25 lines and
  // room for 20, items 0 to 19 are kept.
  const int n = std::min(combo.count(), static_cast<int>(stack.capacity));
  // Pushed from the oldest to the newest, so item 0 ends on top and is popped first next time.
  for (int i = n - 1; i >= 0; --i) HardStackPushText(stack, FromQString(combo.itemText(i)));
}

}  // namespace qdw
