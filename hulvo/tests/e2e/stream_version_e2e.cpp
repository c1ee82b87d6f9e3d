// Versioned reads through the server on PostgreSQL: two users each edit one table in a
// version of their own through the edit requests and read it back through a query
// stream; each sees exactly its own version, and the DEFAULT version stays as it was.
#include <set>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/client/stream_version.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(StreamVersions) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(StreamVersions)() { need({"DB_stream_execute_query", "DB_state_lineage_string"}); }


  // "id:name" of every row a layer query of the stream reads, in id order.
  static std::string read_rows(Client& c, int32_t stream) {
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"name"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    return query_id_texts(c, stream, qi);
  }

  // A new edit state of the user's version from DEFAULT, the version moved onto it.
  static int64_t edit_state_of_new_version(Client& c) {
    DB_VERSION_INFO v{};
    EXPECT_EQ(0, vc::version_create(c, from_default(u"work"), 1, &v));
    DB_STATE_INFO st{};
    EXPECT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    EXPECT_EQ(0, vc::version_change_state(c, v, st.state_id));
    vc::state_free(&st);
    return st.state_id;
  }
};

// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamVersions, EachUserReadsItsOwnVersionThroughAQueryStream, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_mark_modified", "DB_registered_table_multiversion",
               "DB_stream_delete_state_by_ids");
TEST_F(VYR_ON_BED(StreamVersions), EachUserReadsItsOwnVersionThroughAQueryStream) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"parcels", &got));
  const std::string id = std::to_string(got.registration_id), adds = "a" + id, dels = "d" + id;
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.parcels, editor1." + adds + ", editor1." + dels + " TO editor2"));

  const int64_t state_a = edit_state_of_new_version(a), state_b = edit_state_of_new_version(b);
  ASSERT_GT(state_a, 0);
  ASSERT_GT(state_b, 0);
  ASSERT_NE(state_a, state_b);

  // Each edits through the edit requests on a stream that works in its state: editor1
  // adds row 100; editor2 adds row 200 and deletes row 1.
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream_a = created[0];
  ASSERT_EQ(0, b.stream_create(created));
  const int32_t stream_b = created[0];
  ASSERT_EQ(0, vc::stream_query_state(a, stream_a, state_a, 0, 0));
  ASSERT_EQ(0, vc::stream_query_state(b, stream_b, state_b, 0, 0));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(a, stream_a, u"editor1.parcels", {u"objectid", u"name"}, &cols))
      << stream_error(a, stream_a);
  ASSERT_EQ(0, vc::stream_insert_row(a, stream_a, cols.defs, {vc::EditValue::of(int64_t(100)), vc::EditValue::of_text(u"mine a")}))
      << stream_error(a, stream_a);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream_a, 1}));
  ASSERT_EQ(0, vc::stream_insert_table(b, stream_b, u"editor1.parcels", {u"objectid", u"name"}, &cols))
      << stream_error(b, stream_b);
  ASSERT_EQ(0, vc::stream_insert_row(b, stream_b, cols.defs, {vc::EditValue::of(int64_t(200)), vc::EditValue::of_text(u"mine b")}))
      << stream_error(b, stream_b);
  ASSERT_EQ(0, b.call(SVR_REQ_STREAM_CLOSE, {stream_b, 1}));
  ASSERT_EQ(0, vc::stream_delete_row(b, stream_b, u"editor1.parcels", 1)) << stream_error(b, stream_b);
  // The base table is untouched.
  EXPECT_EQ("2", as_editor1("SELECT count(*) FROM editor1.parcels"));

  // Each reads its own version back through a query stream.
  EXPECT_EQ("1:a,2:b,100:mine a", read_rows(a, stream_a));
  EXPECT_EQ("2:b,200:mine b", read_rows(b, stream_b));
  // A stream that follows the DEFAULT version sees neither.
  ASSERT_EQ(0, a.stream_create(created));
  EXPECT_EQ("1:a,2:b", read_rows(a, created[0]));
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], -2, 0, 0));
  EXPECT_EQ("1:a,2:b", read_rows(a, created[0]));
  // Difference reads of editor2's version against editor1's: what it deleted and what
  // it inserted.
  ASSERT_EQ(0, vc::stream_query_state(b, stream_b, state_b, state_a, 10));
  EXPECT_EQ("1:a", read_rows(b, stream_b));
  ASSERT_EQ(0, vc::stream_query_state(b, stream_b, state_b, state_a, 6));
  EXPECT_EQ("200:mine b", read_rows(b, stream_b));

  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
  EXPECT_EQ(0, bed().count_rows("state_locks", "autolock = 'Y'"))
      << "no automatic state lock stays";
}

}  // namespace
