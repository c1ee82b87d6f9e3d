// A versioned update's statements checked by the rows the states then see: the shared
// model's read tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test
// bed, the update's own read runs there, the rows it finds are answered to the update
// through the scripted driver, and the statements it sends (plain SQL apart from the
// bracketed names) run on the bed with the values they were bound. The edited state then
// sees the rows the condition names changed; the other states and the business table see
// what they saw before.
#include <map>
#include <string>
#include <vector>

#include "state_bed.h"
#include "vyr/backend/stream_edit.h"

namespace update_state_pg {

class MssUpdateStateOnPostgres : public msstest_pg::StateEditOnPostgres {};

using msstest_pg::on_bed;
using msstest_pg::U;

constexpr const char* kInPlace = "UPDATE [gisdb].[EDITOR1].[a7] SET [name] = ? WHERE [pid] = ? AND VYR_STATE_ID = ?";
constexpr const char* kFromBase =
    "INSERT INTO [gisdb].[EDITOR1].[a7] ([pid],[name],VYR_STATE_ID) SELECT [pid],?,? FROM "
    "[gisdb].[EDITOR1].[PARCELS] WHERE [pid] = ?";
constexpr const char* kFromAncestor =
    "INSERT INTO [gisdb].[EDITOR1].[a7] ([pid],[name],VYR_STATE_ID) SELECT [pid],?,? FROM "
    "[gisdb].[EDITOR1].[a7] WHERE [pid] = ? AND VYR_STATE_ID = ?";
constexpr const char* kDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d7] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* kUnpin =
    "DELETE FROM [gisdb].[EDITOR1].[d7] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?";

