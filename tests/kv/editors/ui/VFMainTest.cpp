// The vector-font editor window offscreen, from a started run-time in a copy of the
// shipped folder: it opens with a new font, the mouse draws rectangles, ellipses and
// straight figures into the open glyph, guides are split, dragged and snapped to, the
// strip picks glyphs, the menu saves, and the written font is read back; closing with
// unsaved changes asks first.
#include "kv/editors/ui/VFMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/fontedit/FontEditorCommands.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/editors/ui/EditorWindowSupport.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// A glyph for the fixture fonts: its code and its contours in glyph units.
struct GlyphSpec {
  int32_t code;
  std::vector<std::vector<IPoint>> contours;
};

class FontEditorWindow : public EditorWindowTest {
 protected:
  // Runs `step` on the open editor from its event loop; the editor is closed after it
  // (changes dropped) unless the step closed it, so a failed check never hangs.
  static void Edit(const std::string& file, std::function<void(TVFMain&)> step) {
    StepWhenOpen<TVFMain>(OpenFontEditorForm, std::move(step), [](TVFMain& f) {
      FontSet().modified = 0;
      f.done(0);
    });
    RunFontEditor(file);
  }

  // A font file made by our writer, seen at zoom 0.001 with glyph unit (0, 0) left of the
  // view's middle; `guideX` adds a vertical font-wide guide there when not 0.
  std::string FontOf(const std::string& name, const std::vector<GlyphSpec>& glyphs, int32_t first, int32_t current,
                     int32_t guideX = 0) {
    IRectObj box;
    InitIRect(box, 0, 0, 399, 299);
    BMFast bitmap;
    InitBMFast(bitmap, 400, 300, 4);
    BMFastCanvas canvas(bitmap);
    InitChartView(box, &canvas);
    TVFontObj font;
    InitVFont(font);
    for (const GlyphSpec& g : glyphs) {
      NewVFontGlyph(font, g.code);
      font.outline[size_t(g.code)] = Figure(g.contours);
      UpdatePolyBounds(*font.outline[size_t(g.code)]);
    }
    if (guideX) AddGNodeChild(font.fontGrid->x.root, guideX, 0, 1);
    ViewZoom = 0.001;
    ViewOrigin = {150000, -200000};
    const std::string file = dir_.file(name);
    EXPECT_TRUE(SaveVFontFile(font, file, first, current));
    DoneChartView();
    PlotContext = PlotContextRec{};
    return file;
  }

  // The font in a file as the editor reads it: body, codes and font-wide guides.
  struct FileFont {
    TVFontObj font;
    int32_t first = -1, current = -1;
  };
  static std::unique_ptr<FileFont> ReadBack(const std::string& file) {
    auto out = std::make_unique<FileFont>();
    TKvStream s;
    InitKvStream(s, kVFontStreamCapacity);
    LoadKvStreamFile(s, file);
    std::string scope;
    EXPECT_TRUE(ReadChartFileHeader(s, scope, kVFontMagic, false));
    int32_t fields[3] = {};
    EXPECT_TRUE(ReadStreamBytes(s, fields, sizeof fields));
    out->first = fields[1];
    out->current = fields[2];
    EXPECT_TRUE(ReadVFontBody(out->font, s));
    return out;
  }
  static IRectObj OutlineBounds(const FileFont& f, int32_t code) {
    IRectObj b{};
    if (const auto& o = f.font.outline[size_t(code)]) b = o->bounds;
    return b;
  }

  static IPoint World(QPoint p) {
    IPoint w;
    MapScreenToWorldXY(p.x(), p.y(), w.x, w.y);
    return w;
  }
  static void Click(QToolButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  // The window as a user sees it, kept when KVSUITE_SHOTS names a folder.
  static void Shot(TVFMain& f, const char* name) {
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) f.Snapshot().save(QString::fromUtf8(folder) + "/" + name);
  }
  static TPolyObj& Glyph() { return *FontSet().at(1).poly; }
};

