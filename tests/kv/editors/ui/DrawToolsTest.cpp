// Making new objects in the chart editor window with the mouse and the keyboard, as a
// user draws: segment by segment, by hand, from a dragged frame, node by node for a
// channel, and typed vector text. The chart written afterwards holds what was drawn.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/kv/graphics/JpegKinds.h"
#include "tests/support/ModalWindow.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for the drawing tests. Its helpers reach the open document through the global ChartEdit,
// so the tests call them inside the Edit callback; what was saved is checked after Edit returns,
// by reading the file again.
class DrawTools : public ChartEditorWindow {
 protected:
  // New has to come first: it puts the editor into kModeNew, and the second button then picks what
  // is drawn. The mode stays on, so a test that changes tools later clicks only the tool's button.
  // The ASSERT ends this helper alone and not the calling test.
  static void Draw(TVEForm& f, EditorButton kind) {
    f.buttons[SBNew]->click();
    f.buttons[kind]->click();
    ASSERT_EQ(ChartEdit.workMode, kModeNew);
  }
  // The start is held apart from the node list, so a contour of n nodes gives n + 1 points. A
  // closed one repeats its start as the last point: the triangle below has count 3 and lists four
  // points.
  static std::vector<IPoint> Points(const TContObj& c) {
    std::vector<IPoint> p{c.start};
    for (const TNodeObj* n = c.first; n; n = n->next) p.push_back(n->anchor);
    return p;
  }
  // Follows the pointer anew at each call, so the checks after a command look at the set the
  // editor holds then.
  static ObjSetType& Set() { return *ChartEdit.mainSet; }
};

TEST_F(DrawTools, SegmentsContinueFromTheEndNodeAndCloseOnTheStart) {
  const std::string file = ChartOf("LINES.KVC", {});
  Edit(file, [&](TVEForm& f) {
    Draw(f, SBLine);
    QWidget* view = f.cbox;
    Drag(view, Screen(20, 20), Screen(80, 20));
    ASSERT_EQ(Set().count, 1);
    // The press lies one unit off the end node at (80, 20) on both axes and still continues from
    // it: the points read below hold (80, 20) exactly and no (81, 21).
    Drag(view, Screen(81, 21), Screen(80, 80));
    // The release is 1 and 2 units away from the start. The contour takes the start itself as its
    // last point, so (21, 22) appears nowhere in the list.
    Drag(view, Screen(80, 80), Screen(21, 22));
    const TContObj& c = Set().at(1).poly->contour(1);
    EXPECT_EQ(Points(c), (std::vector<IPoint>{{20, 20}, {80, 20}, {80, 80}, {20, 20}}));
    EXPECT_EQ(c.closed, 1) << "the last segment ended on the start";
    // (50, 20) is the middle of the first segment, which runs from (20, 20) to (80, 20).
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(50, 20));
    EXPECT_EQ(c.count, 3) << "a press on the figure only selects it";
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(150, 150));
    EXPECT_EQ(Set().count, 1) << "a click without a drag leaves no figure";
    Drag(view, Screen(150, 150), Screen(180, 150));
    EXPECT_EQ(Set().count, 2) << "a drag on empty space starts a new figure";
    EXPECT_EQ(SelectionText(), "2");
    // Saved before the undo on purpose: the file keeps both figures while the open document goes
    // back to one, and the checks after Edit count two.
    ExecChartEditorCommand("SAVE");
    f.buttons[SBUndo]->click();
    EXPECT_EQ(Set().count, 1) << "one undo takes back the last press: the new figure";
    EXPECT_EQ(Set().at(1).poly->contour(1).count, 3);
  });
  // The first box belongs to the triangle, 20 to 80 both ways; the second is the single segment
  // from x 150 to x 180.
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].x1, 20);
  EXPECT_EQ(b[0].y2, 80);
  EXPECT_EQ(b[1].x2, 180);
  // The message after << is built only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(DrawTools, AFreehandLoopClosesOnItsStartAndIsSmoothedAndThinned) {
  const std::string file = ChartOf("HAND.KVC", {});
  Edit(file, [&](TVEForm& f) {
    Draw(f, SBLine);
    QWidget* view = f.cbox;
    const QPoint centre = Screen(100, 100);
    // Point i of 40 on a circle of 40 pixels, 9 degrees apart: i = 0 gives (40, 0) from the
    // centre, i = 10 gives (0, 40), and i = 40 rounds back to the same pixel as i = 0.
    const auto at = [&](int i) {
      const double a = 2 * M_PI * i / 40;
      return centre + QPoint(int(std::lround(40 * std::cos(a))), int(std::lround(40 * std::sin(a))));
    };
    QTest::mousePress(view, Qt::LeftButton, {}, at(0));
    // Freehand drawing is the right button pressed while the left is held. Both go down on the
    // same pixel, and they are let go in the reverse order, right before left.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at(0));
    // The last move stops one pixel to the right of the start, and the releases then come on the
    // start's own pixel.
    for (int i = 1; i <= 40; ++i) QTest::mouseMove(view, at(i) + QPoint(i == 40 ? 1 : 0, 0));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at(40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at(40));
    ASSERT_EQ(Set().count, 1);
    const TContObj& c = Set().at(1).poly->contour(1);
    EXPECT_EQ(c.closed, 1);
    EXPECT_GT(c.count, 3);
    EXPECT_LT(c.count, 40) << "nearly collinear nodes went";
    // Smoothing and thinning may shift a node by 4 units at most: each anchor has to lie between
    // 36 and 44 from the centre the mouse went round.
    for (const TNodeObj* n = c.first; n; n = n->next)
      EXPECT_NEAR(std::hypot(n->anchor.x - 100, n->anchor.y - 100), 40, 4);
  });
}

