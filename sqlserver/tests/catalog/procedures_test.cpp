// The installed T-SQL objects: the resource texts (every one through the T-SQL grammar,
// parameters as the callers bind them), and the creator protocol (drop, create, grant,
// list; a failed create undoes the list by object kind; the release procedure).
#include <regex>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_version_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;
using vyr::sqlserver::MssObjectList;

using MssProcedures = Scripted;

// Joins the names in list order, each followed by a comma, so one string comparison checks
// content, order and count together. An empty list gives "", and a single entry still ends in a
// comma, as in "VYR_procedure_release,".
std::string listed(const MssObjectList& list) {
  std::string out;
  for (const std::u16string& n : list.names) out += vyr::core::narrow(n) + ",";
  return out;
}

// The body updates first and inserts only if no row was touched, so writing a setting twice leaves
// one row. @@ROWCOUNT is still set under SET NOCOUNT ON, which the IF relies on. The name is
// upper-cased both when stored and when searched, so "temp" and "TEMP" reach the same row. Two
// tests below expect this exact text, with owner vyr and database gisdb filled in.
constexpr const char* kServerConfigInsert =
    "CREATE PROCEDURE vyr.VYR_server_config_insert @PropNameVal NVARCHAR(32), @CharPropVal NVARCHAR(512), "
    "@NumPropVal INTEGER AS SET NOCOUNT ON; UPDATE gisdb.vyr.VYR_server_config SET prop_name = UPPER(@PropNameVal), "
    "char_prop_value = @CharPropVal, num_prop_value = @NumPropVal WHERE prop_name = UPPER(@PropNameVal); IF "
    "@@ROWCOUNT = 0 INSERT INTO gisdb.vyr.VYR_server_config (prop_name, char_prop_value, num_prop_value) VALUES "
    "(UPPER(@PropNameVal), @CharPropVal, @NumPropVal)";

