// The engine's side: the engine installed in the benchmark's database, one server process
// per session (vyr/client/host_session.h) and the stand-in client.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <vyr/backend_api.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/parent.h>
#include <vyr/client/client.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/shape/feature.h>
#include <vyr/client/host_session.h>
#include <vyr/client/version.h>
#include <vyr/core/errlog.h>
#include <vyr/core/unpack.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>
#include <vyr/request_codes.h>
#include <vyr/shape/shape.h>

#include "bench.h"

namespace vyrbench {
namespace {

using Clock = std::chrono::steady_clock;
// The steady clock never goes back, so setting the system time during a run does not bend a
// result.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
constexpr int32_t kPostgisStorage = 0x8000000;
// Rows per stream buffer: the most a buffer of the default size takes.
constexpr int32_t kRowsPerBuffer = 512;
// The layers' plane: system unit = (plane - false origin) * units.
constexpr double kFalseOrigin = -1000;

std::string env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}
// Each byte becomes one UTF-16 unit with no decoding, so the names passed here have to be ASCII.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Plane 0 becomes 100000 and 316.2 becomes 131620. Rounding, rather than cutting, keeps a value
// such as 12.34 from falling one unit short; engine_query undoes this step when it reads shapes
// back.
int64_t sys(double plane) { return std::llround((plane - kFalseOrigin) * kUnitsPerPlane); }

// The transfer form of a row's shape in system units: a point, or one closed ring.
std::vector<uint8_t> shape_bytes(const Row& r, bool polygon) {
  if (!polygon) return vyr::client::point_shape_bytes(sys(r.xy[0]), sys(r.xy[1]));
  const int32_t n = int32_t(r.xy.size() / 2);
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  std::vector<uint8_t> out;
  // An empty vector is the only sign of failure, here and when the compression below fails.
  if (MUB_comp_feature_alloc(&f, n, 1, 1) != 0) return out;
  f.entity = KX_SHAPE_AREA;
  f.numofpts = n, f.numparts = 1, f.numsubparts = 1;
  // Each offset list has one entry more than its count, the last being the end: parts 0 to 1, and
  // for a generated ring points 0 to 5.
  f.part_offsets[0] = 0, f.part_offsets[1] = 1;
  f.subpart_offsets[0] = 0, f.subpart_offsets[1] = n;
  for (int32_t k = 0; k < 2 * n; ++k) f.pts[k] = sys(r.xy[size_t(k)]);
  // The bytes are copied out before the free, because they belong to the feature.
  if (MUB_feature_compress(&f, 0) == 0) out.assign(f.data, f.data + f.data_size);
  MUB_comp_feature_free(&f);
  return out;
}

std::string code_text(int32_t rc) {
  const char* n = vyr_error_name(rc);
  return std::to_string(rc) + (n ? std::string(" ") + n : "");
}

}  // namespace

// What the sessions of a run share. Both instances are opened with the log, so it has to stay open
// until they are gone, and engine_close, not the destructor, closes the log and removes the home
// directory.
struct Engine {
  std::string database, home;
  bool home_made = false;  // removed at the close
  int64_t last_peak_kb = 0;
  VYR_ERRLOG* log = nullptr;  // the install's and the listener's messages

  std::unique_ptr<vyr::client::HostInstance> host;
  // The same instance with a new server program per session, as a listener without a
  // fork host starts them.
  std::unique_ptr<vyr::client::HostInstance> programs;

  // A session of its own for each measurement, from one of the two instances; null when it could
  // not start, with the reason in err.
  std::unique_ptr<vyr::client::HostSession> start(std::string* err, bool new_program = false) {
    return (new_program ? programs : host)->start(env("PGUSER"), env("PGPASSWORD"), err);
  }
};