TEST_F(DrawTools, ThePolygonsCornerCountIsTypedAndKeptWithinItsRange) {
  const std::string file = ChartOf("CORNERS.KVC", {});
  // Star is global and outlives the window, so a count typed here would reach later tests. The
  // frame test below counts on 8 corners without typing them.
  const int32_t corners = Star.corners;  // the editor keeps the count for its next polygon
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBPoly);
    // The handler is set before the drag because the modal dialog opens within the drag, which
    // cannot go on until something closes it.
    testsupport::WhenModal<TConfirmPolyDlg>([](TConfirmPolyDlg* d) {
      testsupport::Retype(d->Edit1, "5");
      testsupport::Retype(d->Edit3, "10");
      d->OKBtn->click();
    });
    Drag(view, Screen(20, 100), Screen(80, 160));
    ASSERT_EQ(Set().count, 1);
    EXPECT_EQ(Set().at(1).poly->contour(1).count, 10) << "5 corners and 5 inner points";
    // Edit3 is left as the dialog offers it this time; only the corner count is typed over.
    testsupport::WhenModal<TConfirmPolyDlg>([](TConfirmPolyDlg* d) {
      EXPECT_EQ(d->Edit1->text(), "5") << "the count typed last is offered again";
      testsupport::Retype(d->Edit1, "2");
      d->OKBtn->click();
    });
    Drag(view, Screen(100, 100), Screen(160, 160));
    ASSERT_EQ(Set().count, 2);
    // The typed 2 is raised to 3, and each corner brings one inner point: 3 + 3 = 6 nodes, as 5 +
    // 5 = 10 above.
    EXPECT_EQ(Set().at(2).poly->contour(1).count, 6) << "below 3 the count stays at 3";
  });
  // Reached even when an ASSERT in the callback fails, since that returns from the lambda only.
  Star.corners = corners;
}

