// The locator catalogue written over the scripted driver: a locator and its properties
// as one unit (a failed property rolls the locator back), an update of a locator that
// had no properties, a delete that names the tables left without a locator, and the
// list grouped by locator with a caller's condition kept to one expression.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssLocatorWriters = Scripted;

// The locator shared by the writer tests. Its description stays empty, which the insert binds as
// NULL and not as an empty string; the update test fills it in to show the other case.
DB_LOCATOR_INFO roads() {
  DB_LOCATOR_INFO l{};
  l.locator_id = 7;
  vyr::core::wcopy(l.name, DB_LOCATOR_NAME_LEN, u"Roads");
  vyr::core::wcopy(l.owner, DB_LOCATOR_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(l.category, DB_LOCATOR_NAME_LEN, u"Address");
  l.type = 1;
  return l;
}

constexpr const char* kInsert = "{ call gisdb.vyr.VYR_locator_def_insert (?, ?, ?, ?, ?, ? ) }";
constexpr const char* kProperty = "{ call gisdb.vyr.VYR_metadata_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";

// The server's clock supplies the timestamp bound as the last value of each property. It is
// scripted for the first insert only, and the second insert on the same connection expects the
// same time again.
void expect_clock(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect("SELECT GETDATE() ");
  odbc.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc.row({"2040-07-04 05:06:07"});
}

TEST_F(MssLocatorWriters, ALocatorAndItsPropertiesAsOneUnit) {
  open_ready();
  DB_LOCATOR_INFO l = roads();
  l.property_count = 2;
  // The three arrays run in parallel, with one entry per property up to property_count. The ids
  // become the record ids of the metadata rows.
  const int32_t ids[] = {31, 32};
  const VYRWCHAR* names[] = {u"Street", u"Zone"};
  const VYRWCHAR* values[] = {u"ST_NAME", u"ZIP"};
  odbc_.expect(kInsert);
  odbc_.binds({"7", "Address", "1", "<null>", "Roads", "EDITOR1"});
  odbc_.expect(kProperty);
  // Two sets of binds follow one expected statement, so the property call is prepared once and
  // executed for each property.
  odbc_.binds({"31", "Roads", "<null>", "EDITOR1", "2", "VYR internal", "Street", "ST_NAME", "<null>", "2040-07-04 05:06:07.0"});
  odbc_.binds({"32", "Roads", "<null>", "EDITOR1", "2", "VYR internal", "Zone", "ZIP", "<null>", "2040-07-04 05:06:07.0"});
  expect_clock(odbc_);
  const int32_t before = inst_->trans_commits;
  ASSERT_EQ(DB_sp_vyrlocators_def_insert(inst_, &l, ids, names, values), 0);
  const std::string binds = odbc_.params_log();
  EXPECT_NE(binds.find("1=7;2=Address;3=1;4=<null>;5=Roads;6=EDITOR1;"), std::string::npos) << binds;
  EXPECT_NE(binds.find("1=31;2=Roads;3=<null>;4=EDITOR1;5=2;6=VYR internal;7=Street;8=ST_NAME;"), std::string::npos);
  EXPECT_NE(binds.find("1=32;2=Roads;3=<null>;4=EDITOR1;5=2;6=VYR internal;7=Zone;8=ZIP;"), std::string::npos);
  EXPECT_EQ(inst_->trans_commits, before + 1) << "one commit for the locator and its properties";

  // The second property fails: the locator row goes back with it, and its error stays.
  odbc_.expect(kInsert);
  odbc_.binds({"7", "Address", "1", "<null>", "Roads", "EDITOR1"});
  odbc_.expect(kProperty);
  odbc_.binds({"31", "Roads", "<null>", "EDITOR1", "2", "VYR internal", "Street", "ST_NAME", "<null>", "2040-07-04 05:06:07.0"});
  odbc_.binds({"32", "Roads", "<null>", "EDITOR1", "2", "VYR internal", "Zone", "ZIP", "<null>", "2040-07-04 05:06:07.0"});
  // The failure hits the second execution, after the locator and the first property were already
  // written. That is the case in which a missing rollback would leave half a locator behind.
  odbc_.fail_execution(2, "23000", 2627, "duplicate key");
  const int32_t commits = inst_->trans_commits, rollbacks = inst_->trans_rollbacks;
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(inst_, &l, ids, names, values), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->trans_commits, commits);
  EXPECT_EQ(inst_->trans_rollbacks, rollbacks + 1);
  // The rollback runs after the failure and must not wipe out the error that caused it.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627);

  // A locator of that key exists.
  l.property_count = 0;
  odbc_.expect(kInsert);
  odbc_.binds({"7", "Address", "1", "<null>", "Roads", "EDITOR1"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'locators_pk'.");
  // The same server error 2627 has another meaning here. From the locator's own insert it says
  // that the key is taken, so it becomes QO_LOCATOR_EXISTS, while from a property it was a plain
  // QO_DB_IO_ERROR. With a property_count of 0 the three arrays may be null.
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(inst_, &l, nullptr, nullptr, nullptr), QO_LOCATOR_EXISTS);
}

TEST_F(MssLocatorWriters, AnUpdateOfALocatorThatHadNoProperties) {
  open_ready();
  DB_LOCATOR_INFO l = roads();
  vyr::core::wcopy(l.description, DB_LOCATOR_DESC_LEN, u"street addresses");
  odbc_.expect(
      "SELECT record_id FROM gisdb.vyr.VYR_metadata WHERE object_type = 2 AND        object_name = (select name from "
      "gisdb.vyr.VYR_locators where locator_id = 7)         AND object_owner = ?");
  odbc_.binds({"EDITOR1"});
  // No rows are given, so there are no old property records to remove. The update of the locator
  // follows directly, without a metadata delete in between.
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("{ call gisdb.vyr.VYR_locator_def_update ( ?, ?, ?, ?, ? ) }");
  odbc_.binds({"7", "Address", "1", "street addresses", "Roads"});
  ASSERT_EQ(DB_sp_vyrlocators_def_update(inst_, &l, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(odbc_.params_log().find("1=EDITOR1;"), std::string::npos);
  EXPECT_NE(odbc_.params_log().find("1=7;2=Address;3=1;4=street addresses;5=Roads;"), std::string::npos);
}

TEST_F(MssLocatorWriters, ADeleteNamesTheTablesLeftWithoutALocator) {
  open_ready();
  odbc_.expect(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner    FROM gisdb.vyr.VYR_table_registry r WHERE "
      "EXISTS (SELECT * from gisdb.vyr.VYR_metadata WHERE object_type = 1 AND    class_name = N'VYR internal' AND "
      "property = N'Locator ID' AND prop_value = ?    and r.table_name = object_name AND r.owner = object_owner AND    "
      "r.database_name = object_database)");
  odbc_.binds({"7"});
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"database_name", "table_name", "owner"}) odbc_.column(c, SQL_WVARCHAR, 160, 0, false);
  odbc_.row({"3", "gisdb", "parcels", "EDITOR1"});
  odbc_.row({"4", "gisdb", "roads", "EDITOR1"});
  const char* others =
      "SELECT record_id from gisdb.vyr.VYR_metadata WHERE object_name = ? AND object_database = ? AND     object_owner = "
      "? AND object_type = 1 AND class_name = N'VYR internal' AND    property = N'Locator ID' AND prop_value <> ?";
  // This check runs once for each table that refers to the locator. It has to happen before the
  // delete, while the metadata rows that link tables and locators still exist.
  odbc_.expect(others);
  odbc_.binds({"parcels", "gisdb", "EDITOR1", "7"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  // The query for parcels got no row, so locator 7 is its only one and the table will be reported.
  odbc_.expect(others);
  odbc_.binds({"roads", "gisdb", "EDITOR1", "7"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"55"});  // roads uses another locator too
  odbc_.expect(
      "SELECT record_id FROM gisdb.vyr.VYR_metadata WHERE (object_type = 2 AND EXISTS    (SELECT * FROM "
      "gisdb.vyr.VYR_locators WHERE locator_id = 7 AND object_name = name    AND object_owner = owner)) OR "
      "(object_type = 1 AND class_name = N'VYR internal'    AND property = N'Locator ID' AND prop_value = ?)");
  odbc_.binds({"7"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"31"});
  odbc_.row({"40"});
  // The procedure takes ten record ids per call. Records 31 and 40 fill the first two places and
  // -1 fills the other eight. The ids were collected through the locator's row, so that row is
  // deleted last.
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 31, 40, -1, -1, -1, -1, -1, -1, -1, -1 ) }");
  odbc_.expect("{ call gisdb.vyr.VYR_locator_def_delete ( 7 ) }");
  int32_t* ids = nullptr;
  int32_t count = 0;
  const int32_t before = inst_->trans_commits;
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(inst_, 7, &ids, &count), 0);
  // Of the two tables only parcels is left without a locator, so its registration id 3 is
  // returned. Roads, with id 4, still has another one.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 3);
  std::free(ids);
  EXPECT_EQ(inst_->trans_commits, before + 1) << "the rows and the locator in one unit";
}

