/*
 * Builds the viewer dialog, opens and closes its table, handles its window and key events, and
 * provides two modal calls that let the user pick a row. RunNomenclature and PickTableFromList put
 * the mode and options into shared globals, and RunViewer then opens the table and runs the
 * dialog. If a row was picked, a callback reads it while the table is still open. As the mode, the
 * close reason and the current viewer are globals, the calls are made for one viewer at a time.
 */
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "platform/qt/QtText.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/NomenclatureShared.h"

namespace qdw {

using namespace grid;
using namespace nomenc;

// Points to the running viewer without owning it. RunViewer sets it before the table is opened,
// and key handling and the popup menu do nothing without it.
TRunNomencDlg* CurrentNomencViewer = nullptr;

// ---- Form --------------------------------------------------------------------------

TRunNomencDlg::TRunNomencDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("RunNomencDlg");
  setWindowTitle("RunNomenc");
  const auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // Buttons in a dialog otherwise become automatic defaults for Enter. Without a focus policy
    // they also leave the focus in the edit box, whose event filter handles the keys.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  SearchBtn = button("SearchBtn", "Search");
  SearchNextBtn = button("SearchNextBtn", "Serach Next");
  AddBtn = button("AddBtn", "Add");
  InsBtn = button("InsBtn", "Ins");
  DelBtn = button("DelBtn", "Del");
  FileButton = button("FileButton", "File");
  OKBtn = button("OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button("CancelBtn", "Cancel");
  LineBtn = button("LineBtn", "Line");
  HelpBtn = button("HelpBtn", "Help");
  mButton = new QToolButton(this);
  mButton->setObjectName("mButton");
  mButton->setFocusPolicy(Qt::NoFocus);
  ColumnBox = new NomencPane(this, kColumnBox);
  RowsBox = new NomencPane(this, kRowsBox);
  ScreenBox = new NomencPane(this, kScreenBox);
  vsb = new QScrollBar(Qt::Vertical, this);
  hsb = new QScrollBar(Qt::Horizontal, this);
  vsb->setFocusPolicy(Qt::NoFocus);
  hsb->setFocusPolicy(Qt::NoFocus);
  // A child of the cell pane, so PlaceNomencEditBox can work in that pane's coordinates.
  Editb = new QLineEdit(ScreenBox);
  Editb->setObjectName("Editb");
  Editb->hide();
  Editb->installEventFilter(this);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  model_.setParent(this);

  // Storing comes before accept(), since the picked record is read from the table once the dialog
  // has ended.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    CancelBtnClick();
    reject();
  });
  connect(LineBtn, &QPushButton::clicked, this, [this] { LineBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(803); });
  connect(SearchBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(501); });
  connect(SearchNextBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(502); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(201); });
  connect(InsBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(203); });
  connect(DelBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(3001); });
  connect(FileButton, &QPushButton::clicked, this, [this] { RunNomencCommand(102); });
  connect(mButton, &QToolButton::clicked, this, [this] {
    if (CurrentNomencViewer) ShowNomencPopupMenu();
  });
  // Unlike valueChanged, actionTriggered isn't emitted by setValue, so UpdateNomencScrollBars
  // doesn't call these handlers back.
  connect(vsb, &QScrollBar::actionTriggered, this, [this](int a) { vsbScroll(a); });
  connect(hsb, &QScrollBar::actionTriggered, this, [this](int a) { hsbScroll(a); });
  connect(vsb, &QScrollBar::sliderReleased, this, [this] { ShowNomencEditBox(); });
  connect(hsb, &QScrollBar::sliderReleased, this, [this] { ShowNomencEditBox(); });
  // The order is x, y, width, height, as RunViewer saves it on closing.
  const std::array<int32_t, 4> b = NomencViewerBounds();
  setGeometry(b[0], b[1], b[2], b[3]);
}

TRunNomencDlg::~TRunNomencDlg() {
  // Needed when the viewer goes away without CloseNomencTable having run; after a normal close the
  // condition is false.
  if (open_ || table_.open) CloseNomencTable();
  if (CurrentNomencViewer == this) CurrentNomencViewer = nullptr;
}

