/*
 * Builds and runs modal Qt dialogs for column numbers, search, text exchange, row and column
 * arithmetic, colours and nomenclatures. A Run function fills widgets from its reference
 * arguments, wires their handlers, blocks in exec() and copies the widget values back while the
 * dialog still exists. Several handlers hold references to the function's locals, which works
 * because they fire only while exec() runs. Captions, number fields, radio groups and the button
 * row come from shared helpers. What outlives a dialog sits in SearchDialog, in the two stacks of
 * History and in RecentLists[7], which the cell nomenclature command uses as well.
 */
#include "qdw/tablewindow/ui/CommandDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/QtText.h"
#include "qdw/commands/ui/QdWExprWindow.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/NumberEntry.h"
#include "qdw/foundation/ui/NumberFields.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/tablewindow/ColourModel.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/StartUp.h"

namespace qdw {

// Keeps the search choices that have no place in TableSearchSettings from one opening to the next.
// RunSearchDialog reads it while building the widgets and writes it only after OK.
SearchDialogState SearchDialog;

namespace {

QString NomencFilter() { return platform::ToQString(FileFilterList({FileKind::kTables, FileKind::kPrograms})); }

// Drops '&' because Qt takes it as a shortcut mark on buttons and labels and shows it raw in a
// window title. Help topics are passed as plain CaptionText, so they keep the mark.
QString Cap(int n) { return platform::ToQString(CaptionText(n)).remove('&'); }

// OK, Cancel and Help along the bottom; Help opens the topic of the dialog.
struct ButtonRow {
  // The three buttons belong to the dialog; this struct only lends the pointers to the caller.
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* help;
};
// OK closes only when every number field holds a number its place takes, and `refused`
// (when given) has nothing to say; else the note above the buttons says what is refused
// and the dialog stays with what was typed.
ButtonRow AddButtons(QDialog& d, QBoxLayout* layout, const std::string& topic,
                     std::function<std::string()> refused = {}) {
  // The note sits above the buttons, and the OK handler keeps its pointer to show why it refuses.
  // It is a child of the dialog, so it lives as long as the handler does.
  QLabel* note = MakeRefusalLabel(&d);
  layout->addWidget(note);
  auto* row = new QHBoxLayout;
  ButtonRow b{new QPushButton(Cap(197), &d), new QPushButton(Cap(199), &d), new QPushButton(Cap(108), &d)};
  b.ok->setObjectName("OKBtn");
  b.cancel->setObjectName("CancelBtn");
  b.help->setObjectName("HelpBtn");
  b.ok->setDefault(true);
  row->addStretch();
  row->addWidget(b.ok);
  row->addWidget(b.cancel);
  row->addWidget(b.help);
  layout->addLayout(row);
  // The handler copies `refused`, since the caller's argument is gone by the time OK is clicked.
  // The dialog's own check runs first; the general number check runs only if that returned an
  // empty text, so one reason is shown at a time.
  QObject::connect(b.ok, &QPushButton::clicked, &d, [&d, note, refused] {
    const std::string why = refused ? refused() : std::string();
    if (!why.empty()) return SayRefusal(*note, why);
    if (NumberFieldsFit(d, *note)) d.accept();
  });
  QObject::connect(b.cancel, &QPushButton::clicked, &d, &QDialog::reject);
  // Help leaves the dialog open. The topic is captured by value because callers pass temporary
  // strings.
  QObject::connect(b.help, &QPushButton::clicked, &d, [topic] { ShowHelpTopic(LanguageFiles.dialogsHelp, topic); });
  return b;
}

// The value is set before the pointer is returned, so handlers that the callers connect later do
// not see this first change.
QSpinBox* Spin(QWidget* parent, const char* name, int32_t value, int32_t minimum, int32_t maximum) {
  auto* s = new TRangeSpin(parent, minimum, maximum);
  s->setObjectName(name);
  s->setValue(value);
  return s;
}

// A radio group whose items are captions; the checked index is the group's value.
QButtonGroup* Radios(QDialog& d, QBoxLayout* layout, const char* name, int title, std::initializer_list<int> items,
                     int checked, QGroupBox** box = nullptr) {
  // Button ids run from 0 in the order of `items`, so checkedId() gives the index directly. If
  // `checked` matches no index, no button is checked and checkedId() returns -1; callers clamp or
  // convert the value beforehand. `box` hands out the frame for callers that hide the whole group.
  auto* g = new QGroupBox(Cap(title), &d);
  g->setObjectName(name);
  auto* v = new QVBoxLayout(g);
  auto* group = new QButtonGroup(g);
  int i = 0;
  for (int item : items) {
    auto* r = new QRadioButton(Cap(item), g);
    r->setObjectName(QString(name) + "_" + QString::number(i));
    group->addButton(r, i);
    v->addWidget(r);
    if (i == checked) r->setChecked(true);
    ++i;
  }
  layout->addWidget(g);
  if (box) *box = g;
  return group;
}

// Index 0 holds the search texts and index 1 the replacement texts. Both stacks are initialised
// together on the first call and last for the rest of the run, so `which` must be 0 or 1.
HardStack& History(int which) {
  static HardStack stacks[2];
  static bool ready = false;
  if (!ready) {
    for (HardStack& s : stacks) HardStackInit(s, 32, 256);
    ready = true;
  }
  return stacks[which];
}

}  // namespace

// Asks for two numbers that can be typed as a pair in one field or set in two spin boxes, each
// side updating the other. The results are read from the spin boxes, and on Cancel `first` and
// `second` stay as they were.
bool RunColumnDialog(int variant, int32_t& first, int32_t& second, int32_t firstMin, int32_t firstMax,
                     int32_t secondMin, int32_t secondMax) {
  // Each row holds the captions of one variant in the order window title, heading, pair label,
  // first number, second number. The heading also serves as the help topic.
  static const int kTexts[3][5] = {{42, 42, 169, 170, 171}, {43, 173, 174, 175, 176}, {64, 64, 178, 179, 180}};
  // Variants count from 1 and are clamped to the table: 0 gives the first row and 7 the third.
  const int* t = kTexts[std::clamp(variant, 1, 3) - 1];
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TOKColumnDlg");
  d->setWindowTitle(Cap(t[0]));
  auto* v = new QVBoxLayout(d.get());
  auto* head = new QLabel(Cap(t[1]), d.get());
  head->setObjectName("Label4");
  v->addWidget(head);
  auto* grid = new QGridLayout;
  auto* both = new QLineEdit(d.get());
  both->setObjectName("Edit1");
  QSpinBox* a = Spin(d.get(), "Edit2", first, firstMin, firstMax);
  QSpinBox* b = Spin(d.get(), "Edit3", second, secondMin, secondMax);
  grid->addWidget(new QLabel(Cap(t[2]) + " (" + Cap(t[3]).remove(':') + "," + Cap(t[4]).remove(':') + ")", d.get()), 0, 0);
  grid->addWidget(both, 0, 1);
  grid->addWidget(new QLabel(Cap(172), d.get()), 1, 0, 1, 2, Qt::AlignCenter);
  grid->addWidget(new QLabel(Cap(t[3]), d.get()), 2, 0);
  grid->addWidget(a, 2, 1);
  grid->addWidget(new QLabel(Cap(t[4]), d.get()), 3, 0);
  grid->addWidget(b, 3, 1);
  v->addLayout(grid);
  // The pair typed in one field: each part a whole number, said where it is none.
  AddButtons(*d, v, CaptionText(t[1]), [both, variant] {
    // Checks the text as typed, because the spin boxes only hold what was parsed from it. In
    // variant 2 a text without a comma may leave a part empty: for "5" only "5" is checked. With a
    // comma, or in another variant, an empty part goes through the check too.
    const std::string s = TrimBlanks(platform::FromQString(both->text()));
    const size_t comma = s.find(',');
    std::string why;
    int32_t ignored = 0;
    for (const std::string& part : {s.substr(0, comma), comma == std::string::npos ? std::string() : s.substr(comma + 1)})
      if ((!part.empty() || variant != 2 || comma != std::string::npos) &&
          !CheckNumberEntry(part, INT32_MIN, INT32_MAX, ignored, why))
        return why;
    return std::string();
  });
  // Set while the typed pair is being moved into the spin boxes. Without it their valueChanged
  // would rewrite the field under the user's hands: typing "3," would turn into "3,0" at once.
  bool parsing = false;
  const auto showPair = [&] {
    if (parsing) return;
    const QString text = QString::number(a->value()) + "," + QString::number(b->value());
    // Skips setText when nothing differs, since it would move the cursor to the end of the field.
    if (both->text() != text) both->setText(text);
  };
  showPair();
  QObject::connect(a, &QSpinBox::valueChanged, d.get(), showPair);
  QObject::connect(b, &QSpinBox::valueChanged, d.get(), showPair);
  // textEdited fires for typing but not for setText, so showPair does not come back through this
  // handler.
  QObject::connect(both, &QLineEdit::textEdited, d.get(), [&, variant](const QString& text) {
    const std::string s = platform::FromQString(text);
    const size_t comma = s.find(',');
    const int32_t x = LeadingNumber(s.substr(0, comma));
    // One number without a comma stands for both in variant 2: "7" gives 7 and 7 there, but 7 and
    // 0 in the other variants. "3,9" gives 3 and 9 in each of them.
    const int32_t y = comma == std::string::npos ? (variant == 2 ? x : 0) : LeadingNumber(s.substr(comma + 1));
    parsing = true;
    a->setValue(x);
    b->setValue(y);
    parsing = false;
  });
  both->setFocus();
  // With the pair selected, the first key typed replaces it whole.
  both->selectAll();
  if (d->exec() != QDialog::Accepted) return false;
  first = a->value();
  second = b->value();
  return true;
}

// Serves both find and find-and-replace. The widgets of both modes are built every time and
// `replaceMode` decides which are visible. `s` and SearchDialog change only on OK, and the
// replacement text only in replace mode.
bool RunSearchDialog(TableSearchSettings& s, bool replaceMode) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TSearchDlg");
  d->setWindowTitle(Cap(256));
  auto* v = new QVBoxLayout(d.get());
  auto* grid = new QGridLayout;
  auto* find = new QComboBox(d.get());
  auto* repl = new QComboBox(d.get());
  find->setObjectName("ComboBox1");
  repl->setObjectName("ComboBox2");
  for (QComboBox* c : {find, repl}) {
    c->setEditable(true);
    c->setMinimumContentsLength(30);
    // NoInsert stops Enter from adding lines by itself, so the lists grow only through
    // AddComboHistoryLine in the OK handler.
    c->setInsertPolicy(QComboBox::NoInsert);
  }
  FillComboFromStack(History(0), *find);
  FillComboFromStack(History(1), *repl);
  // The edit texts are set after the lists are filled, so the last settings show and not a line of
  // the history.
  find->setEditText(platform::ToQString(s.searchText));
  repl->setEditText(platform::ToQString(s.replaceText));
  grid->addWidget(new QLabel(Cap(257), d.get()), 0, 0);
  grid->addWidget(find, 0, 1);
  auto* replLabel = new QLabel(Cap(275), d.get());
  grid->addWidget(replLabel, 1, 0);
  grid->addWidget(repl, 1, 1);
  v->addLayout(grid);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  v->addLayout(columns);
  // Settings count choices from 1 while radio ids count from 0: a stored 2 checks button 1. An
  // unset 0 falls back to the first button like a stored 1, where a plain subtraction would give
  // -1 and leave nothing checked.
  const auto index = [](uint8_t value) { return value >= 1 ? value - 1 : 0; };
  QButtonGroup* where = Radios(*d, left, "RadioGroup1", 262, {263, 264, 265}, index(s.options[0]));
  QButtonGroup* direction = Radios(*d, left, "RadioGroup2", 261, {62, 63}, index(s.options[1]));
  QGroupBox* finishBox = nullptr;
  QGroupBox* replaceBox = nullptr;
  QButtonGroup* finish = Radios(*d, right, "RadioGroup3", 269, {270, 271}, index(SearchDialog.finish), &finishBox);
  // Unlike the other groups, this one opens on its first button each time; the earlier choice is
  // not restored.
  QButtonGroup* replace = Radios(*d, right, "RadioGroup4", 272, {273, 274}, 0, &replaceBox);
  auto* fromCursor = new QCheckBox(Cap(266), d.get());
  auto* caseSensitive = new QCheckBox(Cap(267), d.get());
  auto* prompt = new QCheckBox(Cap(268), d.get());
  fromCursor->setObjectName("CheckBox1");
  caseSensitive->setObjectName("CheckBox2");
  prompt->setObjectName("CheckBox3");
  fromCursor->setChecked(s.options[3] != 0);
  caseSensitive->setChecked(s.options[2] != 0);
  prompt->setChecked(SearchDialog.promptBeforeReplace != 0);
  right->addWidget(fromCursor);
  right->addWidget(caseSensitive);
  right->addWidget(prompt);
  right->addStretch();
  replLabel->setVisible(replaceMode);
  repl->setVisible(replaceMode);
  prompt->setVisible(replaceMode);
  replaceBox->setVisible(replaceMode);
  finishBox->setVisible(!replaceMode);
  ButtonRow b = AddButtons(*d, v, CaptionText(replaceMode ? 272 : 256));
  QObject::disconnect(b.ok, &QPushButton::clicked, d.get(), &QDialog::accept);
  // Adds the texts to the combo lists, from which they reach the history stacks after exec().
  // Empty texts are not recorded, and the replacement text is recorded only when its field is in
  // use.
  QObject::connect(b.ok, &QPushButton::clicked, d.get(), [&] {
    if (!find->currentText().isEmpty()) AddComboHistoryLine(*find, platform::FromQString(find->currentText()));
    if (replaceMode && !repl->currentText().isEmpty())
      AddComboHistoryLine(*repl, platform::FromQString(repl->currentText()));
    d->accept();
  });
  find->setFocus();
  const bool ok = d->exec() == QDialog::Accepted;
  if (ok) {
    s.searchText = platform::FromQString(find->currentText());
    if (replaceMode) s.replaceText = platform::FromQString(repl->currentText());
    // The inverse of `index`: button 0 is stored as 1.
    s.options[0] = static_cast<uint8_t>(where->checkedId() + 1);
    s.options[1] = static_cast<uint8_t>(direction->checkedId() + 1);
    s.options[2] = caseSensitive->isChecked();
    s.options[3] = fromCursor->isChecked();
    // Takes the choice of whichever group the current mode shows, counted from 1.
    SearchDialog.finish = static_cast<uint8_t>((replaceMode ? replace : finish)->checkedId() + 1);
    // True only for the second button of the replace group, so a plain search accepted with OK
    // also clears an earlier "all".
    SearchDialog.replaceAll = replaceMode && replace->checkedId() == 1;
    SearchDialog.promptBeforeReplace = prompt->isChecked();
  }
  // Written back after OK and Cancel alike. Lines are added only by the OK handler, so Cancel
  // returns the lists as they were loaded.
  FillStackFromCombo(History(0), *find);
  FillStackFromCombo(History(1), *repl);
  return ok;
}

