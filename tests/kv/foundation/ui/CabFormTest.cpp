/*
 * Drives the cabinet window by clicking its buttons, from choosing files through packing to
 * unpacking, and checks labels, enabled states and the files written. The window works on the
 * global CabSettings, which the fixture replaces around each test. Questions to the user are
 * answered in two ways: most tests replace the form's chooser and message functions, while those
 * about real dialogs queue a timer that acts once the modal dialog is up.
 */
#include "kv/foundation/ui/CabForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/archives/CabEngine.h"
#include "platform/Cp1251.h"
#include "platform/SystemReasons.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/TempDir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class CabFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CabSettings = CabTransporterSettings{};
    ResetCabSettings();
    CabSettings.interactive = true;
    ClearAllErrors();
  }
  void TearDown() override {
    CabSettings = CabTransporterSettings{};
    ClearAllErrors();
  }
  // The tests name files without a folder, such as OUT.CAB, and find them again in this one.
  testsupport::TempDir dir_{true};
};

TEST_F(CabFormTest, TheMemoryLabelShowsBlocksAndBytesHeld) {
  TKvCabForm form;
  // The starting counts are read after the form is built, so what its construction may allocate is
  // not mistaken for the 100 bytes counted below.
  const int64_t blocks = AllocationCounter, bytes = MemoryCounter;
  CountAllocation(100);
  CountAllocation(0);  // an empty block is not counted
  form.UpdateCabForm();
  EXPECT_EQ(form.Label2->text().toStdString(), std::to_string(blocks + 1) + "/" + std::to_string(bytes + 100));
  // The releases mirror the allocations, including the empty one, so the global counters go back
  // to where they were.
  CountRelease(100);
  CountRelease(0);
  EXPECT_EQ(AllocationCounter, blocks);
  EXPECT_EQ(MemoryCounter, bytes);
}

TEST_F(CabFormTest, PackThenListAndUnpackThroughTheWindow) {
  dir_.write("A.TXT", "alpha");
  dir_.write("B.BIN", std::string(5000, 'b'));
  TKvCabForm form;
  form.show();
  EXPECT_EQ(form.ModeBtn->text(), "Mode:Export");
  EXPECT_FALSE(form.StartBtn->isEnabled());
  EXPECT_FALSE(form.SelectBtn->isEnabled());
  EXPECT_TRUE(form.AbBtn->isHidden());

  // The replaced chooser answers at once, so no dialog opens. Until an export target is set,
  // SelectBtn stays disabled.
  form.chooseExportTarget = [](const std::string&, const std::string&) { return std::string("OUT.CAB"); };
  form.DestBtn->click();
  EXPECT_EQ(form.Label3->text(), "Export to \"OUT.CAB\"");
  EXPECT_EQ(form.windowTitle(), "OUT.CAB");
  ASSERT_TRUE(form.SelectBtn->isEnabled());
  // A.TXT is offered twice but listed once, with its full path.
  form.chooseFilesToAdd = [&](const std::string&) { return std::vector<std::string>{"A.TXT", "B.BIN", "A.TXT"}; };
  form.SelectBtn->click();
  ASSERT_EQ(form.ListBox1->count(), 2);
  EXPECT_EQ(form.ListBox1->item(0)->text().toStdString(), dir_.file("A.TXT"));
  // 5 bytes of "alpha" and 5000 of B.BIN make 5005. The number in brackets is the cabinet's size,
  // 0 until it has been written.
  EXPECT_EQ(form.Label1->text(), "2 files 5005 (0)");
  form.ListBox1->item(0)->setSelected(true);
  EXPECT_TRUE(form.DelBtn->isEnabled());
  // A right press clears the selection.
  const QPointF at(3, 3);
  // The list's viewport receives the mouse events of its rows, so the press is sent there and not
  // to the list itself.
  QMouseEvent press(QEvent::MouseButtonPress, at, form.ListBox1->viewport()->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(form.ListBox1->viewport(), &press);
  EXPECT_TRUE(form.ListBox1->selectedItems().isEmpty());
  ASSERT_TRUE(form.StartBtn->isEnabled());
  form.StartBtn->click();
  ASSERT_TRUE(fs::exists(dir_.file("OUT.CAB")));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("2 files 5005 (%1)").arg(fs::file_size(dir_.file("OUT.CAB"))));
  if (const char* out = std::getenv("KV_CABFORM_PNG")) form.grab().save(QString::fromLocal8Bit(out) + "-export.png");

  // Changing the mode empties the list, so the two rows seen later can come from reading the
  // cabinet.
  form.ModeBtn->click();
  EXPECT_EQ(form.ModeBtn->text(), "Mode:Import");
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_TRUE(form.SelectBtn->isHidden());
  EXPECT_EQ(form.LabeledEdit1->text(), "C:\\Buf\\");
  form.chooseImportCabinet = [](const std::string&) { return std::string("OUT.CAB"); };
  form.DestBtn->click();
  ASSERT_EQ(form.ListBox1->count(), 2);
  // Import rows are formatted lines, 53 characters for this one, and not paths as in export mode.
  EXPECT_EQ(form.ListBox1->item(0)->text().size(), 53);
  EXPECT_EQ(form.Label3->text(), "Import from \"OUT.CAB\"");
  EXPECT_FALSE(form.StartBtn->isEnabled());  // C:\Buf\ is not there
  fs::create_directory(dir_.file("TO"));
  form.LabeledEdit1->setText(QString::fromStdString(dir_.file("TO")));
  // setText does not emit textEdited, which Qt keeps for typing by the user. The signal is sent by
  // hand so that the form looks at the new folder and enables StartBtn.
  Q_EMIT form.LabeledEdit1->textEdited(form.LabeledEdit1->text());
  ASSERT_TRUE(form.StartBtn->isEnabled());
  if (const char* out = std::getenv("KV_CABFORM_PNG")) form.grab().save(QString::fromLocal8Bit(out) + "-import.png");
  form.StartBtn->click();
  // The contents and the size match the files packed above, which closes the round trip.
  EXPECT_EQ(dir_.read("TO/A.TXT"), "alpha");
  EXPECT_EQ(fs::file_size(dir_.file("TO/B.BIN")), 5000u);
}