// ---- Table -------------------------------------------------------------------------

bool TRunNomencDlg::OpenNomencTable(const std::string& file) {
  // Both flags stay off during the opening, so paint, mouse and resize handlers don't use a
  // half-open table.
  open_ = active_ = false;
  OpenTableFile(table_, file, platform::TableOpening::ToRead);
  if (IsErrorPending() || !table_.open) {
    // An error can be pending even though the file did open, and then it has to be closed again
    // here.
    if (table_.open) CloseTableFile(table_);
    model_.SetTable(nullptr);
    return false;
  }
  opened_ = 1;
  TableStatusInit(display_);
  // The font size and the mode 2 settings follow TableStatusInit, as it works on the same display_
  // and could otherwise overwrite them.
  display_.fontSize = NomencViewerFontSize();
  if (NomencViewerMode == 2) {
    if (table_.rowCount > 1) Status().currentRow = 2;
    for (int i : {RowNumbers, Titles, HorizontalBar, Corner}) display_.switches[i] = 0;
  }
  open_ = true;
  pressRow_ = pressColumn_ = pressX_ = pressY_ = 0;
  dragging_ = autoScrolling_ = movedByKeys_ = clicked_ = false;
  model_.SetTable(&table_);
  // The font comes before the layout, which measures the row height and character width from it.
  ApplyNomencFont();
  setWindowTitle(platform::ToQString(ShownFileName(file)));
  LayoutNomencViewer();
  UpdateNomencScrollBars(3);
  active_ = true;
  Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(Status().currentRow, Status().currentColumn), 2)));
  // The first layout ran with active_ off and hid the panes. The position hasn't changed, so the
  // call is forced to lay out again and show them.
  ScrollNomencTo(Status().topRow, Status().leftColumn, true);
  MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
  if (IsCellOnScreen(Status().currentRow, Status().currentColumn)) ShowNomencEditBox();
  return true;
}

void TRunNomencDlg::CloseNomencTable() {
  Editb->hide();
  // The flags go off before the model and the file do, so a later repaint finds a closed viewer
  // and paints plain background.
  open_ = active_ = false;
  model_.SetTable(nullptr);
  if (table_.open) CloseTableFile(table_);
}

void TRunNomencDlg::BlockNomencViewer() {
  // With active_ off, the panes paint as plain background, and the scroll bar, wheel and mouse
  // press handlers return at once.
  active_ = false;
  Editb->clear();
  QPalette pal = Editb->palette();
  pal.setColor(QPalette::Base, C(GridBackColor));
  Editb->setPalette(pal);
  vsb->setEnabled(false);
  hsb->setEnabled(false);
  for (QPushButton* b : {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton, OKBtn, CancelBtn, LineBtn, HelpBtn})
    b->setEnabled(false);
  RedrawNomencGrid();
}

void TRunNomencDlg::UnblockNomencViewer() {
  if (open_) {
    // A layout done while blocked hides these controls, so their visibility is taken from the
    // switches again.
    mButton->setVisible(Flag(Corner));
    vsb->setVisible(Flag(VerticalBar));
    hsb->setVisible(Flag(HorizontalBar));
  }
  vsb->setEnabled(true);
  hsb->setEnabled(true);
  for (QPushButton* b : {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton, OKBtn, CancelBtn, LineBtn, HelpBtn})
    b->setEnabled(true);
  // A viewer whose table was closed in the meantime stays inactive.
  active_ = open_;
}

// ---- Form events -------------------------------------------------------------------

void TRunNomencDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Layout sets laying_, so a resize event during it doesn't start another one.
  if (isMinimized() || laying_) return;
  if (open_) {
    LayoutNomencViewer();
    RedrawNomencGrid();
    PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
  } else {
    LayoutNomencViewer();
  }
}

void TRunNomencDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (open_) {
    // The table is opened before the dialog appears, and ShowNomencEditBox does nothing while the
    // window is invisible, so the edit box gets shown here.
    LayoutNomencViewer();
    PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
  }
  // The search of the start text runs once, before any key reaches the viewer.
  if (!searchedAtShow_ && NomencViewerMode == 1 && !NomencSearchSettings.searchText.empty()) {
    // Set before the search, so that another show event during it can't start a second one.
    searchedAtShow_ = true;
    SearchInNomenclature(true);
  }
}

void TRunNomencDlg::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  if (firstPaint && MacroReplaying) {
    // Cleared before the replay, since the replayed events can cause further paints. Waiting for
    // the first paint means that the window is already up.
    firstPaint = false;
    EventSources sources;
    sources.set(kEventNomenclatureViewer);
    ReplayUserEvents(sources, [](const UserEvent& ev) { return ReplayNomencEvent(ev.mode, ev.code); });
  }
}

bool TRunNomencDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Editb) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      static const int kIgnored[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Pause, Qt::Key_CapsLock,
                                     Qt::Key_Meta, Qt::Key_Menu, Qt::Key_NumLock, Qt::Key_ScrollLock};
      // Modifier and lock keys pressed alone go on to the edit box and aren't treated as commands.
      if (std::find(std::begin(kIgnored), std::end(kIgnored), k->key()) != std::end(kIgnored)) return false;
      if (!CurrentNomencViewer || !active_) return false;
      // A key the viewer handles stops here; any other reaches the edit box as normal typing.
      // keyRepeats_ counts the handled keys until EditbKeyUp resets it.
      if (HandleNomencKey(k->key(), k->modifiers())) {
        ++keyRepeats_;
        return true;
      }
      return false;
    }
    if (event->type() == QEvent::KeyRelease) {
      EditbKeyUp();
      return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      EditbDblClick();
      // Taken as handled, so the edit box doesn't also select a word.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TRunNomencDlg::EditbKeyUp() {
  // While a key is held, the cursor moves with the edit box hidden. The release puts the box on
  // the cell finally reached, which saves placing and showing it for each repeat.
  if (!active_ || !replace_ || !movedByKeys_) return;
  movedByKeys_ = false;
  MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
  ShowNomencEditBox();
  keyRepeats_ = 0;
}

void TRunNomencDlg::HideNomencEditForKeys() {
  // Until EditbKeyUp clears the flag, DrawNomencRow paints the current cell in place of the hidden
  // box.
  movedByKeys_ = true;
  Editb->hide();
}

// ---- Closing -----------------------------------------------------------------------

void TRunNomencDlg::OKBtnClick() {
  // Stores the text but doesn't close the dialog; the callers do that with accept().
  StoreNomencEdit();
  if (MacroRecording) RecordUserEvent(kEventNomenclatureViewer, 3, 1001);
}

void TRunNomencDlg::CancelBtnClick() {
  if (MacroRecording) RecordUserEvent(kEventNomenclatureViewer, 3, 1002);
}

void TRunNomencDlg::LineBtnClick() {
  // RunNomenclature reads this flag after the dialog ends and reports kind 0 instead of 1.
  NomencWholeLine = 1;
  OKBtnClick();
  NomencCloseReason = 1;
  accept();
}

void TRunNomencDlg::EditbDblClick() {
  // RunViewer treats close reason 1 as a pick, just like an accepted dialog.
  NomencCloseReason = 1;
  accept();
}

// ---- Running the viewer ------------------------------------------------------------

