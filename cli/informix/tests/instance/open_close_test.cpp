// What an open finds of the engine's tables decides a connection's rows: after an open
// that found them, the close of an in-process handle deletes the connection's locks and
// process row; in a database without them the handle sends nothing; a look for them that
// fails otherwise fails the open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

class InformixOpenClose : public ifxtest::Scripted {
 protected:
  // The server's open of an in-process handle on the instance, its settings taken first.
  SM_HANDLE* open_handle() {
    EXPECT_EQ(DB_instance_init(inst_, &config_), 0);
    SM_HANDLE* h = nullptr;
    EXPECT_EQ(SM_server_open(inst_, "svc", "", 1, 0, 0, "", &h, nullptr), 0);
    return h;
  }
  void expect_secondary(const char* sql, const std::vector<std::string>& binds) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
    odbc_.binds(binds);
  }
  DB_SERVER_CONFIG config_{};
};

TEST_F(InformixOpenClose, AfterAnOpenThatFoundTheEnginesTablesACloseDeletesTheConnectionsRows) {
  open_ready("editor1", true);
  EXPECT_EQ(inst_->system_tables, 1);
  odbc_.reset();
  // The connection's id comes from the engine's sequence.
  odbc_.expect("SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual");
  odbc_.on_connection(first_);
  odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
  odbc_.row({"31"});
  SM_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SM_shared_info(h, SM_INFO_CONNECTION_ID), 31);

  for (const char* routine : {"delete_user_layer_lock", "delete_user_state_lock", "delete_user_table_lock",
                              "delete_user_object_lock"})
    expect_secondary((std::string("{call vyr.") + routine + " (?)}").c_str(), {"31"});
  expect_secondary("{call vyr.update_pinfo (?,?,?,?,?,?,?,?,?)}", {"31", "0", "0", "0", "0", "0", "0", "0", "0"});
  expect_secondary("{call vyr.delete_pinfo (?)} ", {"31"});
  const size_t mark = odbc_.transactions().size();
  EXPECT_EQ(SM_server_close(h, 1), 0);
  const std::string commit = "commit " + std::to_string(first_ + 1) + ";";
  std::string commits;
  for (int i = 0; i < 6; ++i) commits += commit;
  EXPECT_EQ(odbc_.transactions().substr(mark), commits) << "each row's delete commits on its own";
}

TEST_F(InformixOpenClose, InADatabaseWithoutTheEnginesTablesTheHandleSendsNothing) {
  open_ready("editor1", false);
  EXPECT_EQ(inst_->system_tables, 0);
  odbc_.reset();
  SM_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  EXPECT_GT(SM_shared_info(h, SM_INFO_CONNECTION_ID), 0) << "an id of the process's own";
  EXPECT_EQ(SM_server_close(h, 1), 0);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixOpenClose, ALookForTheTablesThatFailsOtherwiseFailsTheOpen) {
  const int first = odbc_.last_connection() + 1;
  ifxtest::script_open(odbc_, first, "editor1", true);
  odbc_.fail_prepare("HY000", -25582, "Network connection is broken.");
  EXPECT_EQ(open(u"VYRSCRIPT"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->system_tables, 0);
}

}  // namespace

namespace {

// A pooled connection handed back commits the client's work on the primary alone, its
// own transaction included, so the next client's update bracket commits again; a
// commit the DBMS refuses is the release's answer; taking the connection over sends
// nothing.
TEST_F(InformixOpenClose, AConnectionHandedBackCommitsItsClientsWorkAndTheNextStartsClean) {
  open_ready("editor1", true);
  odbc_.reset();
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  EXPECT_EQ(DB_connection_release(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
  EXPECT_EQ(DB_connection_acquire(inst_), 0);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(inst_->user_trans_active, 0) << "the client's transaction ended with its hand-back";
  EXPECT_EQ(DB_trans_updt_commit(inst_), 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";commit " + std::to_string(first_) + ";");

  odbc_.end_tran_fails_next(1, "08S01", -25582, "Network connection is broken.");
  EXPECT_EQ(DB_connection_release(inst_), QO_DB_CONNECTION_LOST) << "the refused commit is the answer";
  EXPECT_EQ(DB_connection_release(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_connection_acquire(nullptr), QO_INVALID_POINTER);
}

}  // namespace
