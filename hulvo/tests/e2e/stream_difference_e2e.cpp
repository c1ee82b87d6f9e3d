// Difference reads through the server on PostgreSQL: two versions made from DEFAULT are
// edited on both sides (the same rows and different ones), and a query stream of one
// reads, kind by kind, exactly the rows that changed in that way against the other.
#include <functional>
#include <set>
#include <string>

#include <vyr/chan/records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(StreamDifferences) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(StreamDifferences)() { need({"DB_stream_execute_query", "DB_state_lineage_string"}); }


  // "id:name" of every row a layer query of the stream reads, in id order; a failure as
  // "query <code>" or "execute <code>".
  static std::string read_rows(Client& c, int32_t stream) {
    static const VYRWCHAR* tables[] = {u"lots"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    vc::ColumnInfo info;
    int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    if (rc != 0) return "query " + std::to_string(rc);
    if ((rc = vc::stream_execute(c, stream)) != 0) {
      std::string out = "execute " + std::to_string(rc) + " " + stream_error(c, stream);
      c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
      return out;
    }
    std::string out = fetched_id_texts(c, stream, info);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    return out;
  }
  // The first column of every row a predefined query of `kind` on "lots" reads (request
  // 270, the server binding its parameters), in order; "prepare <code>" or "execute
  // <code>" when it fails.
  static std::string predefined_ids(Client& c, int32_t stream, int32_t kind) {
    EXPECT_EQ(0, CH_write_command(c.channel(), SVR_REQ_STREAM_PREPARE_PREDEFINED_QUERY));
    EXPECT_EQ(0, CH_write_long(c.channel(), stream));
    EXPECT_EQ(0, CH_write_long(c.channel(), 1));
    EXPECT_EQ(0, CH_write_nstring(c.channel(), u"lots"));
    EXPECT_EQ(0, CH_write_long(c.channel(), kind));
    int32_t rc = 0;
    int16_t n = 0;
    EXPECT_EQ(0, CH_read_long(c.channel(), &rc));
    if (rc != 0) return "prepare " + std::to_string(rc);
    EXPECT_EQ(0, CH_read_short(c.channel(), &n));
    std::vector<DB_COLUMN_DEF> defs(size_t(n > 0 ? n : 0));
    EXPECT_EQ(0, CH_read_column_def(c.channel(), n, defs.data()));
    if ((rc = vc::stream_execute(c, stream)) != 0) return "execute " + std::to_string(rc) + " " + stream_error(c, stream);
    std::string out;
    BufferedRows r(c, defs);
    for (int guard = 0; guard < 1000; ++guard) {
      vc::FetchedBuffer f;
      if (r.fetch(c, stream, &f) != 0 || f.error) break;
      while (r.next_row()) {
        const int64_t id = defs[0].type == DB_CT_INT64 ? *static_cast<int64_t*>(r.values[0])
                                                      : *static_cast<int32_t*>(r.values[0]);
        out += (out.empty() ? "" : ",") + std::to_string(id);
      }
      if (f.last) break;
    }
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    return out;
  }

  // The administrator's table "lots" with rows 1 "a", 2 "b" and 3 "c", multiversioned.
  void lots_multiversioned(Client& c) {
    ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                    "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    DB_REGINFO got{};
    ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"lots", &got));
  }

  // DEFAULT moves onto a new edit state of its current one; answers the new state's id.
  static int64_t default_on_new_state(Client& c) {
    DB_VERSION_INFO v{};
    EXPECT_EQ(0, vc::version_get_by_name(c, u"vyr.DEFAULT", &v));
    DB_STATE_INFO st{};
    EXPECT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ(0, vc::version_change_state(c, v, st.state_id));
    vc::state_free(&st);
    return st.state_id;
  }
};

// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamDifferences, EachKindReadsExactlyTheRowsThatChangedThatWay, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_make_predefined_query", "DB_registered_table_mark_modified",
               "DB_registered_table_multiversion", "DB_stream_delete_state_by_ids", "DB_stream_execute_update_state",
               "DB_stream_update_state_init");
