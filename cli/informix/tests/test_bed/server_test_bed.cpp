// The server suite's test bed on Informix, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up and end through the driver as
// the script holds them, and what its requests and its own plain SQL send to the users'
// tables is answered by the model of Informix (test_bed/ifx_model.h); a case it does not
// script is a gap, and one that reaches an export the build's manifest lists is skipped
// before the bed is asked.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ifx_scripted.h"
#include "test_bed/ifx_model.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/scripted.h"
#include "vyr/reginfo.h"
#include "vyr/testing/model_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::informix::server_bed {

using Script = std::function<void(vyr::odbc::ScriptedOdbc&)>;

// The admin database a server opens without one named: the build's default data
// source, which the bed registers over the scripted driver.
constexpr const char* kDatabase = "vyr";

vyr::odbc::ScriptedOdbc& scripted_ifx() {
  static vyr::odbc::ScriptedOdbc odbc(ifxtest::odbc_dir(), ifxtest::registered_drivers());
  static const bool registered = [] {
    std::ofstream ini(ifxtest::odbc_dir() + "/odbc.ini", std::ios::app);
    ini << "[" << kDatabase << "]\nDriver = VyrScripted\n";
    return bool(ini);
  }();
  (void)registered;
  return odbc;
}

// A routine of the shared state on connection `on` (the server's secondary), its code 0
// its one row.
void call(vyr::odbc::ScriptedOdbc& odbc, int on, const char* sql, const std::vector<std::string>& inputs) {
  odbc.expect(sql);
  odbc.on_connection(on);
  odbc.binds(inputs);
  odbc.column("(expression)", SQL_INTEGER, 10, 0, true);
  odbc.row({"0"});
}

// The user's catalogue rows of log files the condition selects, read on connection `on`
// (the server's primary): none. `standing`: answered whenever it comes.
void catalogue_rows(vyr::odbc::ScriptedOdbc& odbc, int on, const std::string& owner, const std::string& condition,
                    bool standing = false) {
  const std::string sql =
      "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
      "logfile_data_db, logfile_data_owner, logfile_data_table FROM vyr:" + owner + "_vyr_logfiles WHERE " + condition;
  if (standing) {
    odbc.standing(sql.c_str());
  } else {
    odbc.expect(sql.c_str());
    odbc.on_connection(on);
  }
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name", "logfile_data_db", "logfile_data_owner", "logfile_data_table"}) {
    const std::string name = c;
    const bool number = name.find("_id") != std::string::npos || name == "flags" || name == "session_tag";
    odbc.column(c, number ? SQL_INTEGER : SQL_WVARCHAR, 128, 0, true);
  }
}

// What every server's statements find, however often asked (its settings and layers are
// the model's rows).
void script_standing(vyr::odbc::ScriptedOdbc& odbc) {
  // Informix's driver folds plain names to lower case.
  odbc.info(SQL_IDENTIFIER_CASE, std::to_string(SQL_IC_LOWER).c_str());
  // The sizes of a smart large object's storage descriptor, pointer and status.
  odbc.info_number(2250, 16);
  odbc.info_number(2251, 32);
  odbc.info_number(2252, 12);
  // A stream's lineage stamp before it has a state (lineage -1): none recorded.
  odbc.standing("SELECT lineage_name, time_last_modified FROM vyr:vyr.lineages_modified WHERE lineage_name = ?");
  odbc.binds({"-1"});
  odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 19, 0, false);
  // The layers at a server's start, and the spatial tables outside them, are the model's
  // to tell from its catalogue.
  // The driver's names of the SQL types a table's columns take, asked once a process.
  const std::pair<int, const char*> types[] = {
      {SQL_INTEGER, "INTEGER"}, {SQL_SMALLINT, "SMALLINT"},   {-114, "INT8"},          {SQL_CHAR, "CHAR"},
      {SQL_VARCHAR, "VARCHAR"}, {SQL_DOUBLE, "FLOAT"},        {SQL_REAL, "SMALLFLOAT"}, {SQL_DECIMAL, "DECIMAL"},
      {SQL_NUMERIC, "DECIMAL"}, {SQL_LONGVARCHAR, "TEXT"},    {SQL_LONGVARBINARY, "BYTE"}, {-102, "BLOB"},
      {-103, "CLOB"},           {SQL_VARBINARY, "BYTE"}};
  for (const auto& [type, name] : types) {
    odbc.standing(("SQLGetTypeInfo(" + std::to_string(type) + ")").c_str());
    odbc.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    odbc.row({name});
  }
}

// The process rows the scripts' start-ups write through the scripted routine: the model
// keeps them too, for the engine's routines it runs to find their caller's connection.
std::vector<std::pair<int, std::string>>& scripted_processes() {
  static std::vector<std::pair<int, std::string>> rows;
  return rows;
}

// A direct-connect server's start-up as `user`, connection `id`: the open finds the
// engine's tables, the installed release, the connection id from its sequence and the
// process row, and the log files' start. Its primary connection is `first` (0: the
// driver's next), its secondary the one after; the number of the primary is returned.
int script_start_up(vyr::odbc::ScriptedOdbc& odbc, const char* user = "vyr", int id = 7, int first = 0) {
  const int primary = first ? first : odbc.last_connection() + 1, secondary = primary + 1;
  odbc.expect(ifxtest::kLockWait);
  odbc.on_connection(primary);
  odbc.expect(ifxtest::kLockWait);
  odbc.on_connection(secondary);
  odbc.expect(ifxtest::kRealUserSql);
  odbc.on_connection(primary);
  odbc.column("(expression)", SQL_WVARCHAR, 32, 0, true);
  odbc.row({user});
  odbc.expect(ifxtest::layers_probe(kDatabase).c_str());
  odbc.on_connection(primary);
  odbc.expect("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM vyr:vyr.version");
  odbc.on_connection(primary);
  odbc.row({"10", "3", "0", "Release 10.3", "103006", "93001"});
  // Its connection id from the sequence, its process row through the routine, read back.
  const std::string vyr_id = std::to_string(id);
  odbc.expect("SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual");
  odbc.on_connection(primary);
  odbc.column("(expression)", SQL_BIGINT, 19, 0, false);
  odbc.row({vyr_id.c_str()});
  const std::string pid = std::to_string(::getpid());
  call(odbc, secondary, "{call vyr.insert_pinfo (?,?,?,?,?,?)}", {vyr_id, pid, "Y", "Linux", "localhost", "Y"});
  scripted_processes().push_back({id, user});
  odbc.expect(
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM vyr:vyr.process_information WHERE "
      "vyr_id = ?");
  odbc.on_connection(secondary);
  odbc.binds({vyr_id});
  for (int i = 0; i < 16; ++i)
    odbc.column(i == 2 ? "start_time" : "c", i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? SQL_WVARCHAR : SQL_INTEGER,
                i >= 11 ? 256 : 10, 0, false);
  odbc.row({vyr_id.c_str(), pid.c_str(), "2027-01-02 05:00:00", "0", "0", "0", "0", "0", "0", "0", "0", user, "Y",
            "Linux", "localhost", "N"});
  // The log files' start finds no temporary log file of a connection gone.
  catalogue_rows(odbc, primary, user, "  MOD(flags,2) = 0 ");
  return primary;
}

// The end of the server whose primary connection is `primary`: its temporary log files
// (none) and the user's data rows of no log file (none), then its locks and its process
// row.
void script_end(vyr::odbc::ScriptedOdbc& odbc, int primary, const char* user = "vyr", int id = 7) {
  const std::string vyr_id = std::to_string(id);
  // Answered whenever they come: a case's servers may end at once, in either order.
  catalogue_rows(odbc, primary, user, " session_tag = " + vyr_id + " AND  MOD(flags,2) = 0 ", true);
  odbc.standing(("SELECT COUNT(*) FROM vyr:" + std::string(user) + "_vyr_logfile_data  WHERE logfile_data_id NOT IN  " +
                 "(SELECT logfile_data_id from vyr:" + user + "_vyr_logfiles)")
                    .c_str());
  odbc.column("(count(*))", SQL_BIGINT, 19, 0, false);
  odbc.row({"0"});
  // Its locks and its process row go through the engine's routines, which the model runs:
  // what the server leaves is the model's rows, which later servers of the case meet.
}

// The cases this bed cannot answer yet, each with why: they are skipped as not
// scripted (gaps, reported as such); a case neither here nor scripted fails. Each of
// these starts its server as the scripts below do, then waits on what its reason names.

// Versions and states.
// What the model runs of the state tree and the versions (the states, state_lineages,
// versions and mvtables_modified tables with a fresh installation's rows, insert_state,
// new_edit_state, open_state, close_state, delete_state, range_delete_ok, insert_version,
// change_version_state, delete_version, rename_version, flag_mvtable_modified,
// ins_last_lineage_mod), and where each case stops after it.
// ifxgrant: where the cases the grants on a versioned layer open stop now.
constexpr const char* kExtentStatsGap =
    "the case's parcels layer goes multiversioned on the model and its grants, envelope and statistics run there, "
    "but its counts per extent reach DB_stream_calculate_extent_stats, not built on Informix yet (-1008)";
constexpr const char* kShapeEditSetupGap =
    "the case's parcels layer goes multiversioned and is granted on the model and its updates by row id in the "
    "work state run, but the bed's script of the administrator's server the case starts afterwards waits for its "
    "start-up on connections 3 and 4 while it takes 5 and 6 (not traced yet)";
constexpr const char* kBaseEditGap =
    "the case's refusals without a state and in state 0 run on the model, but once the registration moves its "
    "edits to the base table (flag 0x8000) the delete of row 2 without a state answers -83: Informix's delete on "
    "the base table refuses every multiversioned table";
constexpr const char* kSiblingBatchGap =
    "the case's three users' versions and the first version's batches run on the model, but editor2's batch in "
    "the sibling version's state grows editor1's layer's extent through the engine's update_layer_extent "
    "routine, which only the layer's owner or the admin may run (-20025), so the batch answers -1010";
constexpr const char* kShapeFormGap =
    "the model keeps the bed's shapes in the engine's transfer form, where Informix's driver hands a spatial "
    "value a client's own text selects in the spatial type's binary form (its header, then the points or the "
    "transfer form), which the model does not make, so the fetch refuses the rows' shapes (-27)";

// The cases that register a table through the server: the registration takes its id
// from the catalogue's sequence, writes its rows through the engine's routines and reads
// its table's indexes, all answered; each stops further on, where its reason says.
constexpr const char* kFilteredStatisticsGap =
    "the layer's table is registered through the server, its filtered layer query writes the rows that pass into "
    "a temporary log file, and the layer statistics and the envelope over that log file answer on the model, but "
    "the column statistics over it are described at prepare, where the model cannot type an aggregate of a "
    "statement with markers (-103)";
// The cases the multiversion switch opens: each makes or registers a versioned table, the
// switch runs on the model, and each stops where its reason says.
constexpr const char* kSwitchRulesGap =
    "the case reads the rules of the rows the DBMS refuses from the bed, and the Informix bed tells none yet";

// ifxhist, ifxarch: the archive cases. The table locks, the archives catalogue and its
// routines, the archive and version views' SPL procedures and INSTEAD OF triggers (kept
// as texts) run on the model; each case stops where its reason says.
constexpr const char* kInPlaceReadsGap =
    "the case's table is switched to archiving in place on the model (its columns, numbering, keys, lock table, "
    "archive view with its procedures and the triggers the model plays, catalogue row) and edited through its "
    "view, but the case reads the archives catalogue's archive_date as seconds since 1970 where Informix's "
    "vyr_archives keeps a DATETIME, its reads as of a moment through a query stream do not find the versions the "
    "moment holds on the model (a moment before the archive's start reads its rows; not traced yet), its "
    "string_agg(... ORDER BY ...) is beyond the model's SQLite, and the bed loses no sessions "
    "(lost_uncommitted_edit)";
constexpr const char* kMomentZeroGap =
    "the case enables archiving in place at moment 0, which Informix's in-place enable refuses (-66: it takes "
    "the moment it is asked for, and 0 is none)";
constexpr const char* kHistoryGrantGap =
    "the case's parcels layer goes multiversioned and is granted to editor2 on the model, but the history table's "
    "enable through the server answers -37 (not traced yet; its fill draws row ids through the history "
    "registration's own routine, as kHistoryIdsGap says)";
constexpr const char* kHistoryIdsGap =
    "the history table is made, registered and its row-id routine made on the model, but the fill draws its row "
    "ids through the history registration's own routine (editor1.i<n>_get_ids), which the model does not run "
    "(-51)";

