#pragma once
// Bags for the command language: the container of the Kv foundation, with its failures
// turned into the run errors the commands report (1 + bag for a missing bag, 8 + bag +
// "/" + member + "/open", "/write" or "/close", 8 + bag when unpacking fails).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdw {

void AddFileToBag(std::string_view bagName, std::string_view fileName);
// Every file as one step: the bag is written anew once or stays as it was; `fresh` starts
// from an empty bag.
void AddFilesToBag(std::string_view bagName, const std::vector<std::string>& fileNames, bool fresh);
// A new bag of the entries (name, bytes), written whole in place of any of the name or not at all.
void WriteBag(std::string_view bagName, const std::vector<std::pair<std::string, std::string>>& entries);
// Every member is checked before anything is written; none may leave the working folder.
// Every member takes its name in one step, and with `removeBag` the bag goes in it. True
// when every member was unpacked.
bool UnpackBag(std::string_view bagName, bool removeBag = false);
// The run error of an unpacking (a bag or a cabinet) that failed.
void SetUnpackError(std::string_view archive);

}  // namespace qdw
