#pragma once
// Spin boxes of the dialogs that say what they refuse. A spin box takes any whole number
// typed (its arrows stay within its range), and the dialog's OK says the first one outside
// its range, with the range, under the fields, and stays open with what was typed: no
// keystroke is dropped and no number clamped without a word.
#include <QSpinBox>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

namespace qdw {

class TRangeSpin : public QSpinBox {
  Q_OBJECT
 public:
  TRangeSpin(QWidget* parent, int32_t minimum, int32_t maximum);
  int32_t Lowest() const { return lowest_; }
  int32_t Highest() const { return highest_; }
  void stepBy(int steps) override;

 private:
  int32_t lowest_, highest_;
};

// A line edit of a dialog that takes a whole number from minimum to maximum, checked at
// OK as the spin boxes are.
void MarkNumberEdit(QLineEdit* edit, int32_t minimum, int32_t maximum);

// A red note for the dialog's layout, hidden until something is refused.
QLabel* MakeRefusalLabel(QWidget* parent);
// The first range spin box or marked line edit of `dialog` that holds no number its place
// takes is said in `note` and takes the focus with its text selected: false. True when
// every one does.
bool NumberFieldsFit(QWidget& dialog, QLabel& note);
// Says `why` in the note (shown), or hides it when empty.
void SayRefusal(QLabel& note, const std::string& why);

}  // namespace qdw
