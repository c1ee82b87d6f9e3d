// The main road of a client through a light build's server, on the bed's model of the
// DBMS: connect, a table with a shape column made (a light build has no layers), rows
// loaded through buffers, a spatial query, reads, versions (which no light build serves),
// a save of a user transaction, disconnect. What the server bound is read back from the
// model's rows, shapes as coordinates; every stage also plays one refusal through the
// server and the session goes on. A build's road file includes this after
// server_e2e_fixture.h, with VYR_LIGHT_ROAD_TRAITS naming its traits (below).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/shape_records.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "vyr/light/testing/scripted_server_bed.h"
#include "vyr/light/testing/shapes.h"

namespace lightroad {

namespace vc = vyr::client;

// The statements the server sends the DBMS at each stage of the road and the values they
// bind, as Sent::take() shows them.
struct RoadSent {
  const char* connect;
  const char* table;
  const char* prepare;
  const char* load;
  const char* query;
  const char* reads;
  const char* save;
  const char* disconnect;
};

// What a build's road differs in.
struct RoadTraits {
  int32_t spatial_kind;       // the shape column's kind in the spatial-filter text
  bool search_as_text;        // the search shape is bound as WKT (else WKB)
  bool reduced_server;        // versions answer -210 (the reduced server build)
  int32_t table_exists_code;  // a table made twice
  int32_t refused_row_code;   // a row the DBMS refuses (no key): its SQLSTATE 23000 is the
                              // DBMS's own error (-51) where the build maps it to none
  const char* point_kind;     // what the DBMS keeps of a client's point: "POINT", "MULTIPOINT"
  bool units_before_insert;   // the insert stream is told the column's own reference before
                              // its set-up: the build writes the SRID the set-up finds into
                              // the INSERT's text, and a reference named later is only kept
};

inline lighttest::ScriptedLightServerBed& light_bed() {
  return dynamic_cast<lighttest::ScriptedLightServerBed&>(bed());
}

inline vc::ColumnMetadata road_column(const char16_t* name, int32_t type, int32_t size, bool nullable) {
  vc::ColumnMetadata c;
  std::u16string n(name);
  n.copy(c.record.name, n.size());
  c.record.column_type = type;
  c.record.size = size;
  c.record.nullable = nullable ? 1 : 0;
  return c;
}

// A point's transfer form at plane coordinates x, y in a reference's units.
inline std::vector<uint8_t> point_at(const KxCoordRef& r, double x, double y) {
  return vc::point_shape_bytes(int64_t((x - r.falsex) * r.xyunits + 0.5), int64_t((y - r.falsey) * r.xyunits + 0.5));
}

// A point's OGC WKB, little-endian.
inline std::vector<uint8_t> wkb_point(double x, double y) {
  std::vector<uint8_t> out = {1, 1, 0, 0, 0};
  for (double d : {x, y}) {
    uint8_t bytes[sizeof d];
    std::memcpy(bytes, &d, sizeof d);
    out.insert(out.end(), bytes, bytes + sizeof d);
  }
  return out;
}

// Request 309: the reference of a stream's shape column, as the client names it.
inline int32_t stream_set_coordref(Client& c, int32_t stream, int16_t column, KxCoordRef* ref) {
  VYR_CHANNEL* ch = c.channel();
  MUB_prepare_coordsys_for_transmission(ref);
  int32_t rc = 0;
  if (CH_write_command(ch, SVR_REQ_STREAM_SET_COORDREF) || CH_write_long(ch, stream) || CH_write_short(ch, column) ||
      CH_write_coordref(ch, ref) || CH_flush(ch) || CH_read_long(ch, &rc))
    return QO_NET_FAILURE;
  return rc;
}

// A shape's transfer form from a buffer, as WKT in plane units of a reference.
inline std::string shape_text(const void* bytes, int32_t length, KxCoordRef* ref) {
  COMPRESSED_FEATURE copy;
  std::memset(&copy, 0, sizeof copy);
  if (length <= 0 || MUB_comp_feature_alloc_by_size(&copy, 0, length) != 0) return "alloc";
  std::memcpy(copy.data, bytes, size_t(length));
  copy.data_size = length;
  std::string out;
  if (int32_t rc = MUB_feature_uncompress(0, &copy, nullptr); rc != 0) {
    out = "uncompress " + std::to_string(rc);
  } else {
    copy.coordref = ref;
    std::vector<char> text(4096);
    const int32_t rc2 = KxShapeToText(&copy, KX_TEXT_OGC, int32_t(text.size() - 1), text.data());
    out = rc2 == 0 ? text.data() : "text " + std::to_string(rc2);
  }
  copy.coordref = nullptr;
  MUB_comp_feature_free(&copy);
  return out;
}

// "id:name:WKT" of every row of an executed query of three columns (id, name, shape),
// the shapes in the units of the shape column's reference.
inline std::string fetched_shapes(Client& c, int32_t stream, const vc::ColumnInfo& info, KxCoordRef ref) {
  std::string out;
  BufferedRows r(c, info.defs);
  for (int guard = 0; guard < 100; ++guard) {
    vc::FetchedBuffer f;
    if (int32_t rc = r.fetch(c, stream, &f); rc != 0 || f.error) return out + " fetch " + std::to_string(rc ? rc : f.error);
    while (r.next_row()) {
      const std::u16string name(static_cast<const VYRWCHAR*>(r.values[1]));
      out += (out.empty() ? "" : ",") + std::to_string(*static_cast<int32_t*>(r.values[0])) + ":" +
             std::string(name.begin(), name.end()) + ":" +
             (r.ind[2] == SB_IND_VALUE ? shape_text(r.values[2], r.lengths[2], &ref) : "-");
    }
    if (f.last) break;
  }
  return out;
}

// What the server sent the DBMS since the last look: the statement texts, one a line,
// then the values each execution bound (bytes as \xHH).
class Sent {
 public:
  explicit Sent(vyr::odbc::ScriptedOdbc& odbc) : odbc_(odbc) {}
  // A value the test made itself, shown by its name wherever it is bound.
  void name(std::vector<uint8_t> bytes, std::string label) {
    names_.emplace_back(std::string(bytes.begin(), bytes.end()), "<" + label + ">");
  }
  // The bytes of a value in the shown form: a name, or text with \xHH escapes.
  std::string bytes_of(const std::string& shown) const {
    for (const auto& [bytes, label] : names_)
      if (label == shown) return bytes;
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
        out += char(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        out += shown[i];
      }
    }
    return out;
  }
  std::string take() {
    const std::string statements = odbc_.statements(), params = odbc_.params_log();
    std::string out = statements.substr(std::min(statements_, statements.size())) + "binds:\n";
    std::string bound = params.substr(std::min(params_, params.size()));
    for (const auto& [bytes, label] : names_)
      for (size_t at = 0; (at = bound.find(bytes, at)) != std::string::npos; at += label.size())
        bound.replace(at, bytes.size(), label);
    for (unsigned char ch : bound) {
      if (ch == '\n' || (ch >= 0x20 && ch < 0x7f && ch != '\\')) {
        out += char(ch);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", ch);
        out += hex;
      }
    }
    statements_ = statements.size();
    params_ = params.size();
    return out;
  }

