// A back-end's manifest as the shared suites read it: which lines name an unsupported
// export, and which of a case's needs makes it skip.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyr/testing/backend_manifest.h"

namespace {

using vyr::testing::first_unsupported;
using vyr::testing::manifest_reasons;
using vyr::testing::read_export_list;
using vyr::testing::read_unsupported_manifest;
using vyr::testing::unsupported_message;

// Gives each test a scratch file of its own process. The path stays the same for every read within
// a test, so one test can write several manifests one after another, and the file is removed when
// the fixture goes.
class ManifestFile : public ::testing::Test {
 protected:
  ~ManifestFile() override { std::remove(path_.c_str()); }
  // Writes the text and reads it back as a manifest. The stream is a temporary that closes at the
  // end of its statement, so the text is on disk before the reader opens the file; a named stream
  // would still hold it buffered. Opening truncates, so a shorter case leaves no tail of the one
  // before.
  std::set<std::string> read(const std::string& text, bool* ok) {
    std::ofstream(path_) << text;
    return read_unsupported_manifest(path_, ok);
  }
  // The process id keeps test binaries running at the same time from overwriting each other's
  // manifest.
  std::string path_ = "/tmp/vyr_manifest_" + std::to_string(getpid()) + ".list";
};

// A line gives a name only if its first word is neither a comment nor a directive: "%family
// dbinit" and a line of blanks give none, while "  DB_a QO_SUCCESS" gives DB_a.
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
    // Starts false, so the true expected below has to come from the reader, even for a file that
    // lists nothing.
    bool ok = false;
    EXPECT_EQ(read(c.text, &ok), c.names);
    EXPECT_TRUE(ok);
  }
}

// The words after a '#' that ends an entry line say why the export is listed; a skip
// prints them, so they are kept whole and never mistaken for a name.
TEST_F(ManifestFile, AnEntrysReasonFollowsItsHashAndIsKept) {
  // Two sources feed a reason, the words after the first hash or, failing those, the code. "DB_d
  // -1008#" has an empty remark, so its code is used; "DB_c notrace" has neither, since the trace
  // mark is no code, and gets no entry in the map.
  struct Case {
    const char* what;
    const char* text;
    std::set<std::string> names;
    std::map<std::string, std::string> reasons;
  } cases[] = {
      {"a reason after the name", "DB_a  # not among this back-end's exports\n", {"DB_a"},
       {{"DB_a", "not among this back-end's exports"}}},
      {"a reason after the code and trace mark, blanks and a carriage return trimmed",
       "DB_a QO_FUNCTION_NOT_SUPPORTED notrace #\t the DBMS has no such commit \r\n", {"DB_a"},
       {{"DB_a", "the DBMS has no such commit"}}},
      {"a hash straight after the name", "DB_a# kept apart\n", {"DB_a"}, {{"DB_a", "kept apart"}}},
      {"a reason may hold a hash of its own", "DB_a # see #2 below\n", {"DB_a"}, {{"DB_a", "see #2 below"}}},
      {"an empty reason is none, a comment line is nobody's reason",
       "# DB_b # a comment\nDB_a #   \nDB_c\n", {"DB_a", "DB_c"}, {}},
      {"without a reason, the code an entry answers is its reason",
       "DB_a QO_FUNCTION_NOT_SUPPORTED notrace\nDB_b QO_SUCCESS\nDB_c notrace\nDB_d -1008#\n", {"DB_a", "DB_b", "DB_c", "DB_d"},
       {{"DB_a", "answered without the DBMS: QO_FUNCTION_NOT_SUPPORTED"},
        {"DB_b", "answered without the DBMS: QO_SUCCESS"},
        {"DB_d", "answered without the DBMS: -1008"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reasons are kept in a map that outlives the call, so it is emptied before each case;
    // otherwise DB_a's reason from one case could show up in the comparison of the next.
    manifest_reasons().clear();
    bool ok = false;
    EXPECT_EQ(read(c.text, &ok), c.names);
    EXPECT_EQ(manifest_reasons(), c.reasons);
  }
  // Left empty for the tests that follow in this process.
  manifest_reasons().clear();
}

// An entry that names its code is answered by the build itself; one without a code
// takes the generated "not available".
TEST_F(ManifestFile, AnEntrysOwnCodeIsKeptApartFromTheGeneratedAnswer) {
  vyr::testing::manifest_answers().clear();
  // Six entries, of which three carry a code. DB_c and DB_f have only a remark and DB_d only the
  // trace mark, so those three must be missing from the answers. The null flag shows that a caller
  // may decline to learn whether the file opened.
  read("DB_a QO_FUNCTION_NOT_SUPPORTED  # refused\nDB_b QO_SUCCESS notrace\nDB_c  # not built yet\nDB_d notrace\n"
       "DB_e -1008#\nDB_f# kept apart\n",
       nullptr);
  EXPECT_EQ(vyr::testing::manifest_answers(),
            (std::map<std::string, std::string>{{"DB_a", "QO_FUNCTION_NOT_SUPPORTED"}, {"DB_b", "QO_SUCCESS"},
                                                {"DB_e", "-1008"}}));
  vyr::testing::manifest_answers().clear();
  // The same read also filled the reasons, so both maps are emptied.
  manifest_reasons().clear();
}

TEST_F(ManifestFile, TheExportListLeavesTheManifestsReasonsAlone) {
  manifest_reasons().clear();
  read("DB_a # listed for a reason\n", nullptr);
  // The export list is written over the manifest at the same path. Its DB_a line carries a remark
  // too, which would replace "listed for a reason" if both readers recorded remarks.
  std::ofstream(path_) << "DB_a stream # a remark on the folder\nDB_b xml\n";
  EXPECT_EQ(read_export_list(path_), (std::set<std::string>{"DB_a", "DB_b"}));
  EXPECT_EQ(manifest_reasons(), (std::map<std::string, std::string>{{"DB_a", "listed for a reason"}}));
  manifest_reasons().clear();
}

TEST(ManifestNeeds, ASkipNamesTheReasonItsManifestGives) {
  // The reasons are passed in here, so this test needs neither a file nor the shared map.
  // DB_table_list is absent from it and gets the message without a colon and reason.
  const std::map<std::string, std::string> reasons = {{"DB_log_open", "not among this back-end's exports"}};
  EXPECT_EQ(unsupported_message("DB_log_open", reasons),
            "DB_log_open is unsupported on this back-end (its manifest: not among this back-end's exports)");
  EXPECT_EQ(unsupported_message("DB_table_list", reasons), "DB_table_list is unsupported on this back-end (its manifest)");
}

TEST_F(ManifestFile, AMissingFileIsToldApartFromAnEmptyOne) {
  // Starts true, so only the failed open can turn it false; the empty file then has to turn it
  // back.
  bool ok = true;
  EXPECT_TRUE(read_unsupported_manifest(path_ + ".absent", &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(read("", &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(ManifestNeeds, TheFirstNeedTheManifestListsDecides) {
  // The set sorts DB_log_open before DB_table_list, as the third case's needs do, and
  // DB_trans_user_start is passed over because the manifest lacks it. An empty answer means that
  // nothing makes the case skip.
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
