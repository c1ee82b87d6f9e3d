// Deletes in a version's state on DB2 over the scripted driver: the versioned read of
// GIS.PARCELS (registration 12) in state 5 of lineage 2, its lineage markers bound as
// name and state by turns; rows of an ancestor state marked deleted through 100-row
// arrays into D12, the state's own rows removed from A12 by a row-value list of at most
// 150 pairs; no row matched, a failing read, and what is refused before any statement.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "state_edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace db2_state_delete_test {

using db2test::scripted_db2;

constexpr const char* kDeletesInsert =
    "INSERT INTO GISDB.GIS.D12 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";

class Db2StateDelete : public db2test::Db2StateEditTest {
 protected:
  // A client's condition may name any column: the read carries the table's others too.
  std::string versioned_read(bool whole_rows = false) {
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"VYR_STATE_ID"};
    if (whole_rows) columns.push_back(u"NAME");
    return Db2StateEditTest::versioned_read(columns);
  }
  // The read, its three lineage pairs bound, and its rows (row id, state).
  // `more`: the values bound after the lineage's (";<v>;...").
  void expect_read(const std::string& where, const std::vector<std::pair<int, int>>& rows, bool whole_rows = false,
                   const std::string& more = "") {
    if (whole_rows) {
      expect_primary("SELECT * FROM GIS.PARCELS");
      scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
      scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
    }
    expect_primary(versioned_read(whole_rows) + where);
    binds(db2test::kStateLineage + more);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, state] : rows) scripted_db2().row({std::to_string(id).c_str(), std::to_string(state).c_str()});
  }
};

std::string adds_delete(int from, int to) {
  std::string s = "DELETE FROM GISDB.GIS.A12 WHERE (OBJECTID,VYR_STATE_ID) IN (VALUES ";
  for (int i = from; i <= to; ++i) s += (i > from ? ", " : "") + ("( " + std::to_string(i) + " , 5 ) ");
  return s + ") ";
}

std::string id_list(int from, int to) {
  std::string s = " WHERE OBJECTID IN (";
  for (int i = from; i <= to; ++i) s += (i > from ? "," : "") + std::to_string(i);
  return s + ")";
}

// 151 rows the state added and 101 an ancestor wrote (the base's among them): the first
// 150 own rows leave A12 during the read, the last at the finish; the others are marked
// deleted in D12 in an array of 100 and one of the last.
TEST_F(Db2StateDelete, OwnRowsLeaveTheAddsTableAndAncestorsRowsAreMarkedDeleted) {
  std::vector<std::pair<int, int>> rows;
  std::vector<int64_t> ids;
  for (int i = 1; i <= 151; ++i) rows.emplace_back(i, 5);
  for (int i = 1001; i <= 1101; ++i) rows.emplace_back(i, i % 2 ? 0 : 3);
  for (const auto& [id, state] : rows) ids.push_back(id);
  expect_read(" WHERE (OBJECTID > 0)", rows, true);
  expect_primary(adds_delete(1, 150));
  scripted_db2().row_count(150);
  expect_primary(kDeletesInsert);
  for (int i = 1001; i <= 1101; ++i)
    scripted_db2().binds({std::to_string(i).c_str(), i % 2 ? "0" : "3", "5"});
  expect_primary(adds_delete(151, 151));
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"where OBJECTID > 0", &state_), 0);
  EXPECT_EQ(scripted_db2().counts().commits, 0) << "the caller's work is not ended";
  next_case();
}

// Ids go in the read's text, 150 a read; no row of them in the state answers -1002.
TEST_F(Db2StateDelete, IdsInTheReadAndNoRowFound) {
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 150; ++i) ids.push_back(i);
  expect_read(id_list(1, 150), {{7, 3}});
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"7", "3", "5"});
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, ids.data(), int32_t(ids.size()), &state_), 0);
  next_case();
  // 151 ids: two reads, of 150 and of 1; rows found by the second only are a delete.
  ids.push_back(151);
  expect_read(id_list(1, 150), {});
  expect_read(id_list(151, 151), {{151, 5}});
  expect_primary(adds_delete(151, 151));
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, ids.data(), int32_t(ids.size()), &state_), 0);
  next_case();
  expect_read(id_list(4, 4), {});
  const int64_t one = 4;
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, &one, 1, &state_), QO_NO_ROWS_DELETED);
  next_case();
  // A read that fails answers its code (42704: -37); nothing is written.
  expect_primary(versioned_read() + id_list(4, 4));
  binds(db2test::kStateLineage);
  scripted_db2().fail("42704", -204, "GISDB.GIS.A12 is an undefined name");
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, &one, 1, &state_), QO_TABLE_NOEXIST);
  next_case();
}