// The raster cases that stop on the model.
constexpr const char* kStRasterTypeGap =
    "the case makes the ST_Raster type through the bed, which this bed does not make (Informix keeps rasters in "
    "its side tables only)";
constexpr const char* kRasterViewGap =
    "the base raster column is made on the model, but the view over the business table that the case makes "
    "through the server answers -37 (not traced yet)";

// ifxxml: what the XML columns' cases stop at on the model.
constexpr const char* kXmlBedReadsGap =
    "the column is made on the model, but the case then reads what the Informix bed does not: the column types of "
    "a table (column_kind), the indexes of the XML tables (xml_side_indexes, side_indexes) or a table's columns";
constexpr const char* kXmlNativeGap =
    "the case asks for a column of the DBMS's own XML type, which Informix does not have: its default storage is "
    "the engine's document table (flag 0x80) and a column add or alter to an XML type answers -53, and the bed "
    "reads no column types";
constexpr const char* kXmlSearchGap =
    "documents and their tag rows are written through the stream on the model (their smart large objects too), but "
    "a full-text condition of the XPath search (the text search DataBlade's bts_contains over the index or "
    "document table) is a function the model does not know (-51), and a search that takes the log-file route "
    "answers -83 (Informix's db_layer_query_xpath_conditions reads no log-file route yet)";
constexpr const char* kXmlFetchGap =
    "documents are written through the stream on the model, but the query stream describes the document column "
    "as an integer, not an XML column (type 10), and hands back no documents: Informix's stream query reads no "
    "document columns yet";
constexpr const char* kXmlGrantGap =
    "the case's grants of another user's rights on the table run through the server now, but the case stops "
    "further on: the version's document table reads back empty on the model (DocumentsOfAnotherUsers...), and a "
    "grant of insert while select is held answers -441 (GrantsOnTheTable...; not traced yet)";

const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      // ifxxml: the XML columns' cases, each as far as the model takes it.
      {"XmlColumnsOnInformix.ColumnWithAnIndexKeepsItsTablesAndIsReindexedWhenTheIndexChanges", kXmlBedReadsGap},
      {"XmlColumnsOnInformix.AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger",
       "an existing NOT NULL integer column is taken over (0 where -26 is asked): the model's description of the "
       "business table reports no column as NOT NULL to the XML column create's check (not traced further), and "
       "the case then reads the taken-over column's type (column_kind), which the Informix bed does not read"},
      {"XmlColumnsOnInformix.ANativeColumnIsTheDbmsXmlTypeWithItsIndexes", kXmlNativeGap},
      {"XmlColumnsOnInformix.AColumnWithoutAStorageTakesTheKeywords", kXmlNativeGap},
      {"XmlColumnsOnInformix.ARegisteredColumnsStorageFollowsTheKeyword", kXmlNativeGap},
      {"XmlColumnsOnInformix.TableColumnAddOfAnXmlColumnIsANativeColumn", kXmlNativeGap},
      {"XmlColumnsOnInformix.NativeColumnsTakeTheClientsDocumentsAndHandThemBackAsDocuments", kXmlNativeGap},
      {"XmlColumnsOnInformix.AnIndexChangeKeepsTheRowsOfTheTagsItKeeps",
       std::string(kXmlSearchGap) + "; the index change after the search then answers -329"},
      {"XmlColumnsOnInformix.XPathSearchesReadTheRowsOfTheMatchingDocuments", kXmlSearchGap},
      {"XmlColumnsOnInformix.LogFileAndPropertySearchesReadTheRowsOfTheirDocuments",
       "documents are written through the stream on the model, but a search through log files or document "
       "properties answers -83: Informix's stream query gives -83 for an XPath condition that takes the log-file "
       "route (db_layer_query_xpath_conditions)"},
      {"XmlColumnsOnInformix.XPathSearchesOfAVersionedTableReadTheStatesDocuments",
       "the documents of the base rows are written on the model, but a document update in a state answers -83: "
       "Informix's state update has no XML path yet (its xml_update_in_place)"},
      {"XmlColumnsOnInformix.DocumentsTravelWithTheRowsOfAStream", kXmlFetchGap},
      {"XmlColumnsOnInformix.DocumentsInAVersionLeaveDefaultAsItWas", kXmlFetchGap},
      {"XmlColumnsOnInformix.TextDocumentsKeepTheirDeclaredEncoding", kXmlBedReadsGap},
      {"XmlColumnsOnInformix.DocumentsOfAnotherUsersProtectedVersionStayAsTheyAre", kXmlGrantGap},
      {"XmlColumnsOnInformix.GrantsOnTheTableReachItsXmlTables", kXmlGrantGap},
      {"XmlColumnsOnInformix.AHistoryTableKeepsTheDocumentOfEveryVersion",
       "documents are written on the model, but the table's archiving through the server answers -37 (not traced "
       "yet)"},
      {"XmlColumnsOnInformix.TruncateAndDeleteOfATableTakeItsXmlColumnsAlong",
       "documents are written and the table truncated on the model, but the table's delete through the server "
       "answers -37 (not traced yet)"},
      {"XmlColumnsOnInformix.LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem", kXmlBedReadsGap},
      {"XmlColumnsOnInformix.TableColumnDropOfAnXmlColumnTakesItsTablesAlong", kXmlBedReadsGap},
      // ifxhist, ifxarch: history tables of their own through the server.
      {"HistoryArchivesOnInformix.EachSaveToDefaultIsReadAsItWasAtEveryMoment", kHistoryGrantGap},
      {"HistoryArchivesOnInformix.TheHistoryTableKeepsTheLayerOfItsBusinessTable", kHistoryGrantGap},
      {"HistoryArchivesOnInformix.ARenamedHistoryTableTakesTheNextSave", kHistoryGrantGap},
      {"HistoryArchivesOnInformix.ColumnChangesReachTheHistoryTable",
       std::string(kHistoryGrantGap) + "; its column add after it reaches DB_registered_table_add_column, not built on "
                                       "Informix yet"},
      {"HistoryArchivesOnInformix.TheHistoryTableKeepsTheRastersItsVersionsName",
       "the case's check constraint, added to the table with the bed's unchecked form, is refused by the Informix "
       "model (near \"CONSTRAINT\": syntax error), before the history table's enable, which answers -37 in the "
       "other history cases"},
      {"HistoryArchivesOnInformix.TheHistoryTableTakesTheIndexesAndTheArchiveStorage",
       "the case keeps DBTUNE storage texts for the history table and its indexes, and the Informix bed knows no "
       "storage texts (nor reads the storage a table or index was made with); its enables stop as kHistoryIdsGap "
       "says"},
      // ifxhist, ifxarch: archiving in place through the server.
      {"ArchivesOnInformix.InPlaceArchiveReadsEachMomentAsItWas", kInPlaceReadsGap},
      {"ArchivesOnInformix.InsertedRowsStartAtTheMomentTheirUpdatesCloseThem", kMomentZeroGap},
      {"ArchivesOnInformix.RenamingAnArchivedTableRebuildsItsEditView", kMomentZeroGap},
      {"ArchivesOnInformix.AnImportRecordsFailedRowsAndStopsAtTheThousandth", kMomentZeroGap},
      {"ArchivesOnInformix.StreamEditsCloseVersionsInsteadOfChangingThem",
       "the case's check constraint is added and its table switched to archiving in place on the model, and a "
       "stream's updates by row id and by condition close and open versions there, but its delete by condition of "
       "the row the update by condition changed answers -51: the closed version it writes meets the update's one "
       "in the table's unique key (kwx_to_date, objectid) (not traced yet)"},
      // The main road, which the state-row exports open on Informix.
      {"EditOnInformix.UnregisteredTableIsEditedByItsKey",
       "the table is made and read on the model, but the server's insert into a table without a registration "
       "reaches DB_stream_init_insert_noreg_table, and its edits by key "
       "DB_stream_set_noreg_dml_mode and DB_stream_init_set_noreg_row, none built on Informix yet"},
      {"TablesOnInformix.DbmsMetadataOfATableWithAPostgisColumn",
       "the case asks the table's owner through DB_table_get_owner, not built on Informix yet, and its columns, "
       "types and keys from Informix's catalogue (syscolumns, sysxtdtypes, sysconstraints, sysindexes), which the "
       "model does not keep yet"},
      // Statistics, locators and metadata rows: the cases their exports open.
      {"CatalogOnInformix.LocatorsOfTwoUsers",
       "locators and their properties live in the engine's tables and change through its procedures "
       "(insert_locator, update_locator, delete_locator, insert_metadata, delete_metadata), whose answers the bed "
       "does not script yet and which the model does not keep"},
      // Other cases of the catalogue's family, which runs once its locator and metadata
      // exports are built.
      // The lock cases the registration's check of its table opens: each registers
      // editor1's tables through the server first.
      // The cases the column registry's rows, made from the catalogue's description of a
      // table, open: each registers or makes a layer first.
      {"CatalogOnInformix.MetadataRowsOfARegisteredTable",
       "editor1's table is registered through the server now, but the metadata record goes through the engine's "
       "insert_metadata, which the model does not run yet (and the case's two servers' start-ups are not scripted)"},
      {"LogfilesOnInformix.OwnerRoadAndAnotherUsersRefusals",
       "editor1's table is registered and its log files made, filled and shared, but the sort creates its data "
       "table's SPL set-delete function (CREATE FUNCTION ..._setdelete), which the model does not run (and the "
       "case's two servers' start-ups are not scripted)"},
      {"QueryOnInformix.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass", kFilteredStatisticsGap},
      {"TablesOnInformix.RegisteredColumnAlterWidensTheColumn",
       "editor1's table is registered through the server, but the case reads its columns' sizes from "
       "information_schema.columns, which the model of Informix does not keep, and another user's alter answers -51 "
       "where -25 is asked (not traced yet; the case's two servers' start-ups are not scripted)"},
      {"LayerModesOnInformix.ALayerGoesLoadOnlyAndBackAndIsDeleted",
       "the layer goes load-only and back on the model, but the case then reads the layer row's first grid size "
       "(gsize1), a column Informix's layers table does not have (its R-tree layers keep no grid sizes)"},
      {"LayerOnInformix.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
       "the case's table is made on the model, but the administrator's layer create over editor1's table answers "
       "-37 (not traced yet); its layer would then take its id from the shared state, whose Informix store hands "
       "out no object ids yet"},
      {"LayerOnInformix.EditorsFirstLayerInANewCoordinateSystem",
       "the case counts the rows of vyr.vyr_coordinate_systems, an engine table the Informix build does not "
       "install (its installation plan leaves the coordinate-systems table out)"},
      // The client's own SQL over a table of shapes, which the reference the stream asks
      // for opens: its markers, and the spatial extension's predicate.
      {"SqlQueryOnInformix.SpatialFilterSelectsTheRowsThatMeetTheSearchShape",
       std::string("the predicate's text and its relation run on the model; ") + kShapeFormGap},
      {"SqlQueryOnInformix.MarkersOfTheClientsTextTakeEachExecutesValues",
       std::string("the text and its markers run on the model; ") + kShapeFormGap},
      {"CatalogOnInformix.ViewOverALayerMadeReadAndDropped",
       "the case makes layers and a view layer in the engine's tables (layers, spatial_references), which the model "
       "does not keep, through routines whose answers the bed does not script yet"},
      // Versions and states: the cases the versions' direct row writer opens.
      {"VersionsOnInformix.AConnectionStartsWhileTheNextIdsAreHeld",
       "the case holds the next connection ids from a session of the bed's own (open_session), which the Informix "
       "bed does not open"},
      // The cases the spatial-reference list and check and the view-layer ids open.
      {"CatalogOnInformix.SpatialReferencesListedFetchedAndChangedByTheAdministrator",
       "the administrator makes the reference through the engine's lock_spatial_references and "
       "insert_spatial_references routines, which the model does not run yet (and the case's two servers' "
       "start-ups are not scripted)"},
      // The cases the multiversion switch opens.
      {"BatchedInsertOnInformix.AFailingRowKeepsTheInsertsErrorRules", kSwitchRulesGap},
      {"BatchedInsertOnInformix.ARowRefusedInsideABatchIsTheOneReported", kSwitchRulesGap},
      {"BatchedInsertOnInformix.HeldBackRowsAreNeitherLostNorRevived", kSwitchRulesGap},
      {"BatchedInsertOnInformix.GatheredRowsReachTheAutomaticLogFile",
       "the case empties its table with TRUNCATE TABLE, which the model does not run"},
      {"BatchedInsertOnInformix.BatchedRowsReadBackAsRowsSentOneAtATime",
       "the insert's set-up into the case's table answers -83 on the model, the stream's table found among none of "
       "the connection's layers (not traced yet)"},
      {"ServerOnInformix.RegistrationRoadOfTwoUsers",
       "the case lists the registrations through DB_registration_get_masked_list, not built on Informix yet (-1008)"},
      {"ServerOnInformix.MultiversioningRefusesATableWithAUniqueIndex",
       "the case makes its table and unique index with one text of two statements, which the model refuses "
       "(near \".\": syntax error)"},
      {"LayerUpkeepOnInformix.GrantsEnvelopeStatisticsAndGlobalIds", kExtentStatsGap},
      {"StateEditsOnInformix.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow", kBaseEditGap},
      {"VersionedReadsOnInformix.AStateReadsExactlyItsLineagesRows", kSiblingBatchGap},
      {"StateEditsOnInformix.RowUpdatesByIdChangeTheRowOnlyInTheVersion", kShapeEditSetupGap},
      // The state tree's cases, which the copy of a state's changes opens.
      {"StateTreeOnInformix.DiagnosisFindsPlantedFaultsAndRepairMendsThem", 
       "the case plants its faults by dropping the mvtables_modified table's foreign key (DROP CONSTRAINT "
       "mvtables_modified_fk1), which Informix's mvtables_modified table does not have (it keeps an index alone)"},
      {"StateTreeOnInformix.ToolsRefuseAUserOtherThanTheAdministrator",
       "the case plants rows in the engine's state_lineages table with its own SQL, and the model keeps no such "
       "table"},
      // The configuration cases the DBTUNE lists open: each starts the administrator's and
      // editor1's servers.
      {"ConfigOnInformix.DbtuneListImportExportAndChangesByTheAdministratorOnly",
       "the bed scripts no start-up of the case's two servers, and the import and the row changes go through the "
       "engine's truncate_dbtune, insert_dbtune, update_dbtune and delete_dbtune routines, which the model does not "
       "run yet"},
      {"ConfigOnInformix.ServerParametersAreSetByTheAdministratorAndReadByAll",
       "the bed scripts no start-up of the case's two servers, and the administrator's load goes through the "
       "engine's insert_server_config and update_server_config routines, which the model does not run yet"},
      {"ConfigOnInformix.IndexRebuildOfARegisteredTable",
       "the bed has no Informix form of the index's build mark (the base reads PostgreSQL's pg_class), and no "
       "script of the case's server yet"},
      // Raster columns: views over the business table.
      {"RastersOnInformix.AViewOfARasterColumnReadsTheBaseColumnsRasters", kRasterViewGap},
      {"RastersOnInformix.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees", kRasterViewGap},
      {"StRasterRowsOnInformix.InsertsAndUpdatesWriteTheRowsValue", kStRasterTypeGap},
      {"StRasterRowsOnInformix.AQueryReadsTheRasterIdOutOfTheRowsValue", kStRasterTypeGap},
      {"StRasterRowsOnInformix.AQueriedRowsTilesComeBackByteForByte", kStRasterTypeGap},
      {"StRasterRowsOnInformix.UpdatesInAStateWriteTheNewVersionsValue", kStRasterTypeGap},
      {"RasterRowsOnInformix.AQueriedRowsTilesComeBackByteForByte",
       "the query describes the raster column as a raster column (9) on the model now, but its first fetch hands "
       "back no row: Informix's row fetch converts no raster column yet (db_fetch_copy_value has no DB_CT_RASTER "
       "form, and no band rows are read for the fetched rows)"},
      // Raster columns whose case stops at a bed step or a fault not traced yet.
      {"RasterRowsOnInformix.RastersOfAnotherUsersProtectedVersionStayAsTheyAre",
       "the raster column and editor1's rows are made on the model, but the switch of its table to multiversioned "
       "through the registration's alter answers -1008: Informix's DB_registered_table_multiversion refuses a table "
       "with a raster column (its raster tables and triggers are not switched yet)"},
      {"RasterRowsOnInformix.ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster",
       "the tile above the limit is refused on the model, but the lost client's part needs the table held locked by "
       "another session, which this bed cannot do (lock_table_at_once: \"this bed takes no table locks\")"},
      {"TablesOnInformix.RasterTableRenameTakesItsRasterColumnAlong",
       "the case reaches the server only now that the raster column's add to its table is built, and the bed holds "
       "no script of it yet (its run on the model not tried)"},
  };
  return gaps;
}

