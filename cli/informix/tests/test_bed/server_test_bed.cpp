// The server suite's test bed on Informix, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up and end through the driver as
// the script holds them, and what its requests and its own plain SQL send to the users'
// tables is answered by the model of Informix (test_bed/ifx_model.h); a case it does not
// script is a gap, and one that reaches an export the build's manifest lists is skipped
// before the bed is asked.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_large_objects.h"
#include "ifx_scripted.h"
#include "test_bed/ifx_model.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/scripted.h"
#include "vyr/proj/rq.h"
#include "vyr/reginfo.h"
#include "vyr/testing/coordsys_text.h"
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
// With `id` 0 the model draws the ids and keeps the process row, as many draws as the
// start takes.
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
  if (id == 0) {
    catalogue_rows(odbc, primary, user, "  MOD(flags,2) = 0 ");
    return primary;
  }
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
// (none, or with `model_purges` the model's rows, purged on the model) and the user's
// data rows of no log file (none), then its locks and its process row.
void script_end(vyr::odbc::ScriptedOdbc& odbc, int primary, const char* user = "vyr", int id = 7,
                bool model_purges = false) {
  const std::string vyr_id = std::to_string(id);
  // Answered whenever they come: a case's servers may end at once, in either order.
  if (!model_purges)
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

// The cases that register a table through the server: the registration takes its id
// from the catalogue's sequence, writes its rows through the engine's routines and reads
// its table's indexes, all answered; each stops further on, where its reason says.
// ifxhist, ifxarch: the archive cases. The table locks, the archives catalogue and its
// routines, the archive and version views' SPL procedures and INSTEAD OF triggers (kept
// as texts) run on the model; each case stops where its reason says.
constexpr const char* kHistoryIdsGap =
    "the history table is made, registered and its row-id routine made on the model, but the fill draws its row "
    "ids through the history registration's own routine (editor1.i<n>_get_ids), which the model does not run "
    "(-51)";

const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      // ifxxml: the XML columns' cases, each as far as the model takes it.
      // ifxhist, ifxarch: history tables of their own through the server.
      // ifxhist, ifxarch: archiving in place through the server.
      // The main road, which the state-row exports open on Informix.
      // Statistics, locators and metadata rows: the cases their exports open.
      // Other cases of the catalogue's family, which runs once its locator and metadata
      // exports are built.
      // The lock cases the registration's check of its table opens: each registers
      // editor1's tables through the server first.
      // The cases the column registry's rows, made from the catalogue's description of a
      // table, open: each registers or makes a layer first.
      // The client's own SQL over a table of shapes, which the reference the stream asks
      // for opens: its markers, and the spatial extension's predicate.
      // Versions and states: the cases the versions' direct row writer opens.
      // The cases the spatial-reference list and check and the view-layer ids open.
      // The cases the multiversion switch opens.
      // The configuration cases the DBTUNE lists open: each starts the administrator's and
      // editor1's servers.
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
// ifxhist: four servers of editor1 one after another; while the first runs, the case's
// layer is made through an instance of the administrator's own (its open scripted, its
// statements the model's).
Script history_storage_runs() {
  return [](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    int id = 7, next = 0;
    for (int run = 0; run < 4; ++run, ++id) {
      const int primary = script_start_up(odbc, "editor1", id, next);
      next = primary + 2;
      if (run == 0) {
        ifxtest::script_open(odbc, next, "vyr", true, kDatabase);
        next += 2;
      }
      script_end(odbc, primary, "editor1", id);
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

// The servers of `before`, then an instance of the administrator's own that the case
// opens (its open scripted, its statements the model's: a layer's rows, say), then the
// servers of `after`; all of them end in the opposite order when the case ends.
Script servers_around_instance(std::vector<const char*> before, std::vector<const char*> after) {
  return [before, after](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    std::vector<std::pair<int, const char*>> started;
    int id = 7, next = 0;
    auto start = [&](const char* user) {
      started.push_back({script_start_up(odbc, user, id + int(started.size()), next), user});
      next = started.back().first + 2;
    };
    for (const char* user : before) start(user);
    const int instance = next ? next : odbc.last_connection() + 1;
    ifxtest::script_open(odbc, instance, "vyr", true, kDatabase);
    next = instance + 2;
    for (const char* user : after) start(user);
    for (size_t i = started.size(); i-- > 0;) script_end(odbc, started[i].first, started[i].second, id + int(i));
  };
}

// An instance of the user's own that the case opens, no server.
Script instance_of(const char* user) {
  return [user](vyr::odbc::ScriptedOdbc& odbc) {
    script_standing(odbc);
    ifxtest::script_open(odbc, odbc.last_connection() + 1, user, true, kDatabase);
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
      {"XmlColumnsOnInformix.TheLastNativeColumnDeletedTakesTheNativeMark", start_and_end("editor1")},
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
      // editor1's log files made, filled, sorted, opened and copied; editor2 beside it
      // neither changes nor lists them: their tables are kept from PUBLIC.
      {"LogfilesOnInformix.OwnerRoadAndAnotherUsersRefusals", servers({"editor1", "editor2"})},
      // editor1's server, the administrator's instance for the layer's row, editor1's box
      // query kept in a temporary and a persistent log file; then a second server of
      // editor1's after the first ended: the temporary one purged at its end, on the
      // model's catalogue.
      {"SelectionSetsOnInformix.ABoxQuerysRowsKeptInATemporaryLogFileGoWithTheSession",
       [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         const int first = script_start_up(odbc, "editor1", 7);
         ifxtest::script_open(odbc, first + 2, "vyr", true, kDatabase);
         script_end(odbc, first, "editor1", 7, true);
         script_end(odbc, script_start_up(odbc, "editor1", 8, first + 4), "editor1", 8, true);
       }},
      // The administrator's seed layer through a server of its own, then editor1's layers
      // beside editor2's server.
      {"LayerOnInformix.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore", server_runs({{"vyr"}, {"editor1", "editor2"}})},
      // The administrator's seed layer, then editor1's layer over plots and a view over it,
      // read back and dropped.
      {"CatalogOnInformix.ViewOverALayerMadeReadAndDropped", server_runs({{"vyr"}, {"editor1"}})},
      // The administrator's and editor1's servers: DBTUNE's rows listed, imported, exported
      // and changed.
      {"ConfigOnInformix.DbtuneListImportExportAndChangesByTheAdministratorOnly", servers({"vyr", "editor1"})},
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
      {"EditOnInformix.UnregisteredTableIsEditedByItsKey", start_and_end("editor1")},
      {"SqlQueryOnInformix.SpatialFilterSelectsTheRowsThatMeetTheSearchShape", start_and_end("editor1")},
      {"SqlQueryOnInformix.MarkersOfTheClientsTextTakeEachExecutesValues", start_and_end("editor1")},
      {"SqlQueryReferenceOnInformix.ShapesComeInTheReferenceTheClientGave", start_and_end("editor1")},
      // The administrator's area lock and editor1's edits under automatic locking.
      {"EditOnInformix.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking",
       servers({"vyr", "editor1"})},
      {"EditOnInformix.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea", servers({"vyr", "editor1"})},
      // editor1's table made inside a user transaction, refused, then outside it; column
      // statistics over a condition; grants on a plain table read back through systabauth.
      {"TablesOnInformix.TableCreateInsideAUserTransactionIsRefused", start_and_end("editor1")},
      {"TablesOnInformix.ColumnStatisticsOverTheClientsCondition", start_and_end("editor1")},
      {"TablesOnInformix.DbmsMetadataOfATableWithAPostgisColumn", start_and_end("editor1")},
      // editor1's server draws past the ids editor2's session and the administrator hold:
      // 200 held, the administrator's row under 201, its own 202.
      {"VersionsOnInformix.AConnectionStartsWhileTheNextIdsAreHeld",
       [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         script_end(odbc, script_start_up(odbc, "editor1", 0), "editor1", 202);
       }},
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
      {"BatchedInsertOnInformix.AFailingRowKeepsTheInsertsErrorRules", start_and_end("editor1")},
      {"BatchedInsertOnInformix.ARowRefusedInsideABatchIsTheOneReported", start_and_end("editor1")},
      {"BatchedInsertOnInformix.HeldBackRowsAreNeitherLostNorRevived", start_and_end("editor1")},
      {"BatchedInsertOnInformix.GatheredRowsReachTheAutomaticLogFile", start_and_end("editor1")},
      {"BatchedInsertOnInformix.BatchedRowsReadBackAsRowsSentOneAtATime", start_and_end("editor1")},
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
      // editor1's versioned layer made through an instance of the administrator's, then the
      // administrator's server.
      {"StateEditsOnInformix.RowUpdatesByIdChangeTheRowOnlyInTheVersion",
       servers_around_instance({"editor1"}, {"vyr"})},
      {"StateEditsOnInformix.AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted", servers({"editor1", "vyr"})},
      {"StateEditsOnInformix.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow", start_and_end("editor1")},
      {"StateEditsOnInformix.EditsMovedToTheBaseTableGoIntoAClosedState", start_and_end("editor1")},
      {"StateEditsOnInformix.RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn", start_and_end("editor1")},
      {"VersionedReadsOnInformix.AStateReadsExactlyItsLineagesRows", servers({"editor1", "editor2", "vyr"})},
      {"VersionedReadsOnInformix.AWhereUpdateInAStateMovesShapes", start_and_end("editor1")},
      {"VersionedReadsOnInformix.OneQueryExecutedAgainFollowsItsStateAndLineage", start_and_end("editor1")},
      {"LayerUpkeepOnInformix.GrantsEnvelopeStatisticsAndGlobalIds", start_and_end("editor1")},
      // editor1's stream settings of fixed answers, none asking the DBMS anything.
      {"LayerUpkeepOnInformix.StreamSettingsOfFixedAnswers", start_and_end("editor1")},
      // Reads in a state through the layer query: each user's version, and a versioned
      // table named only in a join description.
      {"StreamVersionsOnInformix.EachUserReadsItsOwnVersionThroughAQueryStream", servers({"editor1", "editor2"})},
      {"StreamDifferencesOnInformix.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState", start_and_end("vyr")},
      // editor1's table registered, listed, versioned and unregistered while editor2's
      // server looks on, then a second server of editor1's drawing row ids beside the first.
      {"ServerOnInformix.RegistrationRoadOfTwoUsers", servers({"editor1", "editor2", "editor1"})},
      {"ServerOnInformix.MultiversioningRefusesATableWithAUniqueIndex", start_and_end("editor1")},
      // The state tree's tools: editor1's states planted through its server, then the
      // administrator's instance that diagnoses and repairs them; editor1's instance that
      // the tools refuse.
      {"StateTreeOnInformix.DiagnosisFindsPlantedFaultsAndRepairMendsThem", servers_around_instance({"editor1"}, {})},
      {"StateTreeOnInformix.ToolsRefuseAUserOtherThanTheAdministrator", instance_of("editor1")},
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
      {"HistoryArchivesOnInformix.TheHistoryTableTakesTheIndexesAndTheArchiveStorage", history_storage_runs()},
      {"StateEditsOnInformix.GrantsOnAVersionedTableReachItsVersionView", start_and_end("editor1")},
      {"RastersOnInformix.ColumnRasterAndBandsAreMadeListedAttachedAndDropped", start_and_end("editor1")},
      {"RastersOnInformix.DroppingTheRasterColumnOfATableTakesItsSideTables", start_and_end("editor1")},
      {"RastersOnInformix.AViewOfARasterColumnReadsTheBaseColumnsRasters", start_and_end("editor1")},
      {"RastersOnInformix.AViewsRasterSideViewsAreReadNotWrittenByItsGrantees", start_and_end("editor1")},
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
      // A raster column asked to keep its rasters in ST_Raster values: refused.
      {"StRasterRowsOnInformix.InsertsAndUpdatesWriteTheRowsValue", start_and_end("editor1")},
      {"StRasterRowsOnInformix.AQueryReadsTheRasterIdOutOfTheRowsValue", start_and_end("editor1")},
      {"StRasterRowsOnInformix.AQueriedRowsTilesComeBackByteForByte", start_and_end("editor1")},
      {"StRasterRowsOnInformix.UpdatesInAStateWriteTheNewVersionsValue", start_and_end("editor1")},
      {"LayerModesOnInformix.ALayerGoesLoadOnlyAndBackAndIsDeleted", start_and_end("editor1")},
      // A layer's first grid size as Informix reads it; an editor's layer in a system the
      // spatial references do not hold yet.
      {"LayerOnInformix.EditorsFirstLayerInANewCoordinateSystem", start_and_end("editor1")},
      // The column statistics under a stream's filters, their aggregates typed at prepare;
      // a registered text column widened by its owner only.
      {"QueryOnInformix.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass", admin_layer_then_server()},
      {"TablesOnInformix.RegisteredColumnAlterWidensTheColumn", servers({"editor1", "editor2"})},
      // editor1's table made, described, its columns and indexes changed, listed beside
      // editor2's server, renamed and dropped.
      {"TablesOnInformix.TableRoadOfTwoUsers", servers({"editor1", "editor2"})},
      // The administrator's and editor1's servers: the server parameters loaded through
      // the engine's routines by the administrator only; the spatial references made,
      // listed and changed the same way.
      {"ConfigOnInformix.ServerParametersAreSetByTheAdministratorAndReadByAll", servers({"vyr", "editor1"})},
      // editor1's table registered, then its indexes asked to be built anew, which Informix
      // refuses.
      {"ConfigOnInformix.IndexRebuildOfARegisteredTable", start_and_end("editor1")},
      {"CatalogOnInformix.SpatialReferencesListedFetchedAndChangedByTheAdministrator", servers({"vyr", "editor1"})},
      {"CatalogOnInformix.LocatorsOfTwoUsers", servers({"editor1", "editor2"})},
      {"CatalogOnInformix.MetadataRowsOfARegisteredTable", servers({"editor1", "editor2"})},
      // editor1's serial column, made by its plain SQL, restarted past its rows and past a
      // value handed out; editor2's server refused on it.
      {"IdentityColumnsOnInformix.KeptInStepWithTheirRows", servers({"editor1", "editor2"})},
      // The structure requests on registered tables, which the registered column add and
      // drop open.
      {"VersionedTableStructureOnInformix.RenameDropColumnTruncateAndDropKeepVersionsWorking", start_and_end("editor1")},
      {"VersionedTableStructureOnInformix.DroppingALayerTableRemovesItsLayer", start_and_end("editor1")},
      {"VersionedTableStructureOnInformix.MultiversionedViewRenameAndDrop", start_and_end("editor1")},
      {"VersionedTableStructureOnInformix.GeometryAttributesOfAVersionedLayer", start_and_end("editor1")},
      {"LayerTableStructureOnInformix.RequestsTakeTheLayerAndRegistrationAlong", start_and_end("editor1")},
      // A raster table renamed with its raster column's row and delete trigger.
      {"TablesOnInformix.RasterTableRenameTakesItsRasterColumnAlong", start_and_end("editor1")},
  };
  return table;
}

class InformixServerBed final : public vyr::testing::ScriptedModelServerTestBed {
 public:
  explicit InformixServerBed(const std::string& manifest_path)
      : ScriptedModelServerTestBed(manifest_path, ifxbed::dialect()) {}

 protected:
  // A connection id from its sequence, and a process row as insert_pinfo writes it, of a
  // session other than the model's own (session 1).
  std::string model_draw_connection_id() override {
    return on_model_.sql("SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual", admin_user());
  }
  std::string model_process_row(const std::string& user, int64_t id) override {
    const std::string e = model_.run("INSERT INTO vyr.process_information (vyr_id, spid, server_id, start_time, rcount, wcount, "
                      "opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, "
                      "nodename, xdr_needed) VALUES (" + std::to_string(id) + ", 1, 1, CURRENT, 0, 0, 0, 0, 0, 0, 0, "
                      "0, '" + user + "', 'Y', 'Linux', 'node', 'N')",
                      "vyr");
    return e.rfind("ERROR", 0) == 0 ? e : "";
  }

 public:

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
    // The driver's sizes of a smart large object's storage description, pointer and
    // status, which the model's objects take.
    odbc.info_number(vyr::informix::kInfoLoSpecLength, 16);
    odbc.info_number(vyr::informix::kInfoLoPointerLength, 8);
    odbc.info_number(vyr::informix::kInfoLoStatusLength, 12);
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

  // The connection ids' sequence as the model keeps it: its next value, not drawn.
  std::string next_connection_id() override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql(
        "SELECT next FROM vyr_model_sequences WHERE schema_ = 'vyr' AND name = 'connection_id_generator'",
        admin_user());
  }

  // Informix's modification rows keep an index alone, no key to the states (the install
  // makes none): a case's drop of PostgreSQL's has nothing to drop.
  std::string admin_sql(const std::string& text) override {
    if (modelled_ && vyr::testing::drops_modified_rows_key(text)) return "";
    // PostgreSQL's list of views, read from Informix's catalogue.
    static const std::regex pg_views(R"(\bpg_views\b)", std::regex::icase);
    return ScriptedModelServerTestBed::admin_sql(std::regex_replace(
        text, pg_views, "(SELECT owner AS schemaname, tabname AS viewname FROM vyr_ifx_systables WHERE tabtype = 'V')"));
  }

  // "owner.table", or one of the engine's tables by its name, on the model (the archives
  // catalogue is Informix's vyr_archives).
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    if (!modelled_) return -1;
    const std::string engine = table == "archives" ? "vyr.vyr_archives" : "vyr." + table;
    return on_model_.count_rows(table.find('.') == std::string::npos ? engine : table, condition, admin_user());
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

  // The user's tables as Informix's catalogue names them, by name.
  std::string table_names(const std::string& schema) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT tabname FROM vyr_ifx_systables WHERE tabtype = 'T' AND owner = lower('" + schema +
                              "') ORDER BY lower(tabname)",
                          admin_user(), "", ",");
  }

  // The rows of a table on the model: a value's bytes in hex, a shape's type, text, count
  // of points and a point's coordinates through the spatial extension's functions.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      // A long value's bytes are its smart large object's.
      if (f.form == "hex") value = "LOWER(HEX(" + ifxbed::smart_lo_data(f.column) + "))";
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

  // An index is built anew by a statement that makes it (the model counts those the
  // driver ran); usable while sysindices lists it.
  std::string index_build_mark(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    if (const std::string usable = index_usable(schema, table, index); usable != "t")
      return usable == "f" ? "" : usable;
    const std::regex builds("^\\s*(CREATE\\s+(UNIQUE\\s+|DISTINCT\\s+)?(CLUSTER\\s+)?INDEX|ALTER\\s+INDEX)\\s+(\\w+[.:])*" +
                                vyr::testing::lower_text(index) + "\\b",
                            std::regex::icase);
    std::istringstream sent(scripted_ifx().statements());
    int64_t count = 1;
    for (std::string line; std::getline(sent, line);) count += std::regex_search(line, builds) ? 1 : 0;
    return "built " + std::to_string(count);
  }
  std::string index_usable(const std::string& schema, const std::string& table, const std::string& index) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const int64_t n = on_model_.count_rows(
        "informix.systables st, informix.sysindices si",
        "st.tabid = si.tabid AND st.owner = '" + vyr::testing::lower_text(schema) + "' AND st.tabname = '" +
            vyr::testing::lower_text(table) + "' AND si.idxname = '" + vyr::testing::lower_text(index) + "'",
        admin_user());
    return n < 0 ? "ERROR: the model's index catalogue answers " + std::to_string(n) : n > 0 ? "t" : "f";
  }

  // ifxxml: the catalogue reads of the XML cases, from systables and syscolumns.
  // A table's or view's columns in their order.
  std::string table_columns(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT c.colname FROM vyr_ifx_syscolumns c JOIN vyr_ifx_systables t ON t.tabid = c.tabid "
                          "WHERE t.owner = lower('" + schema + "') AND t.tabname = lower('" + table +
                              "') ORDER BY c.colno",
                          admin_user(), "", ",");
  }
  // A column's kind by its coltype (NOT NULL's 256 aside); Informix has no XML type.
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT CASE c.coltype % 256 WHEN 1 THEN 'integer' WHEN 2 THEN 'integer' WHEN 52 THEN "
                         "'integer' WHEN 0 THEN 'text' WHEN 13 THEN 'text' WHEN 12 THEN 'text' WHEN 11 THEN 'bytes' "
                         "ELSE 'coltype ' || (c.coltype % 256) END FROM vyr_ifx_syscolumns c JOIN vyr_ifx_systables t "
                         "ON t.tabid = c.tabid WHERE t.owner = lower('" + schema + "') AND t.tabname = lower('" +
                             table + "') AND c.colname = lower('" + column + "')",
                         admin_user());
  }
  // A table's indexes but its primary key, by name, and its primary keys.
  std::string secondary_indexes(const std::string& schema, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list("SELECT lower(name) FROM pragma_index_list('" + vyr::testing::lower_text(table) + "', '" +
                              vyr::testing::lower_text(schema) +
                              "') WHERE origin <> 'pk' AND name NOT LIKE 'sqlite%' ORDER BY lower(name)",
                          admin_user(), "", ",");
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) override {
    if (!modelled_) return -1;
    const std::string keyed = on_model_.sql("SELECT count(*) > 0 FROM pragma_table_info('" +
                                                vyr::testing::lower_text(table) + "', '" +
                                                vyr::testing::lower_text(schema) + "') WHERE pk > 0",
                                            admin_user());
    return keyed.rfind("ERROR", 0) == 0 ? -1 : std::atoi(keyed.c_str());
  }
  // The document table's property index and full-text index, and the index table's
  // three tag indexes and full-text index.
  std::string xml_side_indexes(int32_t column_id) const override {
    const std::string n = std::to_string(column_id);
    return "xml_doc" + n + "_ix,xmldoc" + n + "_txt,xmlix" + n + "_db,xmlix" + n + "_st,xmlix" + n + "_tg,xmlix" + n +
           "_txt";
  }
  // Informix's texts where the back-ends' differ: a registration qualifies its table as
  // database:owner.table.
  // A layer's new spatial reference row names no authority (insert_spatial_ref leaves
  // auth_name and auth_srid empty).
  std::string own_text(const std::string& request, const std::string& shared) const override {
    if (request == "table of editor1's XML column books.doc as its registration qualifies it")
      return std::string(kDatabase) + ":editor1.books";
    if (request == "organization a layer's new coordinate system is recorded under") return "";
    // Every document is kept in the BLOB column xml_doc, stored unchanged when the column
    // keeps it uncompressed.
    if (request == "kind of the document column of a column kept as text") return "bytes";
    // Informix builds no index anew (its rebuild refuses, -83).
    if (request == "index of a registered table after its rebuild") return "left as it was";
    // A history table reads each storage from the keyword's set for archives: the copies
    // of the business indexes take that set's index storage, DBTUNE's default fill factor
    // where the set names none.
    if (request == "storage mark of the history table's copies of the business indexes") return "90";
    return shared;
  }
  // A check for the rows written from now on: Informix's constraint added without
  // validating the rows already there.
  std::string add_unchecked_check_sql(const std::string& table, const std::string& name,
                                      const std::string& clause) const override {
    return "ALTER TABLE " + table + " ADD CONSTRAINT CHECK (" + clause + ") CONSTRAINT " + name + " NOVALIDATE";
  }
  // DBTUNE's storage texts in Informix's words: a table's first extent (its size the
  // mark) with the next extent and lock mode, an index's fill factor; read back as the
  // catalogue keeps them (the model keeps them in vyr_ifx_storage).
  std::string storage_text(bool index, int mark) const override {
    return index ? "FILLFACTOR " + std::to_string(mark)
                 : "EXTENT SIZE " + std::to_string(mark) + " NEXT SIZE 16 LOCK MODE ROW";
  }
  std::string storage_mark(const std::string& schema, const std::string& relation) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT coalesce((SELECT CAST(coalesce(fillfactor, fextsize) AS VARCHAR(8)) FROM "
                         "vyr_ifx_storage WHERE owner = lower('" + schema + "') AND name = lower('" + relation +
                             "')), '')",
                         admin_user());
  }
  std::string indexes_with_storage(const std::string& schema, const std::string& table,
                                   const std::string& pattern) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.list(
        "SELECT lower(i.name) || ':' || CASE WHEN i.\"unique\" THEN 'true' ELSE 'false' END || ':' || coalesce((SELECT "
        "CAST(s.fillfactor AS VARCHAR(8)) FROM vyr_ifx_storage s WHERE s.owner = lower('" + schema +
            "') AND s.name = lower(i.name)), '') FROM pragma_index_list('" + vyr::testing::lower_text(table) + "', '" +
            vyr::testing::lower_text(schema) + "') i WHERE lower(i.name) LIKE lower('" + pattern +
            "') ORDER BY lower(i.name)",
        admin_user(), "", ",");
  }
  // A table's indexes on the one column alone, by name, with whether each is unique.
  std::string indexes_on_column(const std::string& schema, const std::string& table,
                                const std::string& column) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string s = vyr::testing::lower_text(schema), t = vyr::testing::lower_text(table);
    return on_model_.list("SELECT lower(i.name) || ':' || CASE WHEN i.\"unique\" THEN 'true' ELSE 'false' END FROM "
                          "pragma_index_list('" + t + "', '" + s + "') i WHERE i.name NOT LIKE 'sqlite%' AND (SELECT "
                          "group_concat(lower(c.name), ',') FROM pragma_index_info(i.name, '" + s + "') c) = lower('" +
                              column + "') ORDER BY lower(i.name)",
                          admin_user(), "", ",");
  }
  // How many of a table's indexes are on exactly the given columns, in their order.
  std::string count_indexes_on(const std::string& schema, const std::string& table,
                               const std::string& columns) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::string s = vyr::testing::lower_text(schema), t = vyr::testing::lower_text(table);
    return on_model_.sql("SELECT count(*) FROM pragma_index_list('" + t + "', '" + s + "') i WHERE i.name NOT LIKE "
                         "'sqlite%' AND (SELECT group_concat(lower(c.name), ',') FROM (SELECT name FROM "
                         "pragma_index_info(i.name, '" + s + "') ORDER BY seqno) c) = lower('" + columns + "')",
                         admin_user());
  }

  // The tables the model keeps the triggers of, by Informix's lower-case names; a raster
  // column's delete trigger, which the cases name raster_layer_<n>, is Informix's
  // RASTER_LAYER_del_<n>.
  std::string trigger_tables(const std::string& schema, const std::string& trigger) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    static const std::regex raster_delete(R"(^raster_layer_(\d+)$)", std::regex::icase);
    const std::string name = std::regex_replace(trigger, raster_delete, "raster_layer_del_$1");
    return on_model_.list("SELECT lower(tbl_name) FROM " + vyr::testing::lower_text(schema) +
                              ".sqlite_master WHERE type = 'trigger' AND lower(name) = lower('" + name +
                              "') ORDER BY lower(tbl_name)",
                          admin_user(), "", ",");
  }
  // A key added after its table was made, as the model's list keeps it.
  int64_t count_constraints(const std::string& table, const std::string& name) override {
    if (!modelled_) return -1;
    return on_model_.count_rows("vyr_ifx_keys",
                                "table_ = lower('" + table + "') AND name = lower('" + name + "')", admin_user());
  }
  // The text search DataBlade over the documents' text, or over the index values' texts.
  int64_t text_search_rows(const std::string& table, const std::string& word) override {
    if (!modelled_) return -1;
    const bool values = vyr::testing::lower_text(table).find(".vyr_xml_idx") != std::string::npos;
    return on_model_.count_rows(table, std::string("bts_contains(") + (values ? "text_tag" : "xml_doc_val") +
                                           ", '\"" + word + "\"')",
                                admin_user());
  }

  // The model refuses the commits themselves (Informix checks no rule at a commit either).
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const size_t dot = table.find('.');
    if (dot == std::string::npos) return "ERROR: no owner in " + table;
    model_.refuse_commits_into(table.substr(0, dot), table.substr(dot + 1), refused);
    return "";
  }

  // Informix's history tables keep their moments in the DBMS's local time; the archives
  // catalogue keeps the archive's start as a DATETIME in UTC, a history table's as a table
  // archived in place's (the model keeps its text).
  std::string history_moment(int64_t seconds) const override { return moment_text(seconds, true); }
  // The model runs in the case's process: its clock is the process's.
  int64_t dbms_clock() override { return int64_t(std::time(nullptr)); }
  std::string archive_date_seconds(const std::string& column, bool history) const override {
    (void)history;
    return "CAST(strftime('%s', " + column + ") AS INTEGER)";
  }
  std::string lost_uncommitted_edit(const std::string& user, const std::string& insert) override {
    return model_lost_uncommitted_edit(user, insert);
  }
  // Informix's refusal of a duplicate key (-268) names the unique constraint it breaks.
  std::string duplicate_key_words() const override { return "Unique constraint"; }

  // A view's edits on Informix are its INSTEAD OF triggers: the user's rights on the view.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    return view_edit_rights_of_triggers(user, view);
  }

  // Informix's answers where the back-ends' differ.
  // The shapes' transfer form carries every dimension they have: the request changes
  // nothing, for any column; a reference set on a query's shape column is a filter of the
  // fetched shapes.
  int32_t shape_dimension_of_other_column() const override { return 0; }
  bool coordref_is_a_filter() const override { return true; }

  int32_t own_answer(const std::string& request, int32_t shared) const override {
    static const std::map<std::string, int32_t> answers = {
        // A query's shape values come as the export returns them: the srid third.
        {"place of the SRID among a query's shape values", 2},
        // The serial restarts past the column's largest value: a text column's, read as a
        // number, is a DBMS failure; a plain integer column is made a serial key.
        {"identity kept in step on a text column", QO_DB_IO_ERROR},
        {"identity kept in step on a column the DBMS does not number", 0},
        // A layer's table without its shape column has it added (its count of the shapes
        // there refused with S0022): the history table's layer is made too.
        {"layer made over a history table without its shape column", 0},
        // The server asks no owner of a table apart from its name on this DBMS.
        {"owner of a table named apart from its name", 0},
        // Informix's delete answers success when its condition matched no row (no current
        // version, on a table archived in place).
        {"delete by a condition that matches no row", 0},
        // The in-place enable takes the moment it is asked for: moment 0 is none, refused
        // before anything is made.
        {"in-place archive enable at moment 0", QO_INVALID_PARAM_VALUE},
        // Informix keeps a raster column's rasters in its side tables only: a column asked
        // to keep them in ST_Raster values is not available.
        {"raster column kept in ST_Raster values", QO_OPERATION_NOT_AVAILABLE},
        // The administrator is a DBA of the database, which holds every right on every
        // table.
        {"an exclusive table lock of the administrator who may only read the table", 0},
        // Informix builds no index anew: the rebuild is not supported, whatever it names.
        {"index rebuild of a registered table", QO_FUNCTION_NOT_SUPPORTED},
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
        // The XML column create refuses a column of the DBMS's type as well: Informix has
        // none, and keeps every column's documents in the engine's document tables.
        {"XML column of the DBMS's type", QO_INVALID_COLUMN_TYPE},
        // A registration's id table is drawn from through its owner's routine, which runs
        // with its owner's rights: a user who may edit the table draws its ids too.
        {"row ids of another user's table", 0},
        // An XPath search's column is looked up by its table's registration before the
        // table is matched with the query's: a table that is neither has no XML column.
        {"XML search: a property of a table outside the query", QO_NOT_XML_COLUMN},
        {"XPath search: a table outside the query", QO_NOT_XML_COLUMN},
        // The document-id subquery takes no group inside a predicate and no AND between
        // steps: those documents come from log files, where a text compared with "=" is
        // the tag's whole value.
        {"XPath search: a group in a predicate read by a subquery", 0},
        {"XPath search: an AND between steps read by a subquery", 0},
        // SELECT stays while the grantee holds UPDATE, INSERT or DELETE on the table: a
        // revoke of SELECT alone leaves nothing to revoke (the CLI family's revoke).
        {"revoke of SELECT while the grantee holds another right", QO_NOTHING_TO_REVOKE},
        // ST_Geometry holds 64-bit coordinates only: a layer asked at basic precision is
        // made high.
        {"layer of the DBMS's type asked at basic precision made at high precision", 1},
        // A nullable column is added without a default: its rows hold NULL.
        {"rows given the nil id by a new nullable global-id column", 0},
        // Informix reads no invalid shapes apart: the mode's request answers 0, as its
        // family's does.
        {"invalid-shape mode kept by the stream", 0},
        // Informix migrates no layer storage, whatever the keyword, nor attribute storage.
        {"storage migration without a keyword", QO_FUNCTION_NOT_SUPPORTED},
        {"attribute binary storage migration", QO_FUNCTION_NOT_SUPPORTED},
        // The binary conversions are served and find nothing to convert.
        {"binary conversion of a layer in the DBMS's type", 0},
        {"binary conversion of a table without binary columns", 0},
    };
    const auto it = answers.find(request);
    return it == answers.end() ? shared : it->second;
  }
  // Informix's layers keep no storage of geometry attributes: an alter that asks for it
  // adds no column.
  // A user's catalogue of log files is the table <user>_vyr_logfiles of the database.
  std::string log_files_of(const std::string& user) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT COUNT(*) FROM vyr:" + vyr::testing::lower_text(user) + "_vyr_logfiles", user);
  }
  // Informix's catalogue keeps a VARCHAR's longest length in the low byte of collength
  // (its reserved length in the high byte).
  std::string text_column_size(const std::string& owner, const std::string& table, const std::string& column) override {
    if (!modelled_) return "ERROR: no case on the model";
    return on_model_.sql("SELECT MOD(c.collength, 256) FROM informix.syscolumns c, informix.systables t WHERE "
                         "c.tabid = t.tabid AND t.owner = '" + vyr::testing::lower_text(owner) + "' AND t.tabname = '" +
                             vyr::testing::lower_text(table) + "' AND c.colname = '" +
                             vyr::testing::lower_text(column) + "'",
                         admin_user());
  }
  // Informix's layers use the DBMS's R-tree index and keep no grid sizes: every layer
  // row reads as the R-tree's kind (-2), whatever a client gave.
  std::string layers_of_first_grid_size(const std::string& table, double size) override {
    if (!modelled_) return "ERROR: no case on the model";
    if (size != -2) return "0";
    return std::to_string(
        on_model_.count_rows("vyr.layers", "table_name = '" + vyr::testing::lower_text(table) + "'", admin_user()));
  }
  // Informix has no coordinate-systems table of the engine's: a system is the spatial
  // references' authority and code, or their text for one the engine cannot name.
  std::string coordinate_systems_of_code(int32_t code) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string definition = vyr::testing::coordsys_definition(code);
    if (definition.empty()) return "ERROR: the engine knows no system " + std::to_string(code);
    return std::to_string(on_model_.count_rows(
        "vyr.spatial_references", "auth_srid = " + std::to_string(code) + " OR srtext = " + vyr::testing::text_literal(definition),
        admin_user()));
  }
  // The authority the layer's spatial reference names, and whether its text is the
  // engine's definition of the system (Informix holds no definition of its own).
  std::string coordinate_system_origin(int32_t code, const std::string& table) override {
    if (!modelled_) return "ERROR: no case on the model";
    const std::string definition = vyr::testing::coordsys_definition(code);
    if (definition.empty()) return "ERROR: the engine knows no system " + std::to_string(code);
    return on_model_.sql("SELECT COALESCE(r.auth_name, '') || ' ' || CASE WHEN RTRIM(r.srtext) = " +
                             vyr::testing::text_literal(definition) +
                             " THEN 'true' ELSE 'false' END FROM vyr.layers l, vyr.spatial_references r WHERE "
                             "l.table_name = '" + vyr::testing::lower_text(table) + "' AND r.srid = l.srid",
                         admin_user());
  }
  // An ST_Geometry column declares no system: a layer made without one is made in the
  // back-end's default system.
  bool layer_takes_column_system() const override { return false; }
  std::string geometry_attribute_column() const override { return ""; }
  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return kDatabase; }
  // Informix's inserts run row by row, and a refused row's statement alone is undone: the
  // rows before it stay for the user's commit.
  RefusedRowRules refused_row_rules() const override { return {.late_failure_rolls_back = false}; }
  // -530 names the check by its owner and name (an unnamed one c<tabid>_<constrid>), not
  // the row nor the table.
  std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string&, const std::string&,
                                               int64_t, const std::string&) const override {
    return {"Check constraint (" + owner + ".c", ") failed."};
  }
  // Rows go one at a time: a refused row goes alone.
  BatchRefusals batch_refusals() const override {
    return {.strict_columns = "objectid integer PRIMARY KEY, descr varchar(40), shape geometry"};
  }
  std::string narrow_text_sql(int32_t width) const override {
    return "ALTER TABLE editor1.strict MODIFY (descr varchar(" + std::to_string(width) + "))";
  }
  // A duplicate key is -268, which names the key's constraint by its owner; a database
  // without ANSI mode cuts a text too wide for its column, and the model takes an area
  // in the column of points as the spatial type's column of any shape does.
  std::string batch_refusal_mark(BatchFault fault, int64_t) const override {
    return fault == BatchFault::kDuplicateId ? "Unique constraint (editor1." : "";
  }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  // The model keeps no locks of its own (its LOCK TABLE is a session's setting): a lock
  // lives in a session, and there is none while the driver holds no connection open;
  // else Informix refuses the lock (-289, the build's lock conflict).
  std::string lock_table_at_once(const std::string&, const std::string& table) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    const std::size_t dot = table.find_last_of(".:");
    const std::string bare = dot == std::string::npos ? table : table.substr(dot + 1);
    return vyr::testing::ModelBed::lock_table_at_once(scripted_ifx(), "-289 Cannot lock table (" + bare + ").");
  }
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

