/*
 * Delivers error texts, notices and OK/Cancel questions to the first outlet available: the sink,
 * the standard error stream, then a modal box. When no box may open, notices and questions become
 * a one-element error list and take the same path as errors.
 */
#include "qdw/tablewindow/ui/ErrorList.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

#include "platform/Cp1251.h"
#include "platform/qt/QtText.h"
#include "qdw/tablewindow/TableWindowState.h"

namespace qdw {

void (*ErrorListSink)(const std::vector<std::string>& errors) = nullptr;

namespace {

bool Headless() { return QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal"; }

}  // namespace

// An empty list returns first, so the sink is not called for it. The sink gets the texts
// unconverted; only the stream output is turned into UTF-8.
void ShowErrorTexts(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  if (ErrorListSink) {
    ErrorListSink(errors);
    return;
  }
  if (Headless()) {
    for (const std::string& e : errors) std::fprintf(stderr, "QdW: %s\n", platform::Cp1251ToUtf8(e).c_str());
    return;
  }
  QString text;
  for (const std::string& e : errors) text += platform::ToQString(e) + "\n";
  QMessageBox box(QMessageBox::Warning, "QdW", text.trimmed(), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("ErrorList");
  box.exec();
}

void ShowErrorList() { ShowErrorTexts(TakeErrors()); }

void ShowInfoDialog(const std::string& caption, const std::string& text) {
  if (ErrorListSink || Headless()) {
    ShowErrorTexts({caption + " " + text});
    return;
  }
  QMessageBox::information(QApplication::activeWindow(), platform::ToQString(caption), platform::ToQString(text));
}

// With a sink or no screen nobody can answer, so the question is only reported and counts as
// Cancel.
bool AskOkCancel(const std::string& caption, const std::string& text) {
  if (ErrorListSink || Headless()) {
    ShowErrorTexts({caption + " " + text});
    return false;
  }
  return QMessageBox::question(QApplication::activeWindow(), platform::ToQString(caption), platform::ToQString(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace qdw
