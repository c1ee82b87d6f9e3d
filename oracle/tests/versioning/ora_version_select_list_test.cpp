// The select lists of both branches of a versioned read, whole, as a table of cases;
// every list read by the Oracle grammar inside a query over its alias.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_column_sync.h"
#include "stream/ora_select_list.h"
#include "versioning/ora_version_select_list.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_version_select_list_test {

using testing::OraInstanceTest;
using U = std::u16string;

// The registered columns the hook answers, and its code.
struct Defs {
  // A non-zero code makes defs_hook return it before it allocates, so the caller gets a null array
  // and a count of 0 with nothing to release.
  int32_t rc = 0;
  std::vector<std::pair<U, int32_t>> columns;  // name, flags
  int calls = 0;
};
// Global because defs_hook ignores its context argument and has no other way to reach the case's
// data. SetUp resets it, so a code or column left by one test does not reach the next.
Defs g_defs;

int32_t defs_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  ++g_defs.calls;
  *out = nullptr;
  *count = 0;
  if (g_defs.rc) return g_defs.rc;
  // The trailing () zeroes the records, so fields not set below read as zero. The extra record is
  // never counted in *count; it only keeps the array from being empty when there are no columns.
  auto* r = new DB_COLUMN_REGINFO[g_defs.columns.size() + 1]();
  for (size_t i = 0; i < g_defs.columns.size(); ++i) {
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, g_defs.columns[i].first.c_str());
    r[i].object_flags = g_defs.columns[i].second;
  }
  *out = r;
  *count = int16_t(g_defs.columns.size());
  return 0;
}
// Must stay delete[] to match the new[] in defs_hook, which hands the array over to whoever calls
// this release.
void defs_release(int16_t, DB_COLUMN_REGINFO* r) { delete[] r; }

// The texts a case made, checked with the grammar when the case ends.
std::vector<std::string>& made() { return vyr::ora::testing::case_texts(); }

// Chooses the function under test in list(): S_make_select_list for kPlain,
// S_make_select_list_with_shape over the SHAPE column for kWithShape.
enum class Kind { kPlain, kWithShape };

// The cases fill this by position, so the field order is part of every table entry. The four bools
// are adjacent, and swapping two of them still compiles while silently changing what a case tests.
struct Case {
  const char* name;
  Kind kind;
  std::vector<U> columns;
  const char16_t* alias;
  bool st_layer = false;       // an ST_Geometry layer on SHAPE
  bool whole_objects = false;
  bool large_objects = false;
  // Travels in the same argument position for both kinds but shows differently. For kPlain it adds
  // the row id and the state id to a large-object list; for kWithShape it turns the shape and
  // QO_ANNO_CAD_DATA into the constant 1.
  bool force_rowid = false;    // with the shape flag for kWithShape
  // With kColLongRaw here and large_objects set, the list gains union_rowid and the state id
  // without force_rowid; with 0 it does not.
  int32_t defs_flags = 0;      // of the registered DOC column
  const char16_t* log_column = nullptr;
  // Null stands for the exploded ST_Geometry list, too long to repeat in the table; the test then
  // builds it from the alias.
  const char* want;
};

// Starts without an alias because exploded() puts the first one in front; each '@' marks a further
// place for it.
const char* const kExploded =
    ".SHAPE.points as st_points,@.SHAPE.numpts as st_numpts,@.SHAPE.entity as st_entity,@.SHAPE.minx as st_minx,"
    "@.SHAPE.miny as st_miny,@.SHAPE.maxx as st_maxx,@.SHAPE.maxy as st_maxy,@.SHAPE.minz as st_minz,"
    "@.SHAPE.maxz as st_maxz,@.SHAPE.minm as st_minm,@.SHAPE.maxm as st_maxm,@.SHAPE.area as st_area$,"
    "@.SHAPE.len as st_len$,@.rowid as st_rowid";

std::string exploded(char alias) {
  std::string s = std::string(1, alias) + kExploded;
  for (char& c : s)
    if (c == '@') c = alias;
  return s;
}

