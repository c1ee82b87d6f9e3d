// The fixed summary queries of a registered table: the adds summary as one line, the
// deletes summary by the deleting state, the archive summary in the server's form and in
// the named form with and without a spatial filter, the kinds the stream keeps, and
// -210 with no text for another type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_stream.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ora_predefined_queries_test {

using vyr::ora::testing::OraInstanceTest;

// Hook that answers the registration lookup by name. It knows GIS.ROADS alone and fills in just
// its row id column; for another name the record stays zeroed and the code is
// QO_TABLE_NOREGISTERED, which the last test gets by renaming the archive's table.
int archived_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (vyr::core::narrow(table) != "GIS.ROADS") return QO_TABLE_NOREGISTERED;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// The texts draw on two records: reg is the history table ROADS_H, whose id 12 gives A12 and D12,
// while archive names GIS.ROADS and its two date columns. The stream points at the fixture's own
// instance.
class OraPredefinedQueriesTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_owner = u"VYRST";
    inst.common.hooks.registration_by_name_hook = archived_registration;
    stream.common.instance = &inst;
    reg.registration_id = 12;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS");
    vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
    vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  }
  void TearDown() override {
    // The hooks are emptied before the base class tears the instance down, so its teardown no
    // longer reaches archived_registration.
    inst.common.hooks = DB_INSTANCE_HOOKS{};
    OraInstanceTest::TearDown();
  }
  std::string query(int32_t type, int* rc) {
    // The out pointer starts as a non-null address that is no text, so "<null>" can come back only
    // when the call itself cleared it. A text returned is the caller's to free, and free accepts
    // null.
    VYRWCHAR* text = reinterpret_cast<VYRWCHAR*>(this);
    *rc = DB_registered_table_make_predefined_query(&stream, &reg, &archive, type, &text);
    std::string out = text ? vyr::core::narrow(text) : "<null>";
    std::free(text);
    return out;
  }
  DB_STREAM stream{};
  DB_REGINFO reg{};
  DB_ARCHIVE_INFO archive{};
};

TEST_F(OraPredefinedQueriesTest, EachTypeItsTextAndTheKindTheStreamKeeps) {
  std::string texts;
  QO_FILTER filter{};
  QO_LAYER layer{};
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  const std::string history =
      "SELECT OBJECTID VYR_ROW_ID, MIN (KWX_FROM_DATE) MIN_FROM_DATE,MAX (KWX_TO_DATE) MAX_TO_DATE FROM GIS.ROADS_H ";
  // Each range leaves out its lower bound and takes in its upper: with :i1 = 10 and :i2 = 20, a
  // from date of 20 matches and one of 10 does not. The outer parentheses matter once a spatial
  // filter follows, since AND binds tighter than OR and the filter would otherwise limit the
  // second range alone.
  const std::string named = "WHERE (KWX_FROM_DATE > :i1 AND KWX_FROM_DATE <= :i2 OR KWX_TO_DATE > :i3 AND "
                            "KWX_TO_DATE <= :i4) ";
  const std::string tail = "GROUP BY OBJECTID ORDER BY OBJECTID ";
  const struct {
    const char* what;
    int32_t type;
    bool named, spatial;
    int32_t storage;
    // The named form keeps the same kind as the server's form, 8; a spatial filter makes it 9.
    int32_t kind;
    std::string text;
  } cases[] = {
      {"adds", DB_PREDEFINED_ADDS, false, false, 0, 6,
       "SELECT OBJECTID VYR_ADDS_ROW_ID, count (OBJECTID) COUNT_ROW_ID,min(vyr_state_id)  MIN_VYR_STATE_ID,"
       "max(vyr_state_id) MAX_VYR_STATE_ID FROM GIS.A12 WHERE VYR_STATE_ID IN (SELECT  /*+  */ l.lineage_id FROM "
       "VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND l.lineage_id <= ?) GROUP BY "
       "OBJECTID ORDER BY OBJECTID "},
      {"deletes", DB_PREDEFINED_DELETES, false, false, 0, 7,
       "SELECT VYR_DELETES_ROW_ID, count (VYR_DELETES_ROW_ID) COUNT_ROW_ID,min (DELETED_AT) MIN_DELETED_AT,max "
       "(DELETED_AT) MAX_DELETED_AT FROM GIS.D12 WHERE DELETED_AT IN (SELECT  /*+  */ l.lineage_id FROM "
       "VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND l.lineage_id <= ?) GROUP BY "
       "VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID "},
      {"history, the server's form", DB_PREDEFINED_HISTORY, false, false, 0, 8,
       history + "WHERE OBJECTID IN (SELECT OBJECTID FROM GIS.ROADS_H WHERE KWX_FROM_DATE > ? AND KWX_FROM_DATE <= ? "
                 "OR KWX_TO_DATE > ? AND KWX_TO_DATE <= ?) " + tail},
      {"history, named", DB_PREDEFINED_HISTORY, true, false, 0, 8, history + named + tail},
      {"history, named with an SDO filter", DB_PREDEFINED_HISTORY, true, true, 0x8000000, 9,
       history + named +
           "AND mdsys.sdo_filter(ROADS.SHAPE, mdsys.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), "
           "'querytype=window') = 'TRUE'" + tail},
      {"history, named with an ST_Geometry filter", DB_PREDEFINED_HISTORY, true, true, 0x4000000, 9,
       history + named + "AND VYRST.ST_EnvIntersects(ROADS.SHAPE,:1,:2,:3,:4) = 1 " + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the flag, id and kind checked below cannot be left over from the
    // one before.
    stream.predefined = {};
    stream.predefined.named_binds = c.named ? 1 : 0;
    stream.filters.group.count = c.spatial ? 1 : 0;
    stream.filters.group.filters = c.spatial ? &filter : nullptr;
    layer.eflags = c.storage;
    stream.common.layer = c.spatial ? &layer : nullptr;
    // Starts nonzero, so the 0 expected below has to be written by the call.
    int rc = 1;
    EXPECT_EQ(query(c.type, &rc), c.text);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(stream.predefined.flag, 1);
    EXPECT_EQ(stream.predefined.registration_id, 12);
    EXPECT_EQ(stream.predefined.kind, c.kind);
    // The text as the prepare numbers its markers goes through the Oracle grammar.
    std::string numbered;
    // Numbering restarts with each text: the three markers of the adds query become :p1, :p2 and
    // :p3. Named binds pass through unchanged.
    int marker = 0;
    for (char ch : c.text) numbered += ch == '?' ? ":p" + std::to_string(++marker) : std::string(1, ch);
    texts += numbered + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(texts, &why)) << why;
  // The filter and the layer are locals of this test while the stream outlives it, so both
  // pointers are dropped before teardown.
  stream.filters.group = {};
  stream.common.layer = nullptr;
}

TEST_F(OraPredefinedQueriesTest, AnotherTypeOrAnUnregisteredArchiveGivesNoText) {
  for (int32_t type : {0, 4}) {
    int rc = 0;
    EXPECT_EQ(query(type, &rc), "<null>");
    EXPECT_EQ(rc, QO_REDUCED_BUILD);
  }
  // The type is a valid one here, so the refusal comes from the archive's table name alone.
  vyr::core::wcopy(archive.table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.OTHER");
  int rc = 0;
  EXPECT_EQ(query(DB_PREDEFINED_HISTORY, &rc), "<null>");
  EXPECT_EQ(rc, QO_TABLE_NOREGISTERED);
}

}  // namespace ora_predefined_queries_test
