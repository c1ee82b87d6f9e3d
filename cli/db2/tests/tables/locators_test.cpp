// Locators over the scripted driver: a locator and its properties written as one unit
// (a failing procedure rolls back the properties already removed), DB2's procedures with
// their result code and message, a delete naming only the tables left without a locator,
// the values of the registry bound into its queries, and the reads.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kUpdate = "call VYR.vyr_update_locator(?,?,?,?,?,?,?)";
constexpr const char* kInsert = "call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)";
constexpr const char* kDelete = "call VYR.vyr_delete_locator(?,?,?)";
constexpr const char* kProperty = "call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kDeleteRows = "call VYR.vyr_delete_metadata (?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kOldProperties =
    "SELECT record_id FROM GISDB.VYR.METADATA WHERE object_type = 2 AND object_name = (SELECT name FROM "
    "GISDB.VYR.LOCATORS WHERE locator_id = 7) AND object_owner = ?";

class Db2Locators : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  void expect_call(const char* sql, std::vector<std::string> inputs, const char* code = "0", bool again = false) {
    if (!again) {
      scripted_db2().expect(sql);
      scripted_db2().on_connection(primary_);
    } else {
      scripted_db2().next_execution();
    }
    inputs.push_back("<out>");
    inputs.push_back("<out>");
    const int n = int(inputs.size());
    scripted_db2().binds(inputs);
    scripted_db2().output(n - 1, code);
    scripted_db2().output(n, code[0] == '0' ? "" : "refused");
  }
  // Record ids selected: on the primary connection where the change itself reads them.
  void expect_ids(const char* sql, const std::vector<std::string>& binds, const std::vector<const char*>& ids,
                  bool on_primary = true) {
    scripted_db2().expect(sql);
    if (on_primary) scripted_db2().on_connection(primary_);
    scripted_db2().binds(binds);
    scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
    for (const char* id : ids) scripted_db2().row({id});
  }
  std::string ends_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  std::string primary(const char* what) { return std::string(what) + " " + std::to_string(primary_) + ";"; }
  static DB_LOCATOR_INFO roads() {
    DB_LOCATOR_INFO l{};
    l.locator_id = 7;
    vyr::core::wcopy(l.name, DB_LOCATOR_NAME_LEN, u"ROADS");
    vyr::core::wcopy(l.owner, DB_LOCATOR_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.category, DB_LOCATOR_NAME_LEN, u"Address");
    l.type = 3;
    return l;
  }
};

// The old properties go, the row is changed (id, name, category, type, description, the
// code and message after them) and the new properties come, in one commit; when the
// procedure refuses, all of it is rolled back, the old properties included. No
// description is bound as empty text: the catalogue's column takes no NULL.
TEST_F(Db2Locators, AnUpdateReplacesThePropertiesInOneUnitOrNothing) {
  DB_LOCATOR_INFO l = roads();
  l.property_count = 2;
  const int32_t ids[] = {61, 62};
  const VYRWCHAR* names[] = {u"Street", u"Zone"};
  const VYRWCHAR* values[] = {u"ST_NAME", u"ZIP"};
  for (const char* code : {"0", "-20025"}) {
    SCOPED_TRACE(code);
    expect_ids(kOldProperties, {"EDITOR1"}, {"51", "52"});
    expect_call(kDeleteRows, {"51", "52", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
    expect_call(kUpdate, {"7", "ROADS", "Address", "3", ""}, code);
    if (code[0] == '0') {
      expect_call(kProperty, {"61", "ROADS", "<null>", "EDITOR1", "2", "VYR internal", "Street", "ST_NAME", "<null>"});
      expect_call(kProperty, {"62", "ROADS", "<null>", "EDITOR1", "2", "VYR internal", "Zone", "ZIP", "<null>"}, "0",
                  true);
    }
    const size_t mark = scripted_db2().transactions().size();
    const int rc = DB_sp_vyrlocators_def_update(inst_, &l, ids, names, values);
    if (code[0] == '0') {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(ends_since(mark), primary("commit") + primary("commit")) << "the request's start, then its one commit";
    } else {
      EXPECT_EQ(rc, QO_NO_PERMISSIONS);
      EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
      EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message), "Error executing stored procedure vyr.update_locator");
      EXPECT_EQ(ends_since(mark), primary("commit") + primary("rollback")) << "the removed properties come back";
    }
  }
}

