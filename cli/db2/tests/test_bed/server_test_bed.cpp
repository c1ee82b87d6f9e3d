// The server suite's test bed on DB2, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up, requests and end through the
// driver, each text read by the DB2 grammar; a case it does not script is a gap.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db2_grammar_check.h"
#include "db2_scripted.h"

#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/db2/facts.h"
#include "vyr/odbc/scripted_model.h"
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

// The SERVER_CONFIG rows by name (their numbers), as the case's statements leave them.
// DB2's facts (the build's root is registered only once an instance opens).
const vyr::common::BackendFacts& db2_build_facts() {
  static const vyr::common::BackendFacts facts = vyr::db2::db2_facts(false);
  return facts;
}

KeptValues& kept_config() {
  static KeptValues kept;
  return kept;
}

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

constexpr const char* kConfigRead = "SELECT prop_name, char_prop_value, num_prop_value FROM GISDB.VYR.SERVER_CONFIG";

// The settings a server reads from the standing rows (STATECACHING 5, DEFAULTPRECISION
// 0, no layers): the DBMS's defaults, those rows and the private temporary directory.
DB_SERVER_CONFIG standing_config() {
  DB_SERVER_CONFIG cfg;
  db_server_config_fill_defaults(db2_build_facts(), &cfg);
  db_server_config_apply_row(&cfg, "STATECACHING", nullptr, 5, false);
  db_server_config_apply_row(&cfg, "DEFAULTPRECISION", nullptr, 0, false);
  if (cfg.defaultprecision == 0) cfg.defaultprecision = 64;
  cfg.layer_cache_size = 10;
  const char* base = std::getenv("TMPDIR");
  const std::string temp = std::string(base && base[0] == '/' ? base : "/tmp") + "/vyr-" + std::to_string(geteuid());
  vyr::core::wcopy_utf8(cfg.temp, DB_SERVER_CONFIG_TEMP_LEN, temp.c_str());
  return cfg;
}

// The administrator's write of the settings: each row the DB2 build writes updated, or
// inserted when the table holds none of its name (the update answers 100).
void script_config_write(vyr::odbc::ScriptedOdbc& odbc, const DB_SERVER_CONFIG& cfg,
                         std::map<std::string, std::string>& rows) {
  const char* update = "call VYR.vyr_update_svrcfg (?,?,?,?,?)";
  const char* insert = "call VYR.vyr_insert_svrcfg (?,?,?,?,?)";
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(&cfg, i, &row); ++i) {
    const std::string name = row.name;
    if (!db_server_config_known(db2_build_facts(), row.name) || name == "MAXGRIDSPERFEAT") continue;
    const std::string text = row.text && row.text[0] ? vyr::core::narrow(row.text) : "<null>";
    const std::string number = std::to_string(row.number);
    const bool held = rows.count(name) > 0;
    for (const char* sql : held ? std::vector<const char*>{update} : std::vector<const char*>{update, insert}) {
      odbc.expect(sql);
      odbc.binds({name, text, number, "<out>", "<out>"});
      const bool written = sql == insert || held;
      odbc.output(4, written ? "0" : "100");
      odbc.output(5, "");
      if (written) kept_config().on(sql, name, number);
    }
    rows[name] = number;
  }
}

// A read of the settings the rows given hold.
void script_config_read(vyr::odbc::ScriptedOdbc& odbc, const std::map<std::string, std::string>& rows) {
  odbc.expect(kConfigRead);
  odbc.column("PROP_NAME", SQL_VARCHAR, 32, 0, false);
  odbc.column("CHAR_PROP_VALUE", SQL_VARCHAR, 512, 0, true);
  odbc.column("NUM_PROP_VALUE", SQL_INTEGER, 10, 0, true);
  for (const auto& [name, number] : rows) odbc.row({name.c_str(), nullptr, number.c_str()});
}

