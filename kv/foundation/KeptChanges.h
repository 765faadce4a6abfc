#pragma once
// Changes an editor holds when the program is ended from outside (a termination signal):
// nobody may be there to answer "Save it?", and the end must not wait for an answer.
#include <functional>
#include <string>

namespace kv {

// True while the program ends that way (platform::EndingOnTermination).
bool EndingUnasked();

// Writes the changes of `document` (empty: never named) with `write` into a copy beside it,
// never over it nor over another file, and says on the standard error stream where they
// are, or why they could not be kept. False when no copy was written.
bool KeepChangesAside(const std::string& document, const std::string& noname,
                      const std::function<bool(const std::string& copy)>& write);

// While one lives, a document in a scratch folder (a scene object's picture, drawing or
// text handed to an editor) is kept in the working folder under `what`, the name that
// says what it is: the scratch folder goes with the program.
class KeptChangesName {
 public:
  explicit KeptChangesName(std::string what);
  ~KeptChangesName();
  KeptChangesName(const KeptChangesName&) = delete;
  KeptChangesName& operator=(const KeptChangesName&) = delete;

 private:
  std::string outer_;
};

}  // namespace kv
