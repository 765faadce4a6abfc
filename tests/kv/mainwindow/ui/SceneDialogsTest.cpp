// The scene's dialogs and tool buttons over the main window of the shipped folder: the
// object edit dialog as EDITOBJECT and CREATEOBJECT open it (what OK hands back and Cancel
// leaves, the rate edit's limits, the kind list, the scale track bar), the search dialog of
// the find button, the movie list, a chart press a program takes over, and the options and
// communicator buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>

#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/editor/KvTextEdit.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvTableUnit.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneSearch.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "kv/mainwindow/ui/ChartBox.h"
#include "kv/mainwindow/ui/EditOForm.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/ModalWindow.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"

namespace kvtest {
namespace {

using namespace kv;

// The checks fit a scale that falls evenly in logarithm from 1 to 0.000001 over 1000 positions:
// position 500 would be 0.001, and position 1 about 0.986, between the bounds 0.98 and 1. A round
// trip may come back one position off, which the tolerance of 1 allows.
TEST(EditOFormRules, TheTrackBarRunsLogarithmicallyBetweenTheZoomLimits) {
  InitChartScope();
  EXPECT_NEAR(TrackPositionToScale(1000), 0.000001, 0.0000002);
  EXPECT_GT(TrackPositionToScale(1), 0.98);
  EXPECT_LT(TrackPositionToScale(1), 1.0);
  EXPECT_EQ(ScaleToTrackPosition(1.0), 1) << "position 0, shown as 1";
  EXPECT_EQ(ScaleToTrackPosition(MinZoom), 1000);
  for (int32_t p : {10, 250, 500, 900}) EXPECT_NEAR(ScaleToTrackPosition(TrackPositionToScale(p)), p, 1) << p;
  // NaN compares false with every number, so a clamp made of plain less-than and greater-than
  // checks would let it through; the last row asks for 0 instead. 12.5 lies inside the range and
  // comes back unrounded.
  struct Rate {
    double typed, kept;
  } rates[] = {{80, 50}, {-3, 0}, {12.5, 12.5}, {NAN, 0}};
  for (const Rate& r : rates) EXPECT_EQ(ClampFrameRate(r.typed), r.kept) << r.typed;
}

// Drives modal dialogs from a test that is itself blocked by them. A test puts its steps in
// onDialog_, then sends the command that opens the dialog; the poll timer fires in the dialog's
// event loop and hands it to those steps, which must close it, or the command does not return.
class EditOForm : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    InitChartScope();
    WriteScene();
    // std::exchange empties onDialog_ before the steps run, so they act once, and they may set
    // onDialog_ anew for a dialog opened from inside this one. The running function lives in the
    // temporary that exchange returns, so replacing the member does not destroy it under its own
    // feet.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && onDialog_)
        std::exchange(onDialog_, nullptr)(d);
    });
    poll_.start(5);
  }
  // The poll stops before the base class takes the fixture down, so that steps left over from a
  // failed test are not run on a window that shows during the teardown.
  void TearDown() override {
    poll_.stop();
    ShippedFolderTest::TearDown();
  }
  // The shipped scene files of both configurations with one 8 x 8 red square at (0, 0)
  // and one movie text.
  void WriteScene() {
    // The tests count on these places, which start at 1: the red square is object 1 and the movie
    // text object 2. The movie text is given no title, which the search report test relies on for
    // its sorting.
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    auto o = MakeStillSquare(8, 0xFF0000);
    o->Picture->Title.Text = "Red square";
    InsertKvObject(set, 1, std::move(o));
    auto t = std::make_unique<TKvObject>();
    InitKvObject(*t);
    MakeMovieTextPicture(*t->Picture, dir_.write("NEWS.TXT", "one\r\ntwo\r\n"), 0, 0, 0);
    InsertKvObject(set, 2, std::move(t));
    SaveSceneFile(set, dir_.file("KvScene.kvo"));
    // Both configurations get the same scene, so a test that changes language finds the same two
    // objects. Without overwrite_existing, copy_file fails when the target is already there.
    std::filesystem::copy_file(dir_.file("KvScene.kvo"), dir_.file("KvSceneBG.kvo"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Runs global command 6 with the text as its arguments, the subcommand's name first in single
  // quotes. When the subcommand opens a modal dialog, the call returns after the dialog has
  // closed, so onDialog_ must be set before it and results can be read straight after it.
  static void Scene(std::string_view text) {
    GlobalCommand c;
    c.number = 6;
    c.text = std::string(text);
    ExecGlobalCommand(c);
  }
  // Finds the edit by its object name. An unknown name gives null, which the callers use
  // unchecked, so renaming a dialog's edit means renaming it here too.
  static QLineEdit* EditOf(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); }

  QTimer poll_;
  // The steps for the next modal dialog, used up by the first one the poll sees. Steps often hold
  // references to the test's locals, so the dialog must open before those go out of scope.
  std::function<void(QDialog*)> onDialog_;
};

TEST_F(EditOForm, OkHandsTheEditedObjectBackAndCancelLeavesItAsItWas) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  ASSERT_EQ(ObjectSet->Count, 2);
  // EDITOBJECT is given no object of its own here: it works on the selection, so the object is
  // selected first. The selection lasts through the cancelled edit and serves the second
  // EDITOBJECT as well.
  Scene("'SELECTONE','1'");
  // Cancel after typing: nothing changes.
  onDialog_ = [](QDialog* d) {
    QTest::keyClicks(EditOf(d, "ObjNameLEdit"), "Lost");
    d->findChild<QPushButton*>("CancelBtn")->click();
  };
  Scene("'EDITOBJECT',0,0,0");
  EXPECT_EQ(ObjectSet->At(1)->Picture->Title.Text, "Red square");
  // OK takes the title, the command, the place and the lock.
  std::string caption;
  onDialog_ = [&](QDialog* d) {
    caption = platform::FromQString(d->windowTitle());
    // keyClicks types into what the edit already holds, so the old title is cleared first;
    // otherwise the new one would be mixed with "Red square".
    EditOf(d, "ObjNameLEdit")->clear();
    QTest::keyClicks(EditOf(d, "ObjNameLEdit"), "Ship");
    QTest::keyClicks(EditOf(d, "ObjCommLEdit"), "QUIT");
    EditOf(d, "XCoordLEdit")->setText("500");
    EditOf(d, "OIdentEdit")->setText("S1");
    d->findChild<QPushButton*>("OkBtn")->click();
  };
  Scene("'EDITOBJECT',0,0,0");
  const TKvObject& o = *ObjectSet->At(1);
  EXPECT_EQ(caption.rfind("Object \"", 0), 0u) << caption;
  EXPECT_EQ(o.Picture->Title.Text, "Ship");
  EXPECT_EQ(o.CommandLine, "QUIT");
  EXPECT_EQ(o.X, 500);
  EXPECT_EQ(o.Ident, "S1");
  // The square is 8 wide and centred on its anchor, so with the anchor moved from 0 to 500 its
  // left edge must go from -4 to 496.
  EXPECT_EQ(o.Picture->Bounds.x1, 500 - 4) << "the picture went with the anchor";
  // The scene was saved with it.
  FreeObjectSet();
  // The set is built again and read from disk, so the title below comes from the saved scene and
  // not from memory. The reference o belongs to the set just freed and must not be read from here
  // on.
  CreateObjectSet();
  LoadObjectSetFile(dir_.file("KvScene.kvo"));
  EXPECT_EQ(ObjectSet->At(1)->Picture->Title.Text, "Ship");
  EXPECT_FALSE(HasPendingError());
  form.close();
}

