// The option dialogs of chart objects driven through their fields, swatches, radio items
// and buttons: OK ("Yes") writes the record back, Cancel leaves it as it was.
#include "kv/chart/ui/OptionDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>

#include "kv/chart/objects/ChartText.h"
#include "kv/chart/ui/OptionDialogs.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFast.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/TempDir.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/RawBytes.h"
#include "tests/support/ToolRun.h"

using namespace kv;

namespace {

using testsupport::WhenModal;
using testsupport::Retype;

using testsupport::SameBytes;

// The tests compare captions and hints word for word, so the interface texts are loaded before
// each one and cleared again afterwards. A test that builds a dialog outside this fixture would
// not have these texts to compare with.
class OptionDialogs : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::LoadShippedTexts(); }
  void TearDown() override { ClearInterfaceTexts(); }
};

}  // namespace

TEST_F(OptionDialogs, ObjectAttributesComeBackOnOkOnly) {
  auto object = NewChartObject(kKindPoly);
  SetObjAttrName(object->attr, "Hull");
  object->attr.minimalSize = 12;
  object->attr.command = "URL http://x";
  object->attr.style = 1;
  object->attr.minimalColor = 0x00FF00;
  // The handler has to be armed before EditObjectAttributes is called, because that call returns
  // only once the dialog is closed. The clicks and the checks on the open dialog therefore live in
  // the lambda, and the checks on the record follow the call.
  WhenModal<TKvObjectDlg>([](TKvObjectDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Object attributes");
    EXPECT_TRUE(d->Label1->text().endsWith("\"Hull\""));
    EXPECT_EQ(d->LabeledEdit2->text(), "12");
    EXPECT_EQ(d->ComboBox1->currentText(), "Dynamic");
    Retype(d->LabeledEdit1, "Deck");
    Retype(d->LabeledEdit2, "40");
    d->CancelBtn->click();
  });
  EXPECT_FALSE(EditObjectAttributes(*object));
  EXPECT_EQ(GetObjAttrName(object->attr), "Hull");
  EXPECT_EQ(object->attr.minimalSize, 12);

  WhenModal<TKvObjectDlg>([](TKvObjectDlg* d) {
    Retype(d->LabeledEdit1, "");
    Retype(d->LabeledEdit2, "300");  // one byte: held at 255
    Retype(d->LabeledEdit3, "RUN X");
    // The style follows the index of the combo box: the record opened with style 1 showing
    // "Dynamic", and index 0 comes back as style 0.
    d->ComboBox1->setCurrentIndex(0);
    d->OKBtn->click();
  });
  EXPECT_TRUE(EditObjectAttributes(*object));
  EXPECT_EQ(GetObjAttrName(object->attr), "");
  EXPECT_EQ(object->attr.minimalSize, 255);
  EXPECT_EQ(object->attr.command, "RUN X");
  EXPECT_EQ(object->attr.style, 0);

  // Text that is no number does not block OK. The call still returns true, and the size keeps the
  // 255 left by the round before, not the 12 the test began with.
  WhenModal<TKvObjectDlg>([](TKvObjectDlg* d) {
    Retype(d->LabeledEdit2, "abc");
    EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
    d->OKBtn->click();
  });
  EXPECT_TRUE(EditObjectAttributes(*object));
  EXPECT_EQ(object->attr.minimalSize, 255);
}

TEST_F(OptionDialogs, MinimalColourIsPickedUnderTheTypedName) {
  auto object = NewChartObject(kKindPoly);
  object->attr.minimalColor = static_cast<int32_t>(0x80000010u);  // a transparency byte does not upset the picker
  // Here the dialog is built but not run, so the test works on it directly and calls ReadBack
  // itself where OK would otherwise have done so.
  auto d = BuildObjectDialog(*object);
  Retype(d->LabeledEdit1, "Mast");
  // The click on the swatch opens the colour picker modally, so its handler is armed before the
  // click. The head label must show "Mast", the name just typed, although the record itself has
  // not been written yet.
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* p) {
    EXPECT_EQ(p->HeadLabel->text(), "Mast");
    EXPECT_EQ(p->rscroll->value(), 0x10);
    p->gscroll->setValue(0x20);
    p->OKBtn->click();
  });
  QTest::mouseClick(d->Shape1, Qt::LeftButton);
  d->ReadBack(object->attr);
  // Red sits in the lowest byte and green in the next one: red 0x10 from the record and green 0x20
  // from the scroll bar give 0x002010. The top byte 0x80 of the starting value is gone.
  EXPECT_EQ(object->attr.minimalColor, 0x002010);
}

