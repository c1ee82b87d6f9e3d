// Updates and deletes through a stream on the real server: WHERE updates, row updates by
// row id, and deletes by row, by condition and by id list, on plain and multiversioned
// tables.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

// Edits one 200-row table through a stream and checks both the return codes and the rows left
// behind. SetUp fills editor1.roads through editor_, registers it, then opens a separate session,
// ed_, and starts the stream s_ on it. The tests prepare and run statements on s_, commit through
// ed_, and read the outcome back through editor_, so a commit has to come before each look at the
// data. Steps within a test build on each other: rows changed or deleted by one call stay so for
// the next.
class StreamEdit : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    // Row g gets the name 'r' || g and the length g * 1.5, so an untouched row 6 reads back as
    // 6:r6:9. Later expectations rely on this formula.
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.roads (objectid integer NOT NULL, name varchar(20), len double "
                             "precision, lanes smallint); INSERT INTO editor1.roads SELECT g, 'r' || g, g * 1.5, 2 "
                             "FROM generate_series(1, 200) g"),
              "");
    reg(1, "roads", 1);
    std::string pw = editor_password();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", pw.c_str());
    ed_->get()->open.system_tables = 1;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    DB_STREAM_CALLER caller{u"editor1", "7_3"};
    ASSERT_EQ(DB_stream_init(&s_, ed_->get(), &caller, &options), 0);
  }
  // The order matters: the stream was started on ed_'s session, so it is closed and freed before
  // that session goes. std::free runs no destructor, hence the explicit call before it. The null
  // check covers a SetUp that stopped before the stream existed.
  void TearDown() override {
    if (s_) {
      DB_stream_close(s_, 1, 1);
      DB_stream_free(s_);
      s_->~DB_STREAM();
      std::free(s_);
    }
    ed_.reset();
    EditorRegistry::TearDown();
  }
  DB_REGINFO registration(int flags = 1) {
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    // The same id that SetUp registers the table under.
    r.registration_id = 1;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "roads");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
    r.object_flags = flags;
    return r;
  }
  static DB_COLUMN_DEF def(const char* name, int type, int size) {
    DB_COLUMN_DEF d = {};
    wcopy_utf8(d.name, DB_COLUMN_NAME_LEN, name);
    d.type = type;
    d.size = size;
    return d;
  }
  VYRWCHAR* malloc_text(const char* t) {
    std::u16string w = from_utf8(t);
    // One unit more than the text, so that the terminator is copied too: "ab" takes three units.
    auto* p = static_cast<VYRWCHAR*>(std::malloc((w.size() + 1) * sizeof(VYRWCHAR)));
    std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(VYRWCHAR));
    return p;
  }
  // Gives matching rows as id:name:len, in id order so the text can be compared directly. A NULL
  // column shows as '-'; without the inner coalesce the whole concatenation would be NULL and
  // string_agg would drop the row. The outer coalesce turns "no rows" into an empty string.
  std::string rows(const std::string& where) {
    return editor_->value("SELECT coalesce(string_agg(objectid || ':' || coalesce(name, '-') || ':' || coalesce(len::text, '-'), "
             "',' ORDER BY objectid), '') FROM editor1.roads WHERE " + where);
  }
  // Commits the stream's session first, because the count is read through editor_. The count comes
  // back as text.
  std::string commit_and_count() {
    EXPECT_EQ(db_trans_commit(ed_->get()), 0);
    return editor_->value("SELECT count(*) FROM editor1.roads");
  }
  std::unique_ptr<Session> ed_;
  // Stays null until DB_stream_init succeeds, which TearDown tests.
  DB_STREAM* s_ = nullptr;
};