// A locator without a description is inserted with empty text, which the catalogue's
// NOT NULL column takes; a NULL there would be refused.
TEST_F(Db2Locators, AnAbsentDescriptionIsInsertedAsEmptyText) {
  DB_LOCATOR_INFO l = roads();
  expect_call(kInsert, {"7", "ROADS", "Address", "3", "", "EDITOR1"});
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(inst_, &l, nullptr, nullptr, nullptr), 0);
}

// Inside a user transaction the change is undone to its savepoint only; a locator that
// exists is the engine's code, with the owner bound last before the outputs.
TEST_F(Db2Locators, AnInsertInsideAUserTransactionIsUndoneToItsSavepoint) {
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  DB_LOCATOR_INFO l = roads();
  vyr::core::wcopy(l.description, DB_LOCATOR_DESC_LEN, u"main roads");
  scripted_db2().expect("SAVEPOINT VYR_METADATA ON ROLLBACK RETAIN CURSORS");
  scripted_db2().on_connection(primary_);
  expect_call(kInsert, {"7", "ROADS", "Address", "3", "main roads", "EDITOR1"}, "-20276");
  scripted_db2().expect("ROLLBACK TO SAVEPOINT VYR_METADATA");
  scripted_db2().on_connection(primary_);
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(inst_, &l, nullptr, nullptr, nullptr), QO_LOCATOR_EXISTS);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message), "Error executing stored procedure vyr.insert_locator");
  EXPECT_EQ(ends_since(mark), "") << "the user's transaction decides";
}