 private:
  vyr::odbc::ScriptedOdbc& odbc_;
  size_t statements_ = 0, params_ = 0;
  std::vector<std::pair<std::string, std::string>> names_;
};

// A refusal of the DBMS played at one stage of the road: the statement it refuses, the
// values that statement binds (in the form Sent::take() shows them) and the diagnostic.
struct StageFault {
  const char* stage;  // "table": at execute; "load": the first row's execute; "query": at
                      // prepare; "save": the commit's switch of autocommit (no statement)
  const char* sql;
  std::vector<std::string> binds;
  const char* sqlstate;
  int native;
  int32_t code;  // what the client gets; a refused row of a buffer comes back as the
                 // stream keeps it, the DBMS's error (-51) with the DBMS's own diagnostic
};

// The stage's statements and values as the build pins them (all of them, in order).
inline void expect_sent(const char* stage, const std::string& pinned, Sent& sent) {
  const std::string got = sent.take();
  EXPECT_EQ(pinned, got) << "what the server sent at the stage " << stage;
}

}  // namespace lightroad

namespace {

// What the build's server sends at each stage, and the refusals it is played: its road
// file defines them after this header.
const lightroad::RoadSent& road_sent();
const std::vector<lightroad::StageFault>& road_faults();

class VYR_ON_BED(MainRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(MainRoad)() {
    need({"DB_dbms_table_create_with_metadata", "DB_stream_init_insert_noreg_table", "DB_stream_init_array_insert",
          "DB_stream_execute_insert_table", "DB_connection_get_spatial_filter_sql", "DB_stream_prepare_sql",
          "DB_stream_describe_sql", "DB_stream_execute_query", "DB_stream_fetch_row"});
  }
  static constexpr lightroad::RoadTraits traits = VYR_LIGHT_ROAD_TRAITS;
};

TEST_F(VYR_ON_BED(MainRoad), ConnectTableBufferedLoadSpatialQueryReadsSaveAndDisconnect) {
  namespace vc = vyr::client;
  using lightroad::light_bed;
  // Connect.
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  lightroad::Sent sent(light_bed().odbc());
  lightroad::expect_sent("connect", road_sent().connect, sent);

  // A table with a key and a shape column of 4326.
  lighttest::Ref ref(lighttest::wkt_of(4326).c_str());
  ASSERT_EQ(0, KxCoordRefSetByDescription(ref.ref, nullptr));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
  const std::vector<vc::ColumnMetadata> columns = {lightroad::road_column(u"ID", DB_CT_INTEGER, 0, false),
                                                   lightroad::road_column(u"NAME", DB_CT_STRING, 32, true),
                                                   lightroad::road_column(u"SHAPE", DB_CT_SHAPE, 0, true)};
  ASSERT_EQ(0, vc::table_create_with_metadata(c, u"parcels", columns, u"", {u"ID"}, ref.ref));
  EXPECT_EQ(0, bed().count_rows("editor1.parcels")) << "the table is made, empty";
  EXPECT_EQ(traits.table_exists_code, vc::table_create_with_metadata(c, u"parcels", columns, u"", {u"ID"}, ref.ref));
  lightroad::expect_sent("table", road_sent().table, sent);

  // The spatial query, prepared on the empty table: the box (0 0, 10 10).
  std::u16string filter;
  ASSERT_EQ(0, vc::spatial_filter_sql_get(c, u"shape", traits.spatial_kind, 2, u"", &filter));
  const std::u16string sql = u"SELECT id, name, shape FROM editor1.parcels WHERE " + filter + u" ORDER BY id";
  const std::string box = "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))";
  std::vector<uint8_t> wkb;
  {
    KxShape b = nullptr;
    ASSERT_EQ(0, KxShapeCreate(ref.ref, &b));
    std::unique_ptr<COMPRESSED_FEATURE, void (*)(KxShape)> owned(b, KxShapeFree);
    ASSERT_EQ(0, KxShapeFromText(KX_TEXT_OGC, box.c_str(), nullptr, b));
    int32_t size = 0;
    ASSERT_EQ(0, KxShapeGetWkbSize(b, &size));
    wkb.resize(size_t(size));
    ASSERT_EQ(0, KxShapeToWkb(b, size, &size, wkb.data()));
  }
  sent.name(wkb, "box");
  for (auto [x, y] : {std::pair{2, 3}, {5, 5}, {40, 40}, {1, 1}, {6, 7}})
    sent.name(lightroad::wkb_point(x, y), "wkb POINT (" + std::to_string(x) + " " + std::to_string(y) + ")");
  std::u16string box_text(box.begin(), box.end());
  DB_BLOB_VALUE blob{int32_t(wkb.size()), int32_t(wkb.size()), wkb.data()};
  int32_t srid = 4326;
  std::vector<DB_INPUT_DESC> descs = {{traits.search_as_text ? DB_CT_STRING : DB_CT_BLOB,
                                       int32_t(traits.search_as_text ? box_text.size() : wkb.size())},
                                      {DB_CT_INTEGER, 4}};
  std::vector<DB_PARAM_VALUE> values = {
      {traits.search_as_text ? static_cast<void*>(box_text.data()) : static_cast<void*>(&blob), DB_IND_VALUE},
      {&srid, DB_IND_VALUE}};
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t query = created[0];
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_prepare_sql(c, query, sql, descs, &info)) << stream_error(c, query);
  ASSERT_EQ(3u, info.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, info.defs[2].type);
  lightroad::expect_sent("prepare", road_sent().prepare, sent);
  // The shapes' units: a column of 4326 takes the system's default origins and units; the
  // client names them to each insert stream (a build may not read the column's own).
  KxCoordRef* units_ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&units_ref));
  std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> units_owned(units_ref, [](KxCoordRef* r) {
    r->description = nullptr;
    KxCoordRefFree(r);
  });
  std::vector<char> units_text;
  ASSERT_EQ(0, geographic_coordref(units_ref, &units_text));
  units_ref->srid = 4326;
  // A build that reads the SRID at the insert's set-up finds it from the reference named
  // then: the column's own, as the table was made with it (its plane units are the same).
  KxCoordRef* insert_ref = traits.units_before_insert ? ref.ref : units_ref;
  const KxCoordRef& units = *insert_ref;

  // Rows through buffers, their shapes points in the column's units.
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  if (traits.units_before_insert) {
    ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
  }
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"id", u"name", u"shape"}, &cols))
      << stream_error(c, stream);
  ASSERT_EQ(3u, cols.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, cols.defs[2].type);
  if (!traits.units_before_insert) {
    ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
  }
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  auto row = [&](int32_t id, const char16_t* name, double x, double y) {
    return vc::EditRow{vc::EditValue::of(id), vc::EditValue::of_text(name),
                       vc::EditValue::of_bytes(lightroad::point_at(units, x, y))};
  };
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs,
                                {row(1, u"mill", 2, 3), row(2, u"ford", 5, 5), row(3, u"hill", 40, 40)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1})) << stream_error(c, stream);
  EXPECT_EQ(3, bed().count_rows("editor1.parcels"));
  const std::string p = traits.point_kind;
  EXPECT_EQ("1|mill|" + p + " (2 3)|2|ford|" + p + " (5 5)|3|hill|" + p + " (40 40)",
            bed().admin_sql("SELECT group_concat(id || '|' || name || '|' || ST_AsText(shape), '|') FROM "
                            "(SELECT * FROM editor1.parcels ORDER BY id)"))
      << "the values and shapes the server bound";
  // A row without its key: the DBMS's refusal comes back, the rows before stay.
  if (traits.units_before_insert) {
    ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
  }
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"id", u"name", u"shape"}, &cols));
  if (!traits.units_before_insert) {
    ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
  }
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  vc::EditRow keyless = row(4, u"again", 1, 1);
  keyless[0] = vc::EditValue::null_value();
  EXPECT_EQ(traits.refused_row_code, vc::stream_flush(c, stream, true, cols.defs, {keyless}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ(3, bed().count_rows("editor1.parcels"));
  lightroad::expect_sent("load", road_sent().load, sent);

  // The query runs: the first two meet the box, with their coordinates.
  ASSERT_EQ(0, vc::stream_set_srid_filter(c, query, 4326));
  MUB_ROW params{};
  params.param_count = int16_t(descs.size());
  params.params = descs.data();
  params.param_values = values.data();
  ASSERT_EQ(0, vc::stream_execute(c, query, &params)) << stream_error(c, query);
  // The shapes come in the reference the server names for the column.
  vc::ReceivedRef fetched_ref;
  ASSERT_EQ(0, vc::stream_get_coordref(c, query, 2, &fetched_ref));
  EXPECT_EQ("1:mill:POINT (2 3),2:ford:POINT (5 5)", lightroad::fetched_shapes(c, query, info, fetched_ref.ref));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 0}));
  // A column the table does not have: the DBMS's refusal, the session goes on.
  EXPECT_EQ(QO_COLUMN_NOEXIST, vc::stream_prepare_sql(c, query, u"SELECT id, nosuch FROM editor1.parcels", {}, &info));
  lightroad::expect_sent("query", road_sent().query, sent);

  // Reads: the rows as they are, a table that is not there refused.
  vc::ColumnInfo plain;
  ASSERT_EQ(0, vc::stream_prepare_sql(c, query, u"SELECT id, name FROM editor1.parcels ORDER BY id", {}, &plain))
      << stream_error(c, query);
  MUB_ROW none{};
  ASSERT_EQ(0, vc::stream_execute(c, query, &none)) << stream_error(c, query);
  EXPECT_EQ("1:mill,2:ford,3:hill", fetched_id_texts(c, query, plain));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 0}));
  EXPECT_EQ(QO_TABLE_NOEXIST, vc::stream_prepare_sql(c, query, u"SELECT id FROM editor1.nosuch", {}, &plain));
  lightroad::expect_sent("reads", road_sent().reads, sent);
  // Versions: the reduced server answers from its one built-in DEFAULT and refuses the
  // rest itself; the other builds pass on the back-end's refusal. Neither asks the DBMS,
  // and the session goes on.
  {
    DB_VERSION_INFO v{}, made{};
    if (traits.reduced_server) {
      ASSERT_EQ(0, vc::version_get_by_name(c, u"default", &v));
      EXPECT_EQ(std::u16string(u"DEFAULT"), v.name);
      EXPECT_EQ(1, v.version_id);
      EXPECT_EQ(QO_REDUCED_BUILD, vc::version_create(c, v, 1, &made)) << "the reduced server serves no versions";
    } else {
      EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, vc::version_get_by_name(c, u"default", &v));
      std::u16string(u"DEFAULT").copy(v.name, 7);
      EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, vc::version_create(c, v, 1, &made)) << "no versions on a light back-end";
    }
    EXPECT_EQ("binds:\n", sent.take()) << "versions ask the DBMS nothing";
    ASSERT_EQ(0, vc::stream_prepare_sql(c, query, u"SELECT id, name FROM editor1.parcels ORDER BY id", {}, &plain))
        << stream_error(c, query);
    ASSERT_EQ(0, vc::stream_execute(c, query, &none)) << stream_error(c, query);
    EXPECT_EQ("1:mill,2:ford,3:hill", fetched_id_texts(c, query, plain)) << "the session goes on";
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 0}));
    sent.take();
  }

  // A save: a row loaded inside a user transaction, committed. The connection leaves
  // autocommit for the transaction and switching it back on is the commit.
  {
    vyr::odbc::ScriptedOdbc& odbc = light_bed().odbc();
    const vyr::odbc::ScriptedCounts before = odbc.counts();
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    EXPECT_EQ(before.autocommit_off + 1, odbc.counts().autocommit_off) << "the transaction leaves autocommit";
    if (traits.units_before_insert) {
      ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
    }
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"id", u"name", u"shape"}, &cols))
        << stream_error(c, stream);
    if (!traits.units_before_insert) {
      ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref)) << stream_error(c, stream);
    }
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, {row(4, u"weir", 6, 7)})) << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    EXPECT_EQ(before.autocommit_on, odbc.counts().autocommit_on) << "nothing committed before the save";
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT));
    const vyr::odbc::ScriptedCounts after = odbc.counts();
    EXPECT_EQ(before.autocommit_on + 1, after.autocommit_on) << "the save switches autocommit on";
    EXPECT_EQ(before.rollbacks, after.rollbacks);
    EXPECT_EQ("4|weir|" + p + " (6 7)",
              bed().admin_sql("SELECT id || '|' || name || '|' || ST_AsText(shape) FROM editor1.parcels WHERE id = 4"))
        << "the saved row, its shape as bound";
    lightroad::expect_sent("save", road_sent().save, sent);
  }

  // Disconnect: the session ends and leaves no DBMS session; a client that goes in the
  // middle of a request ends its server with the lost-client status, leaving none either.
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  EXPECT_EQ("0", server_sessions_after_wait());
  lightroad::expect_sent("disconnect", road_sent().disconnect, sent);
  ThreadServer lost;
  start(lost);
  ASSERT_EQ(0, lost.outcome().status);
  int32_t id = 0;
  lose_mid_request(Client(lost.client()), &id);
  drop_client(lost);
  EXPECT_EQ(2, lost.join()) << "the lost-client status";
  EXPECT_EQ("0", server_sessions_after_wait());
  // A login the DBMS refuses ends the start with the code (last: the driver counts the
  // refused connect among its connects).
  {
    light_bed().odbc().connect_fails_next(1, "28000", 0, "invalid user name or password");
    ThreadServer refused;
    refused.nls = nls();
    StartParams p;
    p.kind = 1;
    p.password = password("editor1");
    refused.start(p, "editor1");
    EXPECT_EQ(QO_INVALID_USER, refused.outcome().status);
  }
}