// Each object's parameters, in order, as its callers bind them.
TEST(MssProcedureTexts, ParametersAsTheCallersBindThem) {
  // Pairs a resource name with the parameter declarations that must stand in its header.
  struct Case {
    const char* name;
    // Each entry is a full declaration, with the type and any OUTPUT mark, in binding order. An
    // empty vector means that AS must follow the name directly.
    std::vector<std::string> params;
  };
  // The texts are compared before any value is filled in, so {base_type} is written here as it
  // stands in the resource. A changed length, type or position in a resource has to be changed
  // here and in the code that binds the parameters.
  const Case cases[] = {
      {"VYR_procedure_release", {}},
      {"VYR_server_config_insert", {"@PropNameVal NVARCHAR(32)", "@CharPropVal NVARCHAR(512)", "@NumPropVal INTEGER"}},
      {"VYR_dbtune_def_insert",
       {"@keywordVal NVARCHAR(32)", "@parameter_nameVal NVARCHAR(32)", "@config_stringVal NVARCHAR(2048)"}},
      {"VYR_dbtune_def_update",
       {"@keywordVal NVARCHAR(32)", "@parameter_nameVal NVARCHAR(32)", "@config_stringVal NVARCHAR(2048)"}},
      {"VYR_dbtune_def_delete", {"@keywordVal NVARCHAR(32)", "@parameter_nameVal NVARCHAR(32)"}},
      {"VYR_dbtune_def_truncate", {}},
      {"VYR_get_primary_oid", {"@id_type INTEGER", "@num_ids INTEGER", "@base_id BIGINT OUTPUT"}},
      {"VYR_generator_release", {}},
      {"i_get_ids",
       {"@id_type INTEGER", "@num_requested_ids INTEGER", "@base_id {base_type} OUTPUT",
        "@num_obtained_ids INTEGER OUTPUT"}},
      {"i_return_ids", {"@id_type INTEGER", "@base_id {base_type}", "@num_ids INTEGER"}},
      {"VYR_registry_def_update",
       {"@rowidColVal NVARCHAR(32)", "@descVal NVARCHAR(65)", "@objFlagsVal INTEGER", "@conKeyWordVal NVARCHAR(32)",
        "@minIdVal INTEGER", "@regIdVal INTEGER", "@imvNameVal NVARCHAR(128)"}},
      {"VYR_registry_def_change_table_name", {"@tabNameVal SYSNAME", "@regIdVal INTEGER"}},
      {"VYR_col_registry_def_update",
       {"@dbNameVal NVARCHAR(32)", "@tabNameVal SYSNAME", "@ownerVal NVARCHAR(32)", "@colNameVal NVARCHAR(32)",
        "@vyrTypeVal INTEGER", "@colSizeVal INTEGER", "@decDigitVal INTEGER", "@descVal NVARCHAR(65)",
        "@objFlagsVal INTEGER", "@objIdVal INTEGER", "@oldColNameVal NVARCHAR(32)"}},
      {"VYR_sref_def_update",
       {"@sridVal INTEGER", "@falsexVal FLOAT", "@falseyVal FLOAT", "@xyunitsVal FLOAT", "@falsezVal FLOAT",
        "@zunitsVal FLOAT", "@falsemVal FLOAT", "@munitsVal FLOAT", "@object_flagsVal INTEGER",
        "@srtextVal VARCHAR(2048)", "@descriptionVal NVARCHAR(64)", "@auth_nameVal NVARCHAR(255)",
        "@auth_sridVal INTEGER", "@xycluster_tolVal FLOAT", "@zcluster_tolVal FLOAT", "@mcluster_tolVal FLOAT"}},
      // the object name as long as its column (160), not cut at 32
      {"VYR_metadata_def_insert",
       {"@record_idVal INTEGER", "@object_nameVal NVARCHAR(160)", "@object_databaseVal NVARCHAR(32)",
        "@object_ownerVal NVARCHAR(32)", "@object_typeVal INTEGER", "@class_nameVal NVARCHAR(32)",
        "@propertyVal NVARCHAR(32)", "@prop_valueVal NVARCHAR(255)", "@descriptionVal NVARCHAR(64)",
        "@creation_dateVal DATETIME"}},
      {"VYR_locator_def_update",
       {"@locator_idVal INTEGER", "@categoryVal NVARCHAR(32)", "@typeVal INTEGER", "@descriptionVal NVARCHAR(64)",
        "@nameVal NVARCHAR(32)"}},
      {"VYR_rascol_spatial_reference_update",
       {"@rastercolumn_idVal INTEGER", "@srTextVal VARCHAR(2048)", "@xycluster_tolVal FLOAT", "@zcluster_tolVal FLOAT",
        "@mcluster_tolVal FLOAT"}},
      {"VYR_archives_def_insert",
       {"@archivingRegIdVal INTEGER", "@historyRegIdVal INTEGER", "@fromDateVal NVARCHAR(32)",
        "@toDateVal NVARCHAR(32)", "@archiveDateVal BIGINT", "@archiveFlagsVal BIGINT"}},
      {"VYR_layer_stats_def_delete", {"@layerIdVal INTEGER", "@versionIdVal INTEGER"}},
      {"VYR_layer_def_update",
       {"@descVal NVARCHAR(65)", "@g1Val FLOAT", "@g2Val FLOAT", "@g3Val FLOAT", "@minxVal FLOAT", "@minyVal FLOAT",
        "@maxxVal FLOAT", "@maxyVal FLOAT", "@minzVal FLOAT", "@maxzVal FLOAT", "@minmVal FLOAT", "@maxmVal FLOAT",
        "@efVal INTEGER", "@layerMaskVal INTEGER", "@layerConVal NVARCHAR(32)", "@optArrSize INTEGER",
        "@statDateVal INTEGER", "@minIdVal INTEGER", "@layerIdVal INTEGER", "@geometryTypeVal INTEGER",
        "@secondarySridVal INTEGER"}},
      {"VYR_geocol_def_insert",
       {"@fTabCatVal NVARCHAR(32)", "@fTabSchVal NVARCHAR(32)", "@fTabNameVal SYSNAME", "@fGeoColVal NVARCHAR(32)",
        "@gTabCatVal NVARCHAR(32)", "@gTabSchVal NVARCHAR(32)", "@gTabNameVal SYSNAME", "@storageTypeVal INTEGER",
        "@geometryTypeVal INTEGER", "@CoordDimensionVal INTEGER", "@sridVal INTEGER"}},
      {"VYR_layer_srid_update", {"@sridVal INTEGER", "@layeridVal INTEGER"}},
      {"VYR_xml_index_tags_def_insert",
       {"@index_id INTEGER", "@tagNameVal NVARCHAR(1024)", "@dataTypeVal INTEGER", "@tagAliasVal INTEGER",
        "@descriptionVal NVARCHAR(64)", "@excluded INTEGER"}},
      {"VYR_xml_indexes_def_delete", {"@ownerVal NVARCHAR(32)", "@indexNameVal NVARCHAR(64)"}},
      {"kwx_util_release", {}},
      {"next_rowid", {"@owner NVARCHAR(128)", "@table NVARCHAR(128)", "@rowid INT OUTPUT"}},
      {"next_globalid", {"@guid NVARCHAR(38) OUTPUT"}},
      {"geometry_type", {"@owner NVARCHAR(128)", "@table NVARCHAR(128)", "@column NVARCHAR(128)"}},
      {"spatial_ref_info",
       {"@owner NVARCHAR(128)", "@table NVARCHAR(128)", "@column NVARCHAR(128)", "@wkid INT OUTPUT",
        "@wkt NVARCHAR(4000) OUTPUT", "@st_srid INT OUTPUT"}},
      {"get_extent",
       {"@owner NVARCHAR(128)", "@table NVARCHAR(128)", "@column NVARCHAR(128)", "@minx DOUBLE PRECISION OUTPUT",
        "@miny DOUBLE PRECISION OUTPUT", "@maxx DOUBLE PRECISION OUTPUT", "@maxy DOUBLE PRECISION OUTPUT"}},
      {"geometry_columns", {"@owner NVARCHAR(128)", "@table NVARCHAR(128)"}},
      {"isKwexstore", {"@iskwx VARCHAR(5) OUTPUT"}},
      {"get_filtered_table_names", {}},
      {"VYR_xml_columns_def_update",
       {"@columnIdVal INTEGER", "@indexIdVal INTEGER", "@minimumIdVal INTEGER", "@configKeywordVal NVARCHAR(32)",
        "@xflagsVal INTEGER"}},
  };
  for (const Case& c : cases) {
    // Fetches the raw text by name, with its placeholders still in place; nothing is sent to a
    // server in this test.
    const std::string* text = vyr::sqlserver::db_sql_resource(c.name);
    // The text is dereferenced below, so a name that is not found has to end the test here rather
    // than just count as a failure.
    ASSERT_NE(text, nullptr) << c.name;
    const std::string name = c.name;
    // Three header forms occur. Names starting with "i_" leave both the verb and the whole
    // procedure name to be filled in; the generator procedure and VYR_get_primary_oid leave only
    // verb and owner open; the rest start with a literal CREATE. The underscore in the prefix
    // matters: isKwexstore starts with "is", so it takes the last form.
    std::string header = name.rfind("i_", 0) == 0       ? "{verb} PROCEDURE {procedure}"
                         : name.find("generator") != std::string::npos || name == "VYR_get_primary_oid"
                             ? "{verb} PROCEDURE {owner}." + name
                             : "CREATE PROCEDURE {owner}." + name;
    // A space goes before the first parameter and a comma before each later one.
    // VYR_layer_srid_update thus becomes "CREATE PROCEDURE {owner}.VYR_layer_srid_update @sridVal
    // INTEGER, @layeridVal INTEGER".
    for (size_t i = 0; i < c.params.size(); ++i) header += (i ? ", " : " ") + c.params[i];
    // Closing the header with AS makes an extra trailing parameter in the resource fail, which a
    // plain prefix would let through.
    header += " AS ";
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The body after AS is not compared here; the grammar test below reads it.
    EXPECT_EQ(text->rfind(header, 0), 0u) << *text;
  }
}

