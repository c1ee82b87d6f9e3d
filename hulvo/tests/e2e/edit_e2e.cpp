// Stream edits end to end: libhulvopg.so against the test bed loads a layer through
// buffered inserts, updates rows by id, deletes by id list and by where clause, each
// result read from a second connection; a client lost in the middle of an insert leaves
// no lock, no session and no open transaction behind.
#include <algorithm>
#include <filesystem>
#include <optional>

#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/shape/feature.h>
#include <vyr/layer_record.h>
#include <vyr/shape/shape.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

constexpr int32_t kRows = 3000;
constexpr int32_t kRowsPerBuffer = 200;

class VYR_ON_BED(Edit) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Edit)() { need({"DB_stream_execute_insert_table", "DB_stream_execute_query", "DB_layer_calculate_envelope"}); }
  using VYR_ON_BED(Server)::start_as;


  // editor1's point layer "parcels" with engine row ids, its storage by DBTUNE keyword
  // `keyword`; plane 0..10 is system 100000..101000.
  void make_layer(int32_t shape_types = KX_TYPE_POINT_FLAG, const std::string& keyword = "") {
    ASSERT_EQ("", make_parcels_layer(shape_types, keyword));
  }
  using EditServer = UserServer;
  // The listener where the bed serves server processes.
  bool listen() { return listen_for(service_, &listener_); }
  void start_as(EditServer& s, const std::string& user) { start_for(s, user, service_); }
  void start_as(HostServer& s, const std::string& user) { start_for(s, user, service_); }
  // editor1's server on the layer of make_layer, with one stream.
  void editor1_on_layer(EditServer& a, Client* c, int32_t* stream, const std::string& keyword = "") {
    make_layer(KX_TYPE_POINT_FLAG, keyword);
    start_as(a, "editor1");
    *c = a.client();
    int32_t created[5] = {};
    ASSERT_EQ(0, c->stream_create(created));
    *stream = created[0];
  }
  std::string server_log(HostServer& s) { return read_file(s.home + "/vyr_" + s.instance + ".log"); }
  std::string server_log(EditServer& s) {
    if (s.in_process) return server_log(s.process);
    std::string out;
    for (const auto& f : std::filesystem::directory_iterator(s.thread.home))
      if (f.path().extension() == ".log") out += read_file(f.path().string());
    return out;
  }
  // The stream's extended error as the client reads it.
  static std::string stream_error(Client& c, int32_t stream) {
    vyr::client::XErr e;
    c.stream_ext_error_get(stream, &e);
    return std::to_string(e.code) + " " + std::to_string(e.dbms_code) + " " +
           std::string(e.message.begin(), e.message.end()) + " " + std::string(e.text.begin(), e.text.end());
  }

  // Row `i` of the load: its id, a text and a point at plane (i / 100, i / 100).
  static vc::EditRow load_row(int64_t id, int32_t i, const std::vector<DB_COLUMN_DEF>& defs) {
    vc::EditRow r(defs.size());
    for (size_t c = 0; c < defs.size(); ++c) {
      std::u16string name = defs[c].name;
      if (defs[c].type == DB_CT_SHAPE) r[c] = vc::EditValue::of_bytes(vc::point_shape_bytes(100000 + i, 100000 + i));
      else if (defs[c].type == DB_CT_STRING || defs[c].type == DB_CT_NSTRING)
        r[c] = vc::EditValue::of_text(u"row " + W(std::to_string(i)));
      else r[c] = vc::EditValue::of(id);
    }
    return r;
  }

  // Rows 0 .. count - 1 of load_row (ids from 1) through the stream's buffered insert,
  // kRowsPerBuffer a buffer; the stream closed after.
  void load_rows(Client& c, int32_t stream, int32_t count, const vc::EditColumns& cols, EditServer& a) {
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    std::vector<vc::EditRow> rows;
    for (int32_t i = 0; i < count; ++i) {
      rows.push_back(load_row(1 + i, i, cols.defs));
      if (rows.size() == size_t(kRowsPerBuffer) && i + 1 < count) {
        ASSERT_EQ(0, vc::stream_insert_buffer(c, stream, cols.defs, rows)) << server_log(a);
        rows.clear();
      }
    }
    ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << server_log(a);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  }

  std::string service_ = "e2eedit_" + std::to_string(getpid());
  std::optional<Listener> listener_;
};

