// The ST_Raster library's installation over the scripted driver: nothing on a server too
// old or an Express edition, a current library left alone, the full installation (the
// library path quoted in its literals, the key and login made in master and the
// connection back in its own database, even when a step there fails), an upgrade that
// reloads the assembly and checks the tables of the type, the routines made again alone,
// and the refusals before any statement names the library.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

// An answer of 3 lets the setup go on to the version queries; 4 ends it with 0 and no further
// statement.
constexpr const char* kEdition = "SELECT CONVERT(INTEGER,SERVERPROPERTY('EngineEdition'))";
constexpr const char* kTypeVersion = "SELECT [vyr].ST_Raster::getVersion()";
constexpr const char* kUtilVersion = "SELECT [vyr].ST_RASTER_UTIL_getVersion()";

// Fixture whose helpers queue the expected statements with their scripted answers. Nothing runs
// until a test calls the create or upgrade function, so the queueing order is the order in which
// the setup must send them.
class MssStRasterSetup : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // DIZUVEV/bin/kemorvin_sql.dll, in a folder whose name has a single quote
    home_ = dir_ + "/it's";
    // Double quotes for the shell, because the path itself contains a single quote.
    std::system(("mkdir -p \"" + home_ + "/bin\"").c_str());
    std::ofstream(home_ + "/bin/kemorvin_sql.dll") << "MZ";
    setenv("DIZUVEV", home_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the variable is removed here to keep it
    // from later tests. Removing it twice does no harm, as when a test has already unset it.
    unsetenv("DIZUVEV");
    Scripted::TearDown();
  }
  // Opens the instance and sets the two values the setup looks at before it sends a statement.
  // Level 4, or single_database 0, would make it return 0 at once.
  void ready() {
    open_ready();
    inst_->single_database = 1;
    inst_->server_version_level = 5;
  }
  // Queues the version questions that open a run. A null type means the library is absent; a null
  // util means the type answers but the routine fails with util_native. So ("0.9.0", "1000") leads
  // to a reload, and ("1.0.0", nullptr, 4121) to the routines alone.
  void expect_versions(const char* type, const char* util, int util_native = 0) {
    odbc_.expect(kEdition);
    odbc_.row({"3"});
    odbc_.expect(kTypeVersion);
    if (type) odbc_.row({type});
    else odbc_.fail("42000", 243, "Type ST_Raster is not a defined system type.");
    // Without the type the utility version is not asked for, so queueing it would leave an
    // expectation unmet.
    if (!type) return;
    odbc_.expect(kUtilVersion);
    if (util) odbc_.row({util});
    else odbc_.fail("42000", util_native, "Cannot find the object.");
  }
  // Queues the CREATE and the GRANT of each routine in turn. With first_exists the first CREATE
  // fails with 2714, which the setup must pass over: the grant on that routine and the remaining
  // routines are still expected.
  void expect_routines(bool first_exists = false) {
    const std::vector<std::string> routines = {
        "CREATE PROCEDURE [vyr].[st_raster_util_initialize] @database [nvarchar](128),@owner [nvarchar](128),@table "
        "[nvarchar](128),@columnName [nvarchar](128),@projectID [int],@projectionFile [nvarchar](4000),@dbtuneKeyword "
        "[nvarchar](128) WITH EXECUTE AS CALLER AS EXTERNAL NAME "
        "tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_util_initialize",
        "CREATE PROCEDURE [vyr].[st_raster_triggerInsert] @img [vyr].[ST_Raster] OUTPUT,@rastercolumnID [int] WITH "
        "EXECUTE AS CALLER AS EXTERNAL NAME tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_"
        "triggerInsert",
        "CREATE PROCEDURE [vyr].[st_raster_triggerUpdate] @img [vyr].[ST_Raster] OUTPUT,@imgOld [vyr].[ST_Raster],"
        "@rastercolumnID [int] WITH EXECUTE AS CALLER AS EXTERNAL NAME "
        "tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_triggerUpdate",
        "CREATE PROCEDURE [vyr].[st_raster_triggerDelete] @img [vyr].[ST_Raster]  WITH EXECUTE AS CALLER AS EXTERNAL "
        "NAME tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_triggerDelete",
        "CREATE FUNCTION [vyr].[st_raster_util_describe](@database [nvarchar](128),@owner [nvarchar](128),@table "
        "[nvarchar](128),@columnName [nvarchar](128),@param [nvarchar](128) )  RETURNS NVARCHAR(MAX) AS EXTERNAL "
        "NAME tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_util_describe",
        "CREATE FUNCTION [vyr].[st_raster_util_getVersion]() RETURNS int AS EXTERNAL NAME "
        "tulo_raster.[TULO_Wendal.STRasterUtil.StoredProcedures].st_raster_util_getVersion",
    };
    // Paired with routines by position, and the loop below runs to the size of routines, so a
    // routine added there needs its name at the same index here.
    const std::vector<std::string> names = {"st_raster_util_initialize", "st_raster_triggerInsert",
                                            "st_raster_triggerUpdate",   "st_raster_triggerDelete",
                                            "st_raster_util_describe",   "st_raster_util_getVersion"};
    for (size_t i = 0; i < routines.size(); ++i) {
      odbc_.expect(routines[i].c_str());
      // The scripted failure belongs to the statement queued last, so it has to come before the
      // GRANT is queued.
      if (i == 0 && first_exists) odbc_.fail("42S01", 2714, "There is already an object named it.");
      odbc_.expect(("GRANT EXECUTE ON [vyr].[" + names[i] + "] TO PUBLIC").c_str());
    }
  }
  // The folder DIZUVEV points to; the tests build the library path they expect from it.
  std::string home_;
};

