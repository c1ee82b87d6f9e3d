// The creators of the catalogue-row procedures: each family dropped whole and created,
// granted and listed in its order; the registry's SQL Server 7 forms; a failed create
// that logs its text and undoes the family's objects made before it.
#include <functional>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using vyr::sqlserver::MssObjectList;

using MssCatalogProcedures = Scripted;

// The expected text comes from the library's own builder, run against the same instance, so it
// follows whatever server_version_level and azure hold at the time of the call: set those first.
// Comparisons made with it therefore prove which statements go out and in what order, not their
// wording. The column_rows slot is filled on each call, with an empty text unless the caller
// passes one.
std::string text_of(DB_INSTANCE* inst, const char* name, const std::u16string& column_rows = u"") {
  return vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst, name, {{"column_rows", column_rows}}));
}

// Drops and creates are two lists because a family may drop more than it makes, or in another
// order. Keysets drop three procedures but create two: VYR_keyset_create is only cleared away.
struct Creator {
  const char* family;
  std::function<int(DB_INSTANCE*, MssObjectList*)> create;
  // In the order the DROP statements must arrive; a name may stand here without being created
  // again.
  std::vector<const char*> drops;
  // Gives the order of the create statements, of the grants that follow each of them, and of the
  // names in the returned list.
  std::vector<const char*> creates;
};

// The registry family has to stay first, since the SQL Server 7 case below picks it as
// creators()[0]. The orders are exact: raster columns drop the spatial reference update before the
// srid update but create them the other way round, and XML drops three VYR_xml_tags procedures
// that it does not make.
const std::vector<Creator>& creators() {
  static const std::vector<Creator> list = {
      {"registry", vyr::sqlserver::db_create_registry_procedures,
       {"VYR_registry_def_delete", "VYR_registry_def_insert", "VYR_registry_def_update",
        "VYR_registry_def_change_table_name", "VYR_registry_clear_modified", "VYR_column_registry_def_delete",
        "VYR_column_registry_def_insert", "VYR_column_registry_def_update", "VYR_col_registry_def_update"},
       {"VYR_registry_def_delete", "VYR_registry_def_insert", "VYR_registry_def_update",
        "VYR_registry_def_change_table_name", "VYR_registry_clear_modified", "VYR_column_registry_def_delete",
        "VYR_column_registry_def_insert", "VYR_column_registry_def_update", "VYR_col_registry_def_update"}},
      {"sref", vyr::sqlserver::db_create_sref_procedures,
       {"VYR_sref_def_insert", "VYR_sref_def_update", "VYR_sref_def_delete"},
       {"VYR_sref_def_insert", "VYR_sref_def_update", "VYR_sref_def_delete"}},
      {"metadata", vyr::sqlserver::db_create_metadata_procedures,
       {"VYR_metadata_def_insert", "VYR_metadata_def_update", "VYR_metadata_def_delete"},
       {"VYR_metadata_def_insert", "VYR_metadata_def_update", "VYR_metadata_def_delete"}},
      {"locator", vyr::sqlserver::db_create_locator_procedures,
       {"VYR_locator_def_insert", "VYR_locator_def_update", "VYR_locator_def_delete"},
       {"VYR_locator_def_insert", "VYR_locator_def_update", "VYR_locator_def_delete"}},
      {"raster columns", vyr::sqlserver::db_create_rascol_procedures,
       {"VYR_rascol_def_insert", "VYR_rascol_def_update", "VYR_rascol_def_update_migrate", "VYR_rascol_def_delete",
        "VYR_rascol_def_rename", "VYR_rascol_spatial_reference_update", "VYR_rascol_srid_update"},
       {"VYR_rascol_def_insert", "VYR_rascol_def_update", "VYR_rascol_def_update_migrate", "VYR_rascol_def_delete",
        "VYR_rascol_def_rename", "VYR_rascol_srid_update", "VYR_rascol_spatial_reference_update"}},
      {"archives", vyr::sqlserver::db_create_archives_procedures,
       {"VYR_archives_def_delete", "VYR_archives_def_insert"},
       {"VYR_archives_def_delete", "VYR_archives_def_insert"}},
      {"layer statistics", vyr::sqlserver::db_create_layer_stats_procedures,
       {"VYR_layer_stats_def_insert", "VYR_layer_stats_def_delete", "VYR_layer_stats_def_update"},
       {"VYR_layer_stats_def_insert", "VYR_layer_stats_def_update", "VYR_layer_stats_def_delete"}},
      {"keysets", vyr::sqlserver::db_create_keyset_procedures,
       {"VYR_keyset_create", "VYR_keyset_delete", "VYR_keyset_remove"}, {"VYR_keyset_delete", "VYR_keyset_remove"}},
      {"lineage stamps", vyr::sqlserver::db_create_lineage_mod_procedures, {"VYR_last_lineage_mod_def_insert"},
       {"VYR_last_lineage_mod_def_insert"}},
      {"table stamps", vyr::sqlserver::db_create_last_modified_procedures, {"VYR_last_modified_def_update"},
       {"VYR_last_modified_def_update"}},
      {"XML", vyr::sqlserver::db_create_xml_procedures,
       {"VYR_xml_tags_def_insert", "VYR_xml_tags_def_delete", "VYR_xml_tags_def_update",
        "VYR_xml_index_tags_def_insert", "VYR_xml_index_tags_def_delete", "VYR_xml_index_tags_def_update",
        "VYR_xml_indexes_def_delete", "VYR_xml_indexes_def_insert", "VYR_xml_indexes_def_update",
        "VYR_xml_columns_def_delete", "VYR_xml_columns_def_insert", "VYR_xml_columns_def_update"},
       {"VYR_xml_index_tags_def_insert", "VYR_xml_index_tags_def_delete", "VYR_xml_index_tags_def_update",
        "VYR_xml_indexes_def_insert", "VYR_xml_indexes_def_update", "VYR_xml_indexes_def_delete",
        "VYR_xml_columns_def_delete", "VYR_xml_columns_def_insert", "VYR_xml_columns_def_update"}},
  };
  return list;
}