// The delete a stream sets up, in the state: its read prepared once and run again.
TEST_F(Db2StateDelete, ASetUpDeleteReadsTheStateOnceAndRunsAgain) {
  expect_read(" WHERE (V__12.OBJECTID < 9)", {{7, 5}}, true);
  scripted_db2().next_execution();
  binds(db2test::kStateLineage);
  scripted_db2().row({"8", "5"});
  expect_primary(adds_delete(7, 7));
  scripted_db2().row_count(1);
  expect_primary(adds_delete(8, 8));
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_execute_delete_state(s_, &reg_, &state_), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"GIS.PARCELS.OBJECTID < 9"), 0);
  EXPECT_EQ(DB_stream_execute_delete_state(s_, &reg_, &state_), 0);
  EXPECT_EQ(DB_stream_execute_delete_state(s_, &reg_, &state_), 0);
  next_case();
}

// The stream's own parameters are the condition's markers, bound after the lineage's;
// an id list, which has none, refuses them.
TEST_F(Db2StateDelete, TheStreamsParametersAreTheConditionsMarkers) {
  int32_t limit = 9;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&limit, 0}};
  DB_stream_set_parameter_info(s_, 1, descs, params);
  expect_read(" WHERE (OBJECTID < ?)", {{3, 5}}, true, ";9");
  expect_primary(adds_delete(3, 3));
  scripted_db2().row_count(1);
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"OBJECTID < ?", &state_), 0);
  const int64_t one = 3;
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, &one, 1, &state_), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"OBJECTID < 4", &state_), QO_INVALID_PARAM_VALUE);
  next_case();
}

// The state's own rows take their documents with them when no other row (an older
// version's, say) refers to them; a row of an ancestor keeps its document, which its
// version still reads. The documents go once the rows that referred to them are gone.
TEST_F(Db2StateDelete, OwnRowsTakeTheDocumentsNoOtherRowUses) {
  reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION | DB_REG_XML;
  expect_primary("SELECT column_id, column_name FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?");
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().row({"5", "DOC"});
  const std::string read = Db2StateEditTest::versioned_read({u"OBJECTID", u"VYR_STATE_ID", u"DOC"});
  expect_primary("SELECT OBJECTID,VYR_STATE_ID,DOC" + read.substr(std::string("SELECT OBJECTID,VYR_STATE_ID").size()) +
                 id_list(7, 9));
  binds(db2test::kStateLineage);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"7", "5", "501"});  // its own: 501 is its alone
  scripted_db2().row({"8", "5", "502"});  // its own: 502 is the base row's too
  scripted_db2().row({"9", "3", "503"});  // an ancestor's: marked deleted, 503 kept
  expect_primary(
      "SELECT DOC,0 as VYR_STATE_ID_W FROM GIS.PARCELS WHERE DOC = ? UNION ALL SELECT DOC,VYR_STATE_ID FROM GIS.A12 "
      "WHERE DOC = ?");
  scripted_db2().binds({"501", "501"});
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("VYR_STATE_ID_W", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"501", "5"});
  scripted_db2().next_execution();
  scripted_db2().binds({"502", "502"});
  scripted_db2().row({"502", "0"});
  scripted_db2().row({"502", "5"});
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"9", "3", "5"});
  expect_primary(adds_delete(7, 8));
  scripted_db2().row_count(2);
  std::string doc_delete = "DELETE FROM GIS.VYR_XML_DOC5 WHERE vyr_xml_id IN (?";
  std::vector<std::string> doc_binds = {"501"};
  for (int i = 1; i < 100; ++i) doc_delete += ",?", doc_binds.push_back("<null>");
  expect_primary(doc_delete + ")");
  scripted_db2().binds(doc_binds);
  scripted_db2().row_count(1);
  const int64_t ids[] = {7, 8, 9};
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, ids, 3, &state_), 0) << scripted_db2().faults();
  EXPECT_EQ(scripted_db2().counts().commits, 0) << "the caller's work is not ended";
  next_case();
}

TEST_F(Db2StateDelete, WhatIsNotDeletedHereIsRefusedUnsent) {
  const int64_t one = 1;
  for (int32_t flags : {DB_REG_XML | 0x400000, DB_REG_RASTER | 0x400000}) {
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION | flags;
    EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, &one, 1, &state_), QO_FUNCTION_NOT_SUPPORTED) << flags;
    EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, nullptr, &state_), QO_FUNCTION_NOT_SUPPORTED) << flags;
  }
  reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"OBJECTID = 1; DROP TABLE GIS.PARCELS", &state_),
            QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_delete_state_where(s_, &reg_, u"OBJECTID = ?", &state_), QO_INVALID_PARAM_VALUE)
      << "a marker the stream has no parameter for";
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, &one, 0, &state_), 0) << "nothing to delete";
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

}  // namespace db2_state_delete_test
