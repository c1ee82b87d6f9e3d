// Edits in a version's state through the server on PostgreSQL: row updates by row id
// change the row only in the version (its adds and deletes tables), an insert's commit
// reaches other connections, a trim that the catalogue would refuse moves no row, and
// grants on a versioned table reach the view the versions are edited through.
#include <functional>
#include <set>
#include <string>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/client/version.h>
#include <vyr/layer_record.h>
#include <vyr/shape/shape.h>

#include "parcels_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(StateEdits) : public VYR_ON_BED(Parcels) {
 protected:
  VYR_ON_BED(StateEdits)() { need({"DB_stream_execute_update_state", "DB_stream_execute_update_row"}); }


  // editor1's point layer "parcels" with rows 1 "a" at (1, 1) and 2 "b" at (2, 2),
  // multiversioned and readable by the administrator. Answers the registration id.
  int32_t versioned_layer(Client& c) {
    const int32_t reg = versioned_parcels(c, {u"a", u"b"});
    // The administrator reads it through the server and in the checks here.
    EXPECT_EQ(0, vc::table_grant_access(c, u"editor1.parcels", QO_PRIV_SELECT, 0, u"vyr"));
    EXPECT_EQ("a 1,b 2", base_rows());
    return reg;
  }
  // The registration of "parcels" moves its edits to the base table from now on.
  static void move_edits_to_base(Client& c) {
    DB_REGINFO r{};
    ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &r));
    r.object_flags |= 0x8000;
    ASSERT_EQ(0, c.registration_alter(r));
  }
  // "descr x" of each base row, in id order.
  std::string base_rows() {
    return listed({.table = "editor1.parcels", .columns = {"descr", "x(shape)"}, .order = "objectid"});
  }
  // "id descr x state" of each adds-table row, in id order.
  std::string adds_rows(int32_t reg) {
    return listed({.table = "editor1.a" + std::to_string(reg),
                   .columns = {"objectid", "descr", "x(shape)", "vyr_state_id"},
                   .order = "objectid, vyr_state_id"});
  }

  // A new edit state of a new version of the user's from DEFAULT, the version moved on it.
  static int64_t edit_state_of_new_version(Client& c, const char16_t* name, bool commit = true) {
    DB_VERSION_INFO v{};
    EXPECT_EQ(0, vc::version_create(c, from_default(name), 1, &v));
    DB_STATE_INFO st{};
    EXPECT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
    EXPECT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
    // The new edit state opened a user transaction: the state and the version's move are
    // committed together, and later edits commit on their own again.
    if (commit) {
      EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    }
    vc::state_free(&st);
    return st.state_id;
  }

  // "id:descr" of every row a query of the stream reads, in id order.
  static std::string read_rows(Client& c, int32_t stream) {
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    return query_id_texts(c, stream, qi);
  }
};

