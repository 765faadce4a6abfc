// Every dialog of the chart and colour dialogs, filled in the Bulgarian configuration,
// shows no English word: a caption left to the form's own text would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <functional>
#include <memory>

#include "kv/chart/ui/GradientDlg.h"
#include "kv/chart/ui/LineAttrDlg.h"
#include "kv/chart/ui/OptionDlg.h"
#include "kv/chart/ui/ViewDlg.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "tests/kv/foundation/ShippedTexts.h"

using namespace kv;

namespace {

// The English words among the dialog's visible texts; units, the scope's "min"/"max"
// abbreviations and names of the data the dialog shows are not interface texts.
std::string EnglishWords(QWidget& dialog) {
  // Three or more Latin letters in a row count as a word, so Cyrillic text and two-letter units
  // never match.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  // Matches are compared whole and by case: "min" is let through, while "Min" or "minimum" would
  // be reported.
  static const QStringList neutral = {QStringLiteral("dmk"), QStringLiteral("min"), QStringLiteral("max"),
                                            QStringLiteral("Arial")};
  QStringList texts{dialog.windowTitle()};
  // isVisibleTo asks whether a widget would show if the dialog did. The dialogs here are never
  // shown, so isVisible would be false for every label and nothing would be checked.
  for (QLabel* l : dialog.findChildren<QLabel*>())
    if (l->isVisibleTo(&dialog)) texts << l->text();
  // The base class takes in push buttons, radio buttons and check boxes alike.
  for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
    if (b->isVisibleTo(&dialog)) texts << b->text();
  for (QGroupBox* g : dialog.findChildren<QGroupBox*>())
    if (g->isVisibleTo(&dialog)) texts << g->title();
  std::string found;
  for (const QString& t : texts) {
    for (auto it = word.globalMatch(t); it.hasNext();) {
      const QString w = it.next().captured();
      if (!neutral.contains(w)) found += w.toStdString() + " ";
    }
  }
  return found;
}

}  // namespace

TEST(DialogLanguages, BulgarianConfigurationLeavesNoEnglishCaption) {
  // The texts have to be in place before a dialog is built, since the captions are read straight
  // after building.
  kvtest::LoadShippedTexts(true);
  CreateColorSet();
  auto object = NewChartObject(kKindPoly);
  PlainTextOptions plain;
  plain.size = 12;
  PlateOptions plate;
  std::string font;
  GradientRec g;
  g.kind = 1;
  g.cosine = 1;
  uint8_t profile[10] = {};
  // The table holds builders, not dialogs, so each dialog is made in the loop and destroyed before
  // the next one. Several builders refer to the locals above, which must therefore outlive the
  // loop.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
      {"picker", [] { return BuildColorDialog("", 0, true); }},
      {"colour clipboard", [] { return BuildColorClipDialog(); }},
      {"line", [] { return BuildLineAttrDialog({}); }},
      {"channel", [] { return BuildChanelAttrDialog({}); }},
      {"equalizer", [&] { return BuildEqualizeDialog(profile, g); }},
      {"linear", [&] { return BuildLinearDialog(g); }},
      {"scale", [] { return BuildScaleDialog(5); }},
      {"reference point", [] { return BuildReperDialog({}); }},
      {"scope", [] { return BuildScopeDialog({}); }},
      {"vector text", [] { return BuildRunTextOptionsDialog({}, nullptr); }},
      {"vector text object", [&] { return BuildRunTextOptionsDialog({}, &font); }},
      {"plain text", [&] { return BuildPlainTextOptionsDialog(plain); }},
      {"plate", [&] { return BuildPlateOptionsDialog(plate); }},
  };
  for (const auto& [name, build] : dialogs) {
    auto d = build();
    EXPECT_EQ(EnglishWords(*d), "") << name;
  }
  // Built outside the table because one label shows data of the object and has to be cleared
  // before the check.
  auto o = BuildObjectDialog(*object);
  o->Label1->clear();  // the object's own description
  EXPECT_EQ(EnglishWords(*o), "") << "object";
  // The colour set and the texts are global, so both are released for the tests that follow.
  FreeColorSet();
  ClearInterfaceTexts();
}