// Composes one argument text from three numbers and a check box. On OK the text is what counts: it
// is parsed into the results, so a line edited by hand is taken as typed. On Cancel the arguments
// stay unchanged.
bool RunGroupDialog(int32_t& leading, int32_t& from, int32_t& to, int32_t& truncate, int32_t lowest, int32_t highest) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TGroupDlg");
  d->setWindowTitle(Cap(14));
  auto* v = new QVBoxLayout(d.get());
  auto* head = new QLabel(Cap(129), d.get());
  v->addWidget(head);
  auto* grid = new QGridLayout;
  auto* text = new QLineEdit(d.get());
  text->setObjectName("Edit1");
  QSpinBox* lead = Spin(d.get(), "Edit2", leading, lowest, highest);
  QSpinBox* f = Spin(d.get(), "Edit3", from, 0, highest);
  QSpinBox* t = Spin(d.get(), "Edit4", to, 0, highest);
  auto* cut = new QCheckBox(Cap(202), d.get());
  cut->setObjectName("CheckBox1");
  cut->setChecked(truncate == 1);
  grid->addWidget(new QLabel(Cap(200) + ":", d.get()), 0, 0);
  grid->addWidget(text, 0, 1);
  grid->addWidget(new QLabel(Cap(294) + ":", d.get()), 1, 0);  // the leading column
  grid->addWidget(lead, 1, 1);
  grid->addWidget(new QLabel(Cap(201), d.get()), 2, 0, 1, 2);
  grid->addWidget(new QLabel(Cap(175), d.get()), 3, 0);
  grid->addWidget(f, 3, 1);
  grid->addWidget(new QLabel(Cap(176), d.get()), 4, 0);
  grid->addWidget(t, 4, 1);
  v->addLayout(grid);
  v->addWidget(cut);
  AddButtons(*d, v, CaptionText(129));
  // Data flows one way, from the fields to the text. Editing the text does not move the spin
  // boxes, and the next change of a spin box or the check box composes the text anew, replacing
  // hand edits.
  const auto show = [=] {
    text->setText(platform::ToQString(FormatGroupArguments(lead->value(), f->value(), t->value(), cut->isChecked())));
  };
  show();
  for (QSpinBox* s : {lead, f, t}) QObject::connect(s, &QSpinBox::valueChanged, d.get(), show);
  QObject::connect(cut, &QCheckBox::toggled, d.get(), show);
  if (d->exec() != QDialog::Accepted) return false;
  // Reads the text and not the spin boxes, since the user may have changed it after it was
  // composed.
  ParseGroupArguments(platform::FromQString(text->text()), leading, from, to, truncate);
  return true;
}

