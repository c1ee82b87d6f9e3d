// What the scripted Oracle database answers a server's sessions: the start of a
// direct-connect thread and the requests of the suite's cases, in the order the server
// sends them.
#pragma once

#include "test_bed/ora_open_script.h"
#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The engine's release row of the admin schema.
inline void script_release(vyr::oci::ScriptedOci& s, const char* admin = "VYR") {
  s.expect((std::string("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM ") + admin +
            ".version")
               .c_str());
  s.defines({"1 3/4", "2 3/4", "3 3/4", "4 5/192", "5 3/4", "6 3/4"});
  s.row({"10", "3", "0", "10.3.0 kwexstore", "103006", "93001"});
}

// The instance's status row: 1, open.
inline void script_status(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT num_prop_value FROM  VYR.server_config WHERE prop_name = :prop_name");
  s.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
  s.binds({":prop_name 1/12=STATUS"});
  s.row({"1"});
}

// The server's configuration: no row of its own (every parameter its default), then the
// count of layers that sizes the layer cache.
inline void script_config_read(vyr::oci::ScriptedOci& s, const char* layers = "0") {
  s.expect("SELECT prop_name, char_prop_value, num_prop_value FROM VYR.SERVER_CONFIG ");
  s.column("PROP_NAME", SQLT_CHR, 64);
  s.column("CHAR_PROP_VALUE", SQLT_CHR, 1024);
  s.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
  s.expect("SELECT count(*) FROM  VYR.layers");
  s.row({layers});
}

constexpr const char* kBlockEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

// One of the admin schema's package blocks, with its binds in order and :sql_code 0.
inline void script_block(vyr::oci::ScriptedOci& s, const std::string& body, std::vector<std::string> binds) {
  s.expect(("BEGIN /* Wendal plsql */ " + body + kBlockEnd).c_str());
  binds.push_back(":sql_code 3/4=0");
  binds.push_back(":error_string 5/1024=");
  s.binds(binds);
  s.output(":sql_code", "0");
}

// The connection's id, as pinfo_util numbers it.
inline void script_vyr_id(vyr::oci::ScriptedOci& s, const char* id) {
  script_block(s, ":vyr_id := VYR.pinfo_util.get_vyr_id;", {":vyr_id 3/4=0"});
  s.output(":vyr_id", id);
}

// A text bound as wide characters with its terminator.
inline std::string wide_bind(const char* name, const std::string& v) {
  return std::string(name) + " 5/" + std::to_string((v.size() + 1) * 2) + "=" + v;
}

// The client's node as the server names it.
constexpr const char* kClientNode = "localhost";

// The connection's process row, written by this process for a client on this machine.
inline void script_pinfo_insert(vyr::oci::ScriptedOci& s, const char* id, bool direct) {
  struct utsname u {};
  uname(&u);
  script_block(s, "VYR.pinfo_util.insert_pinfo (:vyr_id,:server_id,:direct_connect,:SysName,:NodeName,:xdr_needed);",
               {std::string(":vyr_id 3/4=") + id, ":server_id 3/4=" + std::to_string(getpid()),
                wide_bind(":direct_connect", direct ? "Y" : "N"), wide_bind(":SysName", u.sysname),
                wide_bind(":NodeName", kClientNode), wide_bind(":xdr_needed", "Y")});
}

// The columns of a process row as Oracle describes them.
inline void pinfo_columns(vyr::oci::ScriptedOci& s) {
  for (const char* n : {"VYR_ID", "SERVER_ID"}) s.column(n, SQLT_NUM, 22, 38, 0);
  s.column("START_TIME", SQLT_DAT, 7);
  for (const char* n : {"RCOUNT", "WCOUNT", "OPCOUNT", "NUMLOCKS", "FB_PARTIAL", "FB_COUNT", "FB_FCOUNT", "FB_KBYTES"})
    s.column(n, SQLT_NUM, 22, 38, 0);
  s.column("OWNER", SQLT_CHR, 60);
  s.column("DIRECT_CONNECT", SQLT_CHR, 2);
  s.column("SYSNAME", SQLT_CHR, 64);
  s.column("NODENAME", SQLT_CHR, 512);
  s.column("XDR_NEEDED", SQLT_CHR, 2);
}

