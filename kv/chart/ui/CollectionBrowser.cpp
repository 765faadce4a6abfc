/*
 * Lets the user leaf through a chart collection as a row of thumbnails with names below, and pick
 * one entry. The state lives in the shared CollectionBrowser record, called B here, which the
 * form's handlers and the collection commands both work on. BrowseChartCollection saves the view
 * and plot state, sets up and runs the form, loads the chosen entry into the scratch and frees the
 * browser before restoring what it saved. SetUpCollectionBrowser fills B.actions with callbacks
 * that refer to the form, so they must not be called once it is gone.
 */
#include "kv/chart/ui/CollectionBrowser.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"

namespace kv {

namespace {

CollectionBrowserState& B = CollectionBrowser;
constexpr int32_t kNameRowHeight = 18;
const QColor kFormColour(0xD4, 0xD0, 0xC8);

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t Count() { return B.collection ? B.collection->count : 0; }

// Entries count from 1. With firstShown 3 and visibleCount 4 the entries 3 to 6 pass, as far as
// they exist. A firstShown of 0, used for an empty collection, fails at once and so ends the paint
// loops.
bool Visible(int32_t n) { return n >= B.firstShown && n < B.firstShown + B.visibleCount && n <= Count() && n >= 1; }

// The entry scaled into a square bitmap of the cell size, centred on the origin as the
// collection keeps it.
QImage Thumbnail(int32_t n) {
  const int32_t size = B.cellSize;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(ToQColor(ChartBackColor));
  if (size < 2 || n < 1 || n > Count()) return image;
  const KvChartObject& o = B.collection->at(n);
  // Rendering works through the global view and plot context, so both are saved here and the
  // thumbnail gets a bitmap of its own. They are put back in the opposite order below.
  ChartViewState saved;
  SaveChartView(saved);
  PushPlotState();
  PlotContext.bitmap = std::make_unique<BMFast>();
  InitBMFast(*PlotContext.bitmap, size, size, 4);
  ViewOrigin = {0, 0};
  IRectObj b;
  ChartObjectBounds(o, b);
  const double extent = std::max(b.width, b.height);
  // The larger side fills 80 percent of the cell: with size 100 and extent 400 the zoom is 0.2 and
  // the object spans 80 pixels. An object without extent gets 0.8 instead of a division by zero.
  ViewZoom = (extent > 0 ? size / extent : 1) * 0.8;
  SetChartViewRect({0, 0, size - 1, size - 1});
  SetPlotTarget(1);
  DrawingBreak = 0;
  RenderChartObject(o);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const int32_t c = GetBMFastPixel(*PlotContext.bitmap, x, y);
      image.setPixel(x, y, ToQColor(c).rgb());
    }
  PlotContext.bitmap.reset();
  PopPlotState();
  RestoreChartView(saved);
  // The view rectangle was shrunk to the cell above, so it is set back to the chart's paint area.
  SetChartViewRect({ChartPaintArea.x1, ChartPaintArea.y1, ChartPaintArea.x2, ChartPaintArea.y2});
  return image;
}

// A read-only browser has its own menu file, chosen through the configuration language; otherwise
// a configured menu file goes before the one in the program directory.
std::string MenuFileName() {
  if (B.readOnly) return ConfigurationLanguageFile(MakeProgramDirPath("RO_KvVCollection.mnu"));
  return DefaultFiles.collectionPopup.empty() ? MakeProgramDirPath("KvVCollection.mnu") : DefaultFiles.collectionPopup;
}

}  // namespace

TVCollForm::TVCollForm(QWidget* parent) : QDialog(parent) {
  setObjectName("VCollForm");
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  fbox = new TPaintBox(this);
  fbox->setObjectName("fbox");
  fbox->setMinimumHeight(64);
  nbox = new TPaintBox(this);
  nbox->setObjectName("nbox");
  nbox->setFixedHeight(kNameRowHeight);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setObjectName("ScrollBar1");
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  OkBtn = new QPushButton("Ok", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label1);
  bottom->addStretch();
  bottom->addWidget(OkBtn);
  bottom->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MainMenu1);
  layout->addWidget(fbox, 1);
  layout->addWidget(nbox);
  layout->addWidget(ScrollBar1);
  layout->addLayout(bottom);
  resize(520, 200);
  connect(OkBtn, &QPushButton::clicked, this, &TVCollForm::OkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TVCollForm::reject);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TVCollForm::ScrollBar1Scroll);
  // Mouse presses on the thumbnails reach fboxMouseDown through eventFilter.
  fbox->installEventFilter(this);
}