// Asks for a text file, a check box choice, a conversion and a delimiter. `mode` 2 changes the
// title, the check box caption and the help topic; the fields are the same for every mode. Results
// are written only on OK.
bool RunTextExportDialog(int32_t mode, std::string& fileName, uint8_t& selectedOnly, int32_t& conversion,
                         int32_t& delimiter) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TTxtExpDlg");
  const QString title = Cap(mode == 2 ? 277 : 276);
  d->setWindowTitle(title);
  auto* v = new QVBoxLayout(d.get());
  v->addWidget(new QLabel(title, d.get()));
  auto* row = new QHBoxLayout;
  auto* file = new QLineEdit(platform::ToQString(fileName), d.get());
  file->setObjectName("Edit1");
  file->setMinimumWidth(260);
  auto* browse = new QPushButton(Cap(203), d.get());
  browse->setObjectName("Button1");
  row->addWidget(file);
  row->addWidget(browse);
  v->addLayout(row);
  auto* selected = new QCheckBox(Cap(mode == 2 ? 282 : 278), d.get());
  selected->setObjectName("CheckBox1");
  selected->setChecked(selectedOnly != 0);
  v->addWidget(selected);
  auto* groups = new QHBoxLayout;
  v->addLayout(groups);
  // Clamping keeps one button checked whatever the caller passes: 5 checks button 2. With nothing
  // checked, checkedId() would hand -1 back as the conversion.
  QButtonGroup* conv = Radios(*d, groups, "RadioGroup1", 279, {223, 101, 102}, std::clamp(conversion, 0, 2));
  QButtonGroup* delim = Radios(*d, groups, "RadioGroup2", 219, {223, 280, 281}, std::clamp(delimiter, 0, 2));
  AddButtons(*d, v, CaptionText(mode == 2 ? 277 : 276));
  QObject::connect(browse, &QPushButton::clicked, d.get(), [&, title] {
    const QString chosen = QFileDialog::getOpenFileName(d.get(), title, QString(), 
                                                        platform::ToQString(FileFilterList({FileKind::kTexts, FileKind::kAll})),
                                                        nullptr, QFileDialog::DontUseNativeDialog);
    // An empty name means the file dialog was cancelled, and the name already in the field stays.
    if (!chosen.isEmpty()) file->setText(chosen);
  });
  if (d->exec() != QDialog::Accepted) return false;
  fileName = platform::FromQString(file->text());
  selectedOnly = selected->isChecked();
  conversion = conv->checkedId();
  delimiter = delim->checkedId();
  return true;
}

