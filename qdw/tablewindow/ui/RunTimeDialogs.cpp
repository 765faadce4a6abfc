// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "platform/qt/QtText.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

// This number marks this menu's events in a macro recording; recording and replay must use the
// same one, or the replay would not find the menu's clicks.
constexpr int32_t kRuntimeMenuSource = 41;
// Cancel is recorded under a code well outside the button numbers 1 to 7, so that replay can tell
// it from a choice.
constexpr int32_t kCancelCode = 1002;

// Strips the ampersands from a caption, so no button built here shows or acts on a mnemonic.
QString RunCap(int n) { return platform::ToQString(CaptionText(n)).remove('&'); }

// The handler copies the topic because it runs long after the caller's string may be gone. The
// parent owns the button and is also the connection's context, so the link ends with the dialog.
QPushButton* HelpButton(QWidget* parent, const std::string& topic) {
  auto* help = new QPushButton(RunCap(108), parent);
  help->setObjectName("HelpBtn");
  QObject::connect(help, &QPushButton::clicked, parent, [topic] { ShowHelpFileTopic("UserHelp.txt", topic, ""); });
  return help;
}

}  // namespace

// Builds the menu from the current table, then blocks in exec until a button, Escape or a replayed
// event ends it. Row 1 gives the title and, in column 2, an optional window caption; rows 2 to 8
// give the buttons, and row 2 column 2 the help topic. Without an open, formatted table the menu
// has only Cancel and Help under the program's name.
int32_t RunRuntimeMenu(int32_t& chosen) {
  // Cleared first, so every way out that is not a button press returns 0.
  chosen = 0;
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TRTMenu");
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  std::string caption = CurrentProgramName, topic, title;
  std::vector<std::string> buttons;
  if (CurrentTable && CurrentTable->open && CurrentTable->format) {
    BaseFileObj& t = *CurrentTable;
    const auto cell = [&t](int32_t r, int32_t c) {
      // A table with too few columns gives an empty text instead of a read past its format.
      return c <= t.format->columnCount ? TrimBlanks(GetTableCell(t, r, c)) : std::string();
    };
    if (t.rowCount >= 1) {
      title = cell(1, 1);
      if (!cell(1, 2).empty()) caption = cell(1, 2);
    }
    if (t.rowCount >= 2) topic = cell(2, 2);
    // Button k comes from row k + 1: a table of 4 rows gives buttons 1 to 3 from rows 2 to 4, and
    // rows after the eighth are ignored.
    for (int32_t r = 2; r <= std::min(t.rowCount, 8); ++r) buttons.push_back(cell(r, 1));
  }
  d->setWindowTitle(platform::ToQString(caption));
  auto* v = new QVBoxLayout(d.get());
  auto* label = new QLabel(platform::ToQString(title), d.get());
  label->setObjectName("Label1");
  label->setWordWrap(true);
  v->addWidget(label);
  std::vector<QPushButton*> pressed;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(platform::ToQString(buttons[i]), d.get());
    b->setObjectName("Button" + QString::number(i + 1));
    b->setMinimumWidth(200);
    const int32_t k = static_cast<int32_t>(i + 1);
    // The references to chosen and d hold because exec keeps this function's frame alive while
    // buttons can be clicked. The number k is copied, as it changes with each turn of the loop.
    QObject::connect(b, &QPushButton::clicked, d.get(), [&chosen, k, &d] {
      chosen = k;
      if (MacroRecording) RecordUserEvent(kRuntimeMenuSource, 3, k);
      d->accept();
    });
    v->addWidget(b);
    pressed.push_back(b);
  }
  auto* row = new QHBoxLayout;
  auto* cancel = new QPushButton(RunCap(199), d.get());
  cancel->setObjectName("CancelBtn");
  QObject::connect(cancel, &QPushButton::clicked, d.get(), [&d] {
    if (MacroRecording) RecordUserEvent(kRuntimeMenuSource, 3, kCancelCode);
    d->reject();
  });
  row->addWidget(cancel);
  row->addWidget(HelpButton(d.get(), topic));
  v->addLayout(row);
  if (MacroReplaying) {
    // The recorded choice is pressed once the menu is up.
    QTimer::singleShot(0, d.get(), [&] {
      EventSources sources;
      sources.set(kRuntimeMenuSource);
      ReplayUserEvents(sources, [&](const UserEvent& e) {
        // Events of another mode are passed over; the first one of mode 3 ends the dialog, and the
        // false returned marks it as the last wanted.
        if (e.mode != 3) return true;
        // A recorded number beyond the buttons of this table leaves chosen at 0, though the dialog
        // still closes. With 3 buttons, code 3 is taken and code 5 is not.
        if (e.code >= 1 && e.code <= static_cast<int32_t>(pressed.size())) chosen = e.code;
        d->done(e.code == kCancelCode ? QDialog::Rejected : QDialog::Accepted);
        return false;
      });
    });
  }
  d->exec();
  return chosen;
}

