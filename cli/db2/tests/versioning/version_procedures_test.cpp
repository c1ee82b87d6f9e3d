// Versions written through the engine's procedures on DB2: each call's text and bound
// values, the connection it runs and ends on, and the procedure rule of its code.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Crosses a table of procedure calls with a table of scripted answers, so each call is run once
// for success, once for a product code and once for a foreign code. The fixture holds one filled
// version record, and each run works on its own copy of it. The script (text, connection, binds,
// outputs) has to be in place before the call runs, because the driver answers from it. The return
// code, the transaction log and the instance's error are then compared with the row of the answer
// table.
class Db2VersionProcedures : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The month stays 0, January, and tm_isdst of -1 lets mktime work out daylight saving, so the
    // local time is 2027-01-02 05:00, the timestamp text the update case expects to be bound.
    std::tm when{};
    when.tm_year = 2027 - 1900;
    when.tm_mday = 2;
    when.tm_hour = 5;
    when.tm_isdst = -1;
    v_.creation_time = int32_t(std::mktime(&when));
    std::memcpy(v_.tag, "VeR", 4);
    vyr::core::wcopy(v_.name, DB_VERSION_NAME_LEN, u"work");
    // The owner differs from the login EDITOR1, so the binds show which of the two a call sends.
    vyr::core::wcopy(v_.owner, DB_VERSION_OWNER_LEN, u"EDITOR2");
    vyr::core::wcopy(v_.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
    vyr::core::wcopy(v_.parent_owner, DB_VERSION_OWNER_LEN, u"VYR");
    v_.version_id = 7;
    v_.status = 1;
    v_.state_id = 42;
    v_.parent_version_id = 1;
  }
  DB_VERSION_INFO v_{};
};

struct Call {
  const char* name;
  const char* sql;
  std::vector<std::string> binds;
  // Counted from 1 across the markers: for the insert, 11 is the stored name, 12 the code and 13
  // the message.
  int code_marker;  // the procedure's code; its message follows
  bool in_caller_unit;
  std::function<int(DB_INSTANCE*, DB_VERSION_INFO*, VYRWCHAR*)> run;
};

