// The expression window: Enter calculates, the history keeps each expression once, and a
// result is handed back only when it belongs to the text shown.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/ui/KvExprWindow.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;

class ExprWindow : public LanguageTest {
 protected:
  void TearDown() override {
    delete owner_;
    ErrorWindowHook = nullptr;
    ExpressionStartText.clear();
    LanguageTest::TearDown();
  }
  // Typed keys go to the focused combo box, which owns its line edit's focus.
  static void Enter(TKvForm6& f, const char* text, Qt::Key key = Qt::Key_Return,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    f.ComboBox1->setEditText(text);
    QTest::keyClick(f.ComboBox1, key, modifiers);
  }
  void When(std::function<void(TKvForm6&)> act) { WhenModal<TKvForm6>(owner_, std::move(act)); }
  QObject* owner_ = new QObject;
};

TEST_F(ExprWindow, EnterCalculatesAndTheHistoryKeepsEachExpressionOnce) {
  static int errorWindows = 0;
  errorWindows = 0;
  ErrorWindowHook = [](const ErrorWindowContent&) { ++errorWindows; };
  QString shown, after, expression, keypad;
  int entries = 0;
  QStringList items;
  When([&](TKvForm6& f) {
    Enter(f, "2 + 3 * 4");
    shown = f.Label4->text();
    expression = f.Label3->text();
    Enter(f, "'a' + 'b'");
    Enter(f, "2 + 3 * 4");
    entries = f.ComboBox1->count();
    for (int i = 0; i < f.ComboBox1->count(); ++i) items << f.ComboBox1->itemText(i);
    ShotOf(f, "expression_window");
    Enter(f, "1 +");
    after = f.Label4->text();
    Enter(f, "6 / 4", Qt::Key_Enter, Qt::KeypadModifier);
    keypad = f.Label4->text();
    EXPECT_FALSE(f.Button3->isVisible()) << "no start text, nothing to hand back";
  });
  ShowExpressionWindow();
  EXPECT_EQ(shown, "14");
  EXPECT_EQ(expression, "2 + 3 * 4");
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(items, (QStringList{"2 + 3 * 4", "'a' + 'b'"}));
  EXPECT_EQ(errorWindows, 1) << "a failed calculation shows the error window";
  EXPECT_EQ(after, "14") << "and leaves the result as it was";
  EXPECT_EQ(keypad, "1.5") << "the keypad's Enter calculates too";
  EXPECT_FALSE(CurrentError.flag);
}

// A chain of operands calculates up to the limit its message names, and past it the
// message names the limit that stopped it: forty ones add up, forty-one are refused with
// "over 40"; a group in parentheses counts as one operand of the chain around it.
TEST_F(ExprWindow, TheMessageOfTooLongAChainNamesTheLimitApplied) {
  std::vector<std::string> said;
  ErrorWindowHook = [&said](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) said.push_back(l);
  };
  const auto ones = [](int n) {
    std::string s = "1";
    for (int i = 1; i < n; ++i) s += "+1";
    return s;
  };
  QString forty, grouped;
  When([&](TKvForm6& f) {
    Enter(f, ones(40).c_str());
    forty = f.Label4->text();
    Enter(f, ones(41).c_str());
    Enter(f, ("(" + ones(40) + ")+(" + ones(40) + ")").c_str());
    grouped = f.Label4->text();
  });
  ShowExpressionWindow();
  EXPECT_EQ(forty, "40");
  EXPECT_EQ(grouped, "80");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(GetErrorMessage(164)), std::string::npos) << said[0];
  EXPECT_NE(GetErrorMessage(164).find("over 40"), std::string::npos) << GetErrorMessage(164);
}

