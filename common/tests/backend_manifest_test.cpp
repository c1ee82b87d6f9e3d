// A back-end's manifest as the shared suites read it: which lines name an unsupported
// export, and which of a case's needs makes it skip.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/testing/backend_manifest.h"

namespace {

using vyr::testing::first_unsupported;
using vyr::testing::read_unsupported_manifest;

class ManifestFile : public ::testing::Test {
 protected:
  ~ManifestFile() override { std::remove(path_.c_str()); }
  std::set<std::string> read(const std::string& text, bool* ok) {
    std::ofstream(path_) << text;
    return read_unsupported_manifest(path_, ok);
  }
  std::string path_ = "/tmp/vyr_manifest_" + std::to_string(getpid()) + ".list";
};

TEST_F(ManifestFile, NamesAreTheFirstWordOfEntryLines) {
  struct Case {
    const char* what;
    const char* text;
    std::set<std::string> names;
  } cases[] = {
      {"a name alone", "DB_table_list\n", {"DB_table_list"}},
      {"a name with its code and trace mark", "DB_stream_get_archive_time QO_SUCCESS notrace\n",
       {"DB_stream_get_archive_time"}},
      {"comments, directives and blank lines",
       "# exports answered without the DBMS\n%include vyr/light/cli.h\n\n%family dbinit\n   \nDB_a\n", {"DB_a"}},
      {"leading blanks and a last line without its end", "  DB_a QO_SUCCESS\nDB_b", {"DB_a", "DB_b"}},
      {"a carriage return stays out of the name", "DB_a\r\nDB_b QO_SUCCESS\r\n", {"DB_a", "DB_b"}},
      {"nothing listed", "# none\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    EXPECT_EQ(read(c.text, &ok), c.names);
    EXPECT_TRUE(ok);
  }
}

TEST_F(ManifestFile, AMissingFileIsToldApartFromAnEmptyOne) {
  bool ok = true;
  EXPECT_TRUE(read_unsupported_manifest(path_ + ".absent", &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(read("", &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(ManifestNeeds, TheFirstNeedTheManifestListsDecides) {
  const std::set<std::string> manifest = {"DB_table_list", "DB_log_open"};
  struct Case {
    std::vector<std::string> needs;
    std::string skipped_for;
  } cases[] = {
      {{}, ""},
      {{"DB_trans_user_start"}, ""},
      {{"DB_trans_user_start", "DB_log_open", "DB_table_list"}, "DB_log_open"},
      {{"DB_table_lis"}, ""},  // names match whole
  };
  for (const Case& c : cases) EXPECT_EQ(first_unsupported(manifest, c.needs), c.skipped_for);
}

}  // namespace
