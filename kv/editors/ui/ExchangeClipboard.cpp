#include "kv/editors/ui/ExchangeClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kv {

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

}  // namespace kv