// Edits a calculation on two rows or two columns and shows the command line it makes. All editing
// happens on `work`; readValues takes the fields into it and showValues writes them back together
// with the newly formatted command.
bool RunOperation23Dialog(Operation23Settings& s, std::string& command) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TQdW23Dlg");
  // Kind 2 works on rows and any other kind on columns. This selects only the captions; the fields
  // and the formatting call are the same.
  const bool rows = s.kind == 2;
  d->setWindowTitle(Cap(rows ? 293 : 292));
  auto* v = new QVBoxLayout(d.get());
  v->addWidget(new QLabel(Cap(rows ? 293 : 292), d.get()));
  auto* grid = new QGridLayout;
  auto* text = new QLineEdit(d.get());
  text->setObjectName("Edit1");
  // The line only displays the command, which is rebuilt from the fields after each change.
  text->setReadOnly(true);
  const auto box = [&](const char* name) {
    auto* e = new QLineEdit(d.get());
    e->setObjectName(name);
    return e;
  };
  QLineEdit* first = box("Edit2");
  QLineEdit* second = box("Edit3");
  QLineEdit* result = box("Edit4");
  QLineEdit* from = box("Edit5");
  QLineEdit* to = box("Edit6");
  auto* op = new QComboBox(d.get());
  op->setObjectName("ComboBox1");
  op->addItems({"+", "-", "*", "/", "^", "div", "mod"});
  const QString unit = Cap(rows ? 295 : 294);
  grid->addWidget(new QLabel(unit, d.get()), 0, 0);
  grid->addWidget(new QLabel(Cap(296), d.get()), 0, 1);
  grid->addWidget(new QLabel(unit, d.get()), 0, 2);
  grid->addWidget(new QLabel(unit, d.get()), 0, 4);
  grid->addWidget(first, 1, 0);
  grid->addWidget(op, 1, 1);
  grid->addWidget(second, 1, 2);
  grid->addWidget(new QLabel("=>", d.get()), 1, 3);
  grid->addWidget(result, 1, 4);
  grid->addWidget(new QLabel(Cap(rows ? 175 : 246), d.get()), 2, 0);
  grid->addWidget(from, 2, 1, 1, 2);
  grid->addWidget(new QLabel(Cap(rows ? 176 : 247), d.get()), 3, 0);
  grid->addWidget(to, 3, 1, 1, 2);
  grid->addWidget(new QLabel(Cap(22).isEmpty() ? Cap(200) : Cap(22), d.get()), 4, 0);
  grid->addWidget(text, 4, 1, 1, 4);
  v->addLayout(grid);
  AddButtons(*d, v, CaptionText(rows ? 293 : 292));
  Operation23Settings work = s;
  // Set while showValues writes the widgets. Choosing the operator there emits
  // currentIndexChanged, which would otherwise start readValues in the middle of the refill.
  bool filling = false;
  const auto showValues = [&] {
    filling = true;
    first->setText(QString::number(work.first));
    second->setText(QString::number(work.second));
    result->setText(QString::number(work.result));
    from->setText(QString::number(work.from));
    to->setText(QString::number(work.to));
    // The settings keep the operator as one character, so the list is searched by its beginning:
    // 'd' finds "div" and 'm' finds "mod". readValues goes the other way and keeps the first
    // character of the chosen item.
    const int at = op->findText(QString(QChar(work.op)), Qt::MatchStartsWith);
    if (at >= 0) op->setCurrentIndex(at);
    else op->setEditText(QString(QChar(work.op)));
    text->setText(platform::ToQString(FormatOperation23Command(work)));
    filling = false;
  };
  const auto readValues = [&] {
    if (filling) return;
    work.first = LeadingNumber(platform::FromQString(first->text()));
    work.second = LeadingNumber(platform::FromQString(second->text()));
    work.result = LeadingNumber(platform::FromQString(result->text()));
    work.from = LeadingNumber(platform::FromQString(from->text()));
    work.to = LeadingNumber(platform::FromQString(to->text()));
    const QString o = op->currentText();
    // An empty choice counts as '+', which also avoids taking the first character of an empty
    // string.
    work.op = o.isEmpty() ? '+' : static_cast<char>(o[0].toLatin1());
    showValues();
  };
  showValues();
  for (QLineEdit* e : {first, second, result, from, to}) {
    MarkNumberEdit(e, INT32_MIN, INT32_MAX);
    QObject::connect(e, &QLineEdit::editingFinished, d.get(), readValues);
  }
  QObject::connect(op, &QComboBox::currentIndexChanged, d.get(), readValues);
  const bool ok = d->exec() == QDialog::Accepted;
  // A last read takes in a field whose editingFinished has not fired, so the command matches what
  // the fields show. It also refreshes the text that is copied below.
  readValues();
  // Settings and command are handed back on Cancel too, so the caller must test the result before
  // using the command.
  s = work;
  command = platform::FromQString(text->text());
  return ok;
}

}  // namespace qdw

