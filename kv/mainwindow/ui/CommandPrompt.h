#pragma once
// The command prompt: a command text typed by the user, with the run's earlier commands.
#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;

namespace kv {

class TKvForm5 : public QDialog {
  Q_OBJECT
 public:
  explicit TKvForm5(QWidget* parent = nullptr);
  QComboBox* ComboBox1() const { return ComboBox1_; }
  bool confirmed = false;

  void Button1Click();
  void Button3Click();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QComboBox* ComboBox1_ = nullptr;
};

// Shows the prompt on `text`; true when the user confirmed it (the text is then the command).
bool ShowCommandPrompt(const std::string& prompt, std::string& text);

}  // namespace kv