// An aggregate is typed at prepare, before its markers have values: a count as an
// integer, a minimum or maximum as its column even where the markers, NULL at prepare,
// filter every row out.
TEST_F(IfxModel, AggregatesOfAStatementWithMarkersAreTypedAtPrepare) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.wells (id integer, depth float, name varchar(20)); INSERT INTO "
                       "editor1.wells VALUES (1, 2.5, 'Ash')",
                       "editor1"),
            "");
  struct Case {
    const char* sql;
    int sql_type;  // of the first column
  } cases[] = {
      {"select  max (id), count(*) from editor1.wells where id > ?", SQL_INTEGER},
      {"select  min (w.depth) from editor1.wells w where w.id IN (SELECT id FROM editor1.wells WHERE id = ?)",
       SQL_DOUBLE},
      {"select  MAX ( name ) from editor1.wells where name = ?", SQL_VARCHAR},
      {"select count(*) from editor1.wells where id = ?", SQL_INTEGER},
  };
  for (const Case& k : cases) {
    const ScriptedAnswer a = model_.prepare(k.sql);
    ASSERT_TRUE(a.known) << k.sql << ": " << a.why;
    ASSERT_FALSE(a.columns.empty()) << k.sql;
    EXPECT_EQ(a.columns[0].sql_type, k.sql_type) << k.sql;
  }
  const ScriptedAnswer a = model_.prepare("select  max (id), count(*) from editor1.wells where id > ?");
  ASSERT_EQ(a.columns.size(), 2u);
  EXPECT_EQ(a.columns[0].name, "(max)") << "the column takes Informix's name of an unnamed aggregate";
  EXPECT_EQ(a.columns[1].sql_type, SQL_INTEGER);
}

