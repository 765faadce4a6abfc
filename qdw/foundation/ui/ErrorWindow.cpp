/*
 * Shows lists of texts in a modal Qt window on behalf of the list routines.
 * InstallErrorListWindows registers an ErrorWindowView; its RunModal builds and fills a form, then
 * blocks until the user closes it, while Refill replaces the content of the form on screen. Both
 * work through shownForm, which is set only while a form runs modally. The form chooses its own
 * width from the longest line and leaves the user's agreement in AgreeFlag.
 */
#include "qdw/foundation/ui/ErrorWindow.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace qdw {

namespace {

// Not an owner: the unique_ptr in RunModal holds the form, so this is set back before that pointer
// goes out of scope.
TForm2* shownForm = nullptr;

class ErrorWindowView : public ErrorListView {
 public:
  void RunModal(const ErrorListContent& content) override {
    auto form = BuildErrorWindow(content, QApplication::activeWindow());
    // Another list can open while this one waits in exec, so the outer form is remembered and
    // becomes the shown one again when the inner closes.
    TForm2* outer = shownForm;
    shownForm = form.get();
    form->exec();
    shownForm = outer;
  }
  void Refill(const ErrorListContent& content) override {
    if (shownForm) shownForm->Fill(content);
  }
};

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Errors"));
  setSizeGripEnabled(true);
  Button1 = new QPushButton(QStringLiteral("close"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  ErrListBox = new QListWidget(this);
  ErrListBox->setObjectName(QStringLiteral("ErrListBox"));
  ErrListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  // Long messages wrap rather than end at the window's edge.
  ErrListBox->setWordWrap(true);
  ErrListBox->setTextElideMode(Qt::ElideNone);
  ErrListBox->setResizeMode(QListView::Adjust);
  ErrListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Label1 = new QLabel(QStringLiteral("Error list"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(QStringLiteral("mem:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->hide();  // the memory count is kept for debugging, never shown
  Button2 = new QPushButton(QStringLiteral("Agree"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(Label1);
  layout->addWidget(ErrListBox, 1);
  layout->addLayout(buttons);
  resize(380, 204);

  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::Fill(const ErrorListContent& content) {
  using platform::ToQString;
  // Before the captions are loaded the window keeps its own texts, never a blank button.
  const auto set = [](auto* w, const std::string& text) {
    if (!text.empty()) w->setText(ToQString(text));
  };
  if (!content.title.empty()) setWindowTitle(ToQString(content.title));
  Label1->setText(ToQString(content.heading));
  Label2->setText(ToQString(content.memoryLabel));
  set(Button1, content.closeCaption);
  set(Button2, content.agreeCaption);
  Button2->setVisible(content.agreeButton);
  ErrListBox->clear();
  int widest = 0;
  for (const auto& line : content.lines) {
    ErrListBox->addItem(ToQString(line));
    widest = std::max(widest, ErrListBox->fontMetrics().horizontalAdvance(ToQString(line)));
  }
  // As wide as the longest line, within most of the screen; what is longer wraps.
  const QScreen* s = screen();
  const int limit = s ? s->availableGeometry().width() * 4 / 5 : 800;
  // On a screen 1920 wide the limit is 1536, so a longest line of 500 gives 548 and one of 2000
  // gives 1536. The inner max keeps the upper bound from falling below 380 on a narrow screen,
  // which std::clamp does not allow.
  resize(std::clamp(widest + 48, 380, std::max(380, limit)), height());
}

// Both buttons end here and both accept, so the result of exec does not tell them apart. Only
// Button2 sets AgreeFlag; closing with Button1 leaves it as it was.
void TForm2::Button1Click() {
  if (sender() == Button2) AgreeFlag = 1;
  accept();
}

std::unique_ptr<TForm2> BuildErrorWindow(const ErrorListContent& content, QWidget* parent) {
  auto form = std::make_unique<TForm2>(parent);
  form->Fill(content);
  return form;
}

TForm2* ShownErrorWindow() { return shownForm; }

void InstallErrorListWindows() {
  // Static, so the registered pointer stays valid after this returns; a second call registers the
  // same object.
  static ErrorWindowView view;
  ErrorListWindows = &view;
}

}  // namespace qdw