// A process row of this process for a client on this machine, started now.
inline void pinfo_row(vyr::oci::ScriptedOci& s, const char* id, const char* owner, bool direct) {
  struct utsname u {};
  uname(&u);
  const std::time_t now = std::time(nullptr);
  char started[32];
  std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  const std::string pid = std::to_string(getpid());
  s.row({id, pid.c_str(), started, "0", "0", "0", "0", "0", "0", "0", "0", owner, direct ? "Y" : "N", u.sysname,
         kClientNode, "Y"});
}

constexpr const char* kPinfoSelect =
    "SELECT vyr_id,server_id,start_time,rcount,wcount,opcount,numlocks,fb_partial,fb_count,fb_fcount,fb_kbytes,"
    "owner,direct_connect,sysname,nodename,xdr_needed FROM   VYR.process_information ";

// The connection's process row read back.
inline void script_pinfo_read(vyr::oci::ScriptedOci& s, const char* id, const char* owner, bool direct) {
  s.expect((std::string(kPinfoSelect) + "WHERE  vyr_id = :id").c_str());
  pinfo_columns(s);
  s.binds({std::string(":id 3/4=") + id});
  pinfo_row(s, id, owner, direct);
}

// The connected users as the admin lists them: the start-up pipe emptied first (no
// token waits), the count of rows, then every row; `rows` as (id, owner).
inline void script_users_list(vyr::oci::ScriptedOci& s,
                              const std::vector<std::pair<const char*, const char*>>& rows) {
  s.expect("DECLARE    pipe_result  INTEGER;    start_token  VARCHAR2(64); BEGIN /* Wendal plsql */    pipe_result := "
           "DBMS_PIPE.RECEIVE_MESSAGE ('Wendal_StartUpPipe',0);    IF pipe_result = 0 THEN       "
           "DBMS_PIPE.UNPACK_MESSAGE (start_token);       VYR.pinfo_util.cleanup (start_token);    END IF;    "
           ":sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION     WHEN OTHERS THEN        DBMS_PIPE.RESET_BUFFER;        "
           ":sql_code := SQLCODE;        :error_string := SQLERRM;  END; ");
  s.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  s.output(":sql_code", "0");
  s.expect("SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION");
  s.column("COUNT(*)", SQLT_NUM, 22, 0, -127);
  s.row({std::to_string(rows.size()).c_str()});
  s.expect(kPinfoSelect);
  pinfo_columns(s);
  for (const auto& r : rows) pinfo_row(s, r.first, r.second, true);
}

// A direct-connect server thread's start as `user` (upper case): the open, the release
// and the instance's status (asked by the release check and again once the engine's
// tables are known to be there), the configuration, the connection's id and its process
// row.
inline void script_thread_start(vyr::oci::ScriptedOci& s, const char* user = "VYR", const char* id = "1") {
  OpenAnswers open;
  open.user = user;
  script_open(s, open);
  script_release(s);
  script_status(s);
  script_status(s);
  script_config_read(s);
  script_vyr_id(s, id);
  script_pinfo_insert(s, id, true);
  script_pinfo_read(s, id, user, true);
}

// The user's ANY TABLE privileges: the admin user holds SELECT ANY TABLE.
inline void script_global_privileges(vyr::oci::ScriptedOci& s, bool select_any) {
  s.expect("SELECT privilege FROM user_sys_privs WHERE privilege IN ('SELECT ANY TABLE','UPDATE ANY TABLE','INSERT "
           "ANY TABLE','DELETE ANY TABLE') UNION SELECT privilege FROM role_sys_privs WHERE privilege IN ('SELECT ANY "
           "TABLE','UPDATE ANY TABLE','INSERT ANY TABLE','DELETE ANY TABLE')");
  s.column("PRIVILEGE", SQLT_CHR, 160);
  if (select_any) s.row({"SELECT ANY TABLE"});
}

// Every registration, for a user holding an ANY TABLE privilege: the instance has none.
inline void script_registration_scan_all(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT /* TULO PLK_10 */ registration_id,table_name,       owner,rowid_column,       description,"
           "object_flags,registration_date,       config_keyword,minimum_id,imv_view_name FROM   VYR.table_registry "
           "ORDER BY registration_id");
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    s.column(c, SQLT_CHR, 320);
  s.iterations(100);
  s.fetch_rows(100);
  s.defines({"1 3/4", "2 5/322", "3 5/66", "4 5/66", "5 5/132", "6 3/4", "7 68/4", "8 5/66", "9 3/8", "10 5/322"});
}