TEST_F(FontEditorWindow, OpensOnAMissingFileWithANewFontAtCode48) {
  Edit("NOSUCH", [](TVFMain& f) {
    EXPECT_EQ(f.windowTitle(), "Kv VFont editor");
    EXPECT_EQ(CurrentGlyphCode, 48);
    EXPECT_EQ(FirstStripCode, 48);
    EXPECT_EQ(f.CodeLabel->text(), "Current:48");
    EXPECT_EQ(f.SymLabel->text(), "Image:0");
    EXPECT_EQ(ChartEdit.workMode, 1);
    EXPECT_EQ(FontDrawKind, 2);
    EXPECT_DOUBLE_EQ(ViewZoom, 0.001);
    EXPECT_EQ(FontSet().count, 1) << "the open glyph is object 1";
    EXPECT_EQ(Glyph().count(), 0);
    EXPECT_TRUE(f.buttons[FBGlobal]->isChecked());
    EXPECT_FALSE(f.buttons[FBPasteSym]->isEnabled()) << "nothing copied yet";
    EXPECT_EQ(f.MainMenu1->actions().front()->text(), "&File");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Save as writes the name typed into its dialog, with the font extension added, and the
// caption names that file; a second Save as onto it, typed in capitals, asks about the
// file as it is on disk and replaces it rather than writing another.
TEST_F(FontEditorWindow, SaveAsWritesTheTypedNameAndAsksAboutAFileAsItIsOnDisk) {
  const auto typeInto = [this](const char* typed) {
    testsupport::WhenModal<QFileDialog>([this, typed](QFileDialog* d) {
      d->setDirectory(QString::fromStdString(dir_.path()));
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      testsupport::Retype(name, typed);
      QTest::keyClick(name, Qt::Key_Return);
    });
  };
  std::string question;
  Edit("NOSUCH", [&](TVFMain& f) {
    typeInto("myfont");
    Item(f, "Save &as...")->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir_.file("myfont.KvV")));
    EXPECT_EQ(f.windowTitle().toStdString(), dir_.file("myfont.KvV"));

    typeInto("MYFONT");
    testsupport::WhenModal<TOkDialog>([&question](TOkDialog* d) {
      question = d->Memo1->toPlainText().toStdString();
      d->OKBtn->click();
    });
    Item(f, "Save &as...")->trigger();
    EXPECT_EQ(f.windowTitle().toStdString(), dir_.file("myfont.KvV"));
  });
  EXPECT_EQ(question, "The file \"" + dir_.file("myfont.KvV") + "\" already exists. Overwrite it?");
  std::vector<std::string> fonts;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (TextToUpper(e.path().filename().string()) == "MYFONT.KVV") fonts.push_back(e.path().filename().string());
  EXPECT_EQ(fonts, std::vector<std::string>{"myfont.KvV"});
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, AFontSavedUnchangedIsTheSameFileByteForByte) {
  const std::string file = FontOf("SAME.KVV",
                                  {{65, {Square(0, -400000, 300000, 0)}},
                                   {66, {Square(0, -400000, 250000, 0), Square(50000, -300000, 150000, -100000)}}},
                                  60, 66, 120000);
  const std::string before = dir_.read("SAME.KVV");
  Edit(file, [](TVFMain& f) {
    EXPECT_EQ(CurrentGlyphCode, 66) << "the file's current code opens";
    EXPECT_EQ(FirstStripCode, 60);
    EXPECT_EQ(Glyph().count(), 2);
    ASSERT_NE(EditorGrid, nullptr);
    EXPECT_EQ(EditorGrid->x.root.count(), 1) << "the guide came with the font";
    // Away to another glyph and back, then saved.
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((65 - FirstStripCode) * kGlyphSlotWidth + 5, 5));
    EXPECT_EQ(CurrentGlyphCode, 65);
    EXPECT_EQ(Glyph().count(), 1);
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((66 - FirstStripCode) * kGlyphSlotWidth + 5, 5));
    Item(f, "&Save")->trigger();
    EXPECT_EQ(f.panels[3]->text(), "");
  });
  EXPECT_EQ(dir_.read("SAME.KVV"), before);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The fuzzer's font, whose refit for the file once overflowed: it opens from the start
