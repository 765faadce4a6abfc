// Pictures and pages of the chart editor's drawing, offscreen from a started run-time:
// the rendered view's popup exports a dragged frame through the export dialog into BMP,
// JPEG and GIF files that ImageMagick reads with the chosen size and pixels; the print
// preview shows the page on its paper and prints it into a PDF that poppler reads back;
// the metafile commands leave no frame behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/editors/ui/ChartPrintDialogs.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;
using testsupport::RunTool;
using testsupport::ToolOutput;
using testsupport::WhenModal;

class ChartPictures : public ChartEditorWindow {
 protected:
  // A chart of one filled square 60..100, seen at zoom 1 around (100, 100).
  std::string SquareChart() { return ChartOf("SQUARE.KVC", {Square(60, 60, 100, 100)}); }

  // The next popup menu runs the item of this text.
  static void PickFromPopup(const QString& text) {
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return PickFromPopup(text);
      for (QAction* a : menu->actions())
        if (a->text() == text) {
          menu->close();
          a->trigger();
          return;
        }
      ADD_FAILURE() << "no popup item " << text.toStdString();
      menu->close();
    });
  }
  // A frame over the square's left half and the white beside it, in the rendered view.
  static void DragFrame(TVEForm& f, QPoint from, QPoint to) {
    f.buttons[SBLook]->click();
    Drag(f.cbox, from, to);
  }
};

TEST_F(ChartPictures, TheViewPopupExportsTheFrameAsABitmapOfTheChosenSize) {
  const std::string chart = SquareChart();
  const std::string bmp = dir_.file("REGION.BMP");
  QString offeredName, offeredWidth, offeredHeight;
  bool depthShown = false;
  Edit(chart, [&](TVEForm& f) {
    WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
      offeredName = d->LabeledEdit1->text();
      offeredWidth = d->LabeledEdit2->text();
      offeredHeight = d->LabeledEdit3->text();
      depthShown = d->RadioGroup1->isVisible();
      testsupport::Retype(d->LabeledEdit1, bmp.c_str());
      testsupport::Retype(d->LabeledEdit2, "51");
      d->Depth24->setChecked(true);
      d->OKBtn->click();
    });
    PickFromPopup("Export the frame as a bitmap...");
    DragFrame(f, Screen(40, 60), Screen(140, 110));
    EXPECT_FALSE(RubberBand) << "the frame goes with the popup";
  });
  EXPECT_EQ(offeredName, "SAMPLE.BMP");
  EXPECT_EQ(offeredWidth, "100");
  EXPECT_EQ(offeredHeight, "50");
  EXPECT_TRUE(depthShown);
  // The typed width is the width written, odd as it is; the world area is x 40..140.
  EXPECT_EQ(ToolOutput("identify -format '%w %h %z' " + bmp + " 2>&1"), "51 50 8");
  // About two units a pixel from (40, 60): pixel 2 lies left of the square (60..100),
  // pixel 20 inside it, pixel 40 right of it; row 10 is at y 79.
  const auto pixel = [&bmp](int x, int y) {
    return ToolOutput("convert " + bmp + " -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) +
                      "}]' info: 2>&1");
  };
  EXPECT_EQ(pixel(2, 10), "srgb(255,255,255)") << "the white background";
  EXPECT_NE(pixel(20, 10), "srgb(255,255,255)") << "the square";
  EXPECT_EQ(pixel(20, 10), pixel(15, 15)) << "filled evenly";
  EXPECT_EQ(pixel(40, 10), "srgb(255,255,255)") << "white right of it";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A right click in a frame dragged over the rendered look opens the popup on that frame,
