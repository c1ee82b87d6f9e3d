// A lineage trimmed on DB2 as one unit of the autonomous connection (the start, the
// listed states deleted within the trim, the finish, one commit or one rollback), and a
// table marked modified in a state through the kept call.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

class Db2StateTrim : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  std::string ends() const { return db2test::scripted_db2().transactions().substr(mark_); }
  void mark() { mark_ = db2test::scripted_db2().transactions().size(); }
  size_t mark_ = 0;
};

std::string descending(int64_t from, int64_t to) {
  std::string s;
  for (int64_t id = from; id >= to; --id) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

// The three calls in order on the autonomous connection, then one commit of it; the
// primary connection is never ended. A failure at any call (a procedure code, or the
// statement failing) stops there and rolls the whole trim back, nothing committed.
TEST_F(Db2StateTrim, TrimIsOneUnitOfTheAutonomousConnection) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  std::vector<int64_t> ids;
  for (int64_t id = 21; id <= 170; ++id) ids.push_back(id);
  const std::string a = std::to_string(autonomous_);
  struct Case {
    const char* name;
    int failing;        // 0 none, 1 the start, 2 the second delete list, 3 the finish
    bool statement;     // the failure is the statement's, not a procedure code
    int expected;
  };
  const Case cases[] = {
      {"trimmed", 0, false, 0},
      {"start refused", 1, false, QO_STATE_NOEXIST},
      {"delete list fails", 2, true, QO_DB_IO_ERROR},
      {"finish answers another code", 3, false, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = [&](int step, int code_marker) {
      if (c.failing != step) {
        odbc.output(code_marker, "0");
      } else if (c.statement) {
        odbc.fail("40001", -911, "SQL0911N  The current transaction has been rolled back.");
      } else {
        odbc.output(code_marker, step == 1 ? "-20172" : "-438");
        odbc.output(code_marker + 1, "no such state");
      }
    };
    odbc.expect("call VYR.vyr_trim_state (?,?,?,?)");
    odbc.on_connection(autonomous_);
    odbc.binds({"20", "170", "<out>", "<out>"});
    answer(1, 3);
    if (c.failing != 1) {
      odbc.expect("call VYR.vyr_delete_state (?,?,?,?)");
      odbc.on_connection(autonomous_);
      odbc.binds({descending(170, 71), "2", "<out>", "<out>"});
      odbc.output(3, "0");
      odbc.next_execution();
      odbc.binds({descending(70, 21), "2", "<out>", "<out>"});
      answer(2, 3);
    }
    if (c.failing == 0 || c.failing == 3) {
      odbc.expect("call VYR.vyr_trim_state (?,?,?,?)");
      odbc.on_connection(autonomous_);
      odbc.binds({"-20", "-170", "<out>", "<out>"});
      answer(3, 3);
    }
    mark();
    EXPECT_EQ(DB_sp_states_def_trim_lineage(inst_, ids.data(), int32_t(ids.size()), 20, 170), c.expected);
    // What the release of the trim's cursor commits comes after the unit's own end.
    const std::string unit_end = (c.expected == 0 ? "commit " : "rollback ") + a + ";";
    EXPECT_EQ(ends().rfind(unit_end, 0), 0u) << ends();
    EXPECT_EQ(ends().find(c.expected == 0 ? "rollback" : "commit " + a + "; commit"), std::string::npos) << ends();
    EXPECT_EQ(ends().find("commit " + std::to_string(primary_)), std::string::npos) << ends();
    if (c.failing == 1) {
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst_);
      EXPECT_EQ(x.code, QO_STATE_NOEXIST);
    }
  }
  // No states to delete: the start and the finish alone.
  odbc.expect("call VYR.vyr_trim_state (?,?,?,?)");
  odbc.on_connection(autonomous_);
  odbc.binds({"3", "9", "<out>", "<out>"});
  odbc.output(3, "0");
  odbc.expect("call VYR.vyr_trim_state (?,?,?,?)");
  odbc.binds({"-3", "-9", "<out>", "<out>"});
  odbc.output(3, "0");
  EXPECT_EQ(DB_sp_states_def_trim_lineage(inst_, nullptr, 0, 3, 9), 0);
  EXPECT_EQ(DB_sp_states_def_trim_lineage(inst_, nullptr, 2, 3, 9), QO_INVALID_POINTER);
}

// The call is prepared once on the autonomous connection and executed per mark; a mark
// written (or already there: DB2's duplicate key) is committed there at once, a refused
// one is not; -20xxx is the engine's code with DBMS code 0, another code -51 with it; a
// null state frees the call.
TEST_F(Db2StateTrim, MarkModifiedKeepsItsCall) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  DB_STATE_INFO state{};
  state.state_id = 40;
  struct Case {
    const char* code;
    int expected, dbms;
  };
  const Case cases[] = {{"0", 0, 0}, {"-803", 0, 0}, {"-20025", QO_NO_PERMISSIONS, 0}, {"-911", QO_DB_IO_ERROR, -911}};
  odbc.expect("call VYR.vyr_flag_modified(?,?,?,?)");
  odbc.on_connection(autonomous_);
  bool first = true;
  for (const Case& c : cases) {
    if (!first) odbc.next_execution();
    first = false;
    odbc.binds({"12", "40", "<out>", "<out>"});
    odbc.output(3, c.code);
    if (c.expected) odbc.output(4, "refused");
  }
  mark();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &state), c.expected);
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    EXPECT_EQ(x.code, c.expected);
    EXPECT_EQ(x.dbms_code, c.dbms);
  }
  const std::string commit = "commit " + std::to_string(autonomous_) + ";";
  EXPECT_EQ(ends(), commit + commit) << "the mark and the mark already there, each on its own";
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, nullptr), 0);
  // Prepared again after the release.
  odbc.expect("call VYR.vyr_flag_modified(?,?,?,?)");
  odbc.on_connection(autonomous_);
  odbc.binds({"12", "40", "<out>", "<out>"});
  odbc.output(3, "0");
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &state), 0);
}

}  // namespace