// Each of the window's file dialogs lists its file types in both cases of the extension
// and all files as all files, named in the configuration's language.
TEST_F(CabFormTest, TheFileDialogsListTheirTypesInBothCasesAndAllFiles) {
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian ? "Bulgarian" : "English");
    // The texts are loaded before the form is built, so that the window and its dialogs get this
    // round's language.
    kvtest::LoadShippedTexts(bulgarian);
    SetUp();  // each language from the window's defaults
    const std::string all = bulgarian ? "Всички файлове (*)" : "All files (*)";
    TKvCabForm form;
    form.show();
    std::string shown;
    // The click blocks while the dialog is open, so the timer that reads the filters is queued
    // before it. Rejecting the dialog ends the click without choosing a file. Clearing shown first
    // means a button that opens no dialog gives an empty string and not the previous answer.
    const auto filtersOf = [&shown](QPushButton* button) {
      shown.clear();
      QTimer::singleShot(0, [&shown] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = d->nameFilters().join(";;").toStdString();
        d->reject();
      });
      button->click();
      return shown;
    };
    EXPECT_EQ(filtersOf(form.DestBtn),
              "Kv Archive File (*.KVA *.kva);;Windows Cabinet Files (*.CAB *.cab);;"
              "Kv Compressed Base Files (*.KVB *.kvb);;EXE File (*.EXE *.exe)");
    EXPECT_EQ(filtersOf(form.LoadSettingsBtn), "Initial settings File (*.INI *.ini);;" + all);
    form.ModeBtn->click();
    // The same button offers fewer types in import mode: the archive type and all files.
    EXPECT_EQ(filtersOf(form.DestBtn), "Kv Archive File (*.KVA *.kva);;" + all);
  }
  // The loaded texts outlast the test, so English is put back for those that follow.
  kvtest::LoadShippedTexts(false);
}

