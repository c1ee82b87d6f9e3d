// The instance's status read from and written to its STATUS row of server_config on the
// primary connection: each answer of the read, the write's bound value and its commit;
// the number of its states and its administrator.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kStatusRead =
    "SELECT num_prop_value FROM VYRSCRIPT:vyr.server_config WHERE prop_name = 'STATUS' ";
constexpr const char* kStatusWrite =
    "UPDATE VYRSCRIPT:vyr.server_config SET num_prop_value = ? WHERE prop_name = 'STATUS'";

class InformixInstanceStatus : public ifxtest::ScriptedEngine {
 protected:
  // The read, answered by one row (`value`, null for NULL) or by none.
  void expect_read(bool has_row, const char* value) {
    expect(kStatusRead);
    odbc_.column("num_prop_value", SQL_INTEGER, 10, 0, true);
    if (has_row) odbc_.row({value});
  }
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
};

TEST_F(InformixInstanceStatus, TheRowsValueIsTheStatusAndNoValueIsOpen) {
  struct Case {
    const char* what;
    bool has_row;
    const char* value;
    int32_t status;
  } cases[] = {
      {"paused", true, "4", 4},
      {"reserved for the administrator", true, "2", 2},
      {"a NULL value is open to all", true, nullptr, 1},
      {"no STATUS row is open to all", false, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_read(c.has_row, c.value);
    int32_t status = -7;
    EXPECT_EQ(DB_instance_get_status(inst_, &status), 0);
    EXPECT_EQ(status, c.status);
  }
  EXPECT_EQ(odbc_.transactions(), "") << "a read commits nothing";
}

TEST_F(InformixInstanceStatus, ARefusedReadSaysWhyAndALostConnectionIsStatusThree) {
  struct Case {
    const char* what;
    bool at_prepare;
    const char* sqlstate;
    int native;
    int rc;
    int32_t status;
    int kept;  // the DBMS's code the extended error keeps
  } cases[] = {
      // The missing table is an answer of its own, not a DBMS error to report.
      {"no server_config table", true, "S0002", -206, QO_TABLE_NOEXIST, 0, 0},
      {"a refused read", false, "HY000", -244, QO_DB_IO_ERROR, 0, -244},
      {"the connection lost", false, "08S01", -25582, QO_DB_CONNECTION_LOST, 3, -25582},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(kStatusRead);
    if (c.at_prepare) {
      odbc_.fail_prepare(c.sqlstate, c.native, "refused");
    } else {
      odbc_.column("num_prop_value", SQL_INTEGER, 10, 0, true);
      odbc_.fail(c.sqlstate, c.native, "refused");
    }
    int32_t status = -7;
    EXPECT_EQ(DB_instance_get_status(inst_, &status), c.rc);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.kept);
  }
  int32_t status = 0;
  EXPECT_EQ(DB_instance_get_status(nullptr, &status), QO_INVALID_POINTER);
  EXPECT_EQ(DB_instance_get_status(inst_, nullptr), QO_INVALID_POINTER);
}

TEST_F(InformixInstanceStatus, AWriteBindsTheStatusAndCommitsWhateverItAnswered) {
  expect(kStatusWrite);
  odbc_.binds({"4"});
  EXPECT_EQ(DB_instance_set_status(inst_, 4), 0);
  EXPECT_EQ(odbc_.transactions(), commit());
  odbc_.reset();

  // A refused update is answered, and its unit of work ends all the same.
  expect(kStatusWrite);
  odbc_.binds({"1"});
  odbc_.fail("HY000", -271, "Could not insert new row into the table.");
  EXPECT_EQ(DB_instance_set_status(inst_, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), commit());
  odbc_.reset();
  EXPECT_EQ(DB_instance_set_status(nullptr, 1), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixInstanceStatus, TheStatesAreCountedInTheEnginesTableAndAMissingOneIsNoCount) {
  constexpr const char* kCount = "SELECT count(*) FROM VYRSCRIPT:vyr.states";
  expect(kCount);
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"600"});
  int64_t count = -1;
  ASSERT_EQ(DB_instance_get_state_count(inst_, &count), 0);
  EXPECT_EQ(count, 600);
  expect(kCount);
  odbc_.fail_prepare("S0002", -206, "The specified table (states) is not in the database.");
  EXPECT_EQ(DB_instance_get_state_count(inst_, &count), QO_TABLE_NOEXIST);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_instance_get_state_count(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.transactions(), "") << "a read commits nothing";
}

TEST_F(InformixInstanceStatus, TheAdministratorIsTheEnginesSchemaWhoeverIsConnected) {
  VYRWCHAR admin[IFX_NAME_LEN] = {u'x'};
  ASSERT_EQ(DB_instance_get_admin_user(inst_, admin), 0);
  EXPECT_EQ(vyr::core::narrow(admin), "vyr");
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, admin), 1);
  EXPECT_EQ(DB_instance_get_admin_user(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
