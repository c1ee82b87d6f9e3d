// Administration entry points and the home/service set-up against the fake back-end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setup_sandbox.h"
#include "vyr/common/setup.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using Calls = std::vector<std::string>;

namespace {

// Every test starts from a fake instance already at the current release, so a case that needs
// something missing has to drop it first. The message an entry point hands back through msg_
// belongs to the test and is released with std::free; it stays null in tests that never pass it.
class SetupAdmin : public ::testing::Test {
 protected:
  void SetUp() override { setupfake::installed(VYR_RELEASE_NUMBER); }
  void TearDown() override { std::free(msg_); }

  const VYRWCHAR* home() const { return box_.home().c_str(); }
  std::string report_path() const { return box_.home_path() + "/report.txt"; }

  setupfake::Sandbox box_;
  VYRWCHAR* msg_ = nullptr;
};

// Expands to the eight leading arguments the administration entries share, leaving only client
// name and home to vary. Its commas stay inside the parentheses of the call, so the gtest macros
// around it still see two arguments.
#define ARGS(client, home) u"", client, u"", u"vyrdb", u"vyr", u"vyr", u"pw", home

// The first record describes the library itself and the second what the instance has stored. Both
// report the same release here because the fixture installs VYR_RELEASE_NUMBER.
TEST_F(SetupAdmin, ServerGetReleaseFillsBothRecords) {
  RELEASE_RECORD lib{}, inst{};
  ASSERT_EQ(DB_server_get_release(ARGS("postgresql", home()), box_.log(), &lib, &inst), 0);
  EXPECT_EQ(lib.major, 10);
  EXPECT_EQ(lib.minor, 3);
  EXPECT_EQ(lib.bugfix, 0);
  EXPECT_EQ(lib.release, 103006);
  EXPECT_EQ(lib.release_low, 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(lib.desc), "Vyr 10.3 on the fake back-end");
  EXPECT_EQ(inst.release, VYR_RELEASE_NUMBER);
  // The fake counts connections that are open; zero after the call means the entry closed the one
  // it made. The same check follows the failure paths below, where an early return could leave one
  // open.
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// Either record being null is enough for the refusal. The empty call list shows that the arguments
// are checked before a connection is opened.
TEST_F(SetupAdmin, ServerGetReleaseRefusesMissingRecordsBeforeConnecting) {
  RELEASE_RECORD rec{};
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", home()), box_.log(), &rec, nullptr),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", home()), box_.log(), nullptr, &rec),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(setupfake::calls(), Calls{});
}

TEST_F(SetupAdmin, ServerGetReleaseReportsAnUnreadableRelease) {
  // With "none" the fake has no release to give, so the entry fails after it has connected: it
  // must log the error, return its own code and still close.
  fake_be_set("release", "none");
  RELEASE_RECORD lib{}, inst{};
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", home()), box_.log(), &lib, &inst),
            QO_RELEASE_TABLE_INVALID);
  EXPECT_NE(box_.log_text().find("Error: Error in getting VYR server Release"), std::string::npos);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// One row of the operation table: the state to arrange, the code to expect and the one create call
// that may appear.
struct StgeomCase {
  int32_t op;
  bool current;     // ST_Geometry already current
  bool privileged;
  int result;
  const char* create_call;  // expected create, or "" for none
};

class SetupStGeometry : public SetupAdmin, public ::testing::WithParamInterface<StgeomCase> {};

