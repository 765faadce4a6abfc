/*
 * Builds and runs the window of a dialog form. AddControl makes a widget for each planned control
 * and files it in controls_ under its entry number; the other calls find it there, and do without
 * it when the number is unknown. PrepareEntry then loads movie frames and binds tables, ShowModal
 * runs the event loop, and FinishEntry collects the result and drops the record. While the window
 * is up, clicks, hot keys, the wheel and the timer work on the entries of CurrentDialogSet, where
 * entry n is element n - 1.
 */
#include "kv/language/ui/KvDlgForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/language/ui/KvTableUnit.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QString Q(std::string_view s) { return platform::ToQString(s); }
std::string S(const QString& s) { return platform::FromQString(s); }

// A paint box that shows one picture (movie frames).
class MovieBox : public QWidget {
 public:
  using QWidget::QWidget;
  // Null until LoadMovie sets it, and nothing is painted then. Whoever assigns it must also call
  // update().
  QImage frame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!frame.isNull()) p.drawImage(0, 0, frame);
  }
};

// The frames of a picture collection file; empty when it cannot be read.
std::vector<QImage> CollectionFrames(std::string file) {
  std::vector<QImage> frames;
  file = ApplyFileExtension(file, "VPE", false);
  if (!platform::FileExists(file)) return frames;
  PixCollObj coll;
  InitPicCollection(coll, 10, 10, 3);
  LoadPicCollection(coll, file);
  // A frame that cannot be decoded is left out, so the vector may be shorter than frameCount;
  // callers clamp to the vector's size. A load error stays in CurrentError for the caller to clear
  // or replace.
  if (!CurrentError.flag) {
    for (int32_t n = 1; n <= coll.frameCount; ++n) {
      QImage image;
      if (GetPicCollectionPicture(n, &coll, image)) frames.push_back(image);
    }
  }
  DonePicCollection(coll);
  return frames;
}

std::unique_ptr<DialogWindow> MakeForm(std::string_view caption, int32_t left, int32_t top, int32_t width,
                                       int32_t height) {
  // The window active at this moment becomes the parent, so the dialog opens over it.
  auto form = std::make_unique<TKvDForm>(QApplication::activeWindow());
  form->setWindowTitle(Q(caption));
  form->setGeometry(left, top, std::max(width, 1), std::max(height, 1));
  return form;
}

int32_t FixedCharWidth() {
  // The same system font AddControl gives its line edits, so the measure fits their text.
  return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).horizontalAdvance('w');
}

}  // namespace

TKvDForm::TKvDForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TKvDForm");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Timer1Timer reads this interval back to tell movies how much time has passed, so movie speed
  // does not hang on the value chosen here. The timer is not started yet.
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TKvDForm::~TKvDForm() = default;