// Every layer into the connection's cache: the instance has none.
inline void script_cache_all_layers(vyr::oci::ScriptedOci& s) {
  s.expect(
      "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, m"
      "axm, eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_con"
      "fig, optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits,"
      " sr.falsez,sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr."
      "zcluster_tol, sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem"
      ", sr2.munits, ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_refe"
      "rences sr2 ON ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid");
  for (int i = 1; i <= 47; ++i) s.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
}

// The object locks the scripted database holds: "<object>/<type>/<application>" to the
// holder's connection id and lock type.
struct ObjectLocks {
  std::map<std::string, std::pair<std::string, std::string>> held;
};

// An object lock asked by connection `id`: lock_util refuses it (-20049) while another
// connection holds the object exclusively or asks it so.
inline void script_object_lock_add(vyr::oci::ScriptedOci& s, std::shared_ptr<ObjectLocks> locks, const char* id,
                                   const char* object, const char* lock_type, const char* autolock = "N") {
  s.expect(("DECLARE object_lock  VYR.lock_util.object_lock_t; BEGIN /* Wendal plsql */ object_lock.vyr_id := "
            ":vyr_id; object_lock.object_id := :object_id; object_lock.object_type := :object_type; "
            "object_lock.application_id := :application_id; object_lock.autolock := :autolock; "
            "object_lock.lock_type := :lock_type; VYR.lock_util.add_object_lock (object_lock);" +
            std::string(kBlockEnd))
               .c_str());
  s.binds({std::string(":vyr_id 3/4=") + id, std::string(":object_id 3/4=") + object, ":object_type 3/4=2",
           ":application_id 3/4=1", wide_bind(":autolock", autolock), wide_bind(":lock_type", lock_type),
           ":sql_code 3/4=0", ":error_string 5/1024="});
  s.answer([locks](vyr::oci::ScriptedCall& call) {
    const std::string key = call.value(":OBJECT_ID") + "/" + call.value(":OBJECT_TYPE") + "/" +
                            call.value(":APPLICATION_ID");
    const auto found = locks->held.find(key);
    const bool refused = found != locks->held.end() && found->second.first != call.value(":VYR_ID") &&
                         (found->second.second == "E" || call.value(":LOCK_TYPE") == "E");
    if (refused) {
      call.output(":SQL_CODE", "-20049");
      return;
    }
    locks->held[key] = {call.value(":VYR_ID"), call.value(":LOCK_TYPE")};
    call.output(":SQL_CODE", "0");
  });
}

// An object lock let go by connection `id`.
inline void script_object_lock_delete(vyr::oci::ScriptedOci& s, std::shared_ptr<ObjectLocks> locks, const char* id,
                                      const char* object) {
  s.expect(("DECLARE object_lock  VYR.lock_util.object_lock_t; BEGIN /* Wendal plsql */ object_lock.vyr_id := "
            ":vyr_id; object_lock.object_id := :object_id; object_lock.object_type := :object_type; "
            "object_lock.application_id := :application_id; object_lock.autolock := :autolock; "
            "VYR.lock_util.delete_object_lock (object_lock);" +
            std::string(kBlockEnd))
               .c_str());
  s.binds({std::string(":vyr_id 3/4=") + id, std::string(":object_id 3/4=") + object, ":object_type 3/4=2",
           ":application_id 3/4=1", wide_bind(":autolock", "N"), ":sql_code 3/4=0", ":error_string 5/1024="});
  s.answer([locks](vyr::oci::ScriptedCall& call) {
    const std::string key = call.value(":OBJECT_ID") + "/" + call.value(":OBJECT_TYPE") + "/" +
                            call.value(":APPLICATION_ID");
    const auto found = locks->held.find(key);
    if (found == locks->held.end() || found->second.first != call.value(":VYR_ID")) {
      call.output(":SQL_CODE", "-20048");
      return;
    }
    locks->held.erase(found);
    call.output(":SQL_CODE", "0");
  });
}

// A log file looked up by name in `owner`'s catalogue; `row` its catalogue row when
// there is one.
inline void script_log_by_name(vyr::oci::ScriptedOci& s, const std::string& owner, const std::string& bare,
                               const std::vector<const char*>* row = nullptr) {
  s.expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name,"
            "logfile_data_db, logfile_data_owner, logfile_data_table FROM " + owner +
            ".vyr_logfiles WHERE logfile_name = :log_name")
               .c_str());
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"})
    s.column(c, SQLT_CHR, 256);
  s.binds({":log_name 1/" + std::to_string(bare.size() * 2) + "=" + bare});
  if (row) s.row(*row);
}