// Operations 1 and 3 create the type through the instance, 10 and 11 through the schema call. A
// type that is already current gives QO_OBJECT_EXISTS, operation 2 gives QO_REDUCED_BUILD, and
// missing privileges stop operation 3 before it creates anything.
TEST_P(SetupStGeometry, ChecksThenCreates) {
  const StgeomCase& c = GetParam();
  // The fixture has installed every object, so without this drop each row would end as "already
  // exists".
  if (!c.current) setupfake::drop_object("stgeom");
  if (!c.privileged) fake_be_set_int("DB_check_special_privileges", QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_setup_st_geometry(ARGS("postgresql", home()), c.op, box_.log(), &msg_), c.result);
  Calls creates = setupfake::calls_matching({"DB_instance_st_geometry_create", "DB_stgeom_create_schema"});
  // The whole list is compared, so a refused row proves that neither creator ran, and a successful
  // one that only the named creator ran, once.
  EXPECT_EQ(creates, *c.create_call ? Calls{c.create_call} : Calls{});
  EXPECT_EQ(setupfake::number("open_instances"), 0);
  if (!c.privileged) {
    ASSERT_NE(msg_, nullptr);
    EXPECT_NE(vyr::core::utf16_to_utf8(msg_).find("must have super user priviliges"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SetupStGeometry,
    ::testing::Values(StgeomCase{3, false, true, 0, "DB_instance_st_geometry_create"},
                      StgeomCase{1, false, true, 0, "DB_instance_st_geometry_create"},
                      StgeomCase{10, false, true, 0, "DB_stgeom_create_schema"},
                      StgeomCase{11, false, true, 0, "DB_stgeom_create_schema"},
                      StgeomCase{3, true, true, QO_OBJECT_EXISTS, ""},
                      StgeomCase{2, false, true, QO_REDUCED_BUILD, ""},
                      StgeomCase{3, false, false, QO_SETUP_PRIVILEGES, ""}));

// The caller gets the set-up code, not the back-end's QO_DB_IO_ERROR, and the same text reaches
// both the returned message and the log.
TEST_F(SetupAdmin, StGeometryCreateFailureIsReportedAsSetUpFailure) {
  setupfake::drop_object("stgeom");
  fake_be_set_int("DB_instance_st_geometry_create", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_setup_st_geometry(ARGS("postgresql", home()), 3, box_.log(), &msg_),
            QO_SETUP_STGEOMETRY_FAILED);
  ASSERT_NE(msg_, nullptr);
  EXPECT_EQ(vyr::core::utf16_to_utf8(msg_), "ERROR setting up st_geometry type.\n");
  EXPECT_NE(box_.log_text().find("ERROR setting up st_geometry type."), std::string::npos);
}

// Three runs: the type is found and removed; the existence check fails, which still returns 0 but
// removes nothing; the privilege check fails, and its code is returned before existence is even
// asked.
TEST_F(SetupAdmin, UninstallRemovesOnlyWhenTheTypeCanBeTold) {
  EXPECT_EQ(DB_uninstall_st_geometry(ARGS("postgresql", home()), box_.log()), 0);
  EXPECT_TRUE(setupfake::called("DB_instance_st_geometry_remove"));

  // Empties the record of calls, so the checks that follow see only the next run. Without it the
  // removal of the first run would still be found.
  fake_be_clear_calls();
  fake_be_set_int("DB_instance_st_geometry_exists", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_uninstall_st_geometry(ARGS("postgresql", home()), box_.log()), 0);
  EXPECT_FALSE(setupfake::called("DB_instance_st_geometry_remove"));

  fake_be_clear_calls();
  fake_be_set_int("DB_check_special_privileges", QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_uninstall_st_geometry(ARGS("postgresql", home()), box_.log()), QO_NO_PERMISSIONS);
  EXPECT_FALSE(setupfake::called("DB_instance_st_geometry_exists"));
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

TEST_F(SetupAdmin, StateTreeReportGoesToTheNamedFile) {
  // The diagnosis scan ends with "no more rows", which counts as success.
  ASSERT_EQ(DB_server_state_tree_diagnose_tables(ARGS("postgresql", home()), u"t1", u"v1",
                                                 report_path().c_str(), box_.log()),
            0);
  std::ifstream f(report_path());
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "diagnosis report\n");
  // The log is initialised before the scan starts. The parentheses around the braced list are
  // needed because the preprocessor would otherwise split it at its commas into extra macro
  // arguments.
  EXPECT_EQ(setupfake::calls_matching({"DB_log_init", "DB_instance_state_tree"}),
            (Calls{"DB_log_init", "DB_instance_state_tree_diagnose_tables"}));
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// The report file is opened before the repair begins: a path in a missing directory gives
// QO_TEMP_FILE_WRITE and the repair call is never made. After that, "no more rows" from a repair
// counts as success, while an I/O error is logged and returned unchanged.
TEST_F(SetupAdmin, StateTreeFailures) {
  std::string missing_dir = box_.home_path() + "/no/such/dir/report.txt";
  EXPECT_EQ(DB_server_state_tree_repair_metadata(ARGS("postgresql", home()), missing_dir.c_str(),
                                                 box_.log()),
            QO_TEMP_FILE_WRITE);
  EXPECT_FALSE(setupfake::called("DB_instance_state_tree_repair_metadata"));

  fake_be_set_int("DB_instance_state_tree_repair_tables", QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_server_state_tree_repair_tables(ARGS("postgresql", home()), u"t", u"v",
                                               report_path().c_str(), box_.log()),
            0);
  fake_be_set_int("DB_instance_state_tree_diagnose_metadata", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_server_state_tree_diagnose_metadata(ARGS("postgresql", home()),
                                                   report_path().c_str(), box_.log()),
            QO_DB_IO_ERROR);
  EXPECT_NE(box_.log_text().find("Error: Unable to diagnose metadata"), std::string::npos);
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// The flag before the last argument picks the direction. With 1 the log and the storage
// configuration are prepared first and the last argument, 7, is passed on to the enforce call.
// With 0 the constraints are disabled without a DB_log_init, and a failure there is logged and
// returned as it is.
TEST_F(SetupAdmin, VersionConstraints) {
  ASSERT_EQ(DB_version_constraints_enforce(ARGS("postgresql", home()), box_.log(), 1, 7), 0);
  EXPECT_EQ(setupfake::calls_matching({"DB_log_init", "DB_read_system", "DB_instance_enforce",
                                   "DB_instance_disable"}),
            (Calls{"DB_log_init", "DB_read_system_tab_storage_config",
                   "DB_instance_enforce_version_constraints 7"}));
  fake_be_clear_calls();
  fake_be_set_int("DB_instance_disable_version_constraints", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_version_constraints_enforce(ARGS("postgresql", home()), box_.log(), 0, 0),
            QO_DB_IO_ERROR);
  EXPECT_FALSE(setupfake::called("DB_log_init"));
  EXPECT_NE(box_.log_text().find("Error disabling versioning referential integrity."),
            std::string::npos);
}

// The plain admin commands open as the back-end's facts say, whatever client name is given.
TEST_F(SetupAdmin, ExportsOtherThanReleaseAndStGeometryOpenByTheBackEndsAdminRule) {
  // With the fixture's back-end both client names lead to the same open as DBA. Once the fake
  // reports SQL Server, the ordinary open is used even though the client name still says
  // postgresql.
  ASSERT_EQ(DB_project_instance_delete(ARGS("postgresql", home()), box_.log()), 0);
  EXPECT_EQ(setupfake::calls().front(), "DB_instance_open_as_dba schema=vyr");
  fake_be_clear_calls();
  ASSERT_EQ(DB_project_instance_delete(ARGS("sqlserver", home()), box_.log()), 0);
  EXPECT_EQ(setupfake::calls().front(), "DB_instance_open_as_dba schema=vyr");
  setupfake::installed(VYR_RELEASE_NUMBER, VYR_DBMS_SQLSERVER);
  ASSERT_EQ(DB_project_instance_delete(ARGS("postgresql", home()), box_.log()), 0);
  EXPECT_EQ(setupfake::calls().front(), "DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale=");
}

// On a back-end other than SQL Server both entries report success without opening a connection, so
// callers may run them unconditionally.
TEST_F(SetupAdmin, SqlServerEntriesDoNothingElsewhere) {
  EXPECT_EQ(DB_GCDRULE_ChangeOwner(u"", u"vyr", u"vyrdb", u"", u"vyr", u"pw", box_.log()), 0);
  EXPECT_EQ(DB_FixKWXProcedures(u"", u"vyr", u"vyrdb", u"gis", u"pw", box_.log()), 0);
  EXPECT_EQ(setupfake::calls(), Calls{});
}

// The stored release, 103004, is read first because the conversion has to know which layout it
// starts from; it reappears as the argument of shared_state_convert. The user's layer locks are
// deleted after the conversion.
TEST_F(SetupAdmin, SqlServerChangeOwnerConvertsTheSharedState) {
  setupfake::installed(103004, VYR_DBMS_SQLSERVER);
  // These entries name no service: the shared state is opened under the empty one, as
  // a listener of that name would have made it.
  std::ofstream(box_.listener_lock("")).put('\n');
  ASSERT_EQ(DB_GCDRULE_ChangeOwner(u"", u"vyr", u"vyrdb", u"", u"vyr", u"pw", box_.log()), 0);
  EXPECT_EQ(setupfake::calls_matching({"DB_instance_open", "DB_instance_init", "DB_instance_get_release",
                                   "vyr_id_get", "shared_state_convert", "layer_locks_delete_user"}),
            (Calls{"DB_instance_open schema=vyr flag=0 admin=1 database=vyrdb server= locale=", "DB_instance_init", "DB_instance_get_release",
                   "vyr_id_get", "shared_state_convert 103004", "layer_locks_delete_user 7"}));
  EXPECT_EQ(setupfake::number("open_instances"), 0);

  // The procedure entry never converts the shared state. It succeeds for vyr, but once the
  // connected user is gis it returns QO_OPERATION_NOT_AVAILABLE, and the connection is closed all
  // the same.
  fake_be_clear_calls();
  EXPECT_EQ(DB_FixKWXProcedures(u"", u"vyr", u"vyrdb", u"vyr", u"pw", box_.log()), 0);
  EXPECT_FALSE(setupfake::called("shared_state_convert"));
  fake_be_set("current_user", "gis");
  EXPECT_EQ(DB_FixKWXProcedures(u"", u"vyr", u"vyrdb", u"gis", u"pw", box_.log()),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_FALSE(setupfake::called("shared_state_convert"));
  EXPECT_EQ(setupfake::number("open_instances"), 0);
}

// Home directory and service: the environment the administration calls start from.
TEST_F(SetupAdmin, HomeDirectoryMustBeGivenAndExist) {
  const char* saved = std::getenv("DIZUVEV");
  // The value is copied because the pointer from getenv may no longer be valid once setenv or
  // unsetenv has run. From here on the saved pointer serves only to tell whether the variable was
  // set.
  std::string keep = saved ? saved : "";
  unsetenv("DIZUVEV");
  RELEASE_RECORD lib{}, inst{};
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", u""), box_.log(), &lib, &inst), QO_NO_HOME);

  std::u16string missing = box_.home() + u"/missing";
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", missing.c_str()), box_.log(), &lib, &inst),
            QO_HOME_NOT_FOUND);
  // An empty home with no variable and a home that does not exist are both refused before any
  // connection is opened.
  EXPECT_EQ(setupfake::calls(), Calls{});
  EXPECT_EQ(std::getenv("DIZUVEV"), nullptr);  // put back as it was

  // The variable serves when no home is passed.
  setenv("DIZUVEV", box_.home_path().c_str(), 1);
  EXPECT_EQ(DB_server_get_release(ARGS("postgresql", u""), box_.log(), &lib, &inst), 0);
  EXPECT_STREQ(std::getenv("DIZUVEV"), box_.home_path().c_str());
  // The environment is shared by all tests in the process, so it is put back as found, set or
  // unset. The checks above are EXPECTs, which do not return on failure, so this is reached either
  // way.
  if (saved)
    setenv("DIZUVEV", keep.c_str(), 1);
  else
    unsetenv("DIZUVEV");
}

// vyradm_home_exists needs both the variable and a directory behind it: an existing home gives 1,
// a path that is not there gives 0, and an unset variable gives 0.
TEST_F(SetupAdmin, HomeHelpers) {
  const char* saved = std::getenv("DIZUVEV");
  std::string keep = saved ? saved : "";
  vyradm_set_home(box_.home_path().c_str());
  EXPECT_EQ(vyradm_home_exists(), 1);
  vyradm_set_home((box_.home_path() + "/nothing").c_str());
  EXPECT_EQ(vyradm_home_exists(), 0);
  unsetenv("DIZUVEV");
  EXPECT_EQ(vyradm_home_exists(), 0);
  // Only a variable that was set needs restoring, since the test has already unset it above.
  if (saved) setenv("DIZUVEV", keep.c_str(), 1);
}

}  // namespace
