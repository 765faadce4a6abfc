#pragma once
// The data files of the bases open in the process, known by file identity (any name or
// case that reaches the file). No file command, unpacking or copy may delete, replace or
// move one away: the base's later writes would go to a file that is no longer there.
// Kept here, below the bases, so that the archive readers can ask too.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RecordFile.h"

namespace kv {

constexpr int32_t kErrOpenBase = 74;

// One entry per open base object; the same file opened twice is noted twice.
void NoteOpenBaseIdentity(const platform::FileIdentity& id);
void ForgetOpenBaseIdentity(const platform::FileIdentity& id);

// Whether the name reaches the data file of a base open in the process.
bool IsOpenBaseFile(std::string_view name);
// How many times a name was found to reach one: a caller that noted a file of its own
// tells by it whether a writer below it turned back from that file.
uint32_t OpenBaseFileHits();
// Error 74 with the name as it is on disk, and true, when the name reaches an open base.
bool RefuseOpenBaseFile(std::string_view name);
// The table file another program has open that the last unpacking refused to write
// (HeldElsewhere), for its caller to say in its own words; empty when none.
extern std::string HeldElsewhereRefused;
// True, with HeldElsewhereRefused set and the write's failure said ("open in another
// program", naming the table), when another program has the table of the native path open.
bool RefuseHeldElsewhere(const std::string& nativePath);
// Closes the bases a running program keeps open by name (KvBaseFile.h) on the file: every
// command that deletes, replaces or moves a file asks IsOpenBaseFile first.
extern void (*CloseKeptBasesHook)(const platform::FileIdentity& id);

}  // namespace kv
