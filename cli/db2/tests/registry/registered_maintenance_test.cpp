// A registered DB2 table's companions: both delta tables emptied even when the first
// refuses (its failure kept), an archived table's open history rows closed at the DBMS's
// time; a locator id's METADATA row deleted with every name and the id bound; the rows
// of a list of states removed as one unit, the list written again from its numbers.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

int32_t maintenance_history_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"EDITOR1.PARCELS") return QO_TABLE_NOEXIST;
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"EDITOR1.PARCELS_H");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  return 0;
}

class Db2RegisteredMaintenance : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    reg_.object_flags = DB_REG_MULTIVERSION;
  }
  std::string ends_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  std::string primary(const char* what) { return std::string(what) + " " + std::to_string(primary_) + ";"; }
  DB_REGINFO reg_{};
};

TEST_F(Db2RegisteredMaintenance, BothDeltaTablesAreEmptiedAndTheFirstFailureKept) {
  for (bool adds_fails : {false, true}) {
    SCOPED_TRACE(adds_fails ? "both refuse" : "emptied");
    scripted_db2().expect("TRUNCATE TABLE EDITOR1.A12 IMMEDIATE");
    if (adds_fails) scripted_db2().fail("57011", -904, "adds unavailable");
    scripted_db2().expect("TRUNCATE TABLE EDITOR1.D12 IMMEDIATE");
    if (adds_fails) scripted_db2().fail("42704", -204, "no deletes table");
    // The deletes table's own refusal (a missing table) is not the answer.
    EXPECT_EQ(DB_registered_table_truncate(inst_, &reg_), adds_fails ? QO_DB_IO_ERROR : 0);
  }
  // An archived table's open history rows end at the DBMS's time, bound as a timestamp.
  reg_.object_flags |= DB_REG_ARCHIVING;
  inst_->common.hooks.archive_find_hook = maintenance_history_of;
  inst_->clock_read = 1;
  inst_->clock_offset = 0;
  scripted_db2().expect("TRUNCATE TABLE EDITOR1.A12 IMMEDIATE");
  scripted_db2().expect("TRUNCATE TABLE EDITOR1.D12 IMMEDIATE");
  scripted_db2().expect(
      "UPDATE EDITOR1.PARCELS_H SET KWX_TO_DATE = ? WHERE KWX_TO_DATE = '9999-12-31-23.59.59.999999'");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"<now>"});
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg_), 0);
  EXPECT_EQ(ends_since(mark).substr(ends_since(mark).size() - primary("commit").size()), primary("commit"));
  // A table that is not multiversioned has nothing here.
  reg_.object_flags = 0;
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg_), 0);
}

TEST_F(Db2RegisteredMaintenance, ALocatorsRowOfTheTableGoesWithEveryValueBound) {
  scripted_db2().expect(
      "SELECT m.record_id FROM GISDB.VYR.METADATA m WHERE m.object_type = 1 AND m.object_database = ? AND "
      "m.object_owner = ? AND m.object_name = ? AND m.class_name = 'VYR internal' AND m.property = 'Locator ID' "
      "AND m.prop_value = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS", "7"});
  scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"51"});
  scripted_db2().expect("call VYR.vyr_delete_metadata (?,?,?,?,?,?,?,?,?,?,?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"51", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "<out>", "<out>"});
  scripted_db2().output(11, "0");
  scripted_db2().output(12, "");
  scripted_db2().expect(
      "SELECT record_id FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_database = ? AND object_owner = ? "
      "AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value <> ?");
  scripted_db2().binds({"PARCELS", "GISDB", "EDITOR1", "7"});
  scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  int32_t last = -1;
  EXPECT_EQ(DB_registered_table_delete_locator(inst_, &reg_, 7, &last), 0);
  EXPECT_EQ(last, 1) << "no other locator of the table is left";
}

// Both deletes in one unit committed once; the second refusing rolls the first back and
// is -51 with the DBMS's code; a list that is not numbers sends nothing.
TEST_F(Db2RegisteredMaintenance, AStateListsRowsGoAsOneUnit) {
  for (bool deletes_fails : {false, true}) {
    SCOPED_TRACE(deletes_fails ? "deletes refuse" : "removed");
    scripted_db2().expect("DELETE FROM EDITOR1.A12 WHERE VYR_STATE_ID IN (4,9)");
    scripted_db2().on_connection(primary_);
    scripted_db2().expect("DELETE FROM EDITOR1.D12 WHERE DELETED_AT IN (4,9)");
    if (deletes_fails) scripted_db2().fail("57011", -904, "unavailable");
    else scripted_db2().no_data();
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg_, u" 4, 9"), deletes_fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(ends_since(mark), primary(deletes_fails ? "rollback" : "commit"));
    if (deletes_fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  }
  const std::string before = scripted_db2().statements();
  EXPECT_NE(DB_registered_table_remove_state_list(inst_, &reg_, u"4) OR (1=1"), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

// One state's rows go through the list removal with its id written whole.
TEST_F(Db2RegisteredMaintenance, OneStatesRowsGoAsAListOfItsId) {
  for (const char* id : {"5", "4294967301"}) {
    SCOPED_TRACE(id);
    scripted_db2().expect((std::string("DELETE FROM EDITOR1.A12 WHERE VYR_STATE_ID IN (") + id + ")").c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().expect((std::string("DELETE FROM EDITOR1.D12 WHERE DELETED_AT IN (") + id + ")").c_str());
    scripted_db2().on_connection(primary_);
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_registered_table_remove_state(inst_, &reg_, std::stoll(id)), 0);
    EXPECT_EQ(ends_since(mark), primary("commit"));
  }
}

}  // namespace
