/*
 * Works the security dialog through its own buttons and checks what it writes back to the caller's
 * SecurityBlock. Modal dialogs nest here: the main form opens the user dialog, which may raise a
 * message box. For each level a handler is queued with OnModal before the click that opens it,
 * because that click returns only after the dialog has closed. Edits to the users and the mode
 * reach the block through OK, while Cancel drops them.
 */
#include "kv/communicator/ui/SecurityDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "kv/communicator/AccessList.h"

namespace kv::communicator {
namespace {

// Runs `act` on the next modal dialog of type D.
template <typename D>
void OnModal(std::function<void(D*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // The cast filters by type, so handlers for different dialogs can wait at the same time; each
    // one skips the modal windows that are not its own.
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(10);
}

void Click(QWidget* w, const char* name) { QTest::mouseClick(w->findChild<QPushButton*>(name), Qt::LeftButton); }

// Adds a nick and key through "Добави"; a message box the add raises is answered and kept.
void AddUser(TKvNetSecurityForm* f, const char* nick, const char* key, std::string* message = nullptr) {
  OnModal<TKvNSUserDlg>([=](TKvNSUserDlg* d) {
    d->findChild<QLineEdit*>("NickEdit")->setText(nick);
    d->findChild<QLineEdit*>("KeyEdit")->setText(key);
    // Queued from inside the user dialog, just before its OK is clicked, since the box opens
    // during that click. The pointer is captured by value and must outlive the box.
    if (message)
      OnModal<QMessageBox>([=](QMessageBox* box) {
        *message = box->text().toStdString();
        box->accept();
      });
    Click(d, "OkBtn");
  });
  Click(f, "AddBtn");
}

TEST(TKvNetSecurityForm, UsersAreAddedChangedAndDeletedAndOnlyOkWritesTheBlock) {
  SecurityBlock block;
  SetDefaultSecurity(block);
  std::string duplicate;
  std::vector<std::string> lines;
  OnModal<TKvNetSecurityForm>([&](TKvNetSecurityForm* f) {
    AddUser(f, "ann", "key1");
    AddUser(f, "bob", "key2");
    // Differs from "ann" in case alone and is refused, so nicks are compared without regard to
    // case. The list stays at two users and row 1 is still bob.
    AddUser(f, "ANN", "key3", &duplicate);
    auto* list = f->findChild<QListWidget*>("UserList");
    list->setCurrentRow(1);
    OnModal<TKvNSUserDlg>([](TKvNSUserDlg* d) {
      EXPECT_EQ(d->windowTitle(), "Промяна на пълномощник");
      d->findChild<QLineEdit*>("KeyEdit")->setText("key9");
      Click(d, "OkBtn");
    });
    Click(f, "ChangeBtn");
    // The rows are copied before the delete, so they show both users and bob's new key.
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    // With ann in row 0 deleted, bob moves up and becomes entries[0] of the written block.
    list->setCurrentRow(0);
    Click(f, "DeleteBtn");
    f->findChild<QRadioButton*>("Mode1")->setChecked(true);
    Click(f, "OkBtn");
  });
  ASSERT_TRUE(ExecuteSecurityDialog(block));
  EXPECT_EQ(duplicate, "Този ник \"ANN\" вече е записан, не може да се добави");
  EXPECT_EQ(lines, (std::vector<std::string>{"ann          key1       ", "bob          key9       "}));
  EXPECT_EQ(block.mode, 1);
  ASSERT_EQ(block.count, 1);
  EXPECT_EQ(block.entries[0].nick, "bob");
  EXPECT_EQ(block.entries[0].key, "key9");

  // Cancel keeps the block as it was.
  OnModal<TKvNetSecurityForm>([](TKvNetSecurityForm* f) {
    Click(f, "DeleteBtn");  // nothing selected: nothing happens
    f->findChild<QRadioButton*>("Mode2")->setChecked(true);
    Click(f, "CancelBtn");
  });
  EXPECT_FALSE(ExecuteSecurityDialog(block));
  EXPECT_EQ(block.mode, 1);
  EXPECT_EQ(block.count, 1);
}

}  // namespace
}  // namespace kv::communicator
