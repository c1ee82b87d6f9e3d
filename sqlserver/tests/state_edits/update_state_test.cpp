// Updates in a version's state through the scripted driver: each row of the versioned
// read goes by the state it comes from (changed in place in the adds table, or copied
// there under the edited state with its old version recorded as deleted), the business
// table is never written, and ordered updates check the caller's row ids.
#include <cstdlib>
#include <string>
#include <vector>

#include "state_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::column;
using msstest::N;
using msstest::registration;

// The business table as the server's column cache knows it.
int32_t parcel_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"AREA"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_DOUBLE};
  const int32_t sizes[] = {4, 20, 8};
  for (int i = 0; i < 3; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 3;
  return 0;
}

constexpr const char* kStateDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* kInPlace =
    "UPDATE [gisdb].[EDITOR1].[a12] SET [NAME] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?";
constexpr const char* kCopyFromBase =
    "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],VYR_STATE_ID) SELECT [OBJECTID],?,[AREA],? FROM "
    "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?";
constexpr const char* kCopyFromAncestor =
    "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[AREA],VYR_STATE_ID) SELECT [OBJECTID],?,[AREA],? FROM "
    "[gisdb].[EDITOR1].[a12] WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?";

class MssUpdateState : public msstest::StateEditTest {
 protected:
  void open_versioned() {
    open_stream();
    inst_->common.hooks.column_defs_hook = &parcel_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  // The read of the row ids and their states, then `rest`.
  std::string rows_read(const std::string& rest) {
    return "SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"}) + rest;
  }
  // The same under a client's condition: the version's rows carry every business column,
  // which the condition may name.
  std::string client_rows_read(const std::string& rest) {
    return "SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"NAME", u"AREA"}) + rest;
  }
  void answer_rows(const std::vector<std::vector<const char*>>& rows) {
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  std::vector<DB_COLUMN_DEF> name_only_ = {column(u"NAME", DB_CT_NSTRING, 20)};
  std::vector<DB_COLUMN_DEF> name_and_id_ = {column(u"NAME", DB_CT_NSTRING, 20), column(u"OBJECTID", DB_CT_INTEGER, 4)};
};

// A row the edited state wrote changes in place; a base-state row and an ancestor's row
// are copied into the adds table under the edited state, each with a deletes row from the
// state it came from. The condition is checked on the adds table at set-up, then read
// through the version with its table names as the read's alias, in parentheses.
TEST_F(MssUpdateState, RowsGoByTheirState) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect("SELECT [NAME] FROM [gisdb].[EDITOR1].[a12] WHERE ([gisdb].[EDITOR1].[a12].AREA > 2 OR ZONE = 1)");
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"where PARCELS.AREA > 2 OR ZONE = 1"), 0);

  odbc_.expect(client_rows_read(" WHERE (v.AREA > 2 OR ZONE = 1)").c_str());
  answer_rows({{"1", "5"}, {"2", "0"}, {"3", "3"}});
  odbc_.expect(kInPlace);
  odbc_.binds({"Main St", "1", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"1", "5"});
  odbc_.expect(kCopyFromBase);
  odbc_.binds({"Main St", "5", "2"});
  odbc_.row_count(1);
  odbc_.expect(kStateDeletes);
  odbc_.binds({"2", "0", "5"});
  odbc_.binds({"3", "3", "5"});
  odbc_.expect(kCopyFromAncestor);
  odbc_.binds({"Main St", "5", "3", "3"});
  odbc_.row_count(1);
  std::u16string name = u"Main St";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
  const std::string params = params_since(at);
  EXPECT_NE(params.find("1=Main St;2=1;3=5;"), std::string::npos) << params;
  EXPECT_NE(params.find("1=Main St;2=5;3=2;"), std::string::npos) << "base row copied into state 5: " << params;
  EXPECT_NE(params.find("1=Main St;2=5;3=3;4=3;"), std::string::npos) << "ancestor row copied: " << params;
  EXPECT_NE(params.find("1=2;2=0;3=5;\n1=3;2=3;3=5;"), std::string::npos) << "deletes rows: " << params;
  EXPECT_EQ(odbc_.statements().find("UPDATE [gisdb].[EDITOR1].[PARCELS]"), std::string::npos)
      << "the business table is never written";

  // A new update whose condition matches nothing: -1005.
  odbc_.expect("SELECT [NAME] FROM [gisdb].[EDITOR1].[a12] WHERE (ZONE = 9)");
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"ZONE = 9"), 0);
  odbc_.expect(client_rows_read(" WHERE (ZONE = 9)").c_str());
  answer_rows({});
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_NO_ROWS_UPDATED);
}

