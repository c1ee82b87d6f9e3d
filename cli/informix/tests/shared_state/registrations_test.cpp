// The registrations the shared-state manager reads through Informix's store: the registry
// row by its id or by its database, owner and table, every value bound; no row is -220,
// a failed read -51 with the DBMS's diagnostics kept and an empty record.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared_state/ifx_sm_store.h"
#include "store_fixture.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// The statement up to its condition, which expect_read() appends. The eleven columns here, the
// ones it describes and the values of its row stand in the same order, so a column added to one
// has to be added to the other two.
constexpr const char* kRegistry =
    "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
    "registration_date, config_keyword, minimum_id, imv_view_name FROM VYRSCRIPT:vyr.table_registry WHERE ";

class InformixStoreRegistrations : public ifxtest::StoreTest {
 protected:
  // Scripts one registry read on the first connection. The columns are described whether or not a
  // row follows, so with `found` false the read succeeds and ends without data, which differs from
  // a read that fails.
  void expect_read(const std::string& condition, const std::vector<std::string>& binds, bool found) {
    expect_on(kRegistry + condition, first_);
    odbc_.binds(binds);
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"table_name", "owner", "database_name", "rowid_column", "description"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
    odbc_.column("registration_date", SQL_INTEGER, 10, 0, false);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("minimum_id", SQL_BIGINT, 19, 0, true);
    odbc_.column("imv_view_name", SQL_WVARCHAR, 128, 0, true);
    // The null pointers stand for SQL nulls: the description, the minimum id and the view name.
    if (found)
      odbc_.row({"12", "parcels", "editor1", "vyrscript", "objectid", nullptr, "3", "1700000000", "DEFAULTS", nullptr,
                 nullptr});
  }
  vyr::informix::InformixSharedStateStore& store() { return vyr::informix::db_shared_state_store(); }
};

TEST_F(InformixStoreRegistrations, ARegistrationIsReadByItsIdOrItsNamesAllBound) {
  DB_REGINFO r{};
  expect_read("registration_id = ?", {"12"}, true);
  ASSERT_EQ(store().registration_get_by_id(inst_, 12, &r), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::narrow(r.table_name), "parcels");
  EXPECT_EQ(vyr::core::narrow(r.rowid_column), "objectid");
  EXPECT_EQ(r.object_flags, 3);
  EXPECT_EQ(r.minimum_id, 1) << "no minimum id reads as 1";

  expect_read("database_name = ? AND owner = ? AND table_name = ?", {"vyrscript", "editor1", "parcels"}, true);
  ASSERT_EQ(store().registration_get_by_parts(inst_, u"vyrscript", u"editor1", u"parcels", &r), 0) << odbc_.faults();
  EXPECT_EQ(r.registration_id, 12);

  // The apostrophe arrives in the bound value as it is, not doubled, because the name never
  // becomes part of the statement's text. The record still holds registration 12 from the read
  // before, so the id of 0 shows that a miss clears it.
  expect_read("database_name = ? AND owner = ? AND table_name = ?", {"vyrscript", "editor1", "o'hare"}, false);
  EXPECT_EQ(store().registration_get_by_parts(inst_, u"vyrscript", u"editor1", u"o'hare", &r), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(r.registration_id, 0);

  expect_read("registration_id = ?", {"13"}, false);
  // The failure has its own code, so a caller can tell a registry it may not read from a table
  // that is not registered.
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(store().registration_get_by_id(inst_, 13, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -272);
  EXPECT_EQ(r.registration_id, 0);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