Engine* engine_open(const std::string& database, std::string* err) {
  auto e = std::make_unique<Engine>();
  e->database = database;
  char tmpl[] = "/tmp/vyrbench_home_XXXXXX";
  // When no directory can be made, /tmp itself serves as home and home_made stays false, which
  // keeps engine_close from deleting /tmp.
  e->home_made = mkdtemp(tmpl) != nullptr;
  e->home = e->home_made ? tmpl : "/tmp";
  MUB_errlog_open_path((e->home + "/vyrbench.log").c_str(), "w", &e->log);
  vyr::client::HostTarget t{VYR_HULVO_HOST, env("PGPORT"), database, env("PGUSER"), env("PGPASSWORD"), e->home};
  // Server processes forked from one host that loaded the libraries once, as a listener
  // that keeps such a host would start them.
  t.forks = true;
  // The install comes first, as both instances are opened on what it sets up. Failures go through
  // engine_close, since dropping the pointer would leave the log open and the home directory
  // behind.
  if (vyr::client::HostInstance::install(t, e->log, err) != 0) {
    engine_close(e.release());
    return nullptr;
  }
  // The listener's side of the instance.
  e->host = vyr::client::HostInstance::open(t, e->log, err);
  t.forks = false;
  // Tried only when the first instance opened, so err keeps the message of the failure that came
  // first.
  if (e->host) e->programs = vyr::client::HostInstance::open(t, e->log, err);
  if (!e->host || !e->programs) {
    engine_close(e.release());
    return nullptr;
  }
  return e.release();
}

void engine_close(Engine* e) {
  if (!e) return;
  // The instances go before the log they were given, and the log is closed before its directory is
  // removed.
  e->programs.reset();
  e->host.reset();
  if (e->log) MUB_errlog_close(e->log);
  if (e->home_made) {
    // With an error code the removal does not throw, so a file left behind cannot stop the rest of
    // the close.
    std::error_code ec;
    std::filesystem::remove_all(e->home, ec);
  }
  delete e;
}

int64_t engine_last_peak_kb(Engine* e) { return e->last_peak_kb; }

// The statements depend on their order: the layer takes the highest srid in the spatial
// references, which has to be that of the reference inserted just before it. The reference's false
// origin and units must be the ones sys() uses, or coordinates are stored shifted or scaled.
bool engine_register_layer(Engine* e, const std::string& table, bool polygons, std::string* err) {
  std::string info = "dbname=" + e->database;
  // Counted for the whole process, not per engine: the first layer gets 101, the next 102.
  static int layer_id = 100;
  ++layer_id;
  std::string owner = env("PGUSER");
  std::string id = std::to_string(layer_id);
  // A registration with engine row ids, a spatial reference for the plane, the layer.
  *err = peer_exec(info,
                   "INSERT INTO vyr.vyr_table_registry (database_name, owner, schema, table_name, rowid_column, "
                   "object_flags, registration_date) VALUES (current_database(), '" + owner + "', '" + owner +
                   "', '" + table + "', 'objectid', 7, 1700000000); "
                   "INSERT INTO public.vyr_spatial_references (falsex, falsey, xyunits, falsez, zunits, falsem, "
                   "munits, srtext) VALUES (" + std::to_string(kFalseOrigin) + ", " + std::to_string(kFalseOrigin) +
                   ", " + std::to_string(kUnitsPerPlane) + ", -100000, 10000, -100000, 10000, 'UNKNOWN'); "
                   "INSERT INTO vyr.vyr_layers (layer_id, description, database_name, owner, schema, table_name, "
                   "spatial_column, eflags, layer_mask, minx, miny, maxx, maxy, cdate, srid, base_layer_id, gsize1, "
                   "gsize2, gsize3, minimum_id) SELECT " + id + ", 'vyrbench', current_database(), '" + owner +
                   "', '" + owner + "', '" + table + "', 'shape', " +
                   std::to_string(kPostgisStorage | (polygons ? KX_TYPE_AREA_FLAG : KX_TYPE_POINT_FLAG)) +
                   ", 0, 0, 0, 1000, 1000, 1700000000, max(srid), 0, -2, 0, 0, 1 FROM public.vyr_spatial_references");
  // The text from peer_exec is the error, so an empty one means that the statements went through.
  return err->empty();
}