VYR_CASE_NEEDS(Edit, GridIndexStatisticsOfALoadedLayerComeThroughTheServer, "DB_layer_sp_stats");
// A layer whose shapes the engine keeps with its own grid index: once loaded through a
// stream, its index statistics come through the server, every point in one cell.
TEST_F(VYR_ON_BED(Edit), GridIndexStatisticsOfALoadedLayerComeThroughTheServer) {
  if (!bed().made_layers_grid_indexed()) GTEST_SKIP() << "the bed's layers keep the DBMS's own index (its facts)";
  constexpr int32_t kLoaded = 300;
  ASSERT_TRUE(listen());
  EditServer a;
  Client c(nullptr);
  int32_t stream = 0;
  ASSERT_NO_FATAL_FAILURE(editor1_on_layer(a, &c, &stream, bed().grid_index_keyword()));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"descr", u"shape"}, &cols)) << server_log(a);
  ASSERT_NO_FATAL_FAILURE(load_rows(c, stream, kLoaded, cols, a));

  QO_SI_STATS si{};
  ASSERT_EQ(0, vc::layer_get_spatial_index_stats(c, u"parcels", u"shape", &si)) << server_log(a);
  vc::LayerRecord layer;
  ASSERT_EQ(0, vc::layer_get_info_by_name(c, u"parcels", u"shape", &layer));
  EXPECT_EQ(1 + (layer.layer.gsize2 != 0) + (layer.layer.gsize3 != 0), si.levels);
  const int64_t* first = si.level[0];
  EXPECT_EQ(kLoaded, first[0]) << "features counted";
  EXPECT_EQ(kLoaded, first[1]) << "index rows: a point meets one cell";
  EXPECT_EQ(kLoaded, first[2]) << "features of fewer than 5 cells";
  EXPECT_EQ(0, first[3]) << "features of 5 cells or more";
  EXPECT_EQ(kLoaded, first[12]) << "features of exactly one cell";
  // The points lie on a diagonal: each cell holds a run of them.
  EXPECT_GE(first[11], 1);
  EXPECT_LE(first[11], kLoaded);
  EXPECT_GE(first[10] * first[11], kLoaded) << "the fullest cell holds at least the mean";
  const std::u16string table(si.table), column(si.column);
  EXPECT_NE(std::u16string::npos, table.find(named(u"parcels"))) << std::string(table.begin(), table.end());
  EXPECT_EQ(named(u"shape"), column);
}

