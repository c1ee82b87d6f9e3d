// Version rows and modified-table flags on Informix over the scripted driver: each
// routine's call text, bound values and connection, its one-row code mapped (an engine
// code less 20000, a DBMS code as -51), and which connection commits or rolls back.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

DB_VERSION_INFO north() {
  DB_VERSION_INFO v{};
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"North");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"ann");
  v.version_id = 7;
  v.status = 1;
  v.state_id = 42;
  vyr::core::wcopy(v.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(v.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
  v.parent_version_id = 1;
  v.creation_time = std::time(nullptr);
  return v;
}

class InformixVersionProcedures : public ifxtest::ScriptedEngine {
 protected:
  // A routine's call on the secondary connection and its row.
  void call(const char* sql, const std::vector<std::string>& binds, const char* code, bool secondary = true) {
    odbc_.expect(sql);
    odbc_.on_connection(secondary ? first_ + 1 : first_);
    odbc_.binds(binds);
    answer(code);
  }
  void answer(const char* code, const char* message = nullptr, const char* name = nullptr) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.column("(expression)", SQL_WVARCHAR, 255, 0, true);
    if (name) odbc_.column("(expression)", SQL_WVARCHAR, 128, 0, true);
    if (name)
      odbc_.row({code, message, name});
    else
      odbc_.row({code, message});
  }
  std::string commit2() { return "commit " + std::to_string(first_ + 1) + ";"; }
  // A rollback, then the empty commit of the cursor's release.
  std::string rollback2() { return "rollback " + std::to_string(first_ + 1) + ";" + commit2(); }
};

constexpr const char* kVersionInsert = "{call vyr.insert_version(?,?,?,?,?,?,?,?,?,?)}";
constexpr const char* kVersionChange = "{call vyr.change_version_state(?,?,?)}";

// Every writer outside a user transaction: its text and values on the secondary
// connection, committed there on code 0.
TEST_F(InformixVersionProcedures, EachWriterCallsItsRoutineAndCommitsTheSecondaryConnection) {
  const DB_VERSION_INFO v = north();
  struct Case {
    const char* name;
    const char* sql;
    std::vector<std::string> binds;
    std::function<int()> run;
  };
  const std::vector<Case> cases = {
      // The owner given is the session user's unless the status says otherwise; no
      // description goes as NULL; the name rule 2 keeps the name as asked.
      {"insert",
       kVersionInsert,
       {"North", "editor1", "1", "7", "42", "<null>", "DEFAULT", "vyr", "1", "2"},
       [&] { return DB_sp_versions_def_insert(inst_, &v, 0, nullptr, 0); }},
      {"update",
       "{call vyr.update_version(?,?,?,?,?,?,?,?,?,?)}",
       {"North", "ann", "1", "42", "<null>", "DEFAULT", "vyr", "<now>", "7", "1"},
       [&] { return DB_sp_versions_def_update(inst_, &v); }},
      {"delete", "{call vyr.delete_version(?)}", {"ann.North"}, [&] { return DB_sp_versions_def_delete(inst_, u"ann", u"North"); }},
      {"rename",
       "{call vyr.rename_version(?,?,?)}",
       {"ann", "North", "Nord"},
       [&] { return DB_sp_versions_def_rename(inst_, u"ann", u"North", u"Nord"); }},
      {"change state", kVersionChange, {"ann.North", "42", "43"}, [&] { return DB_sp_versions_def_change_state(inst_, &v, 43, 0); }},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    call(c.sql, c.binds, "0");
    EXPECT_EQ(c.run(), 0) << c.name << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), commit2()) << c.name;
    EXPECT_EQ(odbc_.faults(), "") << c.name;
  }
}

// The name the routine stored comes back, not the one asked; an owner the status gives is
// the record's.
TEST_F(InformixVersionProcedures, ANewVersionReturnsTheNameTheRoutineStored) {
  DB_VERSION_INFO v = north();
  v.status = 1 | DB_VERSION_STATUS_OWNER_GIVEN;
  vyr::core::wcopy(v.description, DB_VERSION_DESCRIPTION_LEN, u"north side");
  odbc_.expect(kVersionInsert);
  odbc_.on_connection(first_ + 1);
  odbc_.binds({"North", "ann", "1", "7", "42", "north side", "DEFAULT", "vyr", "1", "1"});
  answer("0", nullptr, "North_2");
  VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
  ASSERT_EQ(DB_sp_versions_def_insert(inst_, &v, 1, stored, 0), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::wstr(stored), u"North_2");
  EXPECT_EQ(odbc_.transactions(), commit2());
}