// The administrator and editor1 each start a server; both read the settings, editor1's
// write is refused before any statement, the administrator's writes every row and
// editor1 reads the new size.
void script_server_parameters(vyr::odbc::ScriptedOdbc& odbc) {
  std::map<std::string, std::string> rows = {{"STATECACHING", "5"}, {"DEFAULTPRECISION", "0"}};
  kept_config().reset(rows);
  script_standing(odbc);
  script_start_up(odbc, "VYR", 7);
  script_start_up(odbc, "EDITOR1", 8);
  DB_SERVER_CONFIG cfg = standing_config();
  cfg.maxblobsize += 1000;
  script_config_write(odbc, cfg, rows);
  script_config_read(odbc, rows);
  script_end(odbc, "EDITOR1", 8);
  script_end(odbc, "VYR", 7);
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


// DBTUNE as DB2's procedures keep it, for the statements a case's script leaves to it:
// the truncation, the insert (a row there already answers -803, as the duplicate key
// does), the update and the deletion of a keyword's rows (none: -21002), each refused
// to any session user but the administrator; the reads of all rows, of a keyword or one
// row, and of the keywords. Any other statement it does not know.
class DbtuneTable : public vyr::odbc::ScriptedModel {
 public:
  using Key = std::pair<std::string, std::string>;
  void clear() { rows_.clear(); }
  const std::map<Key, std::string>& rows() const { return rows_; }

  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    vyr::odbc::ScriptedAnswer a;
    a.known = kind(sql) != Kind::kUnknown;
    if (!a.known) a.why = "the DBTUNE table does not know " + sql;
    if (kind(sql) == Kind::kRead)
      for (const char* c : {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"}) a.columns.push_back({c, SQL_VARCHAR, 2048});
    if (kind(sql) == Kind::kKeywords) a.columns.push_back({"KEYWORD", SQL_VARCHAR, 32});
    return a;
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& v,
                                    const std::string& user) override {
    vyr::odbc::ScriptedAnswer a = prepare(sql);
    if (!a.known) return a;
    auto text = [&](size_t i) { return i < v.size() && !v[i].null ? v[i].bytes : std::string(); };
    auto answer = [&](int code, int at) {
      a.outputs[at] = std::to_string(code);
      a.outputs[at + 1] = code ? "refused by the procedure" : "";
    };
    const bool admin = upper(user) == "VYR";
    switch (kind(sql)) {
      case Kind::kTruncate:
        if (admin) rows_.clear();
        answer(admin ? 0 : -20025, 1);
        break;
      case Kind::kInsert:
      case Kind::kUpdate: {
        const Key key{text(0), text(1)};
        const bool there = rows_.count(key) > 0;
        int code = !admin ? -20025 : kind(sql) == Kind::kInsert && there ? -803 : 0;
        if (code == 0) rows_[key] = text(2);
        answer(code, 4);
        break;
      }
      case Kind::kDelete: {
        int removed = 0;
        for (auto r = rows_.begin(); admin && r != rows_.end();) {
          const bool hit = r->first.first == text(0) && (v.size() < 2 || v[1].null || r->first.second == text(1));
          removed += hit;
          r = hit ? rows_.erase(r) : std::next(r);
        }
        answer(!admin ? -20025 : removed ? 0 : -21002, 3);
        break;
      }
      case Kind::kRead:
        for (const auto& [key, value] : rows_) {
          const bool by_keyword = sql.find("WHERE keyword = ?") != std::string::npos;
          const bool by_parameter = sql.find("AND parameter_name = ?") != std::string::npos;
          if (by_keyword && key.first != text(0)) continue;
          if (by_parameter && key.second != text(1)) continue;
          a.rows.push_back({key.first, key.second, value});
        }
        break;
      case Kind::kKeywords: {
        std::string last;
        for (const auto& [key, value] : rows_)
          if (a.rows.empty() || key.first != last) a.rows.push_back({last = key.first});
        break;
      }
      case Kind::kUnknown: break;
    }
    return a;
  }

 private:
  enum class Kind { kUnknown, kTruncate, kInsert, kUpdate, kDelete, kRead, kKeywords };
  static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static Kind kind(const std::string& sql) {
    const std::string all = "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE";
    if (sql == "call VYR.vyr_trunc_dbtune (?,?)") return Kind::kTruncate;
    if (sql == "call VYR.vyr_insert_dbtune (?,?,?,?,?)") return Kind::kInsert;
    if (sql == "call VYR.vyr_update_dbtune (?,?,?,?,?)") return Kind::kUpdate;
    if (sql == "call VYR.vyr_delete_dbtune (?,?,?,?)") return Kind::kDelete;
    if (sql == all + " ORDER BY keyword" || sql == all + " WHERE keyword = ?" ||
        sql == all + " WHERE keyword = ? AND parameter_name = ?")
      return Kind::kRead;
    if (sql == "SELECT DISTINCT keyword FROM GISDB.VYR.DBTUNE") return Kind::kKeywords;
    return Kind::kUnknown;
  }
  std::map<Key, std::string> rows_;  // in keyword, then parameter order
};

DbtuneTable& dbtune_table() {
  static DbtuneTable table;
  return table;
}

// The administrator and editor1 each start a server; DBTUNE's statements are the
// table's to answer, the case's rows are the ones its calls leave.
void script_dbtune(vyr::odbc::ScriptedOdbc& odbc) {
  dbtune_table().clear();
  script_standing(odbc);
  script_start_up(odbc, "VYR", 7);
  script_start_up(odbc, "EDITOR1", 8);
  script_end(odbc, "EDITOR1", 8);
  script_end(odbc, "VYR", 7);
  odbc.model(&dbtune_table());
}

// The cases this bed cannot answer yet, each with why: they are skipped as not
// scripted (gaps, reported as such); a case neither here nor scripted fails. A case
// scripted already but reaching exports DB2 does not build yet waits here too.
const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      {"CatalogOnDb2.GrantAndRevokeOnAPlainTable",
       "the case makes and grants a table through plain SQL, and the bed has no model of DB2's tables yet"},
      {"ServerLocksOnDb2.LayerLocksOfTwoClientsFollowTheMatrix",
       "the case makes a table and a layer through plain SQL and counts lock rows, and the bed has no model of "
       "DB2's tables yet"},
      {"ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession",
       "the server's session reads DB_dbms_is_case_sensitive, not built on DB2 yet"},
      {"CatalogOnDb2.MetadataRowsOfARegisteredTable",
       "the case makes and registers a table through plain SQL, and the bed has no model of DB2's tables yet"},
      {"ServerLocksOnDb2.TwoClientsContendReleaseAndLeaveNothingHeld",
       "the case makes, grants and registers tables through plain SQL, and the bed has no model of DB2's tables "
       "yet"},
      {"PluginOnDb2.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection",
       "the plug-in's connection reads DB_version_get_by_name, not built on DB2 yet"},
      {"PluginOnDb2.LibrariesOutsideTheInstallationOrIncompleteAreRefused",
       "the plug-in's connection reads DB_version_get_by_name, not built on DB2 yet"},
  };
  return gaps;
}