TEST_F(VYR_ON_BED(StreamDifferences), EachKindReadsExactlyTheRowsThatChangedThatWay) {
  ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                  "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'), (6, 'f'), "
                  "(7, 'g')"));
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"lots", &got));

  // Two versions from DEFAULT, each moved onto an edit state of its own.
  auto edit_state = [&](const char16_t* name, int64_t* state) {
    DB_VERSION_INFO v{};
    ASSERT_EQ(0, vc::version_create(c, from_default(name), 1, &v));
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
    *state = st.state_id;
    vc::state_free(&st);
  };
  int64_t north = 0, south = 0;
  ASSERT_NO_FATAL_FAILURE(edit_state(u"north", &north));
  ASSERT_NO_FATAL_FAILURE(edit_state(u"south", &south));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];

  auto in_state = [&](int64_t state) { ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0)); };
  auto update = [&](int64_t id, const char16_t* text) {
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_update_table(c, stream, u"lots", {u"descr"}, u"objectid = " + W(std::to_string(id)), &cols))
        << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_text(text)}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  };
  auto insert = [&](int64_t id, const char16_t* text) {
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"lots", {u"objectid", u"descr"}, &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(id), vc::EditValue::of_text(text)}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  };
  auto erase = [&](int64_t id) { ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"lots", id)) << stream_error(c, stream); };

  // north: 1, 2 untouched; 3, 4, 5 updated; 6 deleted; 100 inserted; 101 inserted and
  // updated; 7 updated and deleted. Edits of a row the same state added change that row
  // in place: 101 stays an insert, 7 a delete of the row every state saw.
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_NO_FATAL_FAILURE(in_state(north));
  ASSERT_NO_FATAL_FAILURE(update(3, u"n3"));
  ASSERT_NO_FATAL_FAILURE(update(4, u"n4"));
  ASSERT_NO_FATAL_FAILURE(update(5, u"n5"));
  ASSERT_NO_FATAL_FAILURE(erase(6));
  ASSERT_NO_FATAL_FAILURE(insert(100, u"n100"));
  ASSERT_NO_FATAL_FAILURE(insert(101, u"n101"));
  ASSERT_NO_FATAL_FAILURE(update(101, u"n101b"));
  ASSERT_NO_FATAL_FAILURE(update(7, u"n7"));
  ASSERT_NO_FATAL_FAILURE(erase(7));
  // south: 1 updated; 2 deleted; 4 updated; 5 deleted; 6 updated; 200 inserted.
  ASSERT_NO_FATAL_FAILURE(in_state(south));
  ASSERT_NO_FATAL_FAILURE(update(1, u"s1"));
  ASSERT_NO_FATAL_FAILURE(erase(2));
  ASSERT_NO_FATAL_FAILURE(update(4, u"s4"));
  ASSERT_NO_FATAL_FAILURE(erase(5));
  ASSERT_NO_FATAL_FAILURE(update(6, u"s6"));
  ASSERT_NO_FATAL_FAILURE(insert(200, u"s200"));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));

  ASSERT_NO_FATAL_FAILURE(in_state(north));
  EXPECT_EQ("1:a,2:b,3:n3,4:n4,5:n5,100:n100,101:n101b", read_rows(c, stream));
  ASSERT_NO_FATAL_FAILURE(in_state(south));
  EXPECT_EQ("1:s1,3:c,4:s4,6:s6,7:g,200:s200", read_rows(c, stream));

  // Kinds of request 119, the state read against the difference state.
  struct Case {
    int32_t kind;
    bool north_first;  // north is the state read, south the difference state
    const char* rows;
  } cases[] = {
      {1, true, "1:a"},                  // unchanged here, updated there
      {2, true, "2:b"},                  // unchanged here, deleted there
      {3, true, "3:n3"},                 // updated here, unchanged there
      {4, true, "4:n4"},                 // updated on both sides
      {5, true, "5:n5"},                 // updated here, deleted there
      {6, true, "100:n100,101:n101b"},   // inserted here, as the state sees them
      {7, true, ""},                     // nothing restored
      {8, true, "100:n100,101:n101b"},   // inserted or restored here
      {9, true, "3:n3,4:n4,5:n5"},       // new versions of rows
      {10, true, "6:f,7:g"},             // deleted here, in their last version
      {1, false, "3:c"},
      {2, false, "7:g"},
      {3, false, "1:s1"},
      {4, false, "4:s4"},
      {5, false, "6:s6"},
      {6, false, "200:s200"},
      {9, false, "1:s1,4:s4,6:s6"},
      {10, false, "2:b,5:e"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.north_first ? "north" : "south") + " kind " + std::to_string(k.kind));
    const int64_t a = k.north_first ? north : south, b = k.north_first ? south : north;
    ASSERT_EQ(0, vc::stream_query_state(c, stream, a, b, k.kind));
    EXPECT_EQ(k.rows, read_rows(c, stream));
  }
  // Kind 11 has no filter on this back-end: the read is refused with its code.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, north, south, 11));
  EXPECT_EQ("query " + std::to_string(QO_INVALID_PARAM_VALUE), read_rows(c, stream));
  // A state against one it shares its whole lineage with cannot differ: no rows.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 0, north, 3));
  EXPECT_EQ("", read_rows(c, stream));
  // Predefined queries of the rows the state's own lineage added and deleted since the
  // state it shares with the difference state; they need the lineage difference kind.
  EXPECT_EQ("prepare " + std::to_string(QO_NO_DIFFERENCE_STATE), predefined_ids(c, stream, 1));
  ASSERT_EQ(0, vc::stream_query_state(c, stream, north, south, 11));
  EXPECT_EQ("3,4,5,100,101", predefined_ids(c, stream, 1)) << "new versions and inserts";
  EXPECT_EQ("3,4,5,6,7", predefined_ids(c, stream, 2)) << "replaced versions and deletes";
  ASSERT_EQ(0, vc::stream_query_state(c, stream, south, north, 11));
  EXPECT_EQ("1,4,6,200", predefined_ids(c, stream, 1));
  EXPECT_EQ("1,2,4,5,6", predefined_ids(c, stream, 2));
  // Without a difference kind the stream reads its state again.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, north, south, 0));
  EXPECT_EQ("1:a,2:b,3:n3,4:n4,5:n5,100:n100,101:n101b", read_rows(c, stream));

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
  EXPECT_EQ(0, bed().count_rows("state_locks", "autolock = 'Y'"))
      << "no automatic state lock stays";
}

