/*
 * Checks how configuration files and the service name are read, using real files in a temporary
 * home directory. Each test writes its text under etc, reads it back through the C interface and
 * compares the settings or the error code. The read helper also checks that a failed read hands
 * back a null configuration.
 */
#include "vyr/core/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "vyr/errors.h"

namespace {

namespace fs = std::filesystem;

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyr_config_XXXXXX";
    // mkdtemp writes the final name into tmpl, so this has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    fs::create_directory(home_ / "etc");
  }
  void TearDown() override { fs::remove_all(home_); }
  std::string put(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the path is used. Binary mode keeps each \r\n as given.
    std::ofstream(home_ / "etc" / name, std::ios::binary) << text;
    return (home_ / "etc" / name).string();
  }
  std::map<std::string, std::string> read(const std::string& file, int32_t dbms, int32_t* rc) {
    // Starts from a pointer that is not valid, so a failing read has to overwrite it with null;
    // the calls below would otherwise use it.
    VYR_CONFIG* cfg = reinterpret_cast<VYR_CONFIG*>(1);
    *rc = read_configuration(&cfg, file.c_str(), dbms, 1);
    std::map<std::string, std::string> out;
    for (int32_t i = 0; i < vyr_config_count(cfg); ++i) out[vyr_config_name(cfg, i)] = vyr_config_value(cfg, i);
    if (*rc != 0) {
      EXPECT_EQ(cfg, nullptr);
    }
    vyr_config_free(cfg);
    return out;
  }
  fs::path home_;
};

TEST_F(ConfigFiles, DbmsSectionsOverrideGeneralSettings) {
  // Section names are matched without regard to case, as [oracle] shows, and blanks around a value
  // are dropped.
  const std::string file = put("pemvar.defs",
                               "# installation defaults\r\n"
                               "TEMP /var/tmp\r\n"
                               "MAXCONNECTIONS 64\n"
                               "[POSTGRESQL]\n"
                               "  MAXCONNECTIONS   48  \n"
                               "[oracle]\n"
                               "MAXCONNECTIONS 32\n"
                               "[ALL]\n"
                               "MAXCONNECTIONS 100\n"  // a general line after the section still loses
                               "MINBUFSIZE 65536\n");
  struct Case {
    int32_t dbms;
    std::string maxconn;
  };
  // DB2 has no section of its own and gets the general value. Of the two general lines the later
  // one wins, so it is 100 and not 64.
  for (const Case& c : {Case{VYR_DBMS_POSTGRESQL, "48"}, Case{VYR_DBMS_ORACLE, "32"}, Case{VYR_DBMS_DB2, "100"}}) {
    int32_t rc;
    auto got = read(file, c.dbms, &rc);
    ASSERT_EQ(rc, 0);
    // MAXCONNECTIONS is given four times but must show up as one entry, which with TEMP and
    // MINBUFSIZE makes three.
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got["TEMP"], "/var/tmp");
    EXPECT_EQ(got["MAXCONNECTIONS"], c.maxconn) << c.dbms;
    EXPECT_EQ(got["MINBUFSIZE"], "65536");
  }
  VYR_CONFIG* cfg = nullptr;
  ASSERT_EQ(read_configuration(&cfg, file.c_str(), VYR_DBMS_POSTGRESQL, 1), 0);
  EXPECT_STREQ(vyr_config_get(cfg, "maxconnections"), "48");
  EXPECT_EQ(vyr_config_get(cfg, "NONE"), nullptr);
  vyr_config_free(cfg);
}

TEST_F(ConfigFiles, MissingFileAndMalformedLines) {
  int32_t rc;
  read((home_ / "etc" / "none").string(), 0, &rc);
  EXPECT_EQ(rc, QO_FILE_OPEN_FAILED);
  // In order: a name without a value, a hyphen in a name, an unknown section and a section header
  // that is not closed.
  for (const char* text : {"TEMP\n", "BAD-NAME 1\n", "[MYSQL]\nA 1\n", "[POSTGRESQL\n"}) {
    read(put("bad.defs", text), VYR_DBMS_POSTGRESQL, &rc);
    EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE) << text;
  }
}

TEST_F(ConfigFiles, ServiceComesFromDbinitSetThenFromTheFile) {
  char service[64];
  const std::string home = home_.string();
  EXPECT_NE(Etc_service_get(home.c_str(), service, sizeof service), 0);  // none configured

  put("dbinit.vyr", "SERVICE vyr_svc1\n");
  ASSERT_EQ(Etc_service_get(home.c_str(), service, sizeof service), 0);
  EXPECT_STREQ(service, "vyr_svc1");
  // "vyr_svc1" has 8 characters and needs 9 bytes with its terminator, so a buffer of 8 is one too
  // small.
  EXPECT_EQ(Etc_service_get(home.c_str(), service, 8), QO_ICU_CAPACITY);

  // Set with a trailing slash and looked up without it: both spellings have to mean the same home.
  // The name set here then wins over the one in the file.
  ASSERT_EQ(Etc_dbinit_set((home + "/").c_str(), "tulo_vyr", 0), 0);
  ASSERT_EQ(Etc_service_get(home.c_str(), service, sizeof service), 0);
  EXPECT_STREQ(service, "tulo_vyr");
  EXPECT_EQ(Etc_dbinit_set(home.c_str(), "", 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(Etc_dbinit_set(home.c_str(), "x", 1), QO_INVALID_PARAM_VALUE);
}

}  // namespace