// The layer family: its functions dropped as functions, the permissions function only on
// Azure SQL Database (granted SELECT there), and the procedure of earlier releases
// dropped and not made again.
TEST_F(MssCatalogProcedures, LayerFamilyWithAndWithoutAzure) {
  open_ready();
  // Both rounds use the same open instance. The loop leaves azure at 1, so the texts built after
  // it are the Azure ones.
  for (int azure : {0, 1}) {
    inst_->azure = azure;
    // VYR_srid_def_insert is dropped here but missing from the order below. All the procedure
    // drops come before the function drops.
    for (const char* name : {"VYR_layer_def_delete", "VYR_geocol_def_delete", "VYR_layer_def_insert",
                             "VYR_geocol_def_insert", "VYR_layer_def_update", "VYR_geocol_def_update",
                             "VYR_layer_def_change_table_name", "VYR_geocol_def_change_table_name",
                             "VYR_srid_def_insert", "VYR_layer_srid_update", "VYR_layer_def_envelope_update",
                             "VYR_layer_def_mask_update"})
      odbc_.expect(("DROP PROCEDURE vyr." + std::string(name)).c_str());
    if (azure) odbc_.expect("DROP FUNCTION vyr.VYR_get_permissions");
    odbc_.expect("DROP FUNCTION vyr.VYR_get_cad_table_name");
    // The list is built in two parts so that the permissions function can fall between
    // VYR_layer_def_update and VYR_get_cad_table_name. That gives 5 + 7 = 12 names without Azure
    // and 13 with it.
    std::vector<std::string> order = {"VYR_layer_def_delete", "VYR_geocol_def_delete", "VYR_layer_def_insert",
                                      "VYR_geocol_def_insert", "VYR_layer_def_update"};
    if (azure) order.push_back("VYR_get_permissions");
    for (const char* name : {"VYR_get_cad_table_name", "VYR_geocol_def_update", "VYR_layer_def_change_table_name",
                             "VYR_geocol_def_change_table_name", "VYR_layer_srid_update",
                             "VYR_layer_def_envelope_update", "VYR_layer_def_mask_update"})
      order.push_back(name);
    std::string want;
    for (const std::string& name : order) {
      odbc_.expect(text_of(inst_, name.c_str()).c_str());
      // Only the permissions function takes SELECT; VYR_get_cad_table_name, though also dropped as
      // a function, is granted EXECUTE like the procedures.
      const char* privilege = name == "VYR_get_permissions" ? "SELECT" : "EXECUTE";
      odbc_.expect(("GRANT " + std::string(privilege) + " ON vyr." + name + " TO PUBLIC").c_str());
      // Joining the names with commas lets one comparison catch a missing, extra or misplaced
      // name, and a mismatch prints both lists whole.
      want += name + ",";
    }
    // A new list for each round, so the names compared come from this call alone.
    MssObjectList list;
    // An assert, because after a failed create neither the list nor the next round's script would
    // mean anything.
    ASSERT_EQ(vyr::sqlserver::db_create_layer_procedures(inst_, &list), 0) << azure;
    std::string got;
    for (const std::u16string& n : list.names) got += vyr::core::narrow(n) + ",";
    EXPECT_EQ(got, want);
  }
  // the srid update stays with the layer's own database and owner; the update drops
  // the CAD side table only when it takes the CAD bit or the geometry attribute away
  const std::string srid = text_of(inst_, "VYR_layer_srid_update");
  EXPECT_NE(srid.find("AND g.g_table_catalog = l.database_name AND g.g_table_schema = l.owner"), std::string::npos);
  const std::string update = text_of(inst_, "VYR_layer_def_update");
  EXPECT_NE(update.find("AND ((@efVal & @cad_mask) = 0 OR (@layerMaskVal & @geom_col_mask) = 0) BEGIN SET @drop_sql"),
            std::string::npos)
      << update;
}

