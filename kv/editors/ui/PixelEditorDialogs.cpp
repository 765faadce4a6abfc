/*
 * Runs the pixel editor's small modal questions: which block operation to do, a text line with its
 * font, the name, size and depth of a new collection, and a sound file. Each dialog is a form
 * class that lays out its controls, a Build function that fills in texts and current values
 * without showing it, and an asking function that runs it and reads the answer back. The three Ask
 * functions write the caller's values only on OK, while the block chooser reports through the
 * global BlockOperationCode. Replaceable callbacks at the top connect the text and sound dialogs
 * to code outside them.
 */
#include "kv/editors/ui/PixelEditorDialogs.h"

#include <QClipboard>
#include <QFontDialog>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FormTexts.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"
#include "kv/language/ui/ConfigurationText.h"

namespace kv {

// The last chosen block operation, 1 to 13 by button position, or 0 when nothing was chosen.
int32_t BlockOperationCode = 0;
// Receives the current text and font each time Apply is clicked; while it is unset, Apply does
// nothing.
PixelTextApply PixelTextApplyAction;
// Stands in for the standard font dialog when set. It edits the font in place and returns true to
// have the change taken.
std::function<bool(QFont& font)> PixelTextFontDialog;
// Takes a file mask and returns the chosen path, or an empty string for no choice. While it is
// unset, the browse button does nothing.
std::function<std::string(const std::string& mask)> SoundBrowseHook;

namespace {

// Creates a child of the given parent, which then owns and deletes it. B can be any widget with a
// parent constructor and setText, so labels, push buttons and tool buttons all go through here.
template <class B>
B* Named(QWidget* parent, const char* name, const QString& text) {
  auto* b = new B(parent);
  b->setObjectName(name);
  b->setText(text);
  return b;
}

}  // namespace

// ---- Block operations ----

TPEditBForm::TPEditBForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PEditBForm");
  setWindowTitle("Picture Edit Block");
  auto* grid = new QGridLayout(this);
  FillBtn = Named<QPushButton>(this, "FillBtn", "Fill");
  HMirrorBtn = Named<QPushButton>(this, "HMirrorBtn", "Mirror left-right");
  VMirrorBtn = Named<QPushButton>(this, "VMirrorBtn", "Mirror top-bottom");
  ColorBtn = Named<QPushButton>(this, "ColorBtn", "Replace colour");
  FillRBtn = Named<QPushButton>(this, "FillRBtn", "Fill right colour");
  RotateBtn = Named<QPushButton>(this, "RotateBtn", "Rotate");
  ToClipBoardBtn = Named<QPushButton>(this, "ToClipBoardBtn", "To clipboard");
  FromClipBoardBtn = Named<QPushButton>(this, "FromClipBoardBtn", "From clipboard");
  ExportBtn = Named<QPushButton>(this, "ExportBtn", "Export BMP");
  ImportBtn = Named<QPushButton>(this, "ImportBtn", "Import BMP");
  SBImport = Named<QToolButton>(this, "SBImport", "Import");
  // The texts of C1Btn and P1Btn are set only here; BuildPEditBForm replaces the other buttons'
  // texts but leaves these two.
  C1Btn = Named<QToolButton>(this, "C1Btn", Said("Get", "Вземи"));
  P1Btn = Named<QToolButton>(this, "P1Btn", Said("Put", "Сложи"));
  CancelBtn = Named<QPushButton>(this, "CancelBtn", "Cancel");
  // The order here sets the place in the grid, and the list in FillBtnClick sets the operation
  // code. Keep the two lists in step when adding a button.
  QWidget* ops[] = {FillBtn,        HMirrorBtn,       VMirrorBtn, ColorBtn,  FillRBtn, RotateBtn, ToClipBoardBtn,
                    FromClipBoardBtn, ExportBtn,        ImportBtn,  SBImport,  C1Btn,    P1Btn};
  int i = 0;
  for (QWidget* w : ops) {
    // Two buttons to a row, filled left to right: RotateBtn has index 5, so it lands in row 2,
    // column 1.
    grid->addWidget(w, i / 2, i % 2);
    ++i;
    // The list mixes push buttons and tool buttons, so the cast goes to their common base, which
    // has the clicked signal. The lambda captures w to tell the shared handler which button was
    // used.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      connect(b, &QAbstractButton::clicked, this, [this, w] { FillBtnClick(w); });
  }
  // After the loop i is 13, so Cancel goes to row 7, just below P1Btn in row 6.
  grid->addWidget(CancelBtn, (i + 1) / 2, 1);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Shared handler of all the operation buttons: it turns the sender's position into the code and
// closes the dialog.
void TPEditBForm::FillBtnClick(QWidget* sender) {
  QWidget* ops[] = {FillBtn,        HMirrorBtn, VMirrorBtn, ColorBtn, FillRBtn, RotateBtn, ToClipBoardBtn,
                    FromClipBoardBtn, ExportBtn,  ImportBtn,  SBImport, C1Btn,    P1Btn};
  // Codes start at 1 because 0 means no choice: FillBtn gives 1, ColorBtn at index 3 gives 4 and
  // P1Btn gives 13. Reordering the list changes the codes that callers receive.
  for (int i = 0; i < 13; ++i)
    if (ops[i] == sender) BlockOperationCode = i + 1;
  accept();
}

std::unique_ptr<TPEditBForm> BuildPEditBForm(bool clipboardBitmap, bool squareFilled) {
  // Cancel doesn't touch the code, so without this reset a cancelled dialog would report the
  // previous choice.
  BlockOperationCode = 0;
  auto f = std::make_unique<TPEditBForm>();
  // The chooser is named for what it does; text 45 is its first button's.
  f->setWindowTitle(Said("Block operation", "Действие с блока"));
  f->FillBtn->setText(FormText(45, "Fill"));
  f->HMirrorBtn->setText(FormText(46, "Mirror left-right"));
  f->VMirrorBtn->setText(FormText(47, "Mirror top-bottom"));
  f->ColorBtn->setText(FormText(48, "Replace colour"));
  f->FillRBtn->setText(FormText(49, "Fill right colour"));
  f->RotateBtn->setText(FormText(50, "Rotate"));
  f->ToClipBoardBtn->setText(FormText(51, "To clipboard"));
  f->FromClipBoardBtn->setText(FormText(52, "From clipboard"));
  // Texts 53 and 54 come without the format name, so it is added here; text 54 also serves
  // SBImport, which goes without it.
  f->ExportBtn->setText(FormText(53, "Export") + " BMP");
  f->ImportBtn->setText(FormText(54, "Import") + " BMP");
  f->SBImport->setText(FormText(54, "Import"));
  f->CancelBtn->setText(FormText(13, "Cancel"));
  // A disabled button can't be clicked, so code 8 is returned only if the clipboard held an image,
  // and code 13 only if the square held data.
  f->FromClipBoardBtn->setEnabled(clipboardBitmap);
  f->P1Btn->setEnabled(squareFilled);
  return f;
}

// The result of exec is ignored because the code already tells the outcome. Clipboard and square
// are checked once, before the dialog opens.
int32_t ChooseBlockOperation() {
  auto f = BuildPEditBForm(!QGuiApplication::clipboard()->image().isNull(), PixEd.square.dataSize > 0);
  f->exec();
  return BlockOperationCode;
}

// ---- Text line ----

TKvPEditText::TKvPEditText(QWidget* parent) : QDialog(parent) {
  setObjectName("KvPEditText");
  setWindowTitle("Dialog");
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setMinimumWidth(320);
  // Created without a parent; addLayout below hands it over to the dialog's main layout.
  auto* row = new QHBoxLayout;
  Button2 = Named<QPushButton>(this, "Button2", "Font");
  Button1 = Named<QPushButton>(this, "Button1", "Apply");
  OKBtn = Named<QPushButton>(this, "OKBtn", "OK");
  CancelBtn = Named<QPushButton>(this, "CancelBtn", "Cancel");
  for (QPushButton* b : {Button2, Button1, OKBtn, CancelBtn}) row->addWidget(b);
  v->addWidget(Label1);
  v->addWidget(Edit1);
  v->addLayout(row);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

// Applies the text while the dialog stays open, so it can be used repeatedly. A later Cancel only
// closes the dialog and sends nothing to the action.
void TKvPEditText::Button1Click() {
  if (PixelTextApplyAction) PixelTextApplyAction(platform::FromQString(Edit1->text()), Edit1->font());
}

// Edit1's own font is where the choice is kept: this handler changes it, and both Button1Click and
// AskPixelText read it from there. A cancelled choice leaves it as it was.
void TKvPEditText::Button2Click() {
  QFont f = Edit1->font();
  bool ok = false;
  if (PixelTextFontDialog) {
    ok = PixelTextFontDialog(f);
  } else {
    f = QFontDialog::getFont(&ok, Edit1->font(), this);
  }
  if (ok) Edit1->setFont(f);
}

// The background is a colour in COLORREF form and becomes the field's Base colour, so the text is
// typed over it.
std::unique_ptr<TKvPEditText> BuildPEditText(const QFont& font, int32_t background) {
  auto f = std::make_unique<TKvPEditText>();
  f->setWindowTitle(FormText(100, "Text"));
  f->Label1->setText(FormText(100, "Text"));
  f->OKBtn->setText(FormText(1, "OK"));
  f->CancelBtn->setText(FormText(13, "Cancel"));
  f->Button2->setText(FormText(10, "Font"));
  f->Button1->setText(FormText(101, "Apply"));
  f->Edit1->setFont(font);
  QPalette pal = f->Edit1->palette();
  pal.setColor(QPalette::Base, platform::ColorRefToQColor(static_cast<uint32_t>(background)));
  pal.setColor(QPalette::Text, f->Edit1->palette().color(QPalette::Text));
  f->Edit1->setPalette(pal);
  return f;
}

// The text is output only: the field starts empty whatever the caller passes. Cancel leaves text
// and font unchanged, and OK on an empty field returns true with an empty string.
bool AskPixelText(std::string& text, QFont& font, int32_t background) {
  auto f = BuildPEditText(font, background);
  if (f->exec() != QDialog::Accepted) return false;
  text = platform::FromQString(f->Edit1->text());
  font = f->Edit1->font();
  return true;
}

// ---- New collection ----

TNewPicColDialog::TNewPicColDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("NewPicColDialog");
  setWindowTitle("New picture collection");
  auto* grid = new QGridLayout(this);
  Label1 = Named<QLabel>(this, "Label1", "Name");
  Label2 = Named<QLabel>(this, "Label2", "Width");
  Label3 = Named<QLabel>(this, "Label3", "Height");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName("Edit3");
  RadioGroup1 = new QGroupBox("Depth", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* rv = new QVBoxLayout(RadioGroup1);
  // Both radio buttons have the group box as parent, which makes them exclusive of each other.
  Depth24 = Named<QRadioButton>(RadioGroup1, "Depth24", "24 bit per pixel ");
  Depth32 = Named<QRadioButton>(RadioGroup1, "Depth32", "32 bit per pixel");
  rv->addWidget(Depth24);
  rv->addWidget(Depth32);
  OKBtn = Named<QPushButton>(this, "OKBtn", "OK");
  CancelBtn = Named<QPushButton>(this, "CancelBtn", "Cancel");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(Edit2, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(Edit3, 2, 1);
  grid->addWidget(RadioGroup1, 3, 0, 1, 2);
  grid->addWidget(OKBtn, 4, 0);
  grid->addWidget(CancelBtn, 4, 1);
  OKBtn->setDefault(true);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // A size must be a whole number of at least 1; the field says so and the dialog stays.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Both fields are checked before deciding, so two wrong sizes are marked in one go. Good
    // fields are passed to MarkNumberField as well, with false. "0", "12.5" and a number too big
    // for an int all keep the dialog open, while " 32 " passes; the name is not checked.
    bool good = true;
    for (QLineEdit* e : {Edit2, Edit3}) {
      bool ok = false;
      const int v = e->text().trimmed().toInt(&ok);
      const bool bad = !ok || v < 1;
      MarkNumberField(e, bad);
      if (bad) good = false;
    }
    if (good) accept();
  });
}

// Depth is counted in bytes per pixel: 4 selects the 32 bit button, and any other value falls back
// to 24 bit.
std::unique_ptr<TNewPicColDialog> BuildNewPicColDialog(int32_t width, int32_t height, int32_t depth,
                                                       const std::string& name) {
  auto f = std::make_unique<TNewPicColDialog>();
  f->setWindowTitle(FormText(72, "New picture collection"));
  f->Label1->setText(FormText(66, "Name"));
  f->Label2->setText(FormText(67, "Width"));
  f->Label3->setText(FormText(68, "Height"));
  f->RadioGroup1->setTitle(FormText(69, "Depth"));
  f->Depth24->setText(FormText(70, "24 bit per pixel "));
  f->Depth32->setText(FormText(71, "32 bit per pixel"));
  f->OKBtn->setText(FormText(1, "OK"));
  f->CancelBtn->setText(FormText(13, "Cancel"));
  f->Edit2->setText(platform::ToQString(RealToText(width)));
  f->Edit3->setText(platform::ToQString(RealToText(height)));
  f->Edit1->setText(platform::ToQString(name));
  (depth == 4 ? f->Depth32 : f->Depth24)->setChecked(true);
  return f;
}

// The parameters carry the starting values in and the answers out. On Cancel only ok is written.
void AskNewCollection(int32_t& width, int32_t& height, int32_t& depth, bool& ok, std::string& name) {
  auto f = BuildNewPicColDialog(width, height, depth, name);
  ok = f->exec() == QDialog::Accepted;
  if (!ok) return;
  name = platform::FromQString(f->Edit1->text());
  // No error check is needed here, since the OK handler accepts only when the same trimmed
  // conversion gives at least 1.
  width = f->Edit2->text().trimmed().toInt();
  height = f->Edit3->text().trimmed().toInt();
  // Converts the choice back to bytes per pixel, matching what BuildNewPicColDialog expects.
  if (f->Depth24->isChecked()) depth = 3;
  if (f->Depth32->isChecked()) depth = 4;
}

// ---- Sound file ----

TSetSndForm::TSetSndForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SetSndForm");
  setWindowTitle("Set Sound");
  auto* grid = new QGridLayout(this);
  SndFileLabel = Named<QLabel>(this, "SndFileLabel", "File Name:");
  SndFileLEdit = new QLineEdit(this);
  SndFileLEdit->setObjectName("SndFileLEdit");
  SndFileLEdit->setMinimumWidth(280);
  BrowseBtn = Named<QPushButton>(this, "BrowseBtn", "...");
  PlayBtn = Named<QPushButton>(this, "PlayBtn", "*");
  OkBtn = Named<QPushButton>(this, "OkBtn", "OK");
  CancelBtn = Named<QPushButton>(this, "CancelBtn", "Cancel");
  grid->addWidget(SndFileLabel, 0, 0, 1, 3);
  grid->addWidget(SndFileLEdit, 1, 0);
  grid->addWidget(BrowseBtn, 1, 1);
  grid->addWidget(PlayBtn, 1, 2);
  grid->addWidget(OkBtn, 2, 1);
  grid->addWidget(CancelBtn, 2, 2);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
  connect(PlayBtn, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
}

// An empty answer from the hook counts as no choice and keeps the path already in the field.
void TSetSndForm::BrowseBtnClick() {
  if (!SoundBrowseHook) return;
  const std::string chosen = SoundBrowseHook("*.wav");
  if (!chosen.empty()) SndFileLEdit->setText(platform::ToQString(chosen));
}

// Plays what the field holds now, so a sound can be heard before OK. A field with only blanks
// plays nothing.
void TSetSndForm::PlayBtnClick() {
  const std::string file = TrimText(platform::FromQString(SndFileLEdit->text()));
  if (!file.empty()) PlaySoundFile(file);
}

std::unique_ptr<TSetSndForm> BuildSetSndForm(const std::string& file) {
  auto f = std::make_unique<TSetSndForm>();
  f->OkBtn->setText(FormText(1, "OK"));
  f->CancelBtn->setText(FormText(13, "Cancel"));
  f->setWindowTitle("Set Sound File");
  f->SndFileLEdit->setText(platform::ToQString(file));
  return f;
}

// On Cancel the caller's file name is kept. An empty field is a valid answer and returns true, so
// callers must be ready for an empty name.
bool AskSoundFile(std::string& file) {
  auto f = BuildSetSndForm(file);
  if (f->exec() != QDialog::Accepted) return false;
  file = CutText(platform::FromQString(f->SndFileLEdit->text()), 255);
  return true;
}

}  // namespace kv