// with everything selected or with nothing: each item works on the frame at its size,
// whatever the selection covers, and leaves no frame drawn. A right click outside it
// takes the selection's frame.
TEST_F(ChartPictures, EveryFrameItemWorksOnTheFrameTheRightClickIsIn) {
  // The selection of both squares spans far more than the frame over the first.
  const std::string chart = ChartOf("TWO.KVC", {Square(60, 60, 100, 100), Square(300, 200, 340, 240)});
  struct Row {
    const char* name;
    bool selectAll;
    const char* item;
    const char* file;  // null: the clipboard
    QPoint click;      // in chart units
    QSize size;        // of what the item gives
  };
  const Row rows[] = {
      {"bitmap, all selected", true, "Export the frame as a bitmap...", "F.BMP", {90, 80}, {100, 50}},
      {"JPEG, nothing selected", false, "Export the frame as JPEG...", "F.JPG", {90, 80}, {100, 50}},
      {"GIF, all selected", true, "Export the frame as GIF...", "F.GIF", {90, 80}, {100, 50}},
      {"clipboard, nothing selected", false, "Copy the frame to the clipboard", nullptr, {90, 80}, {101, 51}},
      {"bitmap, a click outside the frame", true, "Export the frame as a bitmap...", "S.BMP", {320, 220}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = r.file ? dir_.file(r.file) : std::string();
    QSize offered;
    QImage clipboard;
    Edit(chart, [&](TVEForm& f) {
      if (r.selectAll) f.buttons[SBSelectAG]->click();
      f.buttons[SBLook]->click();
      const QImage look = f.cbox->image.copy();
      // The drag's own popup closes without a choice: the frame stays.
      QTimer::singleShot(0, [] {
        if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
      });
      Drag(f.cbox, Screen(40, 60), Screen(140, 110));
      ASSERT_TRUE(RubberBand) << "the frame is kept for a right click";
      if (r.file)
        WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
          offered = QSize(d->LabeledEdit2->text().toInt(), d->LabeledEdit3->text().toInt());
          testsupport::Retype(d->LabeledEdit1, out.c_str());
          d->OKBtn->click();
        });
      PickFromPopup(r.item);
      const QPoint at = Screen(r.click.x(), r.click.y());
      QTest::mousePress(f.cbox, Qt::RightButton, {}, at);
      QTest::mouseRelease(f.cbox, Qt::RightButton, {}, at);
      const QByteArray folder = qgetenv("KVSUITE_SHOTS");
      if (!folder.isEmpty()) f.grab().save(QString::fromUtf8(folder) + "/frame-export-after-" + r.name + ".png");
      EXPECT_FALSE(RubberBand) << "no frame is left after the item";
      EXPECT_TRUE(f.cbox->image == look) << "nor drawn over the view";
      EXPECT_FALSE(f.ProgressBar1->isVisible()) << "nor the export's progress left standing";
      if (!r.file) clipboard = QGuiApplication::clipboard()->image();
    });
    if (r.size.isEmpty()) {
      EXPECT_GT(offered.width(), 200) << "the selection's frame";
      continue;
    }
    if (!r.file) {
      EXPECT_EQ(clipboard.size(), r.size);
      continue;
    }
    EXPECT_EQ(offered, r.size);
    const std::string format = ToolOutput("identify -format '%w %h' " + out + " 2>&1");
    EXPECT_EQ(format, std::to_string(r.size.width()) + " " + std::to_string(r.size.height()));
    // About a unit a pixel from (40, 60): pixel 2 lies left of the first square, 30 inside
    // it, 80 right of it, where the selection's frame would have the second square.
    const auto white = [&out](int x, int y) {
      const std::string rgb = ToolOutput("convert " + out + " -crop 1x1+" + std::to_string(x) + "+" +
                                         std::to_string(y) + " -depth 8 rgb:- 2>/dev/null");
      return rgb.size() == 3 && uint8_t(rgb[0]) > 240 && uint8_t(rgb[1]) > 240 && uint8_t(rgb[2]) > 240;
    };
    EXPECT_TRUE(white(2, 10));
    EXPECT_FALSE(white(30, 10)) << "the framed square";
    EXPECT_TRUE(white(80, 40));
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ChartPictures, JpegAndGifExportsHideTheDepthAndOpenInImageMagick) {
  const std::string chart = SquareChart();
  struct Case {
    const char* item;
    const char* file;
    const char* format;
  };
  for (const Case& c : {Case{"Export the frame as JPEG...", "REGION.JPG", "JPEG"},
                        Case{"Export the frame as GIF...", "REGION.GIF", "GIF"}}) {
    const std::string out = dir_.file(c.file);
    bool depthShown = true;
    QString title;
    Edit(chart, [&](TVEForm& f) {
      WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
        depthShown = d->RadioGroup1->isVisible();
        title = d->windowTitle();
        testsupport::Retype(d->LabeledEdit1, out.c_str());
        d->OKBtn->click();
      });
      PickFromPopup(c.item);
      DragFrame(f, Screen(40, 60), Screen(140, 110));
    });
    EXPECT_FALSE(depthShown) << c.file;
    EXPECT_TRUE(title.endsWith(c.format == std::string("JPEG") ? " JPEG" : " GIF")) << title.toStdString();
    EXPECT_EQ(ToolOutput("identify -format '%m %w %h' " + out + " 2>&1"), std::string(c.format) + " 100 50");
  }
}