TEST_F(EditOForm, TheRateOfAMovieTextIsKeptBetweenZeroAndFifty) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  Scene("'SELECTONE','2'");
  // The cases edit the same object one after another, so each starts from the rate the one before
  // left. "many" therefore meets 7.5, and a text that is no number has to give 0 rather than keep
  // the old rate.
  struct Case {
    const char* typed;
    double speed;
    const char* shown;
  } cases[] = {{"80", 50, "50"}, {"-3", 0, "0"}, {"7.5", 7.5, "7.5"}, {"many", 0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string shown;
    onDialog_ = [&](QDialog* d) {
      QLineEdit* rate = EditOf(d, "FramesPerSecEdit");
      // With the whole text selected, the typed characters replace the old rate instead of being
      // added to it.
      rate->selectAll();
      QTest::keyClicks(rate, c.typed);
      // Enter applies the edit, then the default button closes the dialog with OK.
      QTest::keyClick(rate, Qt::Key_Return);
      // The text can still be read after Enter has accepted the dialog: these steps run inside the
      // dialog's event loop, which cannot return to its caller before they do.
      shown = platform::FromQString(rate->text());
    };
    Scene("'EDITOBJECT',0,0,0");
    EXPECT_EQ(shown, c.shown);
    ASSERT_TRUE(ObjectSet->At(2)->Picture->Text);
    EXPECT_EQ(ObjectSet->At(2)->Picture->Text->Speed, c.speed);
  }
  form.close();
}

TEST_F(EditOForm, AMovieTextIsEditedInTheTextEditorAndAUsersFileOfTheScratchNameStays) {
  // This file lies in the work folder under the same name the editor shows for its scratch copy.
  // Its content is compared at the end, so an editor that wrote its scratch text there would be
  // caught.
  dir_.write("TempTextLine.txt", "the user's own");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  Scene("'SELECTONE','2'");
  // Cancel comes first because Ok changes the movie's lines for good: the cancelled round must
  // still find "one" and "two" as the scene was written.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "Ok" : "Cancel");
    QString caption, shown, saveAsName;
    onDialog_ = [&](QDialog* d) {
      auto* editor = qobject_cast<TKvEditForm1*>(d);
      ASSERT_TRUE(editor);
      caption = editor->windowTitle();
      shown = QString::fromStdString(LineOf(*editor->CurrentFile(), 1));
      if (!ok) return editor->cancelbutton->click();
      // The file dialog opens from inside the running steps, where the fixture's poll cannot help:
      // Qt does not fire a timer again while its own timeout is still being handled. A watcher of
      // its own is set up, before the call below that blocks in the dialog.
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        saveAsName = dialog->selectedFiles().value(0);
        dialog->reject();
      });
      editor->SaveEditorFileAs();
      // The cursor is still on the first line, so End and "!" turn "one" into "one!" and leave
      // "two" alone.
      QTest::keyClick(editor, Qt::Key_End);
      QTest::keyClicks(editor, "!");
      editor->okbutton->click();
    };
    Scene("'EDITVVEIMAGE',0,0,0");
    EXPECT_EQ(caption, "TempTextLine.txt") << "the private folder means nothing to the user";
    EXPECT_EQ(shown, "two");
    if (ok) {
      EXPECT_EQ(saveAsName, QString::fromStdString(dir_.file("TempTextLine.txt"))) << "offered in the work folder";
    }
    ASSERT_TRUE(ObjectSet->At(2)->Picture->Text);
    EXPECT_EQ(ObjectSet->At(2)->Picture->Text->Lines,
              (ok ? std::vector<std::string>{"one!", "two"} : std::vector<std::string>{"one", "two"}));
  }
  EXPECT_EQ(dir_.read("TempTextLine.txt"), "the user's own");
  EXPECT_EQ(dir_.read("NEWS.TXT"), "one\r\ntwo\r\n") << "the movie's own file is not written";
  EXPECT_FALSE(HasPendingError());
  form.close();
}

