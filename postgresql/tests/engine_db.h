// A test suite's template database with the engine's tables (and, when asked, its
// function groups) installed once, copied into a fresh database for each test.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pg_install.h"
#include "systab_db.h"

namespace vyr::pg::testing {

inline std::string editor_password() {
  const char* pw = std::getenv("VYR_PG_EDITOR_PASSWORD");
  return pw ? pw : "editor";
}

// Installs every function group this build has, the release stamp excepted.
inline int install_available_groups(DB_INSTANCE* inst) {
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  for (size_t i = 0; i + 1 < n; ++i)
    if (groups[i].install)
      if (int rc = db_install_function_groups(inst, &groups[i], 1); rc != 0) return rc;
  return 0;
}

// WithFunctions: 0 for the tables alone, 1 to install the function groups as well.
template <int WithFunctions>
class EngineDbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tpl_ = new ScratchDb();
    Session s(tpl_->name());
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(install_tables(s.get()), 0);
    if (WithFunctions) {
      ASSERT_EQ(install_available_groups(s.get()), 0);
    }
  }
  static void TearDownTestSuite() {
    delete tpl_;
    tpl_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(tpl_, nullptr);
    db_ = std::make_unique<ScratchDb>(tpl_->name());
  }
  void TearDown() override { db_.reset(); }
  // From the admin's own connection: what any other session sees.
  std::string q(const std::string& sql) { return admin_exec(sql, db_->name()); }

  static inline ScratchDb* tpl_ = nullptr;
  std::unique_ptr<ScratchDb> db_;
};

}  // namespace vyr::pg::testing