TEST_F(ChartPictures, AnUnknownTypeWritesNothingAndSaysSo) {
  const std::string chart = SquareChart();
  const std::string out = dir_.file("REGION.TXT");
  Edit(chart, [&](TVEForm& f) {
    WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
      testsupport::Retype(d->LabeledEdit1, out.c_str());
      d->OKBtn->click();
    });
    PickFromPopup("Export the frame as a bitmap...");
    DragFrame(f, Screen(40, 60), Screen(140, 110));
  });
  EXPECT_FALSE(platform::FileExists(out));
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.front(), "Unknown file type " + out);
}

TEST_F(ChartPictures, TheExportDialogFillsItselfFromTheName) {
  struct Case {
    std::string name;
    std::string shown;
    int32_t type;
    bool depthShown;
  };
  const Case cases[] = {
      {"", "SAMPLE.BMP", 7, true},
      {"PICTURE.XYZ", "PICTURE.BMP", 7, true},
      {"NOTES.TXT", "NOTES.TXT", 2, true},
      {"A.GIF", "A.GIF", 27, false},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    auto d = BuildExpBitmapDlg(10, 20, 4, name, 0xFFFFFF);
    EXPECT_EQ(d->LabeledEdit1->text().toStdString(), c.shown) << c.name;
    EXPECT_EQ(ExportFileType, c.type) << c.name;
    EXPECT_EQ(!d->RadioGroup1->isHidden(), c.depthShown) << c.name;
    if (c.type == 2) {
      EXPECT_EQ(d->windowTitle(), "Export Region As Bitmap") << "another type keeps the form's caption";
    }
  }
}

TEST_F(ChartPictures, ThePreviewShowsTheLandscapePageAndPrintsItIntoAPdf) {
  const std::string chart = SquareChart();
  const std::string pdf = dir_.file("PAGE.PDF");
  QPrinter& printer = PreviewPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  QSize shown;
  Edit(chart, [&](TVEForm& f) {
    EditorOptions.orientation = 1;
    EditorOptions.canvasKind = 1;
    WhenModal<TKvPreviewDlg>([&](TKvPreviewDlg* d) {
      shown = d->PaintBox1->size();
      d->CheckBox1->setChecked(true);
      d->OKBtn->click();
    });
    Item(f, "&Print...")->trigger();
  });
  printer.setOutputFileName(QString());
  printer.setOutputFormat(QPrinter::NativeFormat);
  EXPECT_EQ(shown, QSize(330, 231));
  const std::string info = ToolOutput("pdfinfo " + pdf + " 2>&1");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << "a landscape A4 page: " << info;
  // The page frame is centred on the view; the square lies inside it somewhere, so the
  // page is neither blank nor black.
  EXPECT_EQ(RunTool("pdftoppm -r 24 -png -singlefile " + pdf + " " + dir_.file("page")).status, 0);
  const std::string mean = ToolOutput("convert " + dir_.file("page.png") + " -colorspace gray -format '%[fx:mean]' info:");
  const double m = std::stod(mean.empty() ? "1" : mean);
  EXPECT_LT(m, 0.999) << "something is drawn";
  EXPECT_GT(m, 0.5) << "on white paper";
  EXPECT_EQ(ToolOutput("pdftotext " + pdf + " - 2>&1").find("rror"), std::string::npos);
}