TEST_F(MssStRasterSetup, NothingOnAnOldServerOrAnExpressEditionOrACurrentLibrary) {
  ready();
  inst_->server_version_level = 4;
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), 0);
  // Put back to 5 so that single_database alone decides the next call.
  inst_->server_version_level = 5;
  inst_->single_database = 0;
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), 0) << "not the single-database model";
  inst_->single_database = 1;
  odbc_.expect(kEdition);
  odbc_.row({"4"});
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), 0);
  expect_versions("1.0.0", "1000");
  // Counted after the earlier calls, so the comparison covers the upgrade alone.
  const int commits = odbc_.counts().commits;
  EXPECT_EQ(DB_instance_st_raster_upgrade(inst_, nullptr, 0), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);
}

TEST_F(MssStRasterSetup, FullInstallationQuotesThePathAndComesBackFromMaster) {
  ready();
  expect_versions(nullptr, nullptr);
  const std::string file = home_ + "/bin/kemorvin_sql.dll";
  std::string literal;
  // Doubles each single quote as a T-SQL literal needs: the folder it's becomes it''s.
  for (char c : file) literal += c == '\'' ? std::string("''") : std::string(1, c);
  odbc_.expect("select name from sys.assemblies where name = 'tulo_raster'");
  odbc_.expect("sp_configure 'clr enabled',1");
  odbc_.expect("RECONFIGURE WITH OVERRIDE");
  odbc_.expect("use [master]");
  // No row is scripted for this lookup or the next, which means neither the key nor the login
  // exists and both must be created.
  odbc_.expect("SELECT principal_id from sys.asymmetric_keys WHERE name = 'WendalSTRasterKey'");
  odbc_.expect("SELECT sid from sys.server_principals WHERE name = 'WendalSTRasterLogin'");
  odbc_.expect(("CREATE ASYMMETRIC KEY WendalSTRasterKey FROM EXECUTABLE FILE = '" + literal + "'").c_str());
  // The order is forced: the login is made from the key, and the grant names the login.
  odbc_.expect("CREATE LOGIN WendalSTRasterLogin FROM ASYMMETRIC KEY WendalSTRasterKey");
  odbc_.expect("GRANT UNSAFE ASSEMBLY TO WendalSTRasterLogin");
  // An assembly is created in the current database, so the connection has to be back here before
  // the next statement.
  odbc_.expect("use [gisdb]");
  odbc_.expect(("CREATE ASSEMBLY tulo_raster FROM '" + literal + "' WITH permission_set=UNSAFE").c_str());
  // An assembly that already exists is no failure: the setup turns to ALTER ASSEMBLY, and 6285
  // from that is passed over too.
  odbc_.fail("42000", 6246, "Assembly exists.");
  odbc_.expect(("ALTER ASSEMBLY tulo_raster FROM '" + literal + "' WITH permission_set=UNSAFE, UNCHECKED DATA").c_str());
  odbc_.fail("42000", 6285, "Same assembly.");
  // The types come before the routines, since the trigger procedures take ST_Raster parameters.
  for (const char* type : {"ST_Raster", "ST_Pixeldata"}) {
    odbc_.expect(("CREATE TYPE [vyr].[" + std::string(type) + "] EXTERNAL NAME tulo_raster.[TULO_Wendal.STRasterType." +
                  type + "]")
                     .c_str());
    // A type that already exists still gets its grant.
    if (std::string(type) == "ST_Pixeldata") odbc_.fail("42000", 219, "The type already exists.");
    odbc_.expect(("GRANT EXECUTE,REFERENCES ON TYPE::[vyr].[" + std::string(type) + "] TO PUBLIC").c_str());
  }
  expect_routines(true);
  ASSERT_EQ(DB_instance_st_raster_create(inst_, nullptr), 0);
  EXPECT_EQ(msstest::N(inst_->current_database), "gisdb");
  EXPECT_NE(log_text().find("ST_RasterSetup: enabling CLR integration"), std::string::npos) << "each step logged";
}

