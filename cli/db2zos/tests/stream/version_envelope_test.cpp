// The envelope filter of a z/OS versioned query: the predicate on both branches ends
// "= 1 " with no SELECTIVITY clause, and each registers its parameter group (kind 7,
// four doubles and a srid) in the text's order. The query is read by the DB2 grammar.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_param_groups.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Db2ZosVersionSql = db2test::Db2OpenTest;

// Builds a versioned select of one table by hand, has its text generated, then checks that text,
// the parameter groups left on the instance and the grammar. The select points to entry and entry
// to columns, so these locals must outlive the call.
TEST_F(Db2ZosVersionSql, TheEnvelopeFilterOfBothBranchesHasNoSelectivity) {
  open_as("VYR", u"vyr");
  const VYRWCHAR* columns[3] = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  DB_STATE_SELECT_TABLE entry{};
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V12");
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
  entry.registration_id = 12;
  entry.column_count = 3;
  entry.columns = columns;
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.lineage_name = 5;
  select.state_id = 7;
  select.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  select.table_count = 1;
  select.tables = &entry;
  // The envelope names just the spatial column. Its bounds and srid are markers in the text, so no
  // coordinates are needed here.
  const vyr::db2::Db2VersionEnvelope envelope{u"SHAPE"};
  SQL_STRING s;
  db_sql_string_init(&s);
  ASSERT_EQ(vyr::db2::db_state_select_generate_sql(inst_, nullptr, select, &envelope, u"GIS.PARCELS", nullptr, 0, &s),
            0);
  // Copied out before the string is freed, with a null text taken as empty.
  const std::string text = s.text ? vyr::core::narrow(s.text) : "";
  db_sql_string_free(&s);
  const std::string args =
      ",cast(? as double),cast(? as double),cast(? as double),cast(? as double),cast(? as int)) = 1 ";
  // The two branches use the aliases a and b, and each must carry the whole filter under its own
  // alias.
  for (const char* alias : {"a", "b"}) {
    const std::string filter = std::string("AND DB2GSE.EnvelopesIntersect(") + alias + ".SHAPE" + args;
    EXPECT_NE(text.find(filter), std::string::npos) << alias << ": " << text;
  }
  EXPECT_EQ(text.find("SELECTIVITY"), std::string::npos) << text;
  // The groups are filed under the registration id, the 12 set in entry above.
  const vyr::db2::Db2ParamGroupEntry* groups = vyr::db2::db_param_list_find(inst_->param_groups, 12);
  ASSERT_NE(groups, nullptr);
  // One group for each branch. The last entry being 7 as well shows that no other group is
  // registered after the second filter.
  EXPECT_EQ(std::count(groups->kinds.begin(), groups->kinds.end(), 7), 2);
  EXPECT_EQ(groups->kinds.back(), 7);
  std::string why;
  // The generated text is a table expression and not a statement, so a SELECT is put before it for
  // the grammar.
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts("SELECT * FROM " + text + "\n", &why)) << why;
}

}  // namespace