TEST_F(VYR_ON_BED(StateEdits), RowUpdatesByIdChangeTheRowOnlyInTheVersion) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_layer(a);
  const int64_t state = edit_state_of_new_version(a, u"work");
  ASSERT_GT(state, 0);
  const std::string st = std::to_string(state);
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(a, stream, state, 0, 0));

  // Request 65: row 1 gets a new text and moves from (1, 1) to (7, 1).
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_id(a, stream, u"editor1.parcels", {u"descr", u"shape"}, &cols))
      << stream_error(a, stream);
  ASSERT_EQ(3u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_update_row(a, stream, cols.defs, row_of(cols, 1, u"moved", 7, 1))) << stream_error(a, stream);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  EXPECT_EQ("1 moved 7 " + st, adds_rows(reg)) << "a new version of the whole row in the state";
  EXPECT_EQ("1 0 " + st, listed({.table = "editor1.d" + std::to_string(reg),
                                   .columns = {"vyr_deletes_row_id", "vyr_state_id", "deleted_at"}}))
      << "the base version is recorded as deleted by the state";

  // Request 64 names its row: row 2's text only.
  ASSERT_EQ(0, vc::stream_set_row(a, stream, u"editor1.parcels", 2, {u"descr"}, &cols)) << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_update_row(a, stream, cols.defs, {vc::EditValue::of_text(u"renamed")})) << stream_error(a, stream);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));

  // Request 204 in the order of its ids, buffered; row 1 is now the state's own and
  // changes in place.
  ASSERT_EQ(0, vc::stream_set_row_by_ids(a, stream, u"editor1.parcels", {1, 2}, {u"shape"}, &cols))
      << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(a, stream, 1));
  ASSERT_EQ(0, vc::stream_update_buffer(a, stream, cols.defs, {row_of(cols, 1, u"", 8, 1), row_of(cols, 2, u"", 9, 2)}))
      << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_flush(a, stream, true, cols.defs, {})) << stream_error(a, stream);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  EXPECT_EQ("1 moved 8 " + st + ",2 renamed 9 " + st, adds_rows(reg));
  EXPECT_EQ("a 1,b 2", base_rows()) << "the base table is untouched";
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + st)) << "marked once";

  // Read back through the server: the version sees its edits, DEFAULT the rows as they were,
  // from this connection and from another one.
  ASSERT_EQ(0, vc::stream_query_state(a, stream, state, 0, 0));
  EXPECT_EQ("1:moved,2:renamed", read_rows(a, stream));
  ASSERT_EQ(0, a.stream_create(created));
  EXPECT_EQ("1:a,2:b", read_rows(a, created[0]));
  ThreadServer sv;
  start_as(sv, admin());
  Client v(sv.client());
  ASSERT_EQ(0, v.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(v, created[0], state, 0, 0));
  EXPECT_EQ("1:moved,2:renamed", read_rows(v, created[0]));

  // Rows the version does not hold, and ids out of order, are refused.
  ASSERT_EQ(0, a.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], state, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row_by_id(a, created[0], u"editor1.parcels", {u"descr"}, &cols));
  EXPECT_EQ(QO_NO_ROWS_UPDATED, vc::stream_update_row(a, created[0], cols.defs, row_of(cols, 99, u"none", 0, 0)));
  ASSERT_EQ(0, vc::stream_set_row_by_ids(a, created[0], u"editor1.parcels", {1, 2}, {u"descr"}, &cols));
  EXPECT_EQ(QO_ROW_OUT_OF_SEQUENCE, vc::stream_update_row(a, created[0], cols.defs, row_of(cols, 2, u"late", 0, 0)));
  EXPECT_EQ("1 moved 8 " + st + ",2 renamed 9 " + st, adds_rows(reg)) << "nothing of the refused rows";

  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, v.disconnect());
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type IN ('4', '5')"))
      << "no automatic state lock stays";
}

TEST_F(VYR_ON_BED(StateEdits), AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted) {
  ThreadServer sa, sv;
  start_as(sa, "editor1");
  start_as(sv, admin());
  Client a(sa.client()), v(sv.client());
  const int32_t reg = versioned_layer(a);
  const int64_t state = edit_state_of_new_version(a, u"work", false);
  const std::string adds = "editor1.a" + std::to_string(reg), st = std::to_string(state);
  int32_t created[5] = {};
  ASSERT_EQ(0, v.stream_create(created));
  const int32_t reader = created[0];
  // The new edit state left the connection in a user transaction: an insert made now,
  // though its auto-commit ran, waits for the user's commit.
  EXPECT_EQ(QO_TRANS_IN_PROGRESS, a.call(SVR_REQ_TRANS_USER_START));
  {
    ASSERT_EQ(0, a.stream_create(created));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_query_state(a, created[0], state, 0, 0));
    ASSERT_EQ(0, vc::stream_insert_table(a, created[0], u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols));
    ASSERT_EQ(0, vc::stream_insert_row(a, created[0], cols.defs, row_of(cols, 9, u"new", 5, 5)));
    ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    EXPECT_EQ("0", q("SELECT count(*) FROM " + adds + " WHERE objectid = 9"));
    ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ(st, listed({.table = adds, .columns = {"vyr_state_id"}, .where = "objectid = 9"}));
  }
  struct Case {
    const char* name;
    int64_t id;
    bool buffered;
    bool user_transaction;  // committed by the user's commit request
  };
  const Case cases[] = {
      {"one row out of band", 10, false, false},
      {"buffered rows, flushed", 11, true, false},
      {"one row in a user transaction", 12, false, true},
      {"buffered rows in a user transaction", 13, true, true},
  };
  std::string seen = "1:a,2:b,9:new";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.user_transaction) {
      ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
    }
    ASSERT_EQ(0, a.stream_create(created));
    const int32_t stream = created[0];
    ASSERT_EQ(0, vc::stream_query_state(a, stream, state, 0, 0));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(a, stream, u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols))
        << stream_error(a, stream);
    const vc::EditRow row = row_of(cols, k.id, u"new", 5, 5);
    if (k.buffered) {
      ASSERT_EQ(0, vc::stream_set_buffering(a, stream, 1));
      ASSERT_EQ(0, vc::stream_insert_buffer(a, stream, cols.defs, {row})) << stream_error(a, stream);
      ASSERT_EQ(0, vc::stream_flush(a, stream, true, cols.defs, {})) << stream_error(a, stream);
    } else {
      ASSERT_EQ(0, vc::stream_insert_row(a, stream, cols.defs, row)) << stream_error(a, stream);
    }
    ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    if (k.user_transaction) {
      EXPECT_EQ("0", q("SELECT count(*) FROM " + adds + " WHERE objectid = " + std::to_string(k.id)))
          << "not before the user's commit";
      ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
    }
    // Seen at once by a plain connection and through another server connection.
    EXPECT_EQ(st, listed({.table = adds, .columns = {"vyr_state_id"}, .where = "objectid = " + std::to_string(k.id)}));
    seen += "," + std::to_string(k.id) + ":new";
    ASSERT_EQ(0, vc::stream_query_state(v, reader, state, 0, 0));
    EXPECT_EQ(seen, read_rows(v, reader));
    EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + st +
                     " AND registration_id = " + std::to_string(reg)));
  }
  // A user transaction rolled back leaves nothing, here or there.
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, a.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], state, 0, 0));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(a, created[0], u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_insert_row(a, created[0], cols.defs, row_of(cols, 20, u"gone", 5, 5)));
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_ROLLBACK));
  EXPECT_EQ("0", q("SELECT count(*) FROM " + adds + " WHERE objectid = 20"));
  ASSERT_EQ(0, vc::stream_query_state(v, reader, state, 0, 0));
  EXPECT_EQ(seen, read_rows(v, reader));
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, v.disconnect());
}