// Places one control from its plan and records the widgets that the later calls need. The cast in
// each of those calls relies on which widget is stored as primary and which as secondary here, so
// the two sides must change together.
void TKvDForm::AddControl(int32_t entry, const DialogControlPlan& plan) {
  Controls c;
  const QString name = QString::number(entry);
  switch (plan.kind) {
    case kDlgLabel: {
      auto* l = new QLabel(Q(plan.caption), this);
      l->setObjectName("Label" + name);
      l->move(plan.left, plan.top);
      l->adjustSize();
      c.primary = l;
      break;
    }
    case kDlgButton: {
      auto* b = new QPushButton(Q(plan.caption), this);
      b->setObjectName("Button" + name);
      b->setGeometry(plan.left, plan.top, plan.width, plan.height);
      // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
      // press whichever has the focus. Only the OK button is made the default.
      b->setAutoDefault(false);
      if (plan.fontSize > 0) {
        QFont f = b->font();
        f.setPointSize(plan.fontSize);
        b->setFont(f);
      }
      // Button numbers 1, 2 and 3 close the window with OK, Cancel and No. Any other number gives
      // 0, and such a button only runs its code.
      const int32_t modal = plan.number == 1 ? kModalOk : plan.number == 2 ? kModalCancel : plan.number == 3 ? kModalNo : 0;
      if (modal == kModalOk) b->setDefault(true);
      connect(b, &QPushButton::clicked, this, [this, entry, modal] { Clicked(entry, modal); });
      c.primary = b;
      break;
    }
    case kDlgEntry:
    case kDlgCombo: {
      auto* l = new QLabel(Q(plan.caption), this);
      l->setObjectName("Label" + name);
      l->move(plan.left, plan.top);
      l->adjustSize();
      c.label = l;
      // The caption is primary as well as label; the box the user types in is secondary.
      c.primary = l;
      if (plan.kind == kDlgEntry) {
        auto* e = new QLineEdit(Q(plan.text), this);
        e->setObjectName("Edit" + name);
        e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        e->setGeometry(plan.left + plan.boxOffset, plan.top, std::max(plan.width, 1), e->sizeHint().height());
        c.secondary = e;
      } else {
        auto* b = new QComboBox(this);
        b->setObjectName("ComboBox" + name);
        b->setEditable(true);
        for (const std::string& item : plan.items) b->addItem(Q(item));
        b->setEditText(Q(plan.text));
        b->setGeometry(plan.left + plan.boxOffset, plan.top, std::max(plan.width, 1), b->sizeHint().height());
        c.secondary = b;
      }
      break;
    }
    case kDlgCheck: {
      auto* b = new QCheckBox(Q(plan.caption), this);
      b->setObjectName("CheckBox" + name);
      b->setGeometry(plan.left, plan.top, plan.width, plan.height);
      b->setChecked(plan.number != 0);
      c.primary = b;
      break;
    }
    case kDlgPicture: {
      auto* l = new QLabel(this);
      l->setObjectName("Image" + name);
      l->move(plan.left, plan.top);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      c.primary = l;
      // Recorded before the common exit below because LoadPicture looks the entry up in controls_.
      controls_[entry] = c;
      // Puts name and frame into the one text form LoadPicture takes: "LOGO" with number 3 becomes
      // "LOGO /3".
      LoadPicture(entry, plan.text + " /" + std::to_string(plan.number));
      return;
    }
    case kDlgMovie: {
      auto* box = new MovieBox(this);
      box->setObjectName("Movie" + name);
      box->setGeometry(plan.left, plan.top, 10, 10);
      c.secondary = box;
      // Read here only to learn the size of the box. The frames that are played are loaded by
      // LoadMovie, from PrepareEntry or SetValue.
      const std::vector<QImage> frames = CollectionFrames(plan.text);
      if (frames.empty()) {
        // The box stays; the dialog gets no entry for it.
        SetCurrentError(ConfigurationSays("no movie ", "няма филм ") + plan.text);
        return;
      }
      box->resize(frames.front().size());
      break;
    }
    case kDlgTable: {
      auto* t = new TTableUnit(this);
      t->setObjectName("Table" + name);
      t->setGeometry(plan.left, plan.top, std::max(plan.width, 1), std::max(plan.height, 1));
      c.table = t;
      c.secondary = t;
      // Only remembered for now; PrepareEntry binds the table to it.
      c.base = plan.base;
      break;
    }
    case kDlgRadio: {
      auto* g = new QGroupBox(Q(plan.caption), this);
      g->setObjectName("RadioGroup" + name);
      g->setGeometry(plan.left, plan.top, plan.width, plan.height);
      auto* layout = new QVBoxLayout(g);
      layout->setContentsMargins(8, 4, 8, 4);
      auto* group = new QButtonGroup(g);
      group->setObjectName("Items");
      group->setExclusive(true);
      // AddRadioItem and SelectRadioItem carry no entry number and act on this group, so the items
      // must be added before the next group is made.
      lastRadio_ = g;
      c.primary = g;
      break;
    }
    default: return;
  }
  // A control without a positive entry number is shown but cannot be read or changed later.
  if (entry > 0) controls_[entry] = c;
}

void TKvDForm::AddRadioItem(std::string_view caption) {
  if (!lastRadio_) return;
  auto* group = lastRadio_->findChild<QButtonGroup*>("Items");
  auto* b = new QRadioButton(Q(caption), lastRadio_);
  b->setObjectName(lastRadio_->objectName() + "_" + QString::number(group->buttons().size()));
  lastRadio_->layout()->addWidget(b);
  // The id is the group's size before the button joins it, so items are numbered 0, 1, 2 in the
  // order they are added.
  group->addButton(b, static_cast<int>(group->buttons().size()));
}

// Checks the item with this id in the last group. An index with no item, such as -1, leaves the
// group with nothing checked.
void TKvDForm::SelectRadioItem(int32_t index) {
  if (!lastRadio_) return;
  auto* group = lastRadio_->findChild<QButtonGroup*>("Items");
  if (QAbstractButton* b = group->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for that one step.
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
  }
}

