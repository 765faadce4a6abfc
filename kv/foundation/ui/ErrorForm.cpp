#include "kv/foundation/ui/ErrorForm.h"

#include <QApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/foundation/ScreenMetrics.h"
#include "platform/qt/QtText.h"

namespace kv {

TErrorForm::TErrorForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error"));
  setObjectName(QStringLiteral("ErrorForm"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // Messages are read whole: long lines wrap instead of running off to the side.
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setMinimumSize(ScaleSize(420), ScaleSize(180));
  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);

  auto* labels = new QHBoxLayout;
  labels->addWidget(Label1, 1);
  labels->addWidget(Label2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(ScaleSize(8), ScaleSize(8), ScaleSize(8), ScaleSize(8));
  layout->addLayout(labels);
  layout->addWidget(Memo1, 1);
  layout->addLayout(buttons);
  // A single border: the window keeps the size its contents give it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setSizeGripEnabled(false);

  connect(Button1, &QPushButton::clicked, this, &TErrorForm::Button1Click);
  Button1->setFocus();
}

void TErrorForm::Button1Click() { done(1); }

std::unique_ptr<TErrorForm> BuildErrorForm(const ErrorWindowContent& content, QWidget* parent) {
  auto form = std::make_unique<TErrorForm>(parent);
  using platform::ToQString;
  // Before the interface texts are loaded the form keeps its own caption and "Ok", so
  // an early error window is never left without a button text.
  // A message window's caption is its caller's, also when that is empty.
  if (!content.formCaption.empty() || content.kind == ErrorWindowContent::Kind::Message)
    form->setWindowTitle(ToQString(content.formCaption));
  if (!content.buttonCaption.empty()) form->Button1->setText(ToQString(content.buttonCaption));
  form->Label1->setText(ToQString(content.label1));
  form->Label2->setText(ToQString(content.label2));
  QStringList lines;
  for (const auto& line : content.memoLines) lines << ToQString(line);
  form->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  return form;
}

int RunErrorForm(const ErrorWindowContent& content) {
  // The window it stands over may go while it waits (the program ends from outside), and
  // takes it along: it is freed here only when that did not happen.
  QPointer<TErrorForm> form(BuildErrorForm(content, QApplication::activeWindow()).release());
  if (content.beep) QApplication::beep();
  const int result = form->exec();
  delete form.data();
  return result;
}

void InstallErrorWindows() {
  ErrorWindowHook = [](const ErrorWindowContent& c) { RunErrorForm(c); };
}

}  // namespace kv