// Every resource file, with its names filled in, through the independent grammar.
TEST_F(MssProcedures, EveryResourcePassesTheGrammar) {
  open_ready();
  // Collects the filled texts of all resources, one per line, so that the grammar runs once after
  // the loop instead of once per object.
  std::string all;
  const std::vector<std::string> names = vyr::sqlserver::db_sql_resource_names();
  // A lower bound rather than an exact count: it keeps an empty or badly shortened resource list
  // from passing simply because the loop had little to do.
  EXPECT_GE(names.size(), 8u);
  for (const std::string& name : names) {
    // One map serves every resource, so it holds more values than a single text needs. A resource
    // that brings in a new placeholder needs an entry here, or the placeholder check below fails.
    // {owner} has no entry although the headers above use it, so db_sql_object_text has to supply
    // that one itself. The "procedure" value depends on the name: i_get_ids gets vyr.i7_get_ids,
    // and everything else gets vyr.i7_return_ids.
    std::u16string text = vyr::sqlserver::db_sql_object_text(
        inst_, name.c_str(), {{"release", u"6000103"},
                                  {"index_text", u"WITH FILLFACTOR = 75"},
                                  {"unique_text", u""},
                                  {"verb", u"CREATE"},
                                  {"trigger", u"RASTER_LAYER_7"},
                                  {"item_trigger", u"KWX_ITEMS_TAB_TR"},
                                  {"item_table", u"KWX_Items"},
                                  {"item_types", u"'4ED4A58E-621F-4043-95ED-850FBA45FCBC'"},
                                  {"column", u"[image]"},
                                  {"raster_table", u"gisdb.gis.VYR_ras_7"},
                                  {"value_checks", u""},
                                  {"raster_column", u"[image]"},
                                  {"schema", u"[vyr]"},
                                  {"id", u"7"},
                                  {"reinsert", u"INSERT INTO [gis].[parcels] ([objectid],[image]) SELECT [objectid],@imgCol FROM inserted"},
                                  {"procedure", name == "i_get_ids" ? u"vyr.i7_get_ids" : u"vyr.i7_return_ids"},
                                  {"table", u"gisdb.vyr.i7"},
                                  {"base_type", u"BIGINT"},
                                  {"name", u"i7"},
                                  {"storage", u" ON [IDS]"},
                                  {"foreign_key",
                                   u", CONSTRAINT colregistry_fk FOREIGN KEY (table_name, owner, database_name) "
                                   u"REFERENCES gisdb.vyr.VYR_table_registry (table_name, owner, database_name) ON "
                                   u"DELETE CASCADE ON UPDATE CASCADE"},
                                  {"table_text", u" ON [PRIMARY]"},
                                  {"name_suffix", u""},
                                  {"identity_start", u"1"},
                                  {"column_rows", u""},
                                  {"execute_as", u"WITH EXECUTE AS SELF "},
                                  {"live_connections", u"SELECT vyr_id FROM gisdb.vyr.VYR_process_information"},
                                  {"envelope_type", u"BIGINT"},
                                  {"holder_loop", std::u16string(vyr::sqlserver::db_lock_holder_loop())},
                                  {"liveness_join",
                                   u"LEFT JOIN tempdb.sys.objects SO ON OBJECT_ID(PR.table_name) = SO.object_id"},
                                  {"liveness_column", u"SO.object_id"},
                                  {"cursor_option", u"FAST_FORWARD "},
                                  {"purge_hint", u"(TABLOCK,XLOCK,HOLDLOCK)"},
                                  {"db_owner_rule", u" OR IS_MEMBER('db_owner') = 1"},
                                  {"insert_state", vyr::sqlserver::db_version_procedure_values(false)["insert_state"]},
                                  {"make_lock_holder",
                                   vyr::sqlserver::db_version_procedure_values(false)["make_lock_holder"]},
                                  {"release_lock_holder",
                                   vyr::sqlserver::db_version_procedure_values(false)["release_lock_holder"]}});
    // a placeholder is {name}; a brace in a literal (a global id) is text
    EXPECT_FALSE(std::regex_search(vyr::core::narrow(text), std::regex("\\{[a-z_]+\\}"))) << name << " keeps a placeholder";
    // The line break is the separator between objects in the collected text, so a filled text must
    // not contain one of its own.
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos) << name;
    all += vyr::core::narrow(text) + "\n";
  }
  // Receives the grammar's explanation, which is printed if the texts are refused.
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(all, dir_, &why)) << why;
  // and a broken body is caught, so the check above is not vacuous
  EXPECT_FALSE(msstest::tsql_grammar_accepts(
      "CREATE PROCEDURE vyr.VYR_broken @a INTEGER AS SET NOCOUNT ON; UPDATE SET WHERE\n", dir_, &why));
}