// Reads the present state from the widget. Without a recorded control, as after FinishEntry or for
// a movie that could not be read, the value stored in the entry is given instead.
void TKvDForm::GetValue(const DialogControlEntry& entry, TypedValue& value) {
  auto it = controls_.find(entry.position);
  if (it == controls_.end()) return CopyValue(entry.value, value);
  const Controls& c = it->second;
  switch (entry.kind) {
    case kDlgMovie:
    case kDlgPicture: return SetValueText(value, entry.source);
    case kDlgTable: return CopyValue(entry.value, value);
    case kDlgButton: return SetValueText(value, S(static_cast<QPushButton*>(c.primary)->text()));
    case kDlgLabel: return SetValueText(value, S(static_cast<QLabel*>(c.primary)->text()));
    case kDlgEntry:
      // Caption and content travel as one text: caption "Name" with "Ann" typed gives "Name&Ann".
      // SetValue splits it again at the '&'.
      return SetValueText(value, S(c.label->text()) + "&" + S(static_cast<QLineEdit*>(c.secondary)->text()));
    case kDlgCombo:
      return SetValueText(value, S(c.label->text()) + "&" + S(static_cast<QComboBox*>(c.secondary)->currentText()));
    case kDlgCheck: return SetValueNumber(value, static_cast<QCheckBox*>(c.primary)->isChecked() ? 1.0 : 0.0);
    case kDlgRadio: {
      auto* group = c.primary->findChild<QButtonGroup*>("Items");
      // checkedId is -1 when nothing is checked, and SetValue with -1 restores just that state.
      return SetValueNumber(value, group->checkedId());
    }
    default: return CopyValue(entry.value, value);
  }
}

// A value of another kind than the entry's own is ignored, as is an entry without a control.
// Pictures and movies are read from disk again only when their source text differs from the one
// held in the entry.
void TKvDForm::SetValue(DialogControlEntry& entry, const TypedValue& value) {
  auto it = controls_.find(entry.position);
  if (it == controls_.end() || value.kind != entry.value.kind) return;
  Controls& c = it->second;
  const std::string text = ValueText(value);
  switch (entry.kind) {
    case kDlgMovie:
      if (text != entry.source) {
        entry.source = text;
        LoadMovie(entry.position, text, &entry);
      }
      return;
    case kDlgPicture:
      if (text != entry.source) {
        entry.source = text;
        LoadPicture(entry.position, text);
      }
      return;
    case kDlgTable: return;  // a table keeps the base it was made with
    case kDlgButton: return static_cast<QPushButton*>(c.primary)->setText(Q(text));
    case kDlgLabel: {
      auto* l = static_cast<QLabel*>(c.primary);
      l->setText(Q(text));
      l->adjustSize();
      return;
    }
    case kDlgEntry:
    case kDlgCombo: {
      const TextSplit s = SplitTextAtChar(text, '&');
      c.label->setText(Q(s.head));
      // Only the caption is resized; the box stays where AddControl put it, whatever the caption's
      // new width.
      c.label->adjustSize();
      if (entry.kind == kDlgEntry) {
        static_cast<QLineEdit*>(c.secondary)->setText(Q(s.tail));
      } else {
        static_cast<QComboBox*>(c.secondary)->setEditText(Q(s.tail));
      }
      return;
    }
    // Rounded before the test: 0.4 unchecks the box and 0.5 checks it.
    case kDlgCheck: return static_cast<QCheckBox*>(c.primary)->setChecked(std::lround(value.number) != 0);
    case kDlgRadio: {
      // SelectRadioItem works on the last group, so this one is made the last; items added
      // afterwards would go into it too.
      lastRadio_ = static_cast<QGroupBox*>(c.primary);
      SelectRadioItem(static_cast<int32_t>(std::lround(value.number)));
      return;
    }
    default: return;
  }
}

// Takes "file /frame". Without " /", or when the part after it is not a number, the first frame is
// shown.
void TKvDForm::LoadPicture(int32_t entry, const std::string& source) {
  auto it = controls_.find(entry);
  if (it == controls_.end()) return;
  const size_t cut = source.find(" /");
  const std::string file = TextToUpper(TrimText(source.substr(0, cut)));
  double frame = 0;
  if (cut == std::string::npos || !TryTextToReal(TrimText(source.substr(cut + 2)), frame)) frame = 0;
  const std::vector<QImage> frames = CollectionFrames(file);
  // A collection that cannot be read leaves no error behind, and the label keeps the picture it
  // had.
  ClearCurrentError();
  if (frames.empty()) return;
  // The number is cut to a whole one and held within the collection: with 5 frames, 0 gives frame
  // 1, 2.7 gives 2 and 9 gives 5. The empty case has to be gone by now, since clamp needs a lower
  // bound not above the upper one.
  const int32_t n = std::clamp(static_cast<int32_t>(frame), 1, static_cast<int32_t>(frames.size()));
  auto* l = static_cast<QLabel*>(it->second.primary);
  l->setPixmap(QPixmap::fromImage(frames[static_cast<size_t>(n - 1)]));
  l->adjustSize();
}