// A server of the user's that serves its client's requests without a statement of its
// own beyond its start-up and end.
Script start_and_end(const char* user) {
  return [user](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    script_end(odbc, script_start_up(odbc, user), user);
  };
}

// Runs of servers, one after another: the servers of a run started in their order, then
// ended in the opposite order (as a case's servers end when they go out of scope) before
// the next run starts; connection ids from 7, one a server.
Script server_runs(std::vector<std::vector<const char*>> runs) {
  return [runs](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    int id = 7, next = 0;
    for (const std::vector<const char*>& users : runs) {
      std::vector<int> primaries;
      for (const char* user : users) {
        primaries.push_back(script_start_up(odbc, user, id + int(primaries.size()), next));
        next = primaries.back() + 2;
      }
      for (size_t i = users.size(); i-- > 0;) script_end(odbc, primaries[i], users[i], id + int(i));
      id += int(users.size());
    }
  };
}
// The servers of `users`, one run.
Script servers(std::vector<const char*> users) { return server_runs({std::move(users)}); }

// The administrator's layer row of a table the case made on the model, through an
// instance of its own (its open scripted, the row's statements the model's), then the
// administrator's server.
Script admin_layer_then_server() {
  return [](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    const int admin = odbc.last_connection() + 1;
    ifxtest::script_open(odbc, admin, "vyr", true, kDatabase);
    script_end(odbc, script_start_up(odbc, "vyr", 7, admin + 2), "vyr");
  };
}

