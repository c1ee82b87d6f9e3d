// The shared-state statements of a scripted Informix, answered as the engine's routines
// answer them (shared_rows_script.h keeps the rows and decides): each call on the
// secondary connection of its instance, a lock function's answer its one row (-48 and
// -49 as they are, another code of the engine as -20000 less it); the connection ids
// come from their sequence on the primary connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <string>

#include "shared_rows_script.h"
#include "vyr/odbc/scripted.h"

namespace ifxtest {

class InformixSharedRowsScript : public vyr::testing::SharedRowsScript {
 public:
  // A lock of a connection that does not own its process row is refused (-20025).
  explicit InformixSharedRowsScript(vyr::odbc::ScriptedOdbc& odbc)
      : vyr::testing::SharedRowsScript(odbc, {-25, false}) {}

  // The open scripted last has this primary connection (its secondary the next one).
  void opened(int primary) { primary_ = primary; }

  int32_t connection_id() override {
    const int32_t id =
        next_of_sequence("SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual", "(expression)",
                         primary_);
    secondary_[id] = primary_ + 1;
    return id;
  }

  void find_process(int32_t id) override {
    process_read("SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, "
                 "fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM "
                 "gisdb:vyr.process_information WHERE vyr_id = ?",
                 id,
                 {"vyr_id", "server_id", "start_time", "rcount", "wcount", "opcount", "numlocks", "fb_partial",
                  "fb_count", "fb_fcount", "fb_kbytes", "owner", "direct_connect", "sysname", "nodename", "xdr_needed"},
                 SQL_WVARCHAR, "2027-01-02 05:00:00", "vyr");
  }

 protected:
  void send(Call call, int32_t id, const Bound& inputs, const int* answer, Effect effect) override {
    step(routine(call), inputs, effect);
    odbc_.on_connection(secondary_[id]);
    if (!answer) return;
    const int code = *answer == -48 || *answer == -49 || *answer == 0 ? *answer : *answer - 20000;
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({std::to_string(code).c_str()});
  }

 private:
  static std::string routine(Call call) {
    switch (call) {
      case Call::kLayerLock: return "{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}";
      case Call::kLayerLockUpdate: return "{call vyr.update_layer_lock (?,?,?,?,?,?,?,?)}";
      case Call::kLayerUnlock: return "{call vyr.delete_layer_lock (?,?,?)}";
      case Call::kStateLock: return "{call vyr.insert_state_lock (?,?,?,?)}";
      case Call::kTableLock: return "{call vyr.insert_table_lock (?,?,?)}";
      case Call::kObjectLock: return "{call vyr.insert_object_lock (?,?,?,?,?,?)}";
      case Call::kLayerLocksOfUser: return "{call vyr.delete_user_layer_lock (?)}";
      case Call::kStateLocksOfUser: return "{call vyr.delete_user_state_lock (?)}";
      case Call::kTableLocksOfUser: return "{call vyr.delete_user_table_lock (?)}";
      case Call::kObjectLocksOfUser: return "{call vyr.delete_user_object_lock (?)}";
      case Call::kProcessAdd: return "{call vyr.insert_pinfo (?,?,?,?,?,?)}";
      case Call::kProcessUpdate: return "{call vyr.update_pinfo (?,?,?,?,?,?,?,?,?)}";
      case Call::kProcessDelete: return "{call vyr.delete_pinfo (?)} ";
    }
    return "";
  }

  int primary_ = 0;
  std::map<int32_t, int> secondary_;  // of each connection id handed out
};

}  // namespace ifxtest