TEST_F(VYR_ON_BED(StateEdits), ATrimTheCatalogueRefusesMovesNoRow) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.lots (objectid integer, name varchar(20)); "
                           "INSERT INTO editor1.lots VALUES (1, 'a')"));
  ThreadServer sa, sv;
  start_as(sa, "editor1");
  start_as(sv, admin());
  Client a(sa.client()), admin(sv.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"lots", &got));
  const std::string id = std::to_string(got.registration_id), adds = "editor1.a" + id, dels = "editor1.d" + id;
  ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                           "editor1.lots, " + adds + ", " + dels + " TO vyr"));
  // 0 - s1 - s2, editor1's, with a row added in each and row 1 deleted in s2.
  DB_STATE_INFO s1{}, s2{};
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s2));
  const std::string id1 = std::to_string(s1.state_id), id2 = std::to_string(s2.state_id);
  ASSERT_EQ("", as_editor1("INSERT INTO " + adds + " (objectid, name, vyr_state_id) VALUES (100, 'n', " + id1 +
                           "), (200, 'm', " + id2 + "); INSERT INTO " + dels +
                           " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (0, 1, " + id2 + ")"));
  for (const std::string& sid : {id1, id2})
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + sid + ", " + id + ")"));
  auto rows = [&] {
    return listed({.table = adds, .columns = {"objectid", "vyr_state_id"}, .order = "objectid", .column_sep = "@"}) +
           " / " + listed({.table = dels, .columns = {"vyr_deletes_row_id", "deleted_at"}, .column_sep = "@"}) +
           " / " + listed({.table = "vyr.vyr_states", .columns = {"state_id"}, .order = "state_id"});
  };
  const std::string before = rows();
  EXPECT_EQ("100@" + id1 + ",200@" + id2 + " / 1@" + id2 + " / 0," + id1 + "," + id2, before);

  // A trim into the base state is the administrator's alone, whoever owns the states:
  // refused before any row moves.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_trim(a, 0, s2.state_id));
  EXPECT_EQ(before, rows());
  // Where the state catalogue's trim step is the administrator's, the owner's trim is
  // refused too, again before any row moves; where the catalogue lets its owner trim,
  // the owner's trim folds s1 into s2 as the administrator's does.
  const std::string folded = "100@" + id2 + ",200@" + id2 + " / 1@" + id2 + " / 0," + id2;
  const int32_t by_owner = answer_of("trim of a user's own states by the user", QO_NO_PERMISSIONS);
  EXPECT_EQ(by_owner, vc::state_trim(a, s1.state_id, s2.state_id));
  if (by_owner != 0) {
    EXPECT_EQ(before, rows());
    // The administrator's trim folds s1 into s2.
    ASSERT_EQ(0, vc::state_trim(admin, s1.state_id, s2.state_id));
  }
  EXPECT_EQ(folded, rows());
  vc::state_free(&s1);
  vc::state_free(&s2);
  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, admin.disconnect());
}