TEST_F(StreamEdit, WhereUpdatesChangeTheSelectedRowsOnly) {
  // A column may be given bare or qualified with its table; the definitions below use the bare
  // name for both.
  const VYRWCHAR* cols[] = {u"name", u"editor1.roads.len"};
  DB_COLUMN_DEF defs[] = {def("name", DB_CT_STRING, 20), def("len", DB_CT_DOUBLE, 8)};
  std::u16string name = u"main";
  double len = 9.25;
  void* values[] = {name.data(), &len};
  // Both arrays go with the same values. With null_len the 9.25 is still passed, but the indicator
  // wins and the column becomes NULL.
  int16_t with_values[] = {DB_IND_VALUE, DB_IND_VALUE}, null_len[] = {DB_IND_VALUE, DB_IND_NULL};
  // The expected rows add up from case to case: the second case touches row 1 only, so rows 2 and
  // 3 still show the first case's values. Where init_rc is not 0, rc and changed are not looked
  // at.
  struct Case {
    const char* what;
    const char* where;
    int init_rc;
    const int16_t* indicators;
    int rc;
    const char* changed;  // rows with objectid <= 3 afterwards
  } cases[] = {
      {"a condition", "WHERE objectid BETWEEN 2 AND 3", 0, with_values, 0, "1:r1:1.5,2:main:9.25,3:main:9.25"},
      {"a NULL value", "objectid = 1", 0, null_len, 0, "1:main:-,2:main:9.25,3:main:9.25"},
      {"no row matches", "objectid < 0", 0, with_values, QO_NO_ROWS_UPDATED, "1:main:-,2:main:9.25,3:main:9.25"},
      {"no condition", "  ", 0, with_values, QO_OUT_OF_MEMORY, "1:main:-,2:main:9.25,3:main:9.25"},
      {"a second statement", "objectid = 1; DELETE FROM editor1.roads", QO_SQL_SYNTAX_ERROR, with_values, 0, ""},
      {"a comment hiding the rest", "objectid = 1 --", QO_SQL_SYNTAX_ERROR, with_values, 0, ""},
      {"an open parenthesis", "(objectid = 1", QO_SQL_SYNTAX_ERROR, with_values, 0, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DB_stream_init_update_table(s_, nullptr, u"editor1.roads", 2, cols, malloc_text(c.where)), c.init_rc)
        << c.what;
    if (c.init_rc != 0) continue;
    ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, defs), 0) << c.what;
    // The blank condition gets through the init and is refused only here, with no row changed.
    EXPECT_EQ(DB_stream_execute_update_table(s_, c.indicators, values, 0), c.rc) << c.what;
    EXPECT_EQ(commit_and_count(), "200") << c.what;
    EXPECT_EQ(rows("objectid <= 3"), c.changed) << c.what;
  }
  // Looks at the whole table, so a change to any row beyond the first three would show up, as
  // would one made by a refused condition.
  EXPECT_EQ(rows("name = 'main'"), "1:main:-,2:main:9.25,3:main:9.25");
  // A hostile table or column name never reaches SQL.
  const VYRWCHAR* bad[] = {u"name = 'x', len"};
  EXPECT_EQ(DB_stream_init_update_table(s_, nullptr, u"editor1.roads", 1, bad, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(DB_stream_init_update_table(s_, nullptr, u"editor1.roads; DROP TABLE x", 1, cols, nullptr),
            QO_INVALID_NAME);
}

TEST_F(StreamEdit, RowUpdatesByRowIdGivenOrInEachRow) {
  DB_REGINFO r = registration();
  // A fixed row id.
  std::u16string c0 = u"name", c1 = u"len";
  VYRWCHAR* cols[] = {c0.data(), c1.data()};
  DB_COLUMN_DEF defs[] = {def("name", DB_CT_STRING, 20), def("len", DB_CT_DOUBLE, 8)};
  std::u16string name = u"fixed";
  double len = 1;
  void* values[] = {name.data(), &len};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_init_set_row(s_, &r, 7, 2, cols, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, defs), 0);
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  // Preparing for an absent row succeeds; that nothing matches is known only on execution.
  ASSERT_EQ(DB_stream_init_set_row(s_, &r, 999, 2, cols, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, defs), 0);
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), QO_NO_ROWS_UPDATED);

  // The row id as the last value: the caller's last name becomes the row-id column.
  std::u16string k = u"wrong_name";
  // The init writes the row-id column's name into this buffer, so it needs room for a full
  // registration name. The comparison goes through c_str() to stop at the terminator and leave out
  // the padding.
  k.resize(DB_REGINFO_NAME_LEN);
  VYRWCHAR* cols2[] = {c0.data(), k.data()};
  DB_COLUMN_DEF defs2[] = {def("name", DB_CT_STRING, 20), def("objectid", DB_CT_INTEGER, 4)};
  // A row id of -1 means each execution brings its own, so one preparation serves all three rows.
  ASSERT_EQ(DB_stream_init_set_row(s_, &r, -1, 2, cols2, nullptr), 0);
  EXPECT_EQ(std::u16string(k.c_str()), u"objectid");
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, defs2), 0);
  struct Row {
    const char16_t* name;
    int32_t id;
    int rc;
  } rows_in[] = {{u"eight", 8, 0}, {u"nine", 9, 0}, {u"none", 5000, QO_NO_ROWS_UPDATED}};
  for (const Row& row : rows_in) {
    std::u16string n = row.name;
    int32_t id = row.id;
    void* v[] = {n.data(), &id};
    EXPECT_EQ(DB_stream_execute_update_row(s_, ind, v, 0, nullptr, 0), row.rc) << row.id;
  }
  EXPECT_EQ(commit_and_count(), "200");
  // Rows 8 and 9 keep their lengths, 8 * 1.5 = 12 and 9 * 1.5 = 13.5, since only the name was set.
  // Rows 6 and 10 show that the neighbours were left alone.
  EXPECT_EQ(rows("objectid BETWEEN 6 AND 10"), "6:r6:9,7:fixed:1,8:eight:12,9:nine:13.5,10:r10:15");
}