// The cases the bed scripts whole.
const std::map<std::string, Script>& scripts() {
  static const std::map<std::string, Script> table = {
      // The administrator's session lost mid-request in a user transaction.
      {"ServerOnInformix.LostClientLeavesNoProcessRowNorTransaction", start_and_end("vyr")},
      // XML columns: editor1's server (and editor2's beside it for the index list).
      {"XmlColumnsOnInformix.IndexDefinitionsAreStoredReadListedAndDeleted", servers({"editor1", "editor2"})},
      {"XmlColumnsOnInformix.ColumnWithAnIndexKeepsItsTablesAndIsReindexedWhenTheIndexChanges", start_and_end("editor1")},
      {"XmlColumnsOnInformix.AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger", start_and_end("editor1")},
      {"XmlColumnsOnInformix.ANativeColumnIsTheDbmsXmlTypeWithItsIndexes", start_and_end("editor1")},
      {"XmlColumnsOnInformix.AColumnWithoutAStorageTakesTheKeywords", start_and_end("editor1")},
      {"XmlColumnsOnInformix.ARegisteredColumnsStorageFollowsTheKeyword", start_and_end("editor1")},
      {"XmlColumnsOnInformix.AnIndexChangeKeepsTheRowsOfTheTagsItKeeps", start_and_end("editor1")},
      {"XmlColumnsOnInformix.AnIndexChangeThatStoppedHalfWayIsFinishedByTheNextOne", start_and_end("editor1")},
      {"XmlColumnsOnInformix.XPathSearchesReadTheRowsOfTheMatchingDocuments", start_and_end("editor1")},
      {"XmlColumnsOnInformix.LogFileAndPropertySearchesReadTheRowsOfTheirDocuments", start_and_end("editor1")},
      {"XmlColumnsOnInformix.XPathSearchesOfAVersionedTableReadTheStatesDocuments", start_and_end("editor1")},
      {"XmlColumnsOnInformix.DocumentsTravelWithTheRowsOfAStream", start_and_end("editor1")},
      {"XmlColumnsOnInformix.TextDocumentsKeepTheirDeclaredEncoding", start_and_end("editor1")},
      {"XmlColumnsOnInformix.DocumentsInAVersionLeaveDefaultAsItWas", start_and_end("editor1")},
      {"XmlColumnsOnInformix.DocumentsOfAnotherUsersProtectedVersionStayAsTheyAre", start_and_end("editor1")},
      {"XmlColumnsOnInformix.AHistoryTableKeepsTheDocumentOfEveryVersion", start_and_end("editor1")},
      {"XmlColumnsOnInformix.TruncateAndDeleteOfATableTakeItsXmlColumnsAlong", start_and_end("editor1")},
      {"XmlColumnsOnInformix.LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem", start_and_end("editor1")},
      {"XmlColumnsOnInformix.GrantsOnTheTableReachItsXmlTables", start_and_end("editor1")},
      {"XmlColumnsOnInformix.TableColumnDropOfAnXmlColumnTakesItsTablesAlong", start_and_end("editor1")},
      {"XmlColumnsOnInformix.TableColumnAddOfAnXmlColumnIsANativeColumn", start_and_end("editor1")},
      {"XmlColumnsOnInformix.NativeColumnsTakeTheClientsDocumentsAndHandThemBackAsDocuments", start_and_end("editor1")},
      {"XmlColumnsOnInformix.DocumentTagsNeverFetchExternalEntitiesAndBoundExpansion", start_and_end("editor1")},
      {"XmlColumnsOnInformix.DocumentTagsFollowTheDatabasesNameRule", start_and_end("editor1")},
      {"XmlColumnsOnInformix.ADocumentsTagsFillTheIndexRecordItCameWith", start_and_end("editor1")},
      {"XmlColumnsOnInformix.SchemaRequestsAnswerNotSupportedAndTheSessionGoesOn", start_and_end("editor1")},
      // editor1's stream runs plug-ins, whose rows and refusals ask the DBMS nothing.
      {"PluginOnInformix.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection", start_and_end("editor1")},
      {"PluginOnInformix.AnInsertPlugInTakesEachRowAloneAndInBuffers", start_and_end("editor1")},
      // The SQL road's long value read in pieces from the layer's table on the model.
      {"QueryOnInformix.SqlQueryDeliversALongValueInPieces", admin_layer_then_server()},
      // editor1's layer made on the model, its shapes inserted through the server.
      {"EditOnInformix.AFaultyShapeIsNamedByItsRowInTheBuffer", start_and_end("editor1")},
      {"EditOnInformix.ARowOverOneBufferTravelsOutOfBand", start_and_end("editor1")},
      {"EditOnInformix.ExecuteWithNothingPreparedLeavesTheChannelInStep", start_and_end("editor1")},
      // The layer read through the server with each spatial filter, and each row's
      // filter results, answered by the model.
      {"QueryOnInformix.LayerReadThroughTheServerEqualsPostgisForEveryFilter", admin_layer_then_server()},
      {"QueryOnInformix.EachRowCarriesItsFiltersResultsToTheClient", admin_layer_then_server()},
      // editor1's table registered through the server (its id from the catalogue's
      // sequence, its row-id index made), its log file made and filled by a query.
      {"LogfilesOnInformix.AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile", start_and_end("editor1")},
      // editor1's query of the table its plain SQL made, answered by the model.
      {"PluginOnInformix.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient", start_and_end("editor1")},
      {"PluginOnInformix.LibrariesOutsideTheInstallationOrIncompleteAreRefused", start_and_end("editor1")},
      // The road's connect: the sequence of a client's first requests (every layer into
      // the connection's caches and off again), then its end.
      {"ServerOnInformix.ThreadServesTheSequenceAndEndsItsSession", start_and_end("vyr")},
      // editor1's registered table updated by a condition, each row it changes recorded
      // in the automatic log file, the rows read back on the model.
      {"LogfilesOnInformix.AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile", start_and_end("editor1")},
      // editor1's layer made on its table: the row-id column made NOT NULL, the extent
      // read, the R-tree index made, the layer's row written.
      {"LayerModesOnInformix.ALayerAskedAtBasicPrecisionTakesThePrecisionOfTheDbmsType", start_and_end("editor1")},
      // editor1's layer switched to load-only and back through its registration: the
      // R-tree index dropped and made again, the registry row rewritten.
      {"LayerOnInformix.LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex", start_and_end("editor1")},
      // Layer emptying: editor1's layer refused while its stream inserts, then emptied
      // and deleted once the stream is freed.
      {"EditOnInformix.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed", start_and_end("editor1")},
      {"EditOnInformix.LoadUpdateAndDeleteAreSeenByASecondConnection", start_and_end("editor1")},
      // The administrator's area lock and editor1's edits under automatic locking.
      {"EditOnInformix.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
       servers({"vyr", "editor1"})},
      {"EditOnInformix.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea", servers({"vyr", "editor1"})},
      // editor1's table made inside a user transaction, refused, then outside it; column
      // statistics over a condition; grants on a plain table read back through systabauth.
      {"TablesOnInformix.TableCreateInsideAUserTransactionIsRefused", start_and_end("editor1")},
      {"TablesOnInformix.ColumnStatisticsOverTheClientsCondition", start_and_end("editor1")},
      {"CatalogOnInformix.GrantAndRevokeOnAPlainTable", start_and_end("editor1")},
      // editor1's layer's I/O mode changed and read back from its row.
      {"LayerOnInformix.IoModeSeenNextIsTheOneTheRowHolds", start_and_end("editor1")},
      {"LayerOnInformix.AlterWithGeometryAttributesAddsTheirColumnOnce", start_and_end("editor1")},
      // editor1's versioned parcels layer (the multiversion switch on the model, its locks
      // through the engine's lock routines) whose stored extent another connection reads.
      {"LayerUpkeepOnInformix.StoredExtentReachesAnotherConnection", servers({"editor1", "editor1"})},
      // editor1's two tables registered by two servers in turn, then the administrator's,
      // editor1's and editor2's table, object and version locks, one client lost (its
      // locks and process row gone with its end, the purge finding nothing left).
      {"ServerLocksOnInformix.TwoClientsContendReleaseAndLeaveNothingHeld",
       server_runs({{"editor1"}, {"editor1"}, {"vyr", "editor1", "editor2"}})},
      {"ServerLocksOnInformix.VersionLocksContendAndRowLocksAreNotKeptHere",
       server_runs({{"editor1"}, {"vyr", "editor1"}})},
      // The administrator's and editor1's layer locks by the matrix, their servers ending
      // at once.
      {"ServerLocksOnInformix.LayerLocksOfTwoClientsFollowTheMatrix", servers({"vyr", "editor1"})},
      // editor1's and editor2's states and versions: made, moved forward, deleted as a
      // range and as versions, on the state tree and versions the model keeps.
      {"VersionsOnInformix.StateTreeOfTwoUsers", servers({"editor1", "editor2"})},
      {"VersionsOnInformix.OtherUsersMoveVersionsOnlyForwardToStatesTheyMayRead", servers({"editor1", "editor2"})},
      // The main road: a refused login, then editor1's server, and the administrator's
      // for the save while editor1's is still up.
      {"ServerMainRoadOnInformix.ConnectLayerLoadBoxVersionEditReadsSaveAndDisconnect", servers({"editor1", "vyr"})},
      // Edit states made under DEFAULT's state 0 (the administrator's) by each editor.
      {"VersionReachOnInformix.AVersionGoesOnlyOnAStateItsMakerReaches", servers({"editor1", "editor2", "vyr"})},
      {"VersionReachOnInformix.APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin", servers({"editor1", "editor2", "vyr"})},
      {"BatchedInsertOnInformix.RowsInAStateGoToItsAddsTable", start_and_end("editor1")},
      {"StateEditsOnInformix.ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen", servers({"editor1", "vyr"})},
      // ifxvq: reads in a state through the layer query.
      {"StreamDifferencesOnInformix.AStreamInItsFirstStateFollowsTheDefaultVersion", start_and_end("vyr")},
      {"StreamDifferencesOnInformix.EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState", start_and_end("vyr")},
      {"StreamDifferencesOnInformix.AQueryExecutedAgainReadsTheStateChosenSince", start_and_end("vyr")},
      {"StateEditsOnInformix.ATrimTheCatalogueRefusesMovesNoRow", servers({"editor1", "vyr"})},
      // Saves to the base table, trims and compresses of states the model keeps, and the
      // difference reads of a stream in a state.
      {"VersionsOnInformix.TwoUsersEditOneTableInVersionsOfTheirOwn", servers({"editor1", "editor2", "vyr"})},
      {"VersionsOnInformix.EditsAfterASaveAreSavedByTheNextSave", start_and_end("vyr")},
      {"VersionsOnInformix.ASaveThatDoesNotCommitKeepsItsMarks", start_and_end("vyr")},
      {"VersionsOnInformix.ASaveKeepsWhatAnEarlierSaveOfAnotherVersionWrote", servers({"vyr", "vyr"})},
      {"VersionsOnInformix.TrimMergeAndCompressKeepWhatEachStateSees", servers({"editor1", "editor2", "vyr"})},
      {"StateTreeOnInformix.CompressTrimAndMergeKeepWhatEveryVersionReads", servers({"editor1", "vyr"})},
      {"StreamDifferencesOnInformix.EachKindReadsExactlyTheRowsThatChangedThatWay", start_and_end("vyr")},
      // ifxgrant: the cases the grants on a registered table's tables open.
      {"StateEditsOnInformix.RowUpdatesByIdChangeTheRowOnlyInTheVersion", servers({"editor1", "vyr"})},
      {"StateEditsOnInformix.AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted", servers({"editor1", "vyr"})},
      {"StateEditsOnInformix.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow", start_and_end("editor1")},
      {"StateEditsOnInformix.EditsMovedToTheBaseTableGoIntoAClosedState", start_and_end("editor1")},
      {"StateEditsOnInformix.RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn", start_and_end("editor1")},
      {"VersionedReadsOnInformix.AStateReadsExactlyItsLineagesRows", servers({"editor1", "editor2", "vyr"})},
      {"VersionedReadsOnInformix.AWhereUpdateInAStateMovesShapes", start_and_end("editor1")},
      {"VersionedReadsOnInformix.OneQueryExecutedAgainFollowsItsStateAndLineage", start_and_end("editor1")},
      {"LayerUpkeepOnInformix.GrantsEnvelopeStatisticsAndGlobalIds", start_and_end("editor1")},
      // Reads in a state through the layer query: each user's version, and a versioned
      // table named only in a join description.
      {"StreamVersionsOnInformix.EachUserReadsItsOwnVersionThroughAQueryStream", servers({"editor1", "editor2"})},
      {"StreamDifferencesOnInformix.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState", start_and_end("vyr")},
      // ifxrast2: raster columns made, written and read on the model.
      {"RasterRowsOnInformix.ABufferedRasterCellOfAnotherLengthIsRefused", start_and_end("editor1")},
      // ifxarch: archives and multiversioned views.
      {"ArchivesOnInformix.InPlaceArchiveReadsEachMomentAsItWas", servers({"editor1", "editor2", "editor1"})},
      {"ArchivesOnInformix.StreamEditsCloseVersionsInsteadOfChangingThem", servers({"editor1", "editor2"})},
      {"ArchivesOnInformix.InsertedRowsStartAtTheMomentTheirUpdatesCloseThem", start_and_end("editor1")},
      {"ArchivesOnInformix.EnableRefusalsLeaveTheTableAlone", start_and_end("editor1")},
      {"ArchivesOnInformix.RenamingAnArchivedTableRebuildsItsEditView", servers({"editor1", "editor2"})},
      {"ArchivesOnInformix.AnImportRecordsFailedRowsAndStopsAtTheThousandth", start_and_end("editor1")},
      {"HistoryArchivesOnInformix.EachSaveToDefaultIsReadAsItWasAtEveryMoment", servers({"editor1", "editor2"})},
      {"HistoryArchivesOnInformix.TheHistoryTableKeepsTheLayerOfItsBusinessTable", servers({"editor1", "editor2"})},
      {"HistoryArchivesOnInformix.ARenamedHistoryTableTakesTheNextSave", servers({"editor1", "editor2"})},
      {"HistoryArchivesOnInformix.ColumnChangesReachTheHistoryTable", start_and_end("editor1")},
      {"HistoryArchivesOnInformix.TheHistoryTableKeepsTheRastersItsVersionsName", servers({"editor1", "editor2"})},
      {"StateEditsOnInformix.GrantsOnAVersionedTableReachItsVersionView", start_and_end("editor1")},
      {"RastersOnInformix.ColumnRasterAndBandsAreMadeListedAttachedAndDropped", start_and_end("editor1")},
      {"RastersOnInformix.DroppingTheRasterColumnOfATableTakesItsSideTables", start_and_end("editor1")},
      {"RastersOnInformix.StoredBandObjectsAreSentWithoutTheirLengthPrefix", start_and_end("editor1")},
      {"RastersOnInformix.BandObjectsAreStoredWithTheBandAndComeBackWithIt", start_and_end("editor1")},
      {"RastersOnInformix.BandStatisticsOfEveryCompressionAgreeWithThePixels", start_and_end("editor1")},
      {"RasterRowsOnInformix.RowsCarryRastersOfSeveralBandsWithPyramidsForEveryCompression", start_and_end("editor1")},
      {"RasterRowsOnInformix.AQueriedRowsTilesComeBackByteForByte", start_and_end("editor1")},
      {"RasterRowsOnInformix.RastersOfAnotherUsersProtectedVersionStayAsTheyAre", start_and_end("editor1")},
      {"RasterRowsOnInformix.ATileAboveTheLimitIsRefusedAndALostClientLeavesNoHalfRaster", start_and_end("editor1")},
      {"RasterRowsOnInformix.AttributesOutsideTheirBoundsAreRefusedBeforeAnythingIsMade", start_and_end("editor1")},
      {"RasterRowsOnInformix.ARefusedRasterValueFailsItsRowAndTheSessionGoesOn", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicUpdateRewritesItsRegionAndOnlyThePyramidAboveIt", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicTileWithAMaskKeepsTheStoredPixelsWhereItsMaskIsClear", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicOverAWideBandAsksForStoredTilesInItsWindowFirst", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicMovingStoredTilesByPartOfATileKeepsTheirMasks", start_and_end("editor1")},
      {"RasterRowsOnInformix.AnUpdateByConditionGivesTheRowsRasterNewBands", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicPastTheStoredExtentGrowsTheRaster", start_and_end("editor1")},
      {"RasterRowsOnInformix.AMosaicPastTheUpperLeftCornerKeepsEveryStoredPixelInPlace", start_and_end("editor1")},
      {"RasterRowsOnInformix.APyramidOnlyUpdateKeepsWhatStaysAndBuildsOrDropsTheRest", start_and_end("editor1")},
      {"RasterRowsOnInformix.ABandDefinitionUpdateRenamesAndPlacesTheStoredBands", start_and_end("editor1")},
      {"RasterRowsOnInformix.ABandObjectUpdateGivesTheStoredBandsTheirObjects", start_and_end("editor1")},
      {"RasterRowsOnInformix.InsideTheUsersTransactionThePyramidIsWrittenAsItIsBuilt", start_and_end("editor1")},
  };
  return table;
}

class InformixServerBed final : public vyr::testing::ScriptedModelServerTestBed {
 public:
  explicit InformixServerBed(const std::string& manifest_path)
      : ScriptedModelServerTestBed(manifest_path, ifxbed::dialect()) {}

  // The driver is registered before any server reads the driver manager's folder.
  bool InstallEngine(std::string* why) override {
    if (!scripted_ifx().ok()) {
      *why = scripted_ifx().why();
      return false;
    }
    return manifest_read(why);
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    auto script = scripts().find(suite_case);
    if (script == scripts().end()) {
      *why = "the Informix bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = scripted_ifx();
    if (!odbc.ok()) {
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    // ifxroad4: the bed's users log in with their passwords; another password is refused
    // as Informix refuses a login.
    for (const std::string& user : {admin_user(), std::string("editor1"), std::string("editor2")}) {
      const std::string refusal = "[Informix][Informix ODBC Driver][Informix]Incorrect password or user " + user +
                                  " is not known on the database server.";
      odbc.login(user.c_str(), password(user).c_str(), "28000", -951, refusal.c_str());
    }
    // Informix's transactions: a connection's work with autocommit off waits for its
    // commit, and a rollback takes it back; the bed reads as another session would,
    // committed rows only.
    model_.keep_transactions(true);
    model_.reads_committed(true);
    // The users' tables start empty each case; what the script does not hold is the
    // model's to answer.
    if (std::string e = model_.reset(); !e.empty()) {
      *why = "the Informix model: " + e;
      return CaseStart::kFailed;
    }
    modelled_ = true;
    odbc.model(&model_);
    primary_ = odbc.last_connection() + 1;
    lost_in_transaction_ = suite_case == "ServerOnInformix.LostClientLeavesNoProcessRowNorTransaction";
    scripted_processes().clear();
    script->second(odbc);
    for (const auto& [id, user] : scripted_processes())
      if (std::string e = model_.run("INSERT INTO vyr.process_information (vyr_id, spid, server_id, start_time, rcount, "
                                     "wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, "
                                     "direct_connect, sysname, nodename, xdr_needed) VALUES (" +
                                         std::to_string(id) + ", 0, " + std::to_string(::getpid()) +
                                         ", CURRENT, 0, 0, 0, 0, 0, 0, 0, 0, '" + user +
                                         "', 'Y', 'Linux', 'localhost', 'Y')",
                                     "vyr");
          !e.empty()) {
        *why = "the Informix model: " + e;
        return CaseStart::kFailed;
      }
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = scripted_ifx();
    *why = odbc.faults();
    odbc.model(nullptr);
    modelled_ = false;
    // A client lost in its user transaction leaves it rolled back on the primary.
    if (lost_in_transaction_ && odbc.transactions().find("rollback " + std::to_string(primary_) + ";") ==
                                    std::string::npos)
      *why += "the lost client's transaction was not rolled back on connection " + std::to_string(primary_) +
              ": " + odbc.transactions() + "\n";
    vyr::testing::ModelBed::report(odbc, why);
    odbc.discard();
    return why->empty();
  }

  // "owner.table", or one of the engine's tables by its name, on the model (the archives
  // catalogue is Informix's vyr_archives).
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    if (!modelled_) return -1;
    const std::string engine = table == "archives" ? "vyr.vyr_archives" : "vyr." + table;
    return on_model_.count_rows(table.find('.') == std::string::npos ? engine : table, condition, admin_user());
  }
  // A table's or view's columns in their order, as Informix's catalogue names them
  // (lower case).
  std::string table_columns(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT lower(name) FROM pragma_table_info('" + vyr::testing::lower_text(table) + "', '" +
                              vyr::testing::lower_text(schema) + "') ORDER BY cid",
                          admin_user(), "", ",");
  }
  // The views of a user's schema, by their lower-case names.
  std::string view_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT lower(name) FROM " + vyr::testing::lower_text(schema) +
                              ".sqlite_master WHERE type = 'view' ORDER BY lower(name)",
                          admin_user(), "", ",");
  }
  // The query cases' table on the model, its shapes as WKB in Informix's ST_Geometry
  // (the client's storage kind 6).
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    *kind = 6;
    *search_as_text = false;
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.make_spatial_table(owner, table, rows);
  }
  // The tables of that name in the user's schema (any schema for none), as Informix's
  // catalogue lists them.
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    const std::string owner = schema.empty() ? "" : "owner = lower('" + schema + "') AND ";
    return on_model_.count_rows("vyr_ifx_systables", "tabtype = 'T' AND " + owner + "tabname = lower('" + table + "')",
                                admin_user());
  }

  // The tables and views of that name in the user's schema, and the sequences the model
  // keeps.
  int64_t count_relations(const std::string& schema, const std::string& name) override {
    if (!modelled_) return -1;
    const int64_t relations = on_model_.count_rows(
        "vyr_ifx_systables", "owner = lower('" + schema + "') AND tabname = lower('" + name + "')", admin_user());
    const int64_t sequences = on_model_.count_rows(
        "vyr_model_sequences",
        "schema_ = '" + vyr::testing::lower_text(schema) + "' AND name = '" + vyr::testing::lower_text(name) + "'",
        admin_user());
    return relations < 0 || sequences < 0 ? -1 : relations + sequences;
  }

  // The rows of a table on the model: a value's bytes in hex, a shape's type, text, count
  // of points and a point's coordinates through the spatial extension's functions.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      if (f.form == "hex") value = "LOWER(HEX(" + f.column + "))";
      // The kind's name, as the other beds list it (the extension's names start "ST_").
      else if (f.form == "type") value = "REPLACE(UPPER(ST_GeometryType(" + f.column + ")), 'ST_', '')";
      else if (f.form == "text") value = "ST_AsText(" + f.column + ")";
      else if (f.form == "points") value = "ST_NPoints(" + f.column + ")";
      else if (f.form == "x" || f.form == "y") {
        const std::string coordinate = std::string("ST_") + (f.form == "x" ? "X(" : "Y(") + f.column + ")";
        value = f.decimals ? "printf('%." + std::to_string(f.decimals) + "f', " + coordinate + ")"
                           : "CAST(ROUND(" + coordinate + ", 0) AS INTEGER)";
      } else if (!f.form.empty()) {
        return "ERROR: the Informix bed lists no " + f.form + " of shapes (" + c + ")";
      }
      columns += (columns.empty() ? "" : ", ") + value;
    }
    return on_model_.list("SELECT " + columns + " FROM " + l.table + (l.where.empty() ? "" : " WHERE " + l.where) +
                              (l.order.empty() ? "" : " ORDER BY " + l.order),
                          l.user.empty() ? admin_user() : l.user, l.column_sep, l.row_sep);
  }
  // Informix keeps its rights on whole tables (no rights per row of the delta tables): a
  // user holding the grants writes and reads every state's rows.
  StateRowGuard state_row_guard() const override { return {.writes_refused = false, .reads_filtered = false}; }
  // A layer a case edits, made as the engine's routines leave its rows: the registration
  // (engine row ids from 1), the spatial reference whose plane 0..10 is system
  // 100000..101000, the geometry-columns row and the layer's row.
  std::string make_layer(const LayerSetup& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string owner = vyr::testing::lower_text(l.owner), table = vyr::testing::lower_text(l.table);
    const std::string column = vyr::testing::lower_text(l.spatial_column), id = std::to_string(l.layer_id);
    const std::string reg =
        on_model_.sql("SELECT vyr.table_id_generator.NEXTVAL FROM sysmaster:informix.sysdual", admin_user());
    if (std::atoi(reg.c_str()) <= 0) return "ERROR: no registration id: " + reg;
    const std::string srid = on_model_.sql("SELECT COALESCE(MAX(srid), 0) + 1 FROM vyr.spatial_references", admin_user());
    if (std::atoi(srid.c_str()) <= 0) return "ERROR: no srid: " + srid;
    vyr::testing::TransferReferences::keep(std::atoi(srid.c_str()), {-1000, -1000, 100, -100000, 10000, -100000, 10000});
    const std::string keyword = l.keyword.empty() ? "NULL" : "'" + l.keyword + "'";
    const std::string e = on_model_.sql(
        "UPDATE vyr_model_sequences SET next = " + id + " + 1 WHERE schema_ = 'vyr' AND name = 'layer_id_generator' "
        "AND next <= " + id + "; "
        "INSERT INTO vyr.table_registry (registration_id, database_name, table_name, owner, rowid_column, "
        "object_flags, registration_date, config_keyword, minimum_id) VALUES (" + reg + ", '" + kDatabase + "', '" +
            table + "', '" + owner + "', '" + vyr::testing::lower_text(l.rowid_column) + "', " +
            std::to_string(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER) + ", 1700000000, " +
            (l.keyword.empty() ? "'DEFAULTS'" : keyword) + ", 1); "
        "INSERT INTO vyr.spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, srtext, "
        "object_flags) VALUES (" + srid + ", -1000, -1000, 100, -100000, 10000, -100000, 10000, 'UNKNOWN', 1); "
        "INSERT INTO vyr.geometry_columns (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
        "geometry_type, srid) VALUES ('" + kDatabase + "', '" + owner + "', '" + table + "', '" + column + "', 0, " +
            srid + "); "
        "INSERT INTO vyr.layers (layer_id, description, database_name, owner, table_name, spatial_column, eflags, "
        "layer_mask, minx, miny, maxx, maxy, cdate, layer_config, minimum_id, srid, base_layer_id) VALUES (" + id +
            ", '" + table + "', '" + kDatabase + "', '" + owner + "', '" + table + "', '" + column + "', " +
            std::to_string(QO_STORAGE_GEOMETRY_TYPE | l.shape_types) + ", 0, 0, 0, 10, 10, 1700000000, " + keyword +
            ", 1, " + srid + ", 0)",
        admin_user());
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

  // The rows of the table in `relation` to the box, by the spatial extension's own
  // functions over the model's shapes, as a client of Informix asks them.
  std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    auto number = [](double v) {
      std::ostringstream out;
      out.precision(17);
      out << v;
      return out.str();
    };
    const std::string x0 = number(box[0]), y0 = number(box[1]), x1 = number(box[2]), y1 = number(box[3]);
    const std::string shape = "ST_GeomFromText('POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " + y0 + ", " + x1 + " " +
                              y1 + ", " + x0 + " " + y1 + ", " + x0 + " " + y0 + "))', 4326)";
    static const std::map<std::string, std::string> functions = {
        {"envelope", "QO_EnvelopesIntersect"}, {"intersects", "ST_Intersects"}, {"touches", "ST_Touches"},
        {"overlaps", "ST_Overlaps"},           {"crosses", "ST_Crosses"},       {"within", "ST_Within"},
        {"contains", "ST_Contains"}};
    std::string where;
    if (!relation.empty()) {
      const auto f = functions.find(relation);
      if (f == functions.end()) return "ERROR: no relation " + relation;
      where = " WHERE " + f->second + "(shape, " + shape + ")";
    }
    return on_model_.list("SELECT objectid FROM " + table + where + " ORDER BY objectid", admin_user(), "", ",");
  }

  // A table's indexes as Informix's catalogue names them (lower case), by name.
  std::string table_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT lower(name) FROM pragma_index_list('" + vyr::testing::lower_text(table) + "', '" +
                              vyr::testing::lower_text(schema) + "') WHERE name NOT LIKE 'sqlite%' ORDER BY lower(name)",
                          admin_user(), "", ",");
  }

  // The model refuses the commits themselves (Informix checks no rule at a commit either).
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const size_t dot = table.find('.');
    if (dot == std::string::npos) return "ERROR: no owner in " + table;
    model_.refuse_commits_into(table.substr(0, dot), table.substr(dot + 1), refused);
    return "";
  }

  // A view's edits on Informix are its INSTEAD OF triggers: the user's rights on the view.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    return view_edit_rights_of_triggers(user, view);
  }

  // Informix's answers where the back-ends' differ.
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    static const std::map<std::string, int32_t> answers = {
        // Informix's plain delete answers success when its condition matched no row.
        {"delete by a condition that matches no row", 0},
        // The administrator is a DBA of the database, which holds every right on every
        // table.
        {"an exclusive table lock of the administrator who may only read the table", 0},
        // ifxvq: the routine clearing the marks of saved tables checks no administrator:
        // the table's owner, holding every right on it, saves its state; the trim's
        // routine lets the owner of a state trim it (L_state_user_can_modify).
        {"save to the base table by the table's owner", 0},
        {"trim of a user's own states by the user", 0},
        // ifxxml: an index definition changes in place (the DB2 family's alteration), so
        // a column that uses it keeps pointing at it: it keeps its id and the tags it
        // keeps keep theirs.
        {"an altered XML index definition keeps its id and its kept tags' ids", 1},
        // Informix has no XML type of its own: an XML column is made by the XML column
        // create alone, and the column add refuses the type (-53).
        {"table column add of an XML column", -53},
    };
    const auto it = answers.find(request);
    return it == answers.end() ? shared : it->second;
  }
  // Informix's layers keep no storage of geometry attributes: an alter that asks for it
  // adds no column.
  std::string geometry_attribute_column() const override { return ""; }
  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return kDatabase; }
  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the Informix bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the Informix bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_INFORMIX; }
  // ifxhist: the model runs in the case's process and reads local time through its C
  // library, so the process's zone is the model's.
  std::string set_time_zone(const std::string&) override { return ""; }
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }

 private:
  int primary_ = 0;  // the case's first server's primary connection
  bool lost_in_transaction_ = false;
};

}  // namespace vyr::informix::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::informix::server_bed::InformixServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}

namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// The model of a fresh case: the engine's tables the bed keeps there, no user's table.
class IfxModel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(model_.reset(), ""); }
  static std::vector<ScriptedValue> values(const std::vector<const char*>& texts) {
    std::vector<ScriptedValue> v;
    for (const char* t : texts) {
      ScriptedValue x;
      x.c_type = SQL_C_CHAR;
      x.null = t == nullptr;
      if (t) x.bytes = t;
      v.push_back(x);
    }
    return v;
  }
  // A statement's one value as `user`, or its refusal with its native code.
  std::string one(const std::string& sql, const std::string& user, const std::vector<const char*>& inputs = {}) {
    const ScriptedAnswer a = model_.execute(sql, values(inputs), user);
    if (!a.known) return "UNKNOWN: " + a.why;
    if (a.fails) return "ERROR " + std::to_string(a.native);
    if (a.rows.empty()) return "";
    return a.nulls[0][0] ? "<null>" : a.rows[0][0];
  }
  vyr::testing::SqlModel model_{ifxbed::dialect()};
};

// Names qualified with their database, an owner quoted or not, read the one model;
// unquoted names fold to lower case; the system database's one-row table, FIRST n, MOD
// and the session's USER read as Informix's.
TEST_F(IfxModel, InformixsNamingAndFormsReadAsTheModelsOwn) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.Towns (id integer, name varchar(20)); INSERT INTO editor1.towns VALUES "
                       "(1, 'Avon'); INSERT INTO editor1.towns VALUES (2, 'Brill'); INSERT INTO editor1.towns VALUES "
                       "(3, 'Cray')",
                       "editor1"),
            "");
  struct Case {
    const char* sql;
    const char* user;
    const char* value;
  } cases[] = {
      {"SELECT COUNT(*) FROM vyr:editor1.towns", "editor1", "3"},
      {"SELECT name FROM vyr:\"editor1\".towns WHERE id = 2", "vyr", "Brill"},
      {"SELECT FIRST 1 name FROM vyr:editor1.TOWNS WHERE MOD(id,2) = 1 ORDER BY id DESC", "editor2", "Cray"},
      {"SELECT RTRIM(USER) FROM sysmaster:informix.sysdual", "editor2", "editor2"},
      {"SELECT tabname FROM informix.systables WHERE owner = 'editor1' AND tabtype = 'T'", "vyr", "towns"},
      {"SELECT COUNT(*) FROM vyr:vyr.tables_modified WHERE table_name = 'layers'", "vyr", "1"},
  };
  for (const Case& k : cases) EXPECT_EQ(one(k.sql, k.user), k.value) << k.sql;
  const ScriptedAnswer described = model_.prepare("SELECT id, name FROM vyr:editor1.towns");
  ASSERT_EQ(described.columns.size(), 2u);
  EXPECT_EQ(described.columns[0].name, "id") << "described as the catalogue keeps the name";
  EXPECT_EQ(one("SELECT * FROM vyr:editor1.no_such_table", "editor1"), "ERROR -206");
}