// A stream that was given the DEFAULT version's state reads the DEFAULT version's view
// as the version moves on, without choosing its state again.
// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamDifferences, AStreamInItsFirstStateFollowsTheDefaultVersion, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_mark_modified", "DB_registered_table_multiversion",
               "DB_stream_delete_state_by_ids");
TEST_F(VYR_ON_BED(StreamDifferences), AStreamInItsFirstStateFollowsTheDefaultVersion) {
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  ASSERT_NO_FATAL_FAILURE(lots_multiversioned(c));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t edits = created[0];

  // DEFAULT moves onto a new edit state, which gets an edit of its own.
  auto move_default = [&](int64_t* state) {
    *state = default_on_new_state(c);
    ASSERT_EQ(0, vc::stream_query_state(c, edits, *state, 0, 0));
  };
  int64_t first = 0, second = 0;
  ASSERT_NO_FATAL_FAILURE(move_default(&first));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, edits, u"lots", {u"objectid", u"descr"}, &cols)) << stream_error(c, edits);
  ASSERT_EQ(0, vc::stream_insert_row(c, edits, cols.defs, {vc::EditValue::of(int64_t(10)), vc::EditValue::of_text(u"j")}))
      << stream_error(c, edits);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {edits, 1}));

  // A stream made now starts in DEFAULT's state.
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t reader = created[0];
  EXPECT_EQ("1:a,2:b,3:c,10:j", read_rows(c, reader));

  ASSERT_NO_FATAL_FAILURE(move_default(&second));
  ASSERT_GT(second, first);
  ASSERT_EQ(0, vc::stream_delete_row(c, edits, u"lots", 1)) << stream_error(c, edits);
  EXPECT_EQ("2:b,3:c,10:j", read_rows(c, reader)) << "the stream follows DEFAULT onto its new state";

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