// Each family: its drops (an object missing is no failure), then each object created,
// granted and listed in its order.
TEST_F(MssCatalogProcedures, EachFamilyInItsOrder) {
  open_ready();
  for (const Creator& c : creators()) {
    bool first = true;
    for (const char* name : c.drops) {
      // All of a family's drops are queued before its first create, so nothing may be created
      // until the last drop has gone out.
      odbc_.expect(("DROP PROCEDURE vyr." + std::string(name)).c_str());
      // Only the first drop fails, with the server's error 3701, so that most families go through
      // a failed drop and successful ones in the same run. For the two stamp families the one drop
      // they have is the failing one. The create must still answer 0.
      if (first) odbc_.fail("42000", 3701, "Cannot drop the procedure.");
      first = false;
    }
    std::string want;
    for (const char* name : c.creates) {
      // Create and grant alternate object by object; a creator that made everything first and
      // granted afterwards would break the script.
      odbc_.expect(text_of(inst_, name).c_str());
      odbc_.expect(("GRANT EXECUTE ON vyr." + std::string(name) + " TO PUBLIC").c_str());
      want += std::string(name) + ",";
    }
    MssObjectList list;
    ASSERT_EQ(c.create(inst_, &list), 0) << c.family;
    std::string got;
    for (const std::u16string& n : list.names) got += vyr::core::narrow(n) + ",";
    EXPECT_EQ(got, want) << c.family;
  }
}

