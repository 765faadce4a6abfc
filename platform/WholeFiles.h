#pragma once
// Roads that take a file whole, as a plain file: a copy, an archive, a pack, a transfer to a
// peer, a move to another file system. Any such file may be a table that another program
// sorts this moment, or one a killed writer left half rewritten; these roads read it as one
// state and keep its journal's promise, as the table commands do.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RecordFile.h"

namespace platform {

// Opens `file` (`name` through ResolvePath) to be read whole, as it stands at one moment: a
// journal a killed writer left is put back first, and no program's operation on the file (a
// sort, rows moved, a block filled, a column change) comes in until the handle closes; one at
// work is waited for as long as a hold is (RecordFile::HoldReads). A table whose half-done
// write cannot be put back (a read-only mount, a file this user may not write) is refused
// with the reason and the journal in the way, never read. False with the handle's result; a
// handle that opened and could not be held stays open until the caller closes it.
bool OpenToReadWhole(RecordFile& file, std::string_view name);
bool OpenToReadWholeNative(RecordFile& file, const std::string& nativePath);

// A name by which a library that opens files itself reaches the very file `file` holds open,
// whatever is put under its own name meanwhile.
std::string OpenFileName(const RecordFile& file);

// Files moved to another file system (native `from`, `to` each) as one step, as a column
// change replaces a table's two files: each is read whole (OpenToReadWhole) into a copy beside
// its target, and the copies take their names and the sources go in one noted step
// (CommitGroup), so that killed at any point the next opener finds every file under its old
// name or every one under its new name, never a copy left behind. A target that is there is
// never replaced. 0 or the I/O result, `failed` the native path it is about.
int MoveFilesAcross(const std::vector<std::pair<std::string, std::string>>& moves, std::string& failed);

}  // namespace platform
