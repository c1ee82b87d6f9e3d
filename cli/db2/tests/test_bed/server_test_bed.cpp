// The server suite's test bed on DB2, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up, requests and end through the
// driver, each text read by the DB2 grammar; a case on the model (test_bed/db2_model.h)
// has the statements its script does not hold answered from the model's tables, which
// the case's own plain SQL makes; a case it does neither for is a gap.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "test_bed/db2_model.h"

#include "vyr/testing/model_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::db2::server_bed {

using Script = std::function<void(vyr::odbc::ScriptedOdbc&)>;

// A procedure of the shared state on the autonomous connection: its inputs, its code
// and message, code 0.
void call(vyr::odbc::ScriptedOdbc& odbc, const char* sql, std::vector<std::string> inputs) {
  odbc.expect(sql);
  inputs.push_back("<out>");
  inputs.push_back("<out>");
  odbc.binds(inputs);
  const int n = int(inputs.size());
  odbc.output(n - 1, "0");
  odbc.output(n, "");
}

// The owner's catalogue rows of log files the condition selects: none.
void catalogue_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& owner, const std::string& condition) {
  odbc.expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
               "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB." + owner +
               ".VYR_LOGFILES WHERE " + condition)
                  .c_str());
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"}) {
    const std::string name = c;
    const bool number = name.find("_ID") != std::string::npos || name == "FLAGS" || name == "SESSION_TAG";
    odbc.column(c, number ? SQL_INTEGER : SQL_VARCHAR, 64, 0, true);
  }
}

// What every server's statements find, however often asked: the instance open (1), the
// settings the engine's tables hold, no layers.
void script_standing(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.standing("SELECT num_prop_value FROM  GISDB.VYR.SERVER_CONFIG WHERE prop_name = 'STATUS'");
  odbc.column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
  odbc.row({"1"});
  db2test::script_server_config(odbc);
}

