// Buffered inserts through the server, which the back-end sends to the database in
// batches: where a failing row stands decides what stays (on PostgreSQL each of the
// statement's first hundred executions keeps a savepoint and a later failure takes the
// transaction back; a DBMS that undoes the failing statement alone keeps the rows before
// it) and the failing row's own error comes back, in the DBMS's words; rows loaded in batches read back as
// the same rows sent one at a time do; rows inserted in a version's state reach its
// adds table; rows the server still holds back when the client commits, rolls back,
// closes or frees the stream are neither lost nor revived, and reach the automatic log
// file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/logfile.h>
#include <vyr/client/version.h>
#include <vyr/layer_record.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "parcels_fixture.h"

namespace vc = vyr::client;

namespace {

constexpr int32_t kClientBufferRows = 250;

class VYR_ON_BED(BatchedInsert) : public VYR_ON_BED(Parcels) {
 protected:
  // editor1's layer `table` with engine row ids, a text that refuses "bad", a long
  // value and a shape (points and areas; plane 0..10 is system 100000..101000), or the
  // columns given; its registration, reference and layer rows as the bed's DBMS keeps them.
  void make_layer(const std::string& table, int32_t layer_id, const std::string& columns = "") {
    const std::string made = columns.empty() ? "objectid integer NOT NULL, descr varchar(40) CHECK (descr <> 'bad'), "
                                               "doc " + bed().bytes_type() + ", shape geometry"
                                             : columns;
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1." + table + " (" + made + "); GRANT ALL ON editor1." + table +
                             " TO vyr"));
    ASSERT_EQ("", bed().make_layer({.owner = "editor1", .table = table, .rowid_column = "objectid",
                                    .spatial_column = "shape", .layer_id = layer_id,
                                    .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG}));
  }

  // A square of side `size` system units at (x, y).
  static std::vector<uint8_t> square_bytes(int64_t x, int64_t y, int64_t size) {
    COMPRESSED_FEATURE f;
    std::memset(&f, 0, sizeof f);
    std::vector<uint8_t> out;
    if (MUB_comp_feature_alloc(&f, 5, 1, 1) != 0) return out;
    f.entity = KX_SHAPE_AREA;
    f.numofpts = 5, f.numparts = 1, f.numsubparts = 1;
    f.part_offsets[0] = 0, f.part_offsets[1] = 1;
    f.subpart_offsets[0] = 0, f.subpart_offsets[1] = 5;
    const int64_t ring[10] = {x, y, x + size, y, x + size, y + size, x, y + size, x, y};
    std::memcpy(f.pts, ring, sizeof ring);
    if (MUB_feature_compress(&f, 0) == 0) out.assign(f.data, f.data + f.data_size);
    MUB_comp_feature_free(&f);
    return out;
  }

  // Row i: its id, a text ("bad" for the failing row; none on every 7th), a few bytes
  // (none on every 5th) and a point or, on every 3rd row, a square; every 11th has no
  // shape.
  static vc::EditRow row(const vc::EditColumns& cols, int32_t i, int32_t bad = 0) {
    vc::EditRow r(cols.defs.size());
    for (size_t k = 0; k < cols.defs.size(); ++k) {
      const DB_COLUMN_DEF& d = cols.defs[k];
      const std::u16string name = d.name;
      if (d.type == DB_CT_SHAPE) {
        if (i % 11 == 0) continue;
        const int64_t x = 100000 + (i * 37) % 1000, y = 100000 + (i * 53) % 1000;
        r[k] = vc::EditValue::of_bytes(i % 3 == 0 ? square_bytes(x, y, 1 + i % 17) : vc::point_shape_bytes(x, y));
      } else if (d.type == DB_CT_BLOB) {
        if (i % 5 != 0) r[k] = vc::EditValue::of_bytes(std::vector<uint8_t>(size_t(1 + i % 9), uint8_t(i)));
      } else if (d.type == DB_CT_STRING || d.type == DB_CT_NSTRING) {
        if (i == bad) r[k] = vc::EditValue::of_text(u"bad");
        else if (i % 7 != 0) r[k] = vc::EditValue::of_text(u"row " + W(std::to_string(i)));
      } else {
        r[k] = vc::EditValue::of(i);
      }
    }
    return r;
  }

  // Sends rows 1..count in buffers of kClientBufferRows and the flush; answers the first
  // failure the server reported (0 when none).
  static int32_t load(Client& c, int32_t stream, const vc::EditColumns& cols, int32_t count, int32_t bad = 0,
                      int32_t buffer_rows = kClientBufferRows) {
    std::vector<vc::EditRow> rows;
    for (int32_t i = 1; i <= count; ++i) {
      rows.push_back(row(cols, i, bad));
      if (rows.size() == size_t(buffer_rows) && i < count) {
        if (int32_t rc = vc::stream_insert_buffer(c, stream, cols.defs, rows)) return rc;
        rows.clear();
      }
    }
    return vc::stream_flush(c, stream, true, cols.defs, rows);
  }

  // Sends rows 1..count in buffers of kClientBufferRows without the flush: the rows past
  // the server's last full batch are still held back. The last row is a point at
  // system (102000, 102500), beyond every other row, so the extent shows it.
  static int32_t send_without_flush(Client& c, int32_t stream, const vc::EditColumns& cols, int32_t count,
                                    int32_t bad = 0) {
    std::vector<vc::EditRow> rows;
    for (int32_t i = 1; i <= count; ++i) {
      rows.push_back(row(cols, i, bad));
      if (i == count)
        for (size_t k = 0; k < cols.defs.size(); ++k)
          if (cols.defs[k].type == DB_CT_SHAPE) rows.back()[k] = vc::EditValue::of_bytes(vc::point_shape_bytes(102000, 102500));
      if (rows.size() == size_t(kClientBufferRows) || i == count) {
        if (int32_t rc = vc::stream_insert_buffer(c, stream, cols.defs, rows)) return rc;
        rows.clear();
      }
    }
    return 0;
  }

  static std::string connection_error(Client& c) {
    vc::XErr e;
    c.ext_error_get(&e);
    return std::to_string(e.code) + " " + std::string(e.message.begin(), e.message.end());
  }

  static const std::vector<std::u16string>& columns() {
    static const std::vector<std::u16string> names = {u"objectid", u"descr", u"doc", u"shape"};
    return names;
  }

  // Every row as text, in id order: id, text, bytes and the shape at the grid (NULL as
  // nothing).
  std::string table_rows(const std::string& table) {
    return listed({.table = "editor1." + table, .columns = {"objectid", "descr", "hex(doc)", "text(shape)"},
                   .order = "objectid", .column_sep = "|", .row_sep = ";", .user = "editor1"});
  }
  // The extent's four numbers as whole numbers where they are ("0 0 20 25"), whatever
  // text the DBMS writes them in.
  std::string whole_extent(int32_t layer_id) {
    const std::string text = layer_extent(layer_id);
    std::string out;
    const char* p = text.c_str();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
      p = end;
      char n[32];
      std::snprintf(n, sizeof n, v == double(int64_t(v)) ? "%.0f" : "%g", v);
      out += (out.empty() ? "" : " ") + std::string(n);
    }
    return out.empty() ? text : out;
  }
  std::string layer_extent(int32_t layer_id) {
    return q("SELECT minx || ' ' || miny || ' ' || maxx || ' ' || maxy FROM vyr.vyr_layers WHERE layer_id = " +
             std::to_string(layer_id));
  }
};

