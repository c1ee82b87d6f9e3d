// The multiversioned view's text: one golden statement, its layout with VYRPRETTYSQL,
// the select-list rules (state id 0 of base rows, the computed row id, bare "null" and
// expressions) and a registration without a database; each text through the grammar.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "archive_rows.h"
#include "versioning/mss_mv_view.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;
using U = std::u16string;

class MssMvView : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
  }
  void TearDown() override {
    unsetenv("VYRPRETTYSQL");
    Scripted::TearDown();
  }
  std::string view(const std::vector<U>& columns) {
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(vyr::sqlserver::db_imv_view_make_sql(inst_, &reg_, ptrs.data(), int16_t(ptrs.size()), 0, &t), 0);
    std::string out = t ? N(t) : "";
    std::free(t);
    // The grammar reads a statement a line.
    std::string one_line = out;
    for (char& c : one_line)
      if (c == '\n') c = ' ';
    std::string why;
    EXPECT_TRUE(msstest::tsql_grammar_accepts(one_line, dir_, &why)) << why;
    return out;
  }
  DB_REGINFO reg_{};
};

constexpr const char* kLineage =
    "(SELECT l.lineage_id FROM gisdb.vyr.VYR_states s INNER LOOP JOIN gisdb.vyr.VYR_state_lineages l ON "
    "l.lineage_name = s.lineage_name WHERE s.state_id = gisdb.vyr.VYR_get_view_state() AND l.lineage_id <= "
    "s.state_id ";

TEST_F(MssMvView, GoldenText) {
  open_ready();
  const std::string text = view({u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"});
  const std::string golden =
      std::string("CREATE VIEW gis.parcels_mv AS SELECT b.OBJECTID + 0 OBJECTID,b.NAME,b.SHAPE,b.OBJECTID - "
                  "b.OBJECTID VYR_STATE_ID FROM gisdb.gis.parcels b LEFT HASH JOIN  (SELECT "
                  "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.gis.d7 WHERE VYR_STATE_ID = 0 AND DELETED_AT IN ") +
      kLineage +
      ") ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL UNION ALL SELECT a.OBJECTID + 0 "
      "OBJECTID,a.NAME,a.SHAPE,a.VYR_STATE_ID FROM gisdb.gis.a7 a LEFT HASH JOIN (SELECT "
      "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.gis.d7 WHERE DELETED_AT IN " +
      kLineage +
      ") ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND  (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN " +
      kLineage + ") AND d.VYR_STATE_ID IS NULL ";
  EXPECT_EQ(text, golden);

  // Pretty-printed: the same tokens, a line per step and per select list.
  setenv("VYRPRETTYSQL", "1", 1);
  const std::string pretty = view({u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"});
  std::string joined;
  for (char c : pretty) joined += c == '\n' ? ' ' : c;
  auto squeeze = [](std::string t) {
    std::string out;
    for (char c : t)
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
  };
  EXPECT_EQ(squeeze(joined), squeeze(golden));
  EXPECT_GE(std::count(pretty.begin(), pretty.end(), '\n'), 30) << pretty;
  EXPECT_EQ(pretty.substr(0, pretty.find('\n')), "CREATE VIEW gis.parcels_mv AS ");
}

// Column rules by case: the state id in any letter case, "null" and an expression bare,
// the row id computed; and a registration without a database names its business table
// in two parts while the adds and deletes tables keep the current database.
TEST_F(MssMvView, SelectListRules) {
  open_ready();
  struct Case {
    const char* what;
    std::vector<U> columns;
    const char* base;
    const char* adds;
  } cases[] = {
      {"state id in lower case", {u"OBJECTID", u"vyr_state_id"},
       "SELECT b.OBJECTID + 0 OBJECTID,b.OBJECTID - b.OBJECTID vyr_state_id FROM",
       "SELECT a.OBJECTID + 0 OBJECTID,a.vyr_state_id FROM"},
      {"null and a quoted name stand bare", {u"NULL", u"\"Odd Name\"", u"OBJECTID", u"VYR_STATE_ID"},
       "SELECT NULL,\"Odd Name\",b.OBJECTID + 0 OBJECTID,b.OBJECTID - b.OBJECTID VYR_STATE_ID FROM",
       "SELECT NULL,\"Odd Name\",a.OBJECTID + 0 OBJECTID,a.VYR_STATE_ID FROM"},
  };
  for (const Case& c : cases) {
    const std::string text = view(c.columns);
    EXPECT_NE(text.find(c.base), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find(c.adds), std::string::npos) << c.what << "\n" << text;
  }
  reg_.database_name[0] = 0;
  const std::string two_part = view({u"OBJECTID", u"VYR_STATE_ID"});
  EXPECT_NE(two_part.find("FROM gis.parcels b LEFT HASH JOIN"), std::string::npos) << two_part;
  EXPECT_NE(two_part.find("FROM gisdb.gis.a7 a LEFT HASH JOIN"), std::string::npos) << two_part;
  EXPECT_NE(two_part.find("FROM gisdb.gis.d7 WHERE VYR_STATE_ID = 0"), std::string::npos) << two_part;
}

}  // namespace