// A few texts in full, as they reach the server.
TEST_F(MssCatalogProcedures, GoldenTexts) {
  open_ready();
  // Written out literally, as the other cases take their expected texts from the same builder that
  // the creators' output is compared with, and so would not notice a change of wording. The pieces
  // are joined as they stand, so the blank at the end of a piece belongs to the text.
  EXPECT_EQ(text_of(inst_, "VYR_metadata_def_delete"),
            "CREATE PROCEDURE vyr.VYR_metadata_def_delete @id1 INTEGER, @id2 INTEGER, @id3 INTEGER, @id4 INTEGER, @id5 "
            "INTEGER, @id6 INTEGER, @id7 INTEGER, @id8 INTEGER, @id9 INTEGER, @id10 INTEGER AS SET NOCOUNT ON; DELETE "
            "FROM gisdb.vyr.VYR_metadata WHERE record_id IN (@id1, @id2, @id3, @id4, @id5, @id6, @id7, @id8, @id9, "
            "@id10)");
  // A null, zero or negative version means the row without a version: 0 deletes where version_id
  // IS NULL, while 5 deletes where version_id = 5. The branch is needed because an equality with
  // NULL matches no row in SQL.
  EXPECT_EQ(text_of(inst_, "VYR_layer_stats_def_delete"),
            "CREATE PROCEDURE vyr.VYR_layer_stats_def_delete @layerIdVal INTEGER, @versionIdVal INTEGER AS SET NOCOUNT "
            "ON; BEGIN BEGIN TRAN layer_stats_delete; IF @versionIdVal IS NULL OR @versionIdVal <= 0 DELETE FROM "
            "gisdb.vyr.VYR_layer_stats WHERE layer_id = @layerIdVal AND version_id IS NULL ELSE DELETE FROM "
            "gisdb.vyr.VYR_layer_stats WHERE layer_id = @layerIdVal AND version_id = @versionIdVal; COMMIT TRAN "
            "layer_stats_delete; END");
  // The new key comes back as the procedure's return value. @@IDENTITY holds the session's last
  // identity value, so it has to be read right after the INSERT. The owner is the first parameter
  // although index_name is the first column, which matters to a caller binding by position.
  EXPECT_EQ(text_of(inst_, "VYR_xml_indexes_def_insert"),
            "CREATE PROCEDURE vyr.VYR_xml_indexes_def_insert @ownerVal NVARCHAR(32), @indexNameVal NVARCHAR(32), "
            "@indexTypeVal INTEGER, @descriptionVal NVARCHAR(64) AS SET NOCOUNT ON; BEGIN DECLARE @index_id INTEGER; "
            "INSERT INTO gisdb.vyr.VYR_xml_indexes (index_name, owner, index_type, description) VALUES "
            "(@indexNameVal, @ownerVal, @indexTypeVal, @descriptionVal); SET @index_id = @@IDENTITY; RETURN "
            "@index_id; END");
  // The parameters run id, category, type, description, name, while the SET list begins with the
  // name; code that binds by position has to follow the parameter list.
  EXPECT_EQ(text_of(inst_, "VYR_locator_def_update"),
            "CREATE PROCEDURE vyr.VYR_locator_def_update @locator_idVal INTEGER, @categoryVal NVARCHAR(32), @typeVal "
            "INTEGER, @descriptionVal NVARCHAR(64), @nameVal NVARCHAR(32) AS SET NOCOUNT ON; UPDATE "
            "gisdb.vyr.VYR_locators SET name = @nameVal, category = @categoryVal, type = @typeVal, description = "
            "@descriptionVal WHERE locator_id = @locator_idVal");
}

// SQL Server 7 has no cascading key between the registries: the delete and the rename
// of a registration take its registered columns along themselves.
TEST_F(MssCatalogProcedures, RegistryOnSqlServerSeven) {
  open_ready();
  // Set before any text is built, since both the expected texts and the creator read the instance.
  inst_->server_version_level = 1;
  for (const char* name : creators()[0].drops) odbc_.expect(("DROP PROCEDURE vyr." + std::string(name)).c_str());
  for (const char* name : creators()[0].creates) {
    // Stays empty for the seven procedures that need no extra statement, which gives the same call
    // as in the general case.
    std::u16string rows;
    // The join reaches the columns through the registry row, so it finds them only while that row
    // still exists. The name is wrapped in a string because comparing two char pointers would
    // compare addresses.
    if (std::string(name) == "VYR_registry_def_delete")
      rows = u"DELETE c FROM gisdb.vyr.VYR_column_registry c, gisdb.vyr.VYR_table_registry r WHERE r.registration_id "
             u"= @regIdVal AND c.database_name = r.database_name AND c.table_name = r.table_name AND c.owner = "
             u"r.owner;";
    // The columns are matched by the table name the registry row holds now, so the statement works
    // only as long as that row has not yet been renamed.
    if (std::string(name) == "VYR_registry_def_change_table_name")
      rows = u"UPDATE c SET c.table_name = @tabNameVal FROM gisdb.vyr.VYR_column_registry c, "
             u"gisdb.vyr.VYR_table_registry r WHERE r.registration_id = @regIdVal AND c.database_name = "
             u"r.database_name AND c.table_name = r.table_name AND c.owner = r.owner;";
    const std::string text = text_of(inst_, name, rows);
    // Checks that the fragment really lands in the built text. If the builder ignored the
    // column_rows slot, the expected and the sent statement could agree while both lacked it.
    if (!rows.empty()) {
      EXPECT_NE(text.find("gisdb.vyr.VYR_column_registry c"), std::string::npos) << text;
    }
    odbc_.expect(text.c_str());
    odbc_.expect(("GRANT EXECUTE ON vyr." + std::string(name) + " TO PUBLIC").c_str());
  }
  MssObjectList list;
  EXPECT_EQ(vyr::sqlserver::db_create_registry_procedures(inst_, &list), 0);
  EXPECT_EQ(list.names.size(), 9u);
}

