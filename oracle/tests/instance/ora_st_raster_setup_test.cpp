// The ST_Raster installation: script files cut into their statements, the whole install
// over the scripted client with real files under a temporary home, and what stops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_st_raster_setup.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;
namespace fs = std::filesystem;

// Plays the ST_Raster install and upgrade against a scripted client and checks result codes, log
// text and the script's faults. A test queues statements with their canned answers through the
// expect_ helpers, in the order of the install's phases, and then calls the entry point. The
// fixture points DIZUVEV at a temporary home whose lib directory holds real script files, so file
// text and queued text have to agree. A test that runs several installs resets the script between
// them.
const char* kPackage = "CREATE OR REPLACE PACKAGE st_raster_util AS FUNCTION getVersion RETURN NUMBER; END st_raster_util;\n";

class OraStRasterSetupTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    home = fs::path(::testing::TempDir()) / ("ora_raster_home_" + std::to_string(getpid()));
    fs::create_directories(home / "lib");
    // The last argument replaces a value inherited from the environment. TearDown removes the
    // variable and does not put that value back.
    setenv("DIZUVEV", home.c_str(), 1);
  }
  // The removal goes by the home member, not by the variable, so the temporary directory is
  // deleted even after a test has pointed DIZUVEV somewhere else.
  void TearDown() override {
    unsetenv("DIZUVEV");
    fs::remove_all(home);
    OraInstanceTest::TearDown();
  }
  // Binary mode keeps "\r\n" in a test text as written. The stream is a temporary, closed at the
  // end of the statement, so the file is complete before the code under test opens it.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(home / "lib" / name, std::ios::binary) << text;
  }
  // Every script of the three items, one statement each.
  void write_scripts() {
    write("st_pixeldata.wts", "CREATE OR REPLACE TYPE st_pixeldata AS OBJECT (v NUMBER);\n");
    // This script ends with a slash line that expect_scripts leaves out of the statement, so the
    // install is also shown to cut its files before executing them.
    write("st_pixeldata.wtb", "CREATE OR REPLACE TYPE BODY st_pixeldata AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN "
                              "RETURN 1; END; END;\n/\n");
    write("st_raster.wts", "CREATE OR REPLACE TYPE st_raster AS OBJECT (id NUMBER);\n");
    write("st_raster.wtb", "CREATE OR REPLACE TYPE BODY st_raster AS MEMBER FUNCTION g RETURN NUMBER IS BEGIN RETURN 2; "
                           "END; END;\n");
    write("st_raster_util.wps", kPackage);
    write("st_raster_util.wpb", "CREATE OR REPLACE PACKAGE BODY st_raster_util AS FUNCTION getVersion RETURN NUMBER IS "
                                "BEGIN RETURN 1100; END; END st_raster_util;\n");
  }
  // Queues one version read. A null version stands for a type or package that is not installed:
  // the select then fails with 904 instead of returning a row.
  void expect_version(const char* name, const char* version) {
    script.expect((std::string("select VYR.") + name + ".getVersion() from dual").c_str());
    script.column("V", SQLT_NUM, 22);
    if (version) script.row({version});
    else script.fail(904, "invalid identifier");
  }
  // Each drop is answered with 4043, as on a database that has none of the types, so an install
  // that gave up on a failed drop could not reach the later phases.
  void expect_drops() {
    for (const char* t : {"st_raster", "st_rasterband_list", "st_rasterband", "st_rasterblock", "st_rasteraux",
                          "qo_rasterproperty_list", "qo_rasterproperty", "st_pixeldata", "qo_extent", "qo_coord"}) {
      script.expect((std::string("drop type ") + t).c_str());
      script.fail(4043, "object does not exist");
    }
  }
  // With exists false the count is 0 and a create statement follows; with true the count is 1 and
  // none is queued. SetUp makes no bin directory, so the library path matters here as statement
  // text alone.
  void expect_library(bool exists) {
    script.expect("select count(*) from user_libraries where library_name = 'KEMORVIN'");
    script.column("COUNT(*)", SQLT_NUM, 22);
    script.row({exists ? "1" : "0"});
    if (!exists) script.expect(("create library KEMORVIN as '" + home.string() + "/bin/kemorvin_ora.so'").c_str());
  }
  // Each specification comes before its body, and the items run st_pixeldata, st_raster,
  // st_raster_util. A change to a text in write_scripts needs the same change here.
  void expect_scripts() {
    script.expect("CREATE OR REPLACE TYPE st_pixeldata AS OBJECT (v NUMBER);\n");
    script.expect("CREATE OR REPLACE TYPE BODY st_pixeldata AS MEMBER FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END; "
                  "END;\n");
    script.expect("CREATE OR REPLACE TYPE st_raster AS OBJECT (id NUMBER);\n");
    script.expect("CREATE OR REPLACE TYPE BODY st_raster AS MEMBER FUNCTION g RETURN NUMBER IS BEGIN RETURN 2; END; "
                  "END;\n");
    script.expect(kPackage);
    script.expect("CREATE OR REPLACE PACKAGE BODY st_raster_util AS FUNCTION getVersion RETURN NUMBER IS BEGIN RETURN "
                  "1100; END; END st_raster_util;\n");
  }
  // The whole name is compared, so st_raster gets the grant option while st_rasterband and
  // st_raster_util do not. The dropped types st_rasterblock and st_rasteraux get no grant.
  void expect_grants() {
    for (const char* n : {"st_raster_util", "st_pixeldata", "st_raster", "st_rasterband", "st_rasterband_list",
                          "qo_coord", "qo_extent", "qo_rasterproperty", "qo_rasterproperty_list"})
      script.expect((std::string("grant execute on ") + n + " to public" +
                     (std::string(n) == "st_raster" ? " with grant option" : ""))
                        .c_str());
  }
  // The owner is in lower case here but in upper case in expect_version; keep both spellings in
  // step with the statements the install sends.
  void expect_library_check(const char* answer) {
    script.expect("select vyr.st_raster_util.checkLibraryVersion() from dual");
    script.column("C", SQLT_CHR, 512);
    script.row({answer});
  }
  fs::path home;
};