TEST_F(CabFormTest, ABagCabinetIsMarkedAndFailuresAreShownInAMessageBox) {
  dir_.write("A.TXT", "alpha");
  CabSettings.interactive = false;
  {
    // The transporter lives in its own scope and is gone before the settings it worked with are
    // replaced.
    CabTransporter t;
    CabSettings.exportCabinet = "BAG.CAB";
    CabSettings.setId = kBagSetId;
    t.AddFile("A.TXT");
    ASSERT_TRUE(t.BuildSelfExtractor());
  }
  CabSettings = CabTransporterSettings{};
  ResetCabSettings();
  CabSettings.interactive = true;
  CabSettings.mode = kCabModeImport;
  TKvCabForm form;
  form.chooseImportCabinet = [](const std::string&) { return std::string("BAG.CAB"); };
  form.DestBtn->click();
  // isHidden is asked because the form is not shown here, and isVisible would be false for its
  // children whatever their state.
  EXPECT_FALSE(form.Label4->isHidden());

  std::vector<std::string> shown;
  form.transporter.showMessage = [&](const std::string& m) { shown.push_back(m); };
  dir_.write("NOT.CAB", "plain text");
  form.chooseImportCabinet = [](const std::string&) { return std::string("NOT.CAB"); };
  form.DestBtn->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Not a cabinet NOT.CAB");
  // The failure has been told through showMessage and leaves no error pending.
  EXPECT_FALSE(CurrentError.flag);
}

// Settings that cannot be saved are said with the file and the system's reason, in the
// configuration's language.
TEST_F(CabFormTest, SettingsThatCannotBeSavedAreSaidWithTheFileAndTheReason) {
  // The program folder, menu, message file and reason reader are globals outside the fixture's
  // care, so the test puts them back itself at the end.
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = testsupport::BinDir();
  platform::SetReasonTextReader(&SystemReasonMessage);
  const struct {
    const char* menu;
    const char* messages;
    const char* said;
  } languages[] = {
      {"KvMain.mnu", "KvErrorMessages.bsf", "Cannot write file NODIR/SET.INI (No such file or directory)"},
      {"KvMainBG.mnu", "KvErrorMessagesBG.bsf", "Файлът не може да се запише NODIR/SET.INI (Няма такъв файл или папка)"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.menu);
    SetConfigurationMainMenu(l.menu);
    ErrorMessageFileName = MakeProgramDirPath(l.messages);
    TKvCabForm form;
    std::vector<std::string> shown;
    form.transporter.showMessage = [&](const std::string& m) { shown.push_back(m); };
    // The folder NODIR does not exist, so opening the file fails with the system's reason for a
    // missing path.
    form.chooseSettingsFile = [](bool) { return std::string("NODIR/SET.INI"); };
    form.SaveSettingsBtn->click();
    ASSERT_EQ(shown.size(), 1u);
    // The message arrives in code page 1251 and is converted before it is compared with the UTF-8
    // text in the table.
    EXPECT_EQ(platform::Cp1251ToUtf8(shown[0]), l.said);
  }
  SetConfigurationMainMenu("");
  ErrorMessageFileName.clear();
  platform::SetReasonTextReader(nullptr);
  ProgramDir = savedProgramDir;
  // The failed save must not have created the folder on its way.
  EXPECT_FALSE(fs::exists(dir_.file("NODIR")));
}

TEST_F(CabFormTest, SelfExtractOptionsComeBackOnlyOnOk) {
  for (bool ok : {true, false}) {
    SelfExtractOptions o{"Title", "C:\\BUF\\", "Label"};
    // The title is edited in both rounds and only the button differs. After OK the options hold
    // "New title"; after Cancel they still hold "Title".
    QTimer::singleShot(0, [ok] {
      auto* dlg = qobject_cast<TOKSelfExtractDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->LabeledEdit1->text(), "Title");
      EXPECT_EQ(dlg->Label1->text(), "prompt");
      dlg->LabeledEdit1->setText("New title");
      (ok ? dlg->OKBtn : dlg->CancelBtn)->click();
    });
    EXPECT_EQ(AskSelfExtractOptions("Create EXE file", "prompt", o), ok);
    EXPECT_EQ(o.title, ok ? "New title" : "Title");
  }
}

}  // namespace
