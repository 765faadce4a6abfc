/*
 * Takes file names from scratch folders, resolves them with ResolvePath and looks at the disk
 * while the folders live and again after they are destroyed. The paths are kept in strings
 * declared outside the inner scopes, so they can still be checked once the folder objects are
 * gone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/ScratchFolder.h"

namespace {

TEST(ScratchFolder, IsPrivateApartAndGoesWithAllItHolds) {
  std::string first, second, inside;
  {
    platform::ScratchFolder a, b;
    ASSERT_TRUE(a.Valid());
    ASSERT_TRUE(b.Valid());
    first = a.File("TEMP.KVC");
    second = b.File("TEMP.KVC");
    EXPECT_NE(first, second) << "two at once never share a file";
    inside = a.File("deeper/x.txt");
    // The subfolder is made here because an ofstream creates a file but not the folders above it.
    std::filesystem::create_directories(std::filesystem::path(platform::ResolvePath(inside)).parent_path());
    std::ofstream(platform::ResolvePath(first)) << "x";
    std::ofstream(platform::ResolvePath(inside)) << "y";
    struct stat st{};
    ASSERT_EQ(stat(std::filesystem::path(platform::ResolvePath(first)).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else may read or plant files there";
  }
  // Both destructors have run by now: one folder held a file and a filled subfolder, the other was
  // empty.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::ResolvePath(first)).parent_path()));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::ResolvePath(second)).parent_path()));
}

TEST(ScratchFolder, ItsFilesAreShownByTheirNameAlone) {
  std::string file;
  {
    platform::ScratchFolder s;
    ASSERT_TRUE(s.Valid());
    file = s.File("TEMPCHART.KVC");
    EXPECT_EQ(platform::ShownFileName(file), "TEMPCHART.KVC");
    // The editors name a file by how the resolver finds it again.
    std::string upper = file;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(platform::ShownFileName(upper), "TEMPCHART.KVC");
    EXPECT_EQ(platform::ShownFileName(s.File("sub/A.TXT")), s.File("sub/A.TXT")) << "only the folder itself";
  }
  // The same string was shortened while its folder lived, so the answer depends on which folders
  // exist now.
  EXPECT_EQ(platform::ShownFileName(file), file) << "a folder that is gone is nobody's scratch";
  for (const char* name : {"TEMPCHART.KVC", "DATA\\MAP.KVC", "/tmp/MAP.KVC", ""})
    EXPECT_EQ(platform::ShownFileName(name), name);
}

}  // namespace
