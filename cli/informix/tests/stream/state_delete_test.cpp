// Deletes in a version's state on Informix, over a fixture of the versioned read (the
// versioning generator's derived table): the rows the state added leave the adds table
// 150 at a time by an IN list, the rest of them at the finish; rows of an ancestor
// state get deletes-table rows; the condition reads the versioned read's columns.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state_fixture.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_state_delete_test {

using ifxtest::kVersionedRead;

// It carries only the columns it is asked for: a condition on kind needs kind asked.
int fixture_read(DB_INSTANCE*, DB_STREAM*, const DB_STATE_SELECT* select, const VYRWCHAR*, VYRWCHAR** from,
                 int64_t* uses) {
  *from = nullptr;
  *uses = 0;
  std::vector<std::u16string> asked;
  for (int16_t i = 0; select->table_count > 0 && i < select->tables[0].column_count; ++i)
    asked.push_back(vyr::core::wstr(select->tables[0].columns[i]));
  if (asked != std::vector<std::u16string>{u"objectid", u"VYR_STATE_ID", u"kind"}) return QO_COLUMN_NOEXIST;
  *from = vyr::core::wdup(kVersionedRead);
  *uses = 4;
  return *from ? 0 : QO_OUT_OF_MEMORY;
}

class InformixStateDelete : public ifxtest::StateEditStream {
 protected:
  void SetUp() override {
    StateEditStream::SetUp();
    inst_->state_read_from = fixture_read;
  }
  // The table's columns, described once for a read that a condition restricts.
  void expect_describe() {
    expect("SELECT * FROM ann.roads");
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("kind", SQL_INTEGER, 10, 0, true);
  }
  void expect_scan(const std::string& where, const std::vector<std::pair<int, int>>& rows) {
    expect_describe();
    expect("SELECT objectid,VYR_STATE_ID FROM " + vyr::core::narrow(kVersionedRead) + where);
    odbc_.binds({"2", "5", "2", "5", "3"});
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, state] : rows) odbc_.row({std::to_string(id).c_str(), std::to_string(state).c_str()});
  }
};

std::string in_list(int from, int to) {
  std::string s = "DELETE FROM VYRSCRIPT:'ann'.a3 WHERE VYR_STATE_ID = 5 AND objectid IN ( ";
  for (int i = from; i <= to; ++i) s += (i > from ? ", " : "") + (" " + std::to_string(i) + " ");
  return s + ") ";
}

// 151 rows the state added and two an ancestor state wrote: 150 leave the adds table
// during the scan, the last at the finish; the two get deletes-table rows.
TEST_F(InformixStateDelete, TheStatesOwnRowsLeaveTheAddsTableAndTheOthersAreMarkedDeleted) {
  std::vector<std::pair<int, int>> rows = {{1001, 2}, {1002, 0}};
  for (int i = 1; i <= 151; ++i) rows.emplace_back(i, 5);
  expect_scan(" WHERE V__3.kind = ?", rows);
  expect("INSERT INTO VYRSCRIPT:'ann'.d3 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  odbc_.binds({"1001", "2", "5"});
  odbc_.binds({"1002", "0", "5"});
  expect(in_list(1, 150));
  expect(in_list(151, 151));
  int32_t kind = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&kind, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"where ann.roads.kind = ?", &state_), 0);
}

TEST_F(InformixStateDelete, NoRowMatchedAndWhatTheStateCannotReadYet) {
  expect_scan(" WHERE V__3.kind = ?", {});
  int32_t kind = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&kind, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"roads.kind = ?", &state_), QO_NO_ROWS_DELETED);
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"kind = 1; DROP TABLE x", &state_), QO_SQL_SYNTAX_ERROR);
  // Without the versioning generator a state's rows cannot be read.
  inst_->state_read_from = nullptr;
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"", &state_), QO_FUNCTION_NOT_SUPPORTED);
}