// An edit stream told to follow DEFAULT (state -2) edits in DEFAULT's state as it is when
// each edit is set up: an insert after DEFAULT moved goes into the new state, a delete
// after it moved again into the next, and no automatic state lock outlives its edit.
// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamDifferences, EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_mark_modified", "DB_registered_table_multiversion",
               "DB_stream_delete_state_by_ids");
TEST_F(VYR_ON_BED(StreamDifferences), EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState) {
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  ASSERT_NO_FATAL_FAILURE(lots_multiversioned(c));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t edits = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, edits, -2, 0, 0));

  const int64_t first = default_on_new_state(c);
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, edits, u"lots", {u"objectid", u"descr"}, &cols)) << stream_error(c, edits);
  ASSERT_EQ(0, vc::stream_insert_row(c, edits, cols.defs, {vc::EditValue::of(int64_t(10)), vc::EditValue::of_text(u"j")}))
      << stream_error(c, edits);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {edits, 1}));
  const int64_t second = default_on_new_state(c);
  ASSERT_GT(second, first);
  ASSERT_EQ(0, vc::stream_delete_row(c, edits, u"lots", 1)) << stream_error(c, edits);

  ASSERT_EQ(0, c.stream_create(created));
  const int32_t reader = created[0];
  struct Case {
    int64_t state;
    const char* rows;
  };
  const Case cases[] = {{0, "1:a,2:b,3:c"}, {first, "1:a,2:b,3:c,10:j"}, {second, "2:b,3:c,10:j"}};
  for (const Case& k : cases) {
    SCOPED_TRACE("state " + std::to_string(k.state));
    ASSERT_EQ(0, vc::stream_query_state(c, reader, k.state, 0, 0));
    EXPECT_EQ(k.rows, read_rows(c, reader));
  }
  EXPECT_EQ(0, bed().count_rows("state_locks", "autolock = 'Y'"))
      << "no automatic state lock stays";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamDifferences, AQueryExecutedAgainReadsTheStateChosenSince, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_mark_modified", "DB_registered_table_multiversion",
               "DB_stream_delete_state_by_ids");
