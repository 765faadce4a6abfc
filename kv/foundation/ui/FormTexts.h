#pragma once
// Captions of the forms from the numbered interface texts, the texts of our own in both
// languages, and the one way a number field tells that what it holds is not a number.
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace kv {

// Interface text n, or the form's own caption while the texts are not loaded.
QString FormText(int n, const char* own);
// A text of our own that no interface text holds, in the configuration's language;
// `bulgarian` is written in UTF-8.
QString Said(const char* english, const char* bulgarian);
// "Not a number: the previous value stays", in the configuration's language.
QString NotANumberText();
// Tints the field while it holds no number.
void MarkNumberField(QLineEdit* field, bool bad);
// A red note under the fields, empty while every field holds a number.
QLabel* MakeHintLabel(QWidget* parent);

}  // namespace kv
