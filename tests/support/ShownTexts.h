#pragma once
// What a person reads in a window of either program, line by line, and the words of it
// that a Bulgarian window may not show (tests/support/LatinWords.h). Qt tests only.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QString>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/QtText.h"
#include "tests/support/LatinWords.h"

namespace testsupport {

// A caption as read, without its mnemonic marks.
inline std::string ReadText(const QString& s) { return platform::FromQString(QString(s).remove('&')); }

// Views that show the person's own data (a table's cells), left out of what is read.
using PersonsData = std::function<bool(const QWidget&)>;

// Every text a person reads in a window: its caption and tip; the labels, buttons, group
// titles, tips, status lines, read-only texts and read-only fields of its visible
// controls; the items of its lists, tables, trees and tabs with their headings; and its
// menus, shown or not.
inline std::vector<std::string> ShownTexts(const QWidget& w, const PersonsData& personsData = {}) {
  std::vector<std::string> texts;
  const auto note = [&texts](const QString& text) {
    if (text.isEmpty()) return;
    const QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    for (const QString& line : plain.split('\n')) texts.push_back(ReadText(line.trimmed()));
  };
  // A list of files and folders: their names are the person's (kinds, sizes and dates are read).
  const auto listsFiles = [](const QAbstractItemModel* m) {
    while (auto* p = qobject_cast<const QAbstractProxyModel*>(m)) m = p->sourceModel();
    return qobject_cast<const QFileSystemModel*>(m) != nullptr;
  };
  const auto noteModel = [&note, &listsFiles](const QAbstractItemModel* m, const QModelIndex& parent, int depth,
                                              const auto& self) -> void {
    if (!m || depth > 3) return;
    const bool files = listsFiles(m);
    const int rows = std::min(m->rowCount(parent), 300);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < m->columnCount(parent); ++c) {
        const QModelIndex i = m->index(r, c, parent);
        if (files && c == 0) continue;
        note(i.data(Qt::DisplayRole).toString());
        note(i.data(Qt::ToolTipRole).toString());
        if (c == 0 && m->hasChildren(i)) self(m, i, depth + 1, self);
      }
  };
  note(w.windowTitle());
  note(w.toolTip());
  for (const QWidget* c : w.findChildren<QWidget*>()) {
    if (!c->isVisibleTo(&w)) continue;
    note(c->toolTip());
    if (auto* l = qobject_cast<const QLabel*>(c)) note(l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) note(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(c)) note(g->title());
    if (auto* s = qobject_cast<const QStatusBar*>(c)) note(s->currentMessage());
    if (auto* e = qobject_cast<const QLineEdit*>(c); e && e->isReadOnly()) note(e->text());
    if (auto* e = qobject_cast<const QLineEdit*>(c)) note(e->placeholderText());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(c); e && e->isReadOnly()) note(e->toPlainText());
    if (auto* e = qobject_cast<const QTextEdit*>(c); e && e->isReadOnly()) note(e->toPlainText());
    if (auto* box = qobject_cast<const QComboBox*>(c))
      for (int i = 0; i < box->count(); ++i) note(box->itemText(i));
    if (auto* tabs = qobject_cast<const QTabBar*>(c))
      for (int i = 0; i < tabs->count(); ++i) note(tabs->tabText(i));
    if (auto* h = qobject_cast<const QHeaderView*>(c); h && h->model())
      for (int i = 0; i < h->count(); ++i)
        note(h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString());
    // The file dialog's places are the person's folders, by their names.
    if (auto* v = qobject_cast<const QAbstractItemView*>(c);
        v && !qobject_cast<const QHeaderView*>(c) && c->objectName() != "sidebar" && !(personsData && personsData(*v)))
      noteModel(v->model(), v->rootIndex(), 0, noteModel);
  }
  for (const QAction* a : w.findChildren<QAction*>())
    if (!a->isSeparator()) note(a->text());
  return texts;
}

// "text: word" for every word of the window's texts that a Bulgarian window may not show.
inline std::vector<std::string> ForeignWordsShown(const QWidget& w, const ReadBackWords& readBack = {},
                                                  const PersonsData& personsData = {}) {
  std::vector<std::string> found;
  for (const std::string& t : ShownTexts(w, personsData))
    for (const std::string& word : ForeignWords(t, readBack)) found.push_back(t + ": " + word);
  return found;
}

}  // namespace testsupport
