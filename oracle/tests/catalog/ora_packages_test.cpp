// The engine's packages as the installation loads them: the script text sent, the
// loader's path through a table (load, release read back, grant; a recompile; the
// failures and what each leaves), the release a package reports, and the kwexstore
// utility package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_packages.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string text_of(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

// A script as SQL*Plus runs it: carriage returns go, "&1." names the owner, and a last
// line holding "/" ends it.
TEST(OraScriptText, TheTextSentIsTheScriptAsSqlPlusReadsIt) {
  struct Case {
    const char* script;
    const char* sent;
  } cases[] = {
      {"CREATE OR REPLACE PACKAGE &1..kwx_util AS\r\n  C_package_release CONSTANT PLS_INTEGER := 1005;\r\nEND;\r\n/\r\n",
       "CREATE OR REPLACE PACKAGE VYR.kwx_util AS\n  C_package_release CONSTANT PLS_INTEGER := 1005;\nEND;\n"},
      // Without the end line the text runs whole.
      {"GRANT EXECUTE ON &1..a TO PUBLIC", "GRANT EXECUTE ON VYR.a TO PUBLIC"},
      // A slash inside a line is no end line.
      {"SELECT 4/2 FROM dual", "SELECT 4/2 FROM dual"},
      // Only the last slash counts; text after it goes with it.
      {"BEGIN x; END;\n/\nrem trailing\n", "BEGIN x; END;\n"},
      {"&1.&1.", "VYRVYR"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(db_script_text(c.script, u"VYR")), c.sent) << c.script;
}

class OraPackagesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    home = std::filesystem::path(::testing::TempDir()) / ("ora_pkg_" + std::to_string(getpid()));
    folder = home / "Resources" / "DatabaseSupport" / "Oracle" / "plsql";
    std::filesystem::create_directories(folder);
    const char* old = std::getenv("DIZUVEV");
    saved = old ? old : "";
    had = old != nullptr;
    setenv("DIZUVEV", home.c_str(), 1);
  }
  void TearDown() override {
    if (had) setenv("DIZUVEV", saved.c_str(), 1);
    else unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    EXPECT_EQ(script.faults(), "");
    OraInstanceTest::TearDown();
  }
  void file(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
  // The release block of a package and what it answers.
  void release(const char* package, const char* value) {
    script.expect(("BEGIN /* Wendal plsql */ :package_release := VYR." + std::string(package) +
                   ".C_package_release; END;")
                      .c_str());
    script.binds({":package_release 68/2=0"});
    script.output(":package_release", value);
  }
  std::filesystem::path home, folder;
  std::string saved;
  bool had = false;
};

// One line each: the grammar check reads the texts sent line by line.
const char* kSpec = "CREATE OR REPLACE PACKAGE &1..instances_util AS C_package_release CONSTANT PLS_INTEGER := 1003; END instances_util;\n/\n";
const char* kBody = "CREATE OR REPLACE PACKAGE BODY &1..instances_util AS END instances_util;\n/\n";
const char* kSpecSent = "CREATE OR REPLACE PACKAGE VYR.instances_util AS C_package_release CONSTANT PLS_INTEGER := 1003; END instances_util;\n";
const char* kBodySent = "CREATE OR REPLACE PACKAGE BODY VYR.instances_util AS END instances_util;\n";

// An older package is loaded from its two files, read back and granted; a current one
// marked for it is only compiled again; a current one unmarked is left alone.
TEST_F(OraPackagesTest, AnOlderPackageIsLoadedAndACurrentOneCompiledWhenMarked) {
  file("instances_util.sps", kSpec);
  file("instances_util.spb", kBody);
  script.expect(kSpecSent);
  script.expect(kBodySent);
  release("instances_util", "1003");
  script.expect("GRANT EXECUTE ON VYR.instances_util TO PUBLIC");
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), 0) << log_text();
  EXPECT_EQ(db_item_run(&inst, "instances_util").installed, 1003);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  db_item_run(&inst, "instances_util").recompile = 1;
  script.expect("ALTER PACKAGE VYR.instances_util COMPILE");
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), 0);
  EXPECT_EQ(db_item_run(&inst, "instances_util").recompile, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), 0);
  EXPECT_EQ(script.statements(), "");
}

