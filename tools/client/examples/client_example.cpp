// vyrclient_example: a client of the engine from its first request to its last, the
// examples of docs/client.md. Connects through a server started as the listener starts
// one, creates a layer in a reference of its own choosing, builds its shapes from the
// reference the server gives back, loads them through buffered inserts, asks a query
// with a spatial filter, edits a row in a version, saves the version's state to the
// base table and shows the codes a client meets most. Each step prints one line; a
// failing step ends the run with exit status 1.
//
//   vyrclient_example --home DIR       (with the PG* variables of the instance's database)
//
// The text between a "[name]" line and its "[end]" line is quoted in docs/client.md; a
// test holds the page to this file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/edit.h>
#include <vyr/client/host_session.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>
#include <vyr/request_codes.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

namespace vc = vyr::client;

namespace {

std::string env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

// "-138 QO_COORDREF_MISMATCH"
std::string code(int32_t rc) {
  const char* n = vyr_error_name(rc);
  return std::to_string(rc) + (n ? std::string(" ") + n : "");
}

int failed(const char* what, int32_t rc) {
  std::printf("%s: failed (%s)\n", what, code(rc).c_str());
  return 1;
}

// [shape]
// A rectangle as a shape of the layer: made in the reference the server gave back for
// the layer, in that reference's coordinates, and compressed to the transfer form.
std::vector<uint8_t> rectangle(KxCoordRef* layer_ref, double x0, double y0, double x1, double y1) {
  std::vector<uint8_t> out;
  KxShape shape = nullptr;
  const double box[4] = {x0, y0, x1, y1};
  if (KxShapeCreate(layer_ref, &shape) == 0 && KxShapeGenerateRectangle(box, shape) == 0 &&
      MUB_feature_compress(shape, KX_TYPE_AREA_FLAG) == 0)
    out.assign(shape->data, shape->data + shape->data_size);
  if (shape) KxShapeFree(shape);
  return out;
}
// [end]

// [query]
// The row ids of `table` whose shapes meet the box (method 0: their envelopes meet), read
// in `state` (-2: the state of the DEFAULT version). The search shape is made in `ref`,
// which must be the layer's reference.
int32_t ids_meeting(vc::Client& c, const std::u16string& table, KxCoordRef* ref, const double box[4], int64_t state,
                    std::vector<int32_t>* ids, int32_t method = 0) {
  ids->clear();
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(ref, &shape);
  if (rc == 0) rc = KxShapeGenerateRectangle(box, shape);
  if (rc == 0) rc = MUB_feature_compress(shape, KX_TYPE_AREA_FLAG);
  int32_t created[5] = {};
  if (rc == 0) rc = c.stream_create(created);
  const int32_t stream = created[0];
  const VYRWCHAR* tables[] = {table.c_str()};
  const VYRWCHAR* columns[] = {u"objectid", u"shape"};
  DB_QUERYINFO query{};
  query.table_count = 1, query.tables = tables, query.column_count = 2, query.columns = columns;
  QO_FILTER filter{};
  vyr::core::wcopy(filter.table, sizeof filter.table / sizeof filter.table[0], table);
  vyr::core::wcopy(filter.column, sizeof filter.column / sizeof filter.column[0], u"shape");
  filter.filter_kind = QO_FILTER_KIND_SHAPE, filter.shape = shape, filter.truth = 1, filter.method = method;
  vc::ColumnInfo info;
  if (rc == 0) rc = vc::stream_query_state(c, stream, state, 0, 0);
  if (rc == 0) rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, stream, query, &info);
  if (rc == 0) rc = vc::stream_set_spatial_constraints(c, stream, 0, 0, 1, &filter);
  if (rc == 0) rc = vc::stream_execute(c, stream);
  SB_BUFFER* buffer = nullptr;
  if (rc == 0) rc = SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 100000, 0, c.channel(), &buffer);
  vc::RowBlock large(info.defs);
  std::vector<void*> values(info.defs.size());
  std::vector<int32_t> lengths(info.defs.size());
  std::vector<int16_t> indicators(info.defs.size());
  SB_ROW row{int16_t(info.defs.size()), info.defs.data(), values.data(), lengths.data(), indicators.data()};
  for (vc::FetchedBuffer fetched; rc == 0;) {
    if ((rc = vc::stream_fetch_buffer(c, stream, buffer, &large.row, &fetched)) != 0 || (rc = fetched.error) != 0)
      break;
    while (SB_get_row(buffer, &row) == 0) ids->push_back(*static_cast<int32_t*>(values[0]));
    // A row too large for a buffer comes on its own.
    if (fetched.out_of_band && large.indicators[0] == DB_IND_VALUE) ids->push_back(*static_cast<int32_t*>(large.values[0]));
    if (fetched.last) break;
  }
  if (buffer) SB_free(buffer);
  if (created[0]) c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}), c.call(SVR_REQ_STREAM_FREE, {stream});
  if (shape) KxShapeFree(shape);
  return rc;
}
// [end]