// When the engine's tables were last changed, as the registration cache asks.
inline void script_tables_modified(vyr::oci::ScriptedOci& s) {
  s.expect("SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ");
  s.column("TABLE_NAME", SQLT_CHR, 64);
  s.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
  for (const char* t : {"LAYERS", "STATES", "TABLE_REGISTRY", "VYR_XML_COLUMNS", "VYR_ARCHIVES"})
    s.row({t, "2026-01-01 00:00:00"});
}

// A registration looked up by owner and table: (id, table, owner, row-id column, flags).
inline void script_registration_by_name(vyr::oci::ScriptedOci& s, const std::string& owner, const std::string& table,
                                        const char* id) {
  s.expect("SELECT /* TULO PLK_6 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
           "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE owner = :owner "
           "AND table_name = :table_name");
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    s.column(c, SQLT_CHR, 320);
  s.binds({":owner 1/" + std::to_string(owner.size() * 2) + "=" + owner + "; :table_name 1/" +
           std::to_string(table.size() * 2) + "=" + table});
  s.row({id, table.c_str(), owner.c_str(), "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
}

// `owner`'s log-file catalogue found as it is, and a new persistent log file of
// registration `reg` filed in it under catalogue id `id`.
inline void script_log_create(vyr::oci::ScriptedOci& s, const std::string& owner, const std::string& bare,
                              const char* id, const char* reg) {
  s.expect(("SELECT logfile_data_id FROM " + owner + ".vyr_logfiles ").c_str());
  s.expect(("SELECT logfile_data_id FROM " + owner + ".vyr_logfile_data ").c_str());
  s.expect(("SELECT " + owner + ".vyr_logfile_lid_gen.currval FROM DUAL").c_str());
  s.fail(8002, "sequence VYR_LOGFILE_LID_GEN.CURRVAL is not yet defined in this session");
  s.expect(("SELECT " + owner + ".vyr_logfile_lid_gen.NEXTVAL FROM DUAL").c_str());
  s.row({id});
  s.expect(("INSERT INTO " + owner +
            ".vyr_logfiles (logfile_name,logfile_id,logfile_data_id,registration_id,flags,session_tag,column_name,"
            "logfile_data_db,logfile_data_owner,logfile_data_table) VALUES (:name,:id,:data_id,:reg_id,:flags,"
            ":ses_tag, :col_name, :data_db, :data_owner, :data_table)")
               .c_str());
  s.binds({":name 1/" + std::to_string(2 * bare.size()) + "=" + bare + "; :id 3/4=" + id + "; :data_id 3/4=" + id +
           "; :reg_id 3/4=" + reg +
           "; :flags 3/4=3; :ses_tag 3/4=0; :col_name 1/1=<null>; :data_db 1/1=<null>; :data_owner 1/1=<null>; "
           ":data_table 1/1=<null>"});
}

// `owner`'s log files as the catalogue lists them: one, (name, id, registration).
inline void script_logs_of_owner(vyr::oci::ScriptedOci& s, const std::string& owner, const char* bare,
                                 const char* id, const char* reg) {
  s.expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name "
            "FROM " + owner + ".vyr_logfiles")
               .c_str());
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME"})
    s.column(c, SQLT_CHR, 256);
  s.row({bare, id, id, reg, "3", "0", nullptr});
}

// What a connection's end removes: the user's temporary log files of the connection and
// of gone ones (none here), the log-file data no catalogue row names, the connection's
// locks of each kind and its process row.
// The log-file data is the connection's user's.
inline void script_connection_end(vyr::oci::ScriptedOci& s, const char* id, const std::string& user = "VYR") {
  s.expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
            "column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM " +
            user + ".vyr_logfiles WHERE  MOD(flags,2) = 0 ")
               .c_str());
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"})
    s.column(c, SQLT_CHR, 256);
  s.expect(("DELETE FROM " + user + ".vyr_logfile_data WHERE logfile_data_id NOT IN (SELECT /*+ HASH_AJ */ "
            "logfile_data_id from " + user + ".vyr_logfiles)")
               .c_str());
  const std::string bind = std::string(":vyr_id 3/4=") + id;
  for (const char* kind : {"layer", "state", "table", "object"})
    script_block(s, std::string("VYR.lock_util.delete_") + kind + "_locks_by_vyr_id (:vyr_id);", {bind});
  script_block(s, "VYR.pinfo_util.delete_pinfo (:vyr_id);", {bind});
}

}  // namespace vyr::ora::testing
