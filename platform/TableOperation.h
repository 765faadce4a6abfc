#pragma once
// One operation over several files: tables written in place, files put in place of others
// or made anew, files removed. Killed at any write, or failed at one (a full disk, a
// file-size limit, an I/O error), all of them are as they were before it or all as after
// it, never some of each.
//
// While an operation lasts on a thread, the layer keeps every change it makes undoable:
// a table written in place is held from its first write to the operation's end and keeps
// its rewrite journal till then (RecordFile.h); a file put in place of another keeps the
// one it replaced under a hidden name beside it (".NAME.keepXXXXXX"); a new file, its
// name; a removed file goes to a hidden name. Each change is first noted, in the order
// made, in the operation's note (".opXXXXXX.grp" beside the first file it changed, locked
// by its writer while it lives), and every journal the operation writes, and one for
// every file it puts in place, names that note. The operation ends with a mark in its
// note; the files kept for going back go after it, and the note last.
//
// Whoever meets a journal that names a note whose writer is gone (an opener of any of the
// files, a hold, a reader, a sweep of a folder with such a note in it) settles the whole
// operation: marked ended, what was kept for going back goes; else every change goes back,
// last first, on every file of the operation. A file of it that another program holds
// meanwhile stops that: the opener refuses ("Device or resource busy") until the
// operation can be put back whole. A write of the operation that fails puts every change
// back at once, before the failure is told, and every later write of the operation fails
// the same way.
#include <string>

namespace platform {

class TableOperation {
 public:
  // Begins an operation, or joins the one under way on this thread.
  TableOperation();
  // Ends it as End(true) when End was not called.
  ~TableOperation();
  TableOperation(const TableOperation&) = delete;
  TableOperation& operator=(const TableOperation&) = delete;

  // The outermost ends the operation: with `keep`, what it changed stays; without, every
  // change goes back. 0, or the I/O result of a write that failed (everything is then as
  // it was before), `file` the first file the operation changed, which the failure is
  // said of. An inner one ends nothing and returns 0.
  int End(bool keep, std::string* file = nullptr);

 private:
  bool ended_ = false;
};

// The operation of one command of a program, for as long as it lives: what the command
// wrote stays (a write of it that failed has put all of it back already, and the command
// said so). `Program` tells whether the command has said a failure (static bool Failing())
// and says one of the end itself (static void SayFailedEnd(file, io), the file the first
// the operation changed).
template <class Program>
class CommandOperation {
 public:
  CommandOperation() = default;
  ~CommandOperation() {
    std::string file;
    if (const int io = operation_.End(true, &file); io != 0 && !Program::Failing()) Program::SayFailedEnd(file, io);
  }
  CommandOperation(const CommandOperation&) = delete;
  CommandOperation& operator=(const CommandOperation&) = delete;

 private:
  TableOperation operation_;
};

}  // namespace platform