// Takes exactly three values separated by commas: a text naming the collection, then two numbers
// for the entry's first and second. Anything else counts as no movie: the frames become empty and
// both fields 0.
void TKvDForm::LoadMovie(int32_t entry, const std::string& source, DialogControlEntry* e) {
  auto it = controls_.find(entry);
  if (it == controls_.end()) return;
  Controls& c = it->second;
  ValueList list;
  ParseValueList(source, list, MakeSeparatorSet(","));
  // Judged before the error is cleared, since a parse error is one of the reasons to refuse the
  // source.
  const bool fits = !CurrentError.flag && list.count == 3 && list.values[0].kind == kValueText &&
                    list.values[1].kind == kValueNumber && list.values[2].kind == kValueNumber;
  ClearCurrentError();
  c.frames = fits ? CollectionFrames(ValueText(list.values[0])) : std::vector<QImage>{};
  ClearCurrentError();
  if (!e) return;
  e->elapsed = 0.0;
  if (c.frames.empty()) {
    e->first = e->second = 0;
    return;
  }
  // Kept within 1 to the number of frames, because it is used as an index less one here and in
  // Timer1Timer: 12 with 8 frames starts at 8.
  e->first = std::clamp(static_cast<int32_t>(std::lround(list.values[1].number)), 1, static_cast<int32_t>(c.frames.size()));
  e->second = static_cast<int32_t>(std::lround(list.values[2].number));
  auto* box = static_cast<MovieBox*>(c.secondary);
  box->frame = c.frames[static_cast<size_t>(e->first - 1)];
  box->update();
  // A movie set while the window is up needs the clock started here; before that, ShowModal does
  // it.
  if (isVisible() && !Timer1->isActive()) Timer1->start();
}

bool TKvDForm::HasMovie() const {
  for (const auto& [entry, c] : controls_)
    if (!c.frames.empty()) return true;
  return false;
}

// Has to come before ShowModal for movies: AddControl keeps no frames, and ShowModal starts the
// clock only if some are loaded.
void TKvDForm::PrepareEntry(DialogControlEntry& entry, const TableSettings& settings) {
  auto it = controls_.find(entry.position);
  if (it == controls_.end()) return;
  Controls& c = it->second;
  if (entry.kind == kDlgMovie) return LoadMovie(entry.position, entry.source, &entry);
  if (entry.kind == kDlgTable && c.table) c.table->Bind(c.base, settings);
}

int32_t TKvDForm::ShowModal() {
  // The clock only plays movies: a form without one waits without waking.
  if (HasMovie()) Timer1->start();
  // Blocks in its own event loop, so clicks, keys and ticks are handled inside this call. It
  // returns the code given to done(), or 0 when the window is rejected, for example with Escape.
  const int result = exec();
  Timer1->stop();
  return result;
}

// Takes the entry out of use and, if it is the result, returns its content as text. For entry and
// combo boxes this is the typed text alone, without the "caption&" that GetValue puts before it. A
// radio group gives its checked id, "-1" for none; labels, buttons, check boxes, pictures and
// movies give an empty text.
std::string TKvDForm::FinishEntry(DialogControlEntry& entry, bool isResult) {
  std::string result;
  auto it = controls_.find(entry.position);
  if (it == controls_.end()) return result;
  Controls& c = it->second;
  switch (entry.kind) {
    case kDlgMovie: c.frames.clear(); break;
    case kDlgTable:
      if (c.table) {
        if (isResult) result = c.table->CurrentRecordText();
        c.table->Release();
      }
      break;
    case kDlgEntry:
      if (isResult) result = S(static_cast<QLineEdit*>(c.secondary)->text());
      break;
    case kDlgCombo:
      if (isResult) result = S(static_cast<QComboBox*>(c.secondary)->currentText());
      break;
    case kDlgRadio:
      if (isResult) result = std::to_string(c.primary->findChild<QButtonGroup*>("Items")->checkedId());
      break;
    default: break;
  }
  // Only the record goes; the widget stays a child of the form and is destroyed with it. Further
  // calls for this entry find no control.
  controls_.erase(it);
  return result;
}