const std::map<std::string, Script>& scripts() {
  static const std::map<std::string, Script> table = {
      // The road's connect: the sequence of a client's first requests, then its end.
      {"ServerOnDb2.ThreadServesTheSequenceAndEndsItsSession", [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         script_start_up(odbc);
         db2test::expect_release_row(odbc, "103006");  // the installed release the client asks for
         script_end(odbc);
       }},
      // A thread whose client is lost in a user transaction ends as one whose client left.
      {"ServerOnDb2.LostClientLeavesNoProcessRowNorTransaction", [](vyr::odbc::ScriptedOdbc& odbc) {
         script_standing(odbc);
         script_start_up(odbc);
         script_end(odbc);
       }},
      {"ConfigOnDb2.ServerParametersAreSetByTheAdministratorAndReadByAll", script_server_parameters},
      {"CatalogOnDb2.SpatialReferencesListedFetchedAndChangedByTheAdministrator", script_spatial_references},
      {"CatalogOnDb2.LocatorsOfTwoUsers", script_locators},
      {"ConfigOnDb2.DbtuneListImportExportAndChangesByTheAdministratorOnly", script_dbtune},
  };
  return table;
}

class Db2ServerBed final : public vyr::testing::ScriptedServerTestBed {
 public:
  using ScriptedServerTestBed::ScriptedServerTestBed;

