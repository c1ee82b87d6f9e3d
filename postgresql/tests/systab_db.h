// Fresh databases for the system-table tests: each test gets its own copy of the test
// bed's database (or of a template with the engine installed), dropped afterwards, and
// an error log in a file so the messages can be read back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "catalog/pg_dbtune.h"
#include "instance/pg_server_config.h"
#include "statement/pg_session.h"
#include "shared_state/pg_shared_tables.h"
#include "instance/pg_systables.h"
#include "pg_testbed.h"
#include "connection/pg_text.h"
#include "vyr/core/errlog.h"

namespace vyr::pg::testing {

// A session on a database with its error log in a file.
class Session {
 public:
  explicit Session(const std::string& db, const char* user = nullptr, const char* password = nullptr) {
    if (db.empty()) ensure_process_database();  // PGDATABASE: the process's own
    inst_ = new_instance();
    std::u16string wdb = from_utf8(db);
    std::u16string wu = user ? from_utf8(user) : u"";
    std::u16string wp = password ? from_utf8(password) : u"";
    DB_PG_ERROR e = PCC_connect(inst_.get(), nullptr, user ? wu.c_str() : nullptr, password ? wp.c_str() : nullptr,
                                wdb.c_str());
    EXPECT_EQ(e.code, 0) << "cannot connect to " << db << ": " << e.message;
    ok_ = e.code == 0;
    char tmpl[] = "/tmp/vyrsys_log_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    log_path_ = tmpl;
    EXPECT_EQ(MUB_errlog_open_path(log_path_.c_str(), "w", &log_), 0);
    inst_->common.log = log_;
  }
  ~Session() {
    inst_.reset();
    MUB_errlog_close(log_);
    std::remove(log_path_.c_str());
  }
  DB_INSTANCE* get() const { return inst_.get(); }
  bool ok() const { return ok_; }
  // Lines of the error log that contain one of the words, in order.
  std::vector<std::string> log_lines(const std::vector<std::string>& words) const {
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(log_path_);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
      for (const std::string& w : words)
        if (line.find(w) != std::string::npos) {
          out.push_back(line);
          break;
        }
    MUB_errlog_open_path(log_path_.c_str(), "a", &log_);
    inst_->common.log = log_;
    return out;
  }

 private:
  InstancePtr inst_;
  mutable VyrErrlog* log_ = nullptr;
  std::string log_path_;
  bool ok_ = false;
};

// Everything a fresh instance needs besides the functions.
// Test databases name the ids of their rows directly, and a user may name only ids the
// generator will not hand out: those below 1000 count as handed out already. "" or the
// error.
inline std::string hand_out_low_ids(const std::string& db) {
  return admin_exec("UPDATE vyr.vyr_object_ids SET base_id = greatest(base_id, 1000) WHERE id_type IN (5, 6, 7, 9, 10, 11)",
                    db);
}

inline int install_tables(DB_INSTANCE* inst) {
  int rc = DB_instance_system_tables_create(inst, nullptr);
  if (rc == 0) rc = DB_instance_shared_memory_create(inst, nullptr);
  if (rc == 0 && DB_instance_logfile_pool_tables_exist(inst, 0) == -37)
    rc = DB_instance_logfile_pool_tables_create(inst, nullptr, 0);
  if (rc == 0 && DB_instance_dbtune_table_exists(inst) == -37) rc = DB_instance_dbtune_table_create(inst, nullptr);
  if (rc == 0 && DB_instance_svr_config_table_exists(inst) == -37) {
    rc = DB_instance_svr_config_tables_create(inst, nullptr);
    DB_SERVER_CONFIG cfg;
    db_server_config_defaults(&cfg);
    SERVER_CONFIG_PROPERTY failed;
    if (rc == 0) rc = db_insert_server_config_table(inst, &cfg, &failed);
  }
  return rc;
}

}  // namespace vyr::pg::testing
