// DB2's save to base over the scripted driver: its statements in the primary
// connection's unit of work, a failure rolling that unit back with the failure's error
// kept (with rasters and documents: state_row_rasters_test.cpp). What the save writes is checked on the PostgreSQL test bed
// (save_to_base_pg_test.cpp).
#include <sql.h>
#include <sqlext.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2SaveToBase : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    reg_.registration_id = 7;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN;
    lineage_.high_id = 3;
    lineage_.lineage_name = 1;
  }
  DB_REGINFO reg_{};
  DB_LINEAGE_SUBQUERY lineage_{};
};

// The first statement of the save (the other versions' current states, on the primary)
// fails: the unit of work rolls back, and the failure's error is what the caller reads.
TEST_F(Db2SaveToBase, AFailingStepRollsTheUnitBackAndKeepsItsError) {
  scripted_db2().expect("SELECT * FROM EDITOR1.PARCELS");
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
  scripted_db2().expect(
      "SELECT DISTINCT s.state_id,s.lineage_name FROM GISDB.VYR.STATES s, GISDB.VYR.VERSIONS v WHERE s.state_id = "
      "v.state_id AND s.state_id NOT IN (SELECT l.lineage_id FROM GISDB.VYR.STATE_LINEAGES l WHERE l.lineage_name = 1 "
      "AND l.lineage_id <= 3 ) ORDER BY 1");
  scripted_db2().on_connection(primary_);
  scripted_db2().fail("40001", -911, "SQL0911N  The current transaction has been rolled back.");
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 3, 0, &lineage_, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + std::to_string(primary_) + ";");
  EXPECT_EQ(inst_->common.xerr.dbms_code, -911);
}

// Refused before any statement: a lineage record of another state.
TEST_F(Db2SaveToBase, RefusalsSendNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_registered_table_save_to_base(inst_, &reg_, 4, 0, &lineage_, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
