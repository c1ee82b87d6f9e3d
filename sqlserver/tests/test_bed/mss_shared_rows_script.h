// The shared-state statements of a scripted SQL Server, answered as the installed
// procedures answer them (shared_rows_script.h keeps the rows and decides): the lock
// procedures' return value is their first marker; a connection registered already is
// told by the duplicate key (2627).
#pragma once

#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

#include "shared_rows_script.h"
#include "vyr/odbc/scripted.h"

namespace msscase {

class SharedRowsScript : public vyr::testing::SharedRowsScript {
 public:
  // The procedures do not look for the caller's process row.
  explicit SharedRowsScript(vyr::odbc::ScriptedOdbc& odbc) : vyr::testing::SharedRowsScript(odbc, {}) {}

  // The connection id the object-id generator hands out next.
  int32_t connection_id() override {
    const int32_t id = next_id_++;
    odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc_.binds({"12", "1", "<out>"});  // one id of the connections' generator
    odbc_.output(3, std::to_string(id).c_str());
    return id;
  }

  // The registration of the instance's own connection: its liveness table, then the
  // row; a connection registered already is told by the duplicate key, and its row read
  // back is its own.
  void register_process(int32_t id, const std::string& sysname, const std::string& nodename, int32_t xdr,
                        int32_t direct_connect) override {
    const std::string table = liveness_table(id);
    odbc_.expect(("CREATE TABLE " + table + " (keycol INTEGER)").c_str());
    const bool there = has_process(id);
    const vyr::testing::KeptRow r = process_row(id, sysname, nodename);
    Bound values = process_values(id, sysname, nodename, xdr, direct_connect);
    values.push_back("tempdb.vyr." + table);
    step(procedure(Call::kProcessAdd), values,
         [r, there](vyr::testing::KeptRows& rows) {
           if (!there) rows.push_back(r);
         });
    if (!there) return;
    odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'process_pk'.");
    find_process(id);  // whose row it is: the connection's own
  }

  void find_process(int32_t id) override {
    step("SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
         "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM gisdb.vyr.VYR_process_information WHERE "
         "vyr_id = ?",
         Bound{std::to_string(id)}, nullptr);
    odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("server_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("start_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    for (const char* c : {"rcount", "wcount", "opcount", "numlocks", "fb_partial", "fb_count", "fb_fcount", "fb_kbytes"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 30, 0, false);
    odbc_.column("direct_connect", SQL_VARCHAR, 1, 0, false);
    odbc_.column("sysname", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("nodename", SQL_WVARCHAR, 256, 0, false);
    odbc_.column("xdr_needed", SQL_VARCHAR, 1, 0, false);
    if (const vyr::testing::KeptRow* r = process(id)) {
      const std::string pid = std::to_string(getpid()), vyr_id = std::to_string(id);
      odbc_.row({vyr_id.c_str(), pid.c_str(), "2026-03-04 05:06:07", "0", "0", "0", "0", "0", "0", "0", "0", "vyr", "Y",
                 r->sysname.c_str(), r->nodename.c_str(), "N"});
    }
  }

 protected:
  void send(Call call, int32_t, const Bound& inputs, const int* answer, Effect effect) override {
    if (!answer) {
      step(procedure(call), inputs, effect);
      return;
    }
    // A lock procedure called with its return value as the first marker.
    Bound values{"<out>"};
    values.insert(values.end(), inputs.begin(), inputs.end());
    step(procedure(call), values, effect);
    odbc_.output(1, std::to_string(*answer).c_str());
  }

 private:
  static std::string liveness_table(int32_t id) {
    return "##VYR_" + std::to_string(getpid()) + "_" + std::to_string(id) + "_gisdb";
  }
  static std::string procedure(Call call) {
    switch (call) {
      case Call::kLayerLock: return "{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }";
      case Call::kLayerLockUpdate: return "{ ? = call gisdb.vyr.VYR_layer_lock_def_update (?,?,?,?,?,?,?,?) }";
      case Call::kLayerUnlock: return "{ ? = call gisdb.vyr.VYR_layer_lock_def_delete (?,?,?) }";
      case Call::kStateLock: return "{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}";
      case Call::kTableLock: return "{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }";
      case Call::kObjectLock: return "{? = call gisdb.vyr.VYR_object_lock_def_insert (?,?,?,?,?,?)}";
      case Call::kLayerLocksOfUser: return "{ call gisdb.vyr.VYR_layer_lock_def_delete_user (?) }";
      case Call::kStateLocksOfUser: return "{ call gisdb.vyr.VYR_state_lock_def_delete_user (?) }";
      case Call::kTableLocksOfUser: return "{ call gisdb.vyr.VYR_table_lock_def_delete_user (?) }";
      case Call::kObjectLocksOfUser: return "{ call gisdb.vyr.VYR_object_lock_def_delete_user (?) }";
      case Call::kProcessAdd: return "{ call gisdb.vyr.VYR_pinfo_def_insert (?, ?, ?, ?, ?, ?, ?) }";
      case Call::kProcessUpdate: return "{ call gisdb.vyr.VYR_pinfo_def_update (?,?,?,?,?,?,?,?,?) }";
      case Call::kProcessDelete: return "{ call gisdb.vyr.VYR_pinfo_def_delete (?) }";
    }
    return "";
  }
};

}  // namespace msscase
