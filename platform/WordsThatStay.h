#pragma once
// The words of Latin letters that a window of either program shows in its Bulgarian
// configuration: what a file, a peer or a program reads back, and names. Every other word
// a person reads is Bulgarian there. The README's list of what stays the same is this
// list, word for word.
//
// Besides these words, kept by their form and not listed:
// - names of files and folders and addresses: a word joined to others by a point or a
//   slash ("KvMap.kvc", "C:\DATA", "127.0.0.1") and a file pattern ("*.BSF");
// - a word joined to a digit: keys, codes and numbers ("F9", "8201", "UTF-8", "0000FF"),
//   and a colour's code of six hexadecimal digits ("FFFFFF");
// - a letter standing alone: axes, variables, columns, drives ("X", "C:"), or written in
//   both cases naming a field ("Xx"), and formulas ("ax*x+by*y=R*R");
// - the words a peer or a program reads back that the programs keep in tables of their
//   own: the network words of both programs with the fixed words of QdW's protocol lines
//   (qdw/network/protocol/NetProtocol.h) and the words of Kv's command and program
//   language, shown where a person reads a line as it was sent or written.
#include <string_view>

namespace platform {

struct WordThatStays {
  const char* word;
  const char* why;
};

inline constexpr WordThatStays kWordsThatStay[] = {
    {"Kv", "the program's name"},
    {"QdW", "the program's name"},
    {"QdLIB", "the library's name"},
    {"kv", "the command that starts Kv"},
    {"qdw", "the command that starts QdW"},
    {"Windows", "the system whose code page the files use: a name"},
    {"DOS", "the system whose code pages the conversions name: a name"},
    {"MIK", "the Bulgarian DOS code page's name, as iconv knows it"},
    {"BMP", "a file format's name, which is also its files' extension"},
    {"JPEG", "a file format's name"},
    {"GIF", "a file format's name, which is also its files' extension"},
    {"AVI", "a file format's name, which is also its files' extension"},
    {"EMF", "a file format's name, which is also its files' extension"},
    {"PDF", "a file format's name, which is also its files' extension"},
    {"VDL", "a document format's name, which is also its files' extension"},
    {"HPGL", "a file format's name"},
    {"IGES", "a file format's name"},
    {"HTML", "a file format's name"},
    {"dBASE", "a file format's name"},
    {"LZH", "an archive format's name, which is also its files' extension"},
    {"IP", "the network's addresses are named so in every language"},
    {"UDP", "a network protocol's name"},
    {"mm", "a unit's symbol, also written into charts' dimension texts"},
    {"cm", "a unit's symbol, as the rulers show it"},
    {"km", "a unit's symbol, as the rulers show it"},
    {"Ctrl", "a key's name, as the keyboard shows it"},
    {"Shift", "a key's name, as the keyboard shows it"},
    {"Alt", "a key's name, as the keyboard shows it"},
    {"Esc", "a key's name, as the keyboard shows it"},
    {"Enter", "a key's name, as the keyboard shows it"},
    {"Tab", "a key's name, as the keyboard shows it"},
    {"Home", "a key's name, as the keyboard shows it"},
    {"End", "a key's name, as the keyboard shows it"},
    {"PgUp", "a key's name, as the keyboard shows it"},
    {"PgDn", "a key's name, as the keyboard shows it"},
    {"WELCOME_E", "a table QdW ships, named so by the commands that open it"},
    {"WELCOME_L", "a table QdW ships, named so by the commands that open it"},
    {"QDWBLANK", "a table QdW ships, named so by the commands that open it"},
    {"Guest", "QdW's network client's nick until the person names one: a name its peers see"},
};

// Whether `word` (a run of Latin letters) is one of the words above.
constexpr bool IsWordThatStays(std::string_view word) {
  for (const WordThatStays& w : kWordsThatStay)
    if (word == w.word) return true;
  return false;
}

}  // namespace platform