// Where the failing row stands against the statement's first hundred executions, the
// server's batches (100 rows from the 101st on: rows 101-200, 201-300, ...) and the
// client's buffers (250 rows, or 10), and what stays after the user's commit. Where the
// DBMS undoes the failing statement alone, the rows before the failing one stay wherever
// it stands and the commit takes them.
TEST_F(VYR_ON_BED(BatchedInsert), AFailingRowKeepsTheInsertsErrorRules) {
  const vyr::testing::ServerTestBed::RefusedRowRules rules = bed().refused_row_rules();
  ASSERT_EQ("", rules.error);
  struct Case {
    const char* what;
    int32_t rows, bad, autocommit;
    bool committed;    // the user's commit succeeds (where a late failure takes the transaction back)
    int32_t left;      // rows in the table afterwards (likewise)
    int32_t buffer_rows = kClientBufferRows;
    // Where the first hundred rows wait for their batch: the rows taken behind the failing
    // one before the failure came back (by the call of the hundredth row, which is not
    // taken, or by the flush), which go in after it.
    int32_t on_way = 0;
  };
  const Case cases[] = {
      {"the first row", 400, 1, 0, true, 0, kClientBufferRows, 98},
      {"row 50", 400, 50, 0, true, 49, kClientBufferRows, 49},
      {"row 100, the last under a savepoint", 400, 100, 0, true, 99},
      {"row 101, the first of the first batch", 400, 101, 0, false, 0},
      {"row 150", 400, 150, 0, false, 0},
      {"row 200, the last of a batch", 400, 200, 0, false, 0},
      {"row 201, the first of the next batch", 400, 201, 0, false, 0},
      {"row 250, the last of a client buffer", 400, 250, 0, false, 0},
      {"row 251, the first of the next client buffer", 400, 251, 0, false, 0},
      // Far past the first batches: thirty of them before the failing row.
      {"row 3,000 of 6,000", 6000, 3000, 0, false, 0},
      // Committed every 1,000 rows: what the intermediate commits took stays.
      {"row 3,000 of 6,000, committed every 1,000 rows", 6000, 3000, 1000, false, 2000},
      // The first hundred rows go in one batch: with buffers of 10 rows the failure comes
      // back from a later request (or the flush); the rows before the failing one and
      // those taken behind it stay.
      {"the last row of the first 10-row buffer", 200, 10, 0, true, 9, 10, 89},
      {"the first row of a 10-row buffer", 200, 41, 0, true, 40, 10, 58},
      {"row 55 in 10-row buffers", 200, 55, 0, true, 54, 10, 44},
      {"row 100, the last of its 10-row buffer", 200, 100, 0, true, 99, 10},
      {"row 55 of 60 in 10-row buffers, reported by the flush", 60, 55, 0, true, 54, 10, 5},
  };
  make_layer("parcels", 5);
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const bool committed = rules.late_failure_rolls_back ? k.committed : true;
    const int32_t left = rules.late_failure_rolls_back ? k.left + k.on_way : k.bad - 1;
    const int32_t last = rules.late_failure_rolls_back && k.on_way > 0 ? k.bad + k.on_way : left;
    ASSERT_EQ("", as_editor1("TRUNCATE TABLE editor1.parcels"));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {k.autocommit}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", columns(), &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    EXPECT_EQ(QO_DB_IO_ERROR, load(c, stream, cols, k.rows, k.bad, k.buffer_rows));
    // The failing row's own error: its constraint, its values and the table, as the
    // DBMS names them.
    const std::string error = stream_error(c, stream);
    EXPECT_EQ(0u, error.rfind("-51 ", 0)) << error;
    const std::vector<std::string> marks = bed().check_refusal_marks("editor1", "parcels", "descr", k.bad, "bad");
    ASSERT_FALSE(marks.empty());
    for (const std::string& mark : marks) EXPECT_NE(std::string::npos, error.find(mark)) << mark << " in " << error;
    // With intermediate commits the close's row count makes one due (999 rows since the
    // last, row 3,000 failed): it cannot commit a transaction that lost its work.
    EXPECT_EQ(k.autocommit && rules.late_failure_rolls_back ? QO_DB_IO_ERROR : 0,
              c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(committed ? 0 : QO_DB_IO_ERROR, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ(std::to_string(left) + "|" + std::to_string(last),
              as_editor1("SELECT count(*) || '|' || coalesce(max(objectid), 0) FROM editor1.parcels"))
        << "the rows before the failing one, in order, and those taken behind it";
    EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels WHERE objectid = " + std::to_string(k.bad)));
    // The connection goes on: a new transaction writes and commits.
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"parcels", columns(), &cols));
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, row(cols, 20000))) << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ("1", as_editor1("SELECT count(*) FROM editor1.parcels WHERE objectid = 20000"));
  }
  ASSERT_EQ(0, c.disconnect());
}