// A direct-connect server's start-up as `user` (as DB2 names it), connection `id`: the
// open, the installed release, its connection id from the sequence and its process row,
// and the log files' start, which finds no temporary log file of a connection gone.
void script_start_up(vyr::odbc::ScriptedOdbc& odbc, const char* user = "VYR", int id = 7) {
  db2test::script_open(odbc, user);
  db2test::expect_release_row(odbc, "103006");
  const std::string vyr_id = std::to_string(id);
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({vyr_id.c_str()});
  const std::string pid = std::to_string(::getpid());
  call(odbc, " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {vyr_id, pid, "Y", "Linux", "localhost", "Y"});
  odbc.expect(
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM GISDB.VYR.PROCESS_INFORMATION WHERE "
      "vyr_id = ?");
  odbc.binds({vyr_id});
  const char* names[] = {"VYR_ID",   "SERVER_ID",  "START_TIME", "RCOUNT",    "WCOUNT",    "OPCOUNT",
                         "NUMLOCKS", "FB_PARTIAL", "FB_COUNT",   "FB_FCOUNT", "FB_KBYTES", "OWNER",
                         "DIRECT_CONNECT", "SYSNAME", "NODENAME", "XDR_NEEDED"};
  for (int i = 0; i < 16; ++i)
    odbc.column(names[i], i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? SQL_VARCHAR : SQL_INTEGER, i >= 11 ? 256 : 10, 0,
                false);
  odbc.row({vyr_id.c_str(), pid.c_str(), "2027-01-02 05:00:00.000000", "0", "0", "0", "0", "0", "0", "0", "0", user,
            "Y", "Linux", "localhost", "N"});
  catalogue_rows(odbc, user, " SYSFUN.MOD(flags,2) = 0");
}

// The server's end: its temporary log files (none), its locks and its process row.
void script_end(vyr::odbc::ScriptedOdbc& odbc, const char* user = "VYR", int id = 7) {
  const std::string vyr_id = std::to_string(id);
  catalogue_rows(odbc, user, " session_tag = " + vyr_id + " AND SYSFUN.MOD(flags,2) = 0");
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "})
    call(odbc, sql, {vyr_id});
}


// Values of the engine's tables as the statements the driver has seen leave them: each
// write the script answers takes effect once its statement reached the driver, so the
// bed reads what the server sent, not what the script meant it to send.
class KeptValues {
 public:
  void reset(std::map<std::string, std::string> base) {
    base_ = std::move(base);
    steps_.clear();
    scripted_.clear();
    kept_ = true;
  }
  // A case that keeps none of these values: the bed cannot tell them.
  void clear() {
    reset({});
    kept_ = false;
  }
  bool kept() const { return kept_; }
  // The n-th scripting of `sql` sets `name` to `value` (erases it when `erase`).
  void on(const std::string& sql, const std::string& name, const std::string& value, bool erase = false) {
    steps_.push_back(Step{sql, ++scripted_[sql], name, value, erase});
  }
  std::map<std::string, std::string> now(const std::string& statements) const {
    std::map<std::string, int> seen;
    std::istringstream in(statements);
    for (std::string line; std::getline(in, line);) ++seen[line];
    std::map<std::string, std::string> values = base_;
    for (const Step& s : steps_) {
      if (seen[s.sql] < s.occurrence) continue;
      if (s.erase)
        values.erase(s.name);
      else
        values[s.name] = s.value;
    }
    return values;
  }

 private:
  struct Step {
    std::string sql;
    int occurrence;
    std::string name, value;
    bool erase;
  };
  std::map<std::string, std::string> base_;
  bool kept_ = false;
  std::vector<Step> steps_;
  std::map<std::string, int> scripted_;
};

// The spatial references by srid, as the case's statements leave them.
KeptValues& kept_refs() {
  static KeptValues kept;
  return kept;
}

constexpr const char* kSrefFind =
    " SELECT sr.srs_id  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra  ON sr.srs_id = sra.srs_id  WHERE ( sr.srs_id < 2000000000 OR sr.srs_id > "
    "2000001000 )  AND ABS( X_OFFSET - ? ) <= ABS( X_OFFSET / POWER(10.0,15) )  AND ABS( Y_OFFSET - ? ) <= ABS( "
    "Y_OFFSET / POWER(10.0,15) )  AND ABS( X_SCALE  - ? ) <= ABS( X_SCALE  / POWER(10.0,15) )  AND ABS( Z_OFFSET - "
    "? ) <= ABS( Z_OFFSET / POWER(10.0,15) )  AND ABS( Z_SCALE  - ? ) <= ABS( Z_SCALE  / POWER(10.0,15) )  AND ABS( "
    "M_OFFSET - ? ) <= ABS( M_OFFSET / POWER(10.0,15) )  AND ABS( M_SCALE  - ? ) <= ABS( M_SCALE  / POWER(10.0,15) ) "
    " AND definition = ?  AND ( object_flags = ? OR object_flags IS NULL )  AND COALESCE(xycluster_tol,0.0) = ?  AND "
    "COALESCE(zcluster_tol,0.0) = ?  AND COALESCE(mcluster_tol,0.0) = ?";
constexpr const char* kSrefList =
    "SELECT  sr.srs_id srid, sr.description description, sr.organization auth_name, sr.organization_coordsys_id "
    "auth_srid, sr.x_offset falsex, sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
    "sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, sra.object_flags, sra.xycluster_tol, "
    "sra.zcluster_tol, sra.mcluster_tol FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra ON sr.srs_id = sra.srs_id ";
// The locators by name and owner ("EDITOR1.STREETS"), as the case's statements leave them.
KeptValues& kept_locators() {
  static KeptValues kept;
  return kept;
}

// The reference rows of a list (kSrefList, optionally of one srid): the srids given
// with the case's reference's values, the Spatial Extender's unknown definition and no
// auxiliary values but the flags'.
void script_sref_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& where, const std::string& srid,
                      const std::vector<std::string>& srids) {
  odbc.expect((std::string(kSrefList) + where).c_str());
  if (!srid.empty()) odbc.binds({srid});
  odbc.column("SRID", SQL_INTEGER, 10, 0, false);
  odbc.column("DESCRIPTION", SQL_VARCHAR, 256, 0, true);
  odbc.column("AUTH_NAME", SQL_VARCHAR, 128, 0, true);
  odbc.column("AUTH_SRID", SQL_INTEGER, 10, 0, true);
  for (const char* d : {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS"})
    odbc.column(d, SQL_DOUBLE, 15, 0, false);
  odbc.column("SRTEXT", SQL_VARCHAR, 2048, 0, false);
  odbc.column("OBJECT_FLAGS", SQL_INTEGER, 10, 0, true);
  for (const char* d : {"XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"}) odbc.column(d, SQL_DOUBLE, 15, 0, true);
  for (const std::string& id : srids)
    odbc.row({id.c_str(), "e2e grid", nullptr, nullptr, "-1000", "-1000", "1000", "0", "1", "0", "1", "UNKNOWN", "0",
              "0", "0", "0"});
}

// A call of one of the Spatial Extender's or the engine's procedures: its inputs, then
// its code and message.
void gse_call(vyr::odbc::ScriptedOdbc& odbc, const char* sql, std::vector<std::string> inputs, const char* code) {
  inputs.push_back("<out>");
  inputs.push_back("<out>");
  odbc.expect(sql);
  odbc.binds(inputs);
  odbc.output(int(inputs.size()) - 1, code);
  odbc.output(int(inputs.size()), "");
}

// The search for a reference equal to the case's: the srid found, or none.
void script_sref_find(vyr::odbc::ScriptedOdbc& odbc, const char* found) {
  odbc.expect(kSrefFind);
  odbc.binds({"-1000", "-1000", "1000", "0", "1", "0", "1", "UNKNOWN", "0", "0", "0", "0"});
  odbc.column("SRS_ID", SQL_INTEGER, 10, 0, false);
  if (found) odbc.row({found});
}

// The administrator makes a reference (srid 31, after the install's 30) and deletes it;
// editor1 lists and reads it, finds the equal one and may change nothing.
void script_spatial_references(vyr::odbc::ScriptedOdbc& odbc) {
  kept_refs().reset({{"30", "30"}});
  script_standing(odbc);
  script_start_up(odbc, "VYR", 7);
  script_start_up(odbc, "EDITOR1", 8);
  // The administrator's creation: no equal reference; a coordinate system made for the
  // unknown definition, the reference system after the highest, its auxiliary row. The
  // server checks before it asks for the creation, which searches again.
  script_sref_find(odbc, nullptr);
  script_sref_find(odbc, nullptr);
  odbc.expect("LOCK TABLE GISDB.VYR.SPATIAL_REFERENCE_AUX IN EXCLUSIVE MODE");
  odbc.expect("SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS WHERE definition = ?");
  odbc.binds({"UNKNOWN"});
  odbc.column("1", SQL_VARCHAR, 128, 0, true);
  odbc.expect("SELECT coordsys_name FROM GISDB.DB2GSE.ST_COORDINATE_SYSTEMS");
  odbc.column("1", SQL_VARCHAR, 128, 0, true);
  odbc.row({"GCS_WGS_1984"});
  odbc.row({"12"});
  gse_call(odbc, "call db2gse.ST_create_coordsys (?,?,?,?,?,?,?)", {"13", "UNKNOWN", "<null>", "<null>", "<null>"},
           "0");
  odbc.expect("SELECT MAX(SRS_ID) FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE SRS_ID < 1999999999");
  odbc.column("1", SQL_INTEGER, 10, 0, true);
  odbc.row({"30"});
  gse_call(odbc, "call db2gse.ST_create_srs (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
           {"31", "31", "-1000", "1000", "-1000", "1000", "0", "1", "0", "1", "13", ""}, "0");
  gse_call(odbc, "call VYR.vyr_insert_sref_ax (?,?,?,?,?,?,?) ", {"31", "0", "0", "0", "0"}, "0");
  kept_refs().on("call VYR.vyr_insert_sref_ax (?,?,?,?,?,?,?) ", "31", "31");
  // editor1 lists both, reads 31 and an srid that is not there.
  script_sref_rows(odbc, "", "", {"30", "31"});
  script_sref_rows(odbc, " WHERE sr.srs_id = ?", "31", {"31"});
  script_sref_rows(odbc, " WHERE sr.srs_id = ?", "987654", {});
  // editor1's equal reference is the stored one.
  script_sref_find(odbc, "31");
  // The administrator's deletion: the reference system, then its row.
  odbc.expect("SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
  odbc.binds({"31"});
  odbc.column("1", SQL_VARCHAR, 128, 0, true);
  odbc.row({"31"});
  gse_call(odbc, "call db2gse.ST_drop_srs (?,?,?)", {"31"}, "0");
  gse_call(odbc, "call VYR.vyr_delete_sref_ax (?,?,?) ", {"31"}, "0");
  kept_refs().on("call VYR.vyr_delete_sref_ax (?,?,?) ", "31", "", true);
  script_end(odbc, "EDITOR1", 8);
  script_end(odbc, "VYR", 7);
}

// The rows of locator 5 of editor1 ("streets") with its two properties of these
// values (none: no locator) read by the condition given, its values bound.
void script_locator_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& condition,
                         const std::vector<std::string>& binds, const std::vector<std::string>& values) {
  odbc.expect(("SELECT locator_id, name, owner, category, type, l.description, m.property, m.prop_value FROM "
               "GISDB.VYR.LOCATORS l LEFT OUTER JOIN GISDB.VYR.METADATA m ON l.name = m.object_name AND l.owner = "
               "m.object_owner AND m.object_type = 2 WHERE " + condition)
                  .c_str());
  if (!binds.empty()) odbc.binds(binds);
  odbc.column("LOCATOR_ID", SQL_INTEGER, 10, 0, false);
  for (const char* name : {"NAME", "OWNER", "CATEGORY"}) odbc.column(name, SQL_VARCHAR, 32, 0, false);
  odbc.column("TYPE", SQL_INTEGER, 10, 0, false);
  for (const char* name : {"DESCRIPTION", "PROPERTY", "PROP_VALUE"}) odbc.column(name, SQL_VARCHAR, 255, 0, true);
  if (values.empty()) return;
  odbc.row({"5", "streets", "EDITOR1", "Address", "0", nullptr, "zone", values[0].c_str()});
  odbc.row({"5", "streets", "EDITOR1", "Address", "0", nullptr, "side", values[1].c_str()});
}

// editor1 makes a locator with two properties, reads, lists, changes and deletes it;
// editor2 lists none of it and may change nothing.
void script_locators(vyr::odbc::ScriptedOdbc& odbc) {
  kept_locators().reset({});
  script_standing(odbc);
  script_start_up(odbc, "EDITOR1", 7);
  script_start_up(odbc, "EDITOR2", 8);
  auto next = [&](const char* sequence, const char* id) {
    odbc.expect(("SELECT NEXTVAL FOR VYR." + std::string(sequence) + " FROM SYSIBM.SYSDUMMY1").c_str());
    odbc.column("1", SQL_BIGINT, 19, 0, false);
    odbc.row({id});
  };
  // The insert: the locator's id and its properties' from their sequences.
  next("LOCATOR_ID_GENERATOR", "5");
  next("METADATA_ID_GENERATOR", "61");
  next("METADATA_ID_GENERATOR", "62");
  gse_call(odbc, "call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)", {"5", "streets", "Address", "0", "<null>", "EDITOR1"},
           "0");
  kept_locators().on("call VYR.vyr_insert_locator(?,?,?,?,?,?,?,?)", "EDITOR1.streets", "5");
  gse_call(odbc, "call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)",
           {"61", "streets", "<null>", "EDITOR1", "2", "VYR internal", "zone", "A", "<null>"}, "0");
  odbc.next_execution();
  odbc.binds({"62", "streets", "<null>", "EDITOR1", "2", "VYR internal", "side", "left", "<null>", "<out>", "<out>"});
  odbc.output(10, "0");
  odbc.output(11, "");
  // editor1 reads it by name and lists its own of the category.
  script_locator_rows(odbc, "name = ? AND owner = ? ORDER BY m.record_id", {"streets", "EDITOR1"}, {"A", "left"});
  script_locator_rows(odbc, "1 = 1 AND (owner = 'EDITOR1' AND (category = 'Address')) ORDER BY locator_id, m.record_id",
                      {}, {"A", "left"});
  // editor2's condition is held to his own rows: none.
  script_locator_rows(odbc, "1 = 1 AND (owner = 'EDITOR2' AND (1 = 1)) ORDER BY locator_id, m.record_id", {}, {});
  // The server reads the locator's owner before each change: editor2's change and
  // deletion stop there, editor1's change goes on.
  const char* by_id = "locator_id = ? ORDER BY m.record_id";
  for (int i = 0; i < 3; ++i) script_locator_rows(odbc, by_id, {"5"}, {"A", "left"});
  // editor1's change: the old properties go, the row changes, the new ones come.
  next("METADATA_ID_GENERATOR", "63");
  next("METADATA_ID_GENERATOR", "64");
  odbc.expect("SELECT record_id FROM GISDB.VYR.METADATA WHERE object_type = 2 AND object_name = (SELECT name FROM "
              "GISDB.VYR.LOCATORS WHERE locator_id = 5) AND object_owner = ?");
  odbc.binds({"EDITOR1"});
  odbc.column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  odbc.row({"61"});
  odbc.row({"62"});
  gse_call(odbc, "call VYR.vyr_delete_metadata (?,?,?,?,?,?,?,?,?,?,?,?)",
           {"61", "62", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "0");
  gse_call(odbc, "call VYR.vyr_update_locator(?,?,?,?,?,?,?)", {"5", "streets", "Address", "0", "<null>"}, "0");
  gse_call(odbc, "call VYR.vyr_insert_metadata (?,?,?,?,?,?,?,?,?,?,?)",
           {"63", "streets", "<null>", "EDITOR1", "2", "VYR internal", "zone", "B", "<null>"}, "0");
  odbc.next_execution();
  odbc.binds({"64", "streets", "<null>", "EDITOR1", "2", "VYR internal", "side", "right", "<null>", "<out>", "<out>"});
  odbc.output(10, "0");
  odbc.output(11, "");
  // editor1 reads it by id with its new values.
  script_locator_rows(odbc, by_id, {"5"}, {"B", "right"});
  // editor1's deletion: no table is marked with it; its properties go, then its row.
  script_locator_rows(odbc, by_id, {"5"}, {"B", "right"});
  odbc.expect(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM GISDB.VYR.TABLE_REGISTRY r WHERE EXISTS "
      "(SELECT * FROM GISDB.VYR.METADATA WHERE object_type = 1 AND class_name = 'VYR internal' AND property = "
      "'Locator ID' AND prop_value = ? AND object_name = r.table_name AND object_owner = r.owner AND object_database "
      "= r.database_name)");
  odbc.binds({"5"});
  odbc.column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
  for (const char* name : {"DATABASE_NAME", "TABLE_NAME", "OWNER"}) odbc.column(name, SQL_VARCHAR, 160, 0, false);
  odbc.expect(
      "SELECT record_id FROM GISDB.VYR.METADATA WHERE (object_type = 2 AND EXISTS (SELECT * FROM GISDB.VYR.LOCATORS "
      "WHERE locator_id = 5 AND object_name = name AND object_owner = owner)) OR (object_type = 1 AND class_name = "
      "'VYR internal' AND property = 'Locator ID' AND prop_value = ?)");
  odbc.binds({"5"});
  odbc.column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  odbc.row({"63"});
  odbc.row({"64"});
  gse_call(odbc, "call VYR.vyr_delete_metadata (?,?,?,?,?,?,?,?,?,?,?,?)",
           {"63", "64", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "0");
  gse_call(odbc, "call VYR.vyr_delete_locator(?,?,?)", {"5"}, "0");
  kept_locators().on("call VYR.vyr_delete_locator(?,?,?)", "EDITOR1.streets", "", true);
  script_end(odbc, "EDITOR2", 8);
  script_end(odbc, "EDITOR1", 7);
}


// The cases this bed cannot answer yet, each with why: they are skipped as not
// scripted (gaps, reported as such); a case neither here nor scripted fails. A case
// scripted already but reaching exports DB2 does not build yet waits here too.
const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      {"ServerLocksOnDb2.LayerLocksOfTwoClientsFollowTheMatrix",
       "the layer locks find their layer through the connection's layer cache, whose reads (the root's layer "
       "read and table-name split) are not built on DB2 yet"},
      {"ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession",
       "the request to cache every layer reads DB_registration_scan and DB_cache_all_layers, not built on DB2 "
       "yet (the rest of the sequence answers on the model)"},
      // A client's SQL text runs on DB2, but these cases read a spatial table the bed must make first.
      {"QueryOnDb2.SqlQueryDeliversALongValueInPieces", "the DB2 bed makes no spatial tables yet"},
      {"SqlQueryOnDb2.SpatialFilterSelectsTheRowsThatMeetTheSearchShape", "the DB2 bed makes no spatial tables yet"},
      {"SqlQueryOnDb2.MarkersOfTheClientsTextTakeEachExecutesValues", "the DB2 bed makes no spatial tables yet"},
      {"QueryOnDb2.LayerReadThroughTheServerEqualsPostgisForEveryFilter", "the DB2 bed makes no layers yet"},
      {"QueryOnDb2.EachRowCarriesItsFiltersResultsToTheClient", "the DB2 bed makes no layers yet"},
      {"TablesOnDb2.TableCreateInsideAUserTransactionIsRefused",
       "the case makes, describes and lists tables through the server, and the bed has no model of DB2's tables "
       "yet"},
      {"CatalogOnDb2.MetadataRowsOfARegisteredTable",
       "the case makes and registers a table through plain SQL, and the bed has no model of DB2's tables yet"},
      {"ServerLocksOnDb2.TwoClientsContendReleaseAndLeaveNothingHeld",
       "the case makes, grants and registers tables through plain SQL, and the bed has no model of DB2's tables "
       "yet"},
  };
  return gaps;
}

// The cases on the model: every statement of their servers is the model's to answer.
const std::set<std::string>& model_cases() {
  static const std::set<std::string> cases = {
      // editor1's server grants and revokes on its table, which its plain SQL made.
      "CatalogOnDb2.GrantAndRevokeOnAPlainTable",
      // editor1's stream runs a plug-in, which asks its own connection.
      "PluginOnDb2.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection",
      "PluginOnDb2.LibrariesOutsideTheInstallationOrIncompleteAreRefused",
      "PluginOnDb2.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient",
      // editor1's stream hands its rows, alone and buffered, to an insert plug-in.
      "PluginOnDb2.AnInsertPlugInTakesEachRowAloneAndInBuffers",
      // The road's connect: the sequence of a client's first requests, then its end.
      "ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession",
      // A thread whose client is lost in a user transaction ends as one whose client left.
      "ServerOnDb2.LostClientLeavesNoProcessRowNorTransaction",
      // The administrator and editor1 each start a server; both read the settings,
      // editor1's write is refused, the administrator's written and read by editor1.
      "ConfigOnDb2.ServerParametersAreSetByTheAdministratorAndReadByAll",
      // DBTUNE imported, listed, exported and changed by the administrator only.
      "ConfigOnDb2.DbtuneListImportExportAndChangesByTheAdministratorOnly",
  };
  return cases;
}

const std::map<std::string, Script>& scripts() {
  static const std::map<std::string, Script> table = {
      {"CatalogOnDb2.SpatialReferencesListedFetchedAndChangedByTheAdministrator", script_spatial_references},
      {"CatalogOnDb2.LocatorsOfTwoUsers", script_locators},
  };
  return table;
}

class Db2ServerBed final : public vyr::testing::ScriptedModelServerTestBed {
 public:
  explicit Db2ServerBed(const std::string& manifest_path)
      : ScriptedModelServerTestBed(manifest_path, db2bed::dialect()) {}

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // The model's engine tables are those the install's transcript makes.
    install_ = db2bed::install_steps(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script", why);
    return why->empty();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    // A named gap goes first: its script, if any, waits for the exports it names.
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    auto script = scripts().find(suite_case);
    modelled_ = model_cases().count(suite_case) > 0;
    if (script == scripts().end() && !modelled_) {
      *why = "the DB2 bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      modelled_ = false;
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    for (KeptValues* kept : {&kept_refs(), &kept_locators()}) kept->clear();
    if (modelled_) {
      if (std::string e = install(); !e.empty()) {
        modelled_ = false;
        *why = "the DB2 model: " + e;
        return CaseStart::kFailed;
      }
      // The DBMS's answers about itself, which no statement asks.
      odbc.info(SQL_DBMS_VER, "10.05.0007");
      odbc.info(SQL_DATABASE_NAME, "GISDB");
      odbc.model(&model_);
      return CaseStart::kReady;
    }
    script->second(odbc);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    *why = odbc.faults();
    odbc.model(nullptr);
    const bool modelled = modelled_;
    modelled_ = false;
    if (modelled)
      vyr::testing::ModelBed::report(odbc, why);
    else if (!why->empty())
      *why += "the statements sent:\n" + odbc.statements() + "the values bound:\n" + odbc.params_log();
    std::string grammar;
    if (!vyr::cli::testing::db2_grammar_accepts(odbc.statements(), &grammar)) *why += grammar;
    odbc.discard();
    return why->empty();
  }

  // The settings' rows on the model; a case scripted by hand keeps none.
  std::string server_parameter(const std::string& name) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT num_prop_value FROM vyr.SERVER_CONFIG WHERE prop_name = '" + name + "'",
                         admin_user());
  }

  // The spatial references, all or of one srid ("srid = <n>"), as the statements sent so
  // far leave them; the other tables this bed does not keep.
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    // On the model: "owner.table", or one of the engine's tables by its short name.
    if (modelled_)
      return on_model_.count_rows(table.find('.') == std::string::npos ? "vyr." + upper(table) : table, condition,
                                  admin_user());
    if (table == "locators") return kept_locators().kept() ? count_locators(condition) : -1;
    if (table != "spatial_references" || !kept_refs().kept()) return -1;
    const auto refs = kept_refs().now(db2test::scripted_db2().statements());
    const std::string by_srid = "srid = ";
    if (condition.empty()) return int64_t(refs.size());
    if (condition.rfind(by_srid, 0) != 0) return -1;
    return int64_t(refs.count(condition.substr(by_srid.size())));
  }

  // The locators named ("name = '<n>'"), of one owner ("... AND owner = '<o>'") or of any.
  static int64_t count_locators(const std::string& condition) {
    const std::string name = "name = '", owner = "' AND owner = '";
    if (condition.rfind(name, 0) != 0 || condition.back() != '\'') return -1;
    const std::string rest = condition.substr(name.size(), condition.size() - name.size() - 1);
    const size_t at = rest.find(owner);
    const std::string wanted = at == std::string::npos ? rest : rest.substr(0, at);
    const std::string of = at == std::string::npos ? "" : rest.substr(at + owner.size());
    int64_t n = 0;
    for (const auto& [key, id] : kept_locators().now(db2test::scripted_db2().statements())) {
      const size_t dot = key.find('.');
      n += key.substr(dot + 1) == wanted && (of.empty() || key.substr(0, dot) == of);
    }
    return n;
  }

  // The DBTUNE rows on the model; a case scripted by hand keeps none.
  std::string dbtune_rows() override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT count(*) || ':' || coalesce(group_concat(keyword || '/' || parameter_name || '=' || "
                         "coalesce(config_string, ''), ','), '') FROM (SELECT * FROM vyr.DBTUNE ORDER BY keyword, "
                         "parameter_name)",
                         admin_user());
  }
  std::string dbtune_value(const std::string& keyword, const std::string& parameter) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql("SELECT config_string FROM vyr.DBTUNE WHERE keyword = '" + keyword +
                             "' AND parameter_name = '" + parameter + "'",
                         admin_user());
  }

  // DB2 folds the unquoted user names the sessions log in with.
  std::string expected_user(const std::string& user) const override { return upper(user); }

  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  // The admin database the build opens by default.
  std::string database() const override { return "DB2"; }

  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the DB2 bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the DB2 bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_DB2; }
  // A case on the model finds the engine's tables in it.
  bool engine_in_dbms() const override { return modelled_; }

 private:
  // The model as the install leaves it: played once, each case starting from its copy.
  std::string install() {
    // The DBMS's transactions: a connection's work waits for its commit, and the bed
    // reads as another session would, committed rows only.
    model_.keep_transactions(true);
    model_.reads_committed(true);
    if (installed_) return model_.restore(*installed_);
    if (std::string e = model_.reset(); !e.empty()) return e;
    if (std::string e = vyr::testing::play_install_steps(model_, install_, admin_user()); !e.empty()) return e;
    auto taken = std::make_unique<vyr::testing::SqlModel::Snapshot>();
    if (std::string e = model_.snapshot(taken.get()); !e.empty()) return e;
    installed_ = std::move(taken);
    return "";
  }

  std::vector<vyr::testing::InstallStep> install_;
  std::unique_ptr<vyr::testing::SqlModel::Snapshot> installed_;

 public:
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }
};

}  // namespace vyr::db2::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::db2::server_bed::Db2ServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}

namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// The model of a fresh case: the install's tables and rows.
class Db2Model : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    const auto steps = db2bed::install_steps(vyr_test_path(VYR_DB2_ROAD_DATA) + "/setup_install.script", &why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(model_.reset(), "");
    ASSERT_EQ(vyr::testing::play_install_steps(model_, steps, "vyr"), "");
  }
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
  // A procedure's call as `user`: its result code, or its refusal.
  std::string code(const std::string& call, const std::vector<const char*>& inputs, const std::string& user) {
    std::vector<const char*> all = inputs;
    all.push_back(nullptr);
    all.push_back(nullptr);
    const ScriptedAnswer a = model_.execute(call, values(all), user);
    if (!a.known || a.fails) return "ERROR: " + a.why + a.message;
    const auto out = a.outputs.find(int(inputs.size()) + 1);
    return out == a.outputs.end() ? "no code" : out->second;
  }
  vyr::testing::SqlModel model_{db2bed::dialect()};
};

// The install leaves its settings (the set-up inserting those its update did not find),
// its release row and the DEFAULT version; the server's statements read them in DB2's
// forms.
TEST_F(Db2Model, TheInstallLeavesItsRowsReadInDb2sForms) {
  EXPECT_EQ(model_.run("SELECT num_prop_value FROM  GISDB.VYR.SERVER_CONFIG WHERE prop_name = 'STATUS'", "vyr"), "1");
  EXPECT_EQ(model_.run("SELECT release FROM GISDB.VYR.VERSION FETCH FIRST 1 ROWS ONLY", "vyr"), "103006");
  EXPECT_EQ(model_.run("SELECT count(*) FROM GISDB.VYR.VERSIONS WHERE owner = 'VYR' AND name = 'DEFAULT' AND "
                       "SYSFUN.MOD(status, 2) = 1",
                       "vyr"),
            "1");
  EXPECT_EQ(model_.run("SELECT RTRIM(CURRENT_USER) FROM SYSIBM.SYSDUMMY1", "editor1"), "EDITOR1");
}

