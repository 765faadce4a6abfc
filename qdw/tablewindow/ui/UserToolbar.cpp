/*
 * Makes a fixed set of 24 tool buttons on first need and fills them one definition at a time, with
 * settings_.count as the next free slot. DefineToolbarButton writes each definition both to
 * settings_ and to the button, so KeepToolbarSettings can encode settings_ into the saved state
 * and RestoreUserToolbar can replay the decoded entries through that same method. Clearing hides
 * the buttons and empties the entries but keeps the widgets for reuse.
 */
#include "qdw/tablewindow/ui/UserToolbar.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

#include "platform/Paths.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/tablewindow/ui/MenuFill.h"

namespace qdw {

std::string ToolbarProgramName;

namespace {

bool ReadNumber(const std::string& text, int32_t& n) { return ReadIntegerText(TrimBlanks(text), n); }

}  // namespace

UserToolbar::UserToolbar(QWidget* parent) : QToolBar(parent) {
  setObjectName("ToolBar2");
  setMovable(false);
  setFont(platform::MakeFont("Arial", 8));
  ClearUserToolbar();
}

UserToolbar::~UserToolbar() = default;

// Asking for the buttons does not make them: the list is empty until MakeButtons has run.
std::vector<QWidget*> UserToolbar::MadeButtons() const {
  if (!made_) return {};
  return std::vector<QWidget*>(std::begin(buttons_), std::end(buttons_));
}

void UserToolbar::setVisible(bool visible) {
  if (visible) MakeButtons();
  QToolBar::setVisible(visible);
}

void UserToolbar::MakeButtons() {
  if (made_) return;
  // Set before the work, so that a call back into this class from madeButtons, for example through
  // Button(), returns at once.
  made_ = true;
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString("ToolButton%1").arg(i + 1));
    // A toolbar shows or hides a widget through the action that addWidget returns, not through the
    // widget itself. Actions are added in button order, so actions()[i] belongs to buttons_[i].
    addWidget(b)->setVisible(false);
    buttons_[i] = b;
    const int32_t number = i + 1;
    connect(b, &QToolButton::clicked, this, [this, number] {
      if (runButton) runButton(number);
    });
  }
  if (madeButtons) madeButtons();
}

void UserToolbar::ClearUserToolbar() {
  settings_.count = 0;
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The constructor calls this before any button exists; made_ then stops the loop before it
  // touches the null pointers.
  for (int i = 0; made_ && i < kButtons; ++i) {
    buttons_[i]->setText(QString());
    buttons_[i]->setToolTip(QString());
    buttons_[i]->setIcon(QIcon());
    buttons_[i]->setMenu(nullptr);
    buttons_[i]->setEnabled(true);
    actions()[i]->setVisible(false);
  }
  // The menus are freed after the loop has detached them from their buttons.
  for (auto& m : menus_) m.reset();
  for (auto& e : settings_.entries) e = UserButtonEntry{};
  changed = true;
}

void UserToolbar::DefineToolbarButton(const std::string& command, const std::string& hint, const std::string& picture,
                                      const std::string& caption, const std::string& key) {
  MakeButtons();
  changed = true;
  // In a control line the hint carries the control: "H30" makes all buttons 30 high now and later
  // ones too, and "N5" shows buttons 1 to 5 and hides the rest without changing the count.
  if (command == "*") {
    const std::string c = TrimBlanks(hint);
    int32_t n = 0;
    if (c == "0") {
      ClearUserToolbar();
      ToolbarProgramName.clear();
    } else if (c.size() > 1 && c[0] == 'H' && ReadNumber(c.substr(1), n)) {
      buttonHeight = n;
      for (QToolButton* b : buttons_) b->setFixedHeight(std::max(1, n));
    } else if (c.size() > 1 && c[0] == 'W' && ReadNumber(c.substr(1), n)) {
      buttonWidth = n;
    } else if (c == "L+" || c == "L-") {
      settings_.listStyle = c == "L+" ? 1 : 0;
      setToolButtonStyle(settings_.listStyle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    } else if (c == "I+" || c == "I-") {
      settings_.images = c == "I+" ? 1 : 0;
    } else if (c.size() > 1 && c[0] == 'N' && ReadNumber(c.substr(1), n)) {
      for (int i = 0; i < kButtons; ++i) actions()[i]->setVisible(i < n);
    }
    return;
  }
  // A 25th definition is dropped, which keeps i within 0 to 23.
  if (settings_.count >= kButtons) return;
  const int i = settings_.count++;
  QToolButton* b = buttons_[i];
  UserButtonEntry& e = settings_.entries[static_cast<size_t>(i)];
  e.command = ShortText(command);
  e.hint = ShortText(hint);
  e.picture = ShortText(picture);
  e.caption = caption.substr(0, 30);
  e.key = UpcaseCyrText(key).substr(0, 30);
  b->setText(platform::ToQString(e.caption));
  b->setToolTip(platform::ToQString(e.hint));
  b->setFixedHeight(std::max(1, buttonHeight));
  actions()[i]->setVisible(true);
  if (command == "|") {
    b->setText(QString());
    b->setFixedWidth(10);
    b->setEnabled(false);
  } else if (!command.empty() && command[0] == '&') {
    MenuNode root;
    // "&tools" reads the popup menu "tools". While an error is pending the slot stays taken, but
    // it gets no menu and is disabled below.
    ReadPopupMenuSection(TrimBlanks(std::string_view(command).substr(1)), root, PopupMenuCommands, 'U');
    if (!IsErrorPending()) {
      // setMenu does not take ownership, so menus_ keeps the menu alive for the button.
      menus_[i] = std::make_unique<QMenu>();
      FillMenu(menus_[i].get(), root, runPopupItem);
      b->setMenu(menus_[i].get());
      b->setPopupMode(QToolButton::InstantPopup);
    }
  }
  b->setEnabled(command != "|" && !IsErrorPending());
  if (!IsErrorPending() && settings_.images && IsFilePresent(picture)) {
    const QPixmap pix(QString::fromStdString(platform::ResolvePath(picture)));
    if (!pix.isNull()) b->setIcon(QIcon(pix));
  }
  // Only an empty name is filled, so a second program that adds buttons does not replace the
  // first.
  if (ProgramRunning && ToolbarProgramName.empty() && RunningProgram) ToolbarProgramName = RunningProgram->name;
  settings_.height = height();
}

void UserToolbar::KeepToolbarSettings() {
  settings_.height = height();
  EncodeUserToolbar(settings_, SavedState.gridSettings.data());
  Text256Set(SavedState.toolButtonCommand, ToolbarProgramName);
}

void UserToolbar::RestoreUserToolbar() {
  // Decoded into a copy first, since the clear and the replay both overwrite settings_.
  const UserToolbarSettings saved = DecodeUserToolbar(SavedState.gridSettings.data());
  ToolbarProgramName = Text256Get(SavedState.toolButtonCommand);
  ClearUserToolbar();
  // Must precede the replay: DefineToolbarButton loads a picture only when images are on.
  settings_.images = saved.images;
  settings_.listStyle = saved.listStyle;
  setToolButtonStyle(saved.listStyle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  for (int i = 0; i < saved.count && !IsErrorPending(); ++i) {
    const UserButtonEntry& e = saved.entries[static_cast<size_t>(i)];
    DefineToolbarButton(e.command, e.hint, e.picture, e.caption, e.key);
  }
}

}  // namespace qdw