TEST_F(OptionDialogs, VectorTextOptionsThroughTheUpDowns) {
  RunTextOptions o;
  SetFixedText(o.textFile, "LINES.TXT");
  o.pixelHeight = 12;
  o.italicAngle = -10;
  o.width = 100.4;
  o.smooth = 1;
  // The copy allows a byte comparison after Cancel, which covers every field at once. It would
  // also notice the width 100.4 being rounded to the 100 that the up-down shows.
  const RunTextOptions before = o;
  WhenModal<TVTOptionsForm>([](TVTOptionsForm* d) {
    EXPECT_EQ(d->windowTitle(), "Text options");
    EXPECT_EQ(d->Edit1->text(), "12");
    EXPECT_EQ(d->UpDown6->value(), 100);
    EXPECT_EQ(d->Edit8, nullptr);
    d->UpDown2->setValue(30);
    d->Button2->click();
  });
  EXPECT_FALSE(EditRunTextOptions(o));
  EXPECT_TRUE(SameBytes(o, before));

  WhenModal<TVTOptionsForm>([](TVTOptionsForm* d) {
    d->UpDown2->setValue(200);  // held at 85
    // This steps from the value the dialog opened with, so 12 becomes 15. The earlier change was
    // cancelled and has no part in it.
    d->UpDown1->stepBy(3);
    d->CheckBox2->setChecked(true);
    Retype(d->Edit2, "OTHER.TXT");
    d->Button1->click();
  });
  EXPECT_TRUE(EditRunTextOptions(o));
  EXPECT_EQ(o.italicAngle, 85);
  EXPECT_EQ(o.pixelHeight, 15);
  EXPECT_EQ(o.width, 100.0);  // read back whole
  EXPECT_EQ(o.fixedWidth, 1);
  EXPECT_EQ(FixedText(o.textFile), "OTHER.TXT");

  // The object variant takes the font file as a second in-out value and shows it in Edit8. The
  // plain variant above has no such field, so Edit8 is null there and must be tested before use.
  std::string font = "VFONTSIMPLE.KVV";
  WhenModal<TVTOptionsForm>([](TVTOptionsForm* d) {
    ASSERT_NE(d->Edit8, nullptr);
    EXPECT_EQ(d->Edit8->text(), "VFONTSIMPLE.KVV");
    EXPECT_EQ(d->Label2->text(), "Text");
    Retype(d->Edit8, "MY.KVV");
    d->Button1->click();
  });
  EXPECT_TRUE(EditRunTextObjectOptions(o, font));
  EXPECT_EQ(font, "MY.KVV");
}

