/*
 * Puts Qt widgets in front of the program's own records and stacks. CreateButtonRow lays buttons
 * out through CreateButton, which hands each final width back so the next one can start beside it.
 * The combo routines treat the first list item and the top of the HardStack as the newest entry,
 * so loading pops forwards while saving pushes backwards. Both file choosers share RunFileDialog,
 * where one string carries the suggestion in and the choice out.
 */
#include "kv/foundation/ui/WindowUtilities.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/PaintBox.h"
#include "platform/Paths.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {

void CreateButtonRow(QWidget* form, const ButtonSet* set, int32_t leftX, const ButtonClickHandler& handler,
                     int32_t top, int32_t height) {
  if (!form || !set) return;
  const int32_t h = height + 2;
  const QFontMetrics fm(form->font());
  // Records are numbered from 1, and the same number becomes the button's object name and its tag.
  for (int32_t i = 1; i <= set->count; ++i) {
    const ButtonRecord r = GetButtonRecord(*set, i);
    int32_t width = fm.horizontalAdvance(platform::ToQString(r.caption)) + ScaleSize(12);
    // The width goes in as caption plus padding and comes back larger if a glyph was added, so
    // leftX may move only after this call. If ScaleSize leaves its values alone, a 40-pixel
    // caption with a 16-pixel glyph ends at 40 + 12 + 16 + 3 = 71, and the next button starts 72
    // further right.
    CreateButton(form, r, i, handler, h, width, top, leftX);
    leftX += width + 1;
  }
}

QPushButton* CreateButton(QWidget* form, const ButtonRecord& record, int32_t index, const ButtonClickHandler& handler,
                          int32_t height, int32_t& width, int32_t top, int32_t left) {
  auto* b = new QPushButton(platform::ToQString(record.caption), form);
  b->setObjectName(QStringLiteral("b") + QString::number(index));
  b->setFont(form->font());
  b->setToolTip(platform::ToQString(record.hint));
  b->setProperty("tag", index);
  b->setFocusPolicy(Qt::NoFocus);
  // The lambda holds its own copy of the handler, and the button as context ends the connection
  // when the button is destroyed.
  if (handler) QObject::connect(b, &QPushButton::clicked, b, [b, handler] { handler(b); });
  QImage glyph;
  // A '#' with at least one more character picks a picture from the collection; other text is
  // tried as a file path. Where neither yields an image, the button keeps its caption and its
  // width.
  if (const int32_t n = GlyphPictureNumber(record.glyph); record.glyph.size() >= 2 && record.glyph[0] == '#') {
    if (CollectionPictureHook && ButtonRowPictures) CollectionPictureHook(n, ButtonRowPictures, glyph);
  } else if (!record.glyph.empty() && platform::FileExists(record.glyph)) {
    glyph.load(QString::fromStdString(platform::ResolvePath(record.glyph)));
  }
  if (!glyph.isNull()) {
    b->setIcon(QPixmap::fromImage(glyph));
    b->setIconSize(glyph.size());
    width += glyph.width() + ScaleSize(3);
  }
  b->setGeometry(left, top, width, height);
  b->show();
  return b;
}

void ShowStackInMemo(const HardStack& stack, QPlainTextEdit* memo) {
  QStringList lines;
  // Top of the stack first, the order LoadComboFromStack shows, but this stack stays intact.
  for (int32_t i = stack.count - 1; i >= 0; --i) lines << platform::ToQString(HardStackText(stack, i));
  memo->setPlainText(lines.join('\n'));
}

void AddComboHistory(QComboBox* combo, std::string_view text) {
  const QString t = platform::ToQString(text);
  // The combo box's own exact search: the whole line, without regard to case.
  const int found = combo->findText(t, Qt::MatchFixedString);
  // Removing the match first moves an entry up instead of doubling it, in its new spelling: A, B,
  // C with "b" added becomes b, A, C.
  if (found >= 0) combo->removeItem(found);
  combo->insertItem(0, t);
  combo->setCurrentIndex(0);
  combo->setEditText(t);
}

