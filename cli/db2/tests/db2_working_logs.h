// The statements of the temporary log files the delta-row operations make for their row
// ids, as the scripted driver answers them: connection 17's log files of one owner, in
// the owner's shared data table, each found by name and deleted again, and the purge at
// the end of log files.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "db2_scripted.h"

namespace db2test {

class WorkingLogScript {
 public:
  WorkingLogScript(std::string owner, std::string registration)
      : owner_(std::move(owner)), registration_(std::move(registration)) {}
  // The connection the log files' rows are written on.
  void set_autonomous(int connection) { autonomous_ = connection; }

  // The catalogue's look-up of a log file by name, its columns described.
  void expect_lookup(const std::string& bare) const {
    scripted_db2().expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                           "column_name FROM GISDB." + owner_ + ".VYR_LOGFILES WHERE logfile_name = ?")
                              .c_str());
    scripted_db2().binds({bare});
    scripted_db2().column("LOGFILE_NAME", SQL_VARCHAR, 64, 0, false);
    scripted_db2().column("LOGFILE_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("LOGFILE_DATA_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("FLAGS", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("SESSION_TAG", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, true);
  }
  // A new log file <owner>.XX00000017_<n> of the ids under data id `id` (the owner's
  // tables checked by the first).
  void expect_made(int n, const char* id, const std::vector<std::string>& ids) {
    const std::string bare = "XX00000017_" + std::to_string(n);
    made_ = true;
    expect_lookup(bare);
    if (n == 0) {
      scripted_db2().expect(("SELECT logfile_data_id FROM GISDB." + owner_ + ".VYR_LOGFILES").c_str());
      scripted_db2().expect(("SELECT logfile_data_id FROM GISDB." + owner_ + ".VYR_LOGFILE_DATA").c_str());
      scripted_db2().expect(("SELECT PREVVAL FOR " + owner_ + ".vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1").c_str());
    }
    scripted_db2().expect(("SELECT NEXTVAL FOR " + owner_ + ".vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1").c_str());
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({id});
    scripted_db2().expect(("INSERT INTO GISDB." + owner_ +
                           ".VYR_LOGFILES (logfile_name, logfile_id, logfile_data_id, registration_id, flags, "
                           "session_tag, column_name, logfile_data_db, logfile_data_owner, logfile_data_table) VALUES "
                           "(?,?,?,?,?,?,?,?,?,?)")
                              .c_str());
    scripted_db2().binds({bare, id, id, registration_, "10", "17", "<null>", "GISDB", owner_, "VYR_LOGFILE_DATA"});
    if (!ids.empty()) expect_ids(id, ids);
  }
  // Ids written to a log file, on the autonomous connection.
  void expect_ids(const char* id, const std::vector<std::string>& ids) const {
    scripted_db2().expect(
        ("INSERT INTO GISDB." + owner_ + ".VYR_LOGFILE_DATA (logfile_data_id,vyr_row_id) VALUES (?, ?)").c_str());
    scripted_db2().on_connection(autonomous_);
    for (const std::string& v : ids) scripted_db2().binds({id, v});
  }
  // Log file <n> found by name and deleted.
  void expect_deleted(int n, const char* id, const char* flags = "10", const char* column = nullptr) const {
    const std::string bare = "XX00000017_" + std::to_string(n);
    expect_lookup(bare);
    scripted_db2().row({bare.c_str(), id, id, registration_.c_str(), flags, "17", column});
    scripted_db2().expect(("DELETE FROM GISDB." + owner_ + ".VYR_LOGFILES WHERE logfile_id = " + id).c_str());
    scripted_db2().expect(("DELETE FROM GISDB." + owner_ + ".VYR_LOGFILE_DATA WHERE logfile_data_id = " + id).c_str());
  }
  // The end of log files purges the connection's temporary log files and the rows no log
  // file holds (none of the owner's tables there when no log file was made).
  void expect_end() const {
    const std::string data = "GISDB." + owner_ + ".VYR_LOGFILE_DATA", files = "GISDB." + owner_ + ".VYR_LOGFILES";
    scripted_db2().expect(("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                           "column_name, logfile_data_db, logfile_data_owner, logfile_data_table FROM " + files +
                           " WHERE  session_tag = 17 AND SYSFUN.MOD(flags,2) = 0")
                              .c_str());
    const std::string orphans = "DELETE FROM " + data + " WHERE logfile_data_id IN (SELECT DISTINCT b.logfile_data_id FROM " +
                                data + " b EXCEPT SELECT DISTINCT a.logfile_data_id FROM " + files + " a)";
    if (!made_) {
      scripted_db2().fail("42704", -204, "SQL0204N  the catalogue is an undefined name.");
      scripted_db2().expect(orphans.c_str());
      scripted_db2().fail("42704", -204, "SQL0204N  the data table is an undefined name.");
      return;
    }
    scripted_db2().expect(("DELETE FROM " + files + " WHERE session_tag = 17 AND SYSFUN.MOD(flags,2) = 0").c_str());
    scripted_db2().expect(orphans.c_str());
  }

 private:
  std::string owner_, registration_;
  int autonomous_ = 0;
  bool made_ = false;
};

}  // namespace db2test