TEST_F(VYR_ON_BED(StateEdits), GrantsOnAVersionedTableReachItsVersionView) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.lots (objectid integer, name varchar(20)); "
                           "GRANT USAGE ON SCHEMA editor1 TO vyr, editor2"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  DB_REGINFO got{};
  ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"lots", &got));
  ASSERT_EQ(view_create_answer(), vc::table_create_imv_view(a, u"lots", u"lots_mv"));
  const bool view = view_create_answer() == 0;
  if (!view) EXPECT_EQ("0", tables_listed("editor1", {"lots_mv"})) << "no view is made";
  // The view's privileges for editor2, then whether editor2 may run its edits: an
  // update, an insert and a delete through it.
  auto rights = [&] {
    std::string held;
    for (const auto& [letter, right] : {std::pair{"S", "SELECT"}, {"U", "UPDATE"}, {"I", "INSERT"}, {"D", "DELETE"}})
      if (right_of("editor2", "editor1.lots_mv", right) == "true") held += (held.empty() ? "" : ",") + std::string(letter);
    return held + " / " + view_edit_rights("editor2", "editor1.lots_mv");
  };
  auto table_rights = [&] {
    std::string held;
    for (const auto& [letter, right] : {std::pair{"S", "SELECT"}, {"U", "UPDATE"}, {"I", "INSERT"}, {"D", "DELETE"}})
      if (right_of("editor2", "editor1.lots", right) == "true") held += (held.empty() ? "" : ",") + std::string(letter);
    return held;
  };
  if (view) EXPECT_EQ(" / 2:false,3:false,4:false", rights());
  struct Step {
    const char* name;
    bool grant;
    int32_t mask;
    const char* expect;
  };
  const Step steps[] = {
      {"select and update", true, QO_PRIV_SELECT | QO_PRIV_UPDATE, "S,U / 2:true,3:false,4:false"},
      {"insert and delete as well", true, QO_PRIV_INSERT | QO_PRIV_DELETE, "S,U,I,D / 2:true,3:true,4:true"},
      {"update taken back", false, QO_PRIV_UPDATE, "S,I,D / 2:false,3:true,4:true"},
      {"everything taken back", false, QO_PRIV_SELECT | QO_PRIV_INSERT | QO_PRIV_DELETE, " / 2:false,3:false,4:false"},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, k.grant ? vc::table_grant_access(a, u"editor1.lots", k.mask, 0, u"editor2")
                         : vc::table_revoke_access(a, u"editor1.lots", k.mask, u"editor2"));
    // Without a view the grants reach the table alone.
    if (view) EXPECT_EQ(k.expect, rights());
    else EXPECT_EQ(std::string(k.expect).substr(0, std::string(k.expect).find(" /")), table_rights());
  }
  ASSERT_EQ(0, a.disconnect());
}