// The build's refusals of the DBMS played one at a stage, in the road's order: the client
// gets the code, nothing of the refused step stays, and the session goes on (the step
// runs again and works).
TEST_F(VYR_ON_BED(MainRoad), ADbmsRefusalAtEachStageAndTheSessionGoesOn) {
  namespace vc = vyr::client;
  using lightroad::light_bed;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  vyr::odbc::ScriptedOdbc& odbc = light_bed().odbc();
  lightroad::Sent shown(odbc);
  for (auto [x, y] : {std::pair{2, 3}, {5, 5}, {40, 40}})
    shown.name(lightroad::wkb_point(x, y), "wkb POINT (" + std::to_string(x) + " " + std::to_string(y) + ")");
  auto refuse_at = [&](const char* stage) {
    for (const lightroad::StageFault& f : road_faults()) {
      if (std::string(f.stage) != stage) continue;
      if (std::string(f.stage) == "save") {
        odbc.autocommit_fails_next(1, f.sqlstate, f.native, "refused");
        return f.code;
      }
      odbc.expect(f.sql);
      if (std::string(f.stage) == "query") {
        odbc.fail_prepare(f.sqlstate, f.native, "refused");
      } else {
        std::vector<std::string> values;
        for (const std::string& v : f.binds) values.push_back(shown.bytes_of(v));
        if (!values.empty()) odbc.binds(values);
        odbc.fail(f.sqlstate, f.native, "refused");
      }
      return f.code;
    }
    ADD_FAILURE() << "the build plays no refusal at the stage " << stage;
    return 0;
  };

  lighttest::Ref ref(lighttest::wkt_of(4326).c_str());
  ASSERT_EQ(0, KxCoordRefSetByDescription(ref.ref, nullptr));
  ASSERT_EQ(0, KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
  const std::vector<vc::ColumnMetadata> columns = {lightroad::road_column(u"ID", DB_CT_INTEGER, 0, false),
                                                   lightroad::road_column(u"NAME", DB_CT_STRING, 32, true),
                                                   lightroad::road_column(u"SHAPE", DB_CT_SHAPE, 0, true)};
  // The table: a refused step leaves no table (a half-made one would refuse the second).
  int32_t code = refuse_at("table");
  EXPECT_EQ(code, vc::table_create_with_metadata(c, u"parcels", columns, u"", {u"ID"}, ref.ref));
  EXPECT_EQ(-1, bed().count_rows("editor1.parcels")) << "no table left behind";
  ASSERT_EQ(0, vc::table_create_with_metadata(c, u"parcels", columns, u"", {u"ID"}, ref.ref));

  // The load: the first row refused, no row goes in; loaded again, all three do.
  KxCoordRef* units_ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&units_ref));
  std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> units_owned(units_ref, [](KxCoordRef* r) {
    r->description = nullptr;
    KxCoordRefFree(r);
  });
  std::vector<char> units_text;
  ASSERT_EQ(0, geographic_coordref(units_ref, &units_text));
  units_ref->srid = 4326;
  KxCoordRef* insert_ref = traits.units_before_insert ? ref.ref : units_ref;
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  auto load = [&](int32_t expected) {
    vc::EditColumns cols;
    if (traits.units_before_insert) ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref));
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"id", u"name", u"shape"}, &cols))
        << stream_error(c, stream);
    if (!traits.units_before_insert) ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref));
    ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
    auto row = [&](int32_t id, const char16_t* name, double x, double y) {
      return vc::EditRow{vc::EditValue::of(id), vc::EditValue::of_text(name),
                         vc::EditValue::of_bytes(lightroad::point_at(*insert_ref, x, y))};
    };
    EXPECT_EQ(expected, vc::stream_flush(c, stream, true, cols.defs,
                                         {row(1, u"mill", 2, 3), row(2, u"ford", 5, 5), row(3, u"hill", 40, 40)}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  };
  load(refuse_at("load"));
  EXPECT_EQ(0, bed().count_rows("editor1.parcels")) << "no row of the refused load";
  load(0);
  EXPECT_EQ(3, bed().count_rows("editor1.parcels"));

  // The query: refused at its prepare, then prepared again and run.
  std::u16string filter;
  ASSERT_EQ(0, vc::spatial_filter_sql_get(c, u"shape", traits.spatial_kind, 2, u"", &filter));
  const std::u16string sql = u"SELECT id, name, shape FROM editor1.parcels WHERE " + filter + u" ORDER BY id";
  code = refuse_at("query");
  vc::ColumnInfo info;
  EXPECT_EQ(code, vc::stream_prepare_sql(c, stream, sql, {}, &info));
  vc::ColumnInfo plain;
  ASSERT_EQ(0, vc::stream_prepare_sql(c, stream, u"SELECT id, name FROM editor1.parcels ORDER BY id", {}, &plain))
      << stream_error(c, stream);
  MUB_ROW none{};
  ASSERT_EQ(0, vc::stream_execute(c, stream, &none)) << stream_error(c, stream);
  EXPECT_EQ("1:mill,2:ford,3:hill", fetched_id_texts(c, stream, plain)) << "the session goes on";
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 0}));

  // The save: a row loaded in a user transaction whose commit the DBMS refuses. The client
  // gets the code, the work is rolled back and autocommit is on again (the model keeps no
  // transactions: the driver's calls show it); then a second transaction saves.
  auto load_in_transaction = [&](int32_t id) {
    ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    vc::EditColumns cols;
    if (traits.units_before_insert) ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref));
    ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"parcels", {u"id", u"name", u"shape"}, &cols))
        << stream_error(c, stream);
    if (!traits.units_before_insert) ASSERT_EQ(0, lightroad::stream_set_coordref(c, stream, 2, insert_ref));
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                       {vc::EditValue::of(id), vc::EditValue::of_text(u"weir"),
                                        vc::EditValue::of_bytes(lightroad::point_at(*insert_ref, 6, 7))}))
        << stream_error(c, stream);
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  };
  load_in_transaction(4);
  const vyr::odbc::ScriptedCounts before_save = odbc.counts();
  code = refuse_at("save");
  EXPECT_EQ(code, c.call(SVR_REQ_TRANS_USER_COMMIT));
  const vyr::odbc::ScriptedCounts after_save = odbc.counts();
  EXPECT_EQ(before_save.rollbacks + 1, after_save.rollbacks) << "the refused save is rolled back";
  EXPECT_EQ(before_save.autocommit_on + 1, after_save.autocommit_on) << "and autocommit is on again";
  EXPECT_EQ(before_save.commits, after_save.commits);
  load_in_transaction(5);
  EXPECT_EQ(0, c.call(SVR_REQ_TRANS_USER_COMMIT)) << "the session goes on: a transaction after it saves";
  EXPECT_EQ(before_save.autocommit_on + 2, odbc.counts().autocommit_on);
  EXPECT_EQ("5|weir|" + std::string(traits.point_kind) + " (6 7)",
            bed().admin_sql("SELECT id || '|' || name || '|' || ST_AsText(shape) FROM editor1.parcels WHERE id = 5"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  EXPECT_EQ("0", server_sessions_after_wait());
}

}  // namespace