// A long expression and a long text result stay inside their labels, whole in the tip.
TEST_F(ExprWindow, LongExpressionsAndResultsAreShortenedNotCut) {
  const std::string word(60, 'x');
  const QString expression = QString("123456789 * 987654321 + 1000000 / 7 + 111111 * 222222 - 333333 / 444444");
  const QString text = QString::fromStdString("'" + word + "' + '" + word + "'");
  struct Seen {
    QString text, tip;
    bool fits = false;
  };
  std::vector<Seen> seen;
  const auto look = [&](QLabel* l) {
    seen.push_back({l->text(), l->toolTip(), l->fontMetrics().horizontalAdvance(l->text()) <= l->width()});
  };
  When([&](TKvForm6& f) {
    Enter(f, expression.toUtf8().constData());
    look(f.Label3);
    Enter(f, text.toUtf8().constData());
    look(f.Label4);
    Enter(f, "1 + 1");
    look(f.Label3);
  });
  ShowExpressionWindow();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].fits);
  EXPECT_TRUE(seen[0].text.contains(QChar(0x2026))) << seen[0].text.toStdString();
  EXPECT_EQ(seen[0].tip, expression);
  EXPECT_TRUE(seen[1].fits);
  EXPECT_EQ(seen[1].tip, QString::fromStdString("'" + word + word + "'"));
  EXPECT_EQ(seen[2].text, "1 + 1");
  EXPECT_EQ(seen[2].tip, "") << "a text that fits has no tip";
}

TEST_F(ExprWindow, AResultIsHandedBackOnlyWhenItBelongsToTheText) {
  std::string text = "6 * 7";
  TypedValue value;
  bool accepted = false;
  bool visible = false;
  When([&](TKvForm6& f) {
    visible = f.Button3->isVisible();
    EXPECT_EQ(f.Label4->text(), "42") << "calculated on show";
    f.ComboBox1->setEditText("6 * 8");
    WhenModal<QMessageBox>(owner_, [](QMessageBox& box) { EXPECT_EQ(box.text(), "not Calculated"); });
    f.Button3->click();
    EXPECT_TRUE(f.isVisible());
    Enter(f, "6 * 8");
    f.Button3->click();
  });
  RunExpressionForm(text, value, accepted, true);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(text, "6 * 8");
  EXPECT_EQ(value.kind, kValueNumber);
  EXPECT_EQ(value.number, 48);

  // The text editor's call takes nothing back.
  text = "INTERNAL_TEXTEDIT_NORETURN";
  SetValueText(value, "1 + 1");
  When([&](TKvForm6& f) {
    visible = f.Button3->isVisible();
    EXPECT_EQ(f.ComboBox1->currentText(), "1 + 1");
  });
  RunExpressionForm(text, value, accepted, false);
  EXPECT_FALSE(visible);
  EXPECT_FALSE(accepted);
}

// The calculator over a base a program made current: a cell of "*" is no number to
// compute with, and a function that fails by throwing ends only that calculation.
class ExprWindowOverBases : public ProgramFolderTest {
 protected:
  void TearDown() override {
    delete owner_;
    ProgramFolderTest::TearDown();
  }
  void When(std::function<void(TKvForm6&)> act) { WhenModal<TKvForm6>(owner_, std::move(act)); }
  QObject* owner_ = new QObject;
};

TEST_F(ExprWindowOverBases, ACellOfStarsOrAThrowingFunctionIsSaidAndTheWindowCalculatesOn) {
  WriteBaseFiles(dir_, "NARROW", {4}, {{"****"}, {"5"}});
  dir_.write("USE.KVP", "MODULE USE: TEXT;\rBEGIN\rTBASE('NARROW');\rRESULT 'ok';\rEND.\r");
  ASSERT_EQ(CompileAndRun("USE", ""), "ok");
  ShownWindows said;
  QStringList shown;
  When([&](TKvForm6& f) {
    for (const char* text : {"A2 + 1", "A1 + 1", "SCOPY('abc', 1E10, 1)", "2 * 3"}) {
      f.ComboBox1->setEditText(text);
      QTest::keyClick(f.ComboBox1, Qt::Key_Return);
      shown << f.Label4->text();
    }
  });
  ShowExpressionWindow();
  EXPECT_EQ(shown, (QStringList{"6", "6", "6", "6"})) << "a failed calculation leaves the result as it was";
  ASSERT_EQ(said.texts.size(), 2u);
  EXPECT_NE(said.texts[0].find(GetErrorMessage(163) + " NARROW.BSF(1, 1)"), std::string::npos) << said.texts[0];
  EXPECT_NE(said.texts[1].find(GetErrorMessage(31)), std::string::npos) << said.texts[1];
  EXPECT_FALSE(CurrentError.flag);
}

}  // namespace
}  // namespace kvtest