TEST_F(DrawTools, FramesMakeRectanglesEllipsesAndStarsAndATinyFrameNothing) {
  const std::string file = ChartOf("FRAMES.KVC", {});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBRect);
    Drag(view, Screen(20, 20), Screen(80, 60));
    // One unit each way from corner to corner. The count below still has to be 1, the rectangle
    // drawn before it.
    Drag(view, Screen(100, 100), Screen(101, 101));
    ASSERT_EQ(Set().count, 1) << "a frame of 4 square pixels makes nothing";
    // The window is still in the mode Draw set, so the tool's button is enough.
    f.buttons[SBEllipse]->click();
    Drag(view, Screen(100, 20), Screen(160, 60));
    ASSERT_EQ(Set().count, 2);
    EXPECT_EQ(Set().at(2).poly->contour(1).count, 4) << "four Bezier quarters";
    f.buttons[SBPoly]->click();
    // Only Edit3 is typed. The 8 corners expected below are the count Star holds, which is why the
    // corner test puts it back.
    testsupport::WhenModal<TConfirmPolyDlg>([](TConfirmPolyDlg* d) {
      testsupport::Retype(d->Edit3, "10");
      d->OKBtn->click();
    });
    Drag(view, Screen(20, 100), Screen(80, 160));
    ASSERT_EQ(Set().count, 3);
    const TContObj& star = Set().at(3).poly->contour(1);
    EXPECT_EQ(star.count, 16) << "8 corners and 8 inner points, the last on the start";
    EXPECT_EQ(star.closed, 1);
    int i = 0;
    // The frame from (20, 100) to (80, 160) has its centre at (50, 130) and half a side of 30. The
    // contour starts on an outer corner, so node 0 is an inner point at 20, node 1 a corner at 30,
    // and so on in turn; node 15 is a corner again, the start.
    for (const TNodeObj* n = star.first; n; n = n->next, ++i)
      EXPECT_NEAR(std::hypot(n->anchor.x - 50, n->anchor.y - 130), i % 2 == 0 ? 20 : 30, 1);
    EXPECT_EQ(SelectionText(), "3");
    ExecChartEditorCommand("SAVE");
  });
  // The rectangle's sides are compared exactly. The ellipse's box comes from curves, so it may be
  // off by one unit.
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].x1, 20);
  EXPECT_EQ(b[0].x2, 80);
  EXPECT_EQ(b[0].y2, 60);
  EXPECT_NEAR(b[1].x2, 160, 1);
  EXPECT_NEAR(b[1].y1, 20, 1);
}

TEST_F(DrawTools, AChannelGrowsNodeByNodeAndAClickLeavesNone) {
  const std::string file = ChartOf("CHAN.KVC", {});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBChanel);
    Drag(view, Screen(20, 100), Screen(60, 100));
    ASSERT_EQ(Set().count, 1);
    // The press is one unit off the end of the first drag, and the channel takes it as that node:
    // the new stretch becomes its child, and no second channel begins.
    Drag(view, Screen(61, 101), Screen(60, 140));
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(150, 20));
    EXPECT_EQ(Set().count, 1);
    ExecChartEditorCommand("SAVE");
  });
  // Read back into a set of its own, so the tree below is what the file holds and not what the
  // editor still had in memory.
  ObjSetType set;
  std::string scope;
  ASSERT_TRUE(ReadChartFile(set, file, kEditorStreamCapacity, scope, false));
  ASSERT_EQ(set.count, 1);
  TChanel& ch = *set.at(1).chanel;
  // The press of the first drag gives the root and its release the first node, N1. The root is a
  // bare point beside the tree, and nodes are numbered from the release points.
  EXPECT_EQ(ch.root, (IPoint{20, 100}));
  ASSERT_TRUE(ch.rootNode);
  EXPECT_EQ(ch.rootNode->name, "N1");
  EXPECT_EQ(ch.rootNode->point, (IPoint{60, 100}));
  // One child shows that the click at (150, 20) added no node, just as the count above shows that
  // it made no channel.
  ASSERT_EQ(ch.rootNode->count(), 1);
  EXPECT_EQ(ch.rootNode->children[0]->point, (IPoint{60, 140}));
  EXPECT_EQ(ch.rootNode->children[0]->name, "N2");
  EXPECT_EQ(ch.rootNode->width, 12) << "12 pixels at zoom 1";
}