TEST_F(VYR_ON_BED(StreamDifferences), AQueryExecutedAgainReadsTheStateChosenSince) {
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  ASSERT_NO_FATAL_FAILURE(lots_multiversioned(c));
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t edits = created[0];
  // DEFAULT moves onto a new edit state, in which `edit` runs.
  auto move_default = [&](int64_t* state, const std::function<int32_t()>& edit) {
    *state = default_on_new_state(c);
    ASSERT_EQ(0, vc::stream_query_state(c, edits, *state, 0, 0));
    ASSERT_EQ(0, edit()) << stream_error(c, edits);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {edits, 0}));
  };

  // The reader's query is set up once, in state 0, and only executed again below.
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t reader = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, reader, 0, 0, 0));
  static const VYRWCHAR* tables[] = {u"lots"};
  static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, reader, qi, &info));
  auto again = [&]() -> std::string {
    if (int32_t rc = vc::stream_execute(c, reader)) return "execute " + std::to_string(rc) + " " + stream_error(c, reader);
    return fetched_id_texts(c, reader, info);
  };
  EXPECT_EQ("1:a,2:b,3:c", again());

  int64_t first = 0, second = 0;
  vc::EditColumns cols;
  ASSERT_NO_FATAL_FAILURE(move_default(&first, [&] {
    int32_t rc = vc::stream_insert_table(c, edits, u"lots", {u"objectid", u"descr"}, &cols);
    return rc ? rc : vc::stream_insert_row(c, edits, cols.defs, {vc::EditValue::of(int64_t(10)), vc::EditValue::of_text(u"j")});
  }));
  EXPECT_EQ("1:a,2:b,3:c", again()) << "a fixed state stays";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, first, 0, 0));
  EXPECT_EQ("1:a,2:b,3:c,10:j", again()) << "the state request 119 chose";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, -2, 0, 0));
  EXPECT_EQ("1:a,2:b,3:c,10:j", again()) << "DEFAULT's state";
  ASSERT_NO_FATAL_FAILURE(move_default(&second, [&] { return vc::stream_delete_row(c, edits, u"lots", 1); }));
  EXPECT_EQ("2:b,3:c,10:j", again()) << "DEFAULT moved on, and the stream with it";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, 0, 0, 0));
  EXPECT_EQ("1:a,2:b,3:c", again()) << "back in state 0";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, first, 0, 6));
  EXPECT_EQ("10:j", again()) << "a difference read: what the first state inserted against state 0";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, second, first, 6));
  EXPECT_EQ("", again()) << "another difference: the second state inserted nothing";
  ASSERT_EQ(0, vc::stream_query_state(c, reader, second, 0, 0));
  EXPECT_EQ("2:b,3:c,10:j", again()) << "the state's own view again";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {reader, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

// The table is made versioned through the server and its states' rows edited there.
VYR_CASE_NEEDS(StreamDifferences, AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState, "DB_is_mv_view",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column",
               "DB_registered_table_get_row_query_column", "DB_registered_table_mark_modified",
               "DB_registered_table_multiversion", "DB_stream_execute_update_state", "DB_stream_set_row_state_init");
TEST_F(VYR_ON_BED(StreamDifferences), AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState) {
  ASSERT_EQ("", q("CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                  "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c'); "
                  "CREATE TABLE vyr.owners (objectid integer NOT NULL, oname varchar(20)); "
                  "INSERT INTO vyr.owners VALUES (1, 'x'), (3, 'z')"));
  ThreadServer sv;
  start_as(sv, admin());
  Client c(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(c, u"lots", &got));
  // Row 1 gets a new text in a state of a version of its own.
  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_create(c, from_default(u"work"), 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id));
  const int64_t state = st.state_id;
  vc::state_free(&st);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t edits = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, edits, state, 0, 0));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row(c, edits, u"lots", 1, {u"descr"}, &cols)) << stream_error(c, edits);
  ASSERT_EQ(0, vc::stream_update_row(c, edits, cols.defs, {vc::EditValue::of_text(u"A")})) << stream_error(c, edits);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {edits, 1}));

  // "id:descr" of the lots rows the join reads, its tables given by the join only.
  auto joined = [&](int64_t in_state, bool versioned_left) -> std::string {
    int32_t made[5] = {};
    if (c.stream_create(made) != 0) return "stream";
    const int32_t reader = made[0];
    if (int32_t rc = vc::stream_query_state(c, reader, in_state, 0, 0)) return "state " + std::to_string(rc);
    static const VYRWCHAR* columns[] = {u"lots.objectid", u"lots.descr"};
    DB_QUERY_JOIN j{};
    j.left_kind = j.right_kind = DB_JOIN_ITEM_TABLE;
    j.left = versioned_left ? u"lots" : u"owners";
    j.right = versioned_left ? u"owners" : u"lots";
    j.join_kind = DB_JOIN_INNER;
    j.condition = u"ON owners.objectid = lots.objectid";
    DB_QUERYINFO qi{};
    qi.column_count = 2, qi.columns = columns, qi.join_count = 1, qi.joins = &j;
    vc::ColumnInfo info;
    std::string out;
    if (int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, reader, qi, &info))
      out = "query " + std::to_string(rc) + " " + stream_error(c, reader);
    else if ((rc = vc::stream_execute(c, reader)) != 0)
      out = "execute " + std::to_string(rc) + " " + stream_error(c, reader);
    else
      out = fetched_id_texts(c, reader, info);
    c.call(SVR_REQ_STREAM_FREE, {reader});
    return out;
  };
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "versioned table on the left" : "versioned table on the right");
    EXPECT_EQ("1:A,3:c", joined(state, left)) << "the version's row";
    EXPECT_EQ("1:a,3:c", joined(0, left)) << "the base state's row";
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, sv.join());
}

}  // namespace