// One session carries the load: stream, insert set-up, transaction, full buffers, flush, commit.
// Each step runs only while rc is 0, so the first failure skips the rest and its code reaches the
// side's reason. The side's sum stays empty, as nothing is read back here.
Side engine_load(Engine* e, const std::string& table, const std::vector<Row>& rows, bool polygons, bool bulk) {
  Side s;
  std::unique_ptr<vyr::client::HostSession> ss = e->start(&s.why);
  if (!ss) return s;
  // From the insert set-up on, as the peer's COPY is timed after its connect.
  auto t = Clock::now();
  vyr::client::Client c = ss->client();
  int32_t created[5] = {};
  int32_t rc = c.stream_create(created);
  const int32_t stream = created[0];
  vyr::client::EditColumns cols;
  const std::u16string wt = W(table);
  if (rc == 0) rc = vyr::client::stream_insert_table(c, stream, wt, {u"objectid", u"shape"}, &cols);
  // The row loop below reads exactly two column definitions.
  if (rc == 0 && cols.defs.size() != 2) rc = QO_INVALID_COLUMN_KIND;
  if (rc == 0) rc = vyr::client::stream_set_buffering(c, stream, 1);
  // A bulk load runs in a user transaction, committed every AUTOCOMMIT rows (a bulk
  // loader's interval 0: only at the client's commit); outside one the server commits
  // each row.
  if (rc == 0 && bulk) rc = c.call(SVR_REQ_TRANS_SET_AUTOCOMMIT, {0});
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_START);
  std::vector<vyr::client::EditRow> buf;
  for (size_t i = 0; rc == 0 && i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Values are placed by the type of the server's column definition, not by the order asked for,
    // so a shape column that comes first still gets the shape.
    vyr::client::EditRow row(2);
    for (size_t k = 0; k < 2; ++k)
      row[k] = cols.defs[k].type == DB_CT_SHAPE ? vyr::client::EditValue::of_bytes(shape_bytes(r, polygons))
                                                : vyr::client::EditValue::of(r.id);
    buf.push_back(std::move(row));
    // The last buffer is held back for the flush, even a full one: 1,000 rows go as 512 and then
    // 488 with the flush, 1,024 as 512 and 512.
    if (buf.size() == size_t(kRowsPerBuffer) && i + 1 < rows.size()) {
      rc = vyr::client::stream_insert_buffer(c, stream, cols.defs, buf);
      buf.clear();
    }
    progress(("inserts into " + table).c_str(), int64_t(i + 1), int64_t(rows.size()));
  }
  if (rc == 0) rc = vyr::client::stream_flush(c, stream, true, cols.defs, buf);
  if (rc == 0) rc = c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  // The commit is inside the time and the disconnect is not.
  s.seconds = since(t);
  // Asked for while the session still exists, before the disconnect.
  e->last_peak_kb = ss->peak_kb();
  // A failed disconnect makes the load fail too, but it does not replace an earlier error.
  if (rc == 0 && ss->disconnect() != 0) rc = QO_NET_FAILURE;
  s.ran = rc == 0;
  if (!s.ran) s.why = "server answered " + code_text(rc);
  s.rows = int64_t(rows.size());
  return s;
}