// A sequence answers its values in turn from its start; PREVVAL before a NEXTVAL and an
// unknown sequence are refused as DB2 refuses them.
TEST_F(Db2Model, SequencesCountFromTheirStart) {
  const std::string next = "SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1";
  const std::string prev = "SELECT PREVVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1";
  ScriptedAnswer a = model_.execute(prev, {}, "vyr");
  EXPECT_TRUE(a.fails);
  EXPECT_EQ(a.native, -845);
  for (const char* expected : {"1", "2"}) {
    a = model_.execute(next, {}, "vyr");
    ASSERT_TRUE(a.known && !a.fails && a.rows.size() == 1) << a.why << a.message;
    EXPECT_EQ(a.rows[0][0], expected);
  }
  a = model_.execute(prev, {}, "vyr");
  ASSERT_FALSE(a.fails);
  EXPECT_EQ(a.rows[0][0], "2");
  ASSERT_EQ(model_.prepare(next).columns.size(), 1u) << "described at prepare";
  a = model_.execute("SELECT NEXTVAL FOR VYR.NO_SUCH_GENERATOR FROM SYSIBM.SYSDUMMY1", {}, "vyr");
  EXPECT_TRUE(a.fails);
  EXPECT_EQ(a.native, -204);
}

// The engine's procedures answer their codes: the administrator's tables refuse anyone
// else (-20025), an update of no row answers 100, a deletion of none -21002, a second
// insert of a key the duplicate's -803.
TEST_F(Db2Model, ProceduresAnswerTheirResultCodes) {
  const char* update = "call VYR.vyr_update_svrcfg (?,?,?,?,?)";
  const char* insert = "call VYR.vyr_insert_dbtune (?,?,?,?,?)";
  const char* remove = "call VYR.vyr_delete_dbtune (?,?,?,?)";
  struct Case {
    const char* what;
    const char* call;
    std::vector<const char*> inputs;
    const char* user;
    const char* code;
  } cases[] = {
      {"a setting changed", update, {"MAXBLOBSIZE", nullptr, "999"}, "vyr", "0"},
      {"a setting not there", update, {"NO_SUCH_SETTING", nullptr, "1"}, "vyr", "100"},
      {"a setting changed by a user", update, {"MAXBLOBSIZE", nullptr, "5"}, "editor1", "-20025"},
      {"a keyword's row added", insert, {"MODEL_KW", "UI_TEXT", "text"}, "vyr", "0"},
      {"the same row again", insert, {"MODEL_KW", "UI_TEXT", "again"}, "vyr", "-803"},
      {"the keyword's rows deleted", remove, {"MODEL_KW", nullptr}, "vyr", "0"},
      {"no rows to delete", remove, {"MODEL_KW", nullptr}, "vyr", "-21002"},
  };
  for (const Case& k : cases) EXPECT_EQ(code(k.call, k.inputs, k.user), k.code) << k.what;
  EXPECT_EQ(model_.run("SELECT num_prop_value FROM vyr.SERVER_CONFIG WHERE prop_name = 'MAXBLOBSIZE'", "vyr"), "999");
}

