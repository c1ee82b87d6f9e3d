// A registration checked against its table on Informix: the catalogue's description must
// hold the user's row-id column, a table Informix keeps as a view is marked as one, and
// names that are not plain are refused before anything is sent.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

class InformixRegistrationVerify : public ifxtest::ScriptedEngine {
 protected:
  static DB_REGINFO parcels(const char16_t* owner, const char16_t* rowid) {
    DB_REGINFO r{};
    r.object_flags = DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
    return r;
  }
  void expect_described() {
    expect("SELECT * FROM ann.parcels");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  }
};

TEST_F(InformixRegistrationVerify, TheTableMustHoldTheRowidColumnAndAViewIsMarked) {
  struct Case {
    const char16_t* rowid;
    const char* tabtype;  // null: the catalogue is not asked
    int32_t rc, flags;
  } cases[] = {
      {u"objectid", "T", 0, DB_REG_ROWID_COLUMN},
      {u"objectid", "V", 0, DB_REG_ROWID_COLUMN | DB_REG_VIEW},
      {u"fid", nullptr, QO_COLUMN_NOEXIST, DB_REG_ROWID_COLUMN},
  };
  for (const Case& c : cases) {
    expect_described();
    if (c.tabtype) {
      expect("SELECT tabtype FROM INFORMIX.SYSTABLES WHERE OWNER = ? AND TABNAME = ?");
      odbc_.binds({"ann", "parcels"});
      odbc_.column("tabtype", SQL_CHAR, 1, 0, false);
      odbc_.row({c.tabtype});
    }
    DB_REGINFO r = parcels(u"ann", c.rowid);
    EXPECT_EQ(DB_registration_verify_table(inst_, &r), c.rc) << vyr::core::narrow(c.rowid) << odbc_.faults();
    EXPECT_EQ(r.object_flags, c.flags) << vyr::core::narrow(c.rowid);
  }
  DB_REGINFO bad = parcels(u"ann; DROP TABLE x", u"objectid");
  EXPECT_EQ(DB_registration_verify_table(inst_, &bad), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
