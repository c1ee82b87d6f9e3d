// Oracle's part of the common describe cache's entries: the row-id, shape, LONG RAW and
// LOB positions a described select list takes from the registered columns, the extra
// buffers it needs, and whether a cached description still serves a query.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_desc_entry.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_desc_entry_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// SCOTT.PARCELS as the server registers it: an engine-managed 64-bit row id, an
// SDO_GEOMETRY shape, a CLOB, a BLOB kept as LONG RAW and a name.
struct Registered {
  const char16_t* name;
  int32_t type;
  int32_t flags;
};
const Registered kParcels[] = {
    {u"OBJECTID", DB_CT_INTEGER, DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED},
    {u"SHAPE", DB_CT_SHAPE, kDescColumnShapeSdo | DB_COLREG_NULLABLE},
    {u"DOC", DB_CT_CLOB, kDescColumnLobA | DB_COLREG_NULLABLE},
    {u"PIC", DB_CT_BLOB, kDescColumnLongRaw | DB_COLREG_NULLABLE},
    {u"NAME", DB_CT_STRING, DB_COLREG_NULLABLE},
};
int g_record_reads = 0;
bool g_records_fail = false;

int32_t parcel_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  ++g_record_reads;
  if (g_records_fail) return QO_DB_IO_ERROR;
  const int16_t n = int16_t(std::size(kParcels));
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(size_t(n), sizeof(DB_COLUMN_REGINFO)));
  for (int16_t i = 0; i < n; ++i) {
    vyr::core::wcopy(r[i].owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, kParcels[i].name);
    r[i].vyr_type = kParcels[i].type;
    r[i].column_size = kParcels[i].type == DB_CT_STRING ? 40 : 10;
    r[i].object_flags = kParcels[i].flags;
  }
  *out = r;
  *count = n;
  return 0;
}
void release(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

int32_t parcel_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"SCOTT.PARCELS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 6;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ROWID_INT64;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}
// Registration 7 is multiversioned.
int32_t registration_by_id(void*, int64_t id, DB_REGINFO* out) {
  out->registration_id = id;
  out->object_flags = id == 7 ? DB_REG_MULTIVERSION : 0;
  return 0;
}

class OraDescEntryTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_record_reads = 0;
    g_records_fail = false;
    inst.common.backend = services();
    inst.current_user = u"SCOTT";
    inst.common.desc_cache.instance = &inst;
    inst.common.desc_cache.user = u"SCOTT";
    inst.common.hooks.column_defs_hook = &parcel_records;
    inst.common.hooks.column_defs_release = &release;
    inst.common.hooks.registration_by_name_hook = &parcel_registration;
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  }
  void TearDown() override {
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
    OraInstanceTest::TearDown();
  }
  static DESC_QUERY query(const VYRWCHAR* const* columns, int32_t n, const VYRWCHAR* const* tables,
                          const VYRWCHAR* where = u"") {
    DESC_QUERY q{};
    q.column_count = n;
    q.columns = columns;
    q.table_count = 1;
    q.tables = tables;
    q.where = where;
    return q;
  }
};