TEST_F(EditOForm, AnotherKindEmptiesTheSourceAndOkWaitsForATitle) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  // okAfterKind and okAfterTitle start as the opposite of what is expected, so the test fails if
  // the dialog never opens and the steps never run.
  bool okBefore = false, okAfterKind = true, okAfterTitle = false;
  QString source;
  onDialog_ = [&](QDialog* d) {
    auto* kinds = d->findChild<QComboBox*>("PicTypeComboBox");
    auto* ok = d->findChild<QPushButton*>("OkBtn");
    okBefore = ok->isEnabled();
    // A new object has no picture: it starts as a still picture without one.
    kinds->setFocus();
    // One key press moves the list from the still picture, its first entry, to the chart drawing,
    // its second, which is the kind checked on the new object below.
    QTest::keyClick(kinds, Qt::Key_Down);
    okAfterKind = ok->isEnabled();
    source = d->findChild<QLabel*>("ObjPicLabel")->text();
    QTest::keyClicks(EditOf(d, "ObjNameLEdit"), "Flag");
    okAfterTitle = ok->isEnabled();
    ok->click();
  };
  // The new object is placed at this window point. The test maps the same point to world
  // coordinates afterwards, which gives the object's X as long as the view has not moved in
  // between.
  PopupPoint = {100, 100};
  Scene("'CREATEOBJECT',0,0,0");
  EXPECT_FALSE(okBefore);
  EXPECT_FALSE(okAfterKind);
  EXPECT_TRUE(source.startsWith("\"\"")) << source.toStdString();
  EXPECT_TRUE(okAfterTitle);
  ASSERT_EQ(ObjectSet->Count, 3);
  EXPECT_EQ(ObjectSet->At(3)->Picture->Title.Text, "Flag");
  EXPECT_EQ(ObjectSet->At(3)->Picture->Kind, kPictureChart);
  int32_t x = 0, y = 0;
  MapScreenToWorldXY(100, 100, x, y);
  EXPECT_EQ(ObjectSet->At(3)->X, x);
  form.close();
}

// The kind list names the kinds in the order the dialog keeps them, and the title list the
// places the layout gives them, in the configuration's language.
TEST_F(EditOForm, TheKindAndTitleListsNameTheirEntriesInBothLanguages) {
  struct Case {
    const char* config;
    std::vector<const char*> kinds;
    std::vector<const char*> places;
  } cases[] = {
      {"KvDefault.cfg",
       {"Picture", "Chart drawing", "Movie", "Movie frame", "Loaded movie", "Movie text"},
       {"Title below", "Title left", "Title right", "Title above", "Title centred"}},
      {"KvDefaultBG.cfg",
       {"Картинка", "Чертеж от карта", "Филм", "Кадър от филм", "Зареден филм", "Филмов текст"},
       {"Надпис отдолу", "Надпис отляво", "Надпис отдясно", "Надпис отгоре", "Надпис в центъра"}},
  };
  // Gives the list's entries in order as UTF-8, the encoding of the expected words in this source,
  // so that the Cyrillic names compare byte for byte.
  const auto entries = [](const QComboBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i).toStdString());
    return out;
  };
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // The configuration is changed in the open window, which loads that configuration's scene. The
    // selection is made again afterwards in each round, since the objects are new ones.
    WindowActions.openConfiguration(dir_.file(c.config));
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    ASSERT_EQ(ObjectSet->Count, 2);
    Scene("'SELECTONE','2'");
    std::vector<std::string> kinds, places;
    std::string shown;
    onDialog_ = [&](QDialog* d) {
      const auto* kindList = d->findChild<QComboBox*>("PicTypeComboBox");
      kinds = entries(kindList);
      shown = kindList->currentText().toStdString();
      places = entries(d->findChild<QComboBox*>("TitlePosComboBox"));
      d->findChild<QPushButton*>("CancelBtn")->click();
    };
    Scene("'EDITOBJECT',0,0,0");
    EXPECT_EQ(kinds, std::vector<std::string>(c.kinds.begin(), c.kinds.end()));
    EXPECT_EQ(places, std::vector<std::string>(c.places.begin(), c.places.end()));
    EXPECT_EQ(shown, c.kinds[5]) << "the second object is a movie text";
  }
  form.close();
}

