#pragma once
// Files we write only to read back ourselves (a drawing or a picture handed to an editor)
// live in a folder of their own under the system's temporary folder, readable by this
// user alone: a file of the user's that bears the same name is never written over or
// deleted, and two programs at work in one folder never meet in each other's files.
#include <string>
#include <string_view>

namespace platform {

class ScratchFolder {
 public:
  ScratchFolder();   // made at once; Valid() says whether that worked
  ~ScratchFolder();  // takes the folder away with everything left in it
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Valid() const { return !native_.empty(); }
  // The program's name of `name` inside the folder; empty when the folder is not there.
  std::string File(std::string_view name) const;

 private:
  std::string native_, key_;
};

// What the user is shown for a file name: a file inside a scratch folder of this process
// by its own name alone (the folder means nothing to the user), any other name as it is.
std::string ShownFileName(std::string_view name);

}  // namespace platform