// A routine's codes: an engine code is the product's with DBMS code 0, another answer is
// -51 carrying it; both roll the secondary connection back, the message kept.
TEST_F(InformixVersionProcedures, RoutineCodesAreMappedAndRolledBack) {
  const DB_VERSION_INFO v = north();
  struct Case {
    const char* code;
    int rc, dbms;
  } cases[] = {{"-20414", -414, 0}, {"-1", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.expect(kVersionChange);
    odbc_.on_connection(first_ + 1);
    odbc_.binds({"ann.North", "42", "43"});
    answer(c.code, "Version ( ann.North ) has moved.");
    EXPECT_EQ(DB_sp_versions_def_change_state(inst_, &v, 43, 0), c.rc) << c.code;
    const DB_XERR& x = inst_->common.xerr;
    EXPECT_EQ(x.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::wstr(x.message), u"Error executing stored procedure vyr.change_version_state");
    EXPECT_EQ(vyr::core::wstr(x.text), u"Version ( ann.North ) has moved.");
    EXPECT_EQ(odbc_.transactions(), rollback2()) << c.code;
  }
}

// Inside the user's transaction the insert and the state change run on the primary
// connection and are left for the caller to commit, whatever their code.
TEST_F(InformixVersionProcedures, InATransactionTheWritesStayOpenOnThePrimary) {
  const DB_VERSION_INFO v = north();
  call(kVersionChange, {"ann.North", "42", "43"}, "0", false);
  EXPECT_EQ(DB_sp_versions_def_change_state(inst_, &v, 43, 1), 0) << odbc_.faults();
  call(kVersionInsert, {"North", "editor1", "1", "7", "42", "<null>", "DEFAULT", "vyr", "1", "2"}, "-20177", false);
  EXPECT_EQ(DB_sp_versions_def_insert(inst_, &v, 0, nullptr, 1), -177);
  EXPECT_EQ(odbc_.transactions(), "");
}

// A call the driver refuses: -51 with its diagnostics, the secondary connection rolled back.
TEST_F(InformixVersionProcedures, AFailedCallIsRolledBack) {
  odbc_.expect("{call vyr.delete_version(?)}");
  odbc_.on_connection(first_ + 1);
  odbc_.binds({"ann.North"});
  odbc_.fail("IX000", -674, "Routine (delete_version) can not be resolved.");
  EXPECT_EQ(DB_sp_versions_def_delete(inst_, u"ann", u"North"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -674);
  EXPECT_EQ(odbc_.transactions(), rollback2());
}

// 181 registrations make two calls, of 180 ids and of 1, each list bound with its length,
// and one commit after the last.
TEST_F(InformixVersionProcedures, BaseSaveSendsTheIdsInBatchesOf180) {
  std::vector<int32_t> ids;
  std::string first;
  for (int32_t i = 1; i <= 181; ++i) {
    ids.push_back(i);
    if (i <= 180) first += (i > 1 ? "," : "") + std::to_string(i);
  }
  for (const std::string& list : {first, std::string("181")}) {
    odbc_.expect("{call vyr.vyr_del_mvmod_base_save(?,?,?)}");
    odbc_.on_connection(first_ + 1);
    odbc_.binds({list, "90", "5"});
    answer("0");
  }
  EXPECT_EQ(DB_sp_del_mvtables_mod_base_save(inst_, ids.data(), 181, 90, 5), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), commit2());
  EXPECT_EQ(DB_sp_del_mvtables_mod_base_save(inst_, ids.data(), 0, 90, 5), QO_INVALID_POINTER);
}

// A table marked modified in a state: the function in its database form, committed once
// its code is 0; a refused mark's engine code rolls back; no state is nothing to do.
TEST_F(InformixVersionProcedures, MarkingATableModifiedCallsTheFlagFunction) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  DB_STATE_INFO st{};
  st.state_id = 43;
  for (const char* code : {"0", "-20025"}) {
    odbc_.reset();
    odbc_.expect("EXECUTE FUNCTION VYRSCRIPT:vyr.flag_mvtable_modified(?,?)");
    odbc_.on_connection(first_ + 1);
    odbc_.binds({"12", "43"});
    answer(code);
    const bool ok = std::string(code) == "0";
    EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, &st), ok ? 0 : -25) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), ok ? commit2() : rollback2());
  }
  odbc_.reset();
  EXPECT_EQ(DB_registered_table_mark_modified(inst_, &reg, nullptr), 0);
}

}  // namespace
