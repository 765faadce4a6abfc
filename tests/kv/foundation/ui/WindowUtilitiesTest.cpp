// Button rows, combo histories, paint boxes, menus and the file-dialog filter.
#include "kv/foundation/ui/WindowUtilities.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/ui/PaintBox.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "tests/support/TempDir.h"

using namespace kv;

TEST(WindowUtilities, ButtonRowOfFiftyNamedAndTagged) {
  ButtonSet set;
  InitButtonSet(set, 60);
  // The set has room for 60 and receives 55, yet the row stops at 50 buttons: the last five
  // records get none.
  for (int i = 1; i <= 55; ++i) AddButtonRecord(set, {"B" + std::to_string(i), "#0", "RUN " + std::to_string(i), "hint"});
  QWidget form;
  int clicked = 0;
  // One callback serves the whole row and learns from the button's "tag" property which record was
  // clicked; tags start at 1, as the records do.
  CreateButtonRow(&form, &set, 4, [&clicked](QPushButton* b) { clicked = b->property("tag").toInt(); }, 2, 20);
  const auto buttons = form.findChildren<QPushButton*>();
  EXPECT_EQ(buttons.size(), 50);
  auto* b12 = form.findChild<QPushButton*>("b12");
  ASSERT_NE(b12, nullptr);
  EXPECT_EQ(b12->property("tag").toInt(), 12);
  EXPECT_EQ(b12->height(), 22);
  EXPECT_EQ(b12->toolTip(), "hint");
  // No picture behind "#0" and no such file: the caption's width and the margin.
  EXPECT_EQ(b12->width(), QFontMetrics(form.font()).horizontalAdvance("B12") + ScaleSize(12));
  auto* b1 = form.findChild<QPushButton*>("b1");
  auto* b2 = form.findChild<QPushButton*>("b2");
  // Buttons stand side by side with one pixel between them, each as wide as its own caption needs.
  EXPECT_EQ(b2->x(), b1->x() + b1->width() + 1);
  b12->click();
  EXPECT_EQ(clicked, 12);
  CreateButtonRow(&form, nullptr, 0, nullptr, 0, 10);  // a missing set does nothing
  EXPECT_EQ(form.findChildren<QPushButton*>().size(), 50);
}

TEST(WindowUtilities, ComboHistoriesKeepTheirOrder) {
  QComboBox combo;
  combo.setEditable(true);
  // Each text goes in at the top, so the list reads a, b, c after the loop.
  for (const char* t : {"c", "b", "a"}) AddComboHistory(&combo, t);
  // The old "c" is removed and the new spelling put on top: C, a, b, still three lines.
  AddComboHistory(&combo, "C");  // the third line, found without regard to case
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "C");
  EXPECT_EQ(combo.itemText(2), "b");

  combo.clear();
  for (int i = 0; i < 40; ++i) combo.addItem(QString::number(i));
  HardStack stack;
  InitHardStack(stack, 32, 256);
  SaveComboToStack(stack, &combo);
  EXPECT_EQ(stack.count, 32);
  EXPECT_EQ(HardStackText(stack, 31), "0");  // line 0 on top
  // Loading pops the stack until it is empty and replaces the 40 lines instead of adding to them.
  // The newest line comes off first, which restores the order.
  LoadComboFromStack(stack, &combo);
  EXPECT_EQ(stack.count, 0);
  ASSERT_EQ(combo.count(), 32);
  EXPECT_EQ(combo.itemText(0), "0");
  EXPECT_EQ(combo.itemText(31), "31");
  EXPECT_EQ(combo.currentText(), "0");

  PushHardStackText(stack, "old");
  PushHardStackText(stack, "new");
  QPlainTextEdit memo;
  ShowStackInMemo(stack, &memo);
  EXPECT_EQ(memo.toPlainText(), "new\nold");
}

TEST(WindowUtilities, PaintBoxesAndMenus) {
  TPaintBox box;
  box.resize(10, 10);
  // A pattern that leaves gaps: the plain fill keeps the box's style, while the solid fill must
  // cover the pixel checked below whatever the style is.
  box.brushStyle = Qt::Dense4Pattern;
  FillPaintBox(&box, 0x0000FF);
  EXPECT_EQ(box.brushStyle, Qt::Dense4Pattern);
  FillPaintBoxSolid(&box, 0xFF0000);
  EXPECT_EQ(box.Canvas().pixel(3, 3) & 0xFFFFFF, 0x0000FFu);  // blue
  QMenuBar bar;
  QMenu* file = bar.addMenu("File");
  QMenu* recent = file->addMenu("Recent");
  QAction* deep = recent->addAction("a.kvc");
  // The change reaches down through submenus, to an item two levels below the bar.
  EnableMainMenuItems(&bar, false);
  EXPECT_FALSE(deep->isEnabled());
  EXPECT_FALSE(file->menuAction()->isEnabled());
  // Here the menu's contents are enabled but not the entry that opens it, so "File" stays disabled
  // on the bar.
  EnableMenuItems(file, true);
  EXPECT_TRUE(deep->isEnabled());
  EXPECT_FALSE(file->menuAction()->isEnabled());  // the item itself stays
}