TEST_F(DrawTools, TypedKeysMakeAVectorTextAndBackspaceTakesItAway) {
  // Saved under the default font's name in the test's folder before the window opens. No glyph is
  // drawn into it, which is enough here: the test looks at the letters, the height and the
  // position and not at outlines.
  TVFontObj font;
  ASSERT_TRUE(SaveVFontFile(font, dir_.file(std::string(kDefaultVFontFile)), 32, 32));
  const std::string file = ChartOf("TYPE.KVC", {});
  Edit(file, [&](TVEForm& f) {
    Draw(f, SBText);
    // No click is needed: the text goes where the mouse stands when the first key comes.
    QTest::mouseMove(f.cbox, Screen(50, 40));
    QTest::keyClick(&f, Qt::Key_A);
    QTest::keyClick(&f, Qt::Key_B, Qt::ShiftModifier);
    ASSERT_EQ(Set().count, 1);
    const TRunTextObj& t = *Set().at(1).runText;
    EXPECT_EQ(t.buffer.block, "aB");
    EXPECT_EQ(t.block.options.textHeight, 22) << "22 pixels at zoom 1";
    // The mouse's 40 plus the text height of 22 gives 62, while x stays at the mouse's 50.
    EXPECT_EQ(t.position, (IPoint{50, 62}));
    QTest::keyClick(&f, Qt::Key_Backspace);
    // The text is fetched from the set again instead of through t, so the check does not depend on
    // the edit having kept the same object.
    EXPECT_EQ(Set().at(1).runText->buffer.block, "a");
    EXPECT_EQ(Set().at(1).runText->position, (IPoint{50, 62})) << "the text stays where it was";
    // This takes the last letter, and a text left with none goes out of the set.
    QTest::keyClick(&f, Qt::Key_Backspace);
    EXPECT_EQ(Set().count, 0);
  });
}

TEST_F(DrawTools, PlatesComeFromAChosenPictureAndPlainTextsFromTheEditedTextFile) {
  BMFast image;
  InitBMFast(image, 40, 20, 4);
  // The corners given are inclusive: 39 and 19 are the last column and row of a picture of 40 by
  // 20.
  FillBMFastRect(image, 0, 0, 39, 19, 0x00FF00);
  SaveBMFastBmp(image, dir_.file("SIGN.BMP"));
  const std::string file = ChartOf("PLATE.KVC", {});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBBmp);
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) { d->reject(); });
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(20, 20));
    EXPECT_EQ(Set().count, 0) << "a cancelled choice makes nothing";
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(dir_.file("SIGN.BMP")));
      // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
      // the file dialog's own accept still runs.
      static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(20, 20));
    ASSERT_EQ(Set().count, 1);
    ASSERT_EQ(Set().at(1).attr.kind, kKindPlate);
    EXPECT_EQ(SelectionText(), "1");
    IRectObj b;
    ChartObjectBounds(Set().at(1), b);
    EXPECT_EQ(b.x1, 20);
    // The width comes from the picture's 40 pixels, with a tolerance of one unit for the edge.
    EXPECT_NEAR(b.x2 - b.x1, 40, 1) << "one chart unit per pixel at zoom 1";

    f.buttons[SBPtxt]->click();
    // The edit form is accepted as it comes up, so the text that lands on the chart is what the
    // scratch file was given at the start.
    testsupport::WhenModal<TKvEditForm1>([](TKvEditForm1* d) { d->okbutton->click(); });
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(100, 100));
    ASSERT_EQ(Set().count, 2);
    ASSERT_EQ(Set().at(2).attr.kind, kKindPlainText);
    EXPECT_EQ(Set().at(2).plainText->block.buffer.block, "write here") << "a new scratch file says where to write";
    ExecChartEditorCommand("SAVE");
  });
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 2u);
}