// What each failure answers and says; a failed script drops its package again (the
// load's error kept), a wrong release or grant leaves the package loaded.
TEST_F(OraPackagesTest, EachFailureAnswersItsCodeAndAFailedScriptDropsThePackage) {
  // The body file is missing.
  file("instances_util.sps", kSpec);
  script.expect(kSpecSent);
  script.expect("DROP PACKAGE VYR.instances_util");
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), QO_TEMP_FILE_WRITE);
  EXPECT_NE(log_text().find("Unable to load package instances_util, file " + (folder / "instances_util.spb").string() +
                            " not found or badly formatted."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The DBMS refuses the package declaration.
  file("instances_util.spb", kBody);
  script.expect(kSpecSent);
  script.fail(1031, "insufficient privileges");
  script.expect("DROP PACKAGE VYR.instances_util");
  script.fail(4043, "object does not exist");
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_NE(log_text().find("Unable to load package instances_util, underlying DBMS error encountered."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The scripts carry another release.
  script.expect(kSpecSent);
  script.expect(kBodySent);
  release("instances_util", "1002");
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), QO_RELEASE_TABLE_INVALID);
  EXPECT_NE(log_text().find("WARNING!! Release 1002 of package instances_util found, release 1003 expected."),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The grant fails.
  script.expect(kSpecSent);
  script.expect(kBodySent);
  release("instances_util", "1003");
  script.expect("GRANT EXECUTE ON VYR.instances_util TO PUBLIC");
  script.fail(1031, "insufficient privileges");
  db_item_run(&inst, "instances_util").installed = 0;
  EXPECT_EQ(db_packages_install(&inst, OraPackageTable::kMasterSchema), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("WARNING: unable to make package instances_util accessible to PUBLIC -- manual action "
                            "required!"),
            std::string::npos);
}

// A package not there reads release 0: silent on a server's connection, logged with its
// error on an administration one.
TEST_F(OraPackagesTest, AMissingPackageReadsReleaseZero) {
  for (int server : {1, 0}) {
    inst.server_process = server;
    release("kwx_util", "0");
    script.fail(6550, "PLS-00201: identifier 'VYR.KWX_UTIL' must be declared");
    EXPECT_EQ(db_package_release_get(&inst, "kwx_util"), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  const std::string log = log_text();
  EXPECT_EQ(log.find("OCI Execute error (6550) when executing kwx_util package."),
            log.rfind("OCI Execute error (6550) when executing kwx_util package."));
  EXPECT_NE(log.find("DB_instance_stored_procedures_exists OCI Execute error (6550) when executing kwx_util package."),
            std::string::npos);
}

// The utility package: older than 1005 asks for its installation, which always loads it.
TEST_F(OraPackagesTest, TheUtilityPackageIsAskedForWhenOlderAndAlwaysLoaded) {
  struct Case {
    const char* found;
    int exists;
  } cases[] = {{"1004", 1}, {"1005", 0}, {"1006", 0}};
  for (const Case& c : cases) {
    release("kwx_util", c.found);
    int32_t answer = -1;
    EXPECT_EQ(DB_connection_is_kwx_util_upgradeable(&inst, &answer), 0);
    EXPECT_EQ(answer, c.exists) << c.found;
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  file("kwx_util.sps", "CREATE OR REPLACE PACKAGE &1..kwx_util AS C_package_release CONSTANT PLS_INTEGER := 1005; END;\n/\n");
  file("kwx_util.spb", "CREATE OR REPLACE PACKAGE BODY &1..kwx_util AS END;\n/\n");
  for (const char* found : {"1005", "1004"}) {
    script.expect("CREATE OR REPLACE PACKAGE VYR.kwx_util AS C_package_release CONSTANT PLS_INTEGER := 1005; END;\n");
    script.expect("CREATE OR REPLACE PACKAGE BODY VYR.kwx_util AS END;\n");
    release("kwx_util", found);
    if (std::string(found) == "1005") script.expect("GRANT EXECUTE ON VYR.kwx_util TO PUBLIC");
    EXPECT_EQ(DB_kwx_util_functions_create(&inst), std::string(found) == "1005" ? 0 : QO_RELEASE_TABLE_INVALID);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_NE(log_text().find("WARNING!! Release 1004 of ST_GEOMETRY Type/Package kwx_util found, release 1005 expected."),
            std::string::npos);
  // No script folder at all.
  std::filesystem::remove_all(home);
  EXPECT_EQ(DB_kwx_util_functions_create(&inst), QO_TEMP_FILE_WRITE);
}

// The admin schema goes into the scripts' text: only a plain name does.
TEST_F(OraPackagesTest, AnOwnerThatIsNoPlainNameRunsNoScript) {
  file("kwx_util.sps", "CREATE OR REPLACE PACKAGE &1..kwx_util AS END;\n/\n");
  inst.admin_schema = u"VYR;DROP";
  EXPECT_EQ(db_script_execute(&inst, (folder / "kwx_util.sps").string()), QO_INVALID_PARAM_VALUE);
  inst.admin_schema = u"\"Vyr\"";
  EXPECT_EQ(db_script_execute(&inst, (folder / "kwx_util.sps").string()), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace vyr::ora