// The drawing of a chart object goes through the chart editor centred on the chart origin
// and comes back centred on the object's anchor; the scene is saved with it.
TEST_F(EditOForm, EditingAChartDrawingRunsTheChartEditorAndTakesItsDrawingBack) {
  {
    // This scene replaces the fixture's before the window is made, so the window loads it at its
    // start. The drawing spans 900 to 1100 by 1950 to 2050, exactly centred on the anchor (1000,
    // 2000), so any shift on the way to the editor and back shows in the bounds.
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    o->X = 1000;
    o->Y = 2000;
    o->Picture->Kind = kPictureChart;
    o->Picture->Chart = FigureObject(Figure({Square(900, 1950, 1100, 2050)}));
    SetChartObjectFillColor(*o->Picture->Chart, 0x00FF00);
    // The drawing's own bounds are brought up to date first, because the next line copies them
    // into the picture.
    UpdateChartObjectBounds(*o->Picture->Chart);
    ChartObjectBounds(*o->Picture->Chart, o->Picture->Bounds);
    InsertKvObject(set, 1, std::move(o));
    TKvStream s;
    InitKvStream(s, 100000);
    WriteKvObjSet(set, s);
    SaveKvStreamFile(s, dir_.file("KvScene.kvo"));
    DoneKvObjSet(set);
  }
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  ASSERT_EQ(ObjectSet->Count, 1);
  // While the editor works on the object, ChartEdit.mainSet points to the editor's set. The
  // pointer is kept here to check later that the main chart came back as the same set and not as a
  // copy.
  ObjSetType* const mainChart = ChartEdit.mainSet;
  // A file of the user's that bears the editor's scratch name.
  dir_.write("TEMPCHART.KVC", "the user's own");
  // Runs `step` in the open editor, then closes it with the named button of its Ok/Cancel
  // panel, or as its close button would.
  const auto inEditor = [](std::function<void()> step, const char* button = nullptr) {
    // The timer needs no owner, as it deletes itself once it has acted. It holds step and button
    // by value because inEditor returns before the editor is even opened; what the step itself
    // refers to must live until the EDITVVEIMAGE call ends.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step, button] {
      TVEForm* f = OpenChartEditorForm();
      // Waits until the editor is both visible and the topmost modal window, so the step does not
      // run on a form still being set up or covered by another dialog.
      if (!f || !f->isVisible() || QApplication::activeModalWidget() != f) return;
      timer->stop();
      timer->deleteLater();
      step();
      if (button) {
        auto* b = f->findChild<QToolButton*>(button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        // A button that fails to close the editor would leave the Scene call blocked for good. The
        // failure is noted and the editor closed by force, so that the test can go on and report
        // it.
        if (OpenChartEditorForm() && OpenChartEditorForm()->isVisible()) {
          ADD_FAILURE() << button << " left the editor open";
          EditorClosing = 1;
          f->done(0);
        }
        return;
      }
      EditorClosing = 1;
      f->done(0);
    });
    timer->start(5);
  };
  const auto replaceDrawing = [](int32_t half) {
    // Acts on whatever set is in ChartEdit at the time, so it has to run while the editor is open;
    // otherwise it would change the main chart. The set is marked modified by hand, so the outcome
    // does not hang on whether the two calls above do so.
    ObjSetDelete(*ChartEdit.mainSet, 1);
    auto other = Figure({Square(-half, -half, half, half)});
    ObjSetAddPoly(*ChartEdit.mainSet, other);
    ChartEdit.mainSet->modified = 1;
  };
  Scene("'SELECTONE','1'");

  // Closed without saving: the drawing comes back as it went.
  IRectObj handed{};
  int32_t handedCount = 0;
  IPoint editorOrigin{-1, -1};
  std::string handedFile;
  QString caption, saveAsFolder, saveAsName;
  // The view is moved far away on purpose: the editor must bring the origin to (0, 0) by itself,
  // and without this a view already there would pass unnoticed.
  ViewOrigin = {5000, 5000};
  inEditor([&] {
    editorOrigin = ViewOrigin;
    handedFile = CurrentEditorFile;
    caption = OpenChartEditorForm()->windowTitle();
    // The watcher is set before SAVEAS, which does not return until the file dialog is closed. The
    // folder and name on offer are noted and the dialog refused, so nothing is written.
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
      saveAsFolder = d->directory().absolutePath();
      saveAsName = d->selectedFiles().value(0);
      d->reject();
    });
    ExecChartEditorCommand("SAVEAS");
    handedCount = ChartEdit.mainSet->count;
    if (handedCount > 0) ChartObjectBounds(ChartEdit.mainSet->at(1), handed);
  });
  Scene("'EDITVVEIMAGE',0,0,0");
  ASSERT_EQ(handedCount, 1);
  // Widths count both edges, so the drawing from 900 to 1100 is 201 wide. Centred it starts at
  // -100, and -100 + 201 / 2 gives 0 in whole numbers; the height of 101 works out the same from
  // -50.
  EXPECT_EQ(handed.x1 + handed.width / 2, 0) << "centred on the chart origin";
  EXPECT_EQ(handed.y1 + handed.height / 2, 0);
  EXPECT_EQ(handed.width, 201);
  EXPECT_EQ(editorOrigin.x, 0) << "the editor opens on the drawing";
  EXPECT_EQ(editorOrigin.y, 0);
  const IRectObj before = ObjectSet->At(1)->Picture->Bounds;
  EXPECT_EQ(before.x1, 900);
  EXPECT_EQ(before.y2, 2050);

  // A new drawing saved in the editor replaces the object's one around the anchor.
  inEditor([] {
    ObjSetDelete(*ChartEdit.mainSet, 1);
    auto bigger = Figure({Square(-300, -100, 300, 100)});
    ObjSetAddPoly(*ChartEdit.mainSet, bigger);
    ChartEdit.mainSet->modified = 1;
    ExecChartEditorCommand("SAVE");
  });
  Scene("'EDITVVEIMAGE',0,0,0");
  const TKvObject& o = *ObjectSet->At(1);
  ASSERT_TRUE(o.Picture->Chart);
  EXPECT_EQ(o.Picture->Kind, kPictureChart);
  // The new drawing reaches 300 to each side and 100 up and down of the chart origin. Moved to the
  // anchor (1000, 2000) it runs from 700 to 1300 across and starts at 1900.
  EXPECT_EQ(o.Picture->Bounds.x1, 700);
  EXPECT_EQ(o.Picture->Bounds.x2, 1300);
  EXPECT_EQ(o.Picture->Bounds.y1, 1900);
  EXPECT_EQ(o.X, 1000) << "the anchor stays";
  EXPECT_NE(handedFile.find("TEMPCHART.KVC"), std::string::npos) << handedFile;
  EXPECT_EQ(caption, "TEMPCHART.KVC") << "the private folder means nothing to the user";
  // A copy saved from the editor must not land in the folder that goes away.
  EXPECT_EQ(saveAsFolder, QString::fromStdString(dir_.path()));
  EXPECT_EQ(saveAsName, QString::fromStdString(dir_.file("TEMPCHART.KVC")));
  EXPECT_FALSE(std::filesystem::exists(handedFile)) << "the scratch file goes";
  EXPECT_EQ(dir_.read("TEMPCHART.KVC"), "the user's own");
  EXPECT_EQ(ChartEdit.mainSet, mainChart) << "the main chart is given back";
  EXPECT_FALSE(HasPendingError());

  // Cancel leaves the object as it was, even after a save in the editor; Ok takes the
  // drawing back without one.
  inEditor([&] {
    // A drawing of half width 50 would start at 950 on the object. The left edge of 700 found
    // after Cancel is thus the one taken over in the round before, although the editor had saved
    // the smaller one to its scratch file.
    replaceDrawing(50);
    ExecChartEditorCommand("SAVE");
  }, "SBModalCancel");
  Scene("'EDITVVEIMAGE',0,0,0");
  EXPECT_EQ(ObjectSet->At(1)->Picture->Bounds.x1, 700);
  EXPECT_EQ(dir_.read("TEMPCHART.KVC"), "the user's own");
  inEditor([&] { replaceDrawing(50); }, "SBModalOk");
  Scene("'EDITVVEIMAGE',0,0,0");
  EXPECT_EQ(ObjectSet->At(1)->Picture->Bounds.x1, 950);
  EXPECT_EQ(ObjectSet->At(1)->Picture->Bounds.x2, 1050);
  EXPECT_EQ(ChartEdit.mainSet, mainChart);
  EXPECT_EQ(EditorModalFlag, 0) << "the panel is only for this road";
  EXPECT_FALSE(HasPendingError());
  // The drawing goes from 950 back to 700, so that the scene file read below must hold this last
  // edit: had it not been saved again, the left edge would still be 950.
  inEditor([&] { replaceDrawing(300); ExecChartEditorCommand("SAVE"); });
  Scene("'EDITVVEIMAGE',0,0,0");
  FreeObjectSet();
  CreateObjectSet();
  LoadObjectSetFile(dir_.file("KvScene.kvo"));
  ASSERT_TRUE(ObjectSet->At(1)->Picture->Chart);
  EXPECT_EQ(ObjectSet->At(1)->Picture->Bounds.x1, 700) << "the scene was saved with the new drawing";
  form.close();
}