// Rows the database refuses in the middle of a batch, which goes to the database as one
// statement: the first refused row's own error comes back, exactly as the same rows sent
// one at a time report it, even where a later row of the batch carries a fault that the
// database finds before it runs the statement (a value's length, a shape's type), and
// nothing after the first hundred rows stays (where the DBMS leaves the transaction to
// the user, the batches before the refused row's).
TEST_F(VYR_ON_BED(BatchedInsert), ARowRefusedInsideABatchIsTheOneReported) {
  using Fault = vyr::testing::ServerTestBed::BatchFault;
  const vyr::testing::ServerTestBed::RefusedRowRules rules = bed().refused_row_rules();
  ASSERT_EQ("", rules.error);
  const vyr::testing::ServerTestBed::BatchRefusals refusals = bed().batch_refusals();
  ASSERT_EQ("", refusals.error);
  struct Bad {
    int32_t row;
    Fault fault;
  };
  struct Case {
    const char* what;
    int32_t rows;
    std::vector<Bad> bad;
    int32_t left;  // rows in the table after the user's commit (where a late failure takes the transaction back)
    int32_t on_way = 0;  // of those, rows taken behind the refused one while it was on its way
  };
  const Case cases[] = {
      {"a duplicate id in the middle of a batch", 400, {{150, Fault::kDuplicateId}}, 0},
      {"a too long text in the middle of a batch", 400, {{150, Fault::kTooLongText}}, 0},
      {"an area in a point column in the middle of a batch", 400, {{150, Fault::kAreaInPointColumn}}, 0},
      {"a duplicate id before a too long text of the same batch", 400,
       {{130, Fault::kDuplicateId}, {170, Fault::kTooLongText}}, 0},
      {"a duplicate id before an area of the same batch", 400,
       {{230, Fault::kDuplicateId}, {231, Fault::kAreaInPointColumn}}, 0},
      {"a too long text in the last row of a batch", 400, {{300, Fault::kTooLongText}}, 0},
      {"a duplicate id in a batch the flush sends short", 420, {{410, Fault::kDuplicateId}}, 0},
      {"a duplicate id under the first hundred savepoints", 400, {{50, Fault::kDuplicateId}}, 98, 49},
  };
  make_layer("strict", 10, refusals.strict_columns);
  // The client cuts a text to the width it was told, so the column narrows once the
  // stream has described it: a long text then reaches the database.
  auto narrow_text = [&](int32_t width) { return as_editor1(bed().narrow_text_sql(width)); };
  const std::vector<std::u16string> names = {u"objectid", u"descr", u"shape"};
  // Row i: id i, a short text, a point; a faulty row as its case says.
  auto make_row = [](const vc::EditColumns& cols, int32_t i, const std::vector<Bad>& bad) {
    vc::EditRow r(cols.defs.size());
    Fault* fault = nullptr;
    Fault f{};
    for (const Bad& b : bad)
      if (b.row == i) f = b.fault, fault = &f;
    for (size_t k = 0; k < cols.defs.size(); ++k) {
      const DB_COLUMN_DEF& d = cols.defs[k];
      if (d.type == DB_CT_SHAPE) {
        const int64_t x = 100000 + (i * 37) % 1000, y = 100000 + (i * 53) % 1000;
        r[k] = vc::EditValue::of_bytes(fault && *fault == Fault::kAreaInPointColumn ? square_bytes(x, y, 5)
                                                                                      : vc::point_shape_bytes(x, y));
      } else if (d.type == DB_CT_STRING || d.type == DB_CT_NSTRING) {
        r[k] = vc::EditValue::of_text(fault && *fault == Fault::kTooLongText ? u"much too long a text"
                                                                              : u"r" + W(std::to_string(i)));
      } else {
        r[k] = vc::EditValue::of(fault && *fault == Fault::kDuplicateId ? i - 30 : i);
      }
    }
    return r;
  };
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The first row the DBMS refuses (a duplicate repeats the id 30 rows before it) and a
    // text of its error; none where the DBMS takes every faulty row.
    int32_t refused = 0;
    std::string error;
    for (const Bad& b : k.bad)
      if (refused == 0 && !(error = bed().batch_refusal_mark(b.fault, b.row - 30)).empty()) refused = b.row;
    // What stays after the user's commit, and whether the commit goes through.
    const int32_t batch = refusals.batch_rows;
    const int32_t left = refused == 0                     ? k.rows
                         : rules.late_failure_rolls_back ? k.left
                         : batch > 0                      ? (refused - 1) / batch * batch
                                                          : refused - 1;
    const bool committed = refused == 0 || !rules.late_failure_rolls_back || k.left > 0;
    const int32_t last = refused != 0 && rules.late_failure_rolls_back && k.on_way > 0 ? refused + k.on_way : left;
    // The same rows one at a time: the error the batched load must report.
    ASSERT_EQ("", as_editor1("TRUNCATE TABLE editor1.strict"));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {0}));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"strict", names, &cols)) << stream_error(c, created[0]);
    ASSERT_EQ("", narrow_text(10));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    int32_t single_failed = 0;
    for (int32_t i = 1; i <= k.rows && single_failed == 0; ++i)
      if (vc::stream_insert_row(c, created[0], cols.defs, make_row(cols, i, k.bad)) != 0) single_failed = i;
    ASSERT_EQ(refused, single_failed);
    const std::string single_error = stream_error(c, created[0]);
    if (refused != 0) {
      EXPECT_NE(std::string::npos, single_error.find(error)) << single_error;
    }
    (void)c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1});
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
    (void)c.call(SVR_REQ_TRANS_USER_ROLLBACK);
    ASSERT_EQ("", narrow_text(40));

    // Buffered, in batches.
    ASSERT_EQ("", as_editor1("TRUNCATE TABLE editor1.strict"));
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"strict", names, &cols)) << stream_error(c, stream);
    ASSERT_EQ("", narrow_text(10));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    std::vector<vc::EditRow> rows;
    int32_t rc = 0;
    for (int32_t i = 1; i <= k.rows && rc == 0; ++i) {
      rows.push_back(make_row(cols, i, k.bad));
      if (rows.size() == size_t(kClientBufferRows) && i < k.rows) {
        rc = vc::stream_insert_buffer(c, stream, cols.defs, rows);
        rows.clear();
      }
    }
    if (rc == 0) rc = vc::stream_flush(c, stream, true, cols.defs, rows);
    EXPECT_EQ(refused ? QO_DB_IO_ERROR : 0, rc);
    if (refused != 0) {
      EXPECT_EQ(single_error, stream_error(c, stream)) << "the error of the same rows sent one at a time";
    }
    EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
    EXPECT_EQ(committed ? 0 : QO_DB_IO_ERROR, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ(std::to_string(left) + "|" + std::to_string(last),
              as_editor1("SELECT count(*) || '|' || coalesce(max(objectid), 0) FROM editor1.strict"));
    ASSERT_EQ("", narrow_text(40));
    // The connection goes on: a new transaction writes and commits.
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"strict", names, &cols));
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, make_row(cols, 20000, {}))) << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ("1", as_editor1("SELECT count(*) FROM editor1.strict WHERE objectid = 20000"));
  }
  ASSERT_EQ(0, c.disconnect());
}

