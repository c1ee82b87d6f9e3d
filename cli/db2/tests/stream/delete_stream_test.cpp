// Deletes through a DB2 stream over the scripted driver: ids in IN lists of 150 and the
// answer over the lists, one row by its bound row id, a condition kept whole in its own
// parentheses, a set-up delete run again, the failures' codes, and the tables whose rows
// take more with them refused before any statement runs.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "edit_stream_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2DeleteStream : public db2test::Db2EditStreamTest {
 protected:
  void expect(const std::string& sql) { expect_primary(sql); }
};

TEST_F(Db2DeleteStream, IdsGoInListsOf150AndTheAnswerCountsEveryList) {
  std::vector<int64_t> ids;
  std::string first = "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (";
  for (int64_t i = 1; i <= 151; ++i) {
    ids.push_back(i);
    if (i <= 150) first += std::to_string(i) + (i < 150 ? "," : ")");
  }
  const std::string second = "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (151)";
  const struct {
    bool first_deletes, second_deletes;
    int expected;
  } cases[] = {{false, true, 0}, {true, false, 0}, {false, false, QO_NO_ROWS_DELETED}, {true, true, 0}};
  for (const auto& c : cases) {
    expect(first);
    if (c.first_deletes) scripted_db2().row_count(150);
    else scripted_db2().no_data();
    expect(second);
    if (c.second_deletes) scripted_db2().row_count(1);
    else scripted_db2().no_data();
    EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids.data(), int32_t(ids.size())), c.expected)
        << c.first_deletes << c.second_deletes;
    next_case();
  }
  // A failing list ends the run: the next is never sent.
  expect(first);
  scripted_db2().fail("42704", -204, "GIS.PARCELS is an undefined name");
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids.data(), int32_t(ids.size())), QO_TABLE_NOEXIST);
  EXPECT_EQ(s_->common.xerr.dbms_code, -204);
  next_case();
}

// A table without registration loses its listed rows by the key column of the stream's
// no-registration DML mode, on the table the mode named; without the mode its empty
// registration has no row-id column.
TEST_F(Db2DeleteStream, AnUnregisteredTablesIdsAreItsKeys) {
  DB_REGINFO none{};
  const int64_t ids[] = {5, 6};
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &none, ids, 2), QO_NO_VYR_ROWID_COLUMN);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(s_, u"gis.plain", u"CODE", 1), 0);
  expect("DELETE FROM GIS.PLAIN WHERE CODE IN (5,6)");
  scripted_db2().row_count(2);
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &none, ids, 2), 0);
  next_case();
}

TEST_F(Db2DeleteStream, ARowGoesByItsBoundRowId) {
  expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"9000000000"});
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 9000000000LL), 0);
  expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"7"});
  scripted_db2().no_data();
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), QO_ROW_NOEXIST);
  reg_.rowid_column[0] = 0;
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), QO_NO_VYR_ROWID_COLUMN);
  next_case();
}

TEST_F(Db2DeleteStream, AConditionStaysWholeAndASetUpDeleteRunsAgain) {
  expect("DELETE FROM GIS.PARCELS WHERE (AREA > 10 OR NAME = 'x')");
  scripted_db2().row_count(3);
  EXPECT_EQ(DB_stream_delete_where(s_, u"gis.parcels", u"where AREA > 10 OR NAME = 'x'"), 0);
  expect("DELETE FROM GIS.PARCELS WHERE 1 = 1");
  scripted_db2().no_data();
  EXPECT_EQ(DB_stream_delete_where(s_, u"gis.parcels", nullptr), QO_NO_ROWS_DELETED);
  // A condition that would reach past its own parentheses is refused unsent.
  EXPECT_EQ(DB_stream_delete_where(s_, u"gis.parcels", u"1 = 1) OR (1 = 1"), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_delete_where(s_, u"gis.parcels", u"1 = 1; DROP TABLE GIS.PARCELS"), QO_SQL_SYNTAX_ERROR);
  next_case();

  EXPECT_EQ(DB_stream_execute_delete_table(s_, nullptr), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"ID < 5"), 0);
  expect("DELETE FROM GIS.PARCELS WHERE (ID < 5)");
  scripted_db2().row_count(4);
  expect("DELETE FROM GIS.PARCELS WHERE (ID < 5)");
  scripted_db2().no_data();
  expect("DELETE FROM GIS.PARCELS WHERE (ID < 5)");
  scripted_db2().fail("42601", -104, "syntax");
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_NO_ROWS_DELETED);
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_SQL_SYNTAX_ERROR);
  // The older syntax state arrives renamed as "42000".
  expect("DELETE FROM GIS.PARCELS WHERE (ID < 5)");
  scripted_db2().fail("37000", -104, "syntax");
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_SQL_SYNTAX_ERROR);
  next_case();
}

TEST_F(Db2DeleteStream, RowsThatTakeMoreWithThemAreRefusedUnsent) {
  const int64_t ids[] = {1};
  for (int32_t flags : {DB_REG_MULTIVERSION, DB_REG_ARCHIVING | DB_REG_RASTER, DB_REG_XML | DB_REG_MULTIVERSION}) {
    reg_.object_flags = DB_REG_ROWID_COLUMN | flags;
    EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 1), QO_FUNCTION_NOT_SUPPORTED) << flags;
    EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids, 1), QO_FUNCTION_NOT_SUPPORTED) << flags;
    ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", nullptr), 0);
    EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_FUNCTION_NOT_SUPPORTED) << flags;
  }
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids, 0), 0) << "nothing to delete";
  EXPECT_EQ(DB_stream_delete_where(s_, u"", nullptr), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

// A versioned table whose edits move to the base table has its rows deleted there when
// no state comes with the delete, as a plain table's; in schema-edit mode, or without the
// registration's flag, such a delete is still refused unsent.
TEST_F(Db2DeleteStream, AVersionedTableWhoseEditsGoToTheBaseLosesBaseRowsAlone) {
  const int64_t ids[] = {4, 5};
  reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE;
  expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({"7"});
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), 0);
  expect("DELETE FROM GIS.PARCELS WHERE OBJECTID IN (4,5)");
  scripted_db2().row_count(2);
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids, 2), 0);
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"ID < 5"), 0);
  expect("DELETE FROM GIS.PARCELS WHERE (ID < 5)");
  scripted_db2().no_data();
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_NO_ROWS_DELETED);
  next_case();

  const struct {
    const char* what;
    int32_t flags, schema_edit_mode;
  } refused[] = {
      {"schema-edit mode", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 1},
      {"edits kept in states", DB_REG_MULTIVERSION, 0},
      {"an archived table", DB_REG_ARCHIVING | DB_REG_EDITS_TO_BASE | DB_REG_MULTIVERSION, 0},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    reg_.object_flags = DB_REG_ROWID_COLUMN | c.flags;
    s_->schema_edit_mode = c.schema_edit_mode;
    EXPECT_EQ(DB_stream_delete_row(s_, &reg_, 7), QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(DB_stream_delete_by_ids(s_, &reg_, ids, 2), QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(DB_stream_execute_delete_table(s_, &reg_), QO_FUNCTION_NOT_SUPPORTED);
  }
  s_->schema_edit_mode = 0;
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

}  // namespace
