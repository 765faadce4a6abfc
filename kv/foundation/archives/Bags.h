#pragma once
// Bags: plain, uncompressed containers that carry several files as one (file type 23).
// A bag is an int32 member count followed by the members, each an int32 size (name
// length + 1 + data length), the name as a length-prefixed string and the bytes.
// Failures become the current error (40: the bag cannot be opened, 260: the bag is
// damaged or cut short, 261: a member's name is unsafe, a file's name and reason else).
// A bag is never changed in place: an added member goes into a copy built beside it,
// renamed over it only when whole. Names read from a bag are untrusted: a member that
// would land outside the working folder is refused and nothing of the bag is unpacked,
// as is one that would land on an open base (error 74).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

constexpr size_t kBagCopyBlock = 65000;

bool NewBag(std::string_view bagName);
// What is wrong with a bag itself, beside the I/O results of files.
enum class BagFault { kNone, kDamaged, kUnsafeName };
// What a failed add is about, for a caller that reports it itself.
struct BagAddFailure {
  std::string member;
  std::string step;  // "/open" (the member), "/write" or "/close" (the bag)
  int io = 0;        // the I/O result of the member's open or of the bag's write, 0 none
  BagFault fault = BagFault::kNone;
};
// A member that cannot be opened is said with its name and the system's reason.
bool AddToBag(std::string_view bagName, std::string_view memberName, BagAddFailure* failure = nullptr);
// Every file named, added as one step: the bag is written anew once, or stays as it was.
// `fresh` starts from an empty bag, whether or not one is there.
bool AddFilesToBag(std::string_view bagName, const std::vector<std::string>& memberNames, bool fresh,
                   BagAddFailure* failure = nullptr);
// A bag of the members given (name, bytes) written anew as one step, in place of any bag of
// the name; `failedIo` the I/O result of a failed write.
bool WriteBag(std::string_view bagName, const std::vector<std::pair<std::string, std::string>>& members,
              int* failedIo = nullptr);
// The member whose write failed, and the I/O result, for a caller that reports it itself.
struct BagWriteFailure {
  std::string file;  // the member's target; for an unsafe name, the name as stored
  int io = 0;
  BagFault fault = BagFault::kNone;
};
// True when every member was written. Every member takes its name in one step (a table's
// format and records never one without the other): a failure or a kill leaves every
// target as it was or every target written. `removeBag`: the bag goes in that same step.
bool ExtractBag(std::string_view bagName, BagWriteFailure* failure = nullptr, bool removeBag = false);
// Unpacks and deletes the bag as one step: the members and no bag, or the bag as it was.
bool ExtractBagAndDelete(std::string_view bagName, BagWriteFailure* failure = nullptr);
void EnsureDirectoriesFor(std::string_view fileName);

// Native path a stored member name is unpacked to, below the working folder; empty
// when the name would leave it.
std::string BagMemberTarget(std::string_view storedName);

}  // namespace kv
