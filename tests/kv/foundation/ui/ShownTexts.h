#pragma once
// What a person reads in a window, and whether a text stands as it does in English: the
// walks through the shipped menus note each window's texts in English and fail for those
// a Bulgarian window shows unchanged.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cctype>
#include <string>
#include <vector>

#include "platform/qt/QtText.h"

namespace kvtest {

// A caption as read, without its mnemonic marks.
inline std::string ReadText(const QString& s) { return platform::FromQString(QString(s).remove('&')); }

// Texts that stay as they are in every language, each with its reason.
inline constexpr const char* kSameInBothLanguages[] = {
    "mm", "m", "km",                                        // unit symbols
    "avi", "gif",                                           // file formats
    "Velka Vector Editor", "Kv", "Made by the Velka team",  // the product's and maker's names
    "noname",                                               // a new collection's name, its file's name too
    "KvFirstShip",                                          // a shipped collection's name, its file's name too
    "Aa",                                                   // the font editor's sample glyphs
};

// A text a Bulgarian window must not show as it stands in English: a word with a small
// letter (names such as "HPGL" or "IGES", numbers and file names stay as they are).
inline bool IsEnglishText(const std::string& s) {
  for (const char* same : kSameInBothLanguages)
    if (s == same) return false;
  if (s.find(' ') == std::string::npos && (s.find('.') != std::string::npos || s.find('/') != std::string::npos))
    return false;
  if (s.find("://") != std::string::npos) return false;
  std::string word;
  const auto english = [&word] {
    bool small = false;
    for (const char c : word) small = small || std::islower(static_cast<unsigned char>(c));
    bool same = false;
    for (const char* w : kSameInBothLanguages) same = same || word == w;
    return word.size() >= 2 && small && !same;
  };
  for (const char c : s + ' ') {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (english()) return true;
    word.clear();
  }
  return false;
}

// The caption, labels, buttons and group titles of a window as a person reads them.
inline std::vector<std::string> ShownTexts(const QWidget& w) {
  std::vector<std::string> texts{ReadText(w.windowTitle())};
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l->isVisibleTo(&w)) texts.push_back(ReadText(l->text()));
  for (const QAbstractButton* b : w.findChildren<QAbstractButton*>())
    if (b->isVisibleTo(&w)) texts.push_back(ReadText(b->text()));
  for (const QGroupBox* g : w.findChildren<QGroupBox*>())
    if (g->isVisibleTo(&w)) texts.push_back(ReadText(g->title()));
  return texts;
}

}  // namespace kvtest
