// Reads of a version's state through a query stream on PostgreSQL, after inserts,
// updates and deletes in that state, in an earlier state of its lineage, in a sibling
// version and in DEFAULT: the stream returns exactly the rows the state holds, each once,
// with and without a spatial filter (an envelope filter takes the rows on its sides).
// Also updates by a where text in a state that change a shape.
#include <algorithm>
#include <functional>
#include <vector>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/client/version.h>
#include <vyr/layer_record.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "parcels_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(VersionedReads) : public VYR_ON_BED(Parcels) {
 protected:
  VYR_ON_BED(VersionedReads)() { need({"DB_stream_execute_query", "DB_state_lineage_string"}); }


  // editor1's point layer "parcels", rows 1 to 6 "b<id>" at (id, id), multiversioned and
  // granted to the other users. Answers the registration id.
  int32_t versioned_layer(Client& c) {
    const int32_t reg = versioned_parcels(c, {u"b1", u"b2", u"b3", u"b4", u"b5", u"b6"});
    for (const char16_t* grantee : {u"editor2", u"vyr"})
      EXPECT_EQ(0, vc::table_grant_access(c, u"editor1.parcels", QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT |
                                                                     QO_PRIV_DELETE, 0, grantee));
    return reg;
  }

  // A new edit state under `parent`, committed, and the version moved onto it.
  static int64_t new_edit_state(Client& c, const DB_VERSION_INFO& v, int64_t parent) {
    DB_STATE_INFO st{};
    EXPECT_EQ(0, vc::state_new_edit(c, parent, &st));
    EXPECT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
    EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    vc::state_free(&st);
    return st.state_id;
  }
  // A new version of the user's from DEFAULT and an edit state of it.
  static int64_t edit_state_of_new_version(Client& c, const char16_t* name, DB_VERSION_INFO* v) {
    EXPECT_EQ(0, vc::version_create(c, from_default(name), 1, v));
    return new_edit_state(c, *v, v->state_id);
  }

  // The versioned layer and a new version "work" of the user's with an edit state;
  // answers the state, *reg the layer's registration id.
  int64_t layer_and_work_state(Client& c, int32_t* reg, DB_VERSION_INFO* work) {
    *reg = versioned_layer(c);
    return edit_state_of_new_version(c, u"work", work);
  }

  // One edit of a batch: insert (id, text at a point inside the layer), update (id's text by a where text)
  // or delete (id).
  struct Edit {
    char kind;  // 'i', 'u', 'd'
    int64_t id;
    const char* text;
  };
  // The edits in one user transaction on a stream of the state, committed.
  static std::string edit(Client& c, int64_t state, const std::vector<Edit>& edits) {
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    const int32_t s = created[0];
    int32_t rc = vc::stream_query_state(c, s, state, 0, 0);
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_START);
    for (const Edit& e : edits) {
      if (rc != 0) break;
      vc::EditColumns cols;
      if (e.kind == 'i') {
        rc = vc::stream_insert_table(c, s, u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols);
        if (rc == 0) rc = vc::stream_insert_row(c, s, cols.defs, row_of(cols, e.id, W(e.text), (e.id - 1) % 9 + 1, (e.id - 1) % 9 + 1));
      } else if (e.kind == 'u') {
        rc = vc::stream_update_table(c, s, u"editor1.parcels", {u"descr"}, W("objectid = " + std::to_string(e.id)),
                                     &cols);
        if (rc == 0) rc = vc::stream_execute_update(c, s, true, {}, cols.defs, {vc::EditValue::of_text(W(e.text))});
      } else {
        rc = vc::stream_delete_by_ids(c, s, u"editor1.parcels", {e.id});
      }
      if (rc != 0) return std::string(1, e.kind) + std::to_string(e.id) + " " + std::to_string(rc) + " " + stream_error(c, s);
      rc = c.call(SVR_REQ_STREAM_CLOSE, {s, 0});
    }
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
    if (rc == 0) rc = c.call(SVR_REQ_STREAM_FREE, {s});
    return rc ? "batch " + std::to_string(rc) : "";
  }

  // "id:descr" of every row a query of the stream reads, duplicates kept, in id order;
  // with `env` (plane x and y, low and high) through an envelope filter.
  static std::string read_rows(Client& c, int32_t stream, const double* env = nullptr) {
    const bool spatial = env != nullptr;
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 3, qi.columns = columns;
    vc::ColumnInfo info;
    int32_t rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    if (rc != 0) return "query " + std::to_string(rc) + " " + stream_error(c, stream);
    KxShape filter = nullptr;
    if (spatial) {
      if (info.shapes.empty()) return "no shape column";
      rc = KxShapeCreate(&info.shapes[0].primary.ref, &filter);
      if (rc == 0) rc = KxShapeGenerateRectangle(env, filter);
      if (rc == 0) rc = MUB_feature_compress(filter, KX_TYPE_AREA_FLAG);
      QO_FILTER f{};
      std::memcpy(f.table, u"editor1.parcels", 32);
      std::memcpy(f.column, u"shape", 12);
      f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = filter, f.truth = 1, f.method = 0;
      if (rc == 0) rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
      if (rc != 0) {
        if (filter) KxShapeFree(filter);
        return "filter " + std::to_string(rc) + " " + stream_error(c, stream);
      }
    }
    if ((rc = vc::stream_execute(c, stream)) != 0) {
      if (filter) KxShapeFree(filter);
      return "execute " + std::to_string(rc) + " " + stream_error(c, stream);
    }
    std::string out = fetched_id_texts(c, stream, info);
    if (spatial) vc::stream_set_spatial_constraints(c, stream, 3, 0, 0, nullptr);
    if (filter) KxShapeFree(filter);
    c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    return out;
  }
  // The rows a query of `state` reads through a filter naming row `fid` (rows whose
  // shapes meet that row's shape), or the code the filter is refused with: the row is
  // looked up as that state sees it (-22 when the state does not hold it).
  static std::string rows_meeting_row(Client& c, int64_t state, int64_t fid) {
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    const int32_t stream = created[0];
    int32_t rc = vc::stream_query_state(c, stream, state, 0, 0);
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr", u"shape"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 3, qi.columns = columns;
    vc::ColumnInfo info;
    if (rc == 0) rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
    QO_FILTER f{};
    std::memcpy(f.table, u"editor1.parcels", 32);
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_ROW, f.fid = fid, f.truth = 1, f.method = 2;  // intersects
    if (rc == 0) rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
    if (rc == 0) rc = vc::stream_execute(c, stream);
    std::string out = rc ? "refused " + std::to_string(rc) : fetched_id_texts(c, stream, info);
    c.call(SVR_REQ_STREAM_FREE, {stream});
    return out;
  }
  // The rows of a state read through a new stream of the client, plain and filtered.
  static void expect_state_reads(Client& c, int64_t state, const std::string& want, const char* what) {
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, created[0], state, 0, 0));
    static const double layer[4] = {0.5, 0.5, 20.5, 20.5};
    EXPECT_EQ(want, read_rows(c, created[0])) << what;
    EXPECT_EQ(want, read_rows(c, created[0], layer)) << what << ", through a spatial filter";
    EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
  }
};