// Fetches the box and sums what arrives with the same Checksum as the other sides, so the results
// can be compared. Decoding the shapes is part of the measured time.
Side engine_query(Engine* e, const std::string& table, int64_t state) {
  Side s;
  std::unique_ptr<vyr::client::HostSession> ss = e->start(&s.why);
  if (!ss) return s;
  // From the query on, as the peer's cursor is timed after its connect.
  auto t = Clock::now();
  vyr::client::Client c = ss->client();
  int32_t created[5] = {};
  int32_t rc = c.stream_create(created);
  const int32_t stream = created[0];
  const std::u16string wt = W(table);
  const VYRWCHAR* tables[] = {wt.c_str()};
  const VYRWCHAR* cols[] = {u"objectid", u"shape"};
  DB_QUERYINFO qi{};
  // The query holds only pointers, so the table name and both arrays have to live until
  // stream_query has returned.
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = cols;
  vyr::client::ColumnInfo info;
  // The state is set before the query is; 0 makes no call and leaves the stream as it was created.
  if (rc == 0 && state != 0) rc = vyr::client::stream_query_state(c, stream, state, 0, 0);
  if (rc == 0) rc = vyr::client::stream_query(c, SVR_REQ_STREAM_QUERY, stream, qi, &info);
  // Later code relies on this: it takes the first shape's reference and treats the column that is
  // not the shape as the id.
  if (rc == 0 && (info.shapes.size() != 1 || info.defs.size() != 2)) rc = QO_INVALID_COLUMN_KIND;
  KxShape box = nullptr;
  const auto box_start = Clock::now();
  if (rc == 0) rc = KxShapeCreate(&info.shapes[0].primary.ref, &box);
  // Points are drawn from 5 to 995 on each axis, so the box takes about (311.2 / 990) squared, or
  // 9.9 %, of them.
  const double env[4] = {kPlaneMin, kPlaneMin, kBoxMax, kBoxMax};
  if (rc == 0) rc = KxShapeGenerateRectangle(env, box);
  if (rc == 0) rc = MUB_feature_compress(box, KX_TYPE_AREA_FLAG);
  // The peer writes its box into its SQL text: the shape's making is not the query's.
  s.untimed = since(box_start);
  // Moving the start forward takes the box out of the total: with 0.2 s for the box and the end
  // 1.0 s after the first start, 0.8 s are reported.
  t += Clock::now() - box_start;
  QO_FILTER f{};
  // The terminator is copied along, hence the + 1; the column name below is five letters and a
  // terminator at two bytes each, 12 bytes.
  std::memcpy(f.table, wt.c_str(), (wt.size() + 1) * sizeof(VYRWCHAR));
  std::memcpy(f.column, u"shape", 12);
  f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = box, f.truth = 1, f.method = 0;  // envelopes meet
  if (rc == 0) rc = vyr::client::stream_set_spatial_constraints(c, stream, 0, 0, 1, &f);
  if (rc == 0) rc = vyr::client::stream_execute(c, stream);
  SB_BUFFER* b = nullptr;
  if (rc == 0) rc = SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &b);
  if (rc == 0) {
    vyr::client::RowBlock oob(info.defs);
    std::vector<void*> values(2);
    std::vector<int32_t> lengths(2);
    std::vector<int16_t> ind(2);
    // The row points into the three vectors, so they must keep their size while rows are read.
    SB_ROW row{2, info.defs.data(), values.data(), lengths.data(), ind.data()};
    const int shape_col = info.defs[0].type == DB_CT_SHAPE ? 0 : 1;
    COMPRESSED_FEATURE feature{};
    std::vector<double> xy;
    for (;;) {
      vyr::client::FetchedBuffer fb;
      // Two kinds of failure end the loop: the call's own code, and the error the server put into
      // the buffer. Both end up in rc.
      if ((rc = vyr::client::stream_fetch_buffer(c, stream, b, &oob.row, &fb)) != 0 || (rc = fb.error) != 0) break;
      while (SB_get_row(b, &row) == 0) {
        int64_t id = *static_cast<int32_t*>(values[1 - shape_col]);
        xy.clear();
        // A null shape, or one that cannot be unpacked, leaves xy empty. The row is still counted,
        // so the loss shows as a different shape sum and not as a missing row.
        if (ind[shape_col] == SB_IND_VALUE &&
            MUB_comp_feature_alloc_by_size(&feature, 0, lengths[shape_col]) == 0) {
          std::memcpy(feature.data, values[shape_col], size_t(lengths[shape_col]));
          feature.data_size = lengths[shape_col];
          // The inverse of sys(): 131620 / 100 - 1000 gives 316.2 again, and the checksum's
          // rounding absorbs any last-bit difference.
          if (MUB_feature_uncompress(0, &feature, nullptr) == 0)
            for (int32_t k = 0; k < feature.numofpts; ++k)
              xy.push_back(double(feature.pts[2 * k]) / kUnitsPerPlane + kFalseOrigin),
                  xy.push_back(double(feature.pts[2 * k + 1]) / kUnitsPerPlane + kFalseOrigin);
        }
        s.sum.add(id, xy);
        ++s.rows;
      }
      // Tested after the rows are read, because the last buffer can carry rows as well.
      if (fb.last) break;
    }
    MUB_comp_feature_free(&feature);
  }
  if (b) SB_free(b);
  if (box) KxShapeFree(box);
  // The clock stops before the stream is closed, yet a failed close still marks the side as not
  // run.
  s.seconds = since(t);
  e->last_peak_kb = ss->peak_kb();
  if (rc == 0) rc = c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  ss->disconnect();
  s.ran = rc == 0;
  if (!s.ran) s.why = "server answered " + code_text(rc);
  return s;
}