// Rows the server holds back for its next batch when the client ends the transaction or
// the stream without a flush: a commit sends them first (and a failing one is its
// answer), closing or freeing the stream sends them before the layer's extent is
// written, a rollback drops them for good. A failure the client has heard of takes the
// rows before it back only where the DBMS's rules take the transaction back.
TEST_F(VYR_ON_BED(BatchedInsert), HeldBackRowsAreNeitherLostNorRevived) {
  const vyr::testing::ServerTestBed::RefusedRowRules rules = bed().refused_row_rules();
  ASSERT_EQ("", rules.error);
  enum class End { kCommit, kCloseThenCommit, kFreeThenCommit, kRollback, kOtherInsertThenCommit };
  struct Case {
    const char* what;
    End end;
    int32_t bad;           // a held-back failing row, 0 for none
    int32_t end_code;      // what closing or freeing the stream answers
    int32_t commit_code;   // what the commit answers
    int32_t left;          // rows of the load in the table afterwards
    // Where only the failing statement is undone: what the commit answers and the rows
    // that stay once the client heard of the failure before it.
    int32_t kept_commit_code = commit_code, kept_left = left;
  };
  // 420 rows: 1-100 under savepoints, 101-400 in full batches, 401-420 held back.
  constexpr int32_t kRows = 420;
  const Case cases[] = {
      {"commit without a flush", End::kCommit, 0, 0, 0, kRows},
      {"close without a flush, then commit", End::kCloseThenCommit, 0, 0, 0, kRows},
      {"free without a flush, then commit", End::kFreeThenCommit, 0, 0, 0, kRows},
      {"rollback without a flush", End::kRollback, 0, 0, 0, 0},
      // The connection takes another statement while a batch is still answering.
      {"another stream inserts a row, then commit", End::kOtherInsertThenCommit, 0, 0, 0, kRows + 1},
      {"commit without a flush, a held-back row fails", End::kCommit, 410, 0, QO_DB_IO_ERROR, 0},
      {"free without a flush, a held-back row fails", End::kFreeThenCommit, 410, QO_DB_IO_ERROR, QO_DB_IO_ERROR, 0, 0,
       409},
  };
  make_layer("held", 8);
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t commit_code = rules.late_failure_rolls_back ? k.commit_code : k.kept_commit_code;
    const int32_t left = rules.late_failure_rolls_back ? k.left : k.kept_left;
    const std::vector<std::string> marks = bed().check_refusal_marks("editor1", "held", "descr", k.bad, "bad");
    ASSERT_FALSE(marks.empty());
    ASSERT_EQ("", as_editor1("TRUNCATE TABLE editor1.held"));
    ASSERT_EQ("", q("UPDATE vyr.vyr_layers SET minx = 0, miny = 0, maxx = 10, maxy = 10 WHERE layer_id = 8"));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"held", columns(), &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    ASSERT_EQ(0, send_without_flush(c, stream, cols, kRows, k.bad)) << stream_error(c, stream);
    switch (k.end) {
      case End::kCommit:
        EXPECT_EQ(commit_code, c.call(SVR_REQ_TRANS_USER_COMMIT));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
        break;
      case End::kCloseThenCommit:
        EXPECT_EQ(k.end_code, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
        EXPECT_EQ(commit_code, c.call(SVR_REQ_TRANS_USER_COMMIT));
        break;
      case End::kFreeThenCommit:
        EXPECT_EQ(k.end_code, c.call(SVR_REQ_STREAM_FREE, {stream}));
        if (k.end_code != 0) {
          EXPECT_NE(std::string::npos, connection_error(c).find(marks.front())) << connection_error(c);
        }
        EXPECT_EQ(commit_code, c.call(SVR_REQ_TRANS_USER_COMMIT));
        break;
      case End::kOtherInsertThenCommit: {
        int32_t other[5] = {};
        EXPECT_EQ(0, c.stream_create(other));
        vc::EditColumns other_cols;
        EXPECT_EQ(0, vc::stream_insert_table(c, other[0], u"held", columns(), &other_cols)) << stream_error(c, other[0]);
        EXPECT_EQ(0, vc::stream_insert_row(c, other[0], other_cols.defs, row(other_cols, 10000)))
            << stream_error(c, other[0]);
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {other[0], 1}));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {other[0]}));
        EXPECT_EQ(commit_code, c.call(SVR_REQ_TRANS_USER_COMMIT));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
        break;
      }
      case End::kRollback:
        EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_ROLLBACK));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
        EXPECT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
        break;
    }
    if (k.bad != 0 && k.end == End::kCommit) {
      // The commit's answer is the failing row's own error.
      const std::string error = connection_error(c);
      for (const std::string& mark : marks) EXPECT_NE(std::string::npos, error.find(mark)) << mark << " in " << error;
    }
    EXPECT_EQ(std::to_string(left) + "|" + std::to_string(left > kRows ? 10000 : left),
              as_editor1("SELECT count(*) || '|' || coalesce(max(objectid), 0) FROM editor1.held"));
    if (left >= kRows) {
      EXPECT_EQ("0 0 20 25", whole_extent(8)) << "the last, held-back row grew the extent";
    }
    // Nothing held back comes back later: a new transaction commits its own row alone.
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"held", columns(), &cols));
    ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, row(cols, 20000))) << stream_error(c, created[0]);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {created[0]}));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    EXPECT_EQ(std::to_string(left + 1), as_editor1("SELECT count(*) FROM editor1.held"));
  }
  ASSERT_EQ(0, c.disconnect());
}

