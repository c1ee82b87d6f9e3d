// A test suite's template database with the engine's tables (and, when asked, its
// function groups) installed once, copied into a fresh database for each test.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spatial_ref/pg_coordsys.h"
#include "instance/pg_install.h"
#include "systab_db.h"
#include "vyr_test_paths.h"

namespace vyr::pg::testing {

inline std::string editor_password() { return role_password("editor1"); }

// Installs every function group this build has, the release stamp excepted.
inline int install_available_groups(DB_INSTANCE* inst) {
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  for (size_t i = 0; i + 1 < n; ++i)
    if (groups[i].install)
      if (int rc = db_install_function_groups(inst, &groups[i], 1); rc != 0) return rc;
  return 0;
}

// The coordinate systems of the shipped test file, written as the admin: only the admin
// may write that table, and a user's new spatial reference needs its system there.
inline int load_test_coordinate_systems(DB_INSTANCE* inst) {
  std::ifstream in(vyr_test_path(VYR_PG_TEST_DATA) + "/gcspcs.cref");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<CsysRecord> systems;
  if (int rc = db_coordsys_parse(text.str(), &systems)) return rc;
  for (const CsysRecord& cs : systems)
    if (cs.id > 0)
      if (int rc = db_coordinate_sys_insert_row(inst, cs)) return rc;
  return 0;
}

// WithFunctions: 0 for the tables alone, 1 to install the function groups as well, 2 to
// load the test coordinate systems on top. The template is built once per test run and
// shared by every test process.
template <int WithFunctions>
class EngineDbTest : public ::testing::Test {
 protected:
  static bool build_template(const std::string& db) {
    Session s(db);
    if (!s.ok()) return false;
    int rc = install_tables(s.get());
    EXPECT_EQ(rc, 0) << "engine tables";
    if (rc == 0 && !hand_out_low_ids(db).empty()) rc = -1;
    EXPECT_EQ(rc, 0) << "ids handed out";
    if (rc == 0 && WithFunctions) {
      rc = install_available_groups(s.get());
      EXPECT_EQ(rc, 0) << "engine functions";
    }
    if (rc == 0 && WithFunctions == 2) {
      rc = load_test_coordinate_systems(s.get());
      EXPECT_EQ(rc, 0) << "coordinate systems";
    }
    return rc == 0;
  }
  static const char* template_key() {
    return WithFunctions == 2 ? "engine_coordsys" : WithFunctions ? "engine_full" : "engine_tables";
  }
  static void SetUpTestSuite() { tpl_ = shared_template(template_key(), build_template); }
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the engine's template database could not be built";
    db_ = std::make_unique<ScratchDb>(tpl_);
  }
  // The copy is dropped with db_, after the derived fixture's members (its sessions) are
  // gone: dropped earlier, another role's session still open on it would keep it alive.
  void TearDown() override {}
  // From the admin's own connection: what any other session sees.
  std::string q(const std::string& sql) { return admin_exec(sql, db_->name()); }

  static inline std::string tpl_;
  std::unique_ptr<ScratchDb> db_;
};

}  // namespace vyr::pg::testing
