// A delete in a version's state by a client's condition on a column other than the row
// id: the read the delete sends runs on the PostgreSQL test bed over the shared model's
// read tree, its rows are answered to the delete through the scripted driver, and the
// statements it then sends run on the bed. The edited state no longer sees the rows the
// condition names; the other states and the business table see what they saw before.
#include <string>
#include <vector>

#include "state_bed.h"
#include "vyr/backend/stream_edit.h"

namespace delete_state_pg {

using msstest_pg::on_bed;
using msstest_pg::U;

class MssDeleteStateOnPostgres : public msstest_pg::StateEditOnPostgres {};

constexpr const char* kDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d7] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";

TEST_F(MssDeleteStateOnPostgres, AConditionOnAnyColumnDeletesTheRowsItNames) {
  struct Case {
    const char* why;
    int64_t state, lineage_name;
    const char16_t* where;
    const char* after;  // the rows the state sees after the delete
  } cases[] = {
      {"leaf state 3: an own row and a base row", 3, 1, u"parcels.name LIKE 'new%' OR name = 'base 3'",
       "1:3:v3 1 2:3:back 2 4:0:base 4 5:3:v3 5"},
      {"leaf state 4: an ancestor's row, an own row and a base row", 4, 4, u"name IN ('new 10', 'new 11', 'base 2')",
       "1:4:v4 1 3:4:v4 3"},
  };
  open_bed_stream();
  // The lineage as the bed holds it: its markers take the lineage's name and the state.
  const U lineage_text = msstest::W("SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = ? AND "
                                    "lineage_id <= ?");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(run(sql), "") << sql;
    const std::vector<std::string> others = other_states(c.state);
    const std::string base = base_rows();

    DB_REGINFO reg = msstest::registration(7, DB_REG_MULTIVERSION);
    std::copy_n(u"pid", 4, reg.rowid_column);
    ss_.state_id = c.state;
    ss_.lineage_name = c.lineage_name;
    ss_.lineage_text = lineage_text.c_str();

    // The read as the delete sends it, taken from a first run that the driver refuses.
    odbc_.reset();
    EXPECT_NE(DB_stream_delete_state_where(stream_, &reg, c.where, &ss_), 0);
    const BedRead read = refused_read_on_bed(c.state, c.lineage_name);
    ASSERT_EQ(read.why, "");
    const auto& matched = read.rows;
    ASSERT_FALSE(matched.empty());

    // The delete again, answered the bed's rows: the inherited ones get deletes rows, the
    // state's own leave the adds table (with their marks as kept copies).
    odbc_.expect(read.text.c_str());
    odbc_.column("pid", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& m : matched) odbc_.row({m[0].c_str(), m[1].c_str()});
    odbc_.binds(read.values);
    std::vector<std::vector<std::string>> inherited;
    std::string own, marks;
    for (const auto& m : matched) {
      if (std::stoll(m[1]) != c.state) {
        inherited.push_back({m[0], m[1], std::to_string(c.state)});
        continue;
      }
      own += std::string(own.empty() ? "" : " OR ") + "([pid] = " + m[0] + " AND VYR_STATE_ID = " + m[1] + ")";
      marks += std::string(marks.empty() ? "" : " OR ") + "(VYR_DELETES_ROW_ID = " + m[0] + " AND DELETED_AT = " +
               m[1] + ")";
    }
    std::vector<std::string> after_read;
    if (!inherited.empty()) {
      odbc_.expect(kDeletes);
      for (const auto& v : inherited) odbc_.binds(v);
    }
    if (!own.empty()) {
      after_read.push_back("DELETE FROM [gisdb].[EDITOR1].[a7] WHERE " + own);
      after_read.push_back("DELETE FROM [gisdb].[EDITOR1].[d7] WHERE VYR_STATE_ID = -1 AND (" + marks + ")");
      for (const std::string& sql : after_read) odbc_.expect(sql.c_str());
    }
    ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg, c.where, &ss_), 0) << odbc_.faults();
    for (const auto& v : inherited) {
      const std::string sql = on_bed(kDeletes, "1=" + v[0] + ";2=" + v[1] + ";3=" + v[2] + ";");
      EXPECT_EQ(run(sql), "") << sql;
    }
    for (const std::string& sql : after_read) EXPECT_EQ(run(on_bed(sql, "")), "") << sql;

    EXPECT_EQ(listed(seen(c.state, c.lineage_name)), c.after);
    EXPECT_EQ(other_states(c.state), others) << "the other states see what they saw";
    EXPECT_EQ(base_rows(), base)
        << "the business table is never written";
    odbc_.reset();
  }
}

}  // namespace delete_state_pg