// A procedure whose text commits keeps its work whatever the caller's transaction
// does after it; the lock deletions, which do not commit, go with the caller's rollback.
TEST_F(Db2Model, AProcedureThatCommitsKeepsItsWorkPastTheCallersRollback) {
  model_.keep_transactions(true);
  model_.reads_committed(true);
  ASSERT_EQ(model_.run("INSERT INTO vyr.TABLE_LOCKS (vyr_id, registration_id, lock_type) VALUES (7, 1, 'S')", "vyr"),
            "");
  model_.connection(3, true);
  EXPECT_EQ(code(" call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {"7", "100", "Y", "Linux", "node", "N"}, "editor1"),
            "0");
  EXPECT_EQ(code("call VYR.vyr_del_tabLkbyId (?,?,?)", {"7"}, "editor1"), "0");
  model_.connection(0, false);
  EXPECT_FALSE(model_.end_transaction(3, false).fails);
  EXPECT_EQ(model_.run("SELECT owner FROM vyr.PROCESS_INFORMATION WHERE vyr_id = 7", "vyr"), "EDITOR1");
  EXPECT_EQ(model_.run("SELECT count(*) FROM vyr.TABLE_LOCKS WHERE vyr_id = 7", "vyr"), "1");
}

// The rights a GRANT gives and a REVOKE takes read through SYSCAT.TABAUTH: Y held, G
// grantable, N not; the owner holds CONTROL over its table.
TEST_F(Db2Model, GrantsReadThroughTheCatalogueView) {
  ASSERT_EQ(model_.run("CREATE TABLE editor1.lots (objectid integer)", "editor1"), "");
  const std::string rights =
      "SELECT DELETEAUTH || INSERTAUTH || SELECTAUTH || UPDATEAUTH || CONTROLAUTH FROM SYSCAT.TABAUTH WHERE "
      "TABSCHEMA = 'EDITOR1' AND TABNAME = 'LOTS' AND GRANTEE = ";
  for (const char* sql : {"GRANT SELECT ON \"EDITOR1\".\"LOTS\" TO USER EDITOR2 WITH GRANT OPTION",
                          "GRANT UPDATE, DELETE ON EDITOR1.LOTS TO EDITOR2"})
    EXPECT_EQ(model_.run(sql, "editor1"), "") << sql;
  EXPECT_EQ(model_.run(rights + "'EDITOR2'", "vyr"), "YNGYN");
  EXPECT_EQ(model_.run(rights + "'EDITOR1'", "vyr"), "GGGGY");
  EXPECT_EQ(model_.run("REVOKE DELETE ON EDITOR1.LOTS FROM EDITOR2", "editor1"), "");
  EXPECT_EQ(model_.run(rights + "'EDITOR2'", "vyr"), "NNGYN");
}

}  // namespace