// The pool's liveness test by server: tempdb's sysobjects up to SQL Server 2000, its
// sys.objects after, the sessions themselves on Azure SQL Database, where the procedure
// also runs with the installing user's rights.
TEST_F(MssCatalogProcedures, LogFilePoolByServer) {
  open_ready();
  // The live query is given in full for each server, because it is a fragment the creator chooses
  // and not part of the procedure's fixed text.
  struct Case {
    int32_t level, azure;
    const char16_t* live;
  };
  // Level 2 takes sysobjects with its id column and level 6 sys.objects with object_id. On Azure
  // the session id alone would not do, since the server reuses those ids, so the host process and
  // host name must match as well.
  const Case cases[] = {
      {2, 0,
       u"SELECT i.vyr_id FROM gisdb.vyr.VYR_process_information i INNER JOIN tempdb.dbo.sysobjects o ON o.id = "
       u"OBJECT_ID(i.table_name) WHERE o.id IS NOT NULL"},
      {6, 0,
       u"SELECT i.vyr_id FROM gisdb.vyr.VYR_process_information i INNER JOIN tempdb.sys.objects o ON o.object_id = "
       u"OBJECT_ID(i.table_name) WHERE o.object_id IS NOT NULL"},
      {7, 1,
       u"SELECT i.vyr_id FROM gisdb.vyr.VYR_process_information i INNER JOIN sys.dm_exec_sessions s ON s.session_id "
       u"= i.spid AND s.host_process_id = i.server_id AND s.host_name = i.nodename WHERE s.session_id IS NOT NULL"},
  };
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    inst_->azure = c.azure;
    odbc_.expect("DROP PROCEDURE vyr.VYR_logfile_pool_get_id");
    odbc_.expect("DROP PROCEDURE vyr.VYR_logfile_pool_release_id");
    // Built directly, as text_of fills only column_rows and this text has two other slots. The
    // blank at the end of the EXECUTE AS piece keeps it apart from the AS that follows; elsewhere
    // the slot is empty.
    const std::string get_id = vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
        inst_, "VYR_logfile_pool_get_id",
        {{"live_connections", c.live}, {"execute_as", c.azure ? u"WITH EXECUTE AS SELF " : u""}}));
    // Compares two truth values, so the clause must be present on Azure and equally must be absent
    // everywhere else.
    EXPECT_EQ(get_id.find("@useTruncateVal INTEGER WITH EXECUTE AS SELF AS") != std::string::npos, c.azure == 1);
    // The exclusive table lock, held to the end of the transaction, keeps two sessions from both
    // picking the same free row, one whose vyr_id is null.
    EXPECT_NE(get_id.find("FROM gisdb.vyr.VYR_logfile_pool WITH (TABLOCKX, HOLDLOCK) WHERE vyr_id IS NULL"),
              std::string::npos);
    odbc_.expect(get_id.c_str());
    odbc_.expect("GRANT EXECUTE ON vyr.VYR_logfile_pool_get_id TO PUBLIC");
    odbc_.expect(text_of(inst_, "VYR_logfile_pool_release_id").c_str());
    odbc_.expect("GRANT EXECUTE ON vyr.VYR_logfile_pool_release_id TO PUBLIC");
    MssObjectList list;
    ASSERT_EQ(vyr::sqlserver::db_create_logfile_pool_procedures(inst_, &list), 0) << c.level;
    EXPECT_EQ(list.names.size(), 2u);
  }
}

