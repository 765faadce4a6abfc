/*
 * A dialog that lists the procedures, variables and labels of a compiled program. Fill loads the
 * procedure list and shows item 0; pressing a procedure then describes that item afresh and
 * refills the other two lists. The form keeps only a pointer to the program, so the program must
 * outlive it.
 */
#include "kv/language/ui/CompForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/programs/TProg.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

constexpr int kProceduresText = 370;
constexpr int kVariablesText = 371;
constexpr int kLabelsText = 372;

// Three variables give "Variables:3". The fallback stands in when the interface text is empty.
QString Titled(int n, const char* fallback, size_t count) {
  const std::string t = InterfaceText(n);
  return (t.empty() ? QString::fromLatin1(fallback) : platform::ToQString(t)) + QStringLiteral(":") +
         QString::number(count);
}

void FillList(QListWidget* box, const std::vector<std::string>& lines) {
  box->clear();
  for (const std::string& l : lines) box->addItem(platform::ToQString(l));
}

}  // namespace

TCompForm::TCompForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CompForm"));
  setWindowTitle(QStringLiteral("CompForm"));
  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto list = [this](const char* name) {
    auto* b = new QListWidget(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(220);
    return b;
  };
  ProcLabel = label("ProcLabel", "Procedures");
  VarLabel = label("VarLabel", "Variables");
  LabLabel = label("LabLabel", "Labels");
  StateLabel = label("StateLabel", "State");
  ReportLabel = label("ReportLabel", "Report");
  ProcBox = list("ProcBox");
  // Only a placeholder: Fill clears the box before adding the real procedures.
  ProcBox->addItem(QStringLiteral("Main"));
  VarBox = list("VarBox");
  LabBox = list("LabBox");
  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(ProcLabel, 0, 0);
  grid->addWidget(VarLabel, 0, 1);
  grid->addWidget(LabLabel, 0, 2);
  grid->addWidget(ProcBox, 1, 0);
  grid->addWidget(VarBox, 1, 1);
  grid->addWidget(LabBox, 1, 2);
  grid->addWidget(StateLabel, 2, 0, 1, 3);
  grid->addWidget(ReportLabel, 3, 0, 1, 2);
  grid->addWidget(OkButton, 3, 2, Qt::AlignRight);
  // The row is passed on as the item number for DescribeProgramStructure, so the box must keep the
  // order in which Fill received the procedures.
  connect(ProcBox, &QListWidget::itemPressed, this, [this](QListWidgetItem* i) { ChooseProcedure(ProcBox->row(i)); });
  connect(VarBox, &QListWidget::itemPressed, this, [this](QListWidgetItem* i) { ChooseVariable(VarBox->row(i)); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Dereferences program_ without a test, so its callers make sure it is set: Fill assigns it first
// and ChooseProcedure tests it.
void TCompForm::FillLists(int item) {
  const ProgramStructure s = DescribeProgramStructure(*program_, item);
  FillList(VarBox, s.variables);
  FillList(LabBox, s.labels);
  VarLabel->setText(Titled(kVariablesText, "Variables", s.variables.size()));
  LabLabel->setText(Titled(kLabelsText, "Labels", s.labels.size()));
}

void TCompForm::Fill(const TProg& program) {
  program_ = &program;
  const ProgramStructure s = DescribeProgramStructure(program, 0);
  setWindowTitle(platform::ToQString(s.caption));
  FillList(ProcBox, s.procedures);
  // The number counts subPrograms.items, not the rows put into the box.
  ProcLabel->setText(Titled(kProceduresText, "Procedures", program.subPrograms.items.size()));
  FillLists(0);
}

void TCompForm::ChooseProcedure(int item) {
  // Before Fill the box already holds its placeholder row, so a press can arrive with no program
  // to describe.
  if (!program_ || item < 0 || item >= ProcBox->count()) return;
  FillLists(item);
  StateLabel->setText(ProcBox->item(item)->text());
}

// Only repeats the row's text in the report label; the program is not consulted.
void TCompForm::ChooseVariable(int item) {
  if (item < 0 || item >= VarBox->count()) return;
  ReportLabel->setText(VarBox->item(item)->text());
}

std::unique_ptr<TCompForm> BuildCompForm(const TProg& program) {
  auto form = std::make_unique<TCompForm>();
  form->Fill(program);
  return form;
}

// exec returns once the dialog is closed, so the reference stays valid for as long as the form
// uses it.
void ShowProgramStructure(const TProg& program) {
  auto form = BuildCompForm(program);
  form->exec();
}

}  // namespace kv