// The DBTUNE and server-configuration routines answer their codes: an insert of a row
// that stands answers -100 and changes nothing, its update then goes in; a delete of a
// keyword without rows answers -21002, one without a parameter name takes every
// parameter of the keyword.
TEST_F(IfxModel, ConfigurationRoutinesAnswerTheirCodes) {
  const char* insert_config = "{ call vyr:vyr.insert_server_config (?,?,?) }";
  const char* update_config = "{ call vyr:vyr.update_server_config (?,?,?) }";
  const char* stored = "SELECT num_prop_value FROM vyr.server_config WHERE prop_name = 'MAXBLOBSIZE'";
  ASSERT_EQ(one(insert_config, "vyr", {"MAXBLOBSIZE", nullptr, "5"}), "0");
  EXPECT_EQ(one(insert_config, "vyr", {"MAXBLOBSIZE", nullptr, "7"}), "-100");
  EXPECT_EQ(one(stored, "vyr"), "5");
  EXPECT_EQ(one(update_config, "vyr", {"MAXBLOBSIZE", nullptr, "7"}), "0");
  EXPECT_EQ(one(stored, "vyr"), "7");

  const char* insert_dbtune = "{call vyr:vyr.insert_dbtune (?,?,?)}";
  const char* delete_dbtune = "{call vyr:vyr.delete_dbtune (?,?)}";
  const char* count = "SELECT COUNT(*) FROM vyr.dbtune WHERE keyword = 'ROADS'";
  EXPECT_EQ(one(insert_dbtune, "vyr", {"ROADS", "B_STORAGE", "IN dbs1"}), "0");
  EXPECT_EQ(one(insert_dbtune, "vyr", {"ROADS", "UI_TEXT", "roads"}), "0");
  EXPECT_EQ(one(count, "vyr"), "2");
  EXPECT_EQ(one(delete_dbtune, "vyr", {"ROADS", "B_STORAGE"}), "0");
  EXPECT_EQ(one(count, "vyr"), "1");
  EXPECT_EQ(one(delete_dbtune, "vyr", {"ROADS", nullptr}), "0");
  EXPECT_EQ(one(count, "vyr"), "0");
  EXPECT_EQ(one(delete_dbtune, "vyr", {"ROADS", nullptr}), "-21002");
}

