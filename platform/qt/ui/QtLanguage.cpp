#include "platform/qt/ui/QtLanguage.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstring>

namespace platform {
namespace {

// The texts of Qt's own that its Bulgarian catalogue does not hold (the file dialog's
// kinds of entries).
class MissingQtTexts : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const char* const kTexts[][2] = {
        {"Folder", "Папка"}, {"File", "Файл"}, {"Drive", "Устройство"}, {"Unknown", "Непознат"},
        {"File Folder", "Папка"}, {"Alias", "Връзка"}, {"Shortcut", "Препратка"}};
    for (const auto& [english, bulgarian] : kTexts)
      if (std::strcmp(source, english) == 0) return QString::fromUtf8(bulgarian);
    return {};
  }
};

// A file's size as the default locale writes it; Qt's Bulgarian data has the units in
// Latin letters, so they are written here.
QString SizeText(qint64 bytes) {
  const QLocale l;
  if (l.language() != QLocale::Bulgarian) return l.formattedDataSize(bytes);
  if (bytes < 1024) return l.formattedDataSize(bytes);
  static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
  double v = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (v >= 1024 && unit < 3) {
    v /= 1024;
    ++unit;
  }
  return l.toString(v, 'f', 2) + ' ' + QString::fromUtf8(kUnits[unit]);
}

// The file dialog's list with its sizes and dates in the default locale and its kinds
// through the translators: Qt's file model writes these in the system's locale.
class FileListInLanguage : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
      return QIdentityProxyModel::data(index, role);
    const QModelIndex at = mapToSource(index);
    const QFileInfo info = files->fileInfo(at);
    switch (index.column()) {
      case 1: return info.isDir() ? QString() : SizeText(info.size());
      case 2:
        if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
        return QIdentityProxyModel::data(index, role);
      default: return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    }
  }
};

// Gives each file dialog that Qt draws itself the list above as it is first shown.
class FileDialogWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && watched->isWidgetType()) {
      auto* d = qobject_cast<QFileDialog*>(watched);
      // A dialog of the system's own takes no list (setProxyModel leaves it alone).
      if (d && !d->proxyModel()) {
        const QStringList chosen = d->selectedFiles();
        d->setProxyModel(new FileListInLanguage(d));
        // Setting the list forgets the choice made before the dialog showed.
        if (chosen.size() == 1 && !QFileInfo(chosen.front()).isDir()) d->selectFile(chosen.front());
      }
    }
    return false;
  }
};

QPointer<QTranslator> gQtTexts;
QPointer<QTranslator> gMissingTexts;
QPointer<FileDialogWatch> gWatch;

}  // namespace

void ApplyQtLanguage(bool bulgarian) {
  for (QPointer<QTranslator>* t : {&gQtTexts, &gMissingTexts}) {
    if (!*t) continue;
    QCoreApplication::removeTranslator(*t);
    delete t->data();
  }
  QLocale::setDefault(bulgarian ? QLocale(QLocale::Bulgarian, QLocale::Bulgaria)
                                : QLocale(QLocale::English, QLocale::UnitedStates));
  if (!gWatch && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    gWatch = new FileDialogWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gWatch);
  }
  if (!bulgarian) return;
  auto* qt = new QTranslator(QCoreApplication::instance());
  // Qt's catalogue of the language names those of its parts (qtbase and the rest).
  if (qt->load(QLocale(QLocale::Bulgarian), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(qt))
    gQtTexts = qt;
  else
    delete qt;
  gMissingTexts = new MissingQtTexts;
  gMissingTexts->setParent(QCoreApplication::instance());
  QCoreApplication::installTranslator(gMissingTexts);
}

}  // namespace platform
