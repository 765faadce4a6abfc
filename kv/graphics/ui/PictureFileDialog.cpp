/*
 * Runs one modal Qt file dialog for opening or saving, seeding its folder and proposed file from
 * the caller's name and writing the choice back through the same string.
 */
#include "kv/graphics/ui/PictureFileDialog.h"

#include <QApplication>
#include <QFileDialog>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FileFilters.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"

namespace kv {

bool RunPictureFileDialog(QWidget* parent, std::string& name, int fileType, bool save) {
  const FileNameParts parts = SplitFileName(name);
  const std::string folder = parts.dir.empty() ? WorkDir : parts.dir;
  QFileDialog dialog(parent ? parent : QApplication::activeWindow(), QString(),
                     QString::fromStdString(platform::ResolvePath(folder)), QtFileFilter(MakeFileTypeFilter(fileType, true)));
  dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // ExistingFile would make the open dialog refuse a typed name that has no file yet; AnyFile lets
  // it through to the caller.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (save) {
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    platform::AddFilterExtension(dialog);
  }
  // The proposed name as it stands after its folder: without a folder the split keeps
  // the extension in the name, and adding it again would propose "M3.GIF.GIF".
  const std::string trimmed = TrimText(name);
  // The colon counts as a separator too: "C:M3.GIF" and "C:\PICS\M3.GIF" both propose "M3.GIF",
  // while a name ending in a separator leaves nothing to select.
  const size_t sep = trimmed.find_last_of(":\\/");
  const std::string shown = sep == std::string::npos ? trimmed : trimmed.substr(sep + 1);
  if (!shown.empty()) dialog.selectFile(platform::ToQString(shown));
  // Cancel returns before the assignment below, so the caller's name stays untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  name = MakeWorkDirRelative(platform::NativeToSuiteName(dialog.selectedFiles().first().toStdString()));
  return true;
}

}  // namespace kv