// A log file's set-delete function, once made, keeps one row of each row id of the
// log file it is called with (the rows of other log files stay); a second create answers
// -673, a drop of one not made -674.
TEST_F(IfxModel, ALogFilesSetDeleteFunctionKeepsOneRowOfEachId) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.editor1_vyr_logfile_data (logfile_data_id integer, vyr_row_id integer); "
                       "INSERT INTO editor1.editor1_vyr_logfile_data VALUES (1, 5), (1, 5), (1, 6), (2, 5), (2, 5)",
                       "editor1"),
            "");
  const std::string create =
      "CREATE FUNCTION vyr:editor1_vyr_logfile_data_setdelete( updated_id integer) RETURNING integer; FOREACH "
      "delete_cursor FOR SELECT LF1_.vyr_row_id INTO row_id FROM vyr:editor1_vyr_logfile_data LF1_ WHERE "
      "LF1_.logfile_data_id = updated_id AND LF1_.rowid > (select MIN(LF2_.rowid) from vyr:editor1_vyr_logfile_data "
      "LF2_ where LF2_.logfile_data_id = updated_id AND LF2_.vyr_row_id = LF1_.vyr_row_id) DELETE FROM "
      "vyr:editor1_vyr_logfile_data WHERE CURRENT OF delete_cursor; END FOREACH; END FUNCTION;";
  EXPECT_EQ(one(create, "editor1"), "");
  EXPECT_EQ(one(create, "editor1"), "ERROR -673");
  EXPECT_EQ(one("{call vyr:editor1_vyr_logfile_data_setdelete(?)}", "editor1", {"1"}), "0");
  const char* count = "SELECT COUNT(*) FROM editor1.editor1_vyr_logfile_data WHERE logfile_data_id = ?";
  EXPECT_EQ(one(count, "editor1", {"1"}), "2");
  EXPECT_EQ(one(count, "editor1", {"2"}), "2") << "another log file's rows stay";
  EXPECT_EQ(one("DROP FUNCTION vyr:editor1_vyr_logfile_data_setdelete(integer)", "editor1"), "");
  EXPECT_EQ(one("DROP FUNCTION vyr:editor1_vyr_logfile_data_setdelete(integer)", "editor1"), "ERROR -674");
}