// The automatic log file gets the id of every gathered row, whether a flush or the
// commit sends the rows.
TEST_F(VYR_ON_BED(BatchedInsert), GatheredRowsReachTheAutomaticLogFile) {
  struct Case {
    const char* what;
    bool flush;
    std::u16string log;
  };
  constexpr int32_t kRows = 420;
  const Case cases[] = {
      {"flushed", true, u"LOADED_FLUSHED"},
      {"sent by the commit", false, u"LOADED_COMMITTED"},
  };
  make_layer("logged", 9);
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ("", as_editor1("TRUNCATE TABLE editor1.logged"));
    DB_LOGFILE_INFO info{};
    std::copy(k.log.begin(), k.log.end(), info.name);
    const std::u16string table = u"editor1.logged";
    std::copy(table.begin(), table.end(), info.table_name);
    info.flags = DB_LOG_ROWID | DB_LOG_PERSISTENT;
    ASSERT_EQ(0, vc::log_create(c, &info));
    int32_t fd = 0;
    ASSERT_EQ(0, vc::log_open(c, k.log, 2, u"", 0, &fd));
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    const int32_t stream = created[0];
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"logged", columns(), &cols)) << stream_error(c, stream);
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    ASSERT_EQ(0, vc::stream_set_auto_log(c, stream, fd, 0));
    if (k.flush) {
      ASSERT_EQ(0, load(c, stream, cols, kRows)) << stream_error(c, stream);
    }
    else ASSERT_EQ(0, send_without_flush(c, stream, cols, kRows)) << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
    ASSERT_EQ(0, vc::log_close(c, fd));
    EXPECT_EQ(std::to_string(kRows), as_editor1("SELECT count(*) FROM editor1.logged"));
    ASSERT_EQ(0, vc::log_open(c, k.log, 0, u"", 0, &fd));
    std::vector<int64_t> ids, all;
    int32_t rc = 0;
    while ((rc = vc::log_get_id_list(c, fd, 1000, &ids)) == 0) all.insert(all.end(), ids.begin(), ids.end());
    EXPECT_EQ(QO_NO_MORE_ROWS, rc);
    all.insert(all.end(), ids.begin(), ids.end());
    ASSERT_EQ(0, vc::log_close(c, fd));
    std::sort(all.begin(), all.end());
    std::vector<int64_t> expected;
    for (int32_t i = 1; i <= kRows; ++i) expected.push_back(i);
    EXPECT_EQ(expected, all);
  }
  ASSERT_EQ(0, c.disconnect());
}