TEST_F(MssProcedures, ReleaseProcedureCarriesTheServerLevel) {
  // A server version string and the CREATE text that must result from it.
  struct Case {
    const char* version;
    const char* create;
  };
  // Only the number in the SELECT differs: version 11.0.2100.60 must give 6000103 and 10.50.1600.1
  // must give 5000103. The number is part of the procedure's text, so it is fixed at creation and
  // does not follow a later change of server.
  const Case cases[] = {
      {"11.0.2100.60", "CREATE PROCEDURE vyr.VYR_procedure_release AS SELECT 6000103 FROM gisdb.vyr.VYR_version"},
      {"10.50.1600.1", "CREATE PROCEDURE vyr.VYR_procedure_release AS SELECT 5000103 FROM gisdb.vyr.VYR_version"},
  };
  for (const Case& c : cases) {
    // The version belongs to the session, so each case opens its own and closes it at the end of
    // the loop body.
    msstest::Session s;
    s.version = c.version;
    open_ready(s);
    // With the level at zero the creator has to ask the server for its version again, which is why
    // kVersionSql is expected between the drop and the create.
    inst_->server_version_level = 0;
    odbc_.expect("DROP PROCEDURE vyr.VYR_procedure_release");
    // Error 3701 answers a drop of something that is not there. It is the normal case on a first
    // installation, and the creator must carry on to the create.
    odbc_.fail("42000", 3701, "Cannot drop the procedure 'vyr.VYR_procedure_release'.");
    odbc_.expect(msstest::kVersionSql);
    odbc_.row({c.version});
    odbc_.expect(c.create);
    odbc_.expect("GRANT EXECUTE ON vyr.VYR_procedure_release TO PUBLIC");
    MssObjectList list;
    EXPECT_EQ(vyr::sqlserver::db_create_procedure_release(inst_, &list), 0) << c.version;
    // The list takes the bare object name, without the owner that the statements put before it.
    EXPECT_EQ(listed(list), "VYR_procedure_release,");
    close();
  }
}

