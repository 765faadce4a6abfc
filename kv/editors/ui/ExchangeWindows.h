#pragma once
// The windows of the exchange formats and 3-D surfaces: the surface diagram (`TDiagramForm`)
// and what the headless part asks of the desktop (the clipboard's metafile, the pyramid's
// polygon dialog, redrawing when a map picture arrived).
#include <QDialog>
#include <QImage>
#include <memory>
#include <string>

#include "kv/editors/exchange/SurfaceDiagram.h"

class QPushButton;

namespace kv {

class TDiagramForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDiagramForm(QWidget* parent = nullptr);
  QWidget* PaintBox1;
  QPushButton* ExitBtn;
  bool drawn = false;
  SurfaceDiagram diagram;
  QImage picture;  // the diagram with its labels, at four times the paint box's size
  // Draws the diagram of the editor's surface into the kept bitmap.
  void PaintDiagram();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The form, not yet shown (tests read it); ShowDiagram runs it.
std::unique_ptr<TDiagramForm> BuildDiagramForm();
void ShowDiagram();

// The metafile's bytes, empty when the clipboard holds none.
std::string ReadClipboardMetafile();
// Puts the windows' slots into the headless exchange code.
void InstallExchangeHooks();

}  // namespace kv