// An editor opened on a part of a scene object (its picture, its text, its drawing) holds
// a file of its own, never the person's: Cancel drops the changes without a question, and
// closing the window asks about the part, whose Yes keeps the changes as Ok does.
TEST_F(EditOForm, AnObjectsEditorDropsChangesOnCancelUnaskedAndItsCloseQuestionKeepsThem) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  {
    // The fixture's scene has no chart drawing, so one is added to the loaded set as object 3. It
    // is 201 wide, and the edit below makes it 601, so a width over 300 tells the two apart.
    auto drawing = std::make_unique<TKvObject>();
    InitKvObject(*drawing);
    drawing->Picture->Kind = kPictureChart;
    drawing->Picture->Chart = FigureObject(Figure({Square(-100, -50, 100, 50)}));
    UpdateChartObjectBounds(*drawing->Picture->Chart);
    ChartObjectBounds(*drawing->Picture->Chart, drawing->Picture->Bounds);
    InsertKvObject(*ObjectSet, 3, std::move(drawing));
  }
  // The square is red all over, so its corner pixel alone tells whether the picture was cleared.
  // The three probes read ObjectSet anew at each call, because an edit may replace the picture
  // they look at.
  const auto red = [] { return GetBMFastPixel(ObjectSet->At(1)->Picture->Still->Image, 0, 0) == 0xFF0000; };
  const auto lines = [] { return ObjectSet->At(2)->Picture->Text->Lines; };
  const std::vector<std::string> after{"one!", "two"};
  const struct Road {
    const char* part;
    const char* object;
    std::function<void(QDialog*)> change;  // what the person does in the editor
    std::function<void(QDialog*)> cancel;
    std::function<bool()> changed;
    const char* asked;
  } roads[] = {
      {"picture", "'SELECTONE','1'",
       [](QDialog* d) { QTest::mouseClick(d->findChild<QToolButton*>("SBClear"), Qt::LeftButton); },
       [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("CancelSBtn"), Qt::LeftButton); },
       [&] { return !red(); }, "The picture has been changed. Keep the changes?"},
      {"text", "'SELECTONE','2'",
       [](QDialog* d) {
         QTest::keyClick(d, Qt::Key_End);
         QTest::keyClicks(d, "!");
       },
       [](QDialog* d) { qobject_cast<TKvEditForm1*>(d)->cancelbutton->click(); },
       [&] { return lines() == after; }, "The text has been changed. Keep the changes?"},
      {"drawing", "'SELECTONE','3'",
       [](QDialog*) {
         ObjSetDelete(*ChartEdit.mainSet, 1);
         auto wider = Figure({Square(-300, -50, 300, 50)});
         ObjSetAddPoly(*ChartEdit.mainSet, wider);
         ChartEdit.mainSet->modified = 1;
       },
       [](QDialog* d) { QTest::mouseClick(d->findChild<QToolButton*>("SBModalCancel"), Qt::LeftButton); },
       [] { return ObjectSet->At(3)->Picture->Bounds.width > 300; }, "The drawing has been changed. Keep the changes?"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.part);
    Scene(r.object);
    std::vector<std::string> questions;
    // Notes the questions asked while `step` lives; none is looked for after it.
    const auto noteQuestions = [&](QObject& step) {
      // The watcher belongs to step and goes with it at the end of the block, so a watcher that
      // saw no question in the Cancel round cannot answer one in the next. It is set after the
      // change and before the closing action, which blocks while a question is up.
      WhenModal<TOkDialog>(&step, [&](TOkDialog& q) {
        ShotOf(q, (std::string("object-editor-question-") + r.part).c_str());
        questions.push_back(platform::FromQString(q.Memo1->toPlainText()));
        q.OKBtn->click();
      });
    };
    {
      QObject step;
      onDialog_ = [&](QDialog* d) {
        r.change(d);
        noteQuestions(step);
        r.cancel(d);
      };
      Scene("'EDITVVEIMAGE',0,0,0");
    }
    EXPECT_FALSE(r.changed()) << "Cancel keeps the object as it was";
    // The text after << is evaluated when the check fails, and then the list has a first entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(questions.empty()) << questions.front();

    {
      QObject step;
      onDialog_ = [&](QDialog* d) {
        // The same change is made again from an unchanged object, which holds because the round
        // before was cancelled. Here the window is closed instead, and the watcher's click on
        // OKBtn is the Yes.
        r.change(d);
        noteQuestions(step);
        d->close();
      };
      Scene("'EDITVVEIMAGE',0,0,0");
    }
    EXPECT_TRUE(r.changed()) << "Yes keeps the changes";
    ASSERT_EQ(questions.size(), 1u);
    // rfind with position 0 tests whether the question begins with the expected words; the
    // question may go on after them, but must not name the scratch file.
    EXPECT_EQ(questions[0].rfind(r.asked, 0), 0u) << questions[0];
    EXPECT_EQ(questions[0].find("TEMP"), std::string::npos) << questions[0];
  }
  EXPECT_FALSE(HasPendingError());
  form.close();
}