// A select list the records cannot describe (a function item) goes to the DBMS, whose
// describe knows no row id, shape kind or LOB storage: the registered columns supply
// them, and the extra buffers follow the Oracle types.
TEST_F(OraDescEntryTest, ADbmsDescribedListTakesItsSpecialColumnsFromTheRecords) {
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"OBJECTID", u"SHAPE", u"DOC", u"PIC", u"UPPER(NAME)"};
  script.expect("SELECT OBJECTID,SHAPE,DOC,PIC,UPPER(NAME) FROM SCOTT.PARCELS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 40);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("DOC", SQLT_CLOB, 4000);
  script.column("PIC", SQLT_LBI, 2000);
  script.column("UPPER(NAME)", SQLT_CHR, 40);
  const int32_t ids[] = {6};
  DESC_QUERY q = query(columns, 5, tables);
  DESC_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &e), 0);
  EXPECT_EQ(script.faults(), "");
  ASSERT_EQ(e->columns_described, 5);
  EXPECT_EQ(e->rowid_column, 0);
  EXPECT_EQ(e->columns[0].rowid_kind, 4) << "engine-managed 64-bit ids";
  EXPECT_EQ(vyr::core::utf16_to_utf8(e->rowid_name), "SCOTT.PARCELS.OBJECTID");
  EXPECT_TRUE(e->flags & DESC_ROWID_NOTED);
  EXPECT_EQ(e->shape_column, 1);
  const OraDescEntryColumns* lists = db_desc_entry_columns(e);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->lob_a_positions, std::vector<int32_t>{2});
  EXPECT_EQ(lists->long_raw_positions, std::vector<int32_t>{3});
  EXPECT_TRUE(lists->lob_b_positions.empty());
  EXPECT_EQ(e->kind_list_size, 12);
  EXPECT_EQ(e->described_count, 5 + 3 + 1 + 3) << "object and LONG RAW 3 each, the CLOB 1";

  // Dropping the table's descriptions frees the lists with them (the sanitizer checks
  // how); the query is then described again.
  db_desc_cache_invalidate(&inst.common.desc_cache, 6);
  script.expect("SELECT OBJECTID,SHAPE,DOC,PIC,UPPER(NAME) FROM SCOTT.PARCELS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 40);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  script.column("DOC", SQLT_CLOB, 4000);
  script.column("PIC", SQLT_LBI, 2000);
  script.column("UPPER(NAME)", SQLT_CHR, 40);
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &e), 0);
  EXPECT_EQ(db_desc_entry_columns(e)->long_raw_positions, std::vector<int32_t>{3});
  EXPECT_EQ(script.faults(), "");
}

// The marking step over an entry whose select list is not the query's is refused.
TEST_F(OraDescEntryTest, MarkingRefusesAQueryOfAnotherSelectList) {
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"OBJECTID", u"NAME"};
  DESC_CACHE_ENTRY e{};
  DB_COLUMN_DEF defs[1] = {};
  int32_t types[1] = {SQLT_INT};
  e.select_count = 1;
  e.columns_described = 1;
  e.columns = defs;
  e.bind_types = types;
  e.rowid_column = e.shape_column = e.unregistered_table = -1;
  DESC_QUERY q = query(columns, 2, tables);
  EXPECT_EQ(db_desc_entry_mark_columns(&inst, &q, &e), -1);
  q.column_count = 1;
  ASSERT_EQ(db_desc_entry_mark_columns(&inst, &q, &e), 0);
  EXPECT_EQ(e.rowid_column, 0);
  db_desc_entry_free_dbms(&e);
}