// The same rows through the batches of a buffered load in a user transaction and one at
// a time: ids, texts, bytes, shapes and the layer's extent read back the same.
TEST_F(VYR_ON_BED(BatchedInsert), BatchedRowsReadBackAsRowsSentOneAtATime) {
  constexpr int32_t kRows = 1234;
  make_layer("batched", 6);
  make_layer("single", 7);
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"batched", columns(), &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, load(c, stream, cols, kRows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));

  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"single", columns(), &cols)) << stream_error(c, stream);
  for (int32_t i = 1; i <= kRows; ++i)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, row(cols, i))) << i << " " << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  const std::string batched = table_rows("batched");
  EXPECT_EQ(std::to_string(kRows), as_editor1("SELECT count(*) FROM editor1.batched"));
  EXPECT_NE(std::string::npos, listed({.table = "editor1.batched", .columns = {"type(shape)"}, .user = "editor1"}).find("POLYGON"))
      << "areas are among the rows";
  EXPECT_EQ(0u, batched.rfind("1|row 1|0101|POINT", 0)) << batched.substr(0, 200);
  EXPECT_EQ(table_rows("single"), batched);
  EXPECT_EQ(layer_extent(7), layer_extent(6));
  ASSERT_EQ(0, c.disconnect());
}

// Rows buffered into a version's state go to the layer's adds table under that state,
// past the first hundred as before them; DEFAULT does not see them.
TEST_F(VYR_ON_BED(BatchedInsert), RowsInAStateGoToItsAddsTable) {
  constexpr int32_t kRows = 600;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  const int32_t reg = versioned_parcels(c, {u"a", u"b"});
  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_create(c, from_default(u"batch"), 1, &v));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_new_edit(c, v.state_id, &st));
  ASSERT_EQ(0, vc::version_change_state(c, v, st.state_id, true));
  const int64_t state = st.state_id;
  vc::state_free(&st);
  // The new edit state left a user transaction open: the rows go in it.
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, state, 0, 0));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"editor1.parcels", {u"objectid", u"descr", u"shape"}, &cols))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  std::vector<vc::EditRow> rows;
  for (int32_t i = 1; i <= kRows; ++i) {
    rows.push_back(row_of(cols, 100 + i, u"new", i % 10, i % 10));
    if (rows.size() == size_t(kClientBufferRows)) {
      ASSERT_EQ(0, vc::stream_insert_buffer(c, stream, cols.defs, rows)) << stream_error(c, stream);
      rows.clear();
    }
  }
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
  const std::string adds = "editor1.a" + std::to_string(reg);
  EXPECT_EQ(std::to_string(kRows) + "|101|" + std::to_string(100 + kRows),
            listed({.table = "(SELECT count(*) AS n, min(objectid) AS lo, max(objectid) AS hi FROM " + adds + ") t",
                    .columns = {"n", "lo", "hi"},
                    .column_sep = "|"}));
  EXPECT_EQ(std::to_string(state),
            listed({.table = "(SELECT DISTINCT vyr_state_id FROM " + adds + ") t", .columns = {"vyr_state_id"}}));
  EXPECT_EQ("2", q("SELECT count(*) FROM editor1.parcels")) << "the base table keeps DEFAULT's rows";
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = " + std::to_string(state) +
                   " AND registration_id = " + std::to_string(reg)));
  ASSERT_EQ(0, c.disconnect());
}

}  // namespace