TEST_F(MssProcedures, AnExistingObjectIsDroppedAndCreatedOnceMore) {
  open_ready();
  // All drops come before the first create. This one succeeds, yet the create below still reports
  // the object as existing, which is what sends the creator into its second attempt.
  odbc_.expect("DROP PROCEDURE vyr.VYR_server_config_insert");
  // VYR_server_config_truncate is dropped but not created again by this creator, so it appears
  // neither in a later statement nor in the final list.
  odbc_.expect("DROP PROCEDURE vyr.VYR_server_config_truncate");
  odbc_.fail("42000", 3701, "Cannot drop the procedure 'vyr.VYR_server_config_truncate'.");
  odbc_.expect(kServerConfigInsert);
  // Error 2729 is the one create failure in these tests that is answered with a retry; the
  // permission error 262 in the next test starts the undo instead.
  odbc_.fail("42S01", 2729, "Procedure 'VYR_server_config_insert' group number 1 already exists in the database.");
  // The retry is a drop followed by the same CREATE text, and the grant comes only after the
  // create that succeeded.
  odbc_.expect("drop procedure vyr.VYR_server_config_insert");
  odbc_.expect(kServerConfigInsert);
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_server_config_insert TO PUBLIC");
  MssObjectList list;
  EXPECT_EQ(vyr::sqlserver::db_create_server_config_procedures(inst_, &list), 0);
  // Two creates were sent, but the name is listed once.
  EXPECT_EQ(listed(list), "VYR_server_config_insert,");
}