TEST_F(VYR_ON_BED(StateEdits), EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_layer(a);
  const std::string dels = "editor1.d" + std::to_string(reg);
  ASSERT_EQ("0", q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'")) << "DEFAULT sits at state 0";
  using Edit = std::function<int32_t(int32_t stream)>;
  vc::EditColumns cols;
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"61 update by where clause",
       [&](int32_t s) { return vc::stream_update_table(a, s, u"editor1.parcels", {u"descr"}, u"objectid = 1", &cols); }},
      {"64 update of one named row",
       [&](int32_t s) { return vc::stream_set_row(a, s, u"editor1.parcels", 1, {u"descr"}, &cols); }},
      {"65 updates by row id", [&](int32_t s) { return vc::stream_set_row_by_id(a, s, u"editor1.parcels", {u"descr"}, &cols); }},
      {"204 updates of listed rows",
       [&](int32_t s) { return vc::stream_set_row_by_ids(a, s, u"editor1.parcels", {1, 2}, {u"descr"}, &cols); }},
      {"66 delete of one row", [&](int32_t s) { return vc::stream_delete_row(a, s, u"editor1.parcels", 1); }},
      {"121 delete of listed rows", [&](int32_t s) { return vc::stream_delete_by_ids(a, s, u"editor1.parcels", {1, 2}); }},
      {"122 delete by where clause",
       [&](int32_t s) { return vc::stream_delete_where(a, s, u"editor1.parcels", u"objectid > 0"); }},
      {"234 prepared delete", [&](int32_t s) { return vc::stream_delete_table(a, s, u"editor1.parcels", u"objectid > 0"); }},
      {"59 insert", [&](int32_t s) {
         return vc::stream_insert_table(a, s, u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols);
       }},
  };
  for (bool state_zero : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (state_zero ? ", state 0 chosen" : ", no state"));
      int32_t created[5] = {};
      ASSERT_EQ(0, a.stream_create(created));
      if (state_zero) {
        ASSERT_EQ(0, vc::stream_query_state(a, created[0], 0, 0, 0));
      }
      EXPECT_EQ(QO_NO_DIFFERENCE_STATE, k.edit(created[0]));
      ASSERT_EQ(0, a.call(SVR_REQ_STREAM_FREE, {created[0]}));
    }
  }
  EXPECT_EQ("a 1,b 2", base_rows()) << "the base table is untouched";
  EXPECT_EQ("", adds_rows(reg));
  EXPECT_EQ("0", q("SELECT count(*) FROM " + dels));

  // A registration whose edits move to the base table edits it without a state.
  ASSERT_NO_FATAL_FAILURE(move_edits_to_base(a));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  EXPECT_EQ(0, vc::stream_delete_row(a, created[0], u"editor1.parcels", 2)) << stream_error(a, created[0]);
  ASSERT_EQ(0, vc::stream_set_row(a, created[0], u"editor1.parcels", 1, {u"descr"}, &cols)) << stream_error(a, created[0]);
  ASSERT_EQ(0, vc::stream_update_row(a, created[0], cols.defs, {vc::EditValue::of_text(u"based")}))
      << stream_error(a, created[0]);
  EXPECT_EQ("based 1", base_rows());
  EXPECT_EQ(QO_NO_DIFFERENCE_STATE,
            vc::stream_insert_table(a, created[0], u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols))
      << "inserts still need a state";
  ASSERT_EQ(0, a.disconnect());
}

// With its edits moved to the base table, a versioned table takes updates and deletes in
// a closed state of the user's; inserts there are still refused.
TEST_F(VYR_ON_BED(StateEdits), EditsMovedToTheBaseTableGoIntoAClosedState) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_layer(a);
  const std::string dels = "editor1.d" + std::to_string(reg);
  ASSERT_NO_FATAL_FAILURE(move_edits_to_base(a));
  DB_STATE_INFO closed{};
  ASSERT_EQ(0, vc::state_create(a, 0, &closed));
  ASSERT_EQ(0, vc::state_close(a, closed.state_id));
  const std::string id = std::to_string(closed.state_id);
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], closed.state_id, 0, 0));
  EXPECT_EQ(0, vc::stream_delete_by_ids(a, created[0], u"editor1.parcels", {2})) << stream_error(a, created[0]);
  EXPECT_EQ("1", q("SELECT count(*) FROM " + dels + " WHERE vyr_deletes_row_id = 2 AND deleted_at = " + id));
  EXPECT_EQ("a 1,b 2", base_rows()) << "the delete went into the state";
  vc::EditColumns cols;
  EXPECT_EQ(QO_STATE_CLOSED,
            vc::stream_insert_table(a, created[0], u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols));
  vc::state_free(&closed);
  ASSERT_EQ(0, a.disconnect());
}