// The delete a stream sets up, in the state: its read prepared once, run again with the
// stream's new values.
TEST_F(InformixStateDelete, ASetUpDeleteReadsTheStateOnceAndRunsAgain) {
  expect_scan(" WHERE V__3.kind = ?", {{7, 5}});
  odbc_.next_execution();
  odbc_.binds({"2", "5", "2", "5", "4"});
  odbc_.row({"8", "5"});
  expect(in_list(7, 7));
  expect(in_list(8, 8));
  int32_t kind = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&kind, 0}};
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"ann.roads", u"roads.kind = ?"), 0);
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_execute_delete_state(stream_, &reg_, &state_), 0);
  kind = 4;
  EXPECT_EQ(DB_stream_execute_delete_state(stream_, &reg_, &state_), 0);
}

// An XML column in a state: each row's document read with it. The state's own row takes
// its document along once it has left the adds table, unless another row (DEFAULT's, a
// state's) refers to it too; a row of an ancestor state keeps its document, which that
// state still reads.
class InformixStateDeleteXml : public ifxtest::StateEditStream {
 protected:
  void SetUp() override {
    StateEditStream::SetUp();
    reg_.object_flags |= DB_REG_XML;
  }
  // How many rows of the table and of the adds table hold document `id`.
  void holders(const char* id, const char* business, const char* adds, bool first) {
    odbc_.binds({id, id});
    if (first) odbc_.column("count", SQL_BIGINT, 19, 0, false);
    odbc_.row({business});
    odbc_.row({adds});
  }
};

TEST_F(InformixStateDeleteXml, TheStatesOwnDocumentGoesAfterItsRowAndASharedOneStays) {
  expect("SELECT column_id, column_name FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
  odbc_.binds({"3"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
  odbc_.row({"5", "doc"});
  expect("SELECT objectid,VYR_STATE_ID,doc FROM " + vyr::core::narrow(kVersionedRead) + " WHERE objectid IN (1,2,3,4)");
  odbc_.binds({"2", "5", "2", "5"});
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.column("doc", SQL_INTEGER, 10, 0, true);
  odbc_.row({"1", "5", "6"});     // the state's own row, its document shared with DEFAULT's row
  odbc_.row({"2", "0", "4"});     // DEFAULT's row: DEFAULT keeps its document
  odbc_.row({"3", "5", "8"});     // the state's own row and document
  odbc_.row({"4", "5", nullptr});  // no document
  expect("SELECT COUNT(*) FROM ann.roads WHERE doc = ? UNION ALL SELECT COUNT(*) FROM VYRSCRIPT:'ann'.a3 WHERE "
         "doc = ? ");
  holders("6", "1", "1", true);
  odbc_.next_execution();
  holders("8", "0", "1", false);
  expect("INSERT INTO VYRSCRIPT:'ann'.d3 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  odbc_.binds({"2", "0", "5"});
  expect(in_list(1, 1).replace(in_list(1, 1).find(" 1 "), 3, " 1 ,  3 ,  4 "));
  std::string ids = "DELETE FROM ann.vyr_xml_doc5 WHERE vyr_xml_id IN (?";
  std::vector<std::string> bound = {"8"};
  for (int i = 1; i < 100; ++i) ids += ",?", bound.push_back("<null>");
  expect(ids + ")");
  odbc_.binds(bound);
  EXPECT_EQ(DB_stream_delete_state_by_ids(stream_, &reg_, std::vector<int64_t>{1, 2, 3, 4}.data(), 4, &state_), 0)
      << odbc_.faults();
}

// A native XML column keeps its documents in its rows: a state's delete of them is not
// built.
TEST_F(InformixStateDeleteXml, ANativeColumnsRowsAreNotDeletedInAState) {
  reg_.object_flags |= DB_REG_NATIVE_XML;
  const int64_t id = 1;
  EXPECT_EQ(DB_stream_delete_state_by_ids(stream_, &reg_, &id, 1, &state_), QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace ifx_state_delete_test