// A failed create drops every object listed so far, each by its own kind, and goes on
// past a drop that fails.
TEST_F(MssProcedures, AFailedCreateUndoesTheListByKind) {
  open_ready();
  MssObjectList list;
  // Objects that earlier creators would have listed. The list holds names only, so the kind has to
  // be found from the name: is_simple and retrieve_guid are functions, VYR_generate_guid is a view
  // and VYR_sref_def_insert is a procedure.
  list.names = {u"is_simple", u"VYR_generate_guid", u"VYR_sref_def_insert", u"retrieve_guid"};
  // The four drops are sent up front, even though the creation stops at the second procedure.
  for (const char* n : {"VYR_dbtune_def_insert", "VYR_dbtune_def_update", "VYR_dbtune_def_delete",
                        "VYR_dbtune_def_truncate"})
    odbc_.expect(("DROP PROCEDURE vyr." + std::string(n)).c_str());
  odbc_.expect(
      "CREATE PROCEDURE vyr.VYR_dbtune_def_insert @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), "
      "@config_stringVal NVARCHAR(2048) AS SET NOCOUNT ON; INSERT INTO gisdb.vyr.VYR_dbtune (keyword, "
      "parameter_name, config_string) VALUES (@keywordVal, @parameter_nameVal, @config_stringVal)");
  // After this grant the insert procedure counts as made and joins the list, so the undo below has
  // five names to drop: the four given and this one.
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_dbtune_def_insert TO PUBLIC");
  odbc_.expect(
      "CREATE PROCEDURE vyr.VYR_dbtune_def_update @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), "
      "@config_stringVal NVARCHAR(2048) AS SET NOCOUNT ON; UPDATE gisdb.vyr.VYR_dbtune SET config_string = "
      "@config_stringVal WHERE keyword = @keywordVal AND parameter_name = @parameter_nameVal");
  // The procedure whose create failed was not listed, so no drop of VYR_dbtune_def_update is
  // expected.
  odbc_.fail("42000", 262, "CREATE PROCEDURE permission denied in database 'gisdb'.");
  // The undo walks the list from front to back, not in reverse, and picks DROP FUNCTION, VIEW or
  // PROCEDURE for each name. The wrong kind would be refused by SQL Server and leave the object
  // behind.
  odbc_.expect("drop function vyr.is_simple");
  odbc_.expect("drop view vyr.VYR_generate_guid");
  // A drop that fails in the middle must neither stop the remaining three nor replace the error
  // that is returned.
  odbc_.fail("42000", 3701, "Cannot drop the view 'vyr.VYR_generate_guid'.");
  odbc_.expect("drop procedure vyr.VYR_sref_def_insert");
  odbc_.expect("drop function vyr.retrieve_guid");
  odbc_.expect("drop procedure vyr.VYR_dbtune_def_insert");
  // The result is the code for the failed create, error 262, and not that of the failed drop.
  EXPECT_EQ(vyr::sqlserver::db_create_dbtune_procedures(inst_, &list), QO_NO_PERMISSIONS);
  // The list is emptied even though one drop failed, so it cannot tell the caller that the view
  // may still be there. The log is where that shows.
  EXPECT_EQ(listed(list), "");
  const std::string log = log_text();
  // Both failures leave their statement in the log: the create after "SQL: " and the drop inside
  // "SQL Stmt: <...>".
  EXPECT_NE(log.find("SQL: CREATE PROCEDURE vyr.VYR_dbtune_def_update"), std::string::npos);
  EXPECT_NE(log.find("SQL Stmt: <drop view vyr.VYR_generate_guid>"), std::string::npos);
}

// A failed grant ends the creator with its code; what was made stays.
TEST_F(MssProcedures, AFailedGrantKeepsWhatWasMade) {
  open_ready();
  odbc_.expect("DROP PROCEDURE vyr.VYR_server_config_insert");
  odbc_.expect("DROP PROCEDURE vyr.VYR_server_config_truncate");
  odbc_.expect(kServerConfigInsert);
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_server_config_insert TO PUBLIC");
  // No drop is scripted after this failure. A refused grant, unlike a refused create, does not
  // start the undo, and the code is simply returned.
  odbc_.fail("42000", 4613, "Grantor does not have GRANT permission.");
  MssObjectList list;
  // An entry from an earlier step, present so the test can show that the list is left as it was.
  list.names = {u"VYR_procedure_release"};
  // The grantor's missing right is the grant's answer.
  EXPECT_EQ(vyr::sqlserver::db_create_server_config_procedures(inst_, &list), QO_NO_PERMISSIONS);
  // A name is added only after its grant succeeds, so the new procedure exists on the server but
  // is not in the list.
  EXPECT_EQ(listed(list), "VYR_procedure_release,");
}

