#include "kv/language/ui/ConfigurationText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kv {

void ApplyQtLanguage() {
  static QTranslator* qtTexts = nullptr;
  if (qtTexts) {
    QCoreApplication::removeTranslator(qtTexts);
    delete qtTexts;
    qtTexts = nullptr;
  }
  if (!ConfigurationIsBulgarian()) return;
  auto* t = new QTranslator;
  if (t->load("qtbase_bg", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) && QCoreApplication::installTranslator(t))
    qtTexts = t;
  else
    delete t;
}

}  // namespace kv