TEST_F(VYR_ON_BED(Edit), LoadUpdateAndDeleteAreSeenByASecondConnection) {
  ASSERT_TRUE(listen());
  make_layer();
  EditServer a;
  start_as(a, "editor1");
  Client c = a.client();
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];

  // The insert names no row-id column: the server appends it and the client fills it.
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"descr", u"shape"}, &cols)) << server_log(a);
  EXPECT_GT(cols.registration_id, 0);
  ASSERT_EQ(3u, cols.defs.size());
  EXPECT_EQ(DB_CT_INTEGER, cols.defs[2].type) << "the appended row-id column";
  const int64_t first = 1;
  ASSERT_NO_FATAL_FAILURE(load_rows(c, stream, kRows, cols, a));

  EXPECT_EQ(std::to_string(kRows), as_editor1("SELECT count(*) FROM editor1.parcels"));
  EXPECT_EQ(std::to_string(kRows), as_editor1("SELECT count(DISTINCT objectid) FROM editor1.parcels"));
  // Coordinates come back equal: system 100000 + i is plane i / 100.
  EXPECT_EQ("12.34 12.34 row 1234", listed({.table = "editor1.parcels",
                                             .columns = {"x(shape,2)", "y(shape,2)", "descr"},
                                             .where = "objectid = " + std::to_string(first + 1234),
                                             .user = "editor1"}));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels WHERE ST_X(shape) <> (objectid - " + std::to_string(first) +
                   ") / 100.0"));
  // Closing the insert stream grew the layer's extent to what was inserted.
  EXPECT_EQ(1, bed().count_rows("layers", "layer_id = 5 AND maxx >= 29.99 AND maxy >= 29.99"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks")) << "no automatic area lock stays";

  // Update by id: ten rows get a new text; their points stay.
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"parcels", {u"descr"}, &cols)) << server_log(a);
  ASSERT_EQ(2u, cols.defs.size()) << "the row-id column travels last";
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1)) << "closing the stream ended buffering";
  std::vector<vc::EditRow> updates;
  for (int32_t i = 0; i < 10; ++i) updates.push_back({vc::EditValue::of_text(u"moved"), vc::EditValue::of(first + 100 + i)});
  ASSERT_EQ(0, vc::stream_update_buffer(c, stream, cols.defs, updates)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, {})) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1.00,1.01,1.02,1.03,1.04,1.05,1.06,1.07,1.08,1.09",
            listed({.table = "editor1.parcels", .columns = {"x(shape,2)"}, .where = "descr = 'moved'",
                    .order = "objectid", .user = "editor1"}));

  // Update by condition, executed twice with new values; a condition that matches
  // nothing is answered as such.
  ASSERT_EQ(0, vc::stream_update_table(c, stream, u"parcels", {u"descr"}, u"objectid > 1990 AND objectid <= 1995", &cols))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_text(u"late")}))
      << stream_error(c, stream);
  EXPECT_EQ("5", as_editor1("SELECT count(*) FROM editor1.parcels WHERE descr = 'late'"));
  ASSERT_EQ(0, vc::stream_execute_update(c, stream, false, {}, cols.defs, {vc::EditValue::of_text(u"later")}))
      << stream_error(c, stream);
  EXPECT_EQ("0|5", as_editor1("SELECT count(*) FILTER (WHERE descr = 'late') || '|' || count(*) FILTER (WHERE descr = "
                              "'later') FROM editor1.parcels"));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vc::stream_update_table(c, stream, u"parcels", {u"descr"}, u"objectid > 5000", &cols));
  EXPECT_EQ(QO_NO_ROWS_UPDATED,
            vc::stream_execute_update(c, stream, true, {}, cols.defs, {vc::EditValue::of_text(u"none")}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  // One more row, unbuffered, outside the layer's extent.
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"objectid", u"descr", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                     {vc::EditValue::of(first + kRows), vc::EditValue::of_text(u"single"),
                                      vc::EditValue::of_bytes(vc::point_shape_bytes(104000, 104000))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("40.00", listed({.table = "editor1.parcels", .columns = {"x(shape,2)"}, .where = "descr = 'single'",
                             .user = "editor1"}));
  EXPECT_EQ(1, bed().count_rows("layers", "layer_id = 5 AND maxx >= 39.99"));
  ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"parcels", first + kRows)) << stream_error(c, stream);

  // Delete by id list, then by where clause.
  std::vector<int64_t> ids;
  for (int32_t i = 0; i < 100; ++i) ids.push_back(first + 1000 + i);
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"parcels", ids)) << server_log(a);
  EXPECT_EQ(std::to_string(kRows - 100), as_editor1("SELECT count(*) FROM editor1.parcels"));
  ASSERT_EQ(0, vc::stream_delete_where(c, stream, u"parcels", u"descr = 'moved'")) << server_log(a);
  EXPECT_EQ(std::to_string(kRows - 110), as_editor1("SELECT count(*) FROM editor1.parcels"));
  EXPECT_EQ(answer_of("delete by a condition that matches no row", QO_NO_ROWS_DELETED),
            vc::stream_delete_where(c, stream, u"parcels", u"descr = 'moved'"));
  EXPECT_EQ(QO_SQL_SYNTAX_ERROR, vc::stream_delete_where(c, stream, u"parcels", u"1 = 1; delete from parcels"));
  ASSERT_EQ(0, vc::stream_delete_row(c, stream, u"parcels", first)) << server_log(a);
  EXPECT_EQ(std::to_string(kRows - 111), as_editor1("SELECT count(*) FROM editor1.parcels"));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, a.end());
}