// Each column kind goes to its own list, the first matching flag deciding; other flags
// add nothing and allocate nothing.
TEST_F(OraDescEntryTest, AColumnGoesToTheListOfItsFirstKindFlag) {
  struct Case {
    int32_t flags;
    int32_t long_raw, lob_a, lob_b, lob_c, size;
  } cases[] = {
      {kDescColumnLongRaw | kDescColumnLobA, 1, 0, 0, 0, 8},
      {kDescColumnLobA | kDescColumnLobB, 0, 1, 0, 0, 4},
      {kDescColumnLobB | kDescColumnLobC, 0, 0, 1, 0, 4},
      {kDescColumnLobC, 0, 0, 0, 1, 4},
      {DB_COLREG_ROWID | kDescColumnShapeSdo, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DESC_CACHE_ENTRY e{};
    ASSERT_EQ(db_desc_entry_add_column(c.flags, 4, 9, &e), 0);
    const OraDescEntryColumns* r = db_desc_entry_columns(&e);
    EXPECT_EQ(r != nullptr, c.size != 0);
    if (r) {
      EXPECT_EQ(int32_t(r->long_raw_positions.size()), c.long_raw);
      EXPECT_EQ(int32_t(r->lob_a_positions.size()), c.lob_a);
      EXPECT_EQ(int32_t(r->lob_b_positions.size()), c.lob_b);
      EXPECT_EQ(int32_t(r->lob_c_positions.size()), c.lob_c);
      if (c.long_raw) EXPECT_EQ(r->long_raw_values, std::vector<int32_t>{9});
    }
    EXPECT_EQ(e.kind_list_size, c.size);
    db_desc_entry_free_dbms(&e);
    EXPECT_EQ(e.kind_lists, nullptr);
  }
  EXPECT_EQ(db_desc_entry_add_column(kDescColumnLobA, 0, 0, nullptr), QO_INVALID_POINTER);
}

// Extra buffers: by the registry flags for a column from the server's records, by the
// Oracle type for one the DBMS described; one more per multiversioned table, the
// excluded keyset table of a join not counted.
TEST_F(OraDescEntryTest, ExtraBuffersByStorageAndVersioning) {
  struct Case {
    const char* what;
    bool recorded;
    int32_t flags, oracle_type, want;
  } cases[] = {
      {"LONG RAW record", true, kDescColumnLongRaw | kDescColumnLobA, SQLT_LBI, 3},
      {"CLOB record", true, kDescColumnLobA, SQLT_CLOB, 1},
      {"BLOB record", true, kDescColumnLobB, SQLT_BLOB, 1},
      {"SDO_GEOMETRY record", true, kDescColumnShapeSdo, SQLT_NTY, 3},
      {"ST_Geometry record", true, kDescColumnShapeSt, SQLT_NTY, 1},
      {"further LOB record", true, kDescColumnLobC, SQLT_INT, 2},
      {"plain record", true, DB_COLREG_ROWID, SQLT_NTY, 0},
      {"described LONG RAW", false, 0, SQLT_LBI, 3},
      {"described object", false, 0, SQLT_NTY, 3},
      {"described CLOB", false, 0, SQLT_CLOB, 1},
      {"described BLOB", false, 0, SQLT_BLOB, 1},
      {"described integer", false, 0, SQLT_INT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::DescColumn d;
    if (c.recorded) d.table = u"PARCELS";
    d.flags = c.flags;
    d.bind_type = c.oracle_type;
    int32_t n = -1;
    ASSERT_EQ(db_desc_entry_count_buffers(&inst, nullptr, {d}, &n), 0);
    EXPECT_EQ(n, c.want);
  }

  inst.common.hooks.registration_by_id_hook = &registration_by_id;
  int32_t ids[] = {7, 5, 7};
  DESC_CACHE_ENTRY join{};
  join.table_count = 3;
  join.registration_ids = ids;
  join.unregistered_table = -1;
  int32_t n = -1;
  ASSERT_EQ(db_desc_entry_count_buffers(&inst, &join, {}, &n), 0);
  EXPECT_EQ(n, 2);
  ids[2] = -1;
  join.flags = DESC_KEYSET_JOIN;
  join.unregistered_table = 2;
  ASSERT_EQ(db_desc_entry_count_buffers(&inst, &join, {}, &n), 0);
  EXPECT_EQ(n, 1);
}

// A description serves a query only when both agree on whether the WHERE text reads a
// property of the table's shape column; without a WHERE text an entry made for one does
// not serve; records that cannot be read serve nothing.
TEST_F(OraDescEntryTest, ACachedDescriptionFitsByTheShapePropertyInTheWhereText) {
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"NAME"};
  struct Case {
    bool marked;
    const VYRWCHAR* where;
    int32_t want;
  } cases[] = {
      {false, u"", 1},
      {true, u"", 0},
      {false, u"NAME = 'A'", 1},
      {true, u"NAME = 'A'", 0},
      {true, u"shape.AREA > 5", 1},
      {false, u"SHAPE.AREA > 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.where));
    DESC_CACHE_ENTRY e{};
    e.flags = c.marked ? DESC_SHAPE_PROPERTY_WHERE : 0;
    DESC_QUERY q = query(columns, 1, tables, c.where);
    EXPECT_EQ(db_desc_entry_fits_query(&inst, &q, &e), c.want);
  }
  g_records_fail = true;
  DESC_CACHE_ENTRY e{};
  DESC_QUERY q = query(columns, 1, tables);
  EXPECT_EQ(db_desc_entry_fits_query(&inst, &q, &e), 0);
}

// A query whose WHERE text reads the shape's property, over a select list without the
// shape, is served by its own description the second time rather than described again.
TEST_F(OraDescEntryTest, AShapePropertyInTheWhereTextIsServedFromTheCache) {
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"NAME"};
  const int32_t ids[] = {6};
  DESC_QUERY q = query(columns, 1, tables, u"SHAPE.AREA > 5");
  DESC_CACHE_ENTRY* first = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &first), 0);
  EXPECT_TRUE(first->flags & DESC_SHAPE_PROPERTY_WHERE);
  DESC_CACHE_ENTRY* again = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &again), 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->hit, 1);
  DESC_QUERY plain = query(columns, 1, tables, u"NAME = 'A'");
  DESC_CACHE_ENTRY* other = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &plain, 0, &other), 0);
  EXPECT_NE(other, first);
  DESC_CACHE_FIGURES f{};
  db_desc_cache_figures(&inst.common.desc_cache, &f);
  EXPECT_EQ(f.statements, 2);
  EXPECT_EQ(script.statements(), "");
}

