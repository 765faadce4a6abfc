#pragma once
// Save dialogs of both programs: a name typed without an extension gets the one of the
// file type chosen in the dialog, as the programs' own open dialogs list only names with
// it. A name with an extension of its own keeps it.
#include <QFileDialog>
#include <QString>

namespace platform {

// The first extension the filter names ("Pictures (*.GIF *.gif)" gives "GIF"); empty for
// a filter of every file or of names with wildcards in their extension.
QString FilterExtension(const QString& nameFilter);

// Sets the dialog to add the chosen filter's extension, and to follow a change of filter.
void AddFilterExtension(QFileDialog& dialog);

// QFileDialog::getSaveFileName with the extension added.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QFileDialog::Options options = {});

}  // namespace platform
