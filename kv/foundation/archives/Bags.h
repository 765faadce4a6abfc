#pragma once
// Bags: plain, uncompressed containers that carry several files as one (file type 23).
// A bag is an int32 member count followed by the members, each an int32 size (name
// length + 1 + data length), the name as a length-prefixed string and the bytes.
// Failures become the current error (40: the bag cannot be opened, 41: anything else).
// A bag is never changed in place: an added member goes into a copy built beside it,
// renamed over it only when whole. Names read from a bag are untrusted: a member that
// would land outside the working folder is refused and nothing of the bag is unpacked,
// as is one that would land on an open base (error 74).
#include <string>
#include <string_view>
#include <vector>

namespace kv {

constexpr size_t kBagCopyBlock = 65000;

bool NewBag(std::string_view bagName);
bool AddToBag(std::string_view bagName, std::string_view memberName);
// Every file named, added as one step: the bag is written anew once, or stays as it was.
// `fresh` starts from an empty bag, whether or not one is there. `failedMember` is the
// member a failure is about, `failedIo` the I/O result of a failed write of the bag.
bool AddFilesToBag(std::string_view bagName, const std::vector<std::string>& memberNames, bool fresh,
                   std::string* failedMember = nullptr, int* failedIo = nullptr);
// The same with the member's bytes given instead of read from a file of its name.
bool AddBytesToBag(std::string_view bagName, std::string_view memberName, std::string_view data);
// The member whose write failed, and the I/O result, for a caller that reports it itself.
struct BagWriteFailure {
  std::string file;
  int io = 0;
};
// True when every member was written. A table's format and records in the bag take their
// names as one step; a write that fails before the names are given leaves every target as
// it was.
bool ExtractBag(std::string_view bagName, BagWriteFailure* failure = nullptr);
// Unpacks and then deletes the bag; a bag that was not completely unpacked is kept.
bool ExtractBagAndDelete(std::string_view bagName);
void EnsureDirectoriesFor(std::string_view fileName);

// Native path a stored member name is unpacked to, below the working folder; empty
// when the name would leave it.
std::string BagMemberTarget(std::string_view storedName);

}  // namespace kv