// Printing straight onto the page puts the figures there as shapes; "Draw As Bitmap"
// puts one picture of the printer's resolution there, never a lossy one. Both show the
// same page at 300 dpi.
TEST_F(ChartPictures, ThePageIsPrintedAsShapesOrAsOneLosslessPictureAtThePrintersResolution) {
  const std::string chart = SquareChart();
  QPrinter& printer = PreviewPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  std::map<bool, int64_t> inked;
  for (const bool asBitmap : {false, true}) {
    SCOPED_TRACE(asBitmap ? "as a bitmap" : "direct");
    const std::string pdf = dir_.file(asBitmap ? "BITMAP.PDF" : "DIRECT.PDF");
    printer.setOutputFileName(QString::fromStdString(pdf));
    Edit(chart, [&](TVEForm& f) {
      EditorOptions.orientation = 0;
      EditorOptions.canvasKind = 0;
      WhenModal<TKvPreviewDlg>([&](TKvPreviewDlg* d) {
        d->CheckBox1->setChecked(asBitmap);
        d->OKBtn->click();
      });
      Item(f, "&Print...")->trigger();
    });
    // "page num type width height color comp bpc enc ..." after two header lines.
    std::istringstream images(ToolOutput("pdfimages -list " + pdf + " 2>&1"));
    std::string line;
    std::vector<std::vector<std::string>> rows;
    for (int n = 0; std::getline(images, line); ++n) {
      if (n < 2) continue;
      std::istringstream words(line);
      rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    if (!asBitmap) {
      EXPECT_TRUE(rows.empty()) << "a page of shapes holds no picture";
    } else {
      ASSERT_EQ(rows.size(), 1u);
      ASSERT_GE(rows[0].size(), 9u);
      EXPECT_GE(std::stoi(rows[0][3]), 2300) << "an A4 page's width at 300 dpi";
      EXPECT_NE(rows[0][8], "jpeg");
    }
    ASSERT_EQ(RunTool("pdftoppm -r 300 -gray -singlefile " + pdf + " " + dir_.file(asBitmap ? "b" : "d")).status, 0);
    inked[asBitmap] = std::stoll(ToolOutput("convert " + dir_.file(asBitmap ? "b.pgm" : "d.pgm") +
                                            " -threshold 99% -negate -format '%[fx:int(mean*w*h+0.5)]' info:"));
  }
  printer.setOutputFileName(QString());
  printer.setOutputFormat(QPrinter::NativeFormat);
  EXPECT_GT(inked[false], 1000);
  EXPECT_NEAR(double(inked[true]), double(inked[false]), 0.03 * double(inked[false]));
}

TEST_F(ChartPictures, PageScalesWithinTwoAndAHalfPercentAreTakenAsSquare) {
  struct Case {
    double width, height;
    int32_t orientation;
    double pageWidth;
    int32_t previewWidth, previewHeight;
  };
  const Case cases[] = {
      {790, 1120, 0, 201 * 1120 / 287.0, 231, 330},  // 0.5 % apart: the height's scale
      {700, 1120, 0, 700, 231, 330},                  // 11 % apart: both kept
      {1120, 790, 1, 287 * 790 / 201.0, 330, 231},    // landscape swaps the paper
  };
  for (const Case& c : cases) {
    const PrintPageGeometry g = ComputePrintPage(c.width, c.height, c.orientation);
    EXPECT_DOUBLE_EQ(g.pageWidth, c.pageWidth) << c.width;
    EXPECT_DOUBLE_EQ(g.pageHeight, c.height);
    EXPECT_EQ(g.previewWidth, c.previewWidth);
    EXPECT_EQ(g.previewHeight, c.previewHeight);
  }
}

TEST_F(ChartPictures, TheMetafileGoesToTheClipboardAndToAFileWithoutAFrameLeft) {
  const std::string chart = SquareChart();
  const std::string emf = dir_.file("VIEW.EMF");
  Edit(chart, [&](TVEForm& f) {
    Item(f, "Copy view as meta&file")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("image/x-emf"));
    WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
      EXPECT_TRUE(d->windowTitle().endsWith(" EMF"));
      EXPECT_TRUE(d->RadioGroup1->isHidden());
      testsupport::Retype(d->LabeledEdit1, emf.c_str());
      d->OKBtn->click();
    });
    Item(f, "Save view as &metafile...")->trigger();
    EXPECT_FALSE(RubberBand);
  });
  EXPECT_NE(ToolOutput("file " + emf).find("Enhanced Metafile"), std::string::npos);
}