namespace {

// Runs after OpenNomencTable and so replaces the window title set there. An empty name leaves just
// the caption, without quotes.
void SetViewerTexts(TRunNomencDlg& d, const std::string& name) {
  d.SearchBtn->setText(Caption(241));
  d.SearchNextBtn->setText(Caption(242));
  d.setWindowTitle(Caption(NomencViewerMode == 2 ? 283 : 253) +
                   (name.empty() ? QString() : " \"" + platform::ToQString(ShownFileName(name)) + "\""));
  d.FileButton->setText(Caption(297));
  d.OKBtn->setText(Caption(197));
  d.CancelBtn->setText(Caption(199));
  d.HelpBtn->setText(Caption(108));
  d.LineBtn->setText(Caption(295));
  // The short row buttons take the first three letters of the menu captions.
  const auto three = [](int n) { return Caption(n).remove('&').left(3); };
  // The '&' accelerator mark is removed before the cut: "&Delete" gives "Del", not "&De".
  d.AddBtn->setText(three(37));
  d.InsBtn->setText(three(39));
  d.DelBtn->setText(three(31));
}

// Runs the viewer over `file`; true when a row was picked (the viewer is still open).
template <typename Picked>
void RunViewer(const std::string& file, const std::string& name, int helpCaption, QWidget* parent, Picked picked) {
  TRunNomencDlg d(parent);
  const std::string topic = CurrentHelpTopic;
  CurrentHelpTopic = CaptionText(helpCaption);
  CurrentNomencViewer = &d;
  if (!d.OpenNomencTable(file)) {
    CurrentNomencViewer = nullptr;
    ShowPendingErrors();
    return;
  }
  SetViewerTexts(d, name);
  const int result = d.exec();
  if (result == QDialog::Accepted || NomencCloseReason == 1) {
    // The callback has to run before CloseNomencTable, as it reads the record from the open table.
    // The check covers a table that was closed while the dialog ran.
    if (d.IsOpen()) picked(d);
  }
  // geometry() leaves out the window frame, which matches the setGeometry call in the constructor.
  const QRect g = d.geometry();
  SetNomencViewerBounds({g.x(), g.y(), g.width(), g.height()});
  d.CloseNomencTable();
  CurrentNomencViewer = nullptr;
  CurrentHelpTopic = topic;
  if (IsErrorPending()) ShowPendingErrors();
}

}  // namespace

// record must have room for a whole table record. If the user cancels or the table can't be
// opened, picked is false and record, kind and text keep their old values.
void RunNomenclature(const std::string& name, const std::string& searchText, char* record, int32_t& kind,
                     std::string& text, bool& picked, QWidget* parent) {
  // Reset on each run, because a reason of 1 left from an earlier viewer would count as a pick
  // even after Cancel.
  NomencCloseReason = 0;
  NomencViewerMode = 1;
  NomencWholeLine = 0;
  picked = false;
  const std::string file = NomencFileFromName(name);
  NomencFileName = file;
  // In mode 1 a text that isn't empty makes showEvent search for it as soon as the viewer appears.
  NomencSearchSettings.searchText = searchText;
  NomencSearchSettings.options[0] = 1, NomencSearchSettings.options[1] = 1;  // whole table, forward
  NomencSearchSettings.options[2] = 0, NomencSearchSettings.options[3] = 0;
  RunViewer(file, file, 253, parent, [&](TRunNomencDlg& d) {
    BaseFileObj& t = d.Table();
    // If the record can't be read, picked stays false although the user chose a row.
    if (!ReadTableRecord(t, d.Status().currentRow, record)) return;
    picked = true;
    kind = NomencWholeLine ? 0 : 1;
    text = PickedRecordText(t, record);
  });
}

// Shows a list in the read-only mode 2 and returns the first field of the chosen row, trimmed, as
// the table file. tableFile is left alone if nothing was picked.
void PickTableFromList(const std::string& listFile, std::string& tableFile, bool& picked, QWidget* parent) {
  NomencCloseReason = 0;
  NomencViewerMode = 2;
  NomencWholeLine = 0;
  picked = false;
  NomencFileName = listFile;
  RunViewer(listFile, "", 283, parent, [&](TRunNomencDlg& d) {
    BaseFileObj& t = d.Table();
    // The caller passes no record buffer, so the row is read into the table's own work record.
    if (!ReadTableRecord(t, d.Status().currentRow, t.workRecord.data())) return;
    picked = true;
    tableFile = TrimBlanks(GetRecordField(t, t.workRecord.data(), 1));
  });
  // The mode is global, so it goes back to 1 for code that runs after the list has closed.
  NomencViewerMode = 1;
}

}  // namespace qdw