// A table without registration: inserted into as it is, updated and deleted by its key.
TEST_F(VYR_ON_BED(Edit), UnregisteredTableIsEditedByItsKey) {
  // A server process where the bed serves them, else a direct-connect thread: the
  // client's edits are the same.
  const bool process = bed().serves_server_processes();
  std::optional<Listener> listener;
  if (process) {
    listener.emplace(db_, service_);
    ASSERT_EQ(0, listener->rc());
  }
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.plain (code integer PRIMARY KEY, descr varchar(20), doc bytea)"));
  HostServer a;
  ThreadServer t;
  if (process) start_as(a, "editor1");
  else start_as(t, "editor1");
  Client c = process ? a.client() : Client(t.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"plain", {u"code", u"descr"}, &cols)) << server_log(a);
  EXPECT_EQ(-1, cols.registration_id);
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  std::vector<vc::EditRow> rows;
  for (int32_t i = 1; i <= 20; ++i) rows.push_back({vc::EditValue::of(i), vc::EditValue::of_text(u"p")});
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const auto codes = [](int32_t from, int32_t to) {
    std::string out;
    for (int32_t i = from; i <= to; ++i) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  };
  const auto listed_codes = [&](const std::string& where) {
    return listed({.table = "editor1.plain", .columns = {"code"}, .where = where, .order = "code", .user = "editor1"});
  };
  EXPECT_EQ(codes(1, 20), listed_codes(""));

  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"plain", {u"descr"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size()) << "the key column travels last";
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_update_buffer(c, stream, cols.defs,
                                        {{vc::EditValue::of_text(u"q"), vc::EditValue::of(3)},
                                         {vc::EditValue::of_text(u"q"), vc::EditValue::of(4)}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, {})) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("3,4", listed_codes("descr = 'q'"));

  // A long value one byte above BLOBMEM (1,000,000) passes through a temporary file.
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"plain", {u"code", u"doc"}, &cols)) << stream_error(c, stream);
  std::vector<uint8_t> doc(1000001, 0x5a);
  doc.back() = 0x01;
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(100), vc::EditValue::of_bytes(doc)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  std::string doc_hex;
  for (size_t i = 0; i + 1 < doc.size(); ++i) doc_hex += "5a";
  doc_hex += "01";
  // Every byte of the long value comes back (compared whole, shown by its start).
  const std::string doc_back =
      listed({.table = "editor1.plain", .columns = {"code", "hex(doc)"}, .where = "code = 100", .user = "editor1"});
  EXPECT_EQ(doc_hex.size() + 4, doc_back.size());
  EXPECT_TRUE(doc_back == "100 " + doc_hex) << doc_back.substr(0, 80);

  ASSERT_EQ(0, vc::stream_delete_where(c, stream, u"plain", u"code > 15")) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"plain", {1, 2})) << stream_error(c, stream);
  EXPECT_EQ(codes(3, 15), listed_codes(""));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, process ? a.wait_exit() : t.join());
}

// A lost client ends a server process with its own status.
VYR_CASE_NEEDS_PROCESS(Edit, ClientLostMidInsertLeavesNoLockNorTransaction);
TEST_F(VYR_ON_BED(Edit), ClientLostMidInsertLeavesNoLockNorTransaction) {
  Listener listener(db_, service_);
  ASSERT_EQ(0, listener.rc());
  make_layer();
  HostServer a;
  start_as(a, "editor1");
  Client c = a.client();
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"parcels", {u"objectid", u"descr", u"shape"}, &cols));
  ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, vc::stream_set_buffering(c, created[0], 1));
  std::vector<vc::EditRow> rows;
  for (int32_t i = 0; i < 50; ++i) rows.push_back(load_row(i + 1, i, cols.defs));
  ASSERT_EQ(0, vc::stream_insert_buffer(c, created[0], cols.defs, rows));
  // The next buffer never comes: the ready code is read and the client is gone.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_STREAM_ARRAY_INSERT));
  ASSERT_EQ(0, CH_write_long(c.channel(), created[0]));
  CH_flush(c.channel());
  int32_t ready = -1;
  ASSERT_EQ(0, CH_read_long(c.channel(), &ready));
  EXPECT_EQ(0, ready);
  pid_t server = a.pid;
  drop_client(a);
  EXPECT_EQ(2, a.wait_exit()) << "the lost-client status";
  EXPECT_EQ("0", server_sessions_after_wait(server));
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1.parcels")) << "the user transaction was rolled back";
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_layer_locks"));
}