TEST_F(EditOForm, TheFindButtonSearchesForTheTypedTextAndSelectsTheFind) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  onDialog_ = [](QDialog* d) {
    QTest::keyClicks(d->findChild<QLineEdit*>("LabeledEdit1"), "red");
    d->findChild<QPushButton*>("OkBtn")->click();
  };
  form.findChild<QToolButton*>("MSBFind")->click();
  // "red" finds the title "Red square", so letter case does not count. The movie text has no such
  // word and stays unselected.
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  EXPECT_EQ(MarkedRects->count, 1);
  EXPECT_EQ(SearchSettings.text, "red");
  // The next search offers the last text; Cancel searches nothing.
  std::string offered;
  onDialog_ = [&](QDialog* d) {
    offered = platform::FromQString(d->findChild<QLineEdit*>("LabeledEdit1")->text());
    d->findChild<QPushButton*>("CancelBtn")->click();
  };
  // The selection left by the first search is cleared, so that an empty selection after Cancel
  // shows that no second search ran. This command opens no dialog, and the steps set above wait
  // for the find button.
  Scene("'CLEARSELECTION',0,0,0");
  form.findChild<QToolButton*>("MSBFind")->click();
  EXPECT_EQ(offered, "red");
  EXPECT_TRUE(SelectedObjects.empty());
  // The search settings are global and outlive the window, so they are put back; otherwise the
  // next test's search dialog would offer "red".
  DefaultSearchSettings();
  form.close();
}

// The find button with the report ticked, as a person sets it: the finds are selected, the
// report's form shows them under their own titles in the configuration's language, and
// its base lies in the person's home folder, not among the program's files.
TEST_F(EditOForm, TheFindReportShowsTheFindsUnderTheirTitlesInBothLanguages) {
  testsupport::TempDir home;
  // The report is written under HOME, so the variable points to a temporary folder during the test
  // and is restored at the end, as it belongs to the whole process.
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  struct Language {
    const char* configuration;
    const char* caption;
    std::vector<std::string> titles;
  };
  const Language languages[] = {
      {"KvDefault.cfg", "Search results", {"Name", "Kind", "Number", "Type", "x0", "y0", "dx", "dy"}},
      {"KvDefaultBG.cfg", "Резултати от търсенето", {"Име", "Вид", "Номер", "Тип", "x0", "y0", "dx", "dy"}}};
  for (const Language& l : languages) {
    SCOPED_TRACE(l.configuration);
    // The window reads its configuration from the command line when it is made, so the arguments
    // are set before the form, and each language gets a form of its own.
    CommandLineArguments = {l.configuration};
    std::vector<std::string> errors;
    CollectShownLines(errors);
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
    Scene("'CLEARSELECTION',0,0,0");
    // The scene alone: "Red square", and "one" in the movie text, an object of no title.
    onDialog_ = [](QDialog* d) {
      auto* text = d->findChild<QLineEdit*>("LabeledEdit1");
      text->clear();
      QTest::keyClicks(text, "e");
      for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox10"}) d->findChild<QCheckBox*>(box)->click();
      d->findChild<QPushButton*>("OkBtn")->click();
    };
    QString caption;
    std::vector<std::string> titles, first, second;
    int32_t rows = 0;
    // One click on the find button opens two modal windows in turn. onDialog_ is used up by the
    // search dialog, so the report has a watcher of its own, picked by its type and set before the
    // click.
    testsupport::WhenModal<TKvDForm>([&](TKvDForm* report) {
      caption = report->windowTitle();
      if (TTableUnit* table = report->findChild<TTableUnit*>(); table && table->Grid().base.format) {
        BaseFileObj& base = table->Grid().base;
        rows = base.rowCount;
        // Rows and columns of a base count from 1. Cells are padded Windows-1251 text, so each is
        // trimmed and turned into UTF-8 before it is compared with the words in this source.
        for (int32_t c = 1; c <= 8; ++c) {
          titles.push_back(platform::Cp1251ToUtf8(TrimText(ColumnTitle(*base.format, c))));
          first.push_back(platform::Cp1251ToUtf8(TrimText(ReadBaseCell(base, 1, c))));
          second.push_back(platform::Cp1251ToUtf8(TrimText(ReadBaseCell(base, 2, c))));
        }
      }
      ShotOf(*report, l.configuration);
      report->reject();
    });
    form.findChild<QToolButton*>("MSBFind")->click();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(caption.toStdString(), l.caption);
    EXPECT_EQ(titles, l.titles);
    EXPECT_EQ(rows, 2);
    // The row is checked for its 8 cells before any is indexed. Both rows are filled in the same
    // loop, so this covers the first one too.
    ASSERT_EQ(second.size(), 8u);
    // Sorted by name: the untitled movie text first.
    EXPECT_EQ(first[0], "");
    EXPECT_EQ(first[2], "2");
    EXPECT_EQ(second[0], "Red square") << "the name under the name's title";
    EXPECT_EQ(second[1], platform::Cp1251ToUtf8(TrimText(GetSystemMessage(318)))) << "a scene object, under the kind's";
    EXPECT_EQ(second[2], "1") << "its place under the number's title";
    EXPECT_FALSE(std::filesystem::exists(dir_.file(kSearchReportBaseFile))) << "not in the program folder";
    EXPECT_FALSE(std::filesystem::exists(dir_.file("SEARCH_RESULTS.DLR")));
    EXPECT_TRUE(std::filesystem::exists(home.file(kSearchReportBaseFile)));
    // The steps above flip the check boxes instead of setting them, so the second language must
    // start from the same settings as the first; without this reset the clicks would untick what
    // they should tick.
    DefaultSearchSettings();
    form.close();
  }
  qputenv("HOME", savedHome);
}

