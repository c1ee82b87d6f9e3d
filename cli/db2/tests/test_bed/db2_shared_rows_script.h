// The shared-state statements of a scripted DB2, answered as the engine's procedures
// answer them (shared_rows_script.h keeps the rows and decides): every procedure's
// inputs are followed by its result code and message, a code of the engine being
// written as -20000 less it; the connection ids come from their sequence.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

#include "shared_rows_script.h"
#include "vyr/odbc/scripted.h"

namespace db2test {

class Db2SharedRowsScript : public vyr::testing::SharedRowsScript {
 public:
  // A lock of a connection without its process row finds no process record (-20097);
  // the change of a layer lock not held places it.
  explicit Db2SharedRowsScript(vyr::odbc::ScriptedOdbc& odbc)
      : vyr::testing::SharedRowsScript(odbc, {-97, true}) {}

  int32_t connection_id() override {
    return next_of_sequence("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1", "1");
  }

  void find_process(int32_t id) override {
    process_read("SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, "
                 "fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM "
                 "GISDB.VYR.PROCESS_INFORMATION WHERE vyr_id = ?",
                 id,
                 {"VYR_ID", "SERVER_ID", "START_TIME", "RCOUNT", "WCOUNT", "OPCOUNT", "NUMLOCKS", "FB_PARTIAL",
                  "FB_COUNT", "FB_FCOUNT", "FB_KBYTES", "OWNER", "DIRECT_CONNECT", "SYSNAME", "NODENAME", "XDR_NEEDED"},
                 SQL_VARCHAR, "2027-01-02 05:00:00.000000", "VYR");
  }

 protected:
  void send(Call call, int32_t, const Bound& inputs, const int* answer, Effect effect) override {
    Bound values = inputs;
    values.push_back("<out>");
    values.push_back("<out>");
    step(procedure(call), values, effect);
    const int code = answer && *answer ? *answer - 20000 : 0;
    odbc_.output(int(values.size()) - 1, std::to_string(code).c_str());
    odbc_.output(int(values.size()), "");
  }

 private:
  static std::string procedure(Call call) {
    switch (call) {
      case Call::kLayerLock: return "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)";
      case Call::kLayerLockUpdate: return " call VYR.vyr_upd_layerLock (?,?,?,?,?,?,?,?,?,?)";
      case Call::kLayerUnlock: return "call VYR.vyr_delete_lyrLk (?,?,?,?,?)";
      case Call::kStateLock: return "call VYR.vyr_add_stateLock (?,?,?,?,?,?)";
      case Call::kTableLock: return "call VYR.vyr_add_tableLock (?,?,?,?,?)";
      case Call::kObjectLock: return "call VYR.vyr_add_objLock (?,?,?,?,?,?,?,?)";
      case Call::kLayerLocksOfUser: return " call VYR.vyr_del_lyrLkbyId (?,?,?) ";
      case Call::kStateLocksOfUser: return "call VYR.vyr_del_stLk_byId (?,?,?)";
      case Call::kTableLocksOfUser: return "call VYR.vyr_del_tabLkbyId (?,?,?)";
      case Call::kObjectLocksOfUser: return "call VYR.vyr_del_objLkbyId (?,?,?)";
      case Call::kProcessAdd: return " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)";
      case Call::kProcessUpdate: return "call VYR.vyr_update_pinfo (?,?,?,?,?,?,?,?,?,?,?)";
      case Call::kProcessDelete: return "call VYR.vyr_delete_pinfo (?,?,?) ";
    }
    return "";
  }
};

}  // namespace db2test