TEST_F(OptionDialogs, PlainTextColourAndFontComeBackOnYes) {
  PlainTextOptions o;
  SetFixedText(o.fontName, "Arial");
  SetFixedText(o.textFile, "T.TXT");
  o.size = 14;
  o.bold = 1;
  o.color = 0x0000FF;
  const PlainTextOptions before = o;
  WhenModal<TPlainTxtForm>([](TPlainTxtForm* d) {
    EXPECT_EQ(d->Label9->text(), "Arial");
    // The record keeps red in its lowest byte, while a QImage pixel has red above green and blue.
    // So 0x0000FF in the record is painted as 0xFF0000, and the mask drops the alpha byte.
    EXPECT_EQ(d->Shape1->Canvas().pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    // The picker opens from inside the running text form, so its handler is armed within the
    // handler of the form and before the click on the swatch.
    WhenModal<TKvEColorDlg>([](TKvEColorDlg* p) {
      EXPECT_EQ(p->HeadLabel->text(), "New font color");
      p->bscroll->setValue(255);
      p->OKBtn->click();
    });
    QTest::mouseClick(d->Shape1, Qt::LeftButton);
    // The picker was confirmed but the form is cancelled. The new colour has reached only the
    // dialog by then, so the record must still match its copy byte for byte.
    d->Button2->click();
  });
  EXPECT_FALSE(EditPlainTextOptions(o));
  EXPECT_TRUE(SameBytes(o, before));

  WhenModal<TPlainTxtForm>([](TPlainTxtForm* d) {
    WhenModal<TKvEColorDlg>([](TKvEColorDlg* p) {
      p->bscroll->setValue(255);
      p->OKBtn->click();
    });
    QTest::mouseClick(d->Shape1, Qt::LeftButton);
    d->Button1->click();
  });
  EXPECT_TRUE(EditPlainTextOptions(o));
  // The starting red 0x0000FF is kept and blue is raised to 255, which gives 0xFF00FF. Size,
  // weight and font name were not touched and must pass through the dialog as they were.
  EXPECT_EQ(o.color, 0xFF00FF);
  EXPECT_EQ(o.size, 14);
  EXPECT_EQ(o.bold, 1);
  EXPECT_EQ(o.italic, 0);
  EXPECT_EQ(FixedText(o.fontName), "Arial");
}

TEST_F(OptionDialogs, PlateFieldsQualityAndPictureSize) {
  PlateOptions o;
  o.pixelWidth = 320;
  o.pixelHeight = 200;
  o.quality = 3;
  o.x0 = 7;
  const PlateOptions before = o;
  WhenModal<TKvPlateForm>([](TKvPlateForm* d) {
    EXPECT_EQ(d->windowTitle(), "Plate options");
    Retype(d->LabeledEdit1, "999");
    d->Button2->click();
  });
  EXPECT_FALSE(EditPlateOptions(o));
  EXPECT_TRUE(SameBytes(o, before));

  WhenModal<TKvPlateForm>([](TKvPlateForm* d) {
    EXPECT_TRUE(d->RadioItems[0]->isChecked());  // quality 3 is no item: the first stays
    Retype(d->LabeledEdit1, "abc");
    EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
    Retype(d->LabeledEdit4, "-12");
    d->Button1->click();
  });
  EXPECT_TRUE(EditPlateOptions(o));
  EXPECT_EQ(o.pixelWidth, 320);
  EXPECT_EQ(o.y0, -12);
  // Quality 3 matches no radio item, so confirming the form writes the value of the item that
  // stayed checked, which is 1.
  EXPECT_EQ(o.quality, 1);

  testsupport::TempDir dir(true);
  // WorkDir is a global, so the old value is kept here and put back at the end of the test. The
  // chosen file is shown relative to this folder, as "SHIP.JPG".
  const std::string savedWork = WorkDir;
  WorkDir = dir.path();
  BMFast picture;
  InitBMFast(picture, 640, 480, 3);
  SaveBMFastJpeg(picture, dir.file("SHIP.JPG"));
  DoneBMFast(picture);
  // The file holds just the GIF signature and no width or height, so no picture size can be read
  // from it.
  dir.write("ANIM.GIF", "GIF89a");
  auto d = BuildPlateOptionsDialog(o);
  WhenModal<QFileDialog>([&dir](QFileDialog* f) {
    f->selectFile(QString::fromStdString(dir.file("SHIP.JPG")));
    // QFileDialog makes accept() protected, while QDialog declares it as a public slot. The call
    // goes through the base class and still reaches the file dialog's own override, since accept()
    // is virtual.
    static_cast<QDialog*>(f)->accept();
  });
  d->Button6->click();
  EXPECT_EQ(d->LabeledEdit1->text(), "640");
  EXPECT_EQ(d->LabeledEdit2->text(), "480");
  EXPECT_EQ(d->Edit1->text(), "SHIP.JPG");
  // A JPEG in the CMYK of print tools gives its size as well.
  if (testsupport::ToolOutput("convert -size 97x61 xc:red -colorspace CMYK " + dir.file("INK.JPG") + " && echo ok") ==
      "ok\n") {
    d->TakePicture(dir.file("INK.JPG"));
    EXPECT_EQ(d->LabeledEdit1->text(), "97");
    EXPECT_EQ(d->LabeledEdit2->text(), "61");
  }
  // The 33 is a marker: a picture without a readable size must leave the typed width alone, yet
  // its name is still taken.
  Retype(d->LabeledEdit1, "33");
  d->TakePicture("ANIM.GIF");
  EXPECT_EQ(d->LabeledEdit1->text(), "33");
  // Items are not numbered by quality. The first one stands for 1, and this third one for 4.
  d->RadioItems[2]->setChecked(true);
  d->ReadBack();
  EXPECT_EQ(d->options.quality, 4);
  EXPECT_EQ(FixedText(d->options.pictureFile), "ANIM.GIF");
  WorkDir = savedWork;
}

// The three text forms browse for their text file the same way: the chosen file shows by
// its name in the work folder and goes into the record.
TEST_F(OptionDialogs, EachTextFormBrowsesForItsTextFile) {
  testsupport::TempDir dir(true);
  const std::string savedWork = WorkDir;
  WorkDir = dir.path();
  dir.write("NOTE.TXT", "hello");
  // One generic lambda serves all three forms because they use the same member names: Button3,
  // Edit2 and options.textFile. The record inside the dialog is checked without a ReadBack, so the
  // choice must be stored there at once.
  const auto browse = [&dir](auto* d) {
    WhenModal<QFileDialog>([&dir](QFileDialog* f) {
      f->selectFile(QString::fromStdString(dir.file("NOTE.TXT")));
      static_cast<QDialog*>(f)->accept();
    });
    d->Button3->click();
    EXPECT_EQ(d->Edit2->text(), "NOTE.TXT");
    EXPECT_EQ(FixedText(d->options.textFile), "NOTE.TXT");
  };
  // The temporary that owns the dialog lives until the end of the full expression, so the raw
  // pointer stays valid for the whole call.
  browse(BuildRunTextOptionsDialog({}, nullptr).get());
  browse(BuildPlainTextOptionsDialog({}).get());
  browse(BuildPlateOptionsDialog({}).get());
  WorkDir = savedWork;
}