TEST_F(OraStRasterSetupTest, AScriptIsCutAtItsSlashLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"one statement", "CREATE TYPE a AS OBJECT (x NUMBER);\n", {"CREATE TYPE a AS OBJECT (x NUMBER);\n"}},
      {"two blocks, the last slash ending the file", "BEGIN a; END;\n/\nBEGIN b; END;\n/\n",
       {"BEGIN a; END;\n", "BEGIN b; END;\n"}},
      {"a last slash without its newline", "BEGIN a; END;\n/", {"BEGIN a; END;\n"}},
      {"carriage returns", "BEGIN a; END;\r\n/\r\nBEGIN b; END;\r\n", {"BEGIN a; END;\n", "BEGIN b; END;\n"}},
      {"a slash inside a line stays", "SELECT 4/2 FROM dual\n", {"SELECT 4/2 FROM dual\n"}},
      {"nothing but blanks", "\n/\n  \n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("cut.wts", c.text);
    // The vector starts with a stale entry to show that the call replaces its contents. The blank
    // case would otherwise return "left over" instead of an empty list.
    std::vector<std::string> pieces{"left over"};
    ASSERT_EQ(db_raster_script_pieces((home / "lib" / "cut.wts").string(), &pieces), 0);
    EXPECT_EQ(pieces, c.pieces);
  }
  std::vector<std::string> pieces;
  EXPECT_EQ(db_raster_script_pieces((home / "lib" / "none.wts").string(), &pieces), QO_FILE_OPEN_FAILED);
}

