/*
 * Exercises list_files and set_working_dir in a scratch folder. Listing must return every entry
 * that is not a folder, including hidden names and symlinks, and must return 1 for a missing path
 * or a plain file. Changing directory must land on the resolved path, or return 1 with a reason.
 */
#include "platform/dirlist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace dax {
namespace {

using TempDir = ScratchDir;

TEST(ListFiles, EveryEntryButFoldersHiddenOnesIncluded) {
  TempDir d;
  d.file("a.jpg");
  d.file(".hidden");
  d.file("with space & \\ backslash");
  ASSERT_EQ(mkdir((d.path + "/sub.jpg").c_str(), 0755), 0);
  // A link to a folder is left out just as the folder is, while links to a file and a dangling
  // link are listed.
  ASSERT_EQ(symlink((d.path + "/sub.jpg").c_str(), (d.path + "/to_folder").c_str()), 0);
  ASSERT_EQ(symlink((d.path + "/a.jpg").c_str(), (d.path + "/to_file").c_str()), 0);
  ASSERT_EQ(symlink((d.path + "/gone").c_str(), (d.path + "/dangling").c_str()), 0);
  std::vector<std::string> names;
  ASSERT_EQ(list_files(d.path.c_str(), &names), 0);
  // The listing order is not part of the contract, so it is sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.jpg", "dangling", "to_file",
                                             "with space & \\ backslash"}));
}

TEST(ListFiles, EmptyAndMissingFolders) {
  TempDir d;
  std::vector<std::string> names;
  EXPECT_EQ(list_files(d.path.c_str(), &names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(list_files((d.path + "/missing").c_str(), &names), 1);
  d.file("plain");
  EXPECT_EQ(list_files((d.path + "/plain").c_str(), &names), 1);  // not a folder
}

TEST(SetWorkingDir, ChangesOrGivesTheReason) {
  TempDir d;
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  EXPECT_EQ(set_working_dir((d.path + "/").c_str()), 0);
  char now[4096];
  ASSERT_TRUE(getcwd(now, sizeof now));
  char real[4096];
  // getcwd reports the resolved path, so the scratch path is resolved the same way before
  // comparing.
  ASSERT_TRUE(realpath(d.path.c_str(), real));
  EXPECT_STREQ(now, real);
  std::string reason;
  EXPECT_EQ(set_working_dir("", &reason), 1);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(set_working_dir((d.path + "/missing").c_str(), &reason), 1);
  // Puts the old directory back so later tests run where they started.
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
}  // namespace dax
