// Locators on Informix over the scripted driver: the engine's procedures, each answering
// one INTEGER; an update replaces the properties in one unit, so a refusal keeps the old
// ones; the reads bind the name and owner (the current user for a name alone).
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kInsert = "{call VYRSCRIPT:vyr.insert_locator(?,?,?,?,?,?)}";
constexpr const char* kUpdate = "{call VYRSCRIPT:vyr.update_locator(?,?,?,?,?)}";
constexpr const char* kProperty = "{call VYRSCRIPT:vyr.insert_metadata (?,?,?,?,?,?,?,?,?)}";
constexpr const char* kDeleteRows = "{ call VYRSCRIPT:vyr.delete_metadata (?,?,?,?,?,?,?,?,?,?) } ";
constexpr const char* kOldProperties =
    "SELECT record_id FROM VYRSCRIPT:vyr.metadata WHERE object_type = 2 AND object_name = (select name from "
    "VYRSCRIPT:vyr.locators where locator_id = 7) AND object_owner = ?";
constexpr const char* kSelect =
    "SELECT locator_id,name,owner,category,type,l.description, m.property,m.prop_value,m.record_id FROM "
    "VYRSCRIPT:vyr.locators l, outer VYRSCRIPT:vyr.metadata m WHERE l.name = m.object_name AND l.owner = "
    "m.object_owner AND m.object_type = 2 AND ";

class InformixLocators : public ifxtest::ScriptedEngine {
 protected:
  void answer(const char* code) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({code});
  }
  void ids(const char* sql, const std::vector<std::string>& binds, const std::vector<const char*>& found) {
    expect(sql);
    odbc_.binds(binds);
    odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
    for (const char* id : found) odbc_.row({id});
  }
  std::string ends(std::initializer_list<const char*> what) {
    std::string all;
    for (const char* w : what) all += std::string(w) + " " + std::to_string(first_) + ";";
    return all;
  }
  void locator_columns() {
    odbc_.column("locator_id", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"name", "owner", "category"}) odbc_.column(c, SQL_WVARCHAR, 32, 0, false);
    odbc_.column("type", SQL_INTEGER, 10, 0, false);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("property", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("prop_value", SQL_WVARCHAR, 255, 0, true);
    odbc_.column("record_id", SQL_INTEGER, 10, 0, true);
  }
  static DB_LOCATOR_INFO roads() {
    DB_LOCATOR_INFO l{};
    l.locator_id = 7;
    vyr::core::wcopy(l.name, DB_LOCATOR_NAME_LEN, u"roads");
    vyr::core::wcopy(l.owner, DB_LOCATOR_NAME_LEN, u"editor1");
    vyr::core::wcopy(l.category, DB_LOCATOR_NAME_LEN, u"Address");
    l.type = 3;
    return l;
  }
};