// The tables marked with the locator: each asked, with its names bound (an owner with a
// quote stays a value), whether another locator marks it; only those without one come
// back. Then the locator's rows and marks go, and its row through the procedure with the
// id bound.
TEST_F(Db2Locators, ADeleteNamesTheTablesLeftWithoutALocatorAndBindsTheirNames) {
  scripted_db2().expect(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM GISDB.VYR.TABLE_REGISTRY r WHERE EXISTS "
      "(SELECT * FROM GISDB.VYR.METADATA WHERE object_type = 1 AND class_name = 'VYR internal' AND property = "
      "'Locator ID' AND prop_value = ? AND object_name = r.table_name AND object_owner = r.owner AND object_database "
      "= r.database_name)");
  scripted_db2().binds({"7"});
  scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
  for (const char* name : {"DATABASE_NAME", "TABLE_NAME", "OWNER"}) scripted_db2().column(name, SQL_VARCHAR, 160, 0, false);
  scripted_db2().row({"12", "GISDB", "PARCELS", "O'NEIL"});
  scripted_db2().row({"13", "GISDB", "ROADS", "EDITOR1"});
  constexpr const char* kOthers =
      "SELECT record_id FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_database = ? AND object_owner = ? "
      "AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value <> ?";
  expect_ids(kOthers, {"PARCELS", "GISDB", "O'NEIL", "7"}, {}, false);
  expect_ids(kOthers, {"ROADS", "GISDB", "EDITOR1", "7"}, {"77"}, false);
  expect_ids(
      "SELECT record_id FROM GISDB.VYR.METADATA WHERE (object_type = 2 AND EXISTS (SELECT * FROM GISDB.VYR.LOCATORS "
      "WHERE locator_id = 7 AND object_name = name AND object_owner = owner)) OR (object_type = 1 AND class_name = "
      "'VYR internal' AND property = 'Locator ID' AND prop_value = ?)",
      {"7"}, {"51"});
  expect_call(kDeleteRows, {"51", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  expect_call(kDelete, {"7"});
  int32_t* regs = nullptr;
  int32_t count = 0;
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(inst_, 7, &regs, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(regs[0], 12) << "ROADS is marked by locator 77 as well";
  std::free(regs);
  // The three reads of the marks end on the connection they ran on; the change itself
  // is the primary's one unit.
  const std::string reads = "commit " + std::to_string(autonomous_) + ";";
  EXPECT_EQ(ends_since(mark), reads + reads + reads + primary("commit") + primary("commit"));
}

// By name: the owner defaults to the current user and is upper-cased unless delimited;
// both bound. A locator without properties has none; an unknown one is -275. The list's
// condition stays one expression.
TEST_F(Db2Locators, ReadsBindTheNameAndOwnerAndKeepAConditionToOneExpression) {
  constexpr const char* kSelect =
      "SELECT locator_id, name, owner, category, type, l.description, m.property, m.prop_value FROM "
      "GISDB.VYR.LOCATORS l LEFT OUTER JOIN GISDB.VYR.METADATA m ON l.name = m.object_name AND l.owner = "
      "m.object_owner AND m.object_type = 2 WHERE ";
  const auto columns = [] {
    scripted_db2().column("LOCATOR_ID", SQL_INTEGER, 10, 0, false);
    for (const char* name : {"NAME", "OWNER", "CATEGORY"}) scripted_db2().column(name, SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TYPE", SQL_INTEGER, 10, 0, false);
    for (const char* name : {"DESCRIPTION", "PROPERTY", "PROP_VALUE"}) scripted_db2().column(name, SQL_VARCHAR, 255, 0, true);
  };
  struct Case {
    const char16_t* name;
    std::vector<std::string> binds;
  };
  for (const Case& c : std::vector<Case>{{u"ROADS", {"ROADS", "EDITOR1"}},
                                         {u"editor2.ROADS", {"ROADS", "EDITOR2"}},
                                         {u"\"Mixed\".ROADS", {"ROADS", "\"Mixed\""}}}) {
    SCOPED_TRACE(vyr::core::narrow(c.name));
    scripted_db2().expect((std::string(kSelect) + "name = ? AND owner = ? ORDER BY m.record_id").c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().binds(c.binds);
    columns();
    scripted_db2().row({"7", "ROADS", "EDITOR1", "Address", "3", nullptr, nullptr, nullptr});
    DB_LOCATOR_INFO l{};
    ASSERT_EQ(DB_locator_get_info(inst_, c.name, &l), 0);
    EXPECT_EQ(l.locator_id, 7);
    EXPECT_EQ(l.property_count, 0);
  }
  scripted_db2().expect((std::string(kSelect) + "locator_id = ? ORDER BY m.record_id").c_str());
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"8"});
  columns();
  DB_LOCATOR_INFO l{};
  EXPECT_EQ(DB_locator_get_info_by_id(inst_, 8, &l), QO_LOCATOR_NOEXIST);
  DB_LOCATOR_INFO* list = nullptr;
  int32_t count = 0;
  for (const char16_t* escape : {u"1 = 1) OR (1 = 1", u"1 = 1; DELETE FROM VYR.LOCATORS", u"1 = 1 -- x"})
    EXPECT_EQ(DB_locator_get_info_list(inst_, escape, &list, &count), QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(escape);
  scripted_db2().expect((std::string(kSelect) + "1 = 1 AND (category = 'Address') ORDER BY locator_id, m.record_id").c_str());
  columns();
  scripted_db2().row({"7", "ROADS", "EDITOR1", "Address", "3", nullptr, "Street", "ST_NAME"});
  scripted_db2().row({"7", "ROADS", "EDITOR1", "Address", "3", nullptr, "Zone", "ZIP"});
  scripted_db2().row({"9", "RIVERS", "EDITOR1", "Address", "3", nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_locator_get_info_list(inst_, u"where category = 'Address'", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].property_count, 2);
  EXPECT_EQ(list[1].property_count, 0);
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
}

}  // namespace