TEST_F(VYR_ON_BED(VersionedReads), AStateReadsExactlyItsLineagesRows) {
  ThreadServer sa, sb, sv;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  start_as(sv, admin());
  Client a(sa.client()), b(sb.client()), v(sv.client());
  versioned_layer(a);

  DB_VERSION_INFO work{}, other{}, def{};
  const int64_t w1 = edit_state_of_new_version(a, u"work", &work);
  const int64_t o1 = edit_state_of_new_version(b, u"other", &other);
  ASSERT_EQ(0, vc::version_get_by_name(v, u"vyr.DEFAULT", &def));
  const int64_t d1 = new_edit_state(v, def, def.state_id);
  ASSERT_GT(w1, 0);
  ASSERT_GT(o1, 0);
  ASSERT_GT(d1, 0);

  // The version's first state: an insert later updated, base rows updated, deleted, and
  // updated then deleted, in two transactions.
  ASSERT_EQ("", edit(a, w1, {{'i', 10, "w10"}, {'u', 1, "w1"}, {'d', 2, ""}, {'i', 14, "w14"}}));
  ASSERT_EQ("", edit(a, w1, {{'u', 10, "w10u"}, {'u', 3, "w3"}, {'d', 3, ""}, {'u', 1, "w1u"}}));
  // The sibling version and DEFAULT change rows of their own and the same rows.
  ASSERT_EQ("", edit(b, o1, {{'u', 4, "o4"}, {'d', 5, ""}, {'i', 11, "o11"}, {'u', 1, "o1"}}));
  ASSERT_EQ("", edit(v, d1, {{'u', 6, "d6"}, {'i', 12, "d12"}, {'d', 1, ""}}));

  expect_state_reads(a, w1, "1:w1u,4:b4,5:b5,6:b6,10:w10u,14:w14", "the version's state");
  expect_state_reads(b, o1, "1:o1,2:b2,3:b3,4:o4,6:b6,11:o11", "the sibling's state");
  expect_state_reads(v, d1, "2:b2,3:b3,4:b4,5:b5,6:d6,12:d12", "DEFAULT's state");
  expect_state_reads(v, 0, "1:b1,2:b2,3:b3,4:b4,5:b5,6:b6", "the base state");

  // A second state on the version's lineage changes the first one's rows again; the
  // first state still reads as it was.
  const int64_t w2 = new_edit_state(a, work, w1);
  ASSERT_EQ("", edit(a, w2, {{'u', 1, "w1x"}, {'d', 10, ""}, {'i', 13, "w13"}, {'u', 4, "w4"}, {'u', 14, "w14x"}}));
  expect_state_reads(a, w2, "1:w1x,4:w4,5:b5,6:b6,13:w13,14:w14x", "the version's second state");
  expect_state_reads(a, w1, "1:w1u,4:b4,5:b5,6:b6,10:w10u,14:w14",
                     "the version's first state after the second's edits");
  {
    // The client's condition and order-by name the table as the query does; the state's
    // read stands in its place, and they read it so.
    int32_t created[5] = {};
    ASSERT_EQ(0, a.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(a, created[0], w2, 0, 0));
    static const VYRWCHAR* tables[] = {u"editor1.parcels"};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    qi.where = u"editor1.parcels.descr <> 'b5' AND parcels.objectid > 1";
    qi.postfix = u"ORDER BY editor1.parcels.objectid";
    EXPECT_EQ("4:w4,6:b6,13:w13,14:w14x", query_id_texts(a, created[0], qi)) << "a condition naming the table";
    EXPECT_EQ(0, a.call(SVR_REQ_STREAM_FREE, {created[0]}));
  }
  // An envelope filter takes the rows on its sides too, in a state as in the base table.
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], w2, 0, 0));
  const double to_4[4] = {0.5, 0.5, 4.0, 4.0}, from_4[4] = {4.0, 4.0, 5.5, 5.5};
  EXPECT_EQ("1:w1x,4:w4,13:w13", read_rows(a, created[0], to_4)) << "rows on the high sides";
  EXPECT_EQ("4:w4,5:b5,13:w13,14:w14x", read_rows(a, created[0], from_4)) << "rows on the low sides";
  // Against the sibling: row 14, inserted in the first state and updated in the second,
  // is an insert and not also an update.
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], w2, o1, 6));
  EXPECT_EQ("13:w13,14:w14x", read_rows(a, created[0])) << "inserts";
  ASSERT_EQ(0, vc::stream_query_state(a, created[0], w2, o1, 9));
  EXPECT_EQ("1:w1x,4:w4", read_rows(a, created[0])) << "updates";
  // Other users read the version's state as its owner does.
  expect_state_reads(b, w2, "1:w1x,4:w4,5:b5,6:b6,13:w13,14:w14x", "the version's second state read by another user");

  ASSERT_EQ(0, a.disconnect());
  ASSERT_EQ(0, b.disconnect());
  ASSERT_EQ(0, v.disconnect());
}