TEST_F(MssLocatorWriters, TheListGroupedByLocator) {
  open_ready();
  const std::string select =
      "SELECT locator_id,name,owner,category,type,l.description, m.property,    m.prop_value FROM "
      "gisdb.vyr.VYR_locators l LEFT JOIN gisdb.vyr.VYR_metadata m ON (l.name = m.object_name) AND    l.owner = "
      "m.object_owner AND m.object_type = 2 WHERE 1 = 1";
  // The caller's leading where is removed and the condition is put in parentheses, so an OR inside
  // it could not reach past the fixed part of the query. Ordering by locator_id keeps the rows of
  // one locator together for the grouping.
  odbc_.expect((select + " AND (category = 'Address') ORDER BY locator_id, m.record_id").c_str());
  odbc_.column("locator_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"name", "owner", "category"}) odbc_.column(c, SQL_WVARCHAR, 32, 0, false);
  odbc_.column("type", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("property", SQL_WVARCHAR, 32, 0, true);
  odbc_.column("prop_value", SQL_WVARCHAR, 255, 0, true);
  odbc_.row({"7", "Roads", "EDITOR1", "Address", "1", nullptr, "Street", "ST_NAME"});
  odbc_.row({"7", "Roads", "EDITOR1", "Address", "1", nullptr, "Zone", "ZIP"});
  // A change of locator_id starts a new entry. The NULL property columns of this row must not
  // count as a property.
  odbc_.row({"8", "Parcels", "EDITOR1", "Address", "2", "lots", nullptr, nullptr});
  DB_LOCATOR_INFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_locator_get_info_list(inst_, u"where category = 'Address'", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(list[0].name), "Roads");
  ASSERT_EQ(list[0].property_count, 2);
  EXPECT_EQ(N(list[0].property_names[1]), "Zone");
  EXPECT_EQ(N(list[0].property_values[1]), "ZIP");
  EXPECT_EQ(N(list[1].description), "lots");
  EXPECT_EQ(list[1].property_count, 0);
  // Each locator owns its two property arrays, which must be freed before the list that holds
  // their pointers. For Parcels, which has no properties, freeing a null pointer does nothing.
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
  EXPECT_EQ(DB_locator_get_info_list(inst_, u"1 = 1; DELETE FROM x", &list, &count), QO_INVALID_PARAM_VALUE);
  // The variable still held the address of the freed list, so the refused call has to set it to
  // null itself.
  EXPECT_EQ(list, nullptr);
}

}  // namespace