// The rows a state sees that the condition names updated in that state: its own rows in
// place, the base's and an ancestor's copied under it with their old versions deleted at
// it. The condition may name any column of the table, not only the row id.
TEST_F(MssUpdateStateOnPostgres, EditedStateSeesTheRowsItNamesChanged) {
  struct Case {
    const char* why;
    int64_t state, lineage_name;
    const char16_t* where;
    const char* check;  // the condition as the set-up checks it on the adds table
    const char* after;  // the rows the state sees after the update
  } cases[] = {
      {"leaf state 3: own rows and base rows", 3, 1, u"name IS NOT NULL", "name IS NOT NULL",
       "1:3:upd 2:3:upd 3:3:upd 4:3:upd 5:3:upd 12:3:upd"},
      {"leaf state 4: own rows, base rows and one of state 1", 4, 4, u"name IS NOT NULL", "name IS NOT NULL",
       "1:4:upd 2:4:upd 3:4:upd 10:4:upd 11:4:upd"},
      {"leaf state 3: an own row and a base row by their names", 3, 1, u"parcels.name LIKE 'new%' OR name = 'base 3'",
       "[gisdb].[EDITOR1].[a7].name LIKE 'new%' OR name = 'base 3'",
       "1:3:v3 1 2:3:back 2 3:3:upd 4:0:base 4 5:3:v3 5 12:3:upd"},
      {"leaf state 4: an ancestor's row, an own row and a base row by their names", 4, 4,
       u"name IN ('new 10', 'v4 1', 'base 2')", "name IN ('new 10', 'v4 1', 'base 2')",
       "1:4:upd 2:4:upd 3:4:v4 3 10:4:upd 11:4:new 11"},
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
    const auto before = seen(c.state, c.lineage_name);
    ASSERT_FALSE(before.empty());

    DB_REGINFO reg = msstest::registration(7, DB_REG_MULTIVERSION);
    std::copy_n(u"pid", 4, reg.rowid_column);
    ss_.state_id = c.state;
    ss_.lineage_name = c.lineage_name;
    ss_.lineage_text = lineage_text.c_str();
    const std::vector<DB_COLUMN_DEF> defs = {msstest::column(u"name", DB_CT_NSTRING, 40)};
    std::u16string name = u"upd";
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {name.data()};
    const auto init = [&] {
      odbc_.expect((std::string("SELECT [name] FROM [gisdb].[EDITOR1].[a7] WHERE (") + c.check + ")").c_str());
      return DB_stream_update_state_init(stream_, &reg, 1, defs.data(), c.where);
    };
    // The read as the update sends it, taken from a first run that the driver refuses.
    odbc_.reset();
    ASSERT_EQ(init(), 0) << odbc_.faults();
    EXPECT_NE(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0);
    // The read runs on the bed over the rows as the state sees them.
    const BedRead read = refused_read_on_bed(c.state, c.lineage_name);
    ASSERT_EQ(read.why, "");
    const auto& matched = read.rows;
    ASSERT_FALSE(matched.empty());

    // The update again, answered the rows the bed's read found.
    ASSERT_EQ(init(), 0) << odbc_.faults();
    odbc_.expect(read.text.c_str());
    odbc_.column("pid", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& m : matched) odbc_.row({m[0].c_str(), m[1].c_str()});
    odbc_.binds(read.values);
    // Each statement is prepared at its first use; the executions follow the rows, each
    // binding the new name and the row's keys: in place the row and the state, a copy
    // the state and the row (and the ancestor it comes from), a delete the old version
    // and the state it is deleted at; a row changed in place drops its mark as a kept copy.
    std::vector<const char*> executed;
    std::vector<const char*> prepared;  // in the order of their first use
    std::map<const char*, std::vector<std::vector<std::string>>> values_of;
    std::vector<std::vector<std::string>> deleted;
    const std::string at_state = std::to_string(c.state);
    for (const auto& r : matched) {
      const int64_t state = std::stoll(r[1]);
      const char* sql = state == c.state ? kInPlace : state == 0 ? kFromBase : kFromAncestor;
      if (!values_of.count(sql)) {
        prepared.push_back(sql);
        if (sql == kInPlace) prepared.push_back(kUnpin);
        if (sql != kInPlace && deleted.empty()) prepared.push_back(kDeletes);
      }
      if (sql == kInPlace) values_of[sql].push_back({"upd", r[0], r[1]}), values_of[kUnpin].push_back({r[0], r[1]});
      else if (sql == kFromBase) values_of[sql].push_back({"upd", at_state, r[0]});
      else values_of[sql].push_back({"upd", at_state, r[0], r[1]});
      executed.push_back(sql);
      if (sql == kInPlace) executed.push_back(kUnpin);
      if (sql != kInPlace) deleted.push_back({r[0], r[1], at_state});
    }
    for (const char* sql : prepared) {
      odbc_.expect(sql);
      if (sql == kDeletes) {
        for (const auto& v : deleted) odbc_.binds(v);
        continue;
      }
      odbc_.row_count(1);
      for (const auto& v : values_of[sql]) odbc_.binds(v);
    }
    const size_t deletes = deleted.size();
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
    for (size_t i = 0; i < deletes; ++i) executed.push_back(kDeletes);

    // The executions' values, one line each after the read's lineage values.
    std::vector<std::string> lines;
    const std::string log = params_since(at);
    for (size_t from = 0; from <= log.size();) {
      size_t end = log.find('\n', from);
      if (end == std::string::npos) end = log.size();
      if (end > from) lines.push_back(log.substr(from, end - from));
      from = end + 1;
    }
    ASSERT_EQ(lines.size(), executed.size() + 1) << log;
    EXPECT_EQ(lines[0], read.bound) << "the read binds the lineage";
    for (size_t i = 0; i < executed.size(); ++i) {
      const std::string sql = on_bed(executed[i], lines[i + 1]);
      EXPECT_EQ(run(sql), "") << sql;
    }
    EXPECT_EQ(listed(seen(c.state, c.lineage_name)), c.after);
    EXPECT_EQ(other_states(c.state), others) << "the other states see what they saw";
    EXPECT_EQ(base_rows(), base)
        << "the business table is never written";
    odbc_.reset();
  }
}

}  // namespace update_state_pg