TEST_F(EditOForm, TheMovieListDropsAMovieAndTheSceneKnowsIt) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  for (const char* file : {"RUN.VPE", "FLY.VPE"}) {
    PixCollObj c;
    InitPicCollection(c, 4, 4, 4);
    AttachPicCollectionView(c);
    // Each movie file needs at least this one 4 x 4 frame to play. The movies go straight into the
    // set, past the scene's commands, so the list of names is rebuilt after the loop.
    InsertPicCollectionFrame(c, 0);
    SavePicCollection(c, dir_.file(file));
    auto m = std::make_unique<TTranspMovie>();
    ASSERT_TRUE(LoadTranspMovie(*m, file, 0, 10, 0));
    ObjectSet->Movies.push_back(std::move(m));
  }
  RebuildMovieNames(*ObjectSet);
  // Cleared so that the flag, when checked after each dialog, tells what that dialog did and not
  // what the preparation above did.
  ObjectSet->Changed = 0;
  // A stand-in help viewer that notes what it was asked to show.
  const std::string viewer = dir_.write("vodex", "#!/bin/sh\necho \"$@\" > HELPARGS.TXT\n");
  ::chmod(viewer.c_str(), 0755);
  // Cancel changes nothing, whatever was done in the list; Help opens the dialogs' help.
  onDialog_ = [](QDialog* d) {
    // The first movie is deleted in the list and the dialog then cancelled. The set must still
    // hold both, so the dialog may change it on OK and not before.
    d->findChild<QListWidget*>("VPEList")->item(0)->setSelected(true);
    d->findChild<QPushButton*>("DeleteBtn")->click();
    d->findChild<QPushButton*>("HelpBtn")->click();
    d->findChild<QPushButton*>("CancelBtn")->click();
  };
  Scene("'VPE',0,0,0");
  EXPECT_EQ(ObjectSet->Movies.size(), 2u);
  EXPECT_FALSE(ObjectSet->Changed);
  // The viewer runs as a process of its own, and its file appears some time after the click, so
  // the test waits for the content instead of reading it once.
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return dir_.read("HELPARGS.TXT").find("KVSYSTEMDIALOGS.KVH") != std::string::npos; }))
      << dir_.read("HELPARGS.TXT");
  std::vector<std::string> shown;
  onDialog_ = [&](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("VPEList");
    for (int i = 0; i < list->count(); ++i) shown.push_back(platform::FromQString(list->item(i)->text()));
    EXPECT_FALSE(d->findChild<QPushButton*>("DeleteBtn")->isEnabled()) << "nothing selected yet";
    list->item(0)->setSelected(true);
    d->findChild<QPushButton*>("DeleteBtn")->click();
    d->findChild<QPushButton*>("OkBtn")->click();
  };
  // Cleared right before the command, so a flag found set afterwards comes from dropping the
  // movie.
  MainRedrawFlag = 0;
  Scene("'VPE',0,0,0");
  EXPECT_TRUE(MainRedrawFlag) << "the background is drawn again without the dropped movie";
  EXPECT_EQ(shown, (std::vector<std::string>{"RUN.VPE <0>", "FLY.VPE <0>"}));
  ASSERT_EQ(ObjectSet->Movies.size(), 1u);
  EXPECT_EQ(ObjectSet->MovieNames, std::vector<std::string>{"FLY.VPE"});
  EXPECT_TRUE(ObjectSet->Changed);
  form.close();
}

// Help with a viewer that cannot start says so and leaves the dialog open.
TEST_F(EditOForm, HelpWithoutAViewerIsReportedAndTheDialogStays) {
  dir_.write("Vodex.exe", "");  // there by its name, but nothing this system can run
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  std::vector<std::string> shown;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown.push_back(l);
  };
  bool open = false;
  onDialog_ = [&](QDialog* d) {
    d->findChild<QPushButton*>("HelpBtn")->click();
    // Noted after the failed start and before Cancel, since the dialog is closed by the time the
    // command returns.
    open = d->isVisible();
    d->findChild<QPushButton*>("CancelBtn")->click();
  };
  Scene("'SELECTONE','1'");
  Scene("'EDITOBJECT',0,0,0");
  // The hook is global and holds a reference to the local list, so it is taken off before the test
  // ends.
  ErrorWindowHook = nullptr;
  EXPECT_TRUE(open);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front().find("Vodex.exe"), std::string::npos) << shown.front();
  form.close();
}

TEST_F(EditOForm, APressAProgramTakesOverLeavesTheSelectionAlone) {
  dir_.write("TAKE.KVP", "MODULE TAKE(C: NUMBER; T: TEXT): TEXT;\r\nBEGIN\r\n  RESULT 'mine';\r\nEND.\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  // The click is aimed by the object's HitRect, so the test first waits until no redraw is
  // pending, when the rectangle matches what the window shows.
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.redrawRequested; }));
  TChartBox* box = form.ChartBox();
  const IRectObj& r = ObjectSet->At(1)->Picture->HitRect;
  const QPoint square((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  GlobalCommand bind;
  bind.number = 27;
  bind.text = "20010,'TAKE'";
  ExecGlobalCommand(bind);
  QTest::mouseClick(box, Qt::LeftButton, {}, square);
  EXPECT_TRUE(SelectedObjects.empty()) << "the program had the click";
  // The blank program name takes the binding of event 20010 away. The second click hits the very
  // same point, so the empty selection before it cannot be put down to a click that missed the
  // square.
  bind.text = "1,20010,' '";
  ExecGlobalCommand(bind);
  QTest::mouseClick(box, Qt::LeftButton, {}, square);
  EXPECT_EQ(SelectedObjects.size(), 1u) << "unbound, the click selects again";
  form.close();
}

TEST_F(EditOForm, TheOptionsAndCommunicatorButtonsOpenTheirWindows) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  QString seen;
  onDialog_ = [&](QDialog* d) {
    seen = d->metaObject()->className();
    d->reject();
  };
  form.findChild<QToolButton*>("MSBOptions")->click();
  // The dialog is known by its class name, so the test does not need its header. reject() closes
  // it and lets the button's click return.
  EXPECT_EQ(seen, "kv::TMainOptionsFormDlg");
  form.findChild<QToolButton*>("MSBNet")->click();
  ASSERT_NE(communicator::ClientWindow(), nullptr);
  EXPECT_TRUE(communicator::ClientWindow()->isVisible());
  form.close();
}

