// What the scripted Oracle database answers a server's sessions: the start of a
// direct-connect thread and the requests of the suite's cases, in the order the server
// sends them.
#pragma once

#include "test_bed/ora_open_script.h"
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

// The server's configuration: every parameter its default but the change stamps, read
// once an hour: a case's script names each stamp read, and one the clock alone brought
// (the default, once a second) would come whenever the case outlasts a second. A write
// of a stamp still has the next look read them again. Then the count of layers that
// sizes the layer cache.
inline void script_config_read(vyr::oci::ScriptedOci& s, const char* layers = "0") {
  s.expect("SELECT prop_name, char_prop_value, num_prop_value FROM VYR.SERVER_CONFIG ");
  s.column("PROP_NAME", SQLT_CHR, 64);
  s.column("CHAR_PROP_VALUE", SQLT_CHR, 1024);
  s.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
  s.row({"TLMINTERVAL", nullptr, "3600"});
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

// The admin schema's SERVER_CONFIG of the scripted instance: a row for every parameter a
// server writes, in the order it writes them (the temporary directory a text, the rest
// numbers), as an installed instance holds them but the change stamps, read once an hour
// as script_config_read has them. The package blocks that write a row change it here,
// and the bed reads it back from here.
struct ServerConfigRows {
  std::vector<std::pair<std::string, std::string>> rows;  // name, value

  ServerConfigRows() {
    const char* dir = nullptr;
    for (const char* name : {"VYRTMP", "TEMP", "TMP"})
      if ((dir = std::getenv(name)) != nullptr) break;
    rows = {{"CONNECTIONS", "999999"}, {"RASTERBUFSIZE", "204800"}, {"MINBUFSIZE", "16384"},
            {"MAXBUFSIZE", "65536"}, {"MINBUFOBJECTS", "512"}, {"MAXTIMEDIFF", "-1"},
            {"TEMP", dir ? dir : "/tmp"}, {"MAXBLOBSIZE", "-1"}, {"BLOBMEM", "1000000"},
            {"AUTOCOMMIT", "1000"}, {"MAXINITIALFEATS", "10000"}, {"MAXDISTINCT", "512"},
            {"SHAPEPTSBUFSIZE", "400000"}, {"ATTRBUFSIZE", "50000"}, {"MAXARRAYSIZE", "100"},
            {"MAXARRAYBYTES", "550000"}, {"STREAMPOOLSIZE", "6"}, {"STATECACHING", "1"},
            {"TCPKEEPALIVE", "0"}, {"READONLY", "0"}, {"STATUS", "1"},
            {"DEFAULTPRECISION", "64"}, {"TLMINTERVAL", "3600"}, {"STATEAUTOLOCKING", "0"},
            {"LAYERAUTOLOCKING", "0"}, {"INT64TYPES", "0"}, {"MAXSTANDALONELOGS", "0"},
            {"ALLOWSESSIONLOGFILE", "0"}, {"LOGFILEPOOLSIZE", "0"}, {"HOLDLOGPOOLTABLES", "1"},
            {"LARGEIDBLOCK", "0"}, {"SMALLIDBLOCK", "16"}, {"ERRLOGMODE", "7"},
            {"PROCSTATS", "-1"}, {"PRECISION10", "0"}, {"DETECT8XNULLSHAPE", "0"},
            {"DISABLEDC", "0"}, {"TRIMLOCKINGTYPE", "3"}, {"MAXGRIDSPERFEAT", "8000"}};
  }
  static bool text(const std::string& name) { return name == "TEMP"; }
  std::string* find(const std::string& name) {
    for (auto& r : rows)
      if (r.first == name) return &r.second;
    return nullptr;
  }
};

// The server's configuration read as its rows stand when the script is made, then the
// count of layers.
inline void script_config_rows_read(vyr::oci::ScriptedOci& s, const ServerConfigRows& cfg) {
  s.expect("SELECT prop_name, char_prop_value, num_prop_value FROM VYR.SERVER_CONFIG ");
  s.column("PROP_NAME", SQLT_CHR, 64);
  s.column("CHAR_PROP_VALUE", SQLT_CHR, 1024);
  s.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
  for (const auto& [name, value] : cfg.rows) {
    if (ServerConfigRows::text(name)) s.row({name.c_str(), value.c_str(), nullptr});
    else s.row({name.c_str(), nullptr, value.c_str()});
  }
  s.expect("SELECT count(*) FROM  VYR.layers");
  s.row({"0"});
}

// A direct-connect server thread's start as `user` (upper case): the open, the release
// and the instance's status (asked by the release check and again once the engine's
// tables are known to be there), the configuration, the connection's id and its process
// row.
// `cfg`: the rows SERVER_CONFIG holds, when the case keeps them.
inline void script_thread_start(vyr::oci::ScriptedOci& s, const char* user = "VYR", const char* id = "1",
                                const ServerConfigRows* cfg = nullptr) {
  OpenAnswers open;
  open.user = user;
  script_open(s, open);
  script_release(s);
  script_status(s);
  script_status(s);
  if (cfg) script_config_rows_read(s, *cfg);
  else script_config_read(s);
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

// Row ids a connection drew and did not use, "<registration>:<first>:<count>", given back
// to the registration's pipe.
inline void script_rowids_back(vyr::oci::ScriptedOci& s, const std::string& ids_back) {
  const size_t a = ids_back.find(':'), b = ids_back.rfind(':');
  s.expect("DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; "
           "temporary := :id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; "
           "DBMS_PIPE.PACK_MESSAGE (temporary); pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); "
           ":pipe_result := pipe_result;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
           ":sql_code := SQLCODE; :error_string := SQLERRM; END;");
  const std::string pipe = "Wendal_IdPipe" + ids_back.substr(0, a);
  s.binds({":id_start 3/8=" + ids_back.substr(a + 1, b - a - 1) + "; :id_count 3/8=" + ids_back.substr(b + 1) +
           "; :pipe_name 5/" + std::to_string(pipe.size() * 2 + 2) + "=" + pipe +
           "; :pipe_result 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
  s.output(":pipe_result", "0");
  s.output(":sql_code", "0");
}

// What a connection's end removes: the user's temporary log files of the connection and
// of gone ones (none here), the log-file data no catalogue row names, the connection's
// locks of each kind and its process row.
// The log-file data is the connection's user's.
// `ids_back`: the row ids the connection drew and did not use, "<registration>:<first>:<count>",
// given back to the registration's pipe.
inline void script_connection_end(vyr::oci::ScriptedOci& s, const char* id, const std::string& user = "VYR",
                                  const std::string& ids_back = "") {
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
  if (!ids_back.empty()) script_rowids_back(s, ids_back);
  const std::string bind = std::string(":vyr_id 3/4=") + id;
  for (const char* kind : {"layer", "state", "table", "object"})
    script_block(s, std::string("VYR.lock_util.delete_") + kind + "_locks_by_vyr_id (:vyr_id);", {bind});
  script_block(s, "VYR.pinfo_util.delete_pinfo (:vyr_id);", {bind});
}

constexpr const char* kConfigRowExists = "ORA-00001: unique constraint (VYR.SERVER_CONFIG_PK) violated";

// The administrator's write of every parameter through svr_config_util: for each row of
// `values` the insert block, which the table's key refuses (ORA-00001) as every row is
// there, then the update block, which the model keeps.
inline void script_config_write(vyr::oci::ScriptedOci& s, std::shared_ptr<ServerConfigRows> cfg,
                                 const std::vector<std::pair<std::string, std::string>>& values) {
  auto block = [](const char* procedure) {
    return std::string("BEGIN /* Wendal plsql */ VYR.svr_config_util.") + procedure +
           " (:prop_name,:char_prop_value,:num_prop_value);" + kBlockEnd;
  };
  // Texts go as VARCHAR2 without a terminator; the OUT variables show what the block's
  // execution before left in them.
  auto text_bind = [](const char* name, const std::string& v) {
    return std::string(name) + " 1/" + std::to_string(v.size() * 2) + "=" + v;
  };
  auto binds = [&](vyr::oci::ScriptedOci& st, const char* code, const char* error) {
    bool first = true;
    for (const auto& [name, value] : values) {
      const bool text = ServerConfigRows::text(name);
      st.binds({text_bind(":prop_name", name),
                text ? text_bind(":char_prop_value", value) : ":char_prop_value 1/1=<null>",
                ":num_prop_value 3/4=" + (text ? std::string("0") : value),
                std::string(":sql_code 3/8=") + (first ? "<null>" : code),
                std::string(":error_string 1/1024=") + (first ? "<null>" : error)});
      first = false;
    }
  };
  s.expect(block("insert_server_config").c_str());
  binds(s, "-1", kConfigRowExists);
  s.answer([cfg](vyr::oci::ScriptedCall& call) {
    if (cfg->find(call.value(":PROP_NAME"))) {
      call.output(":SQL_CODE", "-1");
      call.output(":ERROR_STRING", kConfigRowExists);
    } else {
      call.output(":SQL_CODE", "0");
    }
  });
  s.expect(block("update_server_config").c_str());
  binds(s, "0", "<null>");
  s.answer([cfg](vyr::oci::ScriptedCall& call) {
    const std::string name = call.value(":PROP_NAME");
    std::string* row = cfg->find(name);
    if (row) *row = ServerConfigRows::text(name) ? call.value(":CHAR_PROP_VALUE") : call.value(":NUM_PROP_VALUE");
    call.output(":SQL_CODE", row ? "0" : "1403");
  });
}

// The times session `session` committed so far, as the scripted client logs them
// ("commit <n>;", a DDL's "ddl-commit <n>;" too).
inline int commits_of(const vyr::oci::ScriptedOci& s, int session) {
  const std::string log = s.transactions(), mark = "commit " + std::to_string(session) + ";";
  int n = 0;
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    n += at == 0 || log[at - 1] == ';' || log[at - 1] == '-';
  return n;
}

// The admin schema's LOCATORS of the scripted instance with each locator's properties
// (its METADATA rows of object type 2, in record order). The package blocks that write
// them change them here; the bed counts them from here, as another session sees them:
// a row made or deleted counts once its session committed.
struct LocatorRows {
  struct Row {
    std::string id, name, owner, category, type, description;
    std::vector<std::pair<std::string, std::string>> properties;  // name, value
    int session = 0, made_at = 0;      // the writer and its commits before the write
    int deleted_by = 0, deleted_at = 0;
  };
  std::vector<Row> rows;
  const vyr::oci::ScriptedOci* client = nullptr;

  bool committed(int session, int at) const { return session && client && commits_of(*client, session) > at; }
  // A row neither deleted nor made by a transaction still open.
  const Row* live(const std::string& id) const {
    for (const Row& r : rows)
      if (r.id == id && !r.deleted_by) return &r;
    return nullptr;
  }

  // Rows meeting a condition of "column = 'value'" terms joined by AND (name, owner,
  // category); -1 for any other condition.
  int64_t count(const std::string& condition) const {
    std::vector<std::pair<std::string, std::string>> terms;
    for (size_t at = 0; at < condition.size();) {
      size_t end = condition.find(" AND ", at);
      if (end == std::string::npos) end = condition.size();
      const std::string term = condition.substr(at, end - at);
      const size_t eq = term.find(" = '");
      if (eq == std::string::npos || term.back() != '\'') return -1;
      terms.emplace_back(term.substr(0, eq), term.substr(eq + 4, term.size() - eq - 5));
      at = end == condition.size() ? end : end + 5;
    }
    int64_t n = 0;
    for (const Row& r : rows) {
      if (!committed(r.session, r.made_at) || committed(r.deleted_by, r.deleted_at)) continue;
      bool all = true;
      for (const auto& [column, value] : terms) {
        const std::string* field = column == "name" ? &r.name : column == "owner" ? &r.owner
                                  : column == "category" ? &r.category : nullptr;
        if (!field) return -1;
        all = all && *field == value;
      }
      n += all;
    }
    return n;
  }
};

// The next value of one of the admin schema's id generators.
inline void script_next_id(vyr::oci::ScriptedOci& s, const char* generator, const char* value) {
  s.expect((std::string("SELECT VYR.") + generator + ".NEXTVAL FROM dual").c_str());
  s.row({value});
}


// The elements of a PL/SQL table as a bind shows them: "[a,b]".
inline std::vector<std::string> plsql_table_elements(const std::string& shown) {
  std::vector<std::string> out;
  if (shown.size() < 2 || shown.front() != '[' || shown.back() != ']') return out;
  const std::string inner = shown.substr(1, shown.size() - 2);
  for (size_t at = 0; at <= inner.size();) {
    size_t comma = inner.find(',', at);
    if (comma == std::string::npos) comma = inner.size();
    out.push_back(inner.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// locator_util's insert or update of a locator with its properties, as the bind entries
// name them; the model takes the row as bound.
inline void script_locator_write(vyr::oci::ScriptedOci& s, std::shared_ptr<LocatorRows> locators, const char* proc,
                                 std::vector<std::string> binds) {
  s.expect((std::string("DECLARE locator  VYR.locator_util.locator_record_t; BEGIN /* Wendal plsql */ "
                        "locator.locator_id := :locator_id; locator.name := :name; locator.owner := :owner; "
                        "locator.category := :category; locator.type := :type; locator.description := :description; "
                        "VYR.locator_util.") +
            proc +
            " (locator,                            :num_properties,                            :record_id_list,      "
            "                      :property_list,                            :value_list);" +
            kBlockEnd)
               .c_str());
  binds.push_back(":sql_code 3/4=0");
  binds.push_back(":error_string 5/1024=");
  s.binds(binds);
  const bool insert = std::string(proc) == "insert_locator";
  s.answer([locators, insert](vyr::oci::ScriptedCall& call) {
    LocatorRows::Row row{call.value(":LOCATOR_ID"), call.value(":NAME"), call.value(":OWNER"),
                         call.value(":CATEGORY"), call.value(":TYPE"), call.value(":DESCRIPTION"), {},
                         call.session, commits_of(*locators->client, call.session)};
    const std::vector<std::string> names = plsql_table_elements(call.value(":PROPERTY_LIST"));
    const std::vector<std::string> values = plsql_table_elements(call.value(":VALUE_LIST"));
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) row.properties.emplace_back(names[i], values[i]);
    LocatorRows::Row* found = const_cast<LocatorRows::Row*>(locators->live(row.id));
    if (insert == (found != nullptr)) {
      call.output(":SQL_CODE", insert ? "-1" : "-20275");
      return;
    }
    if (insert) {
      locators->rows.push_back(row);
    } else {
      row.session = found->session;  // the row stays as visible as it was
      row.made_at = found->made_at;
      *found = row;
    }
    call.output(":SQL_CODE", "0");
  });
}

constexpr const char* kLocatorSelect =
    "SELECT l.locator_id, l.name, l.owner, l.category, l.type, l.description, m.property, m.prop_value FROM "
    "VYR.LOCATORS l, VYR.METADATA m WHERE l.name = m.object_name(+) AND l.owner = m.object_owner(+) AND "
    "m.object_type(+) = 2";

// Locators read with their properties: `rest` after the join's conditions, the binds, and
// a row for each property of each locator, as the outer join gives them.
inline void script_locator_read(vyr::oci::ScriptedOci& s, const std::string& rest, std::vector<std::string> binds,
                                const std::vector<LocatorRows::Row>& rows) {
  s.expect((kLocatorSelect + rest).c_str());
  s.column("LOCATOR_ID", SQLT_NUM, 22, 38, 0);
  for (const char* c : {"NAME", "OWNER", "CATEGORY"}) s.column(c, SQLT_CHR, 96);
  s.column("TYPE", SQLT_NUM, 22, 38, 0);
  s.column("DESCRIPTION", SQLT_CHR, 192);
  s.column("PROPERTY", SQLT_CHR, 96);
  s.column("PROP_VALUE", SQLT_CHR, 765);
  if (!binds.empty()) s.binds(binds);
  for (const LocatorRows::Row& r : rows)
    for (const auto& [name, value] : r.properties)
      s.row({r.id.c_str(), r.name.c_str(), r.owner.c_str(), r.category.c_str(), r.type.c_str(),
             r.description.empty() ? nullptr : r.description.c_str(), name.c_str(), value.c_str()});
}

// locator_util's delete of a locator, after the registrations linked to it are looked
// for (none here); the model lets it go.
inline void script_locator_delete(vyr::oci::ScriptedOci& s, std::shared_ptr<LocatorRows> locators, const char* id) {
  s.expect("SELECT registration_id, table_name, owner FROM VYR.table_registry WHERE (table_name, owner) IN (SELECT "
           "object_name, object_owner FROM VYR.METADATA WHERE object_type = 1 AND class_name = 'VYR internal' AND "
           "property = 'Locator ID' AND prop_value = :locator_id)");
  s.column("REGISTRATION_ID", SQLT_NUM, 22, 38, 0);
  s.column("TABLE_NAME", SQLT_CHR, 384);
  s.column("OWNER", SQLT_CHR, 96);
  s.binds({std::string(":locator_id 1/") + std::to_string(2 * std::string(id).size()) + "=" + id});
  script_block(s, "VYR.locator_util.delete_locator (:locator_id);", {std::string(":locator_id 3/4=") + id});
  s.answer([locators](vyr::oci::ScriptedCall& call) {
    auto* row = const_cast<LocatorRows::Row*>(locators->live(call.value(":LOCATOR_ID")));
    if (row) {
      row->deleted_by = call.session;
      row->deleted_at = commits_of(*locators->client, call.session);
    }
    call.output(":SQL_CODE", row ? "0" : "-20275");
  });
}

}  // namespace vyr::ora::testing
