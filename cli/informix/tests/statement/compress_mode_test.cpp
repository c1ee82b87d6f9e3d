// A compress's mode on Informix: its merges lock their tables when DBTUNE's
// USE_EXCLUSIVE_LOCKING is TRUE (its default when the DEFAULTS keyword does not set it),
// and its end drops the lineage rows of lineages no state names, committed.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kDbtune =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
    "ORDER BY parameter_name";
constexpr const char* kDropGone =
    "DELETE FROM vyr.state_lineages                                      WHERE  lineage_name NOT IN                "
    "                      (SELECT  s.lineage_name                                      FROM   vyr.states s)";

class InformixCompressMode : public ifxtest::ScriptedEngine {};

TEST_F(InformixCompressMode, ExclusiveLockingFollowsDbtuneAndTheEndDropsGoneLineages) {
  struct Case {
    const char* what;
    const char* value;  // the keyword's own row, null for none
    int32_t locking;
  } cases[] = {{"unset: TRUE", nullptr, 1}, {"TRUE", "TRUE", 1}, {"FALSE", "FALSE", 0}};
  for (const Case& c : cases) {
    expect(kDbtune);
    odbc_.binds({"DEFAULTS", "DEFAULTS"});
    odbc_.column("keyword", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("parameter_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("config_string", SQL_WVARCHAR, 2048, 0, true);
    odbc_.row({"DEFAULTS", "A_STORAGE", "EXTENT SIZE 16"});
    if (c.value) odbc_.row({"DEFAULTS", "USE_EXCLUSIVE_LOCKING", c.value});
    ASSERT_EQ(DB_trans_set_compress_mode(inst_, 1), 0) << c.what << odbc_.faults();
    EXPECT_EQ(inst_->exclusive_locking, c.locking) << c.what;
    // The next case reads its own keyword, not the cached one.
    vyr::common::db_dbtune_cache_free(inst_);
    inst_->exclusive_locking = 0;
    odbc_.reset();
  }
  expect(kDropGone);
  odbc_.no_data();
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), 0) << "no row left to drop is success";
  EXPECT_EQ(inst_->exclusive_locking, 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

}  // namespace
