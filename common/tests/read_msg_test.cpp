/*
 * Checks that a message catalogue file is read into a MSG_CATALOG and its texts found by code, and
 * that the release record is filled. The fixture keeps one temporary home directory and one
 * catalogue per test: write() puts a file there, load() reads it and text() looks a code up, so a
 * test writes before it loads. The release test uses no catalogue and takes its texts from the
 * fake back-end instead.
 */
#include <vyr/common/read_msg.h>

#include "fake_backend.h"

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A home directory with one catalogue at locale/msg/<dir>/<lang>_error.msg.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/vyr_msg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
  }
  void TearDown() override {
    msg_catalog_free(&cat_);
    std::string cmd = "rm -rf '" + home_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void write(const std::string& dir, const std::string& lang, const std::string& body) {
    std::string d = home_ + "/locale/msg/" + dir;
    std::string cmd = "mkdir -p '" + d + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Binary mode keeps line ends as the test gave them. The unnamed stream closes at the end of
    // this statement, so the file is complete before load() opens it.
    std::ofstream(d + "/" + lang + "_error.msg", std::ios::binary) << body;
  }
  int load(const char* lang = "en", const char* dir = "UTF-8") {
    // A test may load several times into the same catalogue, so the previous texts are released
    // first.
    msg_catalog_free(&cat_);
    return read_message(home_.c_str(), lang, dir, &cat_, nullptr);
  }
  std::string text(int32_t code) {
    std::string s;
    EXPECT_TRUE(msg_catalog_text(&cat_, code, &s)) << code;
    return s;
  }
  std::string home_;
  MSG_CATALOG cat_{};
};

TEST_F(Catalogue, CrLfLinesContinuationsAndTheWarningPart) {
  write("UTF-8", "en",
        "#errors\r\nOK\r\nBad thing\r\n+more text\r\n leading blank ends it\r\n\r\n#WARNING MESSAGE\r\n"
        "Watch out\r\n+ and more\r\n");
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(cat_.error_count, 2);
  EXPECT_EQ(cat_.warning_count, 1);
  EXPECT_EQ(text(0), "OK");
  // The plus sign is dropped and the rest joined as it stands: "+more text" adds no blank, while
  // "+ and more" brings its own.
  EXPECT_EQ(text(-1), "Bad thingmore text");
  // Errors count down from 0 and warnings from -1000, so the first warning is -1000 and the second
  // would be -1001.
  EXPECT_EQ(text(-1000), "Watch out and more");
  std::string none;
  EXPECT_FALSE(msg_catalog_text(&cat_, -2, &none));
  EXPECT_FALSE(msg_catalog_text(&cat_, -1001, &none));
  EXPECT_FALSE(msg_catalog_text(&cat_, 5, &none));
}

TEST_F(Catalogue, TablesGrowPastTheirFirstBlock) {
  struct Case {
    int errors, warnings;
    bool marker;
  } cases[] = {{501, 25, true}, {30, 0, false}, {0, 0, false}};
  for (const auto& c : cases) {
    std::string body = "# catalogue\n";
    for (int i = 0; i < c.errors; ++i) body += "error " + std::to_string(i) + "\n";
    if (c.marker) body += "# WARNING MESSAGE follow\n";
    for (int i = 0; i < c.warnings; ++i) body += "warning " + std::to_string(i) + "\n";
    write("UTF-8", "en", body);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(cat_.error_count, c.errors);
    EXPECT_EQ(cat_.warning_count, c.warnings);
    if (c.errors) {
      EXPECT_EQ(text(-(c.errors - 1)), "error " + std::to_string(c.errors - 1));
    }
    if (c.warnings) {
      EXPECT_EQ(text(-1000 - (c.warnings - 1)), "warning " + std::to_string(c.warnings - 1));
    }
  }
}

TEST_F(Catalogue, WarningMarkerCountsOnlyInTheFirst80Characters) {
  // The marker text starts at character 102, after the number sign and 100 letters, so the line is
  // a plain comment and both lines below it are errors.
  write("UTF-8", "en", "#" + std::string(100, 'x') + "WARNING MESSAGE\nfirst\nsecond\n");
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(cat_.error_count, 2);
  EXPECT_EQ(cat_.warning_count, 0);
}

TEST_F(Catalogue, NamesThatWouldLeaveTheFolderAreRefused) {
  write("UTF-8", "en", "OK\n");
  // This file really exists where "../x/secret" would lead from the UTF-8 folder, so its refusal
  // cannot be put down to a missing file.
  write("x", "secret", "Secret\n");
  struct Case {
    const char* lang;
    const char* dir;
  } cases[] = {{"../x/secret", "UTF-8"}, {"en", "../x"}, {"en", "UTF-8/.."}, {"", "UTF-8"},
               {"en", nullptr},        {"en/", "UTF-8"}, {"en", "."}};
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.lang, c.dir), QO_NO_MESSAGE_CATALOGUE) << c.lang;
    EXPECT_EQ(cat_.text, nullptr);
  }
  EXPECT_EQ(load("secret", "x"), 0);  // the same file by plain names is fine
  EXPECT_EQ(load("de", "UTF-8"), QO_NO_MESSAGE_CATALOGUE);  // no such file
}

TEST(Release, RecordCarriesThisBuildAndTheBackendText) {
  // The back-end's release texts as a back-end would give them.
  fake_be_set("rev_date", "Wed Dec 16 2026");
  fake_be_set("rev_build", "Build 1");
  fake_be_set("revision", "10.3.1 test");
  RELEASE_RECORD r;
  // Filling the record with a non-zero pattern makes the zeros expected below prove that those
  // fields were written.
  std::memset(&r, 0x5a, sizeof r);
  ASSERT_EQ(MUB_get_release(&r), 0);
  EXPECT_EQ(r.major, 10);
  EXPECT_EQ(r.minor, 3);
  EXPECT_EQ(r.bugfix, 0);
  EXPECT_EQ(r.release, 103006);
  EXPECT_EQ(r.release_low, 0);
  EXPECT_EQ(std::u16string(r.desc), u"10.3.1 test");
}

}  // namespace