void TKvDForm::RefreshTable(const DialogControlEntry& entry, int32_t row) {
  auto it = controls_.find(entry.position);
  if (it == controls_.end() || !it->second.table) return;
  it->second.table->Reload(row);
  // Lets the reloaded rows be painted before the caller goes on.
  QApplication::processEvents();
}

std::string TKvDForm::TableQuery(const DialogControlEntry& entry, std::string_view what) {
  auto it = controls_.find(entry.position);
  if (it == controls_.end() || !it->second.table) return {};
  return it->second.table->Query(what);
}

// Differs from QWidget::setEnabled by its capital only. Enabling also brings the window back to
// the front.
void TKvDForm::SetEnabled(bool enabled) {
  setEnabled(enabled);
  if (enabled) {
    QApplication::processEvents();
    raise();
    activateWindow();
  }
}

// Runs the button's own code first, so that code still finds the window open, and closes with the
// modal result afterwards. A tag of 0 means the button has no code.
void TKvDForm::Clicked(int32_t entry, int32_t modalResult) {
  TDFSet* set = CurrentDialogSet();
  if (set && entry >= 1 && entry <= set->count() && set->entries[static_cast<size_t>(entry - 1)].tag != 0)
    RunDialogButtonCode(*this, *set, entry);
  // The code just run may have begun to end the program; the window is then left as it is.
  if (ProgramClosing) return;
  // OK keeps the values: a number a table refused is said, and the form stays to mend it.
  if (modalResult == kModalOk && set)
    for (const DialogControlEntry& e : set->entries)
      if (TTableUnit* t = e.kind == kDlgTable ? Table(e.position) : nullptr; t && t->HoldRefusedEdit()) return;
  if (modalResult != 0) done(modalResult);
}

// An error stops the clock for good, until ShowModal or LoadMovie starts it again.
void TKvDForm::Timer1Timer() {
  if (CurrentError.flag || HasPendingError()) {
    Timer1->stop();
    return;
  }
  TDFSet* set = CurrentDialogSet();
  if (!set) return;
  for (DialogControlEntry& e : set->entries) {
    if (e.kind != kDlgMovie) continue;
    auto it = controls_.find(e.position);
    if (it == controls_.end() || it->second.frames.empty()) continue;
    // The interval goes over in seconds, 10 ms being 0.01. When AdvanceMovie returns false the box
    // keeps its frame and is not repainted.
    if (!AdvanceMovie(e, static_cast<int32_t>(it->second.frames.size()), Timer1->interval() / 1000.0)) continue;
    auto* box = static_cast<MovieBox*>(it->second.secondary);
    box->frame = it->second.frames[static_cast<size_t>(e.first - 1)];
    box->update();
  }
}

int32_t TKvDForm::MovieFrame(int32_t entry) const {
  const TDFSet* set = CurrentDialogSet();
  auto it = controls_.find(entry);
  if (!set || it == controls_.end() || it->second.frames.empty() || entry > set->count()) return 0;
  return set->entries[static_cast<size_t>(entry - 1)].first;
}

// Null for an unknown entry and for a control that is not a table.
TTableUnit* TKvDForm::Table(int32_t entry) const {
  auto it = controls_.find(entry);
  return it == controls_.end() ? nullptr : it->second.table;
}

// A hot key runs the button's code directly, not through Clicked, so the button's modal result is
// not applied. The key is used up: an Escape bound to a button does not reach QDialog, which would
// close the window.
void TKvDForm::keyPressEvent(QKeyEvent* event) {
  const int32_t key = VirtualKeyOf(event->key());
  TDFSet* set = CurrentDialogSet();
  const int32_t button = set ? FindHotKeyButton(*set, key) : 0;
  if (button > 0) {
    RunDialogButtonCode(*this, *set, button);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TKvDForm::wheelEvent(QWheelEvent* event) {
  TDFSet* set = CurrentDialogSet();
  if (set) {
    for (const DialogControlEntry& e : set->entries) {
      TTableUnit* t = e.kind == kDlgTable ? Table(e.position) : nullptr;
      // The first table that accepts the step ends the search. An angle of 120 gives a step of 1,
      // and -120 gives -1.
      if (t && t->WheelStep(event->angleDelta().y() >= 0 ? 1 : -1)) break;
    }
  }
  QDialog::wheelEvent(event);
}

void InstallDialogWindows() {
  // From here on, descriptions get TKvDForm windows through the factory.
  DialogWindowFactory.make = MakeForm;
  DialogWindowFactory.fixedCharWidth = FixedCharWidth;
  InstallDialogForms();
}

}  // namespace kv