// While one of the connection's streams inserts into the layer, neither the layer nor its
// table can be emptied or deleted; the stream's free lets the layer go.
TEST_F(VYR_ON_BED(Edit), ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed) {
  ASSERT_TRUE(listen());
  EditServer a;
  Client c(nullptr);
  int32_t stream = 0;
  ASSERT_NO_FATAL_FAILURE(editor1_on_layer(a, &c, &stream));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"objectid", u"descr", u"shape"}, &cols))
      << server_log(a);
  // The rows' ids as their owner reads them.
  const auto ids = [] {
    return listed({.table = "editor1.parcels", .columns = {"objectid"}, .order = "objectid", .user = "editor1"});
  };
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, load_row(i + 1, i, cols.defs))) << stream_error(c, stream);
  const struct {
    const char* name;
    int32_t (*call)(Client&);
  } refused[] = {
      {"layer truncate", [](Client& x) { return vc::layer_delete(x, u"parcels", u"shape", 0); }},
      {"layer delete", [](Client& x) { return vc::layer_delete(x, u"parcels", u"shape", 1); }},
      {"table truncate", [](Client& x) { return vc::table_delete(x, u"parcels", 0); }},
      {"table delete", [](Client& x) { return vc::table_delete(x, u"parcels", 1); }},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(QO_LAYER_INUSE, k.call(c));
    EXPECT_EQ("1,2,3", ids());
    EXPECT_EQ(1, bed().count_rows("layers", "layer_id = 5"));
  }
  // The stream still inserts after the refusals.
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, load_row(4, 3, cols.defs))) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
  EXPECT_EQ("1,2,3,4", ids());
  // Emptying a layer clears its shapes and keeps its rows.
  ASSERT_EQ(0, vc::layer_delete(c, u"parcels", u"shape", 0)) << server_log(a);
  EXPECT_EQ("1,2,3,4", ids());
  EXPECT_EQ("", listed({.table = "editor1.parcels", .columns = {"objectid"}, .where = "shape IS NOT NULL",
                        .user = "editor1"}));
  ASSERT_EQ(0, vc::layer_delete(c, u"parcels", u"shape", 1)) << server_log(a);
  EXPECT_EQ(0, bed().count_rows("layers", "layer_id = 5"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, a.end());
}

// An execute of an update or a delete that nothing was prepared for is refused after the
// whole request was read: the requests after it are served as sent.
TEST_F(VYR_ON_BED(Edit), ExecuteWithNothingPreparedLeavesTheChannelInStep) {
  ASSERT_TRUE(listen());
  EditServer a;
  Client c(nullptr);
  int32_t stream = 0;
  ASSERT_NO_FATAL_FAILURE(editor1_on_layer(a, &c, &stream));
  EXPECT_EQ(QO_NOT_SET_UP, vc::stream_execute_delete(c, stream, true, {3, 4}));
  EXPECT_EQ(QO_NOT_SET_UP, vc::stream_execute_update(c, stream, true, {7}, {}, {}));
  // On an inserting stream the client sends the insert's row with the update.
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"objectid", u"descr", u"shape"}, &cols))
      << server_log(a);
  EXPECT_EQ(QO_NOT_SET_UP, vc::stream_execute_update(c, stream, true, {7}, cols.defs, load_row(9, 9, cols.defs)));
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, load_row(1, 1, cols.defs))) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1|row 1", listed({.table = "editor1.parcels", .columns = {"objectid", "descr"}, .column_sep = "|",
                                .user = "editor1"}));
  ASSERT_EQ(0, vc::stream_delete_where(c, stream, u"parcels", u"objectid = 1")) << stream_error(c, stream);
  EXPECT_EQ("", listed({.table = "editor1.parcels", .columns = {"objectid"}, .user = "editor1"})) << "no row is left";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, a.end());
}