// Runs a modal form of labelled fields and writes to values only after OK; Cancel and Escape give
// result 2 and leave the texts as they were. Both arrays must hold at least min(count, 8) entries.
void RunInputDialog(const std::string& caption, const std::string& title, const std::string& help, double& result,
                    int32_t count, std::string* labels, std::string* values) {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("TOKDlg2");
  d->setWindowTitle(platform::ToQString(caption));
  d->setMinimumWidth(360);
  auto* v = new QVBoxLayout(d.get());
  auto* head = new QLabel(platform::ToQString(title), d.get());
  head->setObjectName("TitleLabel");
  head->setWordWrap(true);
  v->addWidget(head);
  auto* grid = new QGridLayout;
  v->addLayout(grid);
  // Keeps the array reads and the grid within bounds: a count of 12 shows 8 fields, and a count of
  // -3 shows none.
  const int32_t shown = std::clamp(count, 0, 8);
  std::vector<QLineEdit*> edits;
  for (int32_t a = 0; a < shown; ++a) {
    auto* l = new QLabel(platform::ToQString(labels[a]), d.get());
    l->setObjectName("Label" + QString::number(a + 1));
    auto* e = new QLineEdit(platform::ToQString(values[a]), d.get());
    e->setObjectName("Edit" + QString::number(a + 1));
    grid->addWidget(l, a, 0);
    grid->addWidget(e, a, 1);
    edits.push_back(e);
  }
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(RunCap(197), d.get());
  auto* cancel = new QPushButton(RunCap(199), d.get());
  ok->setObjectName("OKBtn");
  cancel->setObjectName("CancelBtn");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, d.get(), &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d.get(), &QDialog::reject);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(HelpButton(d.get(), help));
  v->addLayout(row);
  // The fields are read after exec returns, which works because d still owns the edit boxes until
  // this function ends.
  const bool accepted = d->exec() == QDialog::Accepted;
  result = accepted ? 1 : 2;
  if (!accepted) return;
  for (int32_t a = 0; a < shown; ++a) {
    std::string text = TrimBlanksSide(platform::FromQString(edits[static_cast<size_t>(a)]->text()), 2);
    // Longer texts are cut to 150 bytes after trimming, so trimmed blanks do not use up the limit.
    if (text.size() > 150) text.resize(150);
    values[a] = text;
  }
}

}  // namespace qdw

namespace qdw {

namespace {
// Becomes null by itself when the form is deleted, which is how ShowMessageForm knows to build a
// new one.
QPointer<QDialog> gMessageForm;
}  // namespace

void ShowMessageForm(const std::string& caption, const std::string& text) {
  if (!gMessageForm) {
    gMessageForm = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint);
    gMessageForm->setObjectName("TMsgForm");
    // Nobody else frees the form: closing it deletes it, and that in turn clears gMessageForm.
    gMessageForm->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(gMessageForm);
    auto* label = new QLabel(gMessageForm);
    label->setObjectName("Label1");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    v->addWidget(label);
    auto* ok = new QPushButton(RunCap(197), gMessageForm);
    ok->setObjectName("Button1");
    v->addWidget(ok, 0, Qt::AlignCenter);
    QObject::connect(ok, &QPushButton::clicked, gMessageForm, [] { CloseMessageForm(); });
  }
  gMessageForm->setWindowTitle(platform::ToQString(caption));
  // The label is found by its object name, so the name given when the form is built must stay the
  // same as the one here.
  gMessageForm->findChild<QLabel*>("Label1")->setText(platform::ToQString(text));
  gMessageForm->show();
}

void CloseMessageForm() {
  if (gMessageForm) gMessageForm->close();  // deletes itself
}

// The pointer alone is not enough, since a closed form is hidden at once but deleted later by the
// event loop.
bool IsMessageFormShown() { return gMessageForm && gMessageForm->isVisible(); }

}  // namespace qdw
