#pragma once
// What a person reads in a window, and whether a text stands as it does in English: the
// walks through the shipped menus and the Bulgarian roads fail for a Bulgarian window
// that shows one.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <cctype>
#include <string>
#include <vector>

#include "kv/foundation/FileTypes.h"
#include "platform/qt/QtText.h"

namespace kvtest {

// A caption as read, without its mnemonic marks.
inline std::string ReadText(const QString& s) { return platform::FromQString(QString(s).remove('&')); }

// Texts and words that stay as they are in every language, each with its reason.
inline constexpr const char* kSameInBothLanguages[] = {
    "mm", "m", "km", "ms",                                  // unit symbols
    "avi", "gif",                                           // file formats
    "Velka Vector Editor", "Kv",                            // the product's names
    "Windows",                                              // another system's name
    "guest",                                                // the communicator's first nick, guest and a number
    "noname",                                               // a new collection's name, its file's name too
    "KvFirstShip",                                          // a shipped collection's name, its file's name too
    "Aa",                                                   // the font editor's sample glyphs
    // The fields and formulas the surface prompts name: "Aa,Xx,Yy, Zz", "(angle,cx,cy)",
    // "ax*x+by*y+z*z=R*R", and the pyramid window's title "(G-Code utils)".
    "Bb", "Cc", "Gg", "Rr", "Ss", "Xx", "Yy", "Zz", "cx", "cy", "ax", "by", "Code", "utils",
    // Texts the program's description gives as they stand in every language: the about
    // boxes' titles, the program editor's "Compiled " and "Running..", the debugger's
    // "loc " and "Global ", the memory panels' "bl:", "sz:", "m:" and " aux:", the run
    // monitor's "lev:", "cash:", "sub:" and "var:", the run errors' " Line " and the
    // object dialog's "Size" button.
    "Main Editor", "Pixel Editor", "Text editor", "Compiled", "Running", "loc", "Global", "bl", "sz", "aux", "lev",
    "cash", "sub", "var", "Line", "Size",
};

// A text a Bulgarian window must not show as it stands in English: a word with a small
// letter (names such as "HPGL" or "IGES", numbers, file names and the extensions of a
// file pattern stay as they are).
inline bool IsEnglishText(const std::string& s) {
  for (const char* same : kSameInBothLanguages)
    if (s == same) return false;
  // A file dialog's type as the program's description names it: "Kv Chart files (*.KVC)",
  // "file of type 33 (*.TAP)", the pixel editor's "Bitmaps (*.BMP)".
  const size_t patterns = s.find(" (*.");
  if (patterns != std::string::npos && s.back() == ')') {
    const std::string type = s.substr(0, patterns);
    if (type == "Bitmaps") return false;
    for (int code = 1; code <= kv::kFileTypeCount; ++code)
      if (type == kv::FileTypeDescription(code)) return false;
  }
  // A path, an address or a file's name among the words: "(/tmp/BAD.PCC)", "KvMap.kvc".
  std::string rest;
  std::string token;
  for (const char c : s + ' ') {
    if (c != ' ') {
      token += c;
      continue;
    }
    bool name = token.find_first_of("/\\") != std::string::npos;
    for (size_t dot = token.find('.'); !name && dot != std::string::npos; dot = token.find('.', dot + 1))
      name = dot > 0 && dot + 1 < token.size() && std::isalnum(static_cast<unsigned char>(token[dot - 1])) &&
             std::isalnum(static_cast<unsigned char>(token[dot + 1]));
    if (!name) rest += token + ' ';
    token.clear();
  }
  std::string word;
  char before = ' ';  // what stands before the word
  const auto english = [&word, &before] {
    bool small = false;
    for (const char c : word) small = small || std::islower(static_cast<unsigned char>(c));
    bool same = false;
    for (const char* w : kSameInBothLanguages) same = same || word == w;
    return word.size() >= 2 && small && !same && before != '.';
  };
  char last = ' ';
  for (const char c : rest + ' ') {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (word.empty()) before = last;
      word += c;
      last = c;
      continue;
    }
    if (english()) return true;
    word.clear();
    last = c;
  }
  return false;
}

// Every text a person reads in a window, line by line: its caption, labels, buttons,
// group titles, the tips of its controls, the items of its lists to choose from and tabs,
// its read-only texts (a message window's), and its menus, shown or not.
inline std::vector<std::string> ShownTexts(const QWidget& w) {
  std::vector<std::string> texts;
  const auto note = [&texts](const QString& text) {
    if (text.isEmpty()) return;
    const QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    for (const QString& line : plain.split('\n')) texts.push_back(ReadText(line.trimmed()));
  };
  note(w.windowTitle());
  note(w.toolTip());
  for (const QWidget* c : w.findChildren<QWidget*>()) {
    if (!c->isVisibleTo(&w)) continue;
    note(c->toolTip());
    if (auto* l = qobject_cast<const QLabel*>(c)) note(l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) note(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(c)) note(g->title());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(c); e && e->isReadOnly()) note(e->toPlainText());
    if (auto* e = qobject_cast<const QTextEdit*>(c); e && e->isReadOnly()) note(e->toPlainText());
    if (auto* box = qobject_cast<const QComboBox*>(c))
      for (int i = 0; i < box->count(); ++i) note(box->itemText(i));
    if (auto* tabs = qobject_cast<const QTabBar*>(c))
      for (int i = 0; i < tabs->count(); ++i) note(tabs->tabText(i));
  }
  for (const QAction* a : w.findChildren<QAction*>())
    if (!a->isSeparator()) note(a->text());
  return texts;
}

}  // namespace kvtest