TEST_F(EditOForm, AClickInThePreviewChoosesThePictureAndCancelKeepsIt) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  Scene("'SELECTONE','1'");
  QString chooser;
  std::function<void(QDialog*)> inSelector = [&](QDialog* d) {
    chooser = d->metaObject()->className();
    d->reject();
  };
  onDialog_ = [&](QDialog* d) {
    // The selector opens from inside this dialog: it is handled on the next poll.
    onDialog_ = [&, d](QDialog* inner) {
      if (inner == d) return;
      inSelector(inner);
      // The selector is still closing when these steps end, so OK in the outer dialog is pressed
      // from a zero timer, once the event loop is back with that dialog. d is held by value, as it
      // was a parameter of steps that have already returned.
      QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>("OkBtn")->click(); });
    };
    QWidget* box = d->findChild<QWidget*>("ObjPicBox");
    // The click opens the selector and does not return until it closes. Made directly, it would
    // keep the poll inside its own timeout, and Qt would not fire it again for the selector;
    // posted, it runs after these steps are done.
    QTimer::singleShot(0, box, [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(100, 100)); });
  };
  Scene("'EDITOBJECT',0,0,0");
  EXPECT_EQ(chooser, "kv::TPicSelectDlg");
  ASSERT_TRUE(ObjectSet->At(1)->Picture->Still) << "the picture stays";
  EXPECT_EQ(ObjectSet->At(1)->Picture->Title.Text, "Red square");
  form.close();
}

// A chart drawing is chosen from the default chart collection: the browser opens on a
// click in the preview, and its item comes in 160 pixels wide.
TEST_F(EditOForm, AChartDrawingIsChosenFromTheDefaultCollection) {
  {
    ObjSetType items;
    ObjSetInit(items, 10);
    auto small = Figure({Square(0, 0, 10, 10)});
    ObjSetAddPoly(items, small);
    // From -200 to 199 by -50 to 49 makes 400 by 100 with both edges counted, a ratio of 4 to 1.
    // Scaled to 160 pixels wide it is 40 high. It is the second item, after a small one that a
    // wrong choice would bring in.
    auto wide = Figure({Square(-200, -50, 199, 49)});  // items are kept centred
    SetSolidFill(*wide, 0x0000FF);
    ObjSetAddPoly(items, wide);
    ASSERT_TRUE(SaveChartCollection(items, dir_.file("KvVCollection.kvm")));
  }
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  QString label;
  int drawn = 0;
  bool browsed = false;
  onDialog_ = [&](QDialog* d) {
    onDialog_ = [&, d](QDialog* inner) {
      auto* browser = qobject_cast<TVCollForm*>(inner);
      if (!browser) return;
      browsed = true;
      const int cell = CollectionBrowser.cellSize;
      // One and a half cells from the left and 5 pixels from the top lies in the second cell of
      // the first row, hence the expected Frame of 2.
      QTest::mouseClick(browser->fbox, Qt::LeftButton, {}, QPoint(cell + cell / 2, 5));
      QTest::mouseClick(browser->OkBtn, Qt::LeftButton);
      QTimer::singleShot(0, d, [&, d] {
        label = d->findChild<QLabel*>("ObjPicLabel")->text();
        const QImage preview = d->findChild<QWidget*>("ObjPicBox")->grab().toImage();
        // Counts the pixels that differ from the top left one, taken as background. The solid
        // drawing covers about 160 x 40 = 6400, so the limit of 3000 leaves room for edges but
        // fails for an empty preview.
        for (int y = 0; y < preview.height(); ++y)
          for (int x = 0; x < preview.width(); ++x) drawn += preview.pixel(x, y) != preview.pixel(0, 0);
        d->findChild<QPushButton*>("OkBtn")->click();
      });
    };
    auto* kinds = d->findChild<QComboBox*>("PicTypeComboBox");
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Down);
    QWidget* box = d->findChild<QWidget*>("ObjPicBox");
    QTimer::singleShot(0, box, [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(100, 100)); });
  };
  PopupPoint = {100, 100};
  Scene("'CREATEOBJECT',0,0,0");
  EXPECT_TRUE(browsed);
  EXPECT_GT(drawn, 3000) << "the preview shows the 160 x 40 drawing";
  ASSERT_EQ(ObjectSet->Count, 3);
  const TObjectPicture& p = *ObjectSet->At(3)->Picture;
  EXPECT_EQ(p.Kind, kPictureChart);
  ASSERT_TRUE(p.Chart);
  EXPECT_EQ(p.Frame, 2);
  EXPECT_TRUE(label.contains("KvVCollection.kvm")) << label.toStdString();
  EXPECT_NEAR(p.Bounds.width * ViewZoom, 160, 2) << "160 pixels wide at the zoom";
  // The cast keeps the division from dropping its fraction, and the tolerance of 0.1 allows for
  // rounding of the two sizes when the drawing is scaled.
  EXPECT_NEAR(double(p.Bounds.width) / p.Bounds.height, 4, 0.1);
  form.close();
}

}  // namespace
}  // namespace kvtest
