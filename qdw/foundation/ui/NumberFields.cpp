/*
 * Lets number fields hold out-of-range input and checks it when the dialog asks. TRangeSpin and
 * MarkNumberEdit each keep a field's real limits beside it, and NumberFieldsFit reads them back,
 * stopping at the first field that fails and explaining it in the refusal label.
 */
#include "qdw/foundation/ui/NumberFields.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "platform/qt/QtText.h"
#include "qdw/foundation/dialogs/NumberEntry.h"

namespace qdw {

namespace {

// Room for any number a person types, so that the dialog can say it rather than the
// field swallowing the keystroke.
constexpr int kTypedLowest = -999999999;
constexpr int kTypedHighest = 999999999;

}  // namespace

TRangeSpin::TRangeSpin(QWidget* parent, int32_t minimum, int32_t maximum)
    : QSpinBox(parent), lowest_(minimum), highest_(std::max(minimum, maximum)) {
  // The spin box gets the wide typing range; the real limits are kept apart in lowest_ and
  // highest_.
  setRange(kTypedLowest, kTypedHighest);
}

void TRangeSpin::stepBy(int steps) {
  // Stepping up from a typed 5000 in a field for 0 to 100 lands on 100. The sum is made in 64 bits
  // so that it cannot overflow.
  const int64_t next = std::clamp<int64_t>(int64_t{value()} + steps, lowest_, highest_);
  setValue(static_cast<int>(next));
  selectAll();
}

QLabel* MakeRefusalLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("RefusalLabel"));
  l->setStyleSheet(QStringLiteral("color: #a00000;"));
  l->setWordWrap(true);
  l->hide();
  return l;
}

void SayRefusal(QLabel& note, const std::string& why) {
  note.setText(platform::ToQString(why));
  note.setVisible(!why.empty());
}

void MarkNumberEdit(QLineEdit* edit, int32_t minimum, int32_t maximum) {
  edit->setProperty("lowest", minimum);
  edit->setProperty("highest", maximum);
}

bool NumberFieldsFit(QWidget& dialog, QLabel& note) {
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // Asks about visibility within the dialog, so fields on a hidden part are skipped and cannot
    // block OK.
    if (!w->isVisibleTo(&dialog)) continue;
    std::string typed;
    int32_t lowest = 0, highest = 0;
    QLineEdit* text = nullptr;
    if (auto* s = qobject_cast<TRangeSpin*>(w)) {
      typed = std::to_string(s->value());
      lowest = s->Lowest();
      highest = s->Highest();
    } else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->property("lowest").isValid() && !qobject_cast<QSpinBox*>(e->parent())) {
      typed = platform::FromQString(e->text());
      lowest = e->property("lowest").toInt();
      highest = e->property("highest").toInt();
      text = e;
    } else {
      continue;
    }
    int32_t value = 0;
    std::string why;
    if (CheckNumberEntry(typed, lowest, highest, value, why)) continue;
    SayRefusal(note, why);
    w->setFocus();
    if (text) text->selectAll();
    if (auto* s = qobject_cast<TRangeSpin*>(w)) s->selectAll();
    return false;
  }
  // Clears a reason left by an earlier attempt.
  SayRefusal(note, {});
  return true;
}

}  // namespace qdw
