#pragma once
// The page every program of the machine shares for one file (RecordFile.h, FileMark): its
// change mark, the words by which waiters and writers tell each other what they do, and
// where its rewrite journal lies when the file has names in several folders. A page is
// a file of its own in one place of the machine (/dev/shm, else /tmp), named by the
// file's device and inode, so that every program that reaches the file finds it whatever
// its login, environment or name of the file; as a database's shared-memory file keeps
// the database's own permissions, the page may be written by exactly those who may write
// the file. Inside the platform layer only.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/RecordFile.h"

namespace platform {

// The words of a page, at fixed places so that every build reads the same.
struct SharedPageWords {
  uint64_t mark;     // moved by every change of the file through the layer
  uint64_t waits;    // programs waiting to have the file whole: count (high 16 bits), end (ms)
  uint32_t call;     // moved by every such wait: the processes keeping write locks wait on it
  uint32_t spare;
  uint64_t writing;  // writes landing now through the system: count (high 16 bits), end (ms)
};
constexpr size_t kSharedPageBytes = 4096;
constexpr size_t kJournalNoteAt = 64;  // the journal's path, ended by a zero byte

// One file's page in this process, counted by its users.
struct SharedPage {
  FileIdentity id;
  char* at = nullptr;  // the page: shared when `shared`, else this process's own
  int fd = -1;
  int users = 0;
  bool shared = false;
  bool writable = false;
  // Why the page is not shared or not writable (a system error), and where it was looked for.
  int why = 0;
  std::string path;
  uint64_t idleTurn = 0;
  // Taken before this process was forked from its parent: its lock is the parent's too, so
  // this process never takes the page away.
  bool inherited = false;

  SharedPageWords& Words() const { return *reinterpret_cast<SharedPageWords*>(at); }
};

// The page of the file `id`, made when none stands yet and this process may write the file;
// `owner`: the file's owner, group and mode, which the page takes and by which a page
// another made is trusted. Where no shared page can be had: a page of this process's own,
// which says why, when one was to be made; else null.
SharedPage* TakeSharedPage(const FileIdentity& id, const FileOwner* owner, bool make = true);
void LeaveSharedPage(SharedPage* page);
// The page of `id` when one stands (no new one is made), trusted for moving its words
// only; null when none.
SharedPage* TakeStandingPage(const FileIdentity& id);

// The place of the pages ("/dev/shm/kvsuite-"), empty when the machine has none.
std::string SharedPagePrefix();

// A write through the system landing in the file of `page`: readers of the mapping read again.
void BeginSystemWrite(const SharedPage* page);
void EndSystemWrite(const SharedPage* page);

// Milliseconds of CLOCK_MONOTONIC, which every process of the machine shares.
uint64_t MachineMs();
// A count (high 16 bits) and an end (ms) in one word, heard while the end has not passed.
bool WordHeard(uint64_t word);
void AddToWord(std::atomic_ref<uint64_t> word, uint64_t endMs);
void TakeFromWord(std::atomic_ref<uint64_t> word);

}  // namespace platform