// Installs the column-definition hooks around each test and turns a Case into one call of the list
// builder, so that the tests compare plain strings.
class VersionSelectList : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_defs = Defs{};
    inst.common.hooks.column_defs_hook = defs_hook;
    inst.common.hooks.column_defs_release = defs_release;
  }
  void TearDown() override {
    inst.common.hooks.column_defs_hook = nullptr;
    inst.common.hooks.column_defs_release = nullptr;
    OraInstanceTest::TearDown();
  }

  // The list the case gives, or "rc=<code>".
  std::string list(const Case& c, SQL_STRING* s) {
    // Holds pointers into the case's own strings, and the entry below points at this array in
    // turn, so both must outlive the call that builds the list.
    std::vector<const VYRWCHAR*> names;
    for (const U& k : c.columns) names.push_back(k.c_str());
    DB_STATE_SELECT_TABLE entry{};
    entry.column_count = int16_t(names.size());
    entry.columns = names.data();
    QO_LAYER layer{};
    layer.eflags = kQueryStGeometry;
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    DB_LOGFILE_INFO log{};
    if (c.log_column) vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, c.log_column);
    // Only the columns are replaced. A g_defs.rc that a test set beforehand stays in force, which
    // FailuresEndTheList depends on.
    g_defs.columns = {{u"OBJECTID", DB_COLREG_ROWID}, {u"DOC", c.defs_flags}};
    OraVersionListTable t;
    t.entry = &entry;
    t.table = u"GIS.PARCELS";
    t.large_objects = c.large_objects;
    t.layer = c.st_layer ? &layer : nullptr;
    t.whole_objects = c.whole_objects;
    // The log record goes to the plain builder alone, so log_column has no effect in a kWithShape
    // case.
    const int32_t rc = c.kind == Kind::kPlain
                           ? S_make_select_list(&inst, t, c.alias, c.force_rowid, nullptr, c.log_column ? &log : nullptr, s)
                           : S_make_select_list_with_shape(&inst, t, c.alias, c.force_rowid, u"SHAPE", s);
    // A failure becomes text too, so one string comparison covers both outcomes. The SQL_STRING is
    // left as it is, because the caller initialised it and must free it.
    if (rc != 0) return "rc=" + std::to_string(rc);
    return s->text ? vyr::core::narrow(s->text) : "";
  }
};