// Refusals before any statement: a condition the fragment checker rejects, a registration
// Refusals before any statement: a condition the fragment checker rejects and an
// execution without set-up. Layers (update_state_layer_test.cpp, CAD side tables refused
// there), documents (xml/xml_stream_docs_test.cpp) and rasters (raster_state_test.cpp,
// ST_Raster values refused there) are written with their rows.
TEST_F(MssUpdateState, RefusedBeforeAnyStatement) {
  open_versioned();
  const size_t sent = odbc_.statements().size();
  std::u16string name = u"x";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_NOT_SET_UP);
  EXPECT_NE(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"a = 1; DROP TABLE PARCELS"), 0);
  EXPECT_NE(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"a = 1) OR (1 = 1"), 0);
  for (int32_t flags : {DB_REG_LAYER, DB_REG_XML, DB_REG_RASTER, DB_REG_LAYER | DB_REG_XML | DB_REG_RASTER}) {
    const DB_REGINFO taken = registration(12, DB_REG_MULTIVERSION | flags);
    EXPECT_EQ(DB_stream_set_row_state_init(stream_, &taken, 1, name_only_.data(), 4), 0) << flags;
  }
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// A one-row update takes its row id from each call's last value; a row the version does
// not hold is no success.
TEST_F(MssUpdateState, OneRowByTheLastValue) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  ASSERT_EQ(DB_stream_update_row_state_init(stream_, &reg, 2, name_and_id_.data()), 0);
  std::u16string name = u"Elm";
  int32_t id = 7;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {name.data(), &id};
  odbc_.expect(rows_read(" WHERE [OBJECTID] = ?").c_str());
  odbc_.binds({"7"});
  answer_rows({{"7", "5"}});
  odbc_.expect(kInPlace);
  odbc_.binds({"Elm", "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
  EXPECT_NE(params_since(at).find("=7;"), std::string::npos) << params_since(at);
  // A new one-row update whose row the version does not hold.
  ASSERT_EQ(DB_stream_update_row_state_init(stream_, &reg, 2, name_and_id_.data()), 0);
  id = 8;
  odbc_.expect(rows_read(" WHERE [OBJECTID] = ?").c_str());
  odbc_.binds({"8"});
  answer_rows({});
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_NO_ROWS_UPDATED);
  // The version shows the row in the edited state, but its adds row changed meanwhile.
  ASSERT_EQ(DB_stream_update_row_state_init(stream_, &reg, 2, name_and_id_.data()), 0);
  odbc_.expect(rows_read(" WHERE [OBJECTID] = ?").c_str());
  odbc_.binds({"8"});
  answer_rows({{"8", "5"}});
  odbc_.expect(kInPlace);
  odbc_.binds({"Elm", "8", "5"});
  odbc_.row_count(0);
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_NO_ROWS_UPDATED);
}

// An ordered update reads its rows once, in row-id order, and steps one row per call: a
// caller's id that is not the next row gives -301, a call past the last row -22. More
// than 150 ids go through a temporary log file (never started here: refused).
TEST_F(MssUpdateState, OrderedRowsOnePerCall) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int64_t ids[] = {10, 20, 30};
  ASSERT_EQ(DB_stream_update_ordered_state_init(stream_, &reg, ids, 3, 2, name_and_id_.data(), &ss_), 0);
  odbc_.expect(rows_read(" WHERE [OBJECTID] IN (?,?,?) ORDER BY [OBJECTID]").c_str());
  odbc_.binds({"10", "20", "30"});
  answer_rows({{"10", "5"}, {"30", "0"}});
  odbc_.expect(kInPlace);
  odbc_.binds({"Oak", "10", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"10", "5"});
  std::u16string name = u"Oak";
  int32_t id = 10;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {name.data(), &id};
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
  EXPECT_NE(params_since(at).find("=10;") , std::string::npos) << params_since(at);
  const size_t statements = odbc_.statements().size();
  id = 20;
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_ROW_OUT_OF_SEQUENCE);
  id = 40;
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), QO_ROW_NOEXIST);
  EXPECT_EQ(odbc_.statements().size(), statements) << "the rows were read once";

  std::vector<int64_t> many;
  for (int64_t i = 1; i <= 151; ++i) many.push_back(i);
  EXPECT_EQ(DB_stream_update_ordered_state_init(stream_, &reg, many.data(), 151, 2, name_and_id_.data(), &ss_),
            QO_LOGS_NOT_ENABLED);
}