// Objects are named by the instance's owner: an instance owned by dbo creates and
// reaches them there.
TEST_F(MssProcedures, NamesFollowTheAdministrativeOwner) {
  open_ready();
  // The owner is changed after the session is open, so it affects only the statements that follow.
  // Drops, creates and grants use the two-part form dbo.name, while tables inside the bodies use
  // gisdb.dbo.name; both must follow this field.
  vyr::core::wcopy(inst_->admin_schema, MSS_NAME_LEN, u"dbo");
  // The drops for all four come first, then create and grant alternate for each procedure in the
  // same order.
  odbc_.expect("DROP PROCEDURE dbo.VYR_dbtune_def_insert");
  odbc_.expect("DROP PROCEDURE dbo.VYR_dbtune_def_update");
  odbc_.expect("DROP PROCEDURE dbo.VYR_dbtune_def_delete");
  odbc_.expect("DROP PROCEDURE dbo.VYR_dbtune_def_truncate");
  odbc_.expect(
      "CREATE PROCEDURE dbo.VYR_dbtune_def_insert @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), "
      "@config_stringVal NVARCHAR(2048) AS SET NOCOUNT ON; INSERT INTO gisdb.dbo.VYR_dbtune (keyword, "
      "parameter_name, config_string) VALUES (@keywordVal, @parameter_nameVal, @config_stringVal)");
  odbc_.expect("GRANT EXECUTE ON dbo.VYR_dbtune_def_insert TO PUBLIC");
  odbc_.expect(
      "CREATE PROCEDURE dbo.VYR_dbtune_def_update @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), "
      "@config_stringVal NVARCHAR(2048) AS SET NOCOUNT ON; UPDATE gisdb.dbo.VYR_dbtune SET config_string = "
      "@config_stringVal WHERE keyword = @keywordVal AND parameter_name = @parameter_nameVal");
  odbc_.expect("GRANT EXECUTE ON dbo.VYR_dbtune_def_update TO PUBLIC");
  // A null parameter name deletes every row of the keyword. It needs its own branch because
  // comparing a column with NULL by = matches no row under the standard ANSI_NULLS setting.
  // NOCOUNT is OFF here, unlike in the three other procedures, so the number of deleted rows is
  // reported to the caller.
  odbc_.expect(
      "CREATE PROCEDURE dbo.VYR_dbtune_def_delete @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32) AS SET "
      "NOCOUNT OFF; IF @parameter_nameVal IS NULL DELETE FROM gisdb.dbo.VYR_dbtune WHERE keyword = @keywordVal ELSE "
      "DELETE FROM gisdb.dbo.VYR_dbtune WHERE keyword = @keywordVal AND parameter_name = @parameter_nameVal");
  odbc_.expect("GRANT EXECUTE ON dbo.VYR_dbtune_def_delete TO PUBLIC");
  // The name says truncate, but the body is a DELETE without a condition. TRUNCATE TABLE would
  // need ALTER permission on the table, which a grant of EXECUTE does not give.
  odbc_.expect("CREATE PROCEDURE dbo.VYR_dbtune_def_truncate AS SET NOCOUNT ON; DELETE FROM gisdb.dbo.VYR_dbtune");
  odbc_.expect("GRANT EXECUTE ON dbo.VYR_dbtune_def_truncate TO PUBLIC");
  MssObjectList list;
  EXPECT_EQ(vyr::sqlserver::db_create_dbtune_procedures(inst_, &list), 0);
  // The list keeps the order of creation, which is also the order in which an undo would drop the
  // objects.
  EXPECT_EQ(listed(list), "VYR_dbtune_def_insert,VYR_dbtune_def_update,VYR_dbtune_def_delete,VYR_dbtune_def_truncate,");
}

}  // namespace