// Each call sends its values in the procedure's order and commits the autonomous
// connection; a code of -20998..-20001 is the product's code + 20000, any other -51, the
// instance's error keeping the code the procedure shows; a failure rolls the autonomous
// connection back, and the caller's unit of work is left alone.
TEST_F(Db2VersionProcedures, EachCallBindsItsValuesAndMapsItsCode) {
  const std::vector<Call> calls = {
      {"insert", "call VYR.vyr_insert_version (?,?,?,?,?,?,?,?,?,?,?,?,?)",
       {"work", "EDITOR1", "1", "7", "42", "<null>", "DEFAULT", "VYR", "1", "1", "<out>", "<out>", "<out>"}, 12, false,
       [](DB_INSTANCE* i, DB_VERSION_INFO* v, VYRWCHAR* out) { return DB_sp_versions_def_insert(i, v, 1, out, 0); }},
      {"insert given owner", "call VYR.vyr_insert_version (?,?,?,?,?,?,?,?,?,?,?,?,?)",
       {"work", "EDITOR2", "1", "7", "42", "<null>", "DEFAULT", "VYR", "1", "2", "<out>", "<out>", "<out>"}, 12, true,
       [](DB_INSTANCE* i, DB_VERSION_INFO* v, VYRWCHAR* out) {
         // With this flag the bound owner is the record's EDITOR2 instead of the login EDITOR1,
         // while the bound status is still 1: the flag itself is not sent.
         v->status |= DB_VERSION_STATUS_OWNER_GIVEN;
         return DB_sp_versions_def_insert(i, v, 0, out, 1);
       }},
      {"update", "call VYR.vyr_update_version (?,?,?,?,?,?,?,?,?,?,?,?)",
       {"work", "EDITOR2", "1", "42", "<null>", "DEFAULT", "VYR", "2027-01-02-05.00.00.000000", "7", "1", "<out>",
        "<out>"},
       11, false, [](DB_INSTANCE* i, DB_VERSION_INFO* v, VYRWCHAR*) { return DB_sp_versions_def_update(i, v); }},
      {"change state", "call VYR.vyr_change_v_state (?,?,?,?,?)", {"EDITOR2.work", "42", "43", "<out>", "<out>"}, 4,
       false,
       [](DB_INSTANCE* i, DB_VERSION_INFO* v, VYRWCHAR*) { return DB_sp_versions_def_change_state(i, v, 43, 0); }},
      {"change state in the caller's unit", "call VYR.vyr_change_v_state (?,?,?,?,?)",
       {"EDITOR2.work", "42", "43", "<out>", "<out>"}, 4, true,
       [](DB_INSTANCE* i, DB_VERSION_INFO* v, VYRWCHAR*) { return DB_sp_versions_def_change_state(i, v, 43, 1); }},
      {"rename", "call VYR.vyr_rename_version (?,?,?,?,?)", {"EDITOR2", "work", "done", "<out>", "<out>"}, 4, false,
       [](DB_INSTANCE* i, DB_VERSION_INFO*, VYRWCHAR*) {
         // Owner and name are bound separately here, while the change of state and the delete bind
         // them joined as EDITOR2.work.
         return DB_sp_versions_def_rename(i, u"EDITOR2", u"work", u"done");
       }},
      {"delete", "call VYR.vyr_delete_version (?,?,?)", {"EDITOR2.work", "<out>", "<out>"}, 2, false,
       [](DB_INSTANCE* i, DB_VERSION_INFO*, VYRWCHAR*) { return DB_sp_versions_def_delete(i, u"EDITOR2", u"work"); }},
      {"range check", "call VYR.vyr_range_del_ok (?,?,?,?)", {"40", "44", "<out>", "<out>"}, 3, false,
       [](DB_INSTANCE* i, DB_VERSION_INFO*, VYRWCHAR*) { return DB_state_range_delete_ok(i, 40, 44); }},
  };
  struct Answer {
    const char* code;
    int rc;
    // -20126 + 20000 gives -126, a product code that leaves the DBMS code 0; -100 lies outside the
    // range, so it comes back as -51 and is kept as the DBMS code.
    int32_t dbms_code;
  } answers[] = {{"0", 0, 0}, {"-20126", QO_VERSION_NOEXIST, 0}, {"-100", QO_DB_IO_ERROR, -100}};
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  for (const Call& c : calls) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(c.name) + " answering " + a.code);
      // A fresh copy for each run, since the given-owner case sets a status bit that would
      // otherwise carry over into later runs.
      DB_VERSION_INFO v = v_;
      odbc.expect(c.sql);
      odbc.on_connection(c.in_caller_unit ? primary_ : autonomous_);
      odbc.binds(c.binds);
      // The name is scripted for failing answers too, so the check at the end proves that a
      // refused insert does not hand it out.
      if (c.code_marker == 12) odbc.output(11, "work01");
      odbc.output(c.code_marker, a.code);
      odbc.output(c.code_marker + 1, a.rc ? "refused" : "");
      // Taken just before the call, so that only the commits and rollbacks this call causes are
      // compared.
      const size_t mark = odbc.transactions().size();
      // Starts non-empty so that a buffer left untouched on failure is told apart from one that
      // was cleared.
      VYRWCHAR stored[DB_VERSION_NAME_LEN] = {u'x'};
      EXPECT_EQ(c.run(inst_, &v, stored), a.rc);
      const std::string ends = odbc.transactions().substr(mark);
      // In the caller's unit even a failure must end nothing; otherwise the autonomous
      // connection's end must come first, and later entries are allowed.
      if (c.in_caller_unit)
        EXPECT_EQ(ends, "");
      else
        EXPECT_EQ(ends.rfind((a.rc ? "rollback " : "commit ") + std::to_string(autonomous_), 0), 0u) << ends;
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst_);
      EXPECT_EQ(x.dbms_code, a.dbms_code);
      if (c.code_marker == 12) EXPECT_EQ(vyr::core::narrow(stored), a.rc ? "" : "work01");
    }
  }
}

}  // namespace
