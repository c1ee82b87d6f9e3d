// The view layers over a base layer on the primary connection, the base layer's id bound;
// and the kwexstore tables' change counters, the table's name bound in DB2's case.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Checks two kinds of read against scripted DB2 answers: the ids of the view layers over a base
// layer, and the change counters of the kwexstore tables, one by name or all as a list. Each
// script declares the statement, its binds, its result columns and then its rows, before the
// export is called. Finding no row is a plain empty answer for the view layers but an error for a
// single counter. The lists returned are the caller's to free.
class Db2ViewLayers : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

constexpr const char* kViewLayers = "SELECT layer_id from GISDB.VYR.LAYERS WHERE base_layer_id = ?";

TEST_F(Db2ViewLayers, EveryViewLayerOfTheBaseIsListed) {
  scripted_db2().expect(kViewLayers);
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"12"});
  scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"14"});
  scripted_db2().row({"15"});
  scripted_db2().row({"31"});
  int32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 12, &count, &ids), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(ids[0], 14);
  EXPECT_EQ(ids[2], 31);
  // Released with std::free; `ids` keeps the stale address, which the next call has to overwrite.
  std::free(ids);

  // A base layer without view layers is a success: the count is 0 and the list null, so there is
  // nothing to free.
  scripted_db2().expect(kViewLayers);
  scripted_db2().binds({"7"});
  scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 7, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
}

TEST_F(Db2ViewLayers, AKwexstoreCounterIsReadByTheUpperCasedName) {
  const char* kOne = "SELECT last_modified_count FROM VYR.KWX_tables_last_modified WHERE table_name = ?";
  scripted_db2().expect(kOne);
  // The name is given as "layers" and bound as LAYERS; the table's rows are keyed by the
  // upper-case name, so the bind must be folded.
  scripted_db2().binds({"LAYERS"});
  scripted_db2().column("LAST_MODIFIED_COUNT", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"7"});
  uint32_t counter = 0;
  ASSERT_EQ(DB_kwxtable_get_timestamp(inst_, u"layers", &counter), 0);
  EXPECT_EQ(counter, 7u);

  // A name without a row answers QO_TABLE_NOEXIST instead of a counter of 0, which a caller could
  // take for a real count.
  scripted_db2().expect(kOne);
  scripted_db2().binds({"NO_SUCH"});
  scripted_db2().column("LAST_MODIFIED_COUNT", SQL_INTEGER, 10, 0, true);
  EXPECT_EQ(DB_kwxtable_get_timestamp(inst_, u"no_such", &counter), QO_TABLE_NOEXIST);

  scripted_db2().expect("SELECT table_name, last_modified_count FROM VYR.KWX_tables_last_modified");
  scripted_db2().column("TABLE_NAME", SQL_VARCHAR, 160, 0, false);
  scripted_db2().column("LAST_MODIFIED_COUNT", SQL_INTEGER, 10, 0, true);
  // The entries come back in row order, so STATES, the second row, is list[1].
  scripted_db2().row({"LAYERS", "7"});
  scripted_db2().row({"STATES", "2"});
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(vyr::core::narrow(list[1].table_name), "STATES");
  EXPECT_EQ(list[1].last_modified_count, 2u);
  std::free(list);
}

}  // namespace