// The records of an enhanced metafile as its format lays them out, read here from the
// format's own rules: each record's type and size (a multiple of 4, inside the file),
// the header's byte and record counts and handle count, the end record last.
struct EmfRecords {
  std::vector<std::pair<uint32_t, std::string>> records;
  std::string problem;
  explicit EmfRecords(const std::string& bytes) {
    const auto u32 = [&bytes](size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    };
    if (bytes.size() < 88 || u32(0) != 1 || u32(40) != 0x464D4520) {
      problem = "no header";
      return;
    }
    if (u32(48) != bytes.size()) problem = "the header's byte count is not the file's size";
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
      const uint32_t type = u32(at), size = u32(at + 4);
      if (size < 8 || size % 4 || at + size > bytes.size()) {
        problem = "record " + std::to_string(records.size() + 1) + " has a bad size";
        return;
      }
      records.emplace_back(type, bytes.substr(at, size));
      at += size;
    }
    if (records.size() != u32(52)) problem = "the header's record count is wrong";
    if (records.empty() || records.back().first != 14) problem = "no end record last";
    const uint32_t handles = u32(56) & 0xFFFF;
    for (const auto& [type, r] : records)
      if ((type == 37 || type == 40 || type == 38 || type == 39 || type == 82) && r.size() >= 12) {
        uint32_t h = 0;
        std::memcpy(&h, r.data() + 8, 4);
        if (h < 0x80000000u && (h == 0 || h >= handles)) problem = "a handle outside the table";
      }
  }
  int32_t count(uint32_t type) const {
    int32_t n = 0;
    for (const auto& r : records) n += r.first == type;
    return n;
  }
  // The UTF-16 text of every text record, as plain Latin characters.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [type, r] : records) {
      if (type != 84 || r.size() < 76) continue;
      uint32_t chars = 0, offString = 0;
      std::memcpy(&chars, r.data() + 44, 4);
      std::memcpy(&offString, r.data() + 48, 4);
      std::string t;
      for (uint32_t i = 0; i < chars && offString + 2 * i + 1 < r.size(); ++i) t += r[offString + 2 * i];
      out.push_back(t);
    }
    return out;
  }
};

// The view saved as a metafile holds the figures as polygons and outlines and the plain
// text as a text record; with the chart emptied, Exchange > Import a metafile brings the
// figures back in their places, with their fill and line, and marks the chart changed.
TEST_F(ChartPictures, AViewSavedAsAMetafileHoldsItsDrawingAndImportsBack) {
  dir_.write("NOTE.TXT", "Kv note\r\n");
  IRectObj box;
  InitIRect(box, 0, 0, 399, 299);
  BMFast bitmap;
  InitBMFast(bitmap, 400, 300, 4);
  BMFastCanvas canvas(bitmap);
  InitChartView(box, &canvas);
  ViewZoom = 1;
  ViewOrigin = {100, 100};
  auto square = Figure({Square(20, 20, 80, 60)});
  SetSolidFill(*square, 0x0000FF);
  SetStyledLine(*square, StyledLineRec{0x00FF00, 3, -1});
  ObjSetAddPoly(*ChartEdit.mainSet, square);
  auto ring = Figure({Square(120, 40, 180, 100), Square(140, 60, 160, 80)});
  SetSolidFill(*ring, 0xFF0000);
  ObjSetAddPoly(*ChartEdit.mainSet, ring);
  auto text = NewChartObject(kKindPlainText);
  text->plainText = std::make_unique<TPlainText>();
  InitPlainText(*text->plainText, 40, 150, dir_.file("NOTE.TXT"));
  ObjSetAddObject(*ChartEdit.mainSet, text);
  const std::string chart = dir_.file("META.KVC");
  ASSERT_TRUE(SaveChartFile(chart, 1));
  DoneChartView();
  PlotContext = PlotContextRec{};

  const std::string emf = dir_.file("VIEW.EMF");
  std::vector<IRectObj> before, after;
  std::vector<int32_t> fills;
  uint8_t modified = 0;
  Edit(chart, [&](TVEForm& f) {
    for (int32_t i = 1; i <= 2; ++i) {
      IRectObj b;
      ChartObjectBounds(ChartEdit.mainSet->at(i), b);
      before.push_back(b);
    }
    WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
      testsupport::Retype(d->LabeledEdit1, emf.c_str());
      d->OKBtn->click();
    });
    Item(f, "Save view as &metafile...")->trigger();
    // The chart emptied in the same view: the metafile's pixels are the view's.
    f.buttons[SBSelectAG]->click();
    f.buttons[SBClear]->click();
    ASSERT_EQ(ChartEdit.mainSet->count, 0);
    ChartEdit.mainSet->modified = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(emf));
      static_cast<QDialog*>(d)->accept();
    });
    Item(f, "Import a &metafile...")->trigger();
    modified = ChartEdit.mainSet->modified;
    for (int32_t i = 1; i <= ChartEdit.mainSet->count; ++i) {
      IRectObj b;
      ChartObjectBounds(ChartEdit.mainSet->at(i), b);
      after.push_back(b);
      int32_t rgb = -1;
      GetChartObjectFillColor(ChartEdit.mainSet->at(i), rgb);
      fills.push_back(rgb & 0xFFFFFF);
    }
  });
  const EmfRecords records(testsupport::ReadFile(emf));
  EXPECT_EQ(records.problem, "");
  EXPECT_EQ(records.count(91), 2) << "a poly-polygon for each filled figure";
  EXPECT_GE(records.count(90), 1) << "the outlines";
  EXPECT_EQ(records.texts(), std::vector<std::string>{"Kv note"});
  EXPECT_EQ(records.count(81) + records.count(77), 0) << "no picture of the view";
  EXPECT_NE(ToolOutput("file " + emf).find("Enhanced Metafile"), std::string::npos);
  // An outside reader draws the same: emf2svg turns the records into SVG shapes and text.
  const std::string svg = dir_.file("VIEW.SVG");
  EXPECT_EQ(testsupport::RunTool("emf2svg-conv -i " + emf + " -o " + svg + " 2>&1").status, 0);
  const std::string drawn = testsupport::ReadFile(svg);
  // The red square with its green line, the blue ring with its hole, the note.
  for (const char* shape : {"fill=\"#FF0000\"", "stroke=\"#00FF00\"", "fill=\"#0000FF\"", " Z M ", "[Kv note]"})
    EXPECT_NE(drawn.find(shape), std::string::npos) << shape << " in\n" << drawn;
  ASSERT_EQ(after.size(), 2u) << "the two figures; the text record is not imported";
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(after[i].x1, before[i].x1, 1);
    EXPECT_NEAR(after[i].y1, before[i].y1, 1);
    EXPECT_NEAR(after[i].x2, before[i].x2, 1);
    EXPECT_NEAR(after[i].y2, before[i].y2, 1);
  }
  EXPECT_EQ(fills, (std::vector<int32_t>{0x0000FF, 0xFF0000}));
  EXPECT_EQ(modified, 1);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A metafile that holds nothing the import reads says so and leaves the chart as it was.