std::string list(const std::vector<int32_t>& ids) {
  std::string out;
  for (int32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--home") == 0) home = argv[++i];
  if (home.empty() || env("PGPORT").empty()) {
    std::fprintf(stderr, "usage: vyrclient_example --home DIR   (with the PG* variables set)\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each step's line as it is printed
  VYR_ERRLOG* log = nullptr;
  MUB_errlog_open_path((home + "/vyrclient_example.log").c_str(), "a", &log);
  // The log and the references are freed on every way out, after the session.
  struct Held {
    VYR_ERRLOG* log = nullptr;
    std::vector<KxCoordRef*> refs;
    ~Held() {
      for (KxCoordRef* r : refs) KxCoordRefFree(r);
      if (log) MUB_errlog_close(log);
    }
  } held{log, {}};

  // [connect]
  // The listener's side of the instance, then one server process for this session.
  vc::HostTarget target{VYR_HULVO_HOST, env("PGPORT"), env("PGDATABASE"), env("PGUSER"), env("PGPASSWORD"), home};
  std::string err;
  std::unique_ptr<vc::HostInstance> instance = vc::HostInstance::open(target, log, &err);
  std::unique_ptr<vc::HostSession> session = instance ? instance->start(target.user, target.password, &err) : nullptr;
  if (!session) {
    std::fprintf(stderr, "vyrclient_example: %s\n", err.c_str());
    return 1;
  }
  vc::Client c = session->client();
  // [end]
  std::printf("connected (server process %d)\n", int(session->pid()));
  int rc = 0;
  const std::u16string table = u"example_parcels";
  vc::LayerRecord former;
  if (vc::layer_get_info_by_name(c, table, u"shape", &former) == 0) vc::layer_delete(c, table, u"shape", 1);
  std::vector<DB_COLUMN_DEF> described;
  if (vc::table_describe(c, table, &described) == 0) vc::table_delete2(c, table);

  // [layer]
  // A table with a row-id column, then a layer on it in a reference of the client's
  // choosing: WGS 84 longitude and latitude, with a false origin of -400 and a
  // millionth of a degree as the unit.
  KxCoordRef* asked = nullptr;
  KxCoordRefCreate(&asked);
  held.refs.push_back(asked);
  KxCoordRefSetOriginsUnits(asked, -400, -400, 1e6, 0, 1, 0, 1);
  KxCoordRefSetPrecision(asked, 64);  // 64-bit integers; the layer's flag 0x80 says the same
  char description[64] = "EPSG:4326";
  asked->description = description;
  KxCoordRefSetByDescription(asked, nullptr);
  DB_COLUMN_DEF id{};
  vyr::core::wcopy(id.name, DB_COLUMN_NAME_LEN, u"objectid");
  id.type = DB_CT_INTEGER;
  rc = vc::table_create(c, table, {id}, u"");
  QO_LAYER layer{};
  layer.minx = -180, layer.miny = -90, layer.maxx = 180, layer.maxy = 90;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, std::u16string(target.user.begin(), target.user.end()));
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, table);
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE | KX_TYPE_AREA_FLAG | KX_TYPE_NIL_FLAG | 0x80;
  layer.gsize1 = -2;  // the back-end chooses the grid
  layer.coordref = asked;
  layer.minimum_id = 1;
  if (rc == 0) rc = vc::layer_create(c, layer, 0, 0);
  // The reference the layer has, as the server gives it back: every shape of the layer
  // is built in it.
  vc::LayerRecord made;
  if (rc == 0) rc = vc::layer_get_info_by_name(c, table, u"shape", &made);
  KxCoordRef* ref = made.layer.coordref;
  // [end]
  if (rc != 0) return failed("layer", rc);
  std::printf("layer %s.shape: srid %d, origin %g %g, %g units per degree\n", "example_parcels", int(ref->srid),
              ref->falsex, ref->falsey, ref->xyunits);

  // [load]
  // Three squares through buffered inserts in one user transaction: rows gather in a
  // stream buffer, which goes to the server whole; the flush sends the last one.
  int32_t created[5] = {};
  rc = c.stream_create(created);
  const int32_t stream = created[0];
  vc::EditColumns cols;
  if (rc == 0) rc = vc::stream_insert_table(c, stream, table, {u"objectid", u"shape"}, &cols);
  if (rc == 0) rc = vc::stream_set_buffering(c, stream, 1);
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_START);
  std::vector<vc::EditRow> rows;
  for (int32_t i = 1; rc == 0 && i <= 3; ++i) {
    vc::EditRow r(cols.defs.size());
    for (size_t k = 0; k < cols.defs.size(); ++k)
      r[k] = cols.defs[k].type == DB_CT_SHAPE ? vc::EditValue::of_bytes(rectangle(ref, i * 10, 0, i * 10 + 5, 5))
                                              : vc::EditValue::of(int64_t(i));
    rows.push_back(std::move(r));
  }
  if (rc == 0) rc = vc::stream_flush(c, stream, true, cols.defs, rows);
  if (rc == 0) rc = c.call(SVR_REQ_STREAM_CLOSE, {stream, 1});
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  else c.call(SVR_REQ_TRANS_USER_ROLLBACK);
  // [end]
  if (rc != 0) return failed("load", rc);
  std::printf("loaded 3 squares\n");

  std::vector<int32_t> ids;
  const double box[4] = {12, 1, 28, 4};
  if ((rc = ids_meeting(c, table, ref, box, -2, &ids)) != 0) return failed("query", rc);
  std::printf("rows meeting the box 12 1, 28 4: %s\n", list(ids).c_str());

  // [version]
  // The table versioned, a version of DEFAULT with a new edit state of its own, and row 2
  // moved 100 degrees east there: DEFAULT does not see the move.
  DB_REGINFO reg{};
  rc = c.registration_get_by_name(table, &reg);
  if (rc == 0 && !(reg.object_flags & DB_REG_MULTIVERSION)) {
    reg.object_flags |= DB_REG_MULTIVERSION;
    rc = c.registration_alter(reg);
  }
  DB_VERSION_INFO version{}, made_version{};
  std::memcpy(version.tag, "VeR", 4);
  vyr::core::wcopy(version.name, DB_VERSION_NAME_LEN, u"example_edit");
  vyr::core::wcopy(version.parent_name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(version.parent_owner, DB_VERSION_OWNER_LEN, u"vyr");
  version.status = 1;  // public
  if (rc == 0) rc = vc::version_create(c, version, 1, &made_version);  // 1: a unique name
  DB_STATE_INFO state{};
  if (rc == 0) rc = vc::state_new_edit(c, made_version.state_id, &state);
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  if (rc == 0) rc = vc::version_change_state(c, made_version, state.state_id);
  int32_t edit[5] = {};
  if (rc == 0) rc = c.stream_create(edit);
  if (rc == 0) rc = vc::stream_query_state(c, edit[0], state.state_id, 0, 0);
  if (rc == 0) rc = vc::stream_set_row_by_id(c, edit[0], table, {u"shape"}, &cols);
  if (rc == 0) {
    vc::EditRow r(cols.defs.size());
    for (size_t k = 0; k < cols.defs.size(); ++k)
      r[k] = cols.defs[k].type == DB_CT_SHAPE ? vc::EditValue::of_bytes(rectangle(ref, 120, 0, 125, 5))
                                              : vc::EditValue::of(int64_t(2));
    rc = vc::stream_update_row(c, edit[0], cols.defs, r);
  }
  if (edit[0]) c.call(SVR_REQ_STREAM_CLOSE, {edit[0], 1}), c.call(SVR_REQ_STREAM_FREE, {edit[0]});
  if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
  // [end]
  if (rc != 0) return failed("version edit", rc);
  std::vector<int32_t> in_version, in_default;
  if ((rc = ids_meeting(c, table, ref, box, state.state_id, &in_version)) != 0) return failed("read the version", rc);
  if ((rc = ids_meeting(c, table, ref, box, -2, &in_default)) != 0) return failed("read DEFAULT", rc);
  std::printf("in the version: %s, in DEFAULT: %s\n", list(in_version).c_str(), list(in_default).c_str());

  // [save]
  // The version's state saved to the base table, one commit per table: DEFAULT reads the
  // move from then on.
  rc = vc::state_save_to_base(c, state.state_id, 1);
  // [end]
  if (rc != 0) return failed("save to base", rc);
  if ((rc = ids_meeting(c, table, ref, box, -2, &in_default)) != 0) return failed("read DEFAULT", rc);
  std::printf("after the save, in DEFAULT: %s\n", list(in_default).c_str());

  // [errors]
  // A search shape in another reference than the layer's is refused, not read in the
  // layer's units; a filter in grid-index order (method 1) is refused on a layer stored
  // as PostGIS geometry, which has no grid index; a version that does not exist is named
  // by its code.
  KxCoordRef* other = nullptr;
  KxCoordRefCreate(&other);
  held.refs.push_back(other);
  KxCoordRefSetOriginsUnits(other, -400, -400, 1e7, 0, 1, 0, 1);
  KxCoordRefSetPrecision(other, 64);
  char other_text[64] = "EPSG:4326";
  other->description = other_text;
  KxCoordRefSetByDescription(other, nullptr);
  int32_t mismatch = ids_meeting(c, table, other, box, -2, &ids);
  int32_t no_grid = ids_meeting(c, table, ref, box, -2, &ids, 1);
  DB_VERSION_INFO none{};
  int32_t missing = vc::version_get_by_name(c, u"no_such_version", &none);
  // [end]
  std::printf("a search shape in another reference: %s\n", code(mismatch).c_str());
  std::printf("a filter in grid-index order: %s\n", code(no_grid).c_str());
  std::printf("a version that does not exist: %s\n", code(missing).c_str());

  vc::state_free(&state);
  session->disconnect();
  const bool expected = mismatch == QO_COORDREF_MISMATCH && no_grid == QO_NO_INDEX_SEARCH && missing == QO_VERSION_NOEXIST;
  std::printf(expected ? "vyrclient_example: done\n" : "vyrclient_example: an error code was not the one expected\n");
  return expected ? 0 : 1;
}