// A user's new table is open to PUBLIC, as Informix grants it to PUBLIC: another user
// reads and writes it until a revoke from PUBLIC takes back what it names (that and no
// more), after which a right comes by grant alone; the owner and the administrator keep
// theirs.
TEST_F(IfxModel, PublicHoldsANewTablesRightsUntilARevokeTakesThemBack) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.plots (id integer); INSERT INTO editor1.plots VALUES (1); "
                       "CREATE TABLE editor1.marks (id integer); INSERT INTO editor1.marks VALUES (1)",
                       "editor1"),
            "");
  struct Step {
    const char* sql;
    const char* user;
    const char* answer;
  } steps[] = {
      {"SELECT COUNT(*) FROM vyr:editor1.plots", "editor2", "1"},
      {"INSERT INTO editor1.plots VALUES (2)", "editor2", ""},
      {"REVOKE ALL ON vyr:editor1.plots FROM PUBLIC", "editor1", ""},
      {"SELECT COUNT(*) FROM vyr:editor1.plots", "editor2", "ERROR -272"},
      {"INSERT INTO editor1.plots VALUES (3)", "editor2", "ERROR -275"},
      {"UPDATE editor1.plots SET id = 4", "editor2", "ERROR -273"},
      {"DELETE FROM editor1.plots", "editor2", "ERROR -274"},
      {"SELECT COUNT(*) FROM vyr:editor1.plots", "editor1", "2"},
      {"SELECT COUNT(*) FROM vyr:editor1.plots", "vyr", "2"},
      {"GRANT SELECT ON editor1.plots TO editor2", "editor1", ""},
      {"SELECT COUNT(*) FROM vyr:editor1.plots", "editor2", "2"},
      {"DELETE FROM editor1.plots", "editor2", "ERROR -274"},
      // A revoke of one right from PUBLIC leaves it the others.
      {"REVOKE SELECT ON marks FROM PUBLIC", "editor1", ""},
      {"SELECT COUNT(*) FROM editor1.marks", "editor2", "ERROR -272"},
      {"INSERT INTO editor1.marks VALUES (2)", "editor2", ""},
      {"REVOKE ALL ON marks FROM PUBLIC", "editor1", ""},
      {"INSERT INTO editor1.marks VALUES (3)", "editor2", "ERROR -275"},
  };
  for (const Step& s : steps) EXPECT_EQ(one(s.sql, s.user), s.answer) << s.user << ": " << s.sql;
}

