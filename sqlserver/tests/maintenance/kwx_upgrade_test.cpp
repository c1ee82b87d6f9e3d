// The kwexstore item tables' upgrade: up to release 101006 a unique clustered index on
// the four keys (a table that has a clustered index, or is missing, left alone; an index
// on the key dropped and made again under its name; a failed clustered create falling
// back to a nonclustered one), up to 103003 the two counting triggers (a missing item
// table passed over); a later release touches nothing.
#include <string>

#include "../mss_scripted.h"
#include "../index_list_script.h"
#include "../versioning/registry_rows.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

using MssKwxUpgrade = Scripted;

RELEASE_RECORD release(int32_t number) {
  RELEASE_RECORD r{};
  r.release = number;
  return r;
}

// The index list of an item table asks whether it is registered: it is not.
void expect_unregistered(vyr::odbc::ScriptedOdbc& odbc, const std::string& upper_table) {
  odbc.expect(("SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
               "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
               "table_name = N'" +
               upper_table + "' AND owner = N'VYR' AND database_name = N'GISDB'")
                  .c_str());
  msstest::registry_columns(odbc, false);
}

void missing(vyr::odbc::ScriptedOdbc& odbc, const std::string& table) {
  odbc.expect(("select 1 from vyr." + table).c_str());
  odbc.fail("42S02", 208, ("Invalid object name 'vyr." + table + "'.").c_str());
}

TEST_F(MssKwxUpgrade, ClusteredKeysThenCountingTriggers) {
  open_ready();
  // KWX_ItemTypes: already clustered
  odbc_.expect("select 1 from vyr.KWX_ItemTypes");
  odbc_.expect("SELECT SCHEMA_NAME()");  // once, for the names of the index lists
  odbc_.row({"vyr"});
  expect_unregistered(odbc_, "KWX_ITEMTYPES");
  msstest::expect_index_list(odbc_);
  odbc_.binds({"[GISDB].[VYR].[KWX_ITEMTYPES]"});
  odbc_.row({"pk_types", "ObjectID", "1", "0", "1"});
  // KWX_ItemRelationshipTypes: its key's index is made again, clustered
  odbc_.expect("select 1 from vyr.KWX_ItemRelationshipTypes");
  expect_unregistered(odbc_, "KWX_ITEMRELATIONSHIPTYPES");
  msstest::expect_index_list(odbc_);
  odbc_.binds({"[GISDB].[VYR].[KWX_ITEMRELATIONSHIPTYPES]"});
  odbc_.row({"rtypes_uuid", "UUID", "1", "0", "2"});
  odbc_.expect("DROP INDEX [rtypes_uuid] ON [VYR].[KWX_ITEMRELATIONSHIPTYPES]");
  odbc_.expect("CREATE UNIQUE CLUSTERED INDEX rtypes_uuid ON vyr.KWX_ItemRelationshipTypes (UUID)");
  // KWX_Tables_Last_Modified: no index on the key; clustered refused, nonclustered made
  odbc_.expect("select 1 from vyr.KWX_Tables_Last_Modified");
  expect_unregistered(odbc_, "KWX_TABLES_LAST_MODIFIED");
  msstest::expect_index_list(odbc_);
  odbc_.binds({"[GISDB].[VYR].[KWX_TABLES_LAST_MODIFIED]"});
  odbc_.expect("CREATE UNIQUE CLUSTERED INDEX KWX_LMODIFIED_IX1 ON vyr.KWX_Tables_Last_Modified (table_name)");
  odbc_.fail("42000", 1902, "Cannot create more than one clustered index on table.");
  odbc_.expect("CREATE UNIQUE NONCLUSTERED INDEX KWX_LMODIFIED_IX1 ON vyr.KWX_Tables_Last_Modified (table_name)");
  missing(odbc_, "KWX_ReplicaLog");
  // the triggers: KWX_Items there, KWX_ItemRelationships missing
  odbc_.expect("select 1 from vyr.KWX_Items");
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
                                     inst_, "KWX_item_trigger",
                                     {{"item_trigger", u"KWX_ITEMS_TAB_TR"},
                                      {"item_table", u"KWX_Items"},
                                      {"item_types",
                                       u"'4ED4A58E-621F-4043-95ED-850FBA45FCBC', "
                                       u"'D98421EB-D582-4713-9484-43304D0810F6', "
                                       u"'DC64B6E4-DC0F-43BD-B4F5-F22385DCF055', "
                                       u"'5B966567-FB87-4DDE-938B-B4B37423539D', "
                                       u"'D86502F9-9758-45C6-9D23-6DD1A0107B47'"}}))
                   .c_str());
  missing(odbc_, "KWX_ItemRelationships");
  const RELEASE_RECORD old = release(101006);
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &old), 0);
  EXPECT_NE(log_text().find("unable to create clustered index KWX_LMODIFIED_IX1 ON vyr.KWX_Tables_Last_Modified"),
            std::string::npos);
}

TEST_F(MssKwxUpgrade, ReleasesAfterTheStepsTouchNothing) {
  open_ready();
  // 103003: the triggers only; a failed trigger is returned
  missing(odbc_, "KWX_Items");
  odbc_.expect("select 1 from vyr.KWX_ItemRelationships");
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
                                     inst_, "KWX_item_trigger",
                                     {{"item_trigger", u"KWX_ITEMS_REL_TR"},
                                      {"item_table", u"KWX_ItemRelationships"},
                                      {"item_types",
                                       u"'8DB31AF1-DF7C-4632-AA10-3CC44B0C6914', "
                                       u"'CC28387C-441F-4D7C-A802-41A160317FE0', "
                                       u"'79CC71C8-B7D9-4141-9014-B6373E236ABB', "
                                       u"'D022DE33-45BD-424C-88BF-5B1B6B957BD3'"}}))
                   .c_str());
  odbc_.fail("42000", 297, "The user does not have permission to perform this action.");
  const RELEASE_RECORD r103003 = release(103003);
  EXPECT_NE(DB_kwx_tab_schema_upgrade(inst_, &r103003), 0);
  const RELEASE_RECORD current = release(103006);
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, &current), 0);
  EXPECT_EQ(DB_kwx_tab_schema_upgrade(inst_, nullptr), QO_INVALID_POINTER);
}

TEST(MssKwxTrigger, CountsOnlyChangesOfOtherTypes) {
  DB_INSTANCE inst{};
  vyr::core::wcopy(inst.admin_database, MSS_NAME_LEN, u"gisdb");
  vyr::core::wcopy(inst.admin_schema, MSS_NAME_LEN, u"vyr");
  const std::string text = vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
      &inst, "KWX_item_trigger", {{"item_trigger", u"KWX_ITEMS_TAB_TR"}, {"item_table", u"KWX_Items"}, {"item_types", u"'A'"}}));
  for (const char* part :
       {"ALTER TRIGGER vyr.KWX_ITEMS_TAB_TR ON vyr.KWX_Items FOR INSERT, UPDATE, DELETE AS", "SET NOCOUNT ON;",
        "EXISTS (SELECT 1 FROM inserted WHERE Type NOT IN ('A')) OR EXISTS (SELECT 1 FROM deleted WHERE Type NOT IN "
        "('A'))",
        "UPDATE vyr.KWX_TABLES_LAST_MODIFIED SET last_modified_count = last_modified_count + 1 WHERE table_name = "
        "'KWX_Items'",
        "IF @@ROWCOUNT = 0 INSERT INTO vyr.KWX_TABLES_LAST_MODIFIED (table_name, last_modified_count) VALUES "
        "('KWX_Items', 1)"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