  bool InstallEngine(std::string* why) override { return manifest_read(why); }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    // A named gap goes first: its script, if any, waits for the exports it names.
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    auto script = scripts().find(suite_case);
    if (script == scripts().end()) {
      *why = "the DB2 bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    if (!odbc.ok()) {
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    for (KeptValues* kept : {&kept_config(), &kept_refs(), &kept_locators()}) kept->clear();
    dbtune_kept_ = suite_case == "ConfigOnDb2.DbtuneListImportExportAndChangesByTheAdministratorOnly";
    script->second(odbc);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    *why = odbc.faults();
    odbc.model(nullptr);
    if (!why->empty()) *why += "the statements sent:\n" + odbc.statements() + "the values bound:\n" + odbc.params_log();
    std::string grammar;
    if (!vyr::cli::testing::db2_grammar_accepts(odbc.statements(), &grammar)) *why += grammar;
    odbc.discard();
    return why->empty();
  }

  // The settings' rows as the statements sent so far leave them.
  std::string server_parameter(const std::string& name) override {
    if (!kept_config().kept()) return "ERROR: the case's script keeps no server parameters";
    const auto rows = kept_config().now(db2test::scripted_db2().statements());
    const auto row = rows.find(name);
    return row == rows.end() ? "" : row->second;
  }

  // The spatial references, all or of one srid ("srid = <n>"), as the statements sent so
  // far leave them; the other tables this bed does not keep.
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    if (table == "dbtune") return count_dbtune(condition);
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

  // The DBTUNE rows the case's calls left, where the case keeps them.
  std::string dbtune_rows() override {
    if (!dbtune_kept_) return "ERROR: the case's script keeps no DBTUNE rows";
    std::string out;
    for (const auto& [key, value] : dbtune_table().rows())
      out += (out.empty() ? "" : ",") + key.first + "/" + key.second + "=" + value;
    return std::to_string(dbtune_table().rows().size()) + ":" + out;
  }
  std::string dbtune_value(const std::string& keyword, const std::string& parameter) override {
    if (!dbtune_kept_) return "ERROR: the case's script keeps no DBTUNE rows";
    const auto row = dbtune_table().rows().find({keyword, parameter});
    return row == dbtune_table().rows().end() ? "" : row->second;
  }
  // The rows of a keyword ("keyword = '<k>'"), or of one of its parameters ("... AND
  // parameter_name = '<p>'").
  int64_t count_dbtune(const std::string& condition) const {
    if (!dbtune_kept_) return -1;
    const std::string keyword = "keyword = '", parameter = "' AND parameter_name = '";
    if (condition.rfind(keyword, 0) != 0 || condition.back() != '\'') return -1;
    const std::string rest = condition.substr(keyword.size(), condition.size() - keyword.size() - 1);
    const size_t at = rest.find(parameter);
    const std::string k = at == std::string::npos ? rest : rest.substr(0, at);
    const std::string p = at == std::string::npos ? "" : rest.substr(at + parameter.size());
    int64_t n = 0;
    for (const auto& [key, value] : dbtune_table().rows()) n += key.first == k && (p.empty() || key.second == p);
    return n;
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

 private:
  bool dbtune_kept_ = false;

 public:
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }
};

}  // namespace vyr::db2::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::db2::server_bed::Db2ServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}
