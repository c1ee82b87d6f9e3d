// The column-registry synchronisation of one registered column as a decision table:
// described column, registry row, caller's type and the Unicode rule in; the row and
// whether it changed out.
#include <gtest/gtest.h>

#include "catalog/ora_column_sync.h"

namespace {

using namespace vyr::ora;

TEST(OraColumnSyncTest, DecisionTable) {
  struct Case {
    const char* what;
    OraDescribedColumn d;
    int32_t type, size, flags;  // the row before
    int32_t caller;
    bool unicode;
    OraRowIdRule rowid;
    int32_t want_type, want_size, want_flags;
    bool changed, reclassify;
  } cases[] = {
      {"nothing differs", {2, 9, 2, false}, 2, 9, 0, 0, true, {}, 2, 9, 0, false, false},
      {"a new type is taken and classified", {7, 0, 12, false}, 5, 20, 0, 0, true, {}, 7, 20, 0, true, true},
      {"12 never changes", {5, 38, 1, false}, 12, 38, 0, 0, true, {}, 12, 38, 0, false, false},
      {"numeric pairs keep the registered type", {4, 38, 2, false}, 2, 9, 0, 0, true, {}, 2, 9, 0, false, false},
      {"1 and 2 change below size 10", {1, 5, 2, false}, 2, 9, 0, 0, true, {}, 1, 5, 0, true, false},
      {"1 and 2 do not change at 10", {2, 10, 2, false}, 1, 5, 0, 0, true, {}, 1, 5, 0, false, false},
      {"nor with the same size", {1, 5, 2, false}, 2, 5, 0, 0, true, {}, 2, 5, 0, false, false},
      {"BLOB as LONG RAW", {6, 0, 24, false}, 6, 0, kColBlob, 0, true, {}, 6, 0, kColLongRaw, true, false},
      {"BLOB as BLOB", {6, 0, 113, false}, 6, 0, kColLongRaw, 0, true, {}, 6, 0, kColBlob, true, false},
      {"BLOB bit already there", {6, 0, 113, false}, 6, 0, kColBlob, 0, true, {}, 6, 0, kColBlob, false, false},
      {"engine row ids", {2, 9, 2, false}, 2, 9, 0, 0, true, {true, 1}, 2, 9, kColRowId | kColEngineIds, true, false},
      {"user row ids", {2, 9, 2, false}, 2, 9, kColRowId | kColEngineIds, 0, true, {true, 5}, 2, 9, kColRowId, true,
       false},
      {"no row ids any more", {2, 9, 2, false}, 2, 9, kColRowId | kColEngineIds, 0, true, {true, 3}, 2, 9, 0, true,
       false},
      {"another column claiming the row id", {2, 9, 2, false}, 2, 9, kColRowId, 0, true, {false, 3}, 2, 9, 0, true,
       false},
      {"nullable now", {2, 9, 2, true}, 2, 9, 0, 0, true, {}, 2, 9, kColNullable, true, false},
      {"no longer nullable", {2, 9, 2, false}, 2, 9, kColNullable, 0, true, {}, 2, 9, 0, true, false},
      {"XML bit", {10, 0, 58, false}, 10, 0, 0, 0, true, {}, 10, 0, kColXml, true, false},
      {"string size follows", {5, 80, 1, false}, 5, 40, 0, 0, true, {}, 5, 80, 0, true, false},
      {"national string size follows", {14, 80, 1, false}, 14, 40, 0, 0, true, {}, 14, 80, 0, true, false},
      {"14 stays 14 under the Unicode rule", {14, 40, 1, false}, 14, 40, 0, 5, true, {}, 14, 40, 0, false, false},
      {"15 stays 15 under the Unicode rule", {15, 0, 112, false}, 15, 0, 0, 13, true, {}, 15, 0, 0, false, false},
      {"14 becomes 5 without it", {14, 40, 1, false}, 14, 40, 0, 5, false, {}, 5, 40, 0, true, false},
      {"the caller's wider type is taken", {5, 40, 1, false}, 5, 40, 0, 14, true, {}, 14, 40, 0, true, false},
      {"the caller's type over 12 too", {5, 38, 1, false}, 12, 38, 0, 2, true, {}, 2, 38, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_COLUMN_REGINFO row{};
    row.vyr_type = c.type;
    row.column_size = c.size;
    row.object_flags = c.flags;
    const OraColumnSync s = db_column_registry_sync_row(c.d, &row, c.caller, c.unicode, c.rowid);
    EXPECT_EQ(row.vyr_type, c.want_type);
    EXPECT_EQ(row.column_size, c.want_size);
    EXPECT_EQ(row.object_flags, c.want_flags);
    EXPECT_EQ(s.changed, c.changed);
    EXPECT_EQ(s.reclassify, c.reclassify);
  }
}

}  // namespace