// The base branch (alias b) and the adds branch (alias a) are joined by UNION ALL, so their lists
// must agree in number and order of columns. A base row has no state of its own and gives "0
// VYR_STATE_ID" where an adds row gives "a.VYR_STATE_ID". The comparison is exact, down to the
// blank that ends some lists, such as "b.OBJECTID,b.DOC ".
TEST_F(VersionSelectList, BothBranchesLineUp) {
  const std::string xb = exploded('b'), xa = exploded('a');
  const Case cases[] = {
      {"state id constant in the base branch", Kind::kPlain, {u"OBJECTID", u"NAME", u"VYR_STATE_ID"}, u"b", false,
       false, false, false, 0, nullptr, "b.OBJECTID,b.NAME,0 VYR_STATE_ID"},
      {"state id of the adds row", Kind::kPlain, {u"OBJECTID", u"NAME", u"vyr_state_id"}, u"a", false, false, false,
       false, 0, nullptr, "a.OBJECTID,a.NAME,a.vyr_state_id"},
      {"null and expressions unqualified", Kind::kPlain, {u"OBJECTID", u"NULL", u"AREA * 2"}, u"b", false, false,
       false, false, 0, nullptr, "b.OBJECTID,NULL,AREA * 2"},
      {"exploded ST_Geometry, base", Kind::kPlain, {u"OBJECTID", u"SHAPE"}, u"b", true, false, false, false, 0,
       nullptr, nullptr},
      {"exploded ST_Geometry, adds", Kind::kPlain, {u"OBJECTID", u"shape"}, u"a", true, false, false, false, 0,
       nullptr, nullptr},
      {"whole ST_Geometry objects", Kind::kPlain, {u"OBJECTID", u"SHAPE"}, u"a", true, true, false, false, 0,
       nullptr, "a.OBJECTID,a.SHAPE"},
      {"large objects, none read by row", Kind::kPlain, {u"OBJECTID", u"DOC"}, u"b", false, false, true, false, 0,
       nullptr, "b.OBJECTID,b.DOC "},
      {"large objects, row id forced", Kind::kPlain, {u"OBJECTID", u"DOC"}, u"b", false, false, true, true, 0,
       nullptr, "b.OBJECTID,b.DOC,b.rowid union_rowid,0 VYR_STATE_ID "},
      {"long binary column read by row", Kind::kPlain, {u"OBJECTID", u"DOC"}, u"a", false, false, true, false,
       kColLongRaw, nullptr, "a.OBJECTID,a.DOC,a.rowid union_rowid,a.VYR_STATE_ID "},
      {"log file column added", Kind::kPlain, {u"NAME"}, u"b", false, false, false, false, 0, u"OBJECTID",
       "b.NAME,b.OBJECTID "},
      {"log file column already there", Kind::kPlain, {u"objectid", u"NAME"}, u"a", false, false, false, false, 0,
       u"OBJECTID", "a.objectid,a.NAME"},
      {"unchanged updates: shape and CAD constant", Kind::kWithShape,
       {u"OBJECTID", u"SHAPE", u"QO_ANNO_CAD_DATA", u"VYR_STATE_ID"}, u"b1", false, false, false, true, 0, nullptr,
       "b1.OBJECTID,1 SHAPE,1 QO_ANNO_CAD_DATA,0 VYR_STATE_ID"},
      {"unchanged updates, adds", Kind::kWithShape, {u"OBJECTID", u"shape", u"VYR_STATE_ID"}, u"a", false, false,
       false, true, 0, nullptr, "a.OBJECTID,1 shape,a.VYR_STATE_ID"},
      {"unchanged updates without the shape flag", Kind::kWithShape, {u"OBJECTID", u"SHAPE", u"QO_ANNO_CAD_DATA"},
       u"a", false, false, false, false, 0, nullptr, "a.OBJECTID,a.SHAPE,a.QO_ANNO_CAD_DATA"},
      {"unchanged updates, long binary column", Kind::kWithShape, {u"OBJECTID", u"DOC"}, u"b", false, false, true,
       false, kColLongRaw, nullptr, "b.OBJECTID,b.DOC,b.rowid union_rowid,0 VYR_STATE_ID "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQL_STRING s;
    db_sql_string_init(&s);
    // Pretty output would end the list with a line break, as PrettyListEndsItsLine shows, and
    // these expected texts have none.
    s.pretty = 0;
    std::string want = c.want ? c.want : "";
    // The number before st_SHAPE$ tells the branches apart once the rows are joined: 1 for the
    // base table, 2 for the adds table. The alias's first letter decides which text is expected.
    if (!c.want) want = c.alias[0] == u'b' ? "b.OBJECTID,1 st_SHAPE$," + xb : "a.OBJECTID,2 st_SHAPE$," + xa;
    const std::string got = list(c, &s);
    EXPECT_EQ(got, want);
    // The whole alias is written here, not just its first letter, so that a case under "b1" has
    // its qualifiers match the FROM clause.
    made().push_back("SELECT " + got + " FROM GIS.PARCELS " + vyr::core::narrow(c.alias));
    db_sql_string_free(&s);
  }
}

// The stream's array fetch drives the list of its layer's table: its columns in its
// order (those the table lacks and the unselected ones skipped), then what its flags
// add; a list of another table, or a stream whose query the fetch does not serve,
// keeps the table's own order.
TEST_F(VersionSelectList, FetchPropertiesDriveTheLayerTablesList) {
  // Describes one fetch record and the list expected from it. The index fields count from 0 within
  // fetch, and -1 means there is no such column.
  struct PropCase {
    const char* name;
    const char16_t* alias;
    std::vector<U> fetch;  // the properties' columns, described then added
    // The first described entries of fetch are the selected columns and the next added ones follow
    // them: with NAME, OBJECTID, KEYCOL and counts 1 and 2, only NAME is described.
    int32_t described, added, flags;
    int32_t shape_index = -1, rowid_index = -1, unselected = -1, extra = -1;
    const char16_t* table = u"GIS.PARCELS";
    bool st_layer = false, whole_objects = false, where_text = false;
    const char* want = nullptr;  // null: the ST_Geometry list of the base branch
  };
  // In the first case "name" matches NAME whatever its letter case and is written as the table
  // spells it, GHOST is not among the table's columns, and index 3 marks SHAPE as unselected. What
  // remains is "b.NAME,b.OBJECTID ", in the fetch's order rather than the table's.
  const std::vector<PropCase> cases = {
      {"the fetch's order, unknown and unselected columns skipped", u"b", {u"name", u"OBJECTID", u"GHOST", u"SHAPE"},
       4, 0, 0, -1, -1, 3, -1, u"GIS.PARCELS", false, false, false, "b.NAME,b.OBJECTID "},
      {"row id and state id added, base", u"b", {u"NAME"}, 1, 0, kFetchAddRowId | kFetchStateId, -1, -1, -1, -1,
       u"GIS.PARCELS", false, false, false, "b.NAME,b.rowid union_rowid,0 VYR_STATE_ID "},
      {"row id and state id added, adds", u"a", {u"NAME"}, 1, 0, kFetchAddRowId | kFetchStateId, -1, -1, -1, -1,
       u"PARCELS", false, false, false, "a.NAME,a.rowid union_rowid,a.VYR_STATE_ID "},
      {"the row-id column and an extra column after the described ones", u"b", {u"NAME", u"OBJECTID", u"KEYCOL"}, 1,
       2, kFetchAddRowIdColumn | kFetchExtra1, -1, 1, -1, 2, u"GIS.PARCELS", false, false, false,
       "b.NAME,b.OBJECTID,b.KEYCOL "},
      {"a row-id column already selected is not added again", u"b", {u"OBJECTID", u"NAME"}, 2, 1,
       kFetchAddRowIdColumn, -1, 0, -1, -1, u"GIS.PARCELS", false, false, false, "b.OBJECTID,b.NAME "},
      {"another table keeps its own order", u"b", {u"NAME"}, 1, 0, kFetchAddRowId, -1, -1, -1, -1, u"GIS.ROADS",
       false, false, false, "b.OBJECTID,b.NAME,b.SHAPE,0 VYR_STATE_ID"},
      {"a flag the list does not follow", u"b", {u"NAME"}, 1, 0, 0x2000, -1, -1, -1, -1, u"GIS.PARCELS", false,
       false, false, "b.OBJECTID,b.NAME,b.SHAPE,0 VYR_STATE_ID"},
      {"a query with a WHERE text", u"b", {u"NAME"}, 1, 0, 0, -1, -1, -1, -1, u"GIS.PARCELS", false, false, true,
       "b.OBJECTID,b.NAME,b.SHAPE,0 VYR_STATE_ID"},
      {"an exploded ST_Geometry shape", u"b", {u"OBJECTID", u"SHAPE"}, 2, 0, kFetchAddShape | kFetchShapeFromColumns,
       1, -1, -1, -1, u"GIS.PARCELS", true, false, false, nullptr},
      {"a whole ST_Geometry shape reads its points", u"a", {u"OBJECTID", u"SHAPE"}, 2, 0,
       kFetchAddShape | kFetchShapeFromColumns, 1, -1, -1, -1, u"GIS.PARCELS", true, true, false,
       "a.OBJECTID,a.SHAPE,a.SHAPE.points "},
  };
  const std::vector<U> columns = {u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> names;
  for (const U& k : columns) names.push_back(k.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.column_count = int16_t(names.size());
  entry.columns = names.data();
  // The same as the layer's owner, so the case that names its table as bare PARCELS still expects
  // the layer's list, while GIS.ROADS does not.
  inst.current_user = u"GIS";
  for (const PropCase& c : cases) {
    SCOPED_TRACE(c.name);
    QO_LAYER layer{};
    layer.eflags = c.st_layer ? kQueryStGeometry : 0x1000000;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    OraFetchProperties p;
    for (const U& k : c.fetch) p.columns.push_back(OraFetchColumn{k});
    p.described = c.described;
    p.added = c.added;
    p.flags = c.flags;
    p.shape_index = c.shape_index;
    p.rowid_index = c.rowid_index;
    p.unselected[0] = c.unselected;
    p.extra[0] = c.extra;
    OraVersionListTable t;
    t.entry = &entry;
    t.table = c.table;
    t.layer = &layer;
    t.whole_objects = c.whole_objects;
    t.properties = &p;
    t.where_text = c.where_text;
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = 0;
    ASSERT_EQ(S_make_select_list(&inst, t, c.alias, false, nullptr, nullptr, &s), 0);
    const std::string got = s.text ? vyr::core::narrow(s.text) : "";
    db_sql_string_free(&s);
    // A list driven by the fetch ends with a blank, hence the one added here; the same exploded
    // list in BothBranchesLineUp has none.
    EXPECT_EQ(got, c.want ? std::string(c.want) : "b.OBJECTID,1 st_SHAPE$," + exploded('b') + " ");
    made().push_back("SELECT " + got + " FROM GIS.PARCELS " + vyr::core::narrow(c.alias));
  }
  // The fetch's conditions one by one: each keeps the properties from driving the list.
  QO_LAYER layer{};
  layer.eflags = 0x1000000;
  OraFetchProperties p;
  p.shape_index = 0;
  OraVersionListTable t;
  t.properties = &p;
  t.layer = &layer;
  // Settles that the starting record does drive the list, so each refusal below can come only from
  // the one condition changed.
  EXPECT_TRUE(S_use_fetch_properties(t));
  for (bool OraVersionListTable::*cond :
       {&OraVersionListTable::own_statement, &OraVersionListTable::where_text, &OraVersionListTable::update_condition,
        &OraVersionListTable::stream_log, &OraVersionListTable::expression_items}) {
    // A fresh copy for each condition, so that an earlier one left set cannot cause the refusal.
    OraVersionListTable u = t;
    u.*cond = true;
    EXPECT_FALSE(S_use_fetch_properties(u));
  }
  OraVersionListTable objects = t;
  objects.object_fetch_mode = 1;
  EXPECT_FALSE(S_use_fetch_properties(objects));
  OraVersionListTable unserved = t;
  unserved.array_fetch_serves = false;
  EXPECT_TRUE(S_use_fetch_properties(unserved));  // the shape column makes it serve
  // The copies share the pointer to p, so this change reaches unserved as well. With neither a
  // serving array fetch nor a shape column, the properties no longer drive the list.
  p.shape_index = -1;
  EXPECT_FALSE(S_use_fetch_properties(unserved));
}

// A fetch of a table whose columns hold the state id selects it: the column is added
// after the fetch's columns once, with the flag, and the list then carries it.
TEST_F(VersionSelectList, TheStateIdJoinsTheFetchOnce) {
  // The state id is in lower case here to show that it is found whatever its case and that the
  // fetch takes the table's spelling.
  const std::vector<U> columns = {u"OBJECTID", u"vyr_state_id"};
  std::vector<const VYRWCHAR*> names;
  for (const U& k : columns) names.push_back(k.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.column_count = int16_t(names.size());
  entry.columns = names.data();
  DB_STATE_SELECT ss{};
  ss.tables = &entry;
  ss.table_count = 1;
  OraFetchProperties p;
  // AFTER lies beyond the described and added columns (1 + 1 = 2). It shows that the state id is
  // inserted at index 2, with AFTER moved to 3, and not simply put at the end.
  p.columns = {OraFetchColumn{u"OBJECTID"}, OraFetchColumn{u"ADDED"}, OraFetchColumn{u"AFTER"}};
  p.described = 1;
  p.added = 1;
  ASSERT_EQ(S_check_for_vyr_state_id(&inst, &p, &ss, 0), 0);
  ASSERT_EQ(p.columns.size(), 4u);
  const OraFetchColumn& c = p.columns[2];
  EXPECT_EQ(vyr::core::narrow(c.name), "vyr_state_id");
  EXPECT_EQ(c.type, 11);
  EXPECT_EQ(c.size, 24);
  EXPECT_EQ(c.attributes[0], 0);
  EXPECT_EQ(c.attributes[2], 3);
  EXPECT_EQ(c.define_length, 24);
  EXPECT_EQ(c.define_type, 6);
  EXPECT_EQ(p.added, 2);
  EXPECT_EQ(p.flags, kFetchStateId);
  // The message is expected because p.flags started without kFetchStateId; the call reports that
  // and sets the flag itself.
  EXPECT_NE(log_text().find("S_check_for_vyr_state_id: DB_SELECT_STATE_ID_FLAG not set in properties.flags"),
            std::string::npos);
  // The second call finds the state id already in the fetch and must leave the four columns alone.
  ASSERT_EQ(S_check_for_vyr_state_id(&inst, &p, &ss, 0), 0);
  EXPECT_EQ(p.columns.size(), 4u);
  // A table without the column, or an index outside the record, changes nothing.
  OraFetchProperties q;
  // The array still holds both names, but a count of 1 hides vyr_state_id from the search.
  entry.column_count = 1;
  EXPECT_EQ(S_check_for_vyr_state_id(&inst, &q, &ss, 0), 0);
  // Index 1 equals table_count, so it is the first index past the end.
  EXPECT_EQ(S_check_for_vyr_state_id(&inst, &q, &ss, 1), 0);
  EXPECT_TRUE(q.columns.empty());
  EXPECT_EQ(q.flags, 0);
}

TEST_F(VersionSelectList, FailuresEndTheList) {
  // large_objects makes the builder ask the hook for the column definitions, which the first and
  // last blocks need.
  const Case lob = {"", Kind::kPlain, {u"OBJECTID", u"DOC"}, u"b", false, false, true, false, 0, nullptr, ""};
  {
    SCOPED_TRACE("the column-definition hook's code");
    g_defs.rc = QO_TABLE_NOEXIST;
    SQL_STRING s;
    db_sql_string_init(&s);
    EXPECT_EQ(list(lob, &s), "rc=" + std::to_string(QO_TABLE_NOEXIST));
    db_sql_string_free(&s);
  }
  {
    SCOPED_TRACE("a fixed buffer too small");
    // Eight characters cannot hold even "b.OBJECTID", which has ten, so the first column already
    // overflows. The size is passed in bytes, and the buffer is on the stack, so nothing is freed
    // in this block.
    VYRWCHAR buffer[8];
    SQL_STRING s;
    db_sql_string_init_fixed(&s, buffer, sizeof buffer);
    s.pretty = 0;
    EXPECT_EQ(list(lob, &s), "rc=" + std::to_string(QO_SQL_BUFFER_FULL));
  }
  {
    SCOPED_TRACE("no hook: no row id");
    // g_defs.rc still holds the first block's failure code, so a successful list also shows that
    // the hook was not called.
    inst.common.hooks.column_defs_hook = nullptr;
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = 0;
    EXPECT_EQ(list(lob, &s), "b.OBJECTID,b.DOC ");
    db_sql_string_free(&s);
  }
}

// With pretty set, the exploded list of the adds branch closes with a line break, and no blank
// comes before it.
TEST_F(VersionSelectList, PrettyListEndsItsLine) {
  const Case c = {"", Kind::kPlain, {u"OBJECTID", u"SHAPE"}, u"a", true, false, false, false, 0, nullptr, ""};
  SQL_STRING s;
  db_sql_string_init(&s);
  s.pretty = 1;
  const std::string got = list(c, &s);
  EXPECT_EQ(got, "a.OBJECTID,2 st_SHAPE$," + exploded('a') + "\n");
  db_sql_string_free(&s);
}

}  // namespace ora_version_select_list_test
}  // namespace vyr::ora
