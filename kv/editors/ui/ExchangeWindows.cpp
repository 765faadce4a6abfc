/*
 * Keeps a surface diagram as a picture, shows it scaled down in a modal dialog, and connects the
 * exchange code to the desktop through hooks. The picture goes from DrawSurfaceDiagram's bitmap
 * into a QImage, gets its labels there, and reaches the screen through the paint box.
 * InstallExchangeHooks has to run before the exchange code can open the diagram, read the
 * clipboard's metafile, redraw the chart or ask for a pyramid.
 */
#include "kv/editors/ui/ExchangeWindows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QWidget>

#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/exchange/MetafileImport.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/language/ui/ConfigurationText.h"

namespace kv {

// Shows the kept diagram bitmap shrunk smoothly to its size; repaints come from the kept
// picture, so covering or resizing the window loses nothing.
namespace {

class TDiagramPaintBox : public QWidget {
 public:
  explicit TDiagramPaintBox(TDiagramForm* form) : QWidget(form), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (form_->picture.isNull()) return;
    // Averaging whole pixel blocks keeps every thin line; sampling would drop most.
    if (shrunk_.size() != size() || key_ != form_->picture.cacheKey()) {
      shrunk_ = form_->picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // The cache key changes with the picture's contents, so a redrawn diagram replaces the
      // shrunk copy even when the box keeps its size.
      key_ = form_->picture.cacheKey();
    }
    QPainter(this).drawImage(0, 0, shrunk_);
  }

 private:
  TDiagramForm* form_;
  QImage shrunk_;
  qint64 key_ = 0;
};

constexpr int kDesignWidth = 898, kDesignHeight = 562;

}  // namespace

TDiagramForm::TDiagramForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DiagramForm");
  setWindowTitle(Said("Diagram", "Диаграма"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  PaintBox1 = new TDiagramPaintBox(this);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setGeometry(0, 0, kDesignWidth, kDesignHeight);
  ExitBtn = new QPushButton(Said("Exit", "Изход"), this);
  ExitBtn->setObjectName("ExitBtn");
  ExitBtn->setGeometry(kDesignWidth - 90, kDesignHeight - 34, 80, 26);
  connect(ExitBtn, &QPushButton::clicked, this, &QDialog::accept);
  resize(kDesignWidth, kDesignHeight);
}

void TDiagramForm::PaintDiagram() {
  diagram.surface = [](bool keep, double base, double x, double y) { return DiagramSurfaceHook(keep, base, x, y); };
  diagram.base = DiagramBaseHeight;
  // Turns the clip width from pixels into chart units: 800 pixels at zoom 2 give 400. A zoom of
  // zero or less gives 0 instead of dividing.
  const double chartWidth = ViewZoom > 0 ? ScreenClipRect.width / ViewZoom : 0;
  DrawSurfaceDiagram(diagram, PaintBox1->width(), PaintBox1->height(), chartWidth, ViewZoom);
  QImage image = MakeBMFastPicture(diagram.bitmap);
  QPainter p(&image);
  QFont font = p.font();
  // Scaled up with the picture, so a label is about 14 pixels high once the paint box has shrunk
  // it.
  font.setPixelSize(14 * kDiagramScale);
  p.setFont(font);
  p.setPen(Qt::white);
  // drawText counts y from the baseline; adding the ascent makes a label's y the top of its text.
  for (const DiagramLabel& l : diagram.labels)
    p.drawText(l.x, l.y + QFontMetrics(font).ascent(), QString::fromStdString(l.text));
  // QImage makes a deep copy of an image that still has an active painter; once it has ended, the
  // assignment below shares the pixels.
  p.end();
  picture = image;
  PaintBox1->update();
  drawn = true;
}

void TDiagramForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!drawn) PaintDiagram();
}

std::unique_ptr<TDiagramForm> BuildDiagramForm() { return std::make_unique<TDiagramForm>(); }

void ShowDiagram() {
  auto form = BuildDiagramForm();
  form->exec();
}

std::string ReadClipboardMetafile() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return {};
  // Desktops name the format differently; Qt on Windows passes its own name through.
  for (const char* format : {"image/emf", "image/x-emf", "application/x-emf",
                             "application/x-qt-windows-mime;value=\"Enhanced Metafile\""}) {
    if (!data->hasFormat(format)) continue;
    const QByteArray bytes = data->data(format);
    return std::string(bytes.constData(), size_t(bytes.size()));
  }
  return {};
}

void InstallExchangeHooks() {
  MetafileClipboardHook = ReadClipboardMetafile;
  SurfaceDiagramHook = ShowDiagram;
  MapPictureReadyHook = [] { RedrawChartEditor(); };
  // The polygon dialog serves the pyramid too: PyramidMode and the Pyramid record carry the values
  // its parameters do not. After a cancel, the answer's step, centre and height are left as they
  // came.
  PyramidDialogHook = [](PyramidAnswer& a) {
    Pyramid.baseSize = a.apothem;
    Pyramid.centreX = a.centreX;
    Pyramid.centreY = a.centreY;
    Pyramid.step = a.step;
    Pyramid.topZ = a.height;
    PyramidMode = true;
    int32_t depth = a.step;
    const bool ok = ExecuteConfirmPolyDlg(a.sides, a.apothem, depth, a.topEdge);
    // Cleared before the result is tested, so a cancelled dialog does not leave the mode on.
    PyramidMode = false;
    if (!ok) return false;
    a.step = depth;
    a.centreX = Pyramid.centreX;
    a.centreY = Pyramid.centreY;
    a.height = Pyramid.topZ;
    return true;
  };
}

}  // namespace kv