namespace qdw {

namespace {

// A colour box in a black frame.
class ColourBox : public QLabel {
 public:
  using QLabel::QLabel;
  // Red is in the low byte, then green, then blue: 0x0000FF is pure red. A plain assignment does
  // not repaint the box; update() must follow once it is on screen.
  uint32_t colour = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Shrinking the rectangle by one pixel on each side leaves the black fill visible as the
    // frame.
    p.fillRect(rect().adjusted(1, 1, -1, -1), QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  }
};

// Red, green and blue in decimal, lowest byte first: 0xFF8040 gives "64.128.255".
QString ChannelText(uint32_t c) {
  return QString("%1.%2.%3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
}

}  // namespace

// Mixes a colour with three channel bars and a brightness bar that drive each other. The old
// colour stays beside the new one for comparison, and `colour` changes only on OK.
bool RunColourDialog(const std::string& heading, uint32_t& colour) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TOKGColDlg");
  d->setWindowTitle(Cap(153));
  auto* v = new QVBoxLayout(d.get());
  auto* head = new QLabel(platform::ToQString(heading), d.get());
  head->setObjectName("HeadLabel");
  v->addWidget(head);
  auto* row = new QHBoxLayout;
  v->addLayout(row);
  auto* bars = new QGridLayout;
  row->addLayout(bars);
  QSlider* channel[3];
  QLabel* channelLabel[3];
  for (int i = 0; i < 3; ++i) {
    channel[i] = new QSlider(Qt::Vertical, d.get());
    channel[i]->setObjectName(i == 0 ? "RedBar" : i == 1 ? "GreenBar" : "BlueBar");
    channel[i]->setRange(0, 255);
    // Bar i takes byte i of the colour, which gives red, green and blue in that order.
    channel[i]->setValue(static_cast<int>((colour >> (8 * i)) & 0xFF));
    channel[i]->setMinimumHeight(120);
    channelLabel[i] = new QLabel(d.get());
    bars->addWidget(channel[i], 0, i, Qt::AlignHCenter);
    bars->addWidget(channelLabel[i], 1, i, Qt::AlignHCenter);
  }
  auto* bright = new QSlider(Qt::Vertical, d.get());
  bright->setObjectName("BrightBar");
  auto* brightLabel = new QLabel(Cap(183), d.get());
  auto* brightValue = new QLabel(d.get());
  bars->addWidget(bright, 0, 3, Qt::AlignHCenter);
  bars->addWidget(brightLabel, 1, 3, Qt::AlignHCenter);
  bars->addWidget(brightValue, 2, 3, Qt::AlignHCenter);
  auto* boxes = new QGridLayout;
  row->addLayout(boxes);
  auto* oldBox = new ColourBox(d.get());
  auto* newBox = new ColourBox(d.get());
  for (ColourBox* b : {oldBox, newBox}) b->setFixedSize(70, 50);
  oldBox->colour = newBox->colour = colour;
  auto* oldLabel = new QLabel(Cap(159) + ":" + QString::number(colour), d.get());
  auto* newLabel = new QLabel(d.get());
  newLabel->setObjectName("LabelNew");
  auto* oldLabel3 = new QLabel(ChannelText(colour), d.get());
  auto* newLabel3 = new QLabel(d.get());
  boxes->addWidget(oldLabel, 0, 0);
  boxes->addWidget(oldBox, 1, 0);
  boxes->addWidget(oldLabel3, 2, 0);
  boxes->addWidget(newLabel, 0, 1);
  boxes->addWidget(newBox, 1, 1);
  boxes->addWidget(newLabel3, 2, 1);
  AddButtons(*d, v, CaptionText(153) + " " + heading);
  // The base is the colour that the brightness bar scales from. It is noted again whenever a
  // channel bar is moved by itself, but stays fixed while the brightness bar moves.
  BrightnessBase base = NoteBrightnessBase(colour);
  bool moving = false;  // the brightness bar is setting the channels
  const auto percent = [](int32_t part, int32_t whole) {
    // Rounds to the nearest whole percent by adding half the divisor: 127 of 255 is (12700 + 127)
    // / 255 = 50. A zero range would divide by zero, so it is shown as "0 %".
    return whole == 0 ? QString("0 %") : QString::number((part * 100 + whole / 2) / whole) + " %";
  };
  const auto showNew = [&] {
    const uint32_t c = MakeColour(channel[0]->value(), channel[1]->value(), channel[2]->value());
    newBox->colour = c;
    newBox->update();
    newLabel->setText(Cap(158) + ":" + QString::number(c));
    newLabel3->setText(ChannelText(c));
    for (int i = 0; i < 3; ++i)
      channelLabel[i]->setText(QString::number((channel[i]->value() * 100 + 127) / 255) + "% " + Cap(155 + i));
    // While the brightness bar sets the channels, this runs after each one that changes. Noting a
    // base then would take a half-changed colour, and the proportions between the channels would
    // drift.
    if (moving) return;
    base = NoteBrightnessBase(c);
    // Both setRange and setValue can emit valueChanged. Unblocked, the brightness handler would
    // write the channels back while the user is dragging one of them.
    const QSignalBlocker block(bright);
    bright->setRange(0, base.range);
    bright->setValue(base.level);
    brightValue->setText(percent(base.level, base.range));
  };
  for (QSlider* s : channel) QObject::connect(s, &QSlider::valueChanged, d.get(), showNew);
  QObject::connect(bright, &QSlider::valueChanged, d.get(), [&](int level) {
    moving = true;
    // Each level is worked out from the same base, not from the current channels, so rounding does
    // not add up as the bar is moved up and down.
    const uint32_t c = ColourAtLevel(base, level);
    for (int i = 0; i < 3; ++i) channel[i]->setValue(static_cast<int>((c >> (8 * i)) & 0xFF));
    moving = false;
    brightValue->setText(percent(level, bright->maximum()));
  });
  // Fills the new colour's labels and the brightness bar, which have no content or range until
  // this first call.
  showNew();
  if (d->exec() != QDialog::Accepted) return false;
  colour = newBox->colour;
  return true;
}

}  // namespace qdw

