// The statements the scripted SQL Server bed answers, by "Suite.Case": each case's
// script is registered beside the case (MSS_BED_SCRIPT) and played by the bed when the
// case starts. Bed holds the scripted driver and the start-up every session shares.
#pragma once

#include <unistd.h>

#include <time.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "layer_rows_script.h"
#include "mss_session_script.h"
#include "versioning/registry_rows.h"
#include "vyr/odbc/scripted.h"

#include <sql.h>
#include <sqlext.h>

namespace mssbed {

struct Bed {
  vyr::odbc::ScriptedOdbc& odbc;
  // The connection id of the session thread_session opened, which its end names.
  int connection = 41;
  // The DBMS clock's answer (clock()): the time of the session's first change it stamps.
  std::string now{};

  // A server's instance open as `user`: the session set-up and the read-only question.
  void open(const std::string& user) {
    msstest::Session s;
    s.user = user;
    msstest::script_session(odbc, s);
    msstest::script_read_only_check(odbc);
    row_id_generator_there();
  }
  // The row-id generator of registration 12 is there: the peek a written registration
  // makes (no ids taken) answers its base, however often a case writes the registration.
  void row_id_generator_there() {
    odbc.standing("{call GISDB.EDITOR1.i12_get_ids (?,?,?,?)}");
    odbc.binds({"2", "0", "<out>", "<out>"});
    odbc.output(3, "1");
    odbc.output(4, "0");
  }
  // The instance is open to every user.
  void status_open() {
    odbc.expect("SELECT num_prop_value FROM gisdb.vyr.VYR_server_config WHERE prop_name = 'STATUS' ");
    odbc.column("num_prop_value", SQL_INTEGER, 10, 0, true);
    odbc.row({"1"});
  }
  // The server's settings: the engine's defaults but a temporary folder and change
  // stamps read once an hour (a case's stamps are read once, whatever the clock says);
  // `layers` in the layers table size the layer cache.
  void config(int layers = 0) {
    odbc.expect("SELECT prop_name, char_prop_value, num_prop_value FROM gisdb.vyr.VYR_server_config");
    odbc.row({"TEMP", "/tmp", "0"});
    odbc.row({"TLMINTERVAL", nullptr, "3600"});
    odbc.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers");
    odbc.row({std::to_string(layers).c_str()});
  }
  // The connection id the object-id generator hands out.
  void connection_id(int id) {
    odbc.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc.binds({"12", "1", "<out>"});  // one id of the connections' generator
    odbc.output(3, std::to_string(id).c_str());
  }
  // The object types of the object-id generator.
  static constexpr int kLayerIds = 5, kRegistrationIds = 6, kStateIds = 8, kVersionIds = 9;
  // One new id of an object type (kRegistrationIds, ...) from the object-id generator.
  void new_object_id(int type, int64_t id) {
    odbc.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc.binds({std::to_string(type), "1", "<out>"});
    odbc.output(3, std::to_string(id).c_str());
  }
  // The DBMS clock, read once: the local time now, kept as `now`.
  void clock() {
    odbc.expect("SELECT GETDATE() ");
    odbc.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    char text[32];
    const time_t t = time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    odbc.row({text});
    now = text;
  }
  // The clock's answer in seconds since 1970, as registrations and layers keep their dates.
  std::string now_seconds() const {
    struct tm local = {};
    strptime(now.c_str(), "%Y-%m-%d %H:%M:%S", &local);
    local.tm_isdst = -1;
    return std::to_string(int64_t(mktime(&local)));
  }
  // The log files the connection's session left: none.
  void session_log_files(const std::string& owner = "vyr") {
    odbc.expect(("SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, "
                 "column_name, logfile_data_db, logfile_data_owner, logfile_data_table FROM gisdb." +
                 owner + ".VYR_logfiles WHERE flags%2 = 0")
                    .c_str());
    for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                          "column_name", "logfile_data_db", "logfile_data_owner", "logfile_data_table"})
      odbc.column(c, SQL_WVARCHAR, 255, 0, true);
  }
  // Whether the database compares names with case: the probe of an upper-case name.
  void name_case_probe() { odbc.expect("SELECT 1 from gisdb.dbo.SYSOBJECTS WHERE 0 = 1"); }
  // The connection's roles: none beyond its own.
  void roles() {
    odbc.expect(
        "select distinct user_name(role_principal_id) from sys.database_role_members       where "
        "is_member(user_name(role_principal_id)) = 1");
    odbc.column("role", SQL_WVARCHAR, 128, 0, true);
  }
  // Every layer into the connection's cache: the registrations first (the database's
  // name case probed, another owner's row looked for), then the layers; `registrations`
  // and `layers` answer the rows (each a full row of its read).
  void cache_all_layers(const std::vector<std::vector<const char*>>& registrations = {},
                        const std::vector<std::vector<const char*>>& layers = {}) {
    name_case_probe();
    roles();
    odbc.expect("SELECT TOP 1 owner, table_name from gisdb.vyr.VYR_table_registry WHERE database_name = ? AND OWNER != ?");
    odbc.binds({"gisdb", "vyr"});
    odbc.column("owner", SQL_WVARCHAR, 32, 0, true);
    odbc.column("table_name", SQL_WVARCHAR, 160, 0, true);
    odbc.expect(
        "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
        "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry");
    msstest::registry_columns(odbc, true);
    for (const auto& r : registrations) odbc.row(r);
    odbc.expect(("SELECT registration_id, " + msstest::kLayerColumns +
                 " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON  "
                 "ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr, gisdb.vyr.VYR_table_registry regt "
                 "WHERE ly.srid = sr.srid AND regt.database_name = ly.database_name AND regt.table_name = "
                 "ly.table_name AND regt.owner = ly.owner")
                    .c_str());
    odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
    msstest::describe_layer_columns(odbc);
    for (const auto& l : layers) odbc.row(l);
  }
  // The end of a connection: its locks of every kind and its process row go.
  void close_connection() {
    const std::string id = std::to_string(connection);
    for (const char* kind : {"layer", "state", "table", "object"}) {
      odbc.expect((std::string("{ call gisdb.vyr.VYR_") + kind + "_lock_def_delete_user (?) }").c_str());
      odbc.binds({id});
    }
    odbc.expect("{ call gisdb.vyr.VYR_pinfo_def_delete (?) }");
    odbc.binds({id});
  }
  // A direct-connect server thread of `user` up to its first request: the open, the
  // instance's status and settings, the connection id, its process row (which holds the
  // start time, so the clock is not read) and the log files the user's last session left.
  void thread_session(const std::string& user, int id = 41) {
    connection = id;
    open(user);
    release();
    status_open();
    status_open();
    config();
    connection_id(id);
    process_row(id, user);
    session_log_files(user);
  }
  // The connection's process row: its liveness table, named by the server (this test
  // process) and the connection, the row itself and its read-back by the connection id
  // (as a direct-connect session of `user` on this process wrote it).
  // The row names the client's system and node, the direct connect, the XDR need and the
  // liveness table in tempdb under the connected user's schema.
  void process_row(int id, const std::string& user) {
    const std::string vyr_id = std::to_string(id), pid = std::to_string(getpid());
    const std::string table = "##VYR_" + pid + "_" + vyr_id + "_gisdb";
    odbc.expect(("CREATE TABLE " + table + " (keycol INTEGER)").c_str());
    odbc.expect("{ call gisdb.vyr.VYR_pinfo_def_insert (?, ?, ?, ?, ?, ?, ?) }");
    odbc.binds({vyr_id, pid, "Y", "Linux", "localhost", "Y", "tempdb." + user + "." + table});
    process_row_read(id, user);
  }
  void process_row_read(int connection, const std::string& user) {
    odbc.expect(
        "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
        "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM gisdb.vyr.VYR_process_information WHERE "
        "vyr_id = ?");
    odbc.binds({std::to_string(connection)});
    odbc.column("vyr_id", SQL_INTEGER, 10, 0, false);
    odbc.column("server_id", SQL_INTEGER, 10, 0, false);
    odbc.column("start_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    for (const char* c :
         {"rcount", "wcount", "opcount", "numlocks", "fb_partial", "fb_count", "fb_fcount", "fb_kbytes"})
      odbc.column(c, SQL_INTEGER, 10, 0, false);
    odbc.column("owner", SQL_WVARCHAR, 30, 0, false);
    odbc.column("direct_connect", SQL_VARCHAR, 1, 0, false);
    odbc.column("sysname", SQL_WVARCHAR, 32, 0, false);
    odbc.column("nodename", SQL_WVARCHAR, 256, 0, false);
    odbc.column("xdr_needed", SQL_VARCHAR, 1, 0, false);
    const std::string id = std::to_string(connection), pid = std::to_string(getpid());
    odbc.row({id.c_str(), pid.c_str(), "2026-03-04 05:06:07", "0", "0", "0", "0", "0", "0", "0", "0", user.c_str(), "Y",
              "Linux", "host1", "N"});
  }
  // The change stamps the registration cache asks for before it trusts itself: the
  // lineage's and the catalogue tables' (none changed).
  void stamps() {
    tree_stamp();
    table_stamps();
  }
  // The state tree's stamp (lineage -1): none. A stamp is kept for the current second
  // only, so a case read across a second's turn reads it again: answered however often.
  void tree_stamp() {
    odbc.standing("SELECT lineage_name, time_last_modified FROM gisdb.vyr.VYR_lineages_modified WHERE lineage_name = ?");
    odbc.binds({"-1"});
    odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  }
  // The administrator's DEFAULT version, whose state a session's first stream reads in
  // (the state tree's stamp decides when it is read again): on `state`.
  void default_version(const char* state = "0") {
    odbc.expect(
        "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
        "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE owner = ? AND name = ?");
    odbc.binds({"VYR", "DEFAULT"});
    odbc.column("name", SQL_WVARCHAR, 64, 0, false);
    odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc.column("version_id", SQL_INTEGER, 10, 0, false);
    odbc.column("status", SQL_INTEGER, 10, 0, false);
    odbc.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc.column("parent_name", SQL_WVARCHAR, 64, 0, true);
    odbc.column("parent_owner", SQL_WVARCHAR, 32, 0, true);
    odbc.column("parent_version_id", SQL_INTEGER, 10, 0, true);
    odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc.row({"DEFAULT", "VYR", "1", "1", state, "Instance default version.", nullptr, nullptr, nullptr,
              "2026-01-01 10:00:00"});
  }
  // Every version, as the server's read level of a state reads them (whenever a user
  // reads a state of another user): DEFAULT on `default_state`, then the extra public
  // versions of VYR given as name/state pairs.
  void all_versions(const char* default_state, const std::vector<std::pair<const char*, const char*>>& more = {}) {
    odbc.standing(
        "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
        "creation_time FROM gisdb.vyr.VYR_versions");
    odbc.column("name", SQL_WVARCHAR, 64, 0, false);
    odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc.column("version_id", SQL_INTEGER, 10, 0, false);
    odbc.column("status", SQL_INTEGER, 10, 0, false);
    odbc.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc.column("description", SQL_WVARCHAR, 64, 0, true);
    odbc.column("parent_name", SQL_WVARCHAR, 64, 0, true);
    odbc.column("parent_owner", SQL_WVARCHAR, 32, 0, true);
    odbc.column("parent_version_id", SQL_INTEGER, 10, 0, true);
    odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc.row({"DEFAULT", "VYR", "1", "1", default_state, "Instance default version.", nullptr, nullptr, nullptr,
              "2026-01-01 10:00:00"});
    int id = 2;
    for (const auto& [name, state] : more) {
      const std::string version_id = std::to_string(id++);
      odbc.row({name, "VYR", version_id.c_str(), "1", state, "d", "DEFAULT", "VYR", "1", "2026-01-01 10:00:00"});
    }
  }
  // The stamps of a lineage (with the tree's, lineage -1), answered however often the
  // server reads them: a lineage's stamp is kept for the current second only, so how
  // many reads a case makes depends on the clock. Neither moved since the bed began.
  void lineage_stamps(int64_t lineage) {
    std::string sql = "SELECT lineage_name, time_last_modified FROM gisdb.vyr.VYR_lineages_modified WHERE lineage_name = ?";
    if (lineage != -1) sql += " OR lineage_name = -1\n";
    odbc.standing(sql.c_str());
    const std::string name = std::to_string(lineage);
    odbc.binds({name});
    odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc.row({name.c_str(), "2026-03-04 05:06:07"});
    if (lineage != -1) odbc.row({"-1", "2026-03-04 05:06:07"});
  }
  void table_stamps() {
    odbc.expect("SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified");
    odbc.column("table_name", SQL_WVARCHAR, 128, 0, false);
    odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
    for (const char* t : {"VYR_layers", "VYR_table_registry", "VYR_xml_columns"})
      odbc.row({t, "2026-03-04 05:06:07"});
  }
  // The registration of a table of EDITOR1 read by its name; `row` its columns after the
  // id in the read's order (table, owner, database, row-id column, description, flags,
  // date, keyword, minimum id, view).
  void registration(const std::string& table, const std::vector<const char*>& row) {
    odbc.expect(("SELECT registration_id, table_name, owner, database_name, rowid_column, description, "
                 "object_flags, registration_date, config_keyword, minimum_id, imv_view_name FROM "
                 "gisdb.vyr.VYR_table_registry WHERE table_name = N'" +
                 table + "' AND owner = N'EDITOR1' AND database_name = N'GISDB'")
                    .c_str());
    msstest::registry_columns(odbc, false);
    if (!row.empty()) odbc.row(row);
  }
  // A table of EDITOR1 in the current database found by its name.
  void table_exists(const std::string& table) {
    odbc.expect("SELECT COUNT(*) FROM [GISDB].INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?");
    odbc.binds({"EDITOR1", table});
    odbc.row({"1"});
  }
  // A layer of EDITOR1 read by its table: `row` as msstest::layer_row makes it; `binds`
  // the database, table and owner the read names.
  void layer(const std::vector<const char*>& row, const std::vector<std::string>& binds = {}) {
    odbc.expect(msstest::kLayerByTableSql.c_str());
    if (!binds.empty()) odbc.binds(binds);
    msstest::describe_layer_columns(odbc);
    odbc.row(row);
  }
  // The registered column definitions of a table of EDITOR1: none beyond what the DBMS
  // describes.
  void column_registry(const std::string& table, const std::vector<std::vector<const char*>>& rows = {}) {
    odbc.expect(
        "SELECT column_name,vyr_type,column_size, decimal_digits,object_flags,object_id,description FROM "
        "gisdb.vyr.VYR_column_registry WHERE database_name = ? AND owner = ? AND table_name = ?");
    odbc.binds({"GISDB", "EDITOR1", table});
    odbc.column("column_name", SQL_WVARCHAR, 32, 0, true);
    for (const char* c : {"vyr_type", "column_size", "decimal_digits", "object_flags", "object_id"})
      odbc.column(c, SQL_INTEGER, 10, 0, true);
    odbc.column("description", SQL_WVARCHAR, 64, 0, true);
    for (const auto& r : rows) odbc.row(r);
  }
  // The columns of a table of EDITOR1 as the DBMS's catalogue describes them: `rows` of
  // name, type, nullable, length, precision, scale, base type.
  void catalog_columns(const std::string& table, const std::vector<std::vector<const char*>>& rows) {
    odbc.expect(
        "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
        "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
        "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
        "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
    odbc.binds({table, "EDITOR1"});
    odbc.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc.column("type", SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
    odbc.column("base", SQL_WVARCHAR, 128, 0, true);
    for (const auto& r : rows) odbc.row(r);
  }
  // The change stamp of a catalogue table written after a change to its rows, at the
  // DBMS's time (its clock read once, then followed by the local one); `table` the table
  // it names, where given.
  void table_modified(const std::string& table = "") {
    odbc.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
    if (!table.empty()) odbc.binds({table, "<now>"});
  }
  // The installed release the instance reads once.
  void release() {
    odbc.expect("SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version");
    for (const char* column : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc.column(column, SQL_INTEGER, 10, 0, false);
    odbc.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc.row({"10", "3", "6", "103006", "10.3.6 kwexstore", "93001"});
  }
};

using BedScripts = std::map<std::string, std::function<void(Bed&)>>;

// The driver of the running case, for the case to read what the server sent.
inline vyr::odbc::ScriptedOdbc*& running_driver() {
  static vyr::odbc::ScriptedOdbc* driver = nullptr;
  return driver;
}
// The values each execution of the running case bound, a line each.
inline std::vector<std::string> bound_values() {
  return running_driver() ? msstest::bound_values(*running_driver()) : std::vector<std::string>{};
}

inline BedScripts& scripts() {
  static BedScripts table;
  return table;
}

inline bool register_script(const char* suite_case, std::function<void(Bed&)> script) {
  scripts()[suite_case] = std::move(script);
  return true;
}

}  // namespace mssbed

// The script of a case of a family of the suite ("<family>OnSqlServer.<case>").
#define MSS_BED_SCRIPT_TEXT_OF(name) #name
#define MSS_BED_SCRIPT_TEXT(name) MSS_BED_SCRIPT_TEXT_OF(name)
#define MSS_BED_SCRIPT(family, case_name, ...)                                                       \
  const bool mss_bed_script_##family##_##case_name = mssbed::register_script(                        \
      MSS_BED_SCRIPT_TEXT(VYR_ON_BED(family)) "." #case_name, __VA_ARGS__)
