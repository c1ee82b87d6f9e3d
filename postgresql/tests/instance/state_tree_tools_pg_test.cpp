// The state-tree tools hand the instance back with the configuration and hooks its
// caller gave it, on every way out.
#include <cstdio>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "connection/pg_instance.h"
#include "engine_db.h"
#include "systab_db.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class StateTreeTools : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    s_->get()->open.system_tables = 1;
  }
  void TearDown() override {
    s_.reset();
    EngineDbTest<1>::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::unique_ptr<Session> s_;
};

int64_t caller_stamp(void*, int32_t) { return 7; }

TEST_F(StateTreeTools, TheCallersConfigurationAndHooksStayOnEveryWayOut) {
  struct Case {
    const char* what;
    std::function<int(DB_INSTANCE*, FILE*)> run;
    int rc;
  } cases[] = {
      {"metadata diagnosed", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_metadata(i, f); }, 0},
      {"metadata repaired", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_metadata(i, f); }, 0},
      {"tables diagnosed", [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_tables(i, u"", u"*", f); },
       0},
      {"a state that does not exist",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_diagnose_tables(i, u"", u"State: 99999", f); },
       QO_STATE_NOEXIST},
      {"a table file that cannot be read",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_tables(i, u"file=/nonexistent/list", u"", f); },
       QO_TEMP_FILE_WRITE},
      {"a version that does not exist",
       [](DB_INSTANCE* i, FILE* f) { return DB_instance_state_tree_repair_tables(i, u"", u"vyr.nosuch", f); },
       QO_VERSION_NOEXIST},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    inst()->cfg_int64types = 0;
    inst()->common.hooks.layer_stamp_hook = caller_stamp;
    FILE* f = std::tmpfile();
    EXPECT_EQ(k.rc, k.run(inst(), f));
    std::fclose(f);
    EXPECT_EQ(0, inst()->cfg_int64types);
    EXPECT_EQ(&caller_stamp, inst()->common.hooks.layer_stamp_hook);
  }
}

}  // namespace
