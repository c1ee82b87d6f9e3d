// The table registry's rows on Informix over the scripted driver: the routines' calls
// and bound values, the auto-registration of a table registered already (by the
// routine's code or the driver's SQLSTATE) as -218 committed, an update that clears the
// description, and a routine's product code.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "registry/ifx_registry_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kRegistryInsert = "{call VYRSCRIPT:vyr.insert_registration (?,?,?,?,?,?,?,?,?,?,?)}";

DB_REGINFO parcels() {
  DB_REGINFO r = {};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"Parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = 1;
  r.minimum_id = 1;
  return r;
}

class InformixRegistryRows : public ifxtest::ScriptedEngine {
 protected:
  void answer(const char* code) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({code});
  }
  // The DBMS's clock, read for the registration date: the local time now.
  void standing_clock() {
    char now[32] = {};
    const std::time_t t = std::time(nullptr);
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000", std::localtime(&t));
    odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({now});
  }
  void expect_insert() {
    standing_clock();
    expect(kRegistryInsert);
    odbc_.binds({"12", "vyrscript", "parcels", "editor1", "objectid", "<null>", "1", "<now>", "<null>", "1",
                 "<null>"});
  }
};

// A table registered already: the routine's -268 or the driver's 23505 both end as -218
// with the primary connection committed and a warning in the log.
TEST_F(InformixRegistryRows, AutoRegisteringARegisteredTableIsRefusedAndCommitted) {
  for (const bool by_code : {true, false}) {
    odbc_.reset();
    expect_insert();
    if (by_code)
      answer("-268");
    else
      odbc_.fail("23505", -268, "Unique constraint (vyr.registry_uk) violated.");
    const DB_REGINFO r = parcels();
    EXPECT_EQ(vyr::informix::db_sp_registry_def_insert(inst_, &r, true), QO_REGISTRATION_EXISTS) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";") << by_code;
    EXPECT_NE(log_text().find("Table registration entry already exists"), std::string::npos);
  }
}

// Without the auto-registration flag the routine's code is the product's -51, rolled back.
TEST_F(InformixRegistryRows, ARegistrationRefusedByTheRoutineIsRolledBack) {
  expect_insert();
  answer("-268");
  const DB_REGINFO r = parcels();
  EXPECT_EQ(DB_sp_registry_def_insert(inst_, &r), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
}

// Clearing the description passes NULL; the minimum id goes only for engine-kept ids.
TEST_F(InformixRegistryRows, AnUpdateThatClearsTheDescriptionPassesNull) {
  expect("{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}");
  odbc_.binds({"12", "objectid", "<null>", "1", "<null>", "<null>", "<null>"});
  answer("0");
  const DB_REGINFO r = parcels();
  EXPECT_EQ(DB_sp_registry_def_update(inst_, &r), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

// A routine's engine code (-20000 less the code) is that code; the delete is rolled back.
TEST_F(InformixRegistryRows, ARoutinesEngineCodeIsTheProductsCode) {
  expect("{call VYRSCRIPT:vyr.delete_registration (?) }");
  odbc_.binds({"12"});
  answer("-20220");
  EXPECT_EQ(DB_sp_registry_def_delete(inst_, 12), QO_TABLE_NOREGISTERED) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
}

// The rename runs on the secondary connection and commits there.
TEST_F(InformixRegistryRows, ARenameCommitsOnTheSecondaryConnection) {
  odbc_.expect("{call VYRSCRIPT:vyr.change_registration_table_name (?,?)}");
  odbc_.on_connection(first_ + 1);
  odbc_.binds({"lots", "12"});
  answer("0");
  EXPECT_EQ(DB_sp_registry_def_change_table_name(inst_, 12, u"lots"), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_ + 1) + ";");
}

}  // namespace

namespace {

// Inside a user's open transaction, and inside a caller's unit of work, the registry row
// is written and nothing is ended: a refusal leaves the end to the caller too.
TEST_F(InformixRegistryRows, AnUpdateInsideTheCallersWorkEndsNothing) {
  struct Case {
    const char* name;
    bool user_transaction, in_unit;
    const char* code;
    int rc;
  } cases[] = {
      {"user transaction, written", true, false, "0", 0},
      {"user transaction, refused", true, false, "-20220", QO_TABLE_NOREGISTERED},
      {"unit of work, written", false, true, "0", 0},
      {"unit of work, refused", false, true, "-20220", QO_TABLE_NOREGISTERED},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    inst_->user_trans_active = c.user_transaction;
    expect("{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}");
    odbc_.binds({"12", "objectid", "<null>", "1", "<null>", "<null>", "<null>"});
    answer(c.code);
    const DB_REGINFO r = parcels();
    const int rc = c.in_unit ? vyr::informix::db_sp_registry_def_update(inst_, &r, true)
                             : DB_sp_registry_def_update(inst_, &r);
    EXPECT_EQ(rc, c.rc) << c.name << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "") << c.name;
  }
  inst_->user_trans_active = 0;
}

}  // namespace