TEST(WindowUtilities, FileDialogFilters) {
  // Descriptions and patterns alternate between the bars. Only the extension of the given name
  // counts; its folder is ignored, and a name without one gives the bare pattern "*.".
  EXPECT_EQ(MakeChooseFileFilter("C:\\WORK\\A.KVC"), "Files of Type  (*.KVC)|*.KVC|All files (*.*)|*.*");
  EXPECT_EQ(MakeChooseFileFilter("NOEXT"), "Files of Type  (*.)|*.|All files (*.*)|*.*");
}

TEST(WindowUtilities, ChosenFilesComeBackRelativeToTheWorkingFolder) {
  testsupport::TempDir dir;
  dir.write("A.KVC", "x");
  const std::string oldWork = WorkDir;
  // The result is made relative to this global folder, so it points at the temporary one for the
  // test and is put back at the end.
  WorkDir = dir.path();
  auto chooseSoon = [](const QString& file) {
    // The file name is copied into the timer's callback, because the callback runs inside the
    // dialog's event loop, after this function has returned.
    QTimer::singleShot(0, [file] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      // Qt shows the filter with its blanks run together.
      EXPECT_EQ(d->nameFilters().first(), "Files of Type (*.KVC *.kvc)");
      d->selectFile(file);
      QMetaObject::invokeMethod(d, "accept");
    });
  };
  // The old name only supplies the file type here; its folder does not exist.
  std::string name = "C:\\WORK\\B.KVC";
  bool chosen = false;
  // Starts as 7 so that the 0 of a successful choice is seen to be written.
  int32_t code = 7;
  chooseSoon(QString::fromStdString(dir.file("A.KVC")));
  ChooseFileToOpen(name, chosen, code);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(name, "A.KVC");
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  ChooseFileToSave(name, chosen);
  EXPECT_FALSE(chosen);
  // Unlike a cancelled colour or text entry, a cancelled file dialog empties the name; "A.KVC"
  // from the first choice is gone.
  EXPECT_EQ(name, "");
  WorkDir = oldWork;
}

namespace kv {
namespace {

// The save dialogs of both programs add the chosen type's extension to a name typed
// without one, as a person types it and presses Enter: the scene save's and a dialog of
// several types (the cabinet export's) after the type is changed. A name with an
// extension of its own keeps it.
TEST(SaveDialogs, ANameTypedWithoutAnExtensionGetsTheChosenTypes) {
  testsupport::TempDir dir;
  const std::string oldWork = WorkDir;
  WorkDir = dir.path();
  const auto typeSoon = [](const QString& typed, int filter) {
    QTimer::singleShot(0, [typed, filter] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      if (filter > 0) {
        auto* types = d->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // As the combo box tells a person's choice.
        types->setCurrentIndex(filter);
        // Setting the index from code does not send these signals; Qt sends them only when a
        // person chooses, so the test sends them for the dialog to notice the new type.
        Q_EMIT types->activated(filter);
        Q_EMIT types->textActivated(types->currentText());
      }
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QTest::keyClicks(name, typed);
      // Return accepts the dialog, so the extension has to be added on this way too and not only
      // through the Save button.
      QTest::keyClick(name, Qt::Key_Return);
    });
  };
  const struct {
    const char* typed;
    const char* kept;
  } scenes[] = {{"SCENE", "SCENE.KVO"}, {"Other.kvo", "Other.kvo"}, {"my.scene", "my.scene"}};
  for (const auto& c : scenes) {
    SCOPED_TRACE(c.typed);
    // The pattern given as the name sets the file type. "SCENE" therefore becomes SCENE.KVO, while
    // "my.scene" already has an extension, though a different one, and stays as typed.
    std::string name = "*.KVO";
    bool chosen = false;
    typeSoon(c.typed, 0);
    ChooseFileToSave(name, chosen);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(name, c.kept);
  }
  // Filters are counted from 0, so 1 is the bags: the result ends in BAG although the dialog
  // opened on the cabinets.
  typeSoon("PACK", 1);
  const QString chosen = platform::GetSaveFileName(nullptr, "Save", QString::fromStdString(dir.path()),
                                                   "Cabinets (*.CAB *.cab);;Bags (*.BAG *.bag);;All files (*)");
  EXPECT_EQ(chosen.toStdString(), dir.file("PACK.BAG"));
  // A pattern gives an extension only if it names one fully: "*" and "*.KV?" give none. Of several
  // patterns the first counts, without its dot.
  EXPECT_EQ(platform::FilterExtension("All files (*)"), "");
  EXPECT_EQ(platform::FilterExtension("Some (*.KV?)"), "");
  EXPECT_EQ(platform::FilterExtension("GIF File (*.GIF *.gif)"), "GIF");
  WorkDir = oldWork;
}

}  // namespace
}  // namespace kv