// A missing package version installs everything: old types dropped (failures ignored),
// the library, each script, the grants, and the checks afterwards.
TEST_F(OraStRasterSetupTest, AMissingVersionInstallsTheWhole) {
  write_scripts();
  expect_version("st_pixeldata", "1000");
  expect_version("st_raster", "1100");
  // One failed read out of three is enough: the other two items are current, yet the full sequence
  // below is queued.
  expect_version("st_raster_util", nullptr);
  expect_drops();
  expect_library(false);
  expect_scripts();
  expect_grants();
  // The versions are read a second time after the grants, and now st_raster_util answers 1100 as
  // well.
  expect_version("st_pixeldata", "1000");
  expect_version("st_raster", "1100");
  expect_version("st_raster_util", "1100");
  expect_library_check("Compatible: 1.1");
  EXPECT_EQ(DB_instance_st_raster_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Installed: the upgrade reads the versions and changes nothing.
  expect_version("st_pixeldata", "1000");
  expect_version("st_raster", "1100");
  expect_version("st_raster_util", "1100");
  EXPECT_EQ(DB_instance_st_raster_upgrade(&inst, nullptr, 1), 0);
  EXPECT_EQ(script.faults(), "");
}

// Installed versions against this release's: an older type or package is upgraded by
// the whole installation, the current ones and a newer one are left as they are.
TEST_F(OraStRasterSetupTest, AnOlderVersionIsUpgradedANewerOneKept) {
  write_scripts();
  const struct {
    const char* what;
    // In the order st_pixeldata, st_raster, st_raster_util, where this release has 1000, 1100 and
    // 1100. So 1099 in the second place is one too old, and 1200 in the third is newer and kept.
    const char* versions[3];
    bool installs;
  } cases[] = {
      {"an older type", {"1000", "1099", "1100"}, true},
      {"an older package", {"1000", "1100", "1000"}, true},
      {"a newer package", {"1000", "1100", "1200"}, false},
      {"all current", {"1000", "1100", "1100"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_version("st_pixeldata", c.versions[0]);
    expect_version("st_raster", c.versions[1]);
    expect_version("st_raster_util", c.versions[2]);
    if (c.installs) {
      expect_drops();
      // The library is already there in an upgrade, so its count is 1 and no create statement is
      // queued.
      expect_library(true);
      expect_scripts();
      expect_grants();
      expect_version("st_pixeldata", "1000");
      expect_version("st_raster", "1100");
      expect_version("st_raster_util", "1100");
      expect_library_check("Compatible: 1.1");
    }
    EXPECT_EQ(DB_instance_st_raster_upgrade(&inst, nullptr, 1), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A missing script, a version other than expected and a library that is not compatible
// each stop the install with their answer.
TEST_F(OraStRasterSetupTest, WhatStopsTheInstall) {
  // No script has been written yet. The missing file is noticed after the drops and the library
  // step, so a failed install can leave the old types already dropped.
  expect_drops();
  expect_library(true);
  EXPECT_EQ(db_st_raster_install(&inst), -1);
  EXPECT_NE(log_text().find("File " + (home / "lib" / "st_pixeldata.wts").string() + " not found!"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  write_scripts();
  expect_drops();
  expect_library(true);
  expect_scripts();
  expect_grants();
  expect_version("st_pixeldata", "1000");
  // The reread gives 1000 where 1100 is expected, which ends the install with -1. No library check
  // is queued for this run.
  expect_version("st_raster", "1000");
  expect_version("st_raster_util", "1100");
  EXPECT_EQ(db_st_raster_install(&inst), -1);
  EXPECT_NE(log_text().find("Current version of type/package st_raster is 1000, version 1100 expected."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  expect_drops();
  expect_library(true);
  expect_scripts();
  expect_grants();
  expect_version("st_pixeldata", "1000");
  expect_version("st_raster", "1100");
  expect_version("st_raster_util", "1100");
  // The versions all match this time, so the answer of the library check alone decides the result,
  // -492.
  expect_library_check("Incompatible: 0.9");
  EXPECT_EQ(db_st_raster_install(&inst), -492);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The home's path goes into a literal: a quote in it makes no statement.
  setenv("DIZUVEV", "/opt/it's", 1);
  // The drops and the library count still come first. The count of 0 calls for a create statement
  // with the path in it, and the quote turns that into QO_INVALID_PARAM_VALUE.
  expect_drops();
  script.expect("select count(*) from user_libraries where library_name = 'KEMORVIN'");
  script.column("COUNT(*)", SQLT_NUM, 22);
  script.row({"0"});
  EXPECT_EQ(db_st_raster_install(&inst), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