// SCOTT's layers: ROADS in a binary feature table (7), PARCELS of SDO_GEOMETRY (8),
// LAKES of ST_Geometry (9); all with the row-id column OBJECTID and the spatial column
// SHAPE. RIVERS is registered but no layer.
int32_t layer_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t != u"SCOTT.ROADS" && t != u"SCOTT.PARCELS" && t != u"SCOTT.LAKES" && t != u"SCOTT.RIVERS")
    return QO_TABLE_NOREGISTERED;
  out->registration_id = 10;
  out->object_flags = DB_REG_ROWID_COLUMN | (t == u"SCOTT.RIVERS" ? 0 : DB_REG_LAYER);
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class OraDescLayerQueryTest : public OraDescEntryTest {
 protected:
  void SetUp() override {
    OraDescEntryTest::SetUp();
    inst.common.hooks.column_defs_hook = nullptr;
    inst.common.hooks.registration_by_name_hook = &layer_registration;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    ASSERT_NO_FATAL_FAILURE(cache_layer(u"ROADS", 7, 0x1000000));
    ASSERT_NO_FATAL_FAILURE(cache_layer(u"PARCELS", 8, 0x8000000));
    ASSERT_NO_FATAL_FAILURE(cache_layer(u"LAKES", 9, 0x4000000));
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraDescEntryTest::TearDown();
  }
  void cache_layer(const char16_t* table, int32_t id, int32_t eflags) {
    QO_LAYER row{};
    row.layer_id = id;
    row.eflags = eflags;
    row.gsize1 = 100;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, table);
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
};

// The row id is the registration's column on an SDO_GEOMETRY layer and the spatial
// column (the feature id) elsewhere, on the layer table the item's qualifier names;
// shape properties are the object's attributes on ST_Geometry, no column on
// SDO_GEOMETRY; anything else stays as written.
TEST_F(OraDescLayerQueryTest, SelectItemsAsTheDescribeSpellsThem) {
  const VYRWCHAR* tables[] = {u"rivers", u"roads", u"parcels p", u"lakes"};
  DESC_QUERY q{};
  q.table_count = 4;
  q.tables = tables;
  struct Case {
    const char16_t* item;
    int32_t rc;
    const char* want;
  } cases[] = {
      {u"QO_ROW_ID", 0, "SCOTT.ROADS.SHAPE QO_ROW_ID "},
      {u"p.QO_ROW_ID", 0, "SCOTT.PARCELS.OBJECTID QO_ROW_ID "},
      {u"parcels.qo_row_id", 0, "SCOTT.PARCELS.OBJECTID QO_ROW_ID "},
      {u"SCOTT.LAKES.QO_ROW_ID", 0, "SCOTT.LAKES.SHAPE QO_ROW_ID "},
      {u"rivers.QO_ROW_ID", QO_NO_OUTPUT_BUFFER, ""},
      {u"towns.QO_ROW_ID", QO_NO_OUTPUT_BUFFER, ""},
      {u"p.SHAPE.AREA", 0, "0"},
      {u"SHAPE.len", 0, "0"},
      {u"lakes.SHAPE.NUMPTS", 0, "LAKES.SHAPE.numpts"},
      {u"lakes.SHAPE.area", 0, "LAKES.SHAPE.area"},
      {u"lakes.SHAPE.POINTS", 0, ""},
      {u"roads.SHAPE.AREA", 0, ""},
      {u"NAME", 0, ""},
      {u"AREA", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.item));
    std::u16string out = u"stale";
    EXPECT_EQ(db_query_resolve_select_item(&inst, &q, c.item, &out), c.rc);
    EXPECT_EQ(vyr::core::utf16_to_utf8(out), c.want);
  }
  EXPECT_EQ(db_query_resolve_select_item(&inst, &q, u"QO_ROW_ID", nullptr), QO_NO_OUTPUT_BUFFER);
  EXPECT_EQ(script.statements(), "");
}

