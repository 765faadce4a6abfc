/*
 * Chooses the wording the forms show, by text number or by language, and marks fields and hints in
 * red.
 */
#include "kv/foundation/ui/FormTexts.h"

#include <QLabel>
#include <QLineEdit>

#include "kv/foundation/InterfaceTexts.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {
constexpr int kNotANumberText = 235;
}  // namespace

QString FormText(int n, const char* own) {
  // An empty interface text falls back to `own`, which is read as Latin-1, whereas Said reads both
  // its texts as UTF-8.
  const std::string t = InterfaceText(n);
  return t.empty() ? QString::fromLatin1(own) : platform::ToQString(t);
}

QString Said(const char* english, const char* bulgarian) {
  return QString::fromUtf8(ConfigurationIsBulgarian() ? bulgarian : english);
}

QString NotANumberText() { return FormText(kNotANumberText, "Not a number: the previous value stays"); }

void MarkNumberField(QLineEdit* field, bool bad) {
  // Clearing the style sheet brings back the field's normal look.
  field->setStyleSheet(bad ? QStringLiteral("QLineEdit { background: #ffe0e0; }") : QString());
}

QLabel* MakeHintLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("HintLabel"));
  l->setStyleSheet(QStringLiteral("color: #a00000;"));
  l->setWordWrap(true);
  return l;
}

}  // namespace kv