TEST_F(ChartPictures, AMetafileOfNothingReadableIsSaidToBeSoAndChangesNothing) {
  const std::string chart = SquareChart();
  const std::string emf = dir_.file("EMPTY.EMF");
  Edit(chart, [&](TVEForm& f) {
    Item(f, "&New")->trigger();
    WhenModal<TExpBitmapDLG>([&](TExpBitmapDLG* d) {
      testsupport::Retype(d->LabeledEdit1, emf.c_str());
      d->OKBtn->click();
    });
    Item(f, "Save view as &metafile...")->trigger();
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(emf));
      static_cast<QDialog*>(d)->accept();
    });
    Item(f, "Import a &metafile...")->trigger();
    EXPECT_EQ(ChartEdit.mainSet->count, 0);
    EXPECT_EQ(ChartEdit.mainSet->modified, 0);
  });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("the metafile holds no polygons, lines or pictures to bring in"), std::string::npos)
      << errors_[0];
}

// The preview and the export dialog as a user sees them, in both languages; with
// KVSUITE_SHOTS set the pictures are saved to be looked at.
TEST_F(ChartPictures, ThePreviewAndTheExportDialogSpeakBothLanguages) {
  const std::string chart = SquareChart();
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    QImage preview, dialog;
    QString cancel;
    std::string filters;
    Edit(chart, [&](TVEForm&) {
      EditorOptions.orientation = 0;
      WhenModal<TKvPreviewDlg>([&](TKvPreviewDlg* d) {
        preview = d->grab().toImage();
        cancel = d->CancelBtn->text();
        d->CancelBtn->click();
      });
      ExecChartEditorCommand("PRINT");
      std::string name = "REGION.GIF";
      auto e = BuildExpBitmapDlg(120, 80, 4, name, 0xFFFFFF);
      e->show();
      dialog = e->grab().toImage();
      WhenModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters().join(";;").toStdString();
        d->reject();
      });
      e->Button1->click();
    });
    EXPECT_EQ(filters, bulgarian ? "Изображения GIF (*.GIF *.gif);;Всички файлове (*)" : "GIF File (*.GIF *.gif);;All files (*)");
    EXPECT_EQ(cancel.toStdString(), platform::Cp1251ToUtf8(InterfaceText(13)));
    EXPECT_EQ(bulgarian, cancel != "Cancel");
    EXPECT_GT(preview.height(), 330);
    const QByteArray folder = qgetenv("KVSUITE_SHOTS");
    if (!folder.isEmpty()) {
      preview.save(QString::fromUtf8(folder) + (bulgarian ? "/print-preview-bg.png" : "/print-preview-en.png"));
      dialog.save(QString::fromUtf8(folder) + (bulgarian ? "/export-dialog-bg.png" : "/export-dialog-en.png"));
    }
  }
}

}  // namespace
}  // namespace kvtest
