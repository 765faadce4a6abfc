/*
 * Saves pictures of the table window's dialogs in interface languages 1 and 2; the test itself
 * asserts nothing. A timer armed before each dialog call fires inside that dialog's modal loop. It
 * saves the picture and then clicks the cancel button, so the call can return and the next dialog
 * open.
 */
#include "qdw/tablewindow/ui/MainWindow.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;
namespace {
class Shots : public qdwtest::TableWindowTest {};
void Grab(const char* name) {
  // Armed before the dialog call, which blocks until the dialog closes. Only the pointer is
  // captured, so the name must outlive the timer, as a literal does.
  QTimer::singleShot(50, [name] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    // Under language 2, "col1_" gives /tmp/x/col1_2.png; the folder must already exist, as save
    // creates none.
    w->grab().save(QString("/tmp/x/") + name + QString::number(InterfaceLanguage) + ".png");
    if (auto* b = w->findChild<QPushButton*>("CancelBtn")) b->click();
  });
}
TEST_F(Shots, All) {
  WriteTable("T", {4}, {"a"});
  auto form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), "T"});
  form->show();
  for (int lang : {1, 2}) {
    InterfaceLanguage = lang;
    SetupLanguageFiles();
    ClearErrorState();
    LoadInterfaceCaptions();
    int32_t a = 2, b = 10;
    Grab("col1_"); RunColumnDialog(1, a, b, 1, 5, 1, 250);
    Grab("col2_"); RunColumnDialog(2, a, b, 1, 5, 1, 5);
    Grab("col3_"); RunColumnDialog(3, a, b, 1, 20, 0, 20);
    TableSearchSettings s;
    Grab("search_"); RunSearchDialog(s, false);
    Grab("replace_"); RunSearchDialog(s, true);
    int32_t l = 1, f = 2, t = 3, c = 0;
    Grab("group_"); RunGroupDialog(l, f, t, c, 1, 3);
    std::string file; uint8_t sel = 1; int32_t conv = 0, del = 0;
    Grab("export_"); RunTextExportDialog(1, file, sel, conv, del);
    Grab("import_"); RunTextExportDialog(2, file, sel, conv, del);
    Operation23Settings o; std::string cmd;
    Grab("arith1_"); RunOperation23Dialog(o, cmd);
    o.kind = 2;
    Grab("arith2_"); RunOperation23Dialog(o, cmd);
  }
}
}
