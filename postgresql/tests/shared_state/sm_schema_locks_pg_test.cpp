// Shared table locks on a list of table names: only registered tables are locked, in
// one call, all or nothing, and a refused call leaves the connection's locks as they
// were.
#include <string>

#include "engine_db.h"
#include "shared_state/pg_lock_scans.h"
#include "vyr/reginfo.h"
#include "plain_sql_session.h"
#include "sm_handle.h"
#include "vyr/sm_locks.h"

namespace vyr::pg::testing {
namespace {

struct Editor {
  explicit Editor(const std::string& db) : session(db, "editor1", editor_password().c_str()) {
    session.get()->open.system_tables = 1;
    EXPECT_EQ(SM_server_open(session.get(), "svc", "", 1, 0, 0, "", &sm, nullptr), 0);
    id = static_cast<int32_t>(SM_shared_info(sm, 28));
    EXPECT_EQ(SM_pinfo_add(sm, id, "linux", "n", 0, 1), 0);
  }
  ~Editor() { SM_server_close(sm, 1); }
  Session session;
  SM_HANDLE* sm = nullptr;
  int32_t id = 0;
};

class SchemaLocks : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    PlainSqlSession editor(db_->name(), "editor1");
    ASSERT_TRUE(editor.ok());
    for (int id : {1, 2}) {
      std::string table = "t" + std::to_string(id);
      ASSERT_EQ(editor.value("CREATE TABLE editor1." + table + " (objectid integer)"), "");
      ASSERT_EQ(editor.value(draw_first(db_->name(), 6, id) + "SELECT vyr.VYR_registry_def_insert(" + std::to_string(id) + ", '" + db_->name() +
                             "', '" + table + "', 'editor1', 'editor1', 'objectid', NULL, 1, 1700000000, NULL, "
                             "NULL, NULL)"),
                "0");
    }
  }
  std::string locks(const Editor& e, const char* type = nullptr) {
    std::string where = "vyr_id = " + std::to_string(e.id);
    if (type) where += std::string(" AND lock_type = '") + type + "'";
    return q("SELECT string_agg(registration_id::text, ',' ORDER BY registration_id) FROM vyr.vyr_table_locks WHERE " +
             where);
  }
};

TEST_F(SchemaLocks, OnlyRegisteredNamesAreLockedInOneStep) {
  Editor a(db_->name());
  const VYRWCHAR* none[] = {u"nosuch", u"editor1.alsonot"};
  EXPECT_EQ(SM_table_shared_schema_lock_add(a.sm, 2, none), 0);
  EXPECT_EQ(locks(a), "");

  const VYRWCHAR* mixed[] = {u"t1", u"nosuch", u"editor1.t2", u"T1"};
  EXPECT_EQ(SM_table_shared_schema_lock_add(a.sm, 4, mixed), 0);
  EXPECT_EQ(locks(a, "S"), "1,2");
  // Already shared: nothing more, and the locks release one by one.
  EXPECT_EQ(SM_table_shared_schema_lock_add(a.sm, 4, mixed), 0);
  EXPECT_EQ(SM_table_lock_delete(a.sm, 1), 0);
  EXPECT_EQ(locks(a), "2");
  // A name given twice made one local entry: t1 is no longer held.
  EXPECT_EQ(SM_table_lock_add(a.sm, 1, 1), 0);
  EXPECT_EQ(locks(a), "1,2") << "placed again, not answered from a stale entry";
}

TEST_F(SchemaLocks, ARefusedCallKeepsTheLocksHeldBefore) {
  Editor a(db_->name()), b(db_->name());
  ASSERT_EQ(SM_table_lock_add(a.sm, 1, 2), 0);  // exclusive, to become shared
  ASSERT_EQ(SM_table_lock_add(b.sm, 2, 2), 0);
  const VYRWCHAR* both[] = {u"t1", u"t2"};
  EXPECT_EQ(SM_table_shared_schema_lock_add(a.sm, 2, both), -49);
  EXPECT_EQ(locks(a, "E"), "1") << "the exclusive lock on t1 stays";
  // The local entry is exclusive again, so asking for shared goes to the DBMS.
  EXPECT_EQ(SM_table_lock_add(a.sm, 1, 1), 0);
  EXPECT_EQ(locks(a, "S"), "1");
  ASSERT_EQ(SM_table_lock_delete(b.sm, 2), 0);
  EXPECT_EQ(SM_table_shared_schema_lock_add(a.sm, 2, both), 0);
  EXPECT_EQ(locks(a, "S"), "1,2");
}

// Storage migration locks one registered table by name for the connection's own id;
// the registration comes from the server's hook.
TEST_F(SchemaLocks, ExclusiveLockByNameThroughTheRegistrationHook) {
  Editor a(db_->name()), b(db_->name());
  DB_INSTANCE_HOOKS& hooks = a.session.get()->common.hooks;
  hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"editor1.t1") return -220;
    out->registration_id = 1;
    return 0;
  };
  EXPECT_EQ(db_table_lock_exclusive_by_name(a.session.get(), u"editor1.t9"), -220);
  ASSERT_EQ(db_table_lock_exclusive_by_name(a.session.get(), u"editor1.t1"), 0);
  EXPECT_EQ(locks(a, "E"), "1");
  EXPECT_EQ(SM_table_lock_add(b.sm, 1, 1), -49);
  EXPECT_EQ(db_table_unlock_by_name(a.session.get(), u"editor1.t1"), 0);
  EXPECT_EQ(locks(a), "");
  EXPECT_EQ(db_table_unlock_by_name(a.session.get(), u"editor1.t1"), 0) << "nothing held: still 0";
}

}  // namespace
}  // namespace vyr::pg::testing