namespace qdw {

namespace {

// Every link, oldest first: name (column,first row,last row) table file.
void ShowNomencLinks() {
  // The lines are built only for this window, and the stack is released at the end. Without a link
  // stack the count is 0 and the list opens empty.
  HardStack lines;
  HardStackInit(lines, 253, 256);
  const int count = NomencLinks ? NomencStackCount(*NomencLinks) : 0;
  for (int i = 0; i < count; ++i) {
    const NomencLink l = NomencStackAt(*NomencLinks, i);
    HardStackPushText(lines, l.Name() + " (" + std::to_string(l.Column()) + "," + std::to_string(l.FirstRow()) + "," +
                                 std::to_string(l.LastRow()) + ") " + ShownFileName(l.TableFile()));
  }
  ShowTextListWindow(lines, CaptionText(252), CaptionText(107));
  HardStackDone(lines);
}

}  // namespace

// Edits one link between a nomenclature and a column's rows. It returns true for OK and also for
// the removal button, so the caller must look at `remove` before attaching anything. After a plain
// Cancel it returns false.
bool RunAttachNomenclatureDialog(std::string& name, int32_t& column, int32_t& firstRow, int32_t& lastRow,
                                 uint8_t& sorted, uint8_t& remove) {
  // Cleared first, since the test after exec() would take a value left over from the caller as a
  // press of the removal button.
  remove = 0;
  std::string shown = name;
  // A trailing "/F" marks a sorted list, so it is shown as the check box and cut from the name:
  // "units/F" becomes "units" with `sorted` 1. The returned name does not get the mark back; the
  // caller learns the choice from `sorted`.
  if (shown.size() >= 2 && (shown.substr(shown.size() - 2) == "/F" || shown.substr(shown.size() - 2) == "/f")) {
    sorted = 1;
    shown.resize(shown.size() - 2);
  }
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TNomencDlg");
  d->setWindowTitle(Cap(107));
  auto* v = new QVBoxLayout(d.get());
  v->addWidget(new QLabel(Cap(243), d.get()));
  auto* grid = new QGridLayout;
  v->addLayout(grid);
  auto* edit = new QLineEdit(platform::ToQString(shown), d.get());
  edit->setObjectName("Edit1");
  edit->setMinimumWidth(220);
  auto* browse = new QPushButton(Cap(203), d.get());
  browse->setObjectName("Button1");
  QSpinBox* col = Spin(d.get(), "Edit2", column, 1, 100);
  QSpinBox* from = Spin(d.get(), "Edit3", firstRow, 0, 32000);
  QSpinBox* to = Spin(d.get(), "Edit4", lastRow, 0, 32000);
  auto* sortedBox = new QCheckBox(Cap(248), d.get());
  sortedBox->setObjectName("CheckBox1");
  sortedBox->setChecked(sorted != 0);
  auto* allRows = new QCheckBox(Cap(251), d.get());
  allRows->setObjectName("CheckBox4");
  // Rows 0 and 0 together stand for all rows.
  allRows->setChecked(firstRow == 0 && lastRow == 0);
  grid->addWidget(new QLabel(Cap(244), d.get()), 0, 0);
  grid->addWidget(edit, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(new QLabel(Cap(245), d.get()), 1, 0);
  grid->addWidget(col, 1, 1);
  grid->addWidget(allRows, 2, 1);
  grid->addWidget(new QLabel(Cap(246), d.get()), 3, 0);
  grid->addWidget(from, 3, 1);
  grid->addWidget(new QLabel(Cap(247), d.get()), 4, 0);
  grid->addWidget(to, 4, 1);
  grid->addWidget(sortedBox, 5, 1);
  const int links = NomencLinks ? NomencStackCount(*NomencLinks) : 0;
  auto* showLinks = new QPushButton(Cap(252) + " (" + QString::number(links) + ")", d.get());
  showLinks->setObjectName("Button2");
  auto* drop = new QPushButton(Cap(305), d.get());
  drop->setObjectName("Button3");
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(showLinks);
  linkRow->addWidget(drop);
  linkRow->addStretch();
  v->addLayout(linkRow);
  QObject::connect(showLinks, &QPushButton::clicked, d.get(), [] { ShowNomencLinks(); });
  AddButtons(*d, v, CaptionText(107));
  const auto rowsEnabled = [=](bool all) {
    from->setEnabled(!all);
    to->setEnabled(!all);
  };
  // Called directly because the box was checked before its handler is connected. Had the handler
  // run for that first state, it would have replaced the rows given by the caller.
  rowsEnabled(allRows->isChecked());
  QObject::connect(allRows, &QCheckBox::toggled, d.get(), [=](bool all) {
    // Ticking sets 0 and 0, the code for all rows. Unticking starts at 1 and 1, since leaving both
    // at 0 would still mean all rows.
    from->setValue(all ? 0 : 1);
    to->setValue(all ? 0 : 1);
    rowsEnabled(all);
  });
  QObject::connect(drop, &QPushButton::clicked, d.get(), [&] {
    // Removal closes through reject(), which skips the number check of OK; the flag tells it apart
    // from a real Cancel.
    remove = 1;
    d->reject();
  });
  QObject::connect(browse, &QPushButton::clicked, d.get(), [&] {
    const QString chosen =
        QFileDialog::getOpenFileName(d.get(), Cap(107), QString(), NomencFilter(),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) edit->setText(chosen);
  });
  const bool ok = d->exec() == QDialog::Accepted;
  if (!ok && !remove) return false;
  // Reached for removal as well, so the caller gets the name, column and rows that say which link
  // is meant.
  name = platform::FromQString(edit->text());
  column = col->value();
  firstRow = allRows->isChecked() ? 0 : from->value();
  lastRow = allRows->isChecked() ? 0 : to->value();
  sorted = sortedBox->isChecked();
  return true;
}

namespace {

// The names entered in the open-nomenclature dialog, newest first.
HardStack& NomenclatureNameHistory() {
  // The shared recent list is preferred, so names entered for a cell's nomenclature turn up here
  // too. The private stack serves only while that list does not exist, and its null block shows
  // that it still has to be initialised.
  if (RecentLists[7]) return *RecentLists[7];
  static HardStack fallback;
  if (!fallback.block) HardStackInit(fallback, kRecentListSize, 256);
  return fallback;
}

// The dialog behind RunOpenNomenclatureDialog, which fills the combo box before exec() and reads
// it afterwards. It has its own OK and Cancel because OK must first update the name list.
class TQdWFreeNomencDlg : public QDialog {
 public:
  TQdWFreeNomencDlg() {
    setObjectName("TQdWFreeNomencDlg");
    setWindowTitle(Cap(253));
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(Cap(253), this);
    v->addWidget(Label1);
    auto* row = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumContentsLength(30);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Button1 = new QPushButton(Cap(203), this);
    Button1->setObjectName("Button1");
    row->addWidget(ComboBox1, 1);
    row->addWidget(Button1);
    v->addLayout(row);
    CheckBox1 = new QCheckBox(Cap(291), this);
    CheckBox1->setObjectName("CheckBox1");
    v->addWidget(CheckBox1);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(Cap(197), this);
    CancelBtn = new QPushButton(Cap(199), this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn->setObjectName("CancelBtn");
    OKBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    v->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  }

  void OKBtnClick() {
    // The text is copied before the list is touched, since removing the current item can change
    // the edit line. Blank input still closes with OK but is not recorded.
    const std::string text = TrimBlanks(platform::FromQString(ComboBox1->currentText()));
    if (!text.empty()) {
      // Names are files, found in any case: one line for a name however it was typed.
      const int same = ComboBox1->findText(platform::ToQString(text), Qt::MatchFixedString);
      // MatchFixedString ignores case, so with "Units" listed and "UNITS" typed the old line goes
      // and the new spelling takes its place.
      if (same >= 0) ComboBox1->removeItem(same);
      AddComboHistoryLine(*ComboBox1, text);
    }
    accept();
  }

  void Button1Click() {
    const QString chosen = QFileDialog::getOpenFileName(this, Cap(253), QString(), NomencFilter(), nullptr,
                                                        QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) ComboBox1->setEditText(chosen);
  }

  QLabel* Label1;
  QComboBox* ComboBox1;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

}  // namespace

// `name` is an output only: the field opens with the first line of the history, not with the
// caller's text. It is returned as it stands in the field and may be empty after OK, so the caller
// must handle that. On Cancel both arguments keep their values.
bool RunOpenNomenclatureDialog(std::string& name, uint8_t& searchAfterOpen) {
  auto d = std::make_unique<TQdWFreeNomencDlg>();
  HardStack& history = NomenclatureNameHistory();
  FillComboFromStack(history, *d->ComboBox1);
  if (d->ComboBox1->count() > 0) d->ComboBox1->setCurrentIndex(0);
  d->CheckBox1->setChecked(searchAfterOpen != 0);
  d->ComboBox1->setFocus();
  const bool ok = d->exec() == QDialog::Accepted;
  if (ok) {
    name = platform::FromQString(d->ComboBox1->currentText());
    searchAfterOpen = d->CheckBox1->isChecked();
  }
  // The stack is refilled while the combo box still exists. After Cancel this puts back the same
  // lines, as only OK changes the list.
  FillStackFromCombo(history, *d->ComboBox1);
  return ok;
}

}  // namespace qdw