// A sequence counts from its start by its step; CURRVAL before the session's first
// NEXTVAL, an unknown sequence and a second CREATE are refused with Informix's codes.
TEST_F(IfxModel, SequencesAnswerNextAndCurrentValues) {
  const char* next = "SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual";
  EXPECT_EQ(one(next, "vyr"), "1");
  EXPECT_EQ(one(next, "vyr"), "2");
  EXPECT_EQ(one("SELECT vyr.connection_id_generator.CURRVAL FROM sysmaster:informix.sysdual", "vyr"), "2");
  ASSERT_EQ(one("CREATE SEQUENCE editor1_vyr_logfile_lid_gen START WITH 10 INCREMENT BY 5", "editor1"), "");
  const char* own = "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual";
  EXPECT_EQ(one(own, "editor1"), "ERROR -8315");
  EXPECT_EQ(one("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual", "editor1"), "10");
  EXPECT_EQ(one("SELECT vyr:editor1.editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual", "vyr"),
            "15");
  EXPECT_EQ(one("CREATE SEQUENCE editor1_vyr_logfile_lid_gen", "editor1"), "ERROR -310");
  EXPECT_EQ(one("SELECT vyr.no_such_gen.NEXTVAL FROM sysmaster:informix.sysdual", "vyr"), "ERROR -206");
  ASSERT_EQ(model_.prepare(next).columns.size(), 1u) << "described at prepare";
}

// A SERIAL column numbers the rows an insert gives no number; a table named without its
// owner is the session user's.
TEST_F(IfxModel, SerialsNumberTheRowsAndTablesBelongToTheirMaker) {
  ASSERT_EQ(one("CREATE TABLE lots (lot_id SERIAL NOT NULL, name VARCHAR(20))", "editor2"), "");
  for (const char* name : {"north", "south"})
    ASSERT_EQ(one("INSERT INTO lots (name) VALUES (?)", "editor2", {name}), "");
  EXPECT_EQ(one("SELECT MAX(lot_id) FROM vyr:editor2.lots WHERE name = 'south'", "vyr"), "2");
  EXPECT_EQ(one("SELECT owner FROM informix.systables WHERE tabname = 'lots'", "vyr"), "editor2");
}

// A 0 given for a SERIAL column, or none, asks for the next number, keyed on the column
// or not (the compress log's run ids); a number given is kept.
TEST_F(IfxModel, ASerialsZeroTakesTheNextNumber) {
  ASSERT_EQ(one("CREATE TABLE vyr:vyr.runs (run_id SERIAL NOT NULL, note VARCHAR(20), PRIMARY KEY (run_id) "
                "CONSTRAINT runs_pk)",
                "vyr"),
            "");
  ASSERT_EQ(one("CREATE TABLE vyr:editor1.marks (mark_id SERIAL, note VARCHAR(20))", "editor1"), "");
  for (const char* table : {"vyr:vyr.runs", "vyr:editor1.marks"}) {
    SCOPED_TRACE(table);
    const std::string insert = std::string("INSERT INTO ") + table + " VALUES (?, ?)";
    ASSERT_EQ(one(insert, "vyr", {"0", "first"}), "");
    ASSERT_EQ(one(insert, "vyr", {"0", "second"}), "") << "a second 0 is no key taken twice";
    ASSERT_EQ(one(insert, "vyr", {"7", "given"}), "");
    ASSERT_EQ(one(insert, "vyr", {"0", "after"}), "");
    ASSERT_EQ(one(std::string("INSERT INTO ") + table + " (note) VALUES ('none')", "vyr"), "");
  }
  EXPECT_EQ(one("SELECT group_concat(run_id || note, ',') FROM (SELECT * FROM vyr.runs ORDER BY run_id)", "vyr"),
            "1first,2second,7given,8after,9none");
  EXPECT_EQ(one("SELECT group_concat(mark_id || note, ',') FROM (SELECT * FROM vyr:editor1.marks ORDER BY mark_id)",
                "vyr"),
            "1first,2second,7given,8after,9none");
}

// Informix's own outer join: the subservient table, plain or derived, joins with every
// condition that names it, the other conditions filter the dominant rows, which are kept
// without a partner; a table updated under a correlation name.
TEST_F(IfxModel, OuterTablesJoinWithTheConditionsNamingThemAndUpdatesTakeAnAlias) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.plots (id integer, zone integer); CREATE TABLE editor1.owners (plot "
                       "integer, name varchar(20), since integer); INSERT INTO editor1.plots VALUES (1, 1); INSERT "
                       "INTO editor1.plots VALUES (2, 1); INSERT INTO editor1.plots VALUES (3, 2); INSERT INTO "
                       "editor1.owners VALUES (1, 'ann', 5); INSERT INTO editor1.owners VALUES (2, 'bo', 1)",
                       "editor1"),
            "");
  struct Case {
    const char* sql;
    const char* rows;
  } cases[] = {
      // The join's condition on the subservient table alone keeps plot 2 without its owner.
      {"SELECT p.id || ':' || NVL(o.name, '-') AS r FROM vyr:editor1.plots p, OUTER vyr:editor1.owners o WHERE "
       "p.id = o.plot AND o.since > 2 AND p.zone = 1 ORDER BY p.id",
       "1:ann,2:-"},
      // A derived subservient table among two dominant ones, the conditions in parentheses.
      {"SELECT DISTINCT p.id || ':' || NVL(d.name, '-') AS r FROM vyr:editor1.plots q, vyr:editor1.plots p, OUTER ( "
       "SELECT plot, name FROM vyr:editor1.owners WHERE since IN ( SELECT since FROM vyr:editor1.owners ) ) d WHERE "
       "( p.id = d.plot AND q.id = p.id AND p.zone BETWEEN 1 AND 2 ) ORDER BY p.id",
       "1:ann,2:bo,3:-"},
      // Inside a derived table of the query, as the difference reads write it.
      {"SELECT x.id AS r FROM ( SELECT p.id, o.name FROM vyr:editor1.plots p, OUTER vyr:editor1.owners o WHERE p.id = "
       "o.plot ) x WHERE x.name IS NULL",
       "3"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(one("SELECT group_concat(r, ',') FROM (" + std::string(k.sql) + ")", "editor1"), k.rows)
        << k.sql;
  ASSERT_EQ(one("UPDATE vyr:editor1.plots B SET zone = (SELECT o.since FROM vyr:editor1.owners o WHERE o.plot = "
                "B.id) WHERE EXISTS (SELECT 1 FROM vyr:editor1.owners o WHERE o.plot = B.id)",
                "editor1"),
            "");
  EXPECT_EQ(one("SELECT group_concat(id || ':' || zone, ',') FROM (SELECT * FROM editor1.plots ORDER BY id)",
                "editor1"),
            "1:5,2:1,3:2");
}

// The engine's routines run as their SPL text does, in each form the build calls them,
// and answer their code as their one row; a refusal inside one fails the call.
TEST_F(IfxModel, RoutinesDoTheirWorkAndAnswerTheirCode) {
  EXPECT_EQ(one("{call vyr.insert_pinfo (?,?,?,?,?,?)}", "editor1", {"7", "4100", "Y", "Linux", "node", "N"}), "0");
  EXPECT_EQ(one("SELECT owner FROM vyr:vyr.process_information WHERE vyr_id = 7", "vyr"), "editor1");
  EXPECT_EQ(one("EXECUTE PROCEDURE vyr:vyr.insert_pinfo(?, ?, ?, ?, ?, ?)", "editor1",
                {"7", "4200", "Y", "Linux", "node", "N"}),
            "0")
      << "a second start of the same id replaces its row";
  EXPECT_EQ(one("SELECT server_id FROM vyr:vyr.process_information WHERE vyr_id = 7", "vyr"), "4200");
  EXPECT_EQ(one("{call vyr.insert_pinfo (?,?,?,?,?,?)}", "editor1", {"8", "1", nullptr, "Linux", "node", "N"}),
            "ERROR -391")
      << "a NULL where the table takes none";
  ASSERT_EQ(one("INSERT INTO vyr:vyr.table_locks (vyr_id, registration_id, lock_type) VALUES (7, 3, 'S')", "vyr"), "");
  EXPECT_EQ(one("EXECUTE FUNCTION vyr.delete_user_table_lock(?)", "editor1", {"7"}), "0");
  EXPECT_EQ(one("{call vyr.delete_pinfo (?)} ", "editor1", {"7"}), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.process_information", "vyr") + one(
                "SELECT COUNT(*) FROM vyr:vyr.table_locks", "vyr"),
            "00");
}

