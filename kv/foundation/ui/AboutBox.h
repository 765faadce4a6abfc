#pragma once
// TKvAboutBox: the small modal window naming the program or one of its parts, its build,
// its maker and web address. Kv opens it for itself and its parts (through
// AboutBoxHook), the cabinet transporter for itself; QdW shows its own variant.
#include <QDialog>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

namespace kv {

// The element ident the next box shows, and the browser its web label starts (a
// Windows name; the outside-program table says what runs for it here).
extern std::string AboutElementIdent;
extern std::string AboutBrowserPath;

constexpr char kAboutProductName[] = "Kv";
constexpr char kAboutMakerLine[] = "Made by the Velka team";
constexpr char kAboutMakerLineBulgarian[] = "Създадена от екипа на Велка";
constexpr char kAboutWebAddress[] = "https://velka.example/kv";

class TKvAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TKvAboutBox(QWidget* parent = nullptr);

  QLabel* ProductName;
  QLabel* Version;
  QLabel* MakerLabel;
  QLabel* weblabel;
  QLabel* Label1;    // element ident
  QLabel* Comments;  // QdW's build line; hidden in Kv
  QPushButton* OKButton;

  // The browser was found when the box was shown: the web label is then a link.
  bool BrowserAvailable() const { return browser_; }
  void weblabelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormShow();
  bool browser_ = false;
  std::string browserProgram_;
};

// "Build: " and the program's version (QCoreApplication::applicationVersion, which the
// program sets from its build); empty when it has none.
std::string GetBuildText();

// The boxes filled and not yet shown (for tests); the Show functions run them modally.
std::unique_ptr<TKvAboutBox> BuildAboutBox(std::string_view elementIdent);
std::unique_ptr<TKvAboutBox> BuildAboutBoxFor(std::string_view productName, std::string_view elementIdent,
                                              std::string_view versionText);
// QdW's variant: its own product and version texts, the build in the comments label, no
// element ident and no caption from the version text.
std::unique_ptr<TKvAboutBox> BuildQdwAboutBox(std::string_view productName, std::string_view versionText);

void ShowAboutBox(std::string_view elementIdent);
void ShowAboutBoxFor(std::string_view productName, std::string_view elementIdent, std::string_view versionText);
void ShowQdwAboutBox(std::string_view productName, std::string_view versionText);
// Lets the lower layers open the box through AboutBoxHook.
void InstallAboutBox();

}  // namespace kv