// and from File > Open, and every road that saves it (the menu, the button, closing with
// changes) writes it whole, to bytes that open and save again to the same bytes.
TEST_F(FontEditorWindow, TheFontWhoseRefitOverflowedOpensAndSavesOnEveryRoad) {
  const std::string found = testsupport::ReadFixture("kv/editors/fuzz-finds/font-whose-refit-overflowed");
  ASSERT_FALSE(found.empty());
  const std::string image = StreamFileBytes(found);
  const struct {
    const char* road;
    const char* start;  // the file the editor starts on
    std::function<void(TVFMain&)> save;
  } roads[] = {
      {"File > Save", "FOUND.KVV", [](TVFMain& f) { Item(f, "&Save")->trigger(); }},
      {"closing with changes, saved", "FOUND.KVV",
       [](TVFMain& f) {
         MarkFontModified();
         const auto ask = FontWindow.askYesNoCancel;
         FontWindow.askYesNoCancel = [](std::string_view, std::string_view) { return int32_t{1}; };
         f.close();
         FontWindow.askYesNoCancel = ask;
       }},
      {"the Save button", "FOUND.KVV", [](TVFMain& f) { f.buttons[FBSave]->click(); }},
      {"File > Open, then Save", "NEW.KVV",
       [this](TVFMain& f) {
         const auto dialog = FontWindow.fileDialog;
         FontWindow.fileDialog = [this](int32_t, std::string_view, bool) { return dir_.file("FOUND.KVV"); };
         Item(f, "&Open...")->trigger();
         FontWindow.fileDialog = dialog;
         Item(f, "&Save")->trigger();
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    errors_.clear();
    dir_.write("FOUND.KVV", image);
    Edit(dir_.file(r.start), r.save);
    const std::string saved = dir_.read("FOUND.KVV");
    EXPECT_NE(saved, image) << "written by the editor";
    Edit(dir_.file("FOUND.KVV"), [](TVFMain& f) { Item(f, "&Save")->trigger(); });
    EXPECT_EQ(dir_.read("FOUND.KVV"), saved);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
}

TEST_F(FontEditorWindow, ARectangleDrawnInAnEmptyGlyphBecomesTheGlyphAndASecondFigureJoinsIt) {
  const std::string file = FontOf("DRAW.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 66);
  IRectObj rect{}, ellipse{};
  Edit(file, [&](TVFMain& f) {
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBRect]);
    ASSERT_EQ(ChartEdit.workMode, 2);
    const QPoint a = Screen(0, -300000), b = Screen(200000, -100000);
    Drag(f.cbox, a, b);
    ASSERT_EQ(FontSet().count, 1) << "the first figure takes the empty glyph's place";
    rect = Glyph().bounds;
    EXPECT_EQ(f.panels[3]->text(), "modified");
    // A 2 x 2 band makes nothing; an ellipse becomes a second figure.
    Click(f.buttons[FBEllipse]);
    Drag(f.cbox, Screen(250000, -300000), Screen(250000, -300000) + QPoint(1, 1));
    EXPECT_EQ(FontSet().count, 1);
    Drag(f.cbox, Screen(250000, -300000), Screen(350000, -250000));
    ASSERT_EQ(FontSet().count, 2);
    ellipse = FontSet().at(2).poly->bounds;
    const TContObj& e = FontSet().at(2).poly->contour(1);
    EXPECT_EQ(e.count, 4);
    EXPECT_TRUE(e.closed);
    for (const TNodeObj* n = e.first; n; n = n->next) EXPECT_EQ(n->flags, kNodeCurve);
    Item(f, "&Save")->trigger();
  });
  const auto back = ReadBack(file);
  ASSERT_TRUE(back->font.outline[66]);
  EXPECT_EQ(back->font.outline[66]->count(), 2) << "the ellipse was kept as a second contour";
  const IRectObj b = OutlineBounds(*back, 66);
  EXPECT_EQ(b.x1, rect.x1);
  EXPECT_EQ(b.y1, rect.y1);
  EXPECT_EQ(b.x2, ellipse.x2);
  EXPECT_EQ(OutlineBounds(*back, 65).x2, 300000) << "the other glyph stays";
  EXPECT_EQ(back->current, 66);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The pixels of a glyph's slot in the strip that differ from the slot's background.
int32_t DrawnInSlot(const TVFMain& f, int32_t code) {
  const QImage& strip = f.fbox->image;
  const int x0 = (code - FirstStripCode) * kGlyphSlotWidth;
  const QRgb background = strip.pixel(x0 + 2, 2);
  int32_t drawn = 0;
  for (int y = 2; y < strip.height() - 2; ++y)
    for (int x = x0 + 2; x < x0 + kGlyphSlotWidth - 2; ++x) drawn += strip.pixel(x, y) != background;
  return drawn;
}

// A curve left open after a rectangle joins the glyph as its last contour; the strip
// fills the glyph's closed contours all the same, before and after the font is saved
// and opened again (the whole thumbnail once stayed empty).
TEST_F(FontEditorWindow, AGlyphOfARectangleAndThenACurveShowsInTheStrip) {
  const std::string file = FontOf("CURVE.KVV", {}, 60, 66);
  int32_t shown = 0;
  Edit(file, [&](TVFMain& f) {
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBRect]);
    Drag(f.cbox, Screen(0, -300000), Screen(200000, -100000));
    Click(f.buttons[FBCurve]);
    Drag(f.cbox, Screen(250000, -300000), Screen(350000, -200000));
    Drag(f.cbox, Screen(350000, -200000), Screen(400000, -50000));
    ASSERT_EQ(FontSet().count, 2) << "the curve is a figure of its own while the glyph is open";
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((67 - FirstStripCode) * kGlyphSlotWidth + 5, 5));
    ASSERT_TRUE(EditorFont->outline[66]);
    ASSERT_EQ(EditorFont->outline[66]->count(), 2);
    EXPECT_FALSE(EditorFont->outline[66]->contour(2).closed);
    shown = DrawnInSlot(f, 66);
    Item(f, "&Save")->trigger();
  });
  EXPECT_GT(shown, 100);
  int32_t reopened = 0;
  Edit(file, [&](TVFMain& f) { reopened = DrawnInSlot(f, 66); });
  EXPECT_EQ(reopened, shown);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// N, a curve, a rectangle: one U takes back the rectangle alone and Edit > Redo brings it
// forward; a node picked for editing takes no step of its own.
TEST_F(FontEditorWindow, OneUndoTakesBackTheRectangleDrawnAfterACurveAndRedoBringsItBack) {
  const std::string file = FontOf("STEPS.KVV", {}, 60, 66);
  Edit(file, [&](TVFMain& f) {
    const auto contours = [] {
      std::vector<IRectObj> out;
      for (int32_t i = 1; i <= FontSet().count; ++i)
        if (const TPolyObj* p = FontSet().at(i).poly.get())
          for (int32_t k = 1; k <= p->count(); ++k) out.push_back(p->contour(k).bounds);
      return out;
    };
    const auto same = [](const std::vector<IRectObj>& a, const std::vector<IRectObj>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2) return false;
      return true;
    };
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBCurve]);
    Drag(f.cbox, Screen(0, -300000), Screen(100000, -200000));
    Drag(f.cbox, Screen(100000, -200000), Screen(150000, -50000));
    const std::vector<IRectObj> curve = contours();
    ASSERT_EQ(curve.size(), 1u);
    Click(f.buttons[FBRect]);
    Drag(f.cbox, Screen(200000, -300000), Screen(350000, -100000));
    const std::vector<IRectObj> both = contours();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(f.buttons[FBUndo]->isVisible()) << "the rectangle can be taken back";
    Click(f.buttons[FBUndo]);
    EXPECT_TRUE(same(contours(), curve)) << "the curve stays, the rectangle goes";
    QAction* redo = Item(f, "&Redo");
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo->shortcut(), QKeySequence("Ctrl+Y"));
    EXPECT_EQ(Item(f, "&Undo")->shortcut(), QKeySequence("Ctrl+Z"));
    redo->trigger();
    EXPECT_TRUE(same(contours(), both)) << "redo brings the rectangle back";
    EXPECT_TRUE(f.buttons[FBUndo]->isVisible());
    // Picking a node changes nothing: the undo still takes back the rectangle.
    Click(f.buttons[FBEdit]);
    const IPoint corner{both[1].x1, both[1].y1};
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(corner.x, corner.y));
    Item(f, "&Undo")->trigger();
    EXPECT_TRUE(same(contours(), curve));
    // A rectangle and then an ellipse offer an undo, which takes back the ellipse.
    Click(f.buttons[FBGlobal]);
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBRect]);
    Drag(f.cbox, Screen(200000, -300000), Screen(350000, -100000));
    const std::vector<IRectObj> rectangle = contours();
    Click(f.buttons[FBEllipse]);
    Drag(f.cbox, Screen(400000, -300000), Screen(500000, -200000));
    ASSERT_EQ(contours().size(), 3u);
    EXPECT_TRUE(f.buttons[FBUndo]->isVisible());
    Click(f.buttons[FBUndo]);
    EXPECT_TRUE(same(contours(), rectangle)) << "the ellipse alone goes";
    Shot(f, "font-undo.png");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, AStraightFigureIsDrawnNodeByNodeAndClosesAtItsStart) {
  const std::string file = FontOf("LINE.KVV", {}, 60, 70);
  Edit(file, [](TVFMain& f) {
    Click(f.buttons[FBNew]);
    ASSERT_EQ(FontDrawKind, 2);
    const QPoint a = Screen(0, 0), b = Screen(200000, 0), c = Screen(100000, -200000);
    Drag(f.cbox, a, b);
    Drag(f.cbox, b, c);
    Drag(f.cbox, c, a + QPoint(2, 1));
    ASSERT_EQ(FontSet().count, 1);
    const TContObj& t = Glyph().contour(1);
    EXPECT_EQ(t.count, 3);
    EXPECT_TRUE(t.closed) << "ending near the start closes the contour";
    EXPECT_EQ(t.last->anchor.x, t.start.x);
    EXPECT_EQ(t.last->anchor.y, t.start.y);
    // Delete takes the figure being drawn back node by node.
    Click(f.buttons[FBClear]);
    EXPECT_EQ(Glyph().contour(1).count, 2);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, AGuideSplitOffARootIsDraggedAndThePointerSnapsToIt) {
  const std::string file = FontOf("GUIDE.KVV", {}, 60, 70);
  Edit(file, [&](TVFMain& f) {
    ASSERT_NE(EditorGrid, nullptr);
    // The root x-guide at glyph x 0, pressed well away from its node at (0, 0).
    const QPoint root = Screen(0, -300000);
    QTest::mousePress(f.cbox, Qt::LeftButton, {}, root);
    ASSERT_EQ(ChartEdit.workMode, kModeGuideX);
    QTest::mouseMove(f.cbox, root + QPoint(40, 0));
    QTest::mousePress(f.cbox, Qt::RightButton, {}, root + QPoint(40, 0));
    QTest::mouseRelease(f.cbox, Qt::RightButton, {}, root + QPoint(40, 0));
    QTest::mouseMove(f.cbox, root + QPoint(60, 0));
    QTest::mouseRelease(f.cbox, Qt::LeftButton, {}, root + QPoint(60, 0));
    EXPECT_EQ(ChartEdit.workMode, 1) << "the mode before the drag comes back";
    ASSERT_EQ(EditorGrid->x.root.count(), 1);
    const int32_t guideX = EditorGrid->x.root.children[0]->position.x;
    EXPECT_EQ(guideX, World(root + QPoint(60, 0)).x);
    EXPECT_EQ(EditorGrid->x.root.position.x, 0) << "the root stays";
    // A straight figure's node moved near the guide lands on it.
    Click(f.buttons[FBNew]);
    const QPoint start = Screen(0, 0);
    const QPoint nearGuide = Screen(guideX, -100000) + QPoint(2, 0);
    Drag(f.cbox, start, nearGuide);
    EXPECT_EQ(Glyph().contour(1).last->anchor.x, guideX);
    Item(f, "&Save")->trigger();
  });
  const auto back = ReadBack(file);
  ASSERT_TRUE(back->font.fontGrid);
  ASSERT_EQ(back->font.fontGrid->x.root.count(), 1) << "the new guide is in the file";
  EXPECT_EQ(back->font.fontGrid->x.root.children[0]->position.x, back->font.outline[70]->contour(1).last->anchor.x);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, TheStripStepsAndTheGlyphButtonsCopyInsertAndDelete) {
  const std::string file = FontOf("STRIP.KVV", {{65, {Square(0, -400000, 300000, 0)}}, {255, {Square(0, -10, 10, 0)}}},
                                  60, 65);
  Edit(file, [](TVFMain& f) {
    const int32_t shown = StripSlotCount;
    ASSERT_GT(shown, 2);
    QTest::mouseClick(f.LB2, Qt::LeftButton);
    EXPECT_EQ(FirstStripCode, 60 - (shown - 1));
    QTest::mouseClick(f.RB2, Qt::LeftButton);
    EXPECT_EQ(FirstStripCode, 60);
    // Copy 65, paste over 66: the same outline.
    Click(f.buttons[FBCopySym]);
    EXPECT_TRUE(f.buttons[FBPasteSym]->isEnabled());
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((66 - 60) * kGlyphSlotWidth + 5, 5));
    Click(f.buttons[FBPasteSym]);
    EXPECT_EQ(CurrentGlyphCode, 66);
    EXPECT_EQ(Glyph().bounds.x2, 300000);
    // Inserting at 66 moves 66 up to 67 and drops 255.
    Click(f.buttons[FBInsertSym]);
    EXPECT_EQ(Glyph().count(), 0);
    ASSERT_TRUE(EditorFont->outline[67]);
    EXPECT_FALSE(EditorFont->outline[255]) << "the glyph at 255 is pushed out";
    Click(f.buttons[FBDeleteSym]);
    EXPECT_EQ(Glyph().bounds.x2, 300000) << "the glyph from 67 came back down";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Paste, insert and delete glyph are steps of their own: one undo takes each back alone,
// redo brings it again; a paste over a drawn glyph asks first, and No leaves it.
TEST_F(FontEditorWindow, OneUndoTakesBackEachGlyphButtonAndAPasteOverADrawnGlyphAsks) {
  const std::string file = FontOf("STEPS.KVV", {{65, {Square(0, -400000, 300000, 0)}}, {66, {Square(0, -10, 10, 0)}}},
                                  60, 65);
  // The glyphs from 64 to 69 as the font holds them, the open one as shown.
  const auto state = [] {
    std::string s;
    for (int32_t code = 64; code <= 69; ++code) {
      const TPolyObj* o = code == CurrentGlyphCode ? &*FontSet().at(1).poly : EditorFont->outline[size_t(code)].get();
      s += std::to_string(code) + ":" + (o ? std::to_string(o->count()) + "/" + std::to_string(o->bounds.x2) : "-") + " ";
    }
    return s + "@" + std::to_string(CurrentGlyphCode);
  };
  for (const FontButton button : {FBPasteSym, FBInsertSym, FBDeleteSym}) {
    SCOPED_TRACE(int(button));
    Edit(file, [&](TVFMain& f) {
      Click(f.buttons[FBCopySym]);
      // Paste into the empty 67; insert and delete at 65, which moves the glyphs after it.
      const int32_t at = button == FBPasteSym ? 67 : 65;
      QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((at - 60) * kGlyphSlotWidth + 5, 5));
      const std::string before = state();
      Click(f.buttons[button]);
      const std::string after = state();
      ASSERT_NE(after, before);
      ASSERT_TRUE(Item(f, "&Undo")->isEnabled());
      Item(f, "&Undo")->trigger();
      EXPECT_EQ(state(), before) << "one undo takes the button back";
      ASSERT_TRUE(Item(f, "&Redo")->isEnabled());
      Item(f, "&Redo")->trigger();
      EXPECT_EQ(state(), after) << "redo brings it again";
    });
  }
  int asked = 0;
  Edit(file, [&](TVFMain& f) {
    const auto kept = FontWindow.askYesNo;
    FontWindow.askYesNo = [&asked](std::string_view, std::string_view) {
      ++asked;
      return false;
    };
    Click(f.buttons[FBCopySym]);
    QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((66 - 60) * kGlyphSlotWidth + 5, 5));
    const std::string before = state();
    Click(f.buttons[FBPasteSym]);
    FontWindow.askYesNo = kept;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(state(), before) << "No keeps the drawn glyph";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Every road that reads the open glyph while a second figure is drawn beside its own
// sees both, as it does once the glyph was left and opened again: Copy glyph (pasted
// elsewhere), the ladder of sizes, the sample text and the strip.
TEST_F(FontEditorWindow, EveryRoadThatReadsTheOpenGlyphSeesEveryFigureDrawnInIt) {
  const std::string file = FontOf("WHOLE.KVV", {}, 80, 84);  // T, which the sample text shows
  Edit(file, [&](TVFMain& f) {
    const auto slot = [&f](int32_t code) {
      QTest::mouseClick(f.fbox, Qt::LeftButton, {}, QPoint((code - FirstStripCode) * kGlyphSlotWidth + 5, 5));
    };
    const auto pressed = [&f](FontButton b) {
      Click(f.buttons[b]);
      QApplication::processEvents();
      const QImage shown = f.cbox->image.copy();
      Click(f.buttons[b]);
      return shown;
    };
    struct Seen {
      QImage ladder, sample;
      int32_t strip = 0;
    };
    const auto look = [&] {
      // Nothing selected, so that no marks differ; the strip stepped on and back is
      // painted anew.
      Click(f.buttons[FBGlobal]);
      QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(-200000, 100000));
      QTest::mouseClick(f.RB1, Qt::LeftButton);
      QTest::mouseClick(f.LB1, Qt::LeftButton);
      return Seen{pressed(FBFPlus), pressed(FBMost), DrawnInSlot(f, 84)};
    };
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBRect]);
    Drag(f.cbox, Screen(0, -300000), Screen(200000, -100000));
    Click(f.buttons[FBEllipse]);
    Drag(f.cbox, Screen(250000, -300000), Screen(350000, -200000));
    ASSERT_EQ(FontSet().count, 2) << "the ellipse is a figure of its own while the glyph is open";
    const Seen apart = look();
    Click(f.buttons[FBCopySym]);
    slot(85);
    Click(f.buttons[FBPasteSym]);
    ASSERT_EQ(CurrentGlyphCode, 85);
    EXPECT_EQ(Glyph().count(), 2) << "the copy holds both figures";
    slot(84);
    ASSERT_EQ(FontSet().count, 1);
    ASSERT_EQ(Glyph().count(), 2);
    const Seen joined = look();
    EXPECT_TRUE(apart.ladder == joined.ladder) << "the ladder of sizes";
    EXPECT_TRUE(apart.sample == joined.sample) << "the sample text";
    EXPECT_EQ(apart.strip, joined.strip) << "the strip";
    EXPECT_GT(joined.strip, 100);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Every item of the rendered view's frame popup writes the frame it was opened on, at
// the frame's size, in the type it names, and leaves no frame drawn.
TEST_F(FontEditorWindow, EveryFramePopupItemWritesTheFrameInItsTypeAndLeavesNoFrame) {
  const std::string file = FontOf("FRAME.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  const struct {
    const char* item;
    const char* name;
    const char* format;
  } rows[] = {{"Export the frame as a bitmap...", "F.BMP", "BMP3"},
              {"Export the frame as JPEG...", "F.JPG", "JPEG"},
              {"Export the frame as GIF...", "F.GIF", "GIF"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    const std::string out = dir_.file(r.name);
    Edit(file, [&](TVFMain& f) {
      Click(f.buttons[FBLook]);
      const QImage look = f.cbox->image.copy();
      testsupport::WhenModal<QFileDialog>([&out](QFileDialog* d) {
        d->selectFile(QString::fromStdString(out));
        static_cast<QDialog*>(d)->accept();
      });
      QTimer::singleShot(0, [&r] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
          if (a->text() == r.item) a->trigger();
        menu->close();
      });
      const QPoint a = Screen(-50000, -350000);
      Drag(f.cbox, a, a + QPoint(60, 40));
      EXPECT_FALSE(FontRubberBand) << "no frame is left after the item";
      EXPECT_TRUE(f.cbox->image == look) << "nor drawn over the view";
    });
    EXPECT_EQ(testsupport::ToolOutput("identify -format '%m %w %h' " + out + " 2>&1"), std::string(r.format) + " 61 41");
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, ClosingNewAndLoadAskBeforeDroppingChangesAndCancelKeepsThem) {
  const std::string file = FontOf("KEEP.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  const std::string before = dir_.read("KEEP.KVV");
  bool stillOpen = false, keptByNewAndLoad = false;
  Edit(file, [&](TVFMain& f) {
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(0, -200000));
    ASSERT_EQ(ChartEdit.selection->count, 1);
    QTest::keyClick(&f, Qt::Key_Delete);
    ASSERT_EQ(FontSet().count, 0);
    const auto answer = [](bool cancel) {
      QTimer::singleShot(0, [cancel] {
        auto* d = qobject_cast<TOkDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(cancel ? d->CancelBtn : d->NoBtn, Qt::LeftButton);
      });
    };
    answer(true);
    ExecFontCommand("new");
    keptByNewAndLoad = FontSet().count == 0 && CurrentGlyphCode == 65;
    // LOAD asks before its file dialog; Cancel shows none.
    answer(true);
    ExecFontCommand("LOAD");
    keptByNewAndLoad = keptByNewAndLoad && FontSet().count == 0 && f.isVisible();
    answer(true);
    ExecFontCommand("EXIT");
    answer(true);
    f.close();
    stillOpen = f.isVisible();
    answer(false);
    f.close();
  });
  EXPECT_TRUE(keptByNewAndLoad);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(dir_.read("KEEP.KVV"), before) << "nothing was saved";
}

TEST_F(FontEditorWindow, AFailedSaveIsReportedAndTheFontStaysModified) {
  const std::string file = FontOf("RO.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  Edit(file, [&](TVFMain& f) {
    Click(f.buttons[FBNew]);
    Click(f.buttons[FBRect]);
    Drag(f.cbox, Screen(0, -300000), Screen(100000, -100000));
    // The file's folder is gone: nothing can be written there.
    FontDocumentFile = dir_.file("GONE/RO.KVV");
    Item(f, "&Save")->trigger();
    EXPECT_EQ(f.panels[3]->text(), "modified");
  });
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_.front().find("GONE"), std::string::npos) << errors_.front();
}

TEST_F(FontEditorWindow, AStoredCurrentCodeOutsideTheStripIsBroughtWithinIt) {
  const std::string file = FontOf("FAR.KVV", {{255, {Square(0, -400000, 300000, 0)}}}, 300, 999);
  // Named without its extension, as FONTEDIT may name it.
  Edit(file.substr(0, file.size() - 4), [](TVFMain&) {
    EXPECT_EQ(CurrentGlyphCode, 255);
    EXPECT_EQ(FirstStripCode, 255);
    EXPECT_EQ(Glyph().bounds.x2, 300000);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, NodesArePickedDraggedReshapedAndDeletedInNodeEditing) {
  const std::string file = FontOf("NODES.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  Edit(file, [](TVFMain& f) {
    Click(f.buttons[FBEdit]);
    ASSERT_EQ(ChartEdit.workMode, 3);
    // Node 2 sits at the lower right corner; dragged 20 pixels to the right.
    const QPoint corner = Screen(300000, 0);
    Drag(f.cbox, corner, corner + QPoint(20, 0));
    const TContObj& c = Glyph().contour(1);
    EXPECT_EQ(GetContourNode(c, 2)->anchor.x, World(corner + QPoint(20, 0)).x);
    EXPECT_EQ(GetContourNode(c, 2)->anchor.y, 0);
    // As a curve node its second control point can be dragged.
    Item(f, "&Curve")->trigger();
    ASSERT_EQ(GetContourNode(c, 2)->flags, kNodeCurve);
    Shot(f, "font-editor-nodes.png");
    const IPoint c2 = GetContourNode(c, 2)->c2;
    Drag(f.cbox, Screen(c2.x, c2.y), Screen(c2.x, c2.y) + QPoint(0, 30));
    EXPECT_EQ(GetContourNode(c, 2)->c2.y, World(Screen(c2.x, c2.y) + QPoint(0, 30)).y);
    EXPECT_EQ(GetContourNode(c, 2)->anchor.y, 0) << "the anchor stays";
    // Delete takes the picked node away.
    QTest::keyClick(&f, Qt::Key_Delete);
    EXPECT_EQ(Glyph().contour(1).count, 3);
    Item(f, "&Save")->trigger();
  });
  const auto back = ReadBack(file);
  ASSERT_TRUE(back->font.outline[65]);
  EXPECT_EQ(back->font.outline[65]->contour(1).count, 3);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, AMovedFigureSnapsToAGuideAndPressingASelectedOneMovesNothing) {
  const std::string file = FontOf("MOVE.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65, 120000);
  Edit(file, [](TVFMain& f) {
    const QPoint edge = Screen(0, -200000);
    // Two pixels short of the guide: the frame's left edge lands on it.
    Drag(f.cbox, edge, Screen(120000, -200000) - QPoint(2, 0));
    EXPECT_EQ(Glyph().bounds.x1, 120000);
    EXPECT_EQ(Glyph().bounds.y1, -400000);
    EXPECT_EQ(f.panels[3]->text(), "modified");
    // Pressing the selected figure and dragging moves nothing; the release turns the handles.
    const int32_t handles = HandleMode;
    Drag(f.cbox, Screen(120000, -300000), Screen(160000, -300000));
    EXPECT_EQ(Glyph().bounds.x1, 120000);
    EXPECT_NE(HandleMode, handles);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Pixels of the view that are not its background.
int32_t LitPixels(const QImage& image) {
  const QRgb back = image.pixel(0, 0);
  int32_t n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != back;
  return n;
}

TEST_F(FontEditorWindow, TheToggleButtonsShowTheirPanelsAndGiveTheModeInUseBack) {
  const std::string file = FontOf("MODES.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  dir_.write("fontsample.txt", "AAA\r\nA A A\r\n");
  Edit(file, [](TVFMain& f) {
    const auto shown = [&f](FontPanel p) { return f.toolPanels[size_t(p)]->isVisible(); };
    Click(f.buttons[FBLook]);
    ASSERT_EQ(FontViewMode, kFontViewLook);
    EXPECT_FALSE(f.buttons[FBFill]->isVisible());
    EXPECT_FALSE(f.buttons[FBLineStyle]->isVisible());
    EXPECT_FALSE(shown(FNPanel));
    EXPECT_FALSE(shown(Fepanel));
    // The size ladder over the rendered look, then back to the look.
    Click(f.buttons[FBFPlus]);
    ASSERT_EQ(FontViewMode, kFontViewLadder);
    EXPECT_GT(LitPixels(f.cbox->image), 2000) << "the glyph at 86 sizes";
    Shot(f, "font-editor-ladder.png");
    for (FontPanel p : {FDpanel, Fcpanel, FLPanel, Fvpanel}) EXPECT_FALSE(shown(p)) << p;
    EXPECT_TRUE(shown(FBandPanel));
    Click(f.buttons[FBFPlus]);
    EXPECT_EQ(FontViewMode, kFontViewLook);
    Click(f.buttons[FBLook]);
    ASSERT_EQ(FontViewMode, kFontViewWire);
    // The sample text draws over the view; releasing it draws the view again.
    const int32_t before = LitPixels(f.cbox->image);
    Click(f.buttons[FBMost]);
    EXPECT_TRUE(f.buttons[FBMost]->isChecked());
    EXPECT_GT(LitPixels(f.cbox->image), before + 500);
    Shot(f, "font-editor-sample.png");
    Click(f.buttons[FBMost]);
    EXPECT_EQ(LitPixels(f.cbox->image), before);
    // Zooming to a frame keeps only the zoom, mode, file and view panels.
    Click(f.buttons[FBPlus]);
    ASSERT_EQ(ChartEdit.workMode, 4);
    EXPECT_TRUE(shown(FLPanel) && shown(Fcpanel) && shown(FDpanel) && shown(Fvpanel));
    for (FontPanel p : {FNPanel, Fepanel, Fgpanel, Fopanel, Ffpanel}) EXPECT_FALSE(shown(p)) << p;
    Click(f.buttons[FBPlus]);
    EXPECT_EQ(ChartEdit.workMode, 1);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(FontEditorWindow, TheWindowShowsItsMenuAndStripInBothLanguages) {
  const std::string file = FontOf("SHOW.KVV",
                                  {{65, {Square(0, -400000, 300000, 0)}},
                                   {66, {Square(0, -400000, 250000, 0), Square(50000, -300000, 150000, -100000)}}},
                                  60, 65, 120000);
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    Edit(file, [&](TVFMain& f) {
      QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(0, -200000));
      QTest::mouseMove(f.cbox, Screen(100000, -100000));
      EXPECT_EQ(f.MainMenu1->actions().front()->text(), bulgarian ? QString::fromUtf8("&Файл") : "&File");
      EXPECT_FALSE(f.ModeLabel->text().isEmpty());
      // The strip shows the drawn glyphs in their slots.
      const QImage strip = f.fbox->image;
      int32_t dark = 0;
      for (int y = 0; y < strip.height(); ++y)
        for (int x = (65 - 60) * kGlyphSlotWidth + 2; x < (67 - 60) * kGlyphSlotWidth - 2; ++x)
          dark += qGray(strip.pixel(x, y)) < 128;
      EXPECT_GT(dark, 20);
      EXPECT_GT(f.Snapshot().width(), 600);
      Shot(f, bulgarian ? "font-editor-bg.png" : "font-editor-en.png");
    });
  }
}

TEST_F(FontEditorWindow, AnImportOfAChartWithoutAFigureIsSaidInTheConfigurationsLanguage) {
  const std::string font = FontOf("IMP.KVV", {{65, {Square(0, -400000, 300000, 0)}}}, 60, 65);
  // A chart of no objects, as the chart editor saves an empty one.
  IRectObj box;
  InitIRect(box, 0, 0, 399, 299);
  BMFast bitmap;
  InitBMFast(bitmap, 400, 300, 4);
  BMFastCanvas canvas(bitmap);
  InitChartView(box, &canvas);
  const std::string chart = dir_.file("EMPTY.KVC");
  ASSERT_TRUE(SaveChartFile(chart, 1));
  DoneChartView();
  PlotContext = PlotContextRec{};
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    errors_.clear();
    Edit(font, [&](TVFMain&) {
      const auto dialog = FontWindow.fileDialog;
      FontWindow.fileDialog = [&](int32_t, std::string_view, bool) { return chart; };
      ExecFontCommand("IMPORT");
      FontWindow.fileDialog = dialog;
    });
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(platform::Cp1251ToUtf8(errors_.front()).rfind(bulgarian ? "Няма фигура за внасяне в " : "No figure to import in ", 0), 0u)
        << platform::Cp1251ToUtf8(errors_.front());
  }
}

}  // namespace
}  // namespace kvtest