// The bed's PostgreSQL shape texts are shapes of the spatial type, in the extension's own
// system 4326; a view named without its owner is the user's, who holds every right on it;
// a column's characters by position and PostgreSQL's list of views read as Informix's.
TEST_F(IfxModel, ShapeTextsViewsAndCharacterRangesReadAsInformixKeepsThem) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.roads (objectid integer, shape geometry(Polygon, 4326)); "
                       "INSERT INTO editor1.roads VALUES (1, 'SRID=4326;POLYGON((1 1, 5 1, 5 5, 1 1))')",
                       "editor1"),
            "");
  struct Case {
    const char* sql;
    const char* user;
    const char* value;
  } cases[] = {
      {"SELECT QO_VyrEntity(shape) FROM editor1.roads", "editor1", "8"},
      {"SELECT ST_SRID(shape) FROM editor1.roads", "editor1", "4326"},
      {"SELECT QO_Xmax(shape) FROM editor1.roads", "editor1", "5"},
      {"SELECT auth_name || ' ' || xyunits FROM vyr:vyr.spatial_references WHERE srid = 4326", "vyr",
       "EPSG 1000000000.0"},
      {"CREATE VIEW roads_v (objectid) AS SELECT objectid FROM editor1.roads", "editor1", ""},
      {"SELECT COUNT(*) FROM editor1.roads_v", "editor1", "1"},
      {"SELECT count(*) FROM pg_views WHERE schemaname = 'editor1' AND viewname = 'roads_v'", "vyr", "1"},
      {"SELECT au.tabauth[1,5] FROM informix.systabauth au, informix.systables t WHERE au.tabid = t.tabid AND "
       "t.tabname = 'roads_v' AND au.grantee = 'editor1'",
       "vyr", "SU-ID"},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.sql, c.user), c.value) << c.sql;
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
  // Another session's row under an id: the start is refused and the row stays.
  ASSERT_EQ(one("INSERT INTO vyr:vyr.process_information (vyr_id, spid, server_id, start_time, rcount, wcount, "
                "opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, "
                "nodename, xdr_needed) VALUES (9, 1, 4300, CURRENT, 0, 0, 0, 0, 0, 0, 0, 0, 'editor2', 'Y', 'Linux', "
                "'node', 'N')",
                "vyr"),
            "");
  EXPECT_EQ(one("{call vyr.insert_pinfo (?,?,?,?,?,?)}", "editor1", {"9", "4400", "Y", "Linux", "node", "N"}),
            "ERROR -268")
      << "another session's row under the id";
  EXPECT_EQ(one("SELECT owner || ':' || server_id FROM vyr:vyr.process_information WHERE vyr_id = 9", "vyr"),
            "editor2:4300");
  ASSERT_EQ(one("DELETE FROM vyr:vyr.process_information WHERE vyr_id = 9", "vyr"), "");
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

