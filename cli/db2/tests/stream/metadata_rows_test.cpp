// Metadata rows through the engine's procedures over the scripted driver: every call's
// text and bound values, what a procedure's code becomes, and the unit of work each write
// ends (committed or rolled back whole on the primary connection).
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kInsert = "call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdate = "call VYR.vyr_update_metadata (?,?,?,?,?,?,?,?)";
constexpr const char* kDelete = "call VYR.vyr_delete_metadata (?,?,?,?,?,?,?,?,?,?,?,?)";

class Db2MetadataRows : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // A procedure call on the primary connection: its inputs, the two outputs, its answer.
  void expect_call(const char* sql, std::vector<std::string> inputs, const char* code = "0") {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    inputs.push_back("<out>");
    inputs.push_back("<out>");
    const int n = int(inputs.size());
    scripted_db2().binds(inputs);
    scripted_db2().output(n - 1, code);
    scripted_db2().output(n, "");
  }
  std::string ends_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  static DB_METADATA_RECORD record(int32_t id, const char16_t* property) {
    DB_METADATA_RECORD r{};
    r.record_id = id;
    vyr::core::wcopy(r.object_name, DB_METADATA_OBJECT_LEN, u"PARCELS");
    vyr::core::wcopy(r.object_owner, DB_METADATA_PART_LEN, u"EDITOR1");
    r.object_type = 1;
    vyr::core::wcopy(r.property, DB_METADATA_PART_LEN, property);
    vyr::core::wcopy(r.prop_value, DB_METADATA_VALUE_LEN, u"it's 5");
    return r;
  }
};

TEST_F(Db2MetadataRows, InsertsAreOneUnitOfWorkThatAProceduresRefusalRollsBack) {
  DB_METADATA_RECORD first = record(41, u"SOURCE"), second = record(42, u"SCALE");
  DB_METADATA_RECORD* records[] = {&first, &second};
  // One statement, executed once per record.
  expect_call(kInsert, {"41", "PARCELS", "<null>", "EDITOR1", "1", "<null>", "SOURCE", "it's 5", "<null>"});
  scripted_db2().next_execution();
  scripted_db2().binds({"42", "PARCELS", "<null>", "EDITOR1", "1", "<null>", "SCALE", "it's 5", "<null>", "<out>", "<out>"});
  scripted_db2().output(10, "-20025");
  scripted_db2().output(11, "No insert permission on VYR.METADATA");
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, records, 2), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst_->common.xerr.code, QO_NO_PERMISSIONS);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message),
            "Error executing stored procedure vyr.metadata_util.insert_metadata");
  // Neither row stays: the first is rolled back with the second's refusal.
  EXPECT_EQ(ends_since(mark), "rollback " + std::to_string(primary_) + ";");

  expect_call(kInsert, {"41", "PARCELS", "<null>", "EDITOR1", "1", "<null>", "SOURCE", "it's 5", "<null>"});
  const size_t again = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, records, 1), 0);
  EXPECT_EQ(ends_since(again), "commit " + std::to_string(primary_) + ";");
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, nullptr, 1), QO_INVALID_POINTER);
}

TEST_F(Db2MetadataRows, AnUpdateSendsTheLocalTimeWithZeroMicroseconds) {
  DB_METADATA_RECORD r = record(41, u"SOURCE");
  // Start right after a second turns, so the time the call sends is the one written here.
  const time_t start = time(nullptr);
  while (time(nullptr) == start) {
  }
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char when[32];
  snprintf(when, sizeof when, "%4d-%02d-%02d-%02d.%02d.%02d.000000", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  expect_call(kUpdate, {"41", "<null>", "SOURCE", "it's 5", "<null>", when}, "-20020");
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_update(inst_, &r), QO_LAYER_NOEXIST);
  EXPECT_EQ(ends_since(mark), "rollback " + std::to_string(primary_) + ";");
}

// Inside a user transaction a write is undone to its savepoint, and the user's own
// changes stay for the user's commit.
TEST_F(Db2MetadataRows, InsideAUserTransactionAFailureRollsBackToItsSavepointOnly) {
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  DB_METADATA_RECORD first = record(41, u"SOURCE");
  DB_METADATA_RECORD* records[] = {&first};
  scripted_db2().expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
  scripted_db2().on_connection(primary_);
  expect_call(kInsert, {"41", "PARCELS", "<null>", "EDITOR1", "1", "<null>", "SOURCE", "it's 5", "<null>"}, "-20066");
  scripted_db2().expect("ROLLBACK TO SAVEPOINT VYR_METADATA");
  scripted_db2().on_connection(primary_);
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, records, 1), QO_INVALID_PARAM_VALUE);
  scripted_db2().expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
  expect_call(kInsert, {"41", "PARCELS", "<null>", "EDITOR1", "1", "<null>", "SOURCE", "it's 5", "<null>"});
  scripted_db2().expect("RELEASE SAVEPOINT VYR_METADATA");
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, records, 1), 0);
  // Nothing committed or rolled back: the user's transaction ends it.
  EXPECT_EQ(ends_since(mark), "");
}

// Ids in calls of ten, the last padded with -1; a procedure code outside the engine's
// range is -51.
TEST_F(Db2MetadataRows, DeletesGoInCallsOfTenIds) {
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  expect_call(kDelete, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  expect_call(kDelete, {"11", "12", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 12, ids), 0);
  EXPECT_EQ(ends_since(mark), "commit " + std::to_string(primary_) + ";");
  expect_call(kDelete, {"1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "-803");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 1, ids), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -803);
  EXPECT_EQ(ends_since(mark), "rollback " + std::to_string(primary_) + ";");
}

// The table's own rows under a client's condition: 25 ids in three calls; the condition
// only narrows the rows the bound names select, and one that would leave its expression
// is refused before anything runs.
TEST_F(Db2MetadataRows, ARegisteredTablesRowsUnderAConditionStayInItsScope) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  scripted_db2().expect(
      "SELECT m.record_id FROM GISDB.VYR.METADATA m WHERE m.object_type = 1 AND m.object_database = ? AND "
      "m.object_owner = ? AND m.object_name = ? AND m.record_id IN (SELECT record_id FROM GISDB.VYR.METADATA WHERE "
      "(property = 'SOURCE' OR 1 = 1))");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS"});
  scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  std::vector<std::string> first, second, third;
  for (int id = 100; id < 125; ++id) {
    scripted_db2().row({std::to_string(id).c_str()});
    (id < 110 ? first : id < 120 ? second : third).push_back(std::to_string(id));
  }
  while (third.size() < 10) third.push_back("-1");
  expect_call(kDelete, first);
  expect_call(kDelete, second);
  expect_call(kDelete, third);
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"where property = 'SOURCE' OR 1 = 1"), 0);
  EXPECT_EQ(ends_since(mark), "commit " + std::to_string(primary_) + ";");
  for (const char16_t* escape : {u"1 = 1) OR (1 = 1", u"1 = 1; DELETE FROM VYR.METADATA", u"1 = 1 -- x"})
    EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, escape), QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(escape);
}

}  // namespace
