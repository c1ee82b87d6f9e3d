// The adds and deletes rows of deleted states removed from a multiversioned Informix table
// over the scripted driver: the list read as numbers and written again, both deletes in
// the caller's transaction (none commits or rolls back), a failure of the first returned
// with its code before the second runs; bad input and tables with rasters or documents
// refused before any statement.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

DB_REGINFO versioned_parcels(int32_t flags = DB_REG_MULTIVERSION) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

using InformixStateRemoval = ifxtest::ScriptedEngine;

TEST_F(InformixStateRemoval, BothDeltaTablesLoseTheStatesRowsInTheCallersTransaction) {
  const DB_REGINFO r = versioned_parcels();
  struct Case {
    const char* what;
    const VYRWCHAR* list;  // null: one state, 7
    const char* written;
    bool adds_fail;
    int rc;
  } cases[] = {
      {"a list, blanks and all", u" 5, 7 ,9", "5,7,9", false, 0},
      {"one state", nullptr, "7", false, 0},
      {"the adds table's delete refused", u"5", "5", true, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect((std::string("DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE VYR_STATE_ID IN (") + c.written + ")").c_str());
    if (c.adds_fail) {
      odbc_.fail("HY000", -242, "could not open database table");
    } else {
      odbc_.no_data();  // a state that wrote no adds row
      expect((std::string("DELETE FROM VYRSCRIPT:'editor1'.d12 WHERE DELETED_AT IN (") + c.written + ")").c_str());
    }
    const int rc = c.list ? DB_registered_table_remove_state_list(inst_, &r, c.list)
                          : DB_registered_table_remove_state(inst_, &r, 7);
    EXPECT_EQ(rc, c.rc) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "") << "the caller ends the work";
    if (c.adds_fail) EXPECT_EQ(inst_->common.xerr.dbms_code, -242);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixStateRemoval, BadInputAndTablesWithRastersOrDocumentsAreRefusedBeforeAnyStatement) {
  const DB_REGINFO r = versioned_parcels();
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &r, u"5;DELETE FROM x"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &r, u"5,,7"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, nullptr, u"5"), QO_INVALID_POINTER);
  for (int32_t side : {DB_REG_RASTER, DB_REG_XML}) {
    const DB_REGINFO with = versioned_parcels(DB_REG_MULTIVERSION | side);
    EXPECT_EQ(DB_registered_table_remove_state(inst_, &with, 5), QO_OPERATION_NOT_AVAILABLE);
  }
  EXPECT_EQ(odbc_.transactions(), "");
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
