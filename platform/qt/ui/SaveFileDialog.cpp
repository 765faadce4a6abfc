/*
 * Derives a default suffix from the dialog's current name filter, so that Qt appends it to a name
 * typed without one. GetSaveFileName sets up the dialog, runs it modally and returns the chosen
 * path, or an empty string on cancel.
 */
#include "platform/qt/ui/SaveFileDialog.h"

#include <QRegularExpression>
#include <QStringList>

namespace platform {

QString FilterExtension(const QString& nameFilter) {
  // The patterns stand in the last parentheses; a filter without them is one pattern list.
  QString patterns = nameFilter;
  const qsizetype open = nameFilter.lastIndexOf('('), close = nameFilter.lastIndexOf(')');
  if (open >= 0 && close > open) patterns = nameFilter.mid(open + 1, close - open - 1);
  for (const QString& p : patterns.split(QRegularExpression("[ ;]"), Qt::SkipEmptyParts)) {
    if (!p.startsWith(QLatin1String("*."))) continue;
    const QString ext = p.mid(2);
    // "*.tar.gz" leaves "tar.gz", whose dot rules it out, and "*.*" leaves "*"; the next pattern
    // is then tried.
    if (ext.isEmpty() || ext.contains(QRegularExpression("[*?\\[\\].]"))) continue;
    return ext;
  }
  return {};
}

void AddFilterExtension(QFileDialog& dialog) {
  // Set once by hand, since the signal reports only later choices.
  dialog.setDefaultSuffix(FilterExtension(dialog.selectedNameFilter()));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterExtension(filter)); });
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options) {
  QFileDialog dialog(parent, caption, dir, filter);
  // Added to whatever the caller passes, so FileDialogWatch can give this dialog its list.
  dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  AddFilterExtension(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace platform