bool engine_version_edit(Engine* e, const std::string& table, const std::vector<int64_t>& ids, int64_t* state,
                         std::string* err) {
  namespace vc = vyr::client;
  std::unique_ptr<vc::HostSession> ss = e->start(err);
  if (!ss) return false;
  vc::Client c = ss->client();
  const std::u16string wt = W(table);
  // Names the step under way, so that the message at the end can say which one failed.
  const char* what = "registration";
  DB_REGINFO reg{};
  int32_t rc = c.registration_get_by_name(wt, &reg);
  // A table that is already versioned is left as it is, so a second edit does not alter the
  // registration again.
  if (rc == 0 && !(reg.object_flags & DB_REG_MULTIVERSION)) {
    what = "registration as versioned";
    reg.object_flags |= DB_REG_MULTIVERSION;
    rc = c.registration_alter(reg);
  }
  DB_VERSION_INFO v{}, made{};
  std::memcpy(v.tag, "VeR", 4);
  const std::u16string name = u"bench_" + wt, owner = W(env("PGUSER"));
  std::memcpy(v.name, name.c_str(), std::min(name.size() + 1, size_t(DB_VERSION_NAME_LEN)) * sizeof(VYRWCHAR));
  std::memcpy(v.parent_name, u"DEFAULT", 16);
  std::memcpy(v.parent_owner, u"vyr", 8);
  v.status = 1;  // public
  DB_STATE_INFO st{};
  if (rc == 0) what = "version", rc = vc::version_create(c, v, 1, &made);
  // The edit gets a state made from the new version's state, and the version is then moved to it;
  // the deletes below go into that state.
  if (rc == 0) what = "edit state", rc = vc::state_new_edit(c, made.state_id, &st);
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  if (rc == 0) what = "version's state", rc = vc::version_change_state(c, made, st.state_id);
  *state = st.state_id;
  // The state's id has been copied out by now; the struct is not used after this.
  vc::state_free(&st);
  // The edit: the rows deleted in the version's state, a few hundred per request.
  int32_t created[5] = {};
  if (rc == 0) what = "stream", rc = c.stream_create(created);
  const int32_t stream = created[0];
  // Has to come before the deletes, which act in the state the stream is set to.
  if (rc == 0) what = "stream state", rc = vc::stream_query_state(c, stream, *state, 0, 0);
  // 1,200 ids go as 500, 500 and 200.
  for (size_t at = 0; rc == 0 && at < ids.size(); at += 500) {
    std::vector<int64_t> some(ids.begin() + long(at), ids.begin() + long(std::min(ids.size(), at + 500)));
    what = "delete", rc = vc::stream_delete_by_ids(c, stream, wt, some);
  }
  // Runs after a failure as well, when a stream was made. The answers are dropped so that rc keeps
  // the first error.
  if (stream) c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}), c.call(SVR_REQ_STREAM_FREE, {stream});
  if (rc == 0) what = "commit", rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  ss->disconnect();
  if (rc != 0) *err = std::string(what) + ": server answered " + code_text(rc);
  return rc == 0;
}

// Times each start on its own and reports the median, which one slow start hardly moves. A single
// failure ends the run with ran still false.
Side engine_connect(Engine* e, int times, bool new_program) {
  Side s;
  std::vector<double> each;
  for (int i = 0; i < times; ++i) {
    auto t = Clock::now();
    std::unique_ptr<vyr::client::HostSession> ss = e->start(&s.why, new_program);
    if (!ss) return s;
    vyr::client::Client c = ss->client();
    RELEASE_RECORD r{};
    // The first request is inside the time, so a session counts as started once it has answered
    // something.
    if (int32_t rc = c.server_release_get(&r)) return s.why = "first request answered " + std::to_string(rc), s;
    // Taken before the disconnect, which is therefore not measured.
    each.push_back(since(t));
    ss->disconnect();
  }
  std::sort(each.begin(), each.end());
  s.ran = !each.empty();
  // The middle of the sorted times, the upper one for an even count: index 5 of 10. With rows set
  // to 1, rate() gives sessions per second, so 0.02 s reads as 50.
  s.seconds = s.ran ? each[each.size() / 2] : 0;
  s.rows = 1;
  return s;
}

}  // namespace vyrbench