// The commit control counts the copies only once their deletes rows are written: a
// failing deletes insert leaves nothing committed that would show a row twice.
TEST_F(MssUpdateState, NoCommitKeepsACopyWithoutItsDeletesRow) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect("SELECT [NAME] FROM [gisdb].[EDITOR1].[a12] WHERE (ZONE = 1)");
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"ZONE = 1"), 0);
  odbc_.expect(client_rows_read(" WHERE (ZONE = 1)").c_str());
  answer_rows({{"2", "0"}, {"4", "0"}});
  odbc_.expect(kCopyFromBase);
  odbc_.binds({"Main St", "5", "2"});
  odbc_.binds({"Main St", "5", "4"});
  odbc_.row_count(1);
  odbc_.expect(kStateDeletes);
  odbc_.binds({"2", "0", "5"});
  odbc_.binds({"4", "0", "5"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint");
  std::u16string name = u"Main St";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  const int commits = odbc_.counts().commits;
  EXPECT_NE(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
  const int failed = odbc_.counts().commits - commits;

  // Written in full, the copies count: the unit of work ends after the deletes rows.
  odbc_.expect("SELECT [NAME] FROM [gisdb].[EDITOR1].[a12] WHERE (ZONE = 1)");
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, name_only_.data(), u"ZONE = 1"), 0);
  odbc_.expect(client_rows_read(" WHERE (ZONE = 1)").c_str());
  answer_rows({{"2", "0"}, {"4", "0"}});
  odbc_.expect(kCopyFromBase);
  odbc_.binds({"Main St", "5", "2"});
  odbc_.binds({"Main St", "5", "4"});
  odbc_.row_count(1);
  odbc_.expect(kStateDeletes);
  odbc_.binds({"2", "0", "5"});
  odbc_.binds({"4", "0", "5"});
  const int before = odbc_.counts().commits;
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.counts().commits - before, failed + 1)
      << "one unit of work ended, after the deletes rows; none for the failed copies";
}

// The business table of a native XML column PLAN as the server's column cache knows it.
int32_t plan_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"PLAN"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_XML};
  const int32_t sizes[] = {4, 20, 0};
  for (int i = 0; i < 3; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 3;
  return 0;
}

// A column of the DBMS's own XML type takes the new document as UTF-16 text, its declared
// encoding blanked, in both ways a row goes: changed in place in the adds table, or copied
// there from the base with the text; a NULL document sets NULL. The registration says its
// XML columns are of that type, so the registered size 0 does not make it a document id.
TEST_F(MssUpdateState, NativeXmlColumnTakesTheDocumentAsText) {
  open_stream();
  inst_->common.hooks.column_defs_hook = &plan_column_cache;
  inst_->common.hooks.column_defs_release = nullptr;
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_NATIVE_XML);
  const std::vector<DB_COLUMN_DEF> defs = {column(u"PLAN", DB_CT_XML, 0)};
  const std::string plan = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plan>caf\xC3\xA9</plan>";
  const std::string sent_plan = "<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>";
  DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
  for (int16_t given : {DB_IND_VALUE, DB_IND_NULL}) {
    SCOPED_TRACE(given == DB_IND_NULL ? "NULL" : "a document");
    odbc_.expect("SELECT [PLAN] FROM [gisdb].[EDITOR1].[a12] WHERE (ZONE = 1)");
    ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, defs.data(), u"ZONE = 1"), 0);
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"NAME", u"PLAN"}) +
                  " WHERE (ZONE = 1)")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.row({"1", "5"});
    odbc_.row({"2", "0"});
    const std::string document = given == DB_IND_NULL ? "<null>" : sent_plan;
    odbc_.expect("UPDATE [gisdb].[EDITOR1].[a12] SET [PLAN] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
    odbc_.binds({document, "1", "5"});
    odbc_.row_count(1);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
    odbc_.binds({"1", "5"});
    odbc_.expect(
        "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[PLAN],VYR_STATE_ID) SELECT [OBJECTID],[NAME],?,? "
        "FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
    odbc_.binds({document, "5", "2"});
    odbc_.row_count(1);
    odbc_.expect(kStateDeletes);
    odbc_.binds({"2", "0", "5"});
    int16_t ind[] = {given};
    void* values[] = {&doc};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
        << N(stream_->common.xerr.message);
    const std::string text = given == DB_IND_NULL ? "<null>" : sent_plan;
    const std::string params = params_since(at);
    EXPECT_NE(params.find("1=" + text + ";2=1;3=5;\n"), std::string::npos) << "changed in place: " << params;
    EXPECT_NE(params.find("1=" + text + ";2=5;3=2;\n"), std::string::npos) << "copied from the base: " << params;
    DB_stream_close(stream_, 0, 0);
  }
}

}  // namespace