// Each call adds what the next layer table needs, skipping the others: the binary
// layer's feature table aliased by its spatial column, the ST_Geometry table's own name
// as its alias; then there is nothing more.
TEST_F(OraDescLayerQueryTest, TheFromListGainsOneLayerTableAtATime) {
  const VYRWCHAR* tables[] = {u"rivers", u"roads", u"parcels", u"lakes"};
  DESC_QUERY q{};
  q.table_count = 4;
  q.tables = tables;
  std::u16string from = u"SELECT SHAPE.AREA FROM SCOTT.RIVERS,SCOTT.ROADS,SCOTT.PARCELS,SCOTT.LAKES";
  int32_t index = -1;
  ASSERT_EQ(db_query_add_layer_tables(&inst, &q, &index, &from), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(vyr::core::utf16_to_utf8(from),
            "SELECT SHAPE.AREA FROM SCOTT.RIVERS,SCOTT.ROADS,SCOTT.PARCELS,SCOTT.LAKES,SCOTT.F7 SHAPE");
  from += u",";
  ASSERT_EQ(db_query_add_layer_tables(&inst, &q, &index, &from), 0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(vyr::core::utf16_to_utf8(from),
            "SELECT SHAPE.AREA FROM SCOTT.RIVERS,SCOTT.ROADS,SCOTT.PARCELS,SCOTT.LAKES LAKES,SCOTT.F7 SHAPE");
  EXPECT_EQ(db_query_add_layer_tables(&inst, &q, &index, &from), 1);
  EXPECT_EQ(script.statements(), "");
}

// Through the cache: the DBMS is given the rewritten items, and a select list that reads
// a binary layer's feature table describes once that table is in the FROM list.
TEST_F(OraDescLayerQueryTest, TheDbmsDescribesTheRewrittenQuery) {
  const VYRWCHAR* parcels[] = {u"parcels"};
  const VYRWCHAR* items[] = {u"QO_ROW_ID", u"NAME", u"SHAPE.AREA"};
  const int32_t ids[] = {8};
  script.expect("SELECT SCOTT.PARCELS.OBJECTID QO_ROW_ID ,NAME,0 FROM SCOTT.PARCELS");
  script.column("QO_ROW_ID", SQLT_NUM, 22, 10, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  script.column("0", SQLT_NUM, 22);
  DESC_QUERY q = query(items, 3, parcels);
  DESC_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &e), 0);
  EXPECT_EQ(e->columns_described, 3);
  EXPECT_EQ(script.faults(), "");

  const VYRWCHAR* roads[] = {u"roads"};
  const VYRWCHAR* area[] = {u"SHAPE.AREA"};
  const int32_t road_ids[] = {7};
  script.expect("SELECT SHAPE.AREA FROM SCOTT.ROADS");
  script.fail(904, "invalid identifier");
  script.expect("SELECT SHAPE.AREA FROM SCOTT.ROADS,SCOTT.F7 SHAPE");
  script.column("AREA", SQLT_NUM, 22);
  DESC_QUERY r = query(area, 1, roads);
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, road_ids, &r, 0, &e), 0);
  EXPECT_TRUE(e->flags & DESC_LAYER_COLUMN);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_desc_entry_test
