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
#include <QPrinter>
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
    });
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