void LoadComboFromStack(HardStack& stack, QComboBox* combo) {
  combo->clear();
  combo->setEditText(QString());
  bool first = true;
  // Loading empties the stack, so SaveComboToStack must run before the history can be loaded
  // again. Each text is read before its entry is popped.
  while (stack.count > 0) {
    const QString t = platform::ToQString(HardStackText(stack, stack.count - 1));
    PopHardStack(stack, nullptr, false);
    combo->addItem(t);
    if (first) combo->setEditText(t);
    first = false;
  }
}

void SaveComboToStack(HardStack& stack, QComboBox* combo) {
  ClearHardStack(stack);
  const int32_t n = std::min(combo->count(), stack.capacity);
  // Pushed last to first so that item 0 ends on top. With five items and a capacity of 3, items 2,
  // 1 and 0 go in and the two oldest are dropped.
  for (int32_t i = n - 1; i >= 0; --i) PushHardStackText(stack, platform::FromQString(combo->itemText(i)));
}

void FillPaintBox(TPaintBox* box, int32_t color) {
  box->brushColor = platform::ColorRefToQColor(static_cast<uint32_t>(color));
  QPainter p(&box->Canvas());
  p.fillRect(box->Canvas().rect(), QBrush(box->brushColor, box->brushStyle));
  box->update();
}

void FillPaintBoxSolid(TPaintBox* box, int32_t color) {
  // The style stays with the box, so later FillPaintBox calls are solid too.
  box->brushStyle = Qt::SolidPattern;
  FillPaintBox(box, color);
}

namespace {

// A menu bar and a menu hold their items alike; submenus are walked the same way.
void EnableActions(const QWidget* menu, bool flag) {
  // An action without a submenu gives a null menu, which ends the recursion.
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    a->setEnabled(flag);
    EnableActions(a->menu(), flag);
  }
}

}  // namespace

void EnableMenuItems(QMenu* menu, bool flag) { EnableActions(menu, flag); }

void EnableMainMenuItems(QMenuBar* menu, bool flag) { EnableActions(menu, flag); }

std::string MakeChooseFileFilter(std::string_view name) {
  const std::string ext = SplitFileName(name).ext;
  return FilesOfTypeText() + "  (*." + ext + ")|*." + ext + "|" + AllFilesText() + " (*.*)|*.*";
}

namespace {

bool RunFileDialog(std::string& name, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString::fromStdString(platform::ResolvePath(WorkDir)),
                     QtFileFilter(MakeChooseFileFilter(name)));
  dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenDialog1") : QStringLiteral("SaveDialog1"));
  dialog.setAcceptMode(mode);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (mode == QFileDialog::AcceptOpen) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    // Qt asks before overwriting, and a save dialog only accepts existing folders.
    dialog.setFileMode(QFileDialog::AnyFile);
    platform::AddFilterExtension(dialog);
  }
  // The given name as it is on disk, or as given where no such file is yet: an upper-cased
  // name would name no file here, and Open would stay grey.
  const QFileInfo given(QString::fromStdString(platform::ResolvePath(name)));
  // A bare name leaves the dialog in WorkDir; only a name with a path to an existing folder moves
  // it.
  if (name.find_first_of("\\/:") != std::string::npos && given.absoluteDir().exists())
    dialog.setDirectory(given.absoluteDir());
  dialog.selectFile(given.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // Cancelling wipes the caller's name, so a caller that wants the old one must keep a copy.
    name.clear();
    return false;
  }
  name = MakeWorkDirRelative(platform::NativeToSuiteName(dialog.selectedFiles().first().toStdString()));
  return true;
}

}  // namespace

void ChooseFileToOpen(std::string& name, bool& chosen, int32_t& code) {
  chosen = RunFileDialog(name, QFileDialog::AcceptOpen);
  code = 0;
}

void ChooseFileToSave(std::string& name, bool& chosen) { chosen = RunFileDialog(name, QFileDialog::AcceptSave); }

QString PersonsFolder() {
  const QString from = qEnvironmentVariable("SUITE_RUN_FOLDER");
  // The empty test is needed because QDir takes an empty path as the current folder, which would
  // pass as existing.
  return !from.isEmpty() && QDir(from).exists() ? from : QDir::currentPath();
}

}  // namespace kv