// The keyset delete names its table quoted and hands the keyset id over as a typed
// parameter; a stamp that does not move forward is pushed a second past the stored one.
TEST_F(MssCatalogProcedures, KeysetAndStampTexts) {
  open_ready();
  // A table name cannot be passed as a parameter to a DELETE, so it is joined into the statement,
  // and QUOTENAME brackets it to be read as one identifier. The id can be a parameter and is never
  // turned into text.
  EXPECT_EQ(text_of(inst_, "VYR_keyset_delete"),
            "CREATE PROCEDURE vyr.VYR_keyset_delete @tableNameVal SYSNAME, @keysetIdVal INTEGER AS BEGIN DECLARE @sql "
            "NVARCHAR(256); BEGIN TRAN keyset_tran; SET @sql = N'DELETE FROM vyr.' + QUOTENAME(@tableNameVal) + N' "
            "WHERE KEYSET_ID = @keyset_id'; EXECUTE sp_executesql @sql, N'@keyset_id INTEGER', @keyset_id = "
            "@keysetIdVal; COMMIT TRAN keyset_tran; END");
  const std::string stamp = text_of(inst_, "VYR_last_modified_def_update");
  // A reverse search limited to position 0 is a prefix test. @newTimeVal is an OUTPUT parameter,
  // so the caller gets back the time actually settled on, which may differ from the one passed in.
  EXPECT_EQ(stamp.rfind("CREATE PROCEDURE vyr.VYR_last_modified_def_update @tableNameVal SYSNAME, @newTimeVal DATETIME "
                        "OUTPUT AS SET NOCOUNT ON;",
                        0),
            0u)
      << stamp;
  // With 12:00:05 stored, a new time of 12:00:05 gives a difference of 0 and one of 12:00:03 gives
  // -2; both become 12:00:06. A new time of 12:00:07 gives 2 and is kept.
  EXPECT_NE(stamp.find("IF DATEDIFF(second, @current, @newTimeVal) <= 0 SET @newTimeVal = DATEADD(second, 1, @current)"),
            std::string::npos);
}

// A create that fails after the family's first object: its text is logged, the first
// object dropped again, and nothing is listed.
TEST_F(MssCatalogProcedures, AFailedCreateLogsItsTextAndUndoesTheFamily) {
  open_ready();
  odbc_.expect("DROP PROCEDURE vyr.VYR_archives_def_delete");
  odbc_.expect("DROP PROCEDURE vyr.VYR_archives_def_insert");
  odbc_.expect(text_of(inst_, "VYR_archives_def_delete").c_str());
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_archives_def_delete TO PUBLIC");
  odbc_.expect(text_of(inst_, "VYR_archives_def_insert").c_str());
  // The failure belongs to the statement expected just before it. No grant is queued for the
  // second procedure, so the creator must stop at this point.
  odbc_.fail("42000", 262, "CREATE PROCEDURE permission denied in database 'gisdb'.");
  // Only the procedure that was made is dropped; the failed one never came to exist. The undo's
  // statement is written in lower case, unlike the drops at the start of the family.
  odbc_.expect("drop procedure vyr.VYR_archives_def_delete");
  MssObjectList list;
  // The answer is the failed create's code, server error 262 here, even though the drop that
  // follows it succeeds.
  EXPECT_EQ(vyr::sqlserver::db_create_archives_procedures(inst_, &list), QO_NO_PERMISSIONS);
  EXPECT_TRUE(list.names.empty());
  EXPECT_NE(log_text().find("Failed SQL:'CREATE PROCEDURE vyr.VYR_archives_def_insert"), std::string::npos)
      << log_text();
}

}  // namespace
