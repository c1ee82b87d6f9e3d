// What the z/OS procedures' answer codes become at their callers: the shared-state
// store's lock calls and the version and state exports, each through the scripted driver
// with the statement, the bound inputs and the code the procedure wrote; a product code
// -20001 to -20998 becomes its own, any other a DBMS failure with the code kept, and a
// code the procedure left NULL is success.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "shared_state/db2_store.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/sm_locks.h"

namespace {

using db2test::scripted_db2;

class Db2ZosCallerCodes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ZosCallerCodes, EachProcedureCodeBecomesTheCallersCode) {
  auto& store = vyr::db2::db_shared_state_store();
  const SM_OBJECT_LOCK object{7, 5, 3, 2, 0};
  struct Case {
    const char* what;
    const char* sql;
    std::vector<std::string> inputs;
    const char* code;  // O_MSGCODE as the procedure left it
    int expected;
    int32_t dbms;  // the DBMS code the extended error keeps
    std::function<int(DB_INSTANCE*)> run;
  };
  const std::vector<Case> cases = {
      {"conflict", "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)", {"7", "44", "N", "E", "1", "2", "3", "4"},
       "-20049", QO_LOCK_CONFLICT, 0, [&](DB_INSTANCE* i) { return store.layer_lock_add(i, 7, 44, 3, 1, 2, 3, 4); }},
      {"no such lock", "call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "44", "Y"}, "-20048", QO_NO_LOCKS, 0,
       [&](DB_INSTANCE* i) { return store.layer_lock_delete(i, 7, 44, 1); }},
      {"no permission", "call VYR.vyr_add_objLock (?,?,?,?,?,?,?,?)", {"7", "5", "3", "2", "N", "E"}, "-20025",
       QO_NO_PERMISSIONS, 0, [&](DB_INSTANCE* i) { return store.object_lock_add(i, &object, 1); }},
      {"not found", "call VYR.vyr_add_stateLock (?,?,?,?,?,?)", {"7", "900", "Y", "M"}, "100", QO_DB_IO_ERROR, 100,
       [&](DB_INSTANCE* i) { return store.state_lock_add(i, 7, 900, 6); }},
      {"duplicate row", "call VYR.vyr_add_tableLock (?,?,?,?,?)", {"7", "12", "E"}, "-803", QO_DB_IO_ERROR, -803,
       [&](DB_INSTANCE* i) { return store.table_lock_add(i, 7, 12, 2); }},
      {"children", "call VYR.vyr_delete_version (?,?,?)", {"EDITOR2.work"}, "-20175", QO_STATE_HAS_CHILDREN, 0,
       [](DB_INSTANCE* i) { return DB_sp_versions_def_delete(i, u"EDITOR2", u"work"); }},
      {"name taken", "call VYR.vyr_rename_version (?,?,?,?,?)", {"EDITOR2", "work", "done"}, "-20177",
       QO_VERSION_EXISTS, 0, [](DB_INSTANCE* i) { return DB_sp_versions_def_rename(i, u"EDITOR2", u"work", u"done"); }},
      {"range passes", "call VYR.vyr_range_del_ok (?,?,?,?)", {"40", "44"}, "<null>", 0, 0,
       [](DB_INSTANCE* i) { return DB_state_range_delete_ok(i, 40, 44); }},
      {"range refused", "call VYR.vyr_range_del_ok (?,?,?,?)", {"40", "44"}, "-20179", QO_STATE_USED_BY_VERSION, 0,
       [](DB_INSTANCE* i) { return DB_state_range_delete_ok(i, 40, 44); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> binds = c.inputs;
    binds.push_back("<out>");
    binds.push_back("<out>");
    const int n = int(binds.size());
    scripted_db2().expect(c.sql);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds(binds);
    scripted_db2().output(n - 1, c.code);
    scripted_db2().output(n, c.expected ? "refused" : "");
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(c.run(inst_), c.expected);
    const std::string ends = scripted_db2().transactions().substr(mark);
    EXPECT_EQ(ends.rfind((c.expected ? "rollback " : "commit ") + std::to_string(autonomous_), 0), 0u) << ends;
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    if (c.expected) EXPECT_EQ(x.dbms_code, c.dbms);
  }
}

}  // namespace