// The plate tool takes a JPEG of print tools' CMYK (and YCCK) as it takes any other, in
// the colours ImageMagick reads.
TEST_F(DrawTools, APlateOfACmykOrYcckJpegShowsTheColoursImageMagickReads) {
  namespace jk = jpegkinds;
  if (!jk::HaveMagick()) GTEST_SKIP() << "no ImageMagick";
  ASSERT_TRUE(jk::MakeKinds(dir_.path()));
  // The chart is written anew under the same name for each picture, so both start on an empty one.
  for (const char* picture : {"cmyk.jpg", "ycck.jpg"}) {
    SCOPED_TRACE(picture);
    const std::string file = ChartOf("INKS.KVC", {});
    Edit(file, [&](TVEForm& f) {
      Draw(f, SBBmp);
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(dir_.file(picture)));
        static_cast<QDialog*>(d)->accept();
      });
      QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(20, 20));
      ASSERT_EQ(Set().count, 1);
      const BMFast& b = *Set().at(1).plate->picture.picture;
      ASSERT_EQ(b.height, jk::kHeight);
      // Pixels go row by row from the top, left to right, and the mask keeps the low 24 bits, the
      // three colour bytes. The list has to follow the order of MagickPixels to be compared with
      // it.
      std::vector<int32_t> ours;
      for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < jk::kWidth; ++x) ours.push_back(PeekBMFastPixel(b, x, y) & 0xFFFFFF);
      // A difference of 1 in a byte is let through; anything above fails.
      EXPECT_LE(jk::LargestByteDifference(ours, jk::MagickPixels(dir_.file(picture))), 1);
    });
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
}

// The wireframe view draws every plain text, not only the selected ones: its lines are
// set off from the background.
TEST_F(DrawTools, APlainTextShowsInTheWireframeAlsoWhenNotSelected) {
  const std::string file = ChartOf("WIRE.KVC", {});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBPtxt);
    testsupport::WhenModal<TKvEditForm1>([](TKvEditForm1* d) { d->okbutton->click(); });
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(100, 100));
    ASSERT_EQ(Set().count, 1);
    ASSERT_EQ(Set().at(1).attr.kind, kKindPlainText);
    IRectObj b;
    ChartObjectBounds(Set().at(1), b);
    f.buttons[SBGlobal]->click();
    // Sixty units beyond the text's corner there is nothing to hit, so the click drops the
    // selection. Without that the test would only show that a selected text is drawn.
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(b.x2 + 60, b.y2 + 60));
    ASSERT_EQ(SelectionText(), "");
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    // normalized() puts the corners in order, whichever way the view maps the chart's axes; the
    // loops below need top and left to be the smaller ones.
    const QRect text = QRect(Screen(b.x1, b.y1), Screen(b.x2, b.y2)).normalized();
    // The background is sampled 40 pixels outside the text's box, so no colour of the view has to
    // be written into the test.
    const QRgb background = shot.pixel(text.right() + 40, text.bottom() + 40);
    int drawn = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x) drawn += shot.pixel(x, y) != background;
    EXPECT_GT(drawn, 20) << "the text's lines stand in the view";
    // The picture is saved only when KVSUITE_SHOTS names a folder; the checks do not depend on it.
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) shot.save(QString::fromUtf8(folder) + "/chart-editor-plain-text-wire.png");
  });
}