// The state, table and object lock routines as their SPL text decides: a live holder's
// conflicting lock answers -49 and writes nothing, a holder whose process row is gone
// loses its rows, a removal of no lock answers -48, a state's mark meets nothing and
// outlives the state lock's removal, and a connection's row goes with all its locks.
TEST_F(IfxModel, LockRoutinesMeetConflictsOfLiveHoldersAlone) {
  for (const char* id : {"7", "8"})
    ASSERT_EQ(one("{call vyr.insert_pinfo (?,?,?,?,?,?)}", "editor1", {id, "1", "Y", "Linux", "node", "N"}), "0");
  struct Case {
    const char* sql;
    std::vector<const char*> inputs;
    const char* answer;
  } cases[] = {
      {"{call vyr.insert_table_lock (?,?,?)}", {"7", "3", "S"}, "0"},
      {"{call vyr.insert_table_lock (?,?,?)}", {"8", "3", "S"}, "0"},
      {"{call vyr.insert_table_lock (?,?,?)}", {"8", "3", "E"}, "-49"},  // 7's shared lock
      {"{call vyr.insert_table_lock (?,?,?)}", {"9", "4", "E"}, "0"},    // 9 has no process row
      {"{call vyr.insert_table_lock (?,?,?)}", {"7", "4", "S"}, "0"},    // 9's lock went
      {"{call vyr.delete_table_lock (?,?)}", {"8", "4"}, "-48"},
      {"{call vyr.insert_state_lock (?,?,?,?)}", {"7", "10", "N", "M"}, "0"},
      {"{call vyr.insert_state_lock (?,?,?,?)}", {"8", "10", "N", "X"}, "0"},  // a mark meets nothing
      {"{call vyr.insert_state_lock (?,?,?,?)}", {"7", "11", "N", "S"}, "-49"},  // 8's 'X' meets any state
      {"{call vyr.delete_state_lock (?,?,?)}", {"8", "10", "N"}, "0"},
      {"{call vyr.insert_state_lock (?,?,?,?)}", {"7", "11", "N", "E"}, "0"},
      {"{call vyr.insert_state_lock (?,?,?,?)}", {"8", "11", "Y", "S"}, "-49"},
      {"{call vyr.delete_state_lock (?,?,?)}", {"7", "10", "N"}, "-48"},  // the mark is no state lock
      {"{call vyr.insert_object_lock (?,?,?,?,?,?)}", {"7", "5", "1", "2", "N", "E"}, "0"},
      {"{call vyr.insert_object_lock (?,?,?,?,?,?)}", {"8", "5", "1", "2", "N", "S"}, "-49"},
      {"{call vyr.insert_object_lock (?,?,?,?,?,?)}", {"8", "5", "1", "3", "N", "S"}, "0"},  // another application
      {"{call vyr.insert_object_lock (?,?,?,?,?,?)}", {"7", "5", "1", "2", "N", "S"}, "0"},  // its own, replaced
      {"{call vyr.delete_object_lock (?,?,?,?,?)}", {"7", "5", "1", "2", "Y"}, "-48"},
  };
  for (const Case& k : cases) EXPECT_EQ(one(k.sql, "editor1", k.inputs), k.answer) << k.sql << " " << k.inputs[0];
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.state_locks WHERE lock_type = 'M'", "vyr"), "1");
  EXPECT_EQ(one("{call vyr.delete_pinfo (?)} ", "editor1", {"7"}), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.table_locks WHERE vyr_id = 7", "vyr") +
                one("SELECT COUNT(*) FROM vyr:vyr.state_locks WHERE vyr_id = 7", "vyr") +
                one("SELECT COUNT(*) FROM vyr:vyr.object_locks WHERE vyr_id = 7", "vyr"),
            "000");
  EXPECT_EQ(one("{call vyr.delete_user_object_lock (?)}", "editor1", {"8"}), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.object_locks", "vyr"), "0");
}

// The state tree and the versions as the engine's routines keep them: a first child of
// state 0 starts a lineage of its own (the root holds the key of parent 0 and lineage 0),
// a first child of that one keeps its lineage, a second child starts another whose
// lineage rows copy its parent's path; a state born closed; new_edit_state refuses
// another owner's parent and closes its own; a version's name numbered on or refused;
// a version moves only from the state it is on; a version and a range of states go only
// where the routines let them, the base state never.
TEST_F(IfxModel, StatesAndVersionsGrowAsTheRoutinesGrowThem) {
  auto values_of = [&](const std::string& sql, const std::string& user, const std::vector<const char*>& in) {
    const ScriptedAnswer a = model_.execute(sql, values(in), user);
    if (!a.known || a.fails || a.rows.empty()) return "ERROR " + a.why + a.message;
    std::string out;
    for (size_t i = 0; i < a.rows[0].size(); ++i) out += (i ? "|" : "") + (a.nulls[0][i] ? "<null>" : a.rows[0][i]);
    return out;
  };
  const std::string state = " {call vyr.insert_state(?,?,?,?)}";
  auto made = [&](const char* parent, const char* lineage, const char* kind) {
    const std::string v = values_of(state, "editor1", {parent, lineage, kind, "7"});
    return v.substr(0, v.rfind('|'));  // without its creation time
  };
  EXPECT_EQ(made("0", "0", "1"), "0|<null>|1|1") << "state 0 holds (0, 0)";
  EXPECT_EQ(made("1", "1", "1"), "0|<null>|2|1");
  EXPECT_EQ(made("1", "1", "2"), "0|<null>|3|3");
  EXPECT_EQ(one("SELECT group_concat(lineage_id) FROM (SELECT lineage_id FROM vyr:vyr.state_lineages WHERE "
                "lineage_name = 3 ORDER BY lineage_id)",
                "vyr"),
            "0,1,3");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.states WHERE state_id = 3 AND closing_time = creation_time", "vyr"),
            "1");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.state_locks WHERE vyr_id = 7 AND lock_type = 'M'", "vyr"), "3");
  const std::string edit = " {call vyr.new_edit_state (?,?,?,?)}";
  EXPECT_EQ(values_of(edit, "editor2", {"editor2", "9", "1", "8"}), "<null>|<null>|<null>|-20172|<null>")
      << "no such state";
  const std::string child = values_of(edit, "editor1", {"editor1", "2", "1", "7"});
  EXPECT_EQ(child.substr(0, 4), "4|1|") << child;
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.states WHERE state_id = 2 AND closing_time IS NOT NULL", "vyr"), "1");
  EXPECT_EQ(one("SELECT lock_type FROM vyr:vyr.state_locks WHERE state_id = 4", "vyr"), "E");

  const std::string version = "{call vyr.insert_version(?,?,?,?,?,?,?,?,?,?)}";
  auto version_of = [&](const char* name, const char* id, const char* rule) {
    return values_of(version, "editor1", {name, "editor1", "1", id, "4", "d", "DEFAULT", "vyr", "1", rule});
  };
  EXPECT_EQ(version_of("work", "2", "2"), "0|<null>|work");
  EXPECT_EQ(version_of("work", "3", "1"), "0|<null>|work1");
  EXPECT_EQ(version_of("work", "4", "2").substr(0, 7), "-20177|");
  const std::string change = "{call vyr.change_version_state(?,?,?)}";
  EXPECT_EQ(values_of(change, "editor1", {"editor1.work", "4", "2"}), "0|<null>");
  EXPECT_EQ(values_of(change, "editor1", {"work", "4", "3"}).substr(0, 7), "-20174|") << "no longer on 4";
  EXPECT_EQ(values_of(change, "editor1", {"nowhere", "4", "3"}).substr(0, 7), "-20126|");
  EXPECT_EQ(one("SELECT state_id FROM vyr:vyr.versions WHERE name = 'work'", "vyr"), "2");

  // A range of states goes only as one chain of the caller's that no version is on.
  const std::string range = "{call vyr.range_delete_ok(?,?)}";
  EXPECT_EQ(values_of(range, "editor1", {"1", "3"}).substr(0, 7), "-20175|") << "1 has two children";
  EXPECT_EQ(values_of(range, "editor1", {"3", "3"}).substr(0, 7), "-20172|") << "the start is left first";
  EXPECT_EQ(values_of(range, "editor1", {"2", "4"}).substr(0, 7), "-20179|") << "work is on 2";
  EXPECT_EQ(values_of(change, "editor1", {"work", "2", "1"}), "0|<null>");
  const std::string drop = "{call vyr.delete_version(?)}";
  EXPECT_EQ(values_of(drop, "editor1", {"vyr.DEFAULT"}).substr(0, 7), "-20025|");
  EXPECT_EQ(values_of(drop, "editor2", {"editor1.work1"}).substr(0, 7), "-20025|");
  EXPECT_EQ(values_of(drop, "editor1", {"work1"}), "0|<null>");
  EXPECT_EQ(values_of(drop, "editor1", {"work1"}).substr(0, 7), "-20126|");
  EXPECT_EQ(values_of(range, "editor2", {"2", "4"}).substr(0, 7), "-20025|");
  EXPECT_EQ(values_of(range, "editor1", {"2", "4"}), "0|<null>");
  for (const char* user : {"editor2", "editor1"})  // another user's states, and the base state's owner's
    EXPECT_EQ(values_of("EXECUTE FUNCTION vyr.delete_state('LIST{0,4,2}')", user, {}).substr(0, 7), "-20025|");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.states", "vyr"), "5") << "nothing went";
  EXPECT_EQ(values_of("EXECUTE FUNCTION vyr.delete_state('LIST{4,2}')", "editor1", {}), "0|<null>");
  EXPECT_EQ(values_of("EXECUTE FUNCTION vyr.delete_state('LIST{0}')", "vyr", {}), "0|<null>") << "0 stays";
  EXPECT_EQ(one("SELECT group_concat(state_id) FROM (SELECT state_id FROM vyr:vyr.states ORDER BY state_id)", "vyr"),
            "0,1,3");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.state_lineages WHERE lineage_id IN (2, 4)", "vyr") +
                one("SELECT COUNT(*) FROM vyr:vyr.state_locks WHERE state_id = 4", "vyr"),
            "01")
      << "the edit state's own lock is not an automatic one";

  // Another user edits in a child of editor1's open state 1 (as an editor does under
  // DEFAULT's state 0, the administrator's); the parent stays open, its owner's to close.
  const std::string other = values_of(edit, "editor2", {"editor2", "1", "1", "8"});
  EXPECT_EQ(other.substr(0, 4), "5|1|") << other;
  EXPECT_EQ(other.substr(other.size() - 9), "|0|<null>") << other;
  EXPECT_EQ(one("SELECT owner || ',' || COALESCE(closing_time, 'open') FROM vyr:vyr.states WHERE state_id = 1", "vyr"),
            "editor1,open");
  EXPECT_EQ(one("SELECT owner FROM vyr:vyr.states WHERE state_id = 5", "vyr"), "editor2");

  // A version renamed by its owner alone, its name free.
  const std::string rename = "{call vyr.rename_version(?,?,?)}";
  EXPECT_EQ(values_of(version, "editor1", {"draft", "editor1", "1", "5", "5", "d", "DEFAULT", "vyr", "1", "2"}),
            "0|<null>|draft");
  EXPECT_EQ(values_of(rename, "editor2", {"editor1", "draft", "mine"}).substr(0, 7), "-20025|");
  EXPECT_EQ(values_of(rename, "editor1", {"editor1", "draft", "work"}).substr(0, 7), "-20177|") << "work is taken";
  EXPECT_EQ(values_of(rename, "editor1", {"editor1", "nowhere", "mine"}).substr(0, 7), "-20126|");
  EXPECT_EQ(values_of(rename, "editor1", {"editor1", "draft", "mine"}), "0|<null>");
  EXPECT_EQ(one("SELECT group_concat(name) FROM (SELECT name FROM vyr:vyr.versions WHERE owner = 'editor1' ORDER BY "
                "name)",
                "vyr"),
            "mine,work");
}

// The spatial tables no layer names, as the server's start-up asks the catalogue: a
// table of one spatial column, not one of two, not one a layer names, not a table
// without one.
TEST_F(IfxModel, TheCatalogueTellsTheSpatialTablesNoLayerNames) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.roads (id integer, shape ST_LineString); CREATE TABLE editor1.twice "
                       "(id integer, a ST_Point, b ST_Polygon); CREATE TABLE editor1.plain (id integer); CREATE TABLE "
                       "editor2.lots (id integer, shape ST_Geometry); INSERT INTO vyr.layers (layer_id, database_name, "
                       "owner, table_name, spatial_column, eflags, layer_mask, minx, miny, maxx, maxy, cdate, srid, "
                       "base_layer_id) VALUES (1, 'vyr', 'editor2', 'lots', 'shape', 0, 0, 0, 0, 1, 1, 0, 1, 0)",
                       "vyr"),
            "");
  const ScriptedAnswer a = model_.execute(ifxtest::unregistered_spatial_tables("vyr"), {}, "editor1");
  ASSERT_TRUE(a.known && !a.fails) << a.why << a.message;
  ASSERT_EQ(a.rows.size(), 1u);
  EXPECT_EQ(a.rows[0][0] + "." + a.rows[0][1], "editor1.roads");
  EXPECT_EQ(one("SELECT c.colno FROM informix.systables t, informix.syscolumns c WHERE c.tabid = t.tabid AND "
                "t.tabname = 'roads' AND c.colname = 'shape'",
                "vyr"),
            "2");
}