// A line of `n` vertices zigzagging from plane (0, 0): its transfer form.
std::vector<uint8_t> zigzag_line_bytes(int32_t n) {
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  std::vector<uint8_t> out;
  if (MUB_comp_feature_alloc(&f, n, 0, 1) != 0) return out;
  f.entity = KX_SHAPE_SIMPLE_LINE;
  f.numofpts = n;
  f.numparts = f.numsubparts = 1;
  f.part_offsets[0] = f.subpart_offsets[0] = 0;
  f.part_offsets[1] = 1, f.subpart_offsets[1] = n;  // parts count subparts, subparts points
  for (int32_t i = 0; i < n; ++i) f.pts[2 * i] = 100000 + i / 2, f.pts[2 * i + 1] = 100000 + (i % 2) * 700 + i % 97;
  int32_t rc = MUB_feature_compress(&f, 0);
  if (rc == 0) out.assign(f.data, f.data + f.data_size);
  else ADD_FAILURE() << "compress: " << rc;
  MUB_comp_feature_free(&f);
  return out;
}

// A row too large for any stream buffer travels out of band both ways: a buffered load
// carries it between buffered rows, and a query answers it beside its buffers.
TEST_F(VYR_ON_BED(Edit), ARowOverOneBufferTravelsOutOfBand) {
  ASSERT_TRUE(listen());
  make_layer(KX_TYPE_POINT_FLAG | KX_TYPE_SIMPLE_LINE_FLAG);
  EditServer a;
  start_as(a, "editor1");
  Client c = a.client();
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"objectid", u"descr", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  const std::vector<uint8_t> line = zigzag_line_bytes(30000);
  ASSERT_GT(line.size(), size_t(65536)) << "the line outgrows a buffer";
  // Ids 1-3 and 5-7 are points; 4 the line, and 8 the line again as the last row.
  std::vector<vc::EditRow> rows;
  for (int32_t i = 0; i < 7; ++i) rows.push_back(load_row(i + 1, i, cols.defs));
  rows[3][2] = vc::EditValue::of_bytes(line);
  std::vector<vc::EditRow> last = {load_row(8, 8, cols.defs)};
  last[0][2] = vc::EditValue::of_bytes(line);
  ASSERT_EQ(0, vc::stream_insert_buffer(c, stream, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, last)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1:POINT:1,2:POINT:1,3:POINT:1,4:LINESTRING:30000,5:POINT:1,6:POINT:1,7:POINT:1,8:LINESTRING:30000",
            listed({.table = "editor1.parcels",
                    .columns = {"objectid", "type(shape)", "points(shape)"},
                    .order = "objectid",
                    .column_sep = ":",
                    .user = "editor1"}));

  // Read back through buffers: the lines come out of band, whole.
  const VYRWCHAR* tables[] = {u"parcels"};
  const VYRWCHAR* columns[] = {u"objectid", u"shape"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info));
  ASSERT_EQ(0, vc::stream_execute(c, stream));
  BufferedRows r(c, info.defs);
  std::string in_buffers, out_of_band;
  for (int guard = 0; guard < 100; ++guard) {
    vc::FetchedBuffer f;
    ASSERT_EQ(0, r.fetch(c, stream, &f));
    ASSERT_EQ(0, f.error);
    while (r.next_row()) in_buffers += std::to_string(*static_cast<int32_t*>(r.values[0])) + " ";
    if (f.out_of_band) {
      const auto* shape = static_cast<const COMPRESSED_FEATURE*>(r.oob.values[1]);
      COMPRESSED_FEATURE copy;
      std::memset(&copy, 0, sizeof copy);
      ASSERT_EQ(0, MUB_comp_feature_alloc_by_size(&copy, 0, shape->data_size));
      std::memcpy(copy.data, shape->data, size_t(shape->data_size));
      copy.data_size = shape->data_size;
      const int32_t rc = MUB_feature_uncompress(0, &copy, nullptr);
      out_of_band += std::to_string(*static_cast<int32_t*>(r.oob.values[0])) + ":" +
                     std::to_string(rc == 0 ? copy.numofpts : rc) + " ";
      MUB_comp_feature_free(&copy);
    }
    if (f.last) break;
  }
  EXPECT_EQ("1 2 3 5 6 7 ", in_buffers);
  EXPECT_EQ("4:30000 8:30000 ", out_of_band) << "the lines, whole";
}