// A connection that edits on and on holds the exclusive lock of its open edit state only:
// a new edit state under it (which closes it) and a close let the lock go, and another
// connection may then lock the state.
TEST_F(VYR_ON_BED(StateEdits), ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen) {
  ThreadServer sa, sv;
  start_as(sa, "editor1");
  start_as(sv, admin());
  Client a(sa.client()), v(sv.client());
  auto exclusive = [&] {
    return listed({.table = "vyr.vyr_state_locks",
                   .columns = {"state_id"},
                   .where = "autolock = 'N' AND lock_type = 'E'",
                   .order = "state_id"});
  };
  std::vector<int64_t> states = {edit_state_of_new_version(a, u"work")};
  ASSERT_GT(states[0], 0);
  EXPECT_EQ(std::to_string(states[0]), exclusive());
  for (int i = 0; i < 3; ++i) {
    DB_VERSION_INFO ver{};
    ASSERT_EQ(0, vc::version_get_by_name(a, u"work", &ver));
    DB_STATE_INFO st{};
    ASSERT_EQ(0, vc::state_new_edit(a, ver.state_id, &st));
    ASSERT_EQ(0, vc::version_change_state(a, ver, st.state_id, true));
    ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
    vc::state_free(&st);
    states.push_back(st.state_id);
    EXPECT_EQ(std::to_string(st.state_id), exclusive()) << "only the open state after " << i + 1 << " new edits";
  }
  // The closed ones are free for others; the open one is still held.
  EXPECT_EQ(QO_LOCK_CONFLICT, vc::state_lock(v, states.back(), 2));
  for (size_t i = 0; i + 1 < states.size(); ++i) {
    EXPECT_EQ(0, vc::state_lock(v, states[i], 3)) << "state " << states[i];
    EXPECT_EQ(0, vc::state_unlock(v, states[i]));
  }
  ASSERT_EQ(0, vc::state_close(a, states.back()));
  EXPECT_EQ("", exclusive()) << "the close let the last one go";
  EXPECT_EQ(0, vc::state_lock(v, states.back(), 2));
  EXPECT_EQ(0, vc::state_unlock(v, states.back()));
  EXPECT_EQ(0, vc::state_close(a, states.back())) << "a closed state without the lock closes again";

  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, v.disconnect());
  EXPECT_EQ(0, sa.join());
  EXPECT_EQ(0, sv.join());
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type <> 'M'"));
}

// Rows copied into an edit state from a closed state of its user's, the stream's
// difference state (request 207): the edit state's own versions of them go, the versions
// it saw are deleted there, and the difference state's versions are added under it.
TEST_F(VYR_ON_BED(StateEdits), RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_layer(a);
  const std::string dels = "editor1.d" + std::to_string(reg);
  // The closed state `from`: row 1 renamed "one" there.
  DB_STATE_INFO from{};
  ASSERT_EQ(0, vc::state_create(a, 0, &from));
  const int64_t from_id = from.state_id;
  vc::state_free(&from);
  const std::string f = std::to_string(from_id);
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_query_state(a, stream, from_id, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row(a, stream, u"editor1.parcels", 1, {u"descr"}, &cols)) << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_update_row(a, stream, cols.defs, {vc::EditValue::of_text(u"one")})) << stream_error(a, stream);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ(0, vc::state_close(a, from_id));
  // The edit state `to`, from state 0 too: row 2 renamed "two" there.
  const int64_t to = edit_state_of_new_version(a, u"work");
  ASSERT_GT(to, 0);
  const std::string t = std::to_string(to);
  ASSERT_EQ(0, vc::stream_query_state(a, stream, to, 0, 0));
  ASSERT_EQ(0, vc::stream_set_row(a, stream, u"editor1.parcels", 2, {u"descr"}, &cols)) << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_update_row(a, stream, cols.defs, {vc::EditValue::of_text(u"two")})) << stream_error(a, stream);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));
  ASSERT_EQ("1 one 1 " + f + ",2 two 2 " + t, adds_rows(reg));

  // `from` made the difference state: rows 1 and 2 as `from` sees them go into `to`.
  ASSERT_EQ(0, vc::stream_query_state(a, stream, to, from_id, 1)) << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_copy_state_rows(a, stream, u"editor1.parcels", {1, 2})) << stream_error(a, stream);
  // The copy leaves its transaction to the client.
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("1 one 1 " + f + ",1 one 1 " + t + ",2 b 2 " + t, adds_rows(reg))
      << "row 2's own version in `to` gone, both rows as `from` has them added under it";
  EXPECT_EQ("1 0 " + f + ",1 0 " + t + ",2 0 " + t,
            listed({.table = dels, .columns = {"vyr_deletes_row_id", "vyr_state_id", "deleted_at"},
                    .order = "vyr_deletes_row_id, deleted_at"}))
      << "the base versions `to` saw are deleted there";
  EXPECT_EQ("a 1,b 2", base_rows()) << "the base table is untouched";
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + t + " AND registration_id = " +
                   std::to_string(reg)));
  ASSERT_EQ(0, a.disconnect());
}

}  // namespace