// Request 61 in a state with the shape among its columns: the columns go back with the
// layer's shape flags and coordinate reference, the rows move in the version only.
TEST_F(VYR_ON_BED(VersionedReads), AWhereUpdateInAStateMovesShapes) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  int32_t reg = 0;
  DB_VERSION_INFO work{};
  const int64_t state = layer_and_work_state(a, &reg, &work);
  ASSERT_GT(state, 0);
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t s = created[0];
  ASSERT_EQ(0, vc::stream_query_state(a, s, state, 0, 0));

  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_update_table(a, s, u"editor1.parcels", {u"descr", u"shape"}, u"objectid IN (2, 3)", &cols))
      << stream_error(a, s);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(DB_CT_SHAPE, cols.defs[1].type);
  ASSERT_EQ(0, vc::stream_execute_update(a, s, true, {}, cols.defs, row_of(cols, 0, u"moved", 9, 8)))
      << stream_error(a, s);
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {s, 0}));
  // The channel still answers.
  int32_t id = 0;
  ASSERT_EQ(0, a.connection_id_get(&id));

  const std::string adds = "editor1.a" + std::to_string(reg);
  EXPECT_EQ("2 moved 9 8,3 moved 9 8",
            listed({.table = adds, .columns = {"objectid", "descr", "x(shape)", "y(shape)"},
                    .where = "vyr_state_id = " + std::to_string(state), .order = "objectid"}));
  EXPECT_EQ("b2 2 2,b3 3 3", listed({.table = "editor1.parcels", .columns = {"descr", "x(shape)", "y(shape)"},
                                     .where = "objectid IN (2, 3)", .order = "objectid"}))
      << "the base rows stay where they were";
  expect_state_reads(a, state, "1:b1,2:moved,3:moved,4:b4,5:b5,6:b6", "the state after the move");
  expect_state_reads(a, 0, "1:b1,2:b2,3:b3,4:b4,5:b5,6:b6", "the base state");
  // A filter naming a row looks the row up as the stream's state sees it: one inserted
  // in the state and one deleted there.
  ASSERT_EQ("", edit(a, state, {{'i', 7, "s7"}, {'d', 4, nullptr}}));
  const struct {
    int64_t state, fid;
    const char* rows;
  } lookups[] = {{state, 2, "2:moved,3:moved"}, {0, 2, "2:b2"},   {state, 7, "7:s7"},
                 {0, 7, "refused -22"},        {state, 4, "refused -22"}, {0, 4, "4:b4"}};
  for (const auto& l : lookups)
    EXPECT_EQ(l.rows, rows_meeting_row(a, l.state, l.fid)) << "row " << l.fid << " in state " << l.state;
  ASSERT_EQ(0, a.disconnect());
}