// A faulty shape fails its buffer, and the extended error names its row.
TEST_F(VYR_ON_BED(Edit), AFaultyShapeIsNamedByItsRowInTheBuffer) {
  ASSERT_TRUE(listen());
  make_layer();
  EditServer a;
  start_as(a, "editor1");
  Client c = a.client();
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"objectid", u"descr", u"shape"}, &cols));
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  std::vector<vc::EditRow> rows;
  for (int32_t i = 0; i < 5; ++i) rows.push_back(load_row(i + 1, i, cols.defs));
  std::vector<uint8_t> broken = vc::point_shape_bytes(100003, 100003);
  broken.resize(broken.size() - 2);  // cut inside its point
  rows[2][2] = vc::EditValue::of_bytes(broken);
  ASSERT_EQ(0, vc::stream_insert_buffer(c, stream, cols.defs, rows)) << "the ready code";
  EXPECT_EQ(QO_INVALID_SHAPE, vc::stream_flush(c, stream, true, cols.defs, {}));
  vc::XErr e;
  EXPECT_EQ(QO_INVALID_SHAPE, c.stream_ext_error_get(stream, &e)) << "the request answers the stored code";
  EXPECT_EQ(QO_INVALID_SHAPE, e.code);
  EXPECT_EQ("row 3 of the buffer: invalid shape", std::string(e.message.begin(), e.message.end()));
}

TEST_F(VYR_ON_BED(Edit), BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking) {
  ASSERT_EQ("", bed().set_server_parameter("LAYERAUTOLOCKING", "1"));
  ASSERT_EQ("1", bed().server_parameter("LAYERAUTOLOCKING"));
  ASSERT_TRUE(listen());
  make_layer();
  EditServer a, b;
  start_as(a, admin());
  start_as(b, "editor1");
  Client holder = a.client(), loader = b.client();
  // The administrator holds plane (0, 0)..(5, 5) of editor1's layer.
  const double held[4] = {0, 0, 5, 5};
  ASSERT_EQ(0, holder.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"editor1.parcels", u"shape", 1, held));
  int32_t created[5] = {};
  ASSERT_EQ(0, loader.stream_create(created));
  const int32_t stream = created[0];
  // `count` rows from load row `first` on (plane first / 100) with ids from `id_base` + 1,
  // in buffers of kRowsPerBuffer, then the flush; the row at `held_at` (1-based, 0 none)
  // lies in the held area. In a user transaction the rows past the statement's first
  // hundred are gathered for a batch before the database sees them.
  auto load = [&](int32_t first, int32_t id_base, int32_t count, int32_t held_at, bool user_trans) -> int32_t {
    vc::EditColumns cols;
    if (user_trans) {
      if (int32_t rc = loader.call(SVR_REQ_TRANS_USER_START)) return rc;
    }
    if (int32_t rc = vc::stream_insert_table(loader, stream, u"parcels", {u"descr", u"shape"}, &cols)) return rc;
    if (int32_t rc = vc::stream_set_buffering(loader, stream, 1)) return rc;
    std::vector<vc::EditRow> rows;
    int32_t rc = 0;
    for (int32_t n = 1; n <= count && rc == 0; ++n) {
      const int32_t i = first + n - 1;
      rows.push_back(load_row(id_base + n, n == held_at ? 250 : i, cols.defs));
      if (rows.size() == size_t(kRowsPerBuffer) && n < count) {
        rc = vc::stream_insert_buffer(loader, stream, cols.defs, rows);
        rows.clear();
      }
    }
    if (rc == 0) rc = vc::stream_flush(loader, stream, true, cols.defs, rows);
    loader.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    // The refused row stops the load; the user keeps the rows before it, as when they
    // come one at a time.
    if (user_trans) {
      if (int32_t commit = loader.call(SVR_REQ_TRANS_USER_COMMIT)) return commit;
    }
    return rc;
  };
  // The table's rows as "<count>", or "<count>|<highest id>".
  const auto rows_of_parcels = [&](bool highest) {
    const std::string ids =
        listed({.table = "editor1.parcels", .columns = {"objectid"}, .order = "objectid", .user = "editor1"});
    if (ids.rfind("ERROR", 0) == 0) return ids;
    const size_t n = ids.empty() ? 0 : 1 + size_t(std::count(ids.begin(), ids.end(), ','));
    return std::to_string(n) + (highest ? "|" + ids.substr(ids.rfind(',') + 1) : "");
  };
  struct Case {
    const char* name;
    int32_t first, id_base, count, held_at;
    bool user_trans;
    int32_t rc;
    const char* rows_after;
  };
  const Case cases[] = {
      {"inside the held area", 100, 100, 10, 0, false, QO_LOCK_CONFLICT, "0"},
      {"across its edge", 495, 495, 10, 0, false, QO_LOCK_CONFLICT, "0"},
      {"outside it", 600, 600, 10, 0, false, 0, "10"},
      {"the 150th row of a transaction's load, gathered for a batch", 550, 1000, 300, 150, true, QO_LOCK_CONFLICT,
       "159|1149"},
      {"the 201st row, the first of the next batch and client buffer", 550, 2000, 400, 201, true, QO_LOCK_CONFLICT,
       "359|2200"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.rc, load(k.first, k.id_base, k.count, k.held_at, k.user_trans)) << server_log(b);
    EXPECT_EQ(k.rows_after, rows_of_parcels(k.user_trans));
    EXPECT_EQ(0, bed().count_rows("layer_locks", "autolock = 'Y'")) << "no automatic lock stays";
  }
  // Once the area is free, the same rows go in.
  ASSERT_EQ(0, holder.layer_lock_delete(u"editor1.parcels", u"shape"));
  EXPECT_EQ(0, load(100, 100, 10, 0, false)) << server_log(b);
  EXPECT_EQ("369", rows_of_parcels(false));
  EXPECT_EQ(0, bed().count_rows("layer_locks"));
}