TEST_F(MssStRasterSetup, AFailureInMasterLeavesTheConnectionInItsDatabase) {
  ready();
  expect_versions(nullptr, nullptr);
  odbc_.expect("select name from sys.assemblies where name = 'tulo_raster'");
  odbc_.expect("sp_configure 'clr enabled',1");
  odbc_.expect("RECONFIGURE WITH OVERRIDE");
  odbc_.expect("use [master]");
  odbc_.expect("SELECT principal_id from sys.asymmetric_keys WHERE name = 'WendalSTRasterKey'");
  // The key is found this time, so no CREATE ASYMMETRIC KEY is expected, only the login.
  odbc_.row({"267"});
  odbc_.expect("SELECT sid from sys.server_principals WHERE name = 'WendalSTRasterLogin'");
  odbc_.expect("CREATE LOGIN WendalSTRasterLogin FROM ASYMMETRIC KEY WendalSTRasterKey");
  odbc_.fail("42000", 15247, "User does not have permission to perform this action.");
  // Expected straight after the failed login: the UNSAFE ASSEMBLY grant is skipped, but the way
  // back is not.
  odbc_.expect("use [gisdb]");
  EXPECT_NE(DB_instance_st_raster_create(inst_, nullptr), 0);
  EXPECT_EQ(msstest::N(inst_->current_database), "gisdb");
  EXPECT_NE(log_text().find("DB_instance_st_raster_create error"), std::string::npos);
}

TEST_F(MssStRasterSetup, AnOlderLibraryIsReloadedAndItsTablesChecked) {
  ready();
  expect_versions("0.9.0", "1000");
  const std::string file = home_ + "/bin/kemorvin_sql.dll";
  std::string literal;
  for (char c : file) literal += c == '\'' ? std::string("''") : std::string(1, c);
  odbc_.expect(("ALTER ASSEMBLY tulo_raster FROM '" + literal + "' WITH permission_set=UNSAFE, UNCHECKED DATA").c_str());
  // For the setup 6288 is not an error but the sign that tables holding the type must be checked.
  odbc_.fail("42000", 6288, "Tables to check.");
  odbc_.expect("SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS  WHERE DOMAIN_NAME = 'ST_Raster'");
  odbc_.column("TABLE_SCHEMA", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("TABLE_NAME", SQL_WVARCHAR, 128, 0, false);
  // A name with a space and a quote shows both steps: brackets for the identifier, then owner's
  // doubled to owner''s inside the literal.
  odbc_.row({"gis", "owner's scans"});
  // a catalogue name goes into the literal bracketed and quoted
  odbc_.expect("DBCC CHECKTABLE('[gis].[owner''s scans]')");
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_instance_st_raster_upgrade(inst_, nullptr, 0), 0);
  EXPECT_GE(odbc_.counts().commits, commits + 1);
}

TEST_F(MssStRasterSetup, MissingRoutinesAreMadeAgainAlone) {
  ready();
  // The type is current and only the utility function is missing, so no ALTER ASSEMBLY is
  // expected.
  expect_versions("1.0.0", nullptr, 4121);
  expect_routines();
  ASSERT_EQ(DB_instance_st_raster_upgrade(inst_, nullptr, 0), 0);
}

TEST_F(MssStRasterSetup, RefusalsBeforeTheLibraryIsNamed) {
  ready();
  // no permission to enable CLR
  expect_versions(nullptr, nullptr);
  odbc_.expect("select name from sys.assemblies where name = 'tulo_raster'");
  odbc_.expect("sp_configure 'clr enabled',1");
  // The refusal ends the run here: neither RECONFIGURE nor the move to master is expected.
  odbc_.fail("42000", 15247, "User does not have permission to perform this action.");
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), QO_NO_PERMISSIONS);
  // the library is not there, or DIZUVEV is not set: no statement names it
  std::remove((home_ + "/bin/kemorvin_sql.dll").c_str());
  // Only the version questions are queued: the missing file must be noticed before sys.assemblies
  // is read.
  expect_versions(nullptr, nullptr);
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), QO_FAILURE);
  EXPECT_NE(log_text().find("kemorvin_sql.dll not found"), std::string::npos);
  unsetenv("DIZUVEV");
  // An older version is scripted so that the upgrade needs the library and has to look for its
  // folder.
  expect_versions("0.9.0", "1000");
  EXPECT_EQ(DB_instance_st_raster_upgrade(inst_, nullptr, 0), QO_FAILURE);
  EXPECT_NE(log_text().find("DIZUVEV is not set"), std::string::npos);
  // a control character in the path
  const std::string odd = dir_ + "/a\tb";
  // The library is put in place here, so the refusal comes from the tab in the path and not from a
  // missing file, which would give QO_FAILURE.
  std::system(("mkdir -p '" + odd + "/bin' && touch '" + odd + "/bin/kemorvin_sql.dll'").c_str());
  setenv("DIZUVEV", odd.c_str(), 1);
  expect_versions(nullptr, nullptr);
  EXPECT_EQ(DB_instance_st_raster_create(inst_, nullptr), QO_INVALID_PARAM_VALUE);
}

}  // namespace