// The old properties go, the row is changed (id, name, category, type, and an absent
// description as empty text: the catalogue's column takes no NULL) and the new properties come, in one commit; a refusal of the row's
// procedure or of a property's rolls all of it back, the old properties included.
TEST_F(InformixLocators, AnUpdateReplacesThePropertiesInOneUnitOrNothing) {
  DB_LOCATOR_INFO l = roads();
  l.property_count = 2;
  const int32_t record_ids[] = {61, 62};
  const VYRWCHAR* names[] = {u"Street", u"Zone"};
  const VYRWCHAR* values[] = {u"ST_NAME", u"ZIP"};
  struct Case {
    const char* row_answer;
    const char* property_answer;  // null: no property written
    int rc;
    const char* message;
  } cases[] = {
      {"0", "0", 0, ""},
      {"-20300", nullptr, -300, "Error executing stored procedure vyr.update_locator"},
      {"0", "-20025", -25, "Error executing stored procedure vyr.metadata_util.insert_metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_answer + std::string("/") + (c.property_answer ? c.property_answer : "-"));
    ids(kOldProperties, {"editor1"}, {"51", "52"});
    expect(kDeleteRows);
    odbc_.binds({"51", "52", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
    answer("0");
    expect(kUpdate);
    odbc_.binds({"7", "roads", "Address", "3", ""});
    answer(c.row_answer);
    if (c.property_answer) {
      expect(kProperty);
      odbc_.binds({"61", "roads", "<null>", "editor1", "2", "VYR internal", "Street", "ST_NAME", "<null>"});
      answer("0");
      odbc_.next_execution();
      odbc_.binds({"62", "roads", "<null>", "editor1", "2", "VYR internal", "Zone", "ZIP", "<null>"});
      odbc_.row({c.property_answer});
    }
    EXPECT_EQ(DB_sp_vyrlocators_def_update(inst_, &l, record_ids, names, values), c.rc);
    EXPECT_EQ(odbc_.transactions(), c.rc == 0 ? ends({"commit", "commit"}) : ends({"commit", "rollback"}));
    EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
    EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message), c.message);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// Without properties the old ones are removed and none written; a locator that had none
// is changed all the same.
TEST_F(InformixLocators, AnUpdateWithoutPropertiesRemovesTheOldOnes) {
  DB_LOCATOR_INFO l = roads();
  vyr::core::wcopy(l.description, DB_LOCATOR_DESC_LEN, u"main roads");
  for (bool had : {true, false}) {
    SCOPED_TRACE(had);
    ids(kOldProperties, {"editor1"}, had ? std::vector<const char*>{"51"} : std::vector<const char*>{});
    if (had) {
      expect(kDeleteRows);
      odbc_.binds({"51", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
      answer("0");
    }
    expect(kUpdate);
    odbc_.binds({"7", "roads", "Address", "3", "main roads"});
    answer("0");
    EXPECT_EQ(DB_sp_vyrlocators_def_update(inst_, &l, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(odbc_.transactions(), ends({"commit", "commit"}));
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// An insert binds the owner last (an absent description as empty text); any other answer than an engine code is -51 with the
// answer as the DBMS code.
TEST_F(InformixLocators, AnInsertBindsTheOwnerLast) {
  DB_LOCATOR_INFO l = roads();
  for (const char* code : {"0", "-1"}) {
    SCOPED_TRACE(code);
    expect(kInsert);
    odbc_.binds({"7", "roads", "Address", "3", "", "editor1"});
    answer(code);
    const int rc = DB_sp_vyrlocators_def_insert(inst_, &l, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, code[1] ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(inst_->common.xerr.dbms_code, code[1] ? -1 : 0);
    EXPECT_EQ(odbc_.transactions(), code[1] ? ends({"commit", "rollback"}) : ends({"commit", "commit"}));
    odbc_.reset();
  }
}

// A delete names the tables that used only this locator, removes its properties and
// marks, and calls the delete procedure with the id, in one unit.
TEST_F(InformixLocators, ADeleteNamesTheTablesLeftWithoutALocator) {
  expect("SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM VYRSCRIPT:vyr.table_registry r WHERE "
         "EXISTS (SELECT * FROM VYRSCRIPT:vyr.metadata WHERE object_type = 1 AND class_name = 'VYR internal' AND "
         "property = 'Locator ID' AND prop_value = ? AND object_name = r.table_name AND object_owner = r.owner AND "
         "object_database = r.database_name)");
  odbc_.binds({"7"});
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"database_name", "table_name", "owner"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"12", "VYRSCRIPT", "parcels", "editor1"});
  ids("SELECT record_id FROM VYRSCRIPT:vyr.metadata WHERE object_name = ? AND object_database = ? AND object_owner = ? "
      "AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value <> ?",
      {"parcels", "VYRSCRIPT", "editor1", "7"}, {});
  ids("SELECT record_id FROM VYRSCRIPT:vyr.metadata WHERE (object_type = 2 AND EXISTS (SELECT * FROM "
      "VYRSCRIPT:vyr.locators WHERE locator_id = 7 AND object_name = name AND object_owner = owner)) OR (object_type = "
      "1 AND class_name = 'VYR internal' AND property = 'Locator ID' AND prop_value = ?)",
      {"7"}, {"51", "80"});
  expect(kDeleteRows);
  odbc_.binds({"51", "80", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"});
  answer("0");
  expect("{call VYRSCRIPT:vyr.delete_locator(7)}");
  answer("0");
  int32_t* regs = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(inst_, 7, &regs, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(regs[0], 12);
  std::free(regs);
  EXPECT_EQ(odbc_.transactions(), ends({"commit", "commit"}));
}

// By name: the owner before the last period, else the current user, both bound with their
// case kept; the properties in record-id order, a locator without any (the outer join's
// NULLs) has none; a missing locator is the product's code.
TEST_F(InformixLocators, AReadBindsTheNameAndOwner) {
  struct Case {
    const char16_t* given;
    std::vector<std::string> binds;
  } cases[] = {{u"roads", {"roads", "editor1"}}, {u"Editor2.Roads", {"Roads", "Editor2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.given));
    expect((std::string(kSelect) + "name = ? AND owner = ? ORDER BY m.record_id").c_str());
    odbc_.binds(c.binds);
    locator_columns();
    odbc_.row({"7", "roads", "editor1", "Address", "3", nullptr, "Street", "ST_NAME", "61"});
    odbc_.row({"7", "roads", "editor1", "Address", "3", nullptr, "Zone", "ZIP", "62"});
    DB_LOCATOR_INFO l{};
    ASSERT_EQ(DB_locator_get_info(inst_, c.given, &l), 0);
    EXPECT_EQ(l.locator_id, 7);
    ASSERT_EQ(l.property_count, 2);
    EXPECT_EQ(vyr::core::narrow(l.property_names[1]), "Zone");
    EXPECT_EQ(vyr::core::narrow(l.property_values[0]), "ST_NAME");
    std::free(l.property_names);
    std::free(l.property_values);
    odbc_.reset();
  }

  expect((std::string(kSelect) + "locator_id = ? ORDER BY m.record_id").c_str());
  odbc_.binds({"7"});
  locator_columns();
  odbc_.row({"7", "roads", "editor1", "Address", "3", "main roads", nullptr, nullptr, nullptr});
  DB_LOCATOR_INFO l{};
  ASSERT_EQ(DB_locator_get_info_by_id(inst_, 7, &l), 0);
  EXPECT_EQ(l.property_count, 0);
  EXPECT_EQ(vyr::core::narrow(l.description), "main roads");
  odbc_.reset();

  expect((std::string(kSelect) + "locator_id = ? ORDER BY m.record_id").c_str());
  odbc_.binds({"8"});
  locator_columns();
  EXPECT_EQ(DB_locator_get_info_by_id(inst_, 8, &l), QO_LOCATOR_NOEXIST);
}

// The list under a client's condition, checked as one expression; a second statement is
// refused before anything runs.
TEST_F(InformixLocators, TheListTakesAClientsConditionAsOneExpression) {
  expect((std::string(kSelect) + "1 = 1 AND (category = 'Address') ORDER BY locator_id, m.record_id").c_str());
  locator_columns();
  odbc_.row({"7", "roads", "editor1", "Address", "3", nullptr, "Street", "ST_NAME", "61"});
  odbc_.row({"9", "rails", "editor1", "Address", "3", nullptr, nullptr, nullptr, nullptr});
  DB_LOCATOR_INFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_locator_get_info_list(inst_, u"where category = 'Address'", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].property_count, 1);
  EXPECT_EQ(list[1].property_count, 0);
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
  odbc_.reset();

  EXPECT_EQ(DB_locator_get_info_list(inst_, u"1 = 1; drop table vyr.locators", &list, &count), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), "");
}

// A registered table's locator ids, its names bound as the registration keeps them (the
// connection's database for none); a failed read hands out no ids and keeps the error.
TEST_F(InformixLocators, ARegisteredTablesLocatorIdsAreReadByItsBoundNames) {
  constexpr const char* kIds =
      "SELECT CAST(prop_value AS INTEGER) FROM VYRSCRIPT:vyr.metadata WHERE object_name = ? AND object_owner = ? AND "
      "object_database = ? AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'";
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  expect(kIds);
  odbc_.binds({"parcels", "editor1", "VYRSCRIPT"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
  odbc_.row({"7"});
  odbc_.row({"9"});
  int32_t* ids = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_registered_table_get_locator(inst_, &reg, &ids, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 9);
  std::free(ids);

  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"gis");
  expect(kIds);
  odbc_.binds({"parcels", "editor1", "gis"});
  odbc_.fail("HY000", -243, "Could not position within a table (vyr.metadata).");
  EXPECT_EQ(DB_registered_table_get_locator(inst_, &reg, &ids, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
