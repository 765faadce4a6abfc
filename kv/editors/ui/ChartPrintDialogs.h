#pragma once
// The chart's print preview TKvPreviewDlg (the page on its paper, the printer, and
// printing straight or through a page bitmap) and the export dialog TExpBitmapDLG (file,
// size, background and depth of a picture of the chart).
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kv {

class TPaintBox;

// The printer the preview prints on; the printer setup changes it, tests point it at a
// PDF file.
QPrinter& PreviewPrinter();

class TKvPreviewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKvPreviewDlg(QWidget* parent = nullptr);
  TPaintBox* PaintBox1;
  QComboBox* ComboBox1;
  QPushButton* PSBtn;
  QCheckBox* CheckBox1;
  QProgressBar* ProgressBar1;
  QLabel* Label1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  void PaintBox1Paint();
  void ComboBox1Change();
  void PSBtnClick();
  void OKBtnClick();
  void ShowPrinterName();
  // The page in printer pixels, as the last preview computed it.
  double pageWidth = 0;
  double pageHeight = 0;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Progress(const QString& text, double fraction);
  void PrintPage(bool asBitmap);
};

std::unique_ptr<TKvPreviewDlg> BuildPreviewDlg();
void RunPrintPreview(bool& ok);
// The chart editor's print command: the page of the editor's orientation, no scene objects.
void RunChartEditorPrintPreview();

class TExpBitmapDLG : public QDialog {
  Q_OBJECT
 public:
  explicit TExpBitmapDLG(QWidget* parent = nullptr);
  QLabel* Label1;  // "File"
  QLineEdit* LabeledEdit1;
  QLabel* Label2;
  QLineEdit* LabeledEdit2;  // X-Size
  QLabel* Label3;
  QLineEdit* LabeledEdit3;  // Y-Size
  QWidget* Shape1;
  QGroupBox* RadioGroup1;
  QRadioButton* Depth24;
  QRadioButton* Depth32;
  QPushButton* Button1;  // "..."
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  int32_t shapeColor = 0xFFFFFF;

  void Button1Click();
  void Shape1MouseDown();
  void SetShapeColor(int32_t color);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// The file type of the name being edited: 7 BMP, 20 EMF, 21 JPG, 27 GIF.
extern int32_t ExportFileType;
std::unique_ptr<TExpBitmapDLG> BuildExpBitmapDlg(int32_t width, int32_t height, int32_t depth, std::string& fileName,
                                                 int32_t background);
bool AskExportBitmap(int32_t& width, int32_t& height, int32_t& depth, std::string& fileName, int32_t& background);
bool AskExportMetafile(int32_t& width, int32_t& height, std::string& fileName);

// Fills the chart editor's image hooks: the export dialogs and the clipboard.
void InstallChartImageDialogs();

}  // namespace kv
