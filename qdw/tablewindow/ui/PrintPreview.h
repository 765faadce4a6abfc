#pragma once
// The graphic print of a table: rows as lines of a fixed-pitch font, columns side by side
// with optional rules and borders, on the printer (or a PDF file) through Qt Print
// Support; the preview dialog draws one page of it scaled down while the user sets it up.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <string>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/tablewindow/PrintLayout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QButtonGroup;

namespace qdw {

// Where the rows, columns and pages of one layout fall, in printer pixels.
struct PrintPageLayout {
  PageMetrics metrics;
  double charWidth = 0, lineHeight = 0, lineGap = 0, cellMargin = 0, borderGap = 10;
  double xStart = 0, yStart = 0;
  int32_t pageBottom = 0, pageRight = 0;
  int32_t firstRow = 1, lastRow = 0, firstColumn = 1, lastColumn = 0;
  int32_t rowsPerPage = 1, pageCount = 0;
};

// Settings of the printer for the paper and orientation: the paper size, and PDF output
// when no printer is installed.
void SetUpPrinter(QPrinter& printer, const PreviewSettings& s);
// The layout of the table on that printer; rowsPerPage 0 in the settings is computed
// and written back.
PrintPageLayout PreparePageLayout(BaseFileObj& table, PreviewSettings& s, QPrinter& printer);
// One page, drawn in printer pixels; `printing` reports progress every fifth row.
void DrawPrintedPage(QPainter& p, BaseFileObj& table, const PreviewSettings& s, const PrintPageLayout& L,
                     int32_t page, bool printing, const std::string& caption);
// Prints every page; false with the error pending when a row could not be read or the
// printer could not start.
bool PrintTableGraphic(BaseFileObj& table, PreviewSettings& s, QPrinter& printer, const std::string& caption);

class PreviewBox;

class TPreviewDlg : public QDialog {
  Q_OBJECT
 public:
  TPreviewDlg(BaseFileObj& table, QPrinter& printer, QWidget* parent = nullptr);
  void FillControls(const PreviewSettings& s);
  PreviewSettings settings;
  int32_t previewPage = 1;
  PrintPageLayout layout;

  PreviewBox* PaintBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QButtonGroup* RadioGroup1 = nullptr;  // orientation
  QButtonGroup* RadioGroup2 = nullptr;  // column delimiter
  QButtonGroup* RadioGroup3 = nullptr;  // border
  QSpinBox* Edit1 = nullptr;            // font size
  QCheckBox* CheckBox1 = nullptr;       // horizontal lines
  QCheckBox* CheckBox2 = nullptr;       // block only
  QCheckBox* CheckBox3 = nullptr;       // bold
  QCheckBox* CheckBox4 = nullptr;       // italic
  QSpinBox* Edit4 = nullptr;            // rows per page
  QSpinBox* Edit2 = nullptr;            // left offset
  QSpinBox* Edit3 = nullptr;            // top offset
  QSpinBox* Edit5 = nullptr;            // preview page
  QLabel* Label4 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* HelpBtn = nullptr;
  QPushButton* PSBtn = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  void Relayout();  // lays the page out again and repaints
  void DrawPreview(QPainter& p);

 private:
  void ReadControls();
  void Changed(bool recompute, bool toFirstPage);
  BaseFileObj& table_;
  QPrinter& printer_;
  bool filling_ = false;
  bool drawing_ = false;
};

// The dialog on the table with the saved preview settings; on OK the settings are
// stored and true returned.
bool RunPreviewDialog(BaseFileObj& table, QPrinter& printer, QWidget* parent = nullptr);

}  // namespace qdw