// What the stream's edits of a user's table meet on the model as on Informix: the key
// and unique indexes in sysindexes and sysconstraints, an unaliased expression named as
// Informix names it, a refused check or duplicate key in Informix's words, a long value
// kept as a smart large object its column points at, TRUNCATE, and a shape a client's
// text selects in the spatial type's binary form.
TEST_F(IfxModel, UserTablesKeysRefusalsLongValuesAndShapesReadAsInformixKeepsThem) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.plain (code integer PRIMARY KEY, descr varchar(20) CHECK (descr <> "
                       "'bad'), tag integer, doc blob, shape ST_Point); CREATE UNIQUE INDEX editor1.plain_tag ON "
                       "plain (tag); INSERT INTO editor1.plain (code, tag, shape) VALUES (1, 5, "
                       "ST_GeomFromText('POINT (10 20)', 4326))",
                       "editor1"),
            "");
  const std::string tabid = one("SELECT tabid FROM informix.systables WHERE tabname = 'plain'", "editor1");
  const struct {
    std::string sql, value;
  } cases[] = {
      {"SELECT sc.colname FROM informix.systables st, informix.sysconstraints so, informix.sysindexes si, "
       "informix.syscolumns sc WHERE st.owner = 'editor1' AND st.tabname = 'plain' AND so.tabid = st.tabid AND "
       "so.constrtype = 'P' AND si.idxname = so.idxname AND sc.tabid = st.tabid AND sc.colno = ABS(si.part1)",
       "code"},
      {"SELECT si.idxname || '/' || si.part1 || '/' || si.part2 FROM informix.sysindexes si WHERE si.tabid = " +
           tabid + " AND si.idxname NOT IN (SELECT idxname FROM informix.sysconstraints)",
       "plain_tag/3/0"},
  };
  for (const auto& k : cases) EXPECT_EQ(one(k.sql, "editor1"), k.value) << k.sql;
  const ScriptedAnswer counted = model_.prepare("SELECT count(*), count(code), sum(tag), code + 1, code FROM plain");
  std::string names;
  for (const auto& c : counted.columns) names += c.name + ",";
  EXPECT_EQ(names, "(count(*)),(count),(sum),(expression),code,");

  const ScriptedAnswer check = model_.execute("INSERT INTO editor1.plain (code, descr) VALUES (2, 'bad')", {}, "editor1");
  EXPECT_EQ(check.native, -530);
  EXPECT_EQ(check.message, "Check constraint (editor1.c" + tabid + "_1) failed.");
  const ScriptedAnswer duplicate = model_.execute("INSERT INTO plain (code) VALUES (1)", {}, "editor1");
  EXPECT_EQ(duplicate.native, -268);
  EXPECT_EQ(duplicate.message.rfind("Unique constraint (editor1.u" + tabid + "_1) violated.", 0), 0u)
      << duplicate.message;

  // A long value: its object made and written over a descriptor, the row taking its
  // pointer, the object read back whole through a new descriptor.
  const auto call = [&](const char* sql, std::vector<ScriptedValue> v) { return model_.execute(sql, v, "editor1"); };
  const ScriptedAnswer made = call("{call ifx_lo_create(?, ?, ?, ?)}", values({"spec", "8", "", ""}));
  ASSERT_TRUE(made.known && !made.fails) << made.message;
  const std::string pointer = made.outputs.at(3), written = made.outputs.at(4);
  EXPECT_EQ(pointer.size(), 8u) << "the driver's pointer size";
  EXPECT_FALSE(call("{call ifx_lo_write(?, ?)}", values({written.c_str(), "long value"})).fails);
  EXPECT_FALSE(call("{call ifx_lo_close(?)}", values({written.c_str()})).fails);
  std::vector<ScriptedValue> row = values({pointer.c_str()});
  row[0].c_type = SQL_C_BINARY;
  ASSERT_FALSE(call("UPDATE plain SET doc = ? WHERE code = 1", row).fails);
  const ScriptedAnswer opened =
      call("{? = call  ifx_lo_open(?, ?)}", {values({""})[0], row[0], values({"4"})[0]});
  const std::string fd = opened.outputs.at(1);
  const std::string status = call("{call ifx_lo_stat(?, ?)}", values({fd.c_str(), ""})).outputs.at(2);
  EXPECT_EQ(call("{call ifx_lo_stat_size(?, ?)}", values({status.c_str(), ""})).outputs.at(2), "10");
  EXPECT_EQ(call("{call ifx_lo_read(?, ?)}", values({fd.c_str(), ""})).outputs.at(2), "long value");
  EXPECT_TRUE(call("{call ifx_lo_read(?, ?)}", values({"99", ""})).fails) << "a descriptor not open";
  EXPECT_EQ(one("SELECT hex(" + ifxbed::smart_lo_data("doc") + ") FROM plain WHERE code = 1", "editor1"),
            "6C6F6E672076616C7565");

  // The shape selected itself: the header (flags 0, srid, one point in one part, 16
  // bytes more), then the transfer form QO_AsVyr hands out.
  const ScriptedAnswer raw = model_.execute("SELECT shape, QO_AsVyr(shape) FROM plain WHERE code = 1", {}, "editor1");
  ASSERT_EQ(raw.rows.size(), 1u);
  const std::string& binary = raw.rows[0][0];
  ASSERT_EQ(binary.size(), 32 + raw.rows[0][1].size());
  int32_t header[4] = {};
  std::memcpy(header, binary.data(), sizeof header);
  EXPECT_EQ(header[0], 0);
  EXPECT_EQ(header[1], 4326);
  EXPECT_EQ(header[2], 1);
  EXPECT_EQ(header[3], 1);
  EXPECT_EQ(binary.substr(32), raw.rows[0][1]);

  ASSERT_EQ(one("TRUNCATE TABLE editor1.plain", "editor1"), "");
  EXPECT_EQ(one("SELECT count(*) FROM plain", "editor1"), "0");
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
  const std::string rights =
      "SELECT tabauth FROM informix.systabauth a, informix.systables t WHERE a.tabid = t.tabid AND t.tabname = 'lots' "
      "AND grantee = ";
  EXPECT_EQ(one(rights + "'editor2'", "vyr"), "Su--d---");
  EXPECT_EQ(one(rights + "'editor1'", "vyr"), "SU-IDXAR") << "the owner's letters where each right keeps its place";
  EXPECT_EQ(model_.run("REVOKE DELETE ON editor1.lots FROM editor2", "editor1"), "");
  EXPECT_EQ(one(rights + "'editor2'", "vyr"), "Su------");
}

}  // namespace
namespace vyr::informix::server_bed {
TEST_F(IfxModel, TmpTrunc) {
  auto a = model_.prepare("{ call vyr:vyr.truncate_dbtune( ) }");
  std::printf("TMP known=%d cols=%zu why=%s\n", a.known, a.columns.size(), a.why.c_str());
  a = model_.prepare("{call vyr:vyr.truncate_dbtune()}");
  std::printf("TMP known=%d cols=%zu why=%s\n", a.known, a.columns.size(), a.why.c_str());
}
}
