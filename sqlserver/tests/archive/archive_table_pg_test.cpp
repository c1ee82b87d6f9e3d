// The texts that carry a stretch of the lineage into a history table, run on the
// PostgreSQL test bed over the shared model's read tree: after each stretch the open
// versions are exactly the rows its end state reads, and the versions current at an
// earlier moment are the rows the state archived then reads.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "../parcels_model_bed.h"
#include "../pg_model_bed.h"
#include "archive/mss_archive_table.h"
#include "pq.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

class MssArchiveTableOnPostgres : public msstest::ParcelsModelBed {
 protected:
  void SetUp() override {
    PgModelBed::SetUp();
    if (HasFatalFailure()) return;
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    const std::string db = db_name_;
    run("CREATE TABLE vyr.parcels_h (pid integer, name text, histid serial, valid_from timestamp, valid_to timestamp)");
    // The history as it was made from state 0.
    run("INSERT INTO vyr.parcels_h (pid, name, valid_from, valid_to) SELECT pid, name, '2030-01-01 00:00:00', "
        "'9999-12-31 00:00:00' FROM vyr.parcels");
  }

  // The engine's texts are kept for the T-SQL grammar; the bed's own set-up is not.
  void run(const std::string& sql, bool engine = false) {
    if (engine) statements_ += sql + "\n";
    ASSERT_EQ(pgt::pq_first_value(conn_, sql.c_str()), "") << sql;
  }

  // The history's versions current at a moment.
  std::string as_of(const std::string& moment) {
    return first_column("SELECT pid || ':' || name FROM vyr.parcels_h WHERE valid_from <= '" + moment +
                        "' AND valid_to > '" + moment + "' ORDER BY pid, name");
  }

  // The segment (low, high] of lineage 1, its numbers in the text.
  U segment(int low, int high) {
    return msstest::W("SELECT l.lineage_id FROM " + db_name_ + ".vyr.vyr_state_lineages l WHERE l.lineage_name = 1 " +
                      "AND l.lineage_id <= " + std::to_string(high) + " AND l.lineage_id > " + std::to_string(low));
  }

  // One archive save of the stretch at the moment: close, then open the new versions.
  void archive(int low, int high, const std::string& moment) {
    const U A = msstest::W(db_name_ + ".vyr.a7"), D = msstest::W(db_name_ + ".vyr.d7");
    const U H = msstest::W(db_name_ + ".vyr.parcels_h");
    const U sl = segment(low, high);
    std::string close =
        msstest::N(vyr::sqlserver::db_archive_close_versions_sql(H, u"valid_to", A, D, u"pid", sl, sl, sl).c_str());
    // The two markers: the moment, then the open to-date.
    close.replace(close.find('?'), 1, "'" + moment + "'");
    close.replace(close.find('?'), 1, "'9999-12-31 00:00:00'");
    run(close, true);
    const std::string changed = msstest::N(vyr::sqlserver::db_archive_changed_rows_sql(A, D, u"pid", sl, sl).c_str());
    run("INSERT INTO vyr.parcels_h (pid, name, valid_from, valid_to) SELECT pid, name, '" + moment +
        "', '9999-12-31 00:00:00'" + changed, true);
  }
};

TEST_F(MssArchiveTableOnPostgres, EachStretchLeavesTheEndStatesRowsOpen) {
  const auto& views = vyr::testing::read_tree_views();
  std::map<int64_t, const vyr::testing::ReadTreeView*> by_state;
  for (const auto& v : views) by_state[v.state] = &v;
  const std::string base = view(*by_state[0]);
  ASSERT_EQ(as_of("2030-06-01 00:00:00"), base);

  // State 1 inserted 10 and updated 1.
  archive(0, 1, "2031-03-30 02:30:00");
  EXPECT_EQ(as_of("9999-01-01 00:00:00"), view(*by_state[1]));
  EXPECT_EQ(as_of("2031-01-01 00:00:00"), base) << "the moment before reads the base as it was";

  // States 2 and 3 deleted 2 (restored it in 3), deleted the added 10, updated 1 again,
  // inserted 12 and updated 5.
  archive(1, 3, "2041-10-27 02:30:00");
  EXPECT_EQ(as_of("9999-01-01 00:00:00"), view(*by_state[3]));
  EXPECT_EQ(as_of("2035-01-01 00:00:00"), view(*by_state[1]));
  EXPECT_EQ(as_of("2030-06-01 00:00:00"), base);
  // No row has two open versions.
  EXPECT_EQ(first_column("SELECT count(*) FROM (SELECT pid FROM vyr.parcels_h WHERE valid_to = '9999-12-31' GROUP "
                         "BY pid HAVING count(*) > 1) t"),
            "0");
}

}  // namespace