// One query of one stream executed again and again on the same session while its state,
// its lineage and the deletes table's figures change under it: each execution reads
// the rows its state holds then, never what an earlier execution was set up for.
TEST_F(VYR_ON_BED(VersionedReads), OneQueryExecutedAgainFollowsItsStateAndLineage) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  int32_t reg = 0;
  DB_VERSION_INFO work{};
  const int64_t w1 = layer_and_work_state(a, &reg, &work);
  ASSERT_GT(w1, 0);
  ASSERT_EQ("", edit(a, w1, {{'d', 2, ""}, {'i', 10, "w10"}}));

  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t s = created[0];
  ASSERT_EQ(0, vc::stream_query_state(a, s, w1, 0, 0));
  static const VYRWCHAR* tables[] = {u"editor1.parcels"};
  static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(a, SVR_REQ_STREAM_QUERY, s, qi, &info)) << stream_error(a, s);
  auto execute = [&]() -> std::string {
    if (int32_t rc = vc::stream_execute(a, s)) return "execute " + std::to_string(rc) + " " + stream_error(a, s);
    return fetched_id_texts(a, s, info);  // not closed: a close ends the query
  };
  const std::string deletes = "editor1.d" + std::to_string(reg);
  int64_t w2 = 0;
  // Each step changes something, then the same query runs again.
  const struct {
    const char* what;
    std::function<void()> change;
    const char* rows;
  } steps[] = {
      {"the first execution", [] {}, "1:b1,3:b3,4:b4,5:b5,6:b6,10:w10"},
      {"more rows deleted in the state, the deletes table without figures",
       [&] { ASSERT_EQ("", edit(a, w1, {{'d', 3, ""}, {'d', 10, ""}})); }, "1:b1,4:b4,5:b5,6:b6"},
      {"the deletes table analysed (its rows are no longer looked up one by one)",
       [&] {
         q("ANALYZE " + deletes);  // PostgreSQL's figures; elsewhere only the rows change
         ASSERT_EQ("", edit(a, w1, {{'d', 4, ""}}));
       },
       "1:b1,5:b5,6:b6"},
      {"a child state on a longer lineage",
       [&] {
         w2 = new_edit_state(a, work, w1);
         ASSERT_EQ("", edit(a, w2, {{'d', 1, ""}, {'i', 11, "w11"}}));
         ASSERT_EQ(0, vc::stream_query_state(a, s, w2, 0, 0));
       },
       "5:b5,6:b6,11:w11"},
      {"back to the parent state", [&] { ASSERT_EQ(0, vc::stream_query_state(a, s, w1, 0, 0)); }, "1:b1,5:b5,6:b6"},
      {"the base state", [&] { ASSERT_EQ(0, vc::stream_query_state(a, s, 0, 0, 0)); },
       "1:b1,2:b2,3:b3,4:b4,5:b5,6:b6"},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(step.rows, execute()) << step.what;
  }
  ASSERT_EQ(0, a.disconnect());
}

}  // namespace