TEST_F(StreamEdit, DeletesByRowConditionAndIdList) {
  DB_REGINFO r = registration();
  EXPECT_EQ(DB_stream_delete_row(s_, &r, 5), 0);
  // A missing row has its own code here, unlike the condition and id-list deletes, which return
  // QO_NO_ROWS_DELETED.
  EXPECT_EQ(DB_stream_delete_row(s_, &r, 5), QO_ROW_NOEXIST);
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"WHERE objectid > 190"), 0);
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"objectid > 190"), QO_NO_ROWS_DELETED);
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"objectid = 1; DROP TABLE editor1.roads"),
            QO_SQL_SYNTAX_ERROR);
  // 200 less row 5 and the ten rows 191 to 200.
  EXPECT_EQ(commit_and_count(), "189");
  // 151 ids run as two slices; the last slice finding nothing still reports the first.
  std::vector<int64_t> ids;
  for (int64_t i = 10; i < 160; ++i) ids.push_back(i);
  ids.push_back(5);  // gone already: the second slice deletes nothing
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &r, ids.data(), int32_t(ids.size())), 0);
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &r, ids.data(), int32_t(ids.size())), QO_NO_ROWS_DELETED);
  // An empty list counts as success, not as "no rows deleted".
  EXPECT_EQ(DB_stream_delete_by_ids(s_, &r, nullptr, 0), 0);
  // 189 less the 150 ids from 10 to 159; id 5 no longer counted.
  EXPECT_EQ(commit_and_count(), "39");
  // A prepared delete without condition takes every row.
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"editor1.roads", nullptr), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &r), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(s_, &r), QO_NO_ROWS_DELETED);
  EXPECT_EQ(commit_and_count(), "0");
}

TEST_F(StreamEdit, SetDeletesOnAMultiversionedTableKeepTheVersionsWhole) {
  ASSERT_EQ(q("UPDATE vyr.vyr_table_registry SET object_flags = 9 WHERE registration_id = 1"), "");
  DB_REGINFO r = registration(1 | DB_REG_MULTIVERSION);
  ASSERT_EQ(DB_registered_table_multiversion(ed_->get(), &r, 1, 0), 0);
  // No state changed the table yet: the base rows go for every version alike.
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"objectid > 150"), 0);
  EXPECT_EQ(commit_and_count(), "150");
  // Once a state has, a base delete would strand its delta rows.
  ASSERT_EQ(editor_->value("INSERT INTO editor1.a1 (objectid, name, vyr_state_id) VALUES (1, 'x', 3), (300, 'y', 3); "
                           "INSERT INTO editor1.d1 VALUES (0, 1, 3)"),
            "");
  // Row 1 is in the range and has delta rows, so the whole delete is refused and rows 2 to 9 stay
  // as well.
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"objectid < 10"), QO_DELTA_ROWS_EXIST);
  EXPECT_EQ(commit_and_count(), "150");
  // Schema-edit mode clears the row from all three tables.
  s_->rec.schema_edit_mode = 1;
  // Row 300 exists only in a1, so the base table loses just row 1 and goes from 150 to 149.
  EXPECT_EQ(DB_stream_delete_where(s_, u"editor1.roads", u"objectid = 1 OR objectid = 300"), 0);
  EXPECT_EQ(commit_and_count(), "149");
  EXPECT_EQ(editor_->value("SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1)"), "0/0");
}

}  // namespace
}  // namespace vyr::pg::testing