// The registry's routines keep a user to their own tables and answer a duplicate -268;
// the object ids' sequences start at 1; a table's indexes read back from the catalogue
// read; a name with its database alone is the table of that name.
TEST_F(IfxModel, RegistrationsTheirIdsAndIndexesReadAsInformixKeepsThem) {
  EXPECT_EQ(one("SELECT vyr.table_id_generator.NEXTVAL FROM sysmaster:informix.sysdual", "editor1"), "1");
  EXPECT_EQ(one("SELECT vyr.layer_id_generator.NEXTVAL FROM sysmaster:informix.sysdual", "editor1"), "1");
  ASSERT_EQ(model_.run("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20))", "editor1"), "");
  const char* insert = "{call vyr:vyr.insert_registration (?,?,?,?,?,?,?,?,?,?,?)}";
  const std::vector<const char*> row = {"4", "vyr", "parcels", "editor1", "objectid", nullptr, "1", "0", nullptr,
                                        "1", nullptr};
  EXPECT_EQ(one(insert, "editor2", row), "-20025") << "another user's table";
  EXPECT_EQ(one(insert, "editor1", row), "0");
  EXPECT_EQ(one(insert, "editor1", row), "-268") << "registered already";
  EXPECT_EQ(one("{call vyr:vyr.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?)}", "editor1",
                {"vyr", "parcels", "editor1", "name", "5", "20", nullptr, nullptr, "0", nullptr}),
            "0");
  EXPECT_EQ(one("{call vyr:vyr.delete_registration (?) }", "editor2", {"4"}), "-20025");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.column_registry", "vyr"), "1");
  EXPECT_EQ(one("{call vyr:vyr.delete_registration (?) }", "editor1", {"4"}), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.table_registry", "vyr") + one(
                "SELECT COUNT(*) FROM vyr:vyr.column_registry", "vyr"),
            "00");

  ASSERT_EQ(one("CREATE UNIQUE INDEX r4_vyr_rowid_uk on parcels (objectid) FILLFACTOR 90", "editor1"), "");
  const ScriptedAnswer ix = model_.execute(
      "SELECT idx_name, col_name, is_unique, is_descending, 0 FROM ( SELECT si.idxname AS idx_name FROM "
      "informix.sysindices si ) ix ORDER BY idx_name, col_seq",
      values({"editor1", "parcels", "editor1", "parcels"}), "editor1");
  ASSERT_TRUE(ix.known && !ix.fails) << ix.why << ix.message;
  ASSERT_EQ(ix.rows.size(), 1u);
  EXPECT_EQ(ix.rows[0][0] + " " + ix.rows[0][1] + " " + ix.rows[0][2], "r4_vyr_rowid_uk objectid 1");
  EXPECT_EQ(one("ALTER TABLE editor1.parcels MODIFY (objectid INTEGER NOT NULL)", "editor1"), "")
      << "restated as it stands";
  ASSERT_EQ(one("CREATE TABLE vyr:editor1_vyr_logfile_data (logfile_data_id INTEGER NOT NULL) EXTENT SIZE 16 NEXT "
                "SIZE 16 LOCK MODE ROW",
                "editor1"),
            "");
  EXPECT_EQ(one("SELECT owner FROM informix.systables WHERE tabname = 'editor1_vyr_logfile_data'", "vyr"), "editor1");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:editor1_vyr_logfile_data", "editor2"), "0");
}

// What the multiversion switch reads and makes: indexes on a table named with its owner,
// quoted as a string or not (the index beside its table); the B-tree indexes' key parts,
// the R-tree of the spatial column left out; a column's literal default as sysdefaults
// keeps it; a statistics update of such a table changes nothing.
TEST_F(IfxModel, TheSwitchsCatalogueReadsAnswerAsInformixKeepsThem) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer NOT NULL, name varchar(20) DEFAULT 'it''s', "
                       "shape ST_Point)",
                       "editor1"),
            "");
  for (const char* sql : {"CREATE UNIQUE INDEX lots_uk on vyr:editor1.lots (objectid) FILLFACTOR 90",
                          "CREATE INDEX vyr:'editor1'.lots_ix2 on vyr:'editor1'.lots (name,objectid) FILLFACTOR 90",
                          "CREATE INDEX lots_sp on vyr:'editor1'.lots (shape St_Geometry_Ops) using RTree ",
                          "UPDATE STATISTICS  FOR TABLE vyr:'editor1'.lots "})
    EXPECT_EQ(one(sql, "editor1"), "") << sql;
  const ScriptedAnswer parts = model_.execute(
      "SELECT si.idxname, si.idxtype, sc.colname, i.indexpart FROM informix.systables st, informix.sysindices si, "
      "informix.syscolumns sc, informix.sysams sa WHERE st.owner = ? AND st.tabname = ? ORDER BY 1, 4",
      values({"editor1", "lots"}), "editor1");
  ASSERT_TRUE(parts.known && !parts.fails) << parts.why << parts.message;
  std::string listed;
  for (const auto& r : parts.rows) listed += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + ";";
  EXPECT_EQ(listed, "lots_ix2 D name 0;lots_ix2 D objectid 1;lots_uk U objectid 0;");
  ASSERT_EQ(parts.columns.size(), 4u) << "described as the catalogue's columns";
  EXPECT_EQ(one("SELECT sd.default, sd.type FROM informix.sysdefaults sd, informix.syscolumns sc, "
                "informix.systables st WHERE sd.tabid = sc.tabid AND sd.colno = sc.colno AND st.tabid = sc.tabid AND "
                "st.owner = 'editor1' AND st.tabname = 'lots'",
                "vyr"),
            "it's");
}

// MODIFY defines a column anew: its type, its default and its NULL rule are the ones
// given (what it leaves out is gone), its rows and the table's indexes stay; NOT NULL
// over a NULL the column holds is not the model's to answer.
TEST_F(IfxModel, ModifyDefinesAColumnAnewAndKeepsItsRows) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer, name varchar(20), note varchar(10) DEFAULT "
                       "'x'); INSERT INTO editor1.lots (objectid, name, note) VALUES (1, 'north', NULL); CREATE "
                       "UNIQUE INDEX editor1.lots_ix ON lots (objectid)",
                       "editor1"),
            "");
  struct Case {
    const char* sql;
    const char* answer;  // "" done, "ERROR n" refused, "UNKNOWN" not the model's
  } cases[] = {
      {"ALTER TABLE editor1.lots MODIFY (objectid INTEGER NOT NULL)", ""},
      {"INSERT INTO editor1.lots (objectid, name) VALUES (NULL, 'south')", "ERROR -391"},
      {"ALTER TABLE vyr:\"editor1\".lots MODIFY ( objectid INTEGER )", ""},
      {"INSERT INTO editor1.lots (objectid, name) VALUES (NULL, 'south')", ""},
      {"ALTER TABLE editor1.lots MODIFY (name VARCHAR(40))", ""},
      {"ALTER TABLE lots MODIFY (note VARCHAR(10) NOT NULL)", "UNKNOWN"},
      {"ALTER TABLE editor1.lots MODIFY (note VARCHAR(12) DEFAULT 'y')", ""},
      {"INSERT INTO editor1.lots (objectid, name) VALUES (1, 'twice')", "ERROR -268"},
      {"ALTER TABLE editor1.lots MODIFY (no_such INTEGER)", "ERROR -217"},
      {"ALTER TABLE editor1.no_such MODIFY (objectid INTEGER)", "ERROR -206"},
  };
  for (const Case& k : cases) {
    const std::string got = one(k.sql, "editor1");
    EXPECT_EQ(std::string(k.answer) == "UNKNOWN" ? got.substr(0, 7) : got, k.answer) << k.sql;
  }
  EXPECT_EQ(one("SELECT type FROM pragma_table_info('lots', 'editor1') WHERE name = 'name'", "vyr"), "VARCHAR(40)");
  EXPECT_EQ(one("SELECT dflt_value FROM pragma_table_info('lots', 'editor1') WHERE name = 'note'", "vyr"), "'y'");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:editor1.lots WHERE name = 'north' AND objectid = 1", "vyr"), "1");
}

// The model keeps a shape in the engine's transfer form of its reference: the spatial
// type's QO_AsVyr hands it out, a QO_...FromVyr constructor makes a shape of it again,
// and the extension's functions read it.
TEST_F(IfxModel, ShapesKeepTheTransferFormTheSpatialTypesFunctionsReadAndMake) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.pts (id integer, shape ST_Point); INSERT INTO editor1.pts VALUES (1, "
                       "ST_GeomFromText('POINT (10 20)', 4326)); INSERT INTO editor1.pts SELECT 2, "
                       "QO_PointFromVyr(t, NULL, 4326) FROM (SELECT QO_AsVyr(shape) AS t FROM editor1.pts WHERE id = 1)",
                       "editor1"),
            "");
  const char* box = "ST_GeomFromText('POLYGON ((0 0, 30 0, 30 30, 0 30, 0 0))', 4326)";
  const char* far = "ST_GeomFromText('POLYGON ((50 50, 60 50, 60 60, 50 60, 50 50))', 4326)";
  struct Case {
    std::string sql, value;
  } cases[] = {
      {"SELECT ST_AsText(shape) FROM editor1.pts WHERE id = 2", "POINT (10 20)"},
      {"SELECT COUNT(*) FROM editor1.pts WHERE QO_EnvelopesIntersect(shape, " + std::string(box) + ")", "2"},
      {"SELECT COUNT(*) FROM editor1.pts WHERE QO_EnvelopesIntersect(shape, " + std::string(far) + ")", "0"},
      {"SELECT MAX(QO_XMin(shape)) + MAX(QO_YMax(shape)) FROM editor1.pts", "30"},
      {"SELECT COUNT(*) FROM editor1.pts WHERE QO_VyrEntity(shape) = QO_VyrEntity(" + std::string(far) + ")",
       "0"},
      {"SELECT CASE QO_Is3D(shape) WHEN 't' THEN 1 ELSE 0 END FROM editor1.pts WHERE id = 1", "0"},
  };
  for (const Case& k : cases) EXPECT_EQ(one(k.sql, "editor1"), k.value) << k.sql;
  EXPECT_EQ(one("SELECT length(shape) - length(QO_AsVyr(shape)) FROM editor1.pts WHERE id = 1", "editor1"), "4")
      << "the reference's srid follows the transfer form";
}

// A system table's stamp moves on by a second where the time given is not later.
TEST_F(IfxModel, ChangeStampsOnlyMoveForward) {
  const char* touch = "{call vyr.update_last_modified (?,?)}";
  auto stamp = [&](const char* table, const char* when) {
    std::vector<ScriptedValue> v = values({table, when});
    v[1].c_type = 93;
    const ScriptedAnswer a = model_.execute(touch, v, "editor1");
    return a.known && !a.fails && !a.rows.empty() ? a.rows[0][0] : "ERROR " + a.why + a.message;
  };
  const std::string first = stamp("table_registry", "2040-03-11 03:30:00");
  EXPECT_EQ(first.substr(0, 19), "2040-03-11 03:30:00");
  EXPECT_EQ(stamp("table_registry", "2040-03-11 03:30:00").substr(0, 19), "2040-03-11 03:30:01");
  EXPECT_EQ(stamp("new_table", "2040-01-01 00:00:00").substr(0, 19), "2040-01-01 00:00:00") << "a row made";
}

// The server's settings are the engine's table's rows: the start-up's reads, and a
// setting a case changes before its servers start.
TEST_F(IfxModel, ServerSettingsAreTheEnginesRows) {
  EXPECT_EQ(one("SELECT num_prop_value FROM vyr:vyr.server_config WHERE prop_name = 'STATUS' ", "vyr"), "1");
  EXPECT_EQ(model_.run("UPDATE vyr.vyr_server_config SET num_prop_value = 1 WHERE prop_name = 'LAYERAUTOLOCKING'",
                       "vyr"),
            "");
  EXPECT_EQ(one("SELECT num_prop_value FROM vyr:vyr.server_config WHERE prop_name = 'LAYERAUTOLOCKING'", "vyr"), "1");
  EXPECT_EQ(one("SELECT COUNT(*) FROM vyr:vyr.server_config", "vyr"), "3");
}

// The rights a GRANT gives and a REVOKE takes read through systabauth, the owner holding
// every right grantably.
TEST_F(IfxModel, GrantsReadThroughSystabauth) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer)", "editor1"), "");
  for (const char* sql : {"GRANT SELECT ON editor1.lots TO editor2 WITH GRANT OPTION",
                          "GRANT UPDATE, DELETE ON vyr:\"editor1\".lots TO editor2"})
    EXPECT_EQ(model_.run(sql, "editor1"), "") << sql;
  const std::string rights = "SELECT tabauth FROM informix.systabauth WHERE tabname = 'lots' AND grantee = ";
  EXPECT_EQ(one(rights + "'editor2'", "vyr"), "Su--d---");
  EXPECT_EQ(one(rights + "'editor1'", "vyr"), "SU-IDXAR") << "the owner's letters where each right keeps its place";
  EXPECT_EQ(model_.run("REVOKE DELETE ON editor1.lots FROM editor2", "editor1"), "");
  EXPECT_EQ(one(rights + "'editor2'", "vyr"), "Su------");
}

}  // namespace
