// Feature-table rows of binary layers: the insert, update and locator-select texts per
// storage kind (every one parsed by the Oracle grammar), the locator select's row-id
// slots, and the running envelope of written shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "../ora_grammar_check.h"
#include "stream/ora_feature_rows.h"
#include "vyr/errors.h"

namespace ora_feature_rows_test {

using namespace vyr::ora;

// Compares the SQL builders' results with whole expected texts, then passes the same texts to a
// grammar check, so a wrong expectation that is not valid Oracle SQL is caught too. Placeholder
// names are pulled out of the larger statements to check their number and order against the row
// ids bound to them. The envelope test is separate and works on plain numbers. No database is
// involved, and the table name is put into the statements as given, owner included.
const std::u16string kTable = u"EDITOR1.F7";

// Cuts each UTF-16 unit to one char, which is right only for ASCII text such as these statements.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Returns the placeholders in the order they stand in the text, without the colon. Digits must
// follow the prefix directly, so "r" finds :r0 but neither :row0 nor :row_id.
std::vector<std::string> names(const std::string& sql, const char* prefix) {
  std::vector<std::string> out;
  const std::regex re(std::string(":(") + prefix + "[0-9]+)\\b");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(OraFeatureRows, StatementTextsPerStorageKind) {
  // Ends in a comma so that a case can put anno_text between the shared columns and points. The
  // row insert has its texts written out, as it spaces its list differently and puts anno_text
  // after points.
  const char* const kCols = "fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,";
  const char* const kVals =
      ":fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,:max_measure,:area,:len,";
  // The part common to the updates. They differ in what follows: a batch update of OGC WKB rows
  // leaves points alone, while the update by fid empties it and returns the row id.
  const char* const kSet =
      "UPDATE EDITOR1.F7 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, "
      "emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, "
      "area = :area, len = :len";
  const struct {
    const char* what;
    std::u16string sql;
    std::string want;
  } cases[] = {
      {"insert, LONG RAW", db_ora_insert_feature_sql(kTable, kStorageBinary),
       std::string("INSERT INTO EDITOR1.F7 (") + kCols + "points) VALUES (" + kVals + ":points)"},
      {"insert, BLOB, annotation", db_ora_insert_feature_sql(kTable, kStorageLob | kLayerAnnotationText),
       std::string("INSERT INTO EDITOR1.F7 (") + kCols + "anno_text,points) VALUES (" + kVals + ":anno_text,:points)"},
      {"insert, OGC WKB", db_ora_insert_feature_sql(kTable, kStorageWkb),
       std::string("INSERT INTO EDITOR1.F7 (") + kCols + "points) VALUES (" + kVals +
           "EMPTY_BLOB()) RETURNING ROWID INTO :row_id"},
      {"row insert, annotation", db_ora_insert_row_feature_sql(kTable, kStorageBinary | kLayerAnnotationText),
       "INSERT INTO EDITOR1.F7 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, eminz, emaxz, min_measure, "
       "max_measure, area, len, points, anno_text) VALUES (:fid, :numofpts, :entity, :eminx, :eminy, :emaxx, :emaxy, "
       ":eminz, :emaxz, :min_measure, :max_measure, :area, :len, :points, :anno_text)"},
      {"row insert, OGC WKB", db_ora_insert_row_feature_sql(kTable, kStorageWkb),
       "INSERT INTO EDITOR1.F7 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, eminz, emaxz, min_measure, "
       "max_measure, area, len, points) VALUES (:fid, :numofpts, :entity, :eminx, :eminy, :emaxx, :emaxy, :eminz, "
       ":emaxz, :min_measure, :max_measure, :area, :len, EMPTY_BLOB()) RETURNING ROWID INTO :row_id"},
      {"update of 2 rows, BLOB", db_make_update_features_sql(kTable, kStorageLob, 2),
       std::string(kSet) + ",points = :points  WHERE ROWID in (:row0, :row1)"},
      {"update of 1 row, OGC WKB, annotation: points not assigned",
       db_make_update_features_sql(kTable, kStorageWkb | kLayerAnnotationText, 1),
       std::string(kSet) + ", anno_text = :anno_text  WHERE ROWID in (:row0)"},
      {"update by fid, LONG RAW", db_make_update_feature_sql(kTable, kStorageBinary),
       std::string(kSet) + ",points = :points WHERE fid = :fid"},
      {"update by fid, OGC WKB", db_make_update_feature_sql(kTable, kStorageWkb),
       std::string(kSet) + ",points = EMPTY_BLOB() WHERE fid = :fid RETURNING ROWID INTO :row_id"},
      {"locator select of 2 slots", db_ora_locator_select_sql(kTable, 2),
       "SELECT fid,points FROM EDITOR1.F7 WHERE ROWID IN ( :r0, :r1) ORDER BY fid FOR UPDATE"},
  };
  std::string statements;
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(c.sql), c.want) << c.what;
    // One statement a line, collected so that the grammar check runs once over all of them.
    statements += narrow(c.sql) + "\n";
  }
  // Another storage has no text: the callers answer -196.
  for (int32_t other : {0, 0x40000, kLayerAnnotationText}) {
    // The annotation flag alone is in the list because it describes a layer's text, not a storage
    // kind, and must not select a statement.
    EXPECT_TRUE(db_ora_insert_feature_sql(kTable, other).empty());
    EXPECT_TRUE(db_ora_insert_row_feature_sql(kTable, other).empty());
    EXPECT_TRUE(db_make_update_features_sql(kTable, other, 3).empty());
    EXPECT_TRUE(db_make_update_feature_sql(kTable, other).empty());
  }
  // The long lists are checked by the grammar as well, with 37 and 100 placeholders.
  const std::string update37 = narrow(db_make_update_features_sql(kTable, kStorageWkb, 37));
  const std::string locator = narrow(db_ora_locator_select_sql(kTable, kLocatorBatchSlots));
  statements += update37 + "\n" + locator + "\n";
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

TEST(OraFeatureRows, BatchOf37RowsBindsItsRowIdsAndNullSlots) {
  const std::string update = narrow(db_make_update_features_sql(kTable, kStorageWkb, 37));
  std::vector<std::string> want;
  for (int i = 0; i < 37; ++i) want.push_back("row" + std::to_string(i));
  // Comparing the whole list proves the numbering has no gap, repeat or change of order from row0
  // to row36.
  EXPECT_EQ(names(update, "row"), want);

  const std::string locator = narrow(db_ora_locator_select_sql(kTable, kLocatorBatchSlots));
  // The locator select has a fixed number of slots whatever the batch size, so one text serves
  // batches of up to 100 rows.
  ASSERT_EQ(names(locator, "r").size(), 100u);
  EXPECT_EQ(names(locator, "r").back(), "r99");
  EXPECT_NE(locator.find(") ORDER BY fid FOR UPDATE"), std::string::npos);

  std::vector<std::u16string> rowids;
  // 16 characters, a letter and an A make the 18 of an extended row id. The letter repeats after
  // 26 rows, so row 26 equals row 0, and the check below expects each duplicate in its own slot.
  for (int i = 0; i < 37; ++i) rowids.push_back(u"AAAR3sAABAAAVuxA" + std::u16string(1, char16_t(u'A' + i % 26)) + u"A");
  std::vector<OraRowIdSlot> slots;
  ASSERT_EQ(db_ora_locator_slots(rowids, kLocatorBatchSlots, &slots), 0);
  ASSERT_EQ(slots.size(), 100u);
  int given = 0, nulls = 0;
  for (size_t k = 0; k < slots.size(); ++k) {
    if (k < 37) {
      EXPECT_EQ(slots[k].rowid, rowids[k]);
      given += slots[k].indicator == 0;
    } else {
      // Unused slots hold 18 blanks to keep the bind width, but the indicator of -1 makes them
      // NULL, and a NULL in an IN list matches no row.
      EXPECT_EQ(slots[k].rowid, std::u16string(18, u' '));
      nulls += slots[k].indicator == -1;
    }
  }
  EXPECT_EQ(given, 37);
  // 37 given and 63 NULL slots make up the 100 of the statement.
  EXPECT_EQ(nulls, 63);
  // One row id more than there are slots must be refused, not cut off.
  rowids.resize(101, u"AAAR3sAABAAAVuxAAA");
  EXPECT_EQ(db_ora_locator_slots(rowids, kLocatorBatchSlots, &slots), QO_INVALID_PARAM_VALUE);
}

// A NaN that leaked into a result would fail the comparison below, since NaN equals nothing,
// itself included.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty envelope has each minimum above its maximum, so the first real bounds replace both. The
// order is min x, min y, max x, max y, then min z, min measure, max z, max measure.
OraEditEnvelope reset() { return {{2147483647, 2147483647, 0, 0, 9.999e35, 9.999e35, -9.999e35, -9.999e35}}; }

// Each axis is judged by itself: a NaN measure leaves the measure range alone while x and y still
// grow.
TEST(OraFeatureRows, EditEnvelopeGrowsAxisByAxis) {
  const struct {
    const char* what;
    OraEditEnvelope start;
    // Whether the layer has z and measures. An axis it lacks becomes 0 and 0, but a feature empty
    // on every axis leaves even those bounds as they were.
    bool z, m;
    // zm is interleaved like the envelope: {-1,7,1,9} over {1,5,2,6} gives z from -1 to 2 and
    // measures from 5 to 9, so {-1,5,2,9}.
    double xy[4], zm[4];
    double want[8];
  } cases[] = {
      {"after the reset the first feature's envelope replaces it", reset(), true, true, {10, 20, 30, 40}, {1, 5, 2, 6},
       {10, 20, 30, 40, 1, 5, 2, 6}},
      {"then bounds take the minimum and maximum", {{10, 20, 30, 40, 1, 5, 2, 6}}, true, true, {0, 25, 35, 38},
       {-1, 7, 1, 9}, {0, 20, 35, 40, -1, 5, 2, 9}},
      {"measures NaN at both ends keep the range", {{10, 20, 30, 40, 1, 5, 2, 6}}, true, true, {10, 20, 30, 40},
       {1, kNaN, 2, kNaN}, {10, 20, 30, 40, 1, 5, 2, 6}},
      {"NaN measures on a reset range keep it empty", reset(), false, true, {1, 1, 2, 2}, {9.999e35, kNaN, -9.999e35, kNaN},
       {1, 1, 2, 2, 0, 9.999e35, 0, -9.999e35}},
      {"a layer without z or measures holds 0 and 0", {{10, 20, 30, 40, 1, 5, 2, 6}}, false, false, {5, 5, 6, 6},
       {1, 1, 9, 9}, {5, 5, 30, 40, 0, 0, 0, 0}},
      {"a feature empty on every axis changes nothing", {{10, 20, 30, 40, 1, 5, 2, 6}}, false, false, {1, 1, 0, 0},
       {1, 1, 0, 0}, {10, 20, 30, 40, 1, 5, 2, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The function changes the envelope in place, so it works on a copy of the constant case.
    OraEditEnvelope env = c.start;
    db_stream_extend_edit_envelope(&env, c.z, c.m, c.xy, c.zm);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(env.v[i], c.want[i]) << i;
  }
}

}  // namespace ora_feature_rows_test
