// Row-by-row edits of a multiversioned table on Informix, over the scripted driver: the
// state whose version of a row a lineage sees (the base, an adds row, none), the deletes
// row that hides a version and the removal of an adds row, none of them committed; a
// table with raster or XML columns is refused before any statement.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

class InformixRowEdits : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
    lineage_.lineage_name = 7;
    lineage_.high_id = 12;
  }
  int row_state(int64_t row, int64_t* state) {
    return DB_registered_table_get_row_state(inst_, nullptr, &reg_, 0, nullptr, &lineage_, nullptr, row, state,
                                             nullptr, nullptr, nullptr);
  }
  // The two reads of row 5: the base row unless the lineage deleted it, then the adds row
  // of the lineage's states it did not delete.
  std::string lineage() const {
    return " SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id  FROM VYRSCRIPT:vyr.state_lineages "
           "l  WHERE l.lineage_name = 7 AND  l.lineage_id <= 12 ";
  }
  std::string base_read() const {
    return "SELECT 0 FROM editor1.roads b WHERE b.objectid = 5 AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID, "
           "VYR_STATE_ID FROM VYRSCRIPT:'editor1'.d12 d WHERE DELETED_AT IN (" + lineage() +
           ") AND b.objectid = d.VYR_DELETES_ROW_ID)";
  }
  std::string adds_read() const {
    return "SELECT b.VYR_STATE_ID FROM VYRSCRIPT:'editor1'.a12 b WHERE b.objectid = 5 AND b.VYR_STATE_ID IN (" +
           lineage() + ") AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM VYRSCRIPT:'editor1'.d12 d "
           "WHERE DELETED_AT IN (" + lineage() + ") AND b.VYR_STATE_ID = d.VYR_STATE_ID AND b.objectid = "
           "d.VYR_DELETES_ROW_ID)";
  }
  DB_REGINFO reg_{};
  DB_LINEAGE_SUBQUERY lineage_{};
};

TEST_F(InformixRowEdits, TheStateOfARowIsTheBaseAnAddsRowOrNone) {
  const std::string base = base_read(), adds = adds_read();
  int64_t state = -1;
  expect(base.c_str());
  odbc_.column("(constant)", SQL_BIGINT, 19, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(row_state(5, &state), 0);
  EXPECT_EQ(state, 0);

  expect(base.c_str());
  odbc_.column("(constant)", SQL_BIGINT, 19, 0, false);
  expect(adds.c_str());
  odbc_.column("vyr_state_id", SQL_BIGINT, 19, 0, false);
  odbc_.row({"9"});
  EXPECT_EQ(row_state(5, &state), 0);
  EXPECT_EQ(state, 9);

  expect(base.c_str());
  odbc_.column("(constant)", SQL_BIGINT, 19, 0, false);
  expect(adds.c_str());
  odbc_.column("vyr_state_id", SQL_BIGINT, 19, 0, false);
  EXPECT_EQ(row_state(5, &state), QO_ROW_NOEXIST);

  expect(base.c_str());
  odbc_.fail_prepare("HY000", -212, "refused");
  EXPECT_EQ(row_state(5, &state), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -212);
  EXPECT_EQ(odbc_.transactions(), "") << "nothing committed";
}

TEST_F(InformixRowEdits, TheDeletesRowAndTheAddsRowChangeWithoutACommit) {
  expect("INSERT INTO VYRSCRIPT:'editor1'.d12 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (9,5,12)");
  EXPECT_EQ(DB_registered_table_insert_delete_row(inst_, &reg_, 5, 9, 12), 0);
  expect("INSERT INTO VYRSCRIPT:'editor1'.d12 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (9,5,12)");
  odbc_.fail("23000", -268, "Unique constraint violated.");
  EXPECT_LT(DB_registered_table_insert_delete_row(inst_, &reg_, 5, 9, 12), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -268);

  const DB_STREAM_CALLER caller{u"editor1", "1_1"};
  DB_STREAM_OPTIONS options{};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, &options), 0);
  expect("DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE objectid = 5 AND VYR_STATE_ID = 12");
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &reg_, 0, 5, 12, 0, nullptr, 0), 0);
  expect("DELETE FROM VYRSCRIPT:'editor1'.a12 WHERE objectid = 5 AND VYR_STATE_ID = 12");
  odbc_.no_data();
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &reg_, 0, 5, 12, 0, nullptr, 0), 0) << "a row already gone";
  EXPECT_EQ(odbc_.transactions(), "") << "nothing committed";

  // What only the removed row used would stay behind: refused before any statement.
  for (int32_t flag : {DB_REG_RASTER, DB_REG_XML}) {
    DB_REGINFO r = reg_;
    r.object_flags |= flag;
    int64_t state = 0;
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream, &r, 0, 5, 12, 0, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
    EXPECT_EQ(DB_registered_table_insert_delete_row(inst_, &r, 5, 9, 12), QO_OPERATION_NOT_AVAILABLE);
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, nullptr, &r, 0, nullptr, &lineage_, nullptr, 5, &state,
                                                nullptr, nullptr, nullptr),
              QO_OPERATION_NOT_AVAILABLE);
  }
  EXPECT_EQ(DB_stream_free(stream), 0);
  std::free(stream);
}

}  // namespace