// The rendered look (R) shows a plain text drawn on the view's own background, and one
// drawn over a yellow field keeps the field around its lines.
TEST_F(DrawTools, PlainTextsShowInTheRenderedLook) {
  // The field covers x 200 to 500 and y 0 to 250. Of the two texts placed below, the one at x 0
  // lies outside it and the one at x 300 inside.
  const std::string file = ChartOf("LOOK.KVC", {Square(200, 0, 500, 250)});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    // Colours keep red in the low byte, so 0x00FFFF is red and green without blue: yellow.
    SetChartObjectFillColor(Set().at(1), 0x00FFFF);
    Draw(f, SBPtxt);
    for (const IPoint at : {IPoint{0, 100}, IPoint{300, 100}}) {
      testsupport::WhenModal<TKvEditForm1>([](TKvEditForm1* d) { d->okbutton->click(); });
      QTest::mouseClick(view, Qt::LeftButton, {}, Screen(at.x, at.y));
    }
    ASSERT_EQ(Set().count, 3);
    f.buttons[SBGlobal]->click();
    f.buttons[SBLook]->click();
    ASSERT_EQ(EditorViewMode, 2);
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    for (int32_t n : {2, 3}) {
      SCOPED_TRACE(n == 2 ? "on the view's background" : "over the field");
      ASSERT_EQ(Set().at(n).attr.kind, kKindPlainText);
      const int32_t color = Set().at(n).plainText->block.color;
      IRectObj b;
      ChartObjectBounds(Set().at(n), b);
      const QRect text = QRect(Screen(b.x1, b.y1), Screen(b.x2, b.y2)).normalized();
      // Sampled 10 pixels past the box's corner. For the second text that has to be inside the
      // field still, so that the colour compared is the field's.
      const QRgb around = shot.pixel(text.right() + 10, text.bottom() + 10);
      // Takes the chart's colour apart from the low byte up, red, green, blue, because qRgb wants
      // them in that order.
      const QRgb ink = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
      EXPECT_NE(ink, around) << "the lines stand out";
      int inked = 0, ground = 0, area = 0;
      for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
          ++area;
          inked += shot.pixel(x, y) == ink;
          ground += shot.pixel(x, y) == around;
        }
      EXPECT_GT(inked, 20) << "the lines in the text's colour";
      // Thin lines leave more than half of the box as it was. A text painted on a filled box of
      // its own would fail here.
      EXPECT_GT(ground, area / 2) << "what lies under the text shows around them";
    }
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) shot.save(QString::fromUtf8(folder) + "/chart-editor-plain-text-rendered.png");
  });
}

TEST_F(DrawTools, ACurvedNodeTakesItsFirstHandleItsSecondAndItsAnchorInThreeSteps) {
  const std::string file = ChartOf("CURVE.KVC", {});
  Edit(file, [&](TVEForm& f) {
    QWidget* view = f.cbox;
    Draw(f, SBCurve);
    // The first drag gives two things: its press the contour's start, its release the first
    // handle.
    QTest::mousePress(view, Qt::LeftButton, {}, Screen(20, 100));
    QTest::mouseMove(view, Screen(40, 60));
    QTest::mouseRelease(view, Qt::LeftButton, {}, Screen(40, 60));
    QTest::mouseMove(view, Screen(80, 60));
    // The second press fixes the second handle at (80, 60), and the release after it the anchor at
    // (100, 100). Both drags together make a single node.
    QTest::mousePress(view, Qt::LeftButton, {}, Screen(80, 60));
    QTest::mouseMove(view, Screen(100, 100));
    QTest::mouseRelease(view, Qt::LeftButton, {}, Screen(100, 100));
    ASSERT_EQ(Set().count, 1);
    const TContObj& c = Set().at(1).poly->contour(1);
    ASSERT_EQ(c.count, 1);
    EXPECT_EQ(c.start, (IPoint{20, 100}));
    EXPECT_TRUE(IsCurveNode(*c.first));
    EXPECT_EQ(c.first->c1, (IPoint{40, 60}));
    EXPECT_EQ(c.first->c2, (IPoint{80, 60}));
    EXPECT_EQ(c.first->anchor, (IPoint{100, 100}));
    // A click without a drag leaves no curve either.
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(150, 20));
    // Clicked twice because a curve takes two presses; even then no second object may be left
    // behind.
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(150, 20));
    EXPECT_EQ(Set().count, 1);
  });
}

}  // namespace
}  // namespace kvtest
