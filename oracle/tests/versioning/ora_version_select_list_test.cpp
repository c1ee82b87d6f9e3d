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
  int32_t rc = 0;
  std::vector<std::pair<U, int32_t>> columns;  // name, flags
  int calls = 0;
};
Defs g_defs;

int32_t defs_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  ++g_defs.calls;
  *out = nullptr;
  *count = 0;
  if (g_defs.rc) return g_defs.rc;
  auto* r = new DB_COLUMN_REGINFO[g_defs.columns.size() + 1]();
  for (size_t i = 0; i < g_defs.columns.size(); ++i) {
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, g_defs.columns[i].first.c_str());
    r[i].object_flags = g_defs.columns[i].second;
  }
  *out = r;
  *count = int16_t(g_defs.columns.size());
  return 0;
}
void defs_release(int16_t, DB_COLUMN_REGINFO* r) { delete[] r; }

std::vector<std::string>& made() {
  static std::vector<std::string> texts;
  return texts;
}
class SelectListGrammar : public ::testing::Environment {
 public:
  void TearDown() override {
    std::string all, why;
    for (const std::string& t : made()) all += t + "\n";
    if (!all.empty()) {
      EXPECT_TRUE(testing::oracle_grammar_accepts(all, &why)) << why;
    }
  }
};
::testing::Environment* const grammar = ::testing::AddGlobalTestEnvironment(new SelectListGrammar);

enum class Kind { kPlain, kWithShape };

struct Case {
  const char* name;
  Kind kind;
  std::vector<U> columns;
  const char16_t* alias;
  bool st_layer = false;       // an ST_Geometry layer on SHAPE
  bool whole_objects = false;
  bool large_objects = false;
  bool force_rowid = false;    // with the shape flag for kWithShape
  int32_t defs_flags = 0;      // of the registered DOC column
  const char16_t* log_column = nullptr;
  const char* want;
};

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
    g_defs.columns = {{u"OBJECTID", DB_COLREG_ROWID}, {u"DOC", c.defs_flags}};
    OraVersionListTable t;
    t.entry = &entry;
    t.table = u"GIS.PARCELS";
    t.large_objects = c.large_objects;
    t.layer = c.st_layer ? &layer : nullptr;
    t.whole_objects = c.whole_objects;
    const int32_t rc = c.kind == Kind::kPlain
                           ? S_make_select_list(&inst, t, c.alias, c.force_rowid, nullptr, c.log_column ? &log : nullptr, s)
                           : S_make_select_list_with_shape(&inst, t, c.alias, c.force_rowid, u"SHAPE", s);
    if (rc != 0) return "rc=" + std::to_string(rc);
    return s->text ? vyr::core::narrow(s->text) : "";
  }
};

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
    s.pretty = 0;
    std::string want = c.want ? c.want : "";
    if (!c.want) want = c.alias[0] == u'b' ? "b.OBJECTID,1 st_SHAPE$," + xb : "a.OBJECTID,2 st_SHAPE$," + xa;
    const std::string got = list(c, &s);
    EXPECT_EQ(got, want);
    made().push_back("SELECT " + got + " FROM GIS.PARCELS " + vyr::core::narrow(c.alias));
    db_sql_string_free(&s);
  }
}

TEST_F(VersionSelectList, FailuresEndTheList) {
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
    VYRWCHAR buffer[8];
    SQL_STRING s;
    db_sql_string_init_fixed(&s, buffer, sizeof buffer);
    s.pretty = 0;
    EXPECT_EQ(list(lob, &s), "rc=" + std::to_string(QO_SQL_BUFFER_FULL));
  }
  {
    SCOPED_TRACE("no hook: no row id");
    inst.common.hooks.column_defs_hook = nullptr;
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = 0;
    EXPECT_EQ(list(lob, &s), "b.OBJECTID,b.DOC ");
    db_sql_string_free(&s);
  }
}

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
