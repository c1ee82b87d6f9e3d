// A state's own rows out of the adds table on z/OS, which has no row-value IN list: the
// rows of one state as an IN list of row ids under that state, those of several states
// as an OR of (row id, state) comparisons, with exactly the blanks of those forms; and
// a versioned delete in a state sending the one-state form.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db2_grammar_check.h"
#include "stream/db2_adds_delete.h"
#include "stream/state_edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

TEST(Db2ZosAddsDelete, OneStateListsItsRowIdsSeveralStatesAnOr) {
  struct Case {
    std::vector<std::pair<int64_t, int64_t>> rows;  // (row id, state)
    const char* sql;
  } cases[] = {
      {{{11, 7}}, "DELETE FROM GISDB.GIS.A12 WHERE VYR_STATE_ID = 7 AND OBJECTID IN ( 11 ) "},
      {{{11, 7}, {12, 7}}, "DELETE FROM GISDB.GIS.A12 WHERE VYR_STATE_ID = 7 AND OBJECTID IN ( 11 , 12 ) "},
      {{{11, 7}, {12, 8}},
       "DELETE FROM GISDB.GIS.A12 WHERE ( ( OBJECTID = 11 AND VYR_STATE_ID = 7 ) OR ( OBJECTID = 12 AND "
       "VYR_STATE_ID = 8 ) ) "},
      {{{5000000000, 7}, {3, 7}, {4, 9}},
       "DELETE FROM GISDB.GIS.A12 WHERE ( ( OBJECTID = 5000000000 AND VYR_STATE_ID = 7 ) OR ( OBJECTID = 3 AND "
       "VYR_STATE_ID = 7 ) OR ( OBJECTID = 4 AND VYR_STATE_ID = 9 ) ) "},
  };
  std::string texts;
  for (const Case& c : cases) {
    vyr::cli::StateDeleteContext x;
    x.adds = u"GISDB.GIS.A12";
    x.pending = c.rows;
    std::u16string sql, unpin = u"left over";
    vyr::db2::db_state_adds_delete(x, u"OBJECTID", &sql, &unpin);
    EXPECT_EQ(vyr::core::narrow(sql), c.sql);
    EXPECT_TRUE(unpin.empty());
    texts += vyr::core::narrow(sql) + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(texts, &why)) << why;
}

using db2test::scripted_db2;

class Db2ZosStateDelete : public db2test::Db2StateEditTest {};

// Two rows the state added and one an ancestor wrote: the ancestor's is marked deleted,
// the state's own two leave the adds table in one statement at the finish.
TEST_F(Db2ZosStateDelete, TheStatesOwnRowsLeaveTheAddsTableUnderTheirState) {
  expect_primary("SELECT * FROM GIS.PARCELS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  expect_primary(versioned_read({u"OBJECTID", u"VYR_STATE_ID", u"NAME"}) + " WHERE (OBJECTID > 0)");
  binds(db2test::kStateLineage);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  for (const char* id : {"11", "12"}) scripted_db2().row({id, "5"});
  scripted_db2().row({"1001", "3"});
  expect_primary("INSERT INTO GISDB.GIS.D12 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  scripted_db2().binds({"1001", "3", "5"});
  expect_primary("DELETE FROM GISDB.GIS.A12 WHERE VYR_STATE_ID = 5 AND OBJECTID IN ( 11 , 12 ) ");
  scripted_db2().row_count(2);
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"where OBJECTID > 0", &state_), 0) << scripted_db2().faults();
  next_case();
}

}  // namespace