// An update by id locks the row's stored shape and its new one, both in system units:
// moving a row beside another user's held area goes on, moving one into it or out of it
// is refused, and the refused row keeps its shape.
TEST_F(VYR_ON_BED(Edit), UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea) {
  ASSERT_EQ("", bed().set_server_parameter("LAYERAUTOLOCKING", "1"));
  ASSERT_TRUE(listen());
  make_layer();
  EditServer a, b;
  start_as(a, admin());
  start_as(b, "editor1");
  Client holder = a.client(), editor = b.client();
  int32_t created[5] = {};
  ASSERT_EQ(0, editor.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(editor, stream, u"parcels", {u"descr", u"shape"}, &cols)) << server_log(b);
  // Row 1 at plane (6, 6), row 2 at plane (2, 2).
  ASSERT_EQ(0, vc::stream_insert_row(editor, stream, cols.defs, load_row(1, 600, cols.defs))) << stream_error(editor, stream);
  ASSERT_EQ(0, vc::stream_insert_row(editor, stream, cols.defs, load_row(2, 200, cols.defs))) << stream_error(editor, stream);
  ASSERT_EQ(0, editor.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const double held[4] = {0, 0, 5, 5};
  ASSERT_EQ(0, holder.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"editor1.parcels", u"shape", 1, held));
  struct Case {
    const char* name;
    int64_t id;
    int32_t to;  // the new point at plane (to / 100, to / 100)
    int32_t rc;
    const char* x_after;
  };
  const Case cases[] = {
      {"beside the held area", 1, 700, 0, "7.00"},
      {"into the held area", 1, 300, QO_LOCK_CONFLICT, "7.00"},
      {"out of the held area", 2, 800, QO_LOCK_CONFLICT, "2.00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, vc::stream_set_row_by_id(editor, stream, u"parcels", {u"shape"}, &cols)) << server_log(b);
    ASSERT_EQ(2u, cols.defs.size());
    ASSERT_EQ(0, vc::stream_set_buffering(editor, stream, 1));
    const vc::EditRow row = {vc::EditValue::of_bytes(vc::point_shape_bytes(100000 + k.to, 100000 + k.to)),
                             vc::EditValue::of(k.id)};
    int32_t rc = vc::stream_update_buffer(editor, stream, cols.defs, {row});
    if (rc == 0) rc = vc::stream_flush(editor, stream, true, cols.defs, {});
    EXPECT_EQ(k.rc, rc) << stream_error(editor, stream);
    editor.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
    EXPECT_EQ(k.x_after, listed({.table = "editor1.parcels", .columns = {"x(shape,2)"},
                                 .where = "objectid = " + std::to_string(k.id), .user = "editor1"}));
    EXPECT_EQ(0, bed().count_rows("layer_locks", "autolock = 'Y'")) << "no automatic lock stays";
  }
}

}  // namespace