TVCollForm::~TVCollForm() = default;

void TVCollForm::UpdateCaption() { setWindowTitle(platform::ToQString(platform::OnDiskName(B.fileName))); }

void TVCollForm::PaintCollectionThumbnails() {
  QImage& canvas = fbox->Canvas();
  QPainter p(&canvas);
  p.fillRect(canvas.rect(), kFormColour);
  for (int32_t n = B.firstShown; Visible(n); ++n) {
    const int32_t x = (n - B.firstShown) * B.cellSize;
    p.drawImage(x, 0, Thumbnail(n));
    p.setPen(ToQColor(n == B.current ? CurrentNodeColor : WireframeColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, 0, B.cellSize - 1, B.cellSize - 1);
  }
  p.end();
  fbox->update();
  // Without the block a changed value would call ScrollBar1Scroll, which paints again from inside
  // this painting. An empty collection still gets the range 1 to 1.
  ScrollBar1->blockSignals(true);
  ScrollBar1->setRange(1, std::max(1, Count()));
  ScrollBar1->setValue(B.firstShown > 0 ? B.firstShown : 1);
  ScrollBar1->blockSignals(false);
  Label1->setText(QString("%1/%2").arg(B.current).arg(Count()));
}

void TVCollForm::PaintCollectionNames() {
  QImage& canvas = nbox->Canvas();
  QPainter p(&canvas);
  p.fillRect(canvas.rect(), kFormColour);
  const QFontMetrics metrics(p.font());
  for (int32_t n = B.firstShown; Visible(n); ++n) {
    const int32_t x = (n - B.firstShown) * B.cellSize;
    // The text loses characters from its end until it fits the cell less 4 pixels, so the entry
    // number in front is the last to go.
    QString text = QString::number(n) + " " + platform::ToQString(GetObjAttrName(B.collection->at(n).attr));
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > B.cellSize - 4) text.chop(1);
    p.setPen(ToQColor(n == B.current ? CurrentNodeColor : WireframeColor));
    p.drawRect(x, 0, B.cellSize - 1, kNameRowHeight - 1);
    p.setPen(ToQColor(ChartBackColor));
    p.drawText(QRect(x, 2, B.cellSize, kNameRowHeight - 2), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  p.end();
  nbox->update();
}

void TVCollForm::fboxMouseDown(int32_t x) {
  if (!SelectCollectionCell(x)) return;
  PaintCollectionThumbnails();
  PaintCollectionNames();
}

void TVCollForm::ScrollBar1Scroll(int position) {
  // The bar stands at 1 even when there are no entries, so its position cannot be used then.
  B.firstShown = Count() == 0 ? 0 : position;
  PaintCollectionThumbnails();
  PaintCollectionNames();
}

void TVCollForm::OkBtnClick() {
  if (B.collection && B.collection->modified) CollectionSaveCommand();
  // Ok saves: a save that did not happen keeps the changes and the browser.
  if (B.collection && B.collection->modified) return;
  // Tells closeEvent that the question of unsaved changes is settled.
  closingByResult_ = true;
  accept();
}

void TVCollForm::reject() {
  // Cancel and Escape both arrive here, and a refusal leaves the form open.
  if (!CanCloseCollectionBrowser()) return;
  closingByResult_ = true;
  QDialog::reject();
}

void TVCollForm::closeEvent(QCloseEvent* e) {
  if (closingByResult_ || CanCloseCollectionBrowser()) {
    closingByResult_ = true;
    e->accept();
    // The base method is called directly, because the override would ask CanCloseCollectionBrowser
    // a second time.
    QDialog::reject();
  } else {
    e->ignore();
  }
}

void TVCollForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Resize events can arrive before SetUpCollectionBrowser has loaded a collection.
  if (!B.collection) return;
  // Cells are square, with a side rounded to a multiple of 4 and never below 4: a height of 130
  // gives 132. Only whole cells count below, so a width of 520 then shows 3 entries.
  B.cellSize = std::max(4, 4 * int32_t(std::lround(fbox->height() / 4.0)));
  B.visibleCount = std::max(1, fbox->width() / B.cellSize);
  PaintCollectionThumbnails();
  PaintCollectionNames();
}

bool TVCollForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fbox && event->type() == QEvent::MouseButtonPress) {
    fboxMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// B.readOnly and B.fileName must be set beforehand, since the choice of menu file and the caption
// depend on them.
void SetUpCollectionBrowser(TVCollForm& f) {
  const std::string ok = TrimText(GetSystemMessage(1)), cancel = TrimText(GetSystemMessage(13));
  if (!ok.empty()) f.OkBtn->setText(platform::ToQString(ok));
  if (!cancel.empty()) f.CancelBtn->setText(platform::ToQString(cancel));
  f.UpdateCaption();
  const std::string menuFile = MenuFileName();
  if (platform::FileExists(menuFile)) {
    ReadMenuFile(f.menu, f.commands, menuFile);
    // The menu reports only a tag; CallMenuItemCommand finds the command text for it in f.commands
    // and hands that to ExecCollectionCommand.
    BuildMenuBar(*f.MainMenu1, f.menu, [&f](int32_t tag) {
      CallMenuItemCommand(f.commands, tag, [](const std::string& t) { ExecCollectionCommand(t); });
    });
  }
  ReloadCollection();
  B.actions.repaint = [&f] {
    f.PaintCollectionThumbnails();
    f.PaintCollectionNames();
  };
  B.actions.updateCaption = [&f] { f.UpdateCaption(); };
  B.actions.close = [&f] { f.close(); };
  const QString filter = QtFileFilter(MakeFileTypeFilter(FileTypeOfExtension("KVM"), true));
  // A cancelled file dialog returns an empty name; the caller's name is then left unchanged and
  // the result is false. chooseSave follows the same rule.
  B.actions.chooseOpen = [&f, filter](std::string& name) {
    const QString file = QFileDialog::getOpenFileName(&f, QString(), platform::ToQString(name), filter);
    if (file.isEmpty()) return false;
    name = platform::FromQString(file);
    return true;
  };
  B.actions.chooseSave = [&f, filter](std::string& name) {
    const QString file = platform::GetSaveFileName(&f, QString(), platform::ToQString(name), filter);
    if (file.isEmpty()) return false;
    name = platform::FromQString(file);
    return true;
  };
  B.actions.help = [](const std::string& topic) {
    ShowHelpFor("", topic);
  };
  B.actions.askSave = [](const std::string& caption, const std::string& text) {
    bool cancelled = false;
    const bool yes = AskYesNo(caption, text, cancelled);
    // 0 means yes, 1 no and 2 cancelled. Cancelling is tested first, as the yes/no answer does not
    // count then.
    return cancelled ? 2 : yes ? 0 : 1;
  };
  f.adjustSize();
  f.resize(520, 200);
  // The form is not shown yet, so the layout is forced now; otherwise the cell size would be
  // worked out from heights that the layout has not yet assigned.
  f.layout()->activate();
  B.cellSize = std::max(4, 4 * int32_t(std::lround(f.fbox->height() / 4.0)));
  B.visibleCount = std::max(1, f.fbox->width() / B.cellSize);
  B.firstShown = 1;
  // Entry 1, or 0 when the collection is empty.
  B.current = std::min(1, Count());
}

void BrowseChartCollection(bool& chosen, std::string& fileName, int32_t& index) {
  chosen = false;
  ChartViewState saved;
  SaveChartView(saved);
  PushPlotState();
  // `index` works both ways: 3 on entry asks for a read-only browser, and after Ok it returns the
  // number of the current entry.
  B.readOnly = index == 3;
  B.fileName = fileName;
  {
    TVCollForm form;
    SetUpCollectionBrowser(form);
    // With an error pending after the setup the form is never shown and the call ends as not
    // chosen.
    if (!HasPendingError()) chosen = form.exec() == QDialog::Accepted;
    // The entry must be loaded before FreeCollectionBrowser runs. Ok on an empty collection loads
    // nothing, yet still counts as chosen and returns index 0.
    if (chosen && B.current > 0) LoadCurrentItemIntoScratch();
    if (chosen) {
      fileName = B.fileName;
      index = B.current;
    }
    FreeCollectionBrowser();
  }
  PopPlotState();
  RestoreChartView(saved);
}

// Fetches an entry without opening a window. B.current is set after the reload and before the load
// into the scratch, which works on the current entry.
void LoadChartCollectionItem(const std::string& fileName, int32_t index) {
  B.readOnly = index == 3;
  B.fileName = fileName;
  ReloadCollection();
  B.current = index;
  LoadCurrentItemIntoScratch();
  FreeCollectionBrowser();
}

void InstallCollectionBrowser() {
  // The hook's last argument is not used; `value` carries the mode in and the entry number out.
  BrowseCollectionHook = [](bool& accepted, std::string& name, int32_t& value, int32_t&) {
    BrowseChartCollection(accepted, name, value);
  };
}

}  // namespace kv
