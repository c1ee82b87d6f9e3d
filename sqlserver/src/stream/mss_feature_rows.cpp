// Feature rows of binary layers and the CAD side table, written on the primary
// connection inside the user's transaction.
#include "stream/mss_feature_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "stream/mss_layer_eflags.h"
#include "connection/mss_exec.h"
#include "connection/mss_token.h"
#include "stream/mss_feature_index.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

// Layer flags (eflags) and layer mask bits the feature rows follow.
constexpr int32_t kZ = 0x10000;
// Each optional part of a feature row depends on an eflags bit: kZ adds two columns, kM two more
// and kEflagAnno one. The SQL text, the parameter types and the bound values all test the same
// bits.
constexpr int32_t kM = 0x80000;
constexpr int32_t kLoadOnly = 0x100000;
constexpr int32_t kNoSpatialIndex = 0x40000000;
constexpr int32_t kMaskBigIds = 0x1000000;
// Registration flags of the business table.
constexpr int32_t kRegVersioned = 8;
constexpr int32_t kRegArchived = 0x40000;

std::atomic<MssAreaLockHook> g_area_lock{nullptr};

// Either flag alone is enough to keep a layer's index table untouched when rows are inserted or
// updated.
bool writes_index(const QO_LAYER* l) { return !(l->eflags & (kLoadOnly | kNoSpatialIndex)); }
int32_t fid_type(const QO_LAYER* l) { return (l->layer_mask & kMaskBigIds) ? DB_CT_INT64 : DB_CT_INTEGER; }

// The parameter declared at prepare time and the value bound here both take their type from
// fid_type, so a change to the id width has to go through that function to keep them in step.
int bind_fid(vyr::odbc::CliCursor* c, int16_t at, const QO_LAYER* l, int64_t fid) {
  return fid_type(l) == DB_CT_INT64 ? c->setInt64(at, 0, fid) : c->setInt(at, 0, int32_t(fid));
}

void empty_edit_xy(DB_STREAM* s) { vyr::cli::db_stream_empty_edit_xy(s); }

constexpr vyr::cli::LayerZmFlags kZm{kZ, kM};

// Parameter (type, size) pairs of the values a feature row takes, from numofpts on.
void value_params(const QO_LAYER* l, std::vector<int32_t>* pairs) {
  // The pairs have to stay in the order of the column lists and of bind_values, because parameters
  // are matched by position alone. A layer without Z, M and annotation takes 9 values, one with Z
  // 11, and one with Z, M and annotation 14.
  auto add = [&](int32_t type, int32_t size) { pairs->push_back(type), pairs->push_back(size); };
  add(DB_CT_INTEGER, 4);
  add(DB_CT_SMALLINT, 2);
  for (int i = 0; i < 4; ++i) add(DB_CT_DOUBLE, 8);
  if (l->eflags & kZ) add(DB_CT_DOUBLE, 8), add(DB_CT_DOUBLE, 8);
  if (l->eflags & kM) add(DB_CT_DOUBLE, 8), add(DB_CT_DOUBLE, 8);
  add(DB_CT_DOUBLE, 8);
  add(DB_CT_DOUBLE, 8);
  add(DB_CT_BLOB, 0);
  if (l->eflags & kEflagAnno) add(DB_CT_NSTRING, 510);
}

using vyr::cli::PlaneRanges;

PlaneRanges plane_ranges(const KxCoordRef* r, const COMPRESSED_FEATURE* f) { return vyr::cli::db_plane_ranges(r, f); }

// Binds numofpts onward at *at (advanced) and widens the edit extent.
int bind_values(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t* at, COMPRESSED_FEATURE* f, const char* caller) {
  // Shared by insert and update, which differ only in the position the values start at. The
  // caller's position moves on only when every value was bound.
  const QO_LAYER* l = s->common.layer;
  const PlaneRanges p = plane_ranges(l->coordref, f);
  int16_t n = *at;
  int rc = c->setInt(n++, 0, f->numofpts);
  if (rc == 0) rc = c->setShort(n++, 0, f->entity);
  for (int i = 0; i < 4 && rc == 0; ++i) rc = c->setDouble(n++, 0, p.env[i]);
  if (rc == 0 && (l->eflags & kZ)) {
    rc = c->setDouble(n++, 0, p.z[0]);
    if (rc == 0) rc = c->setDouble(n++, 0, p.z[1]);
  }
  if (rc == 0 && (l->eflags & kM)) {
    // NaN measures are written as NULL.
    rc = c->setDouble(n++, std::isnan(p.m[0]) ? 1 : 0, p.m[0]);
    if (rc == 0) rc = c->setDouble(n++, std::isnan(p.m[1]) ? 1 : 0, p.m[1]);
  }
  // The shape library keeps area and length in layer units already.
  if (rc == 0) rc = c->setDouble(n++, 0, f->area);
  if (rc == 0) rc = c->setDouble(n++, 0, f->len);
  if (rc == 0) {
    // The points column holds either OGC WKB or the shape's own compressed bytes, by the layer
    // flag. The WKB is built in a buffer that belongs to the stream, and its address and size are
    // passed by pointer so the converter can replace them.
    if (l->eflags & kEflagWkbPoints) {
      int32_t size = 0;
      rc = db_feature_to_wkb(f, l->coordref, &s->wkb_buffer, &s->wkb_size, &size);
      if (rc != 0) {
        MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG,
                         "%s:: Error converting feature to OGC WKB.\n\n", caller);
        return rc;
      }
      rc = c->setBlob(n++, 0, size, s->wkb_buffer);
    } else {
      rc = c->setBlob(n++, 0, MUB_get_compressed_buffer_size(f), f->data);
    }
  }
  if (rc == 0 && (l->eflags & kEflagAnno)) {
    // A missing annotation and an empty annotation text are both written as NULL.
    const bool none = !f->anno || !f->anno->text[0];
    rc = c->setWString(n++, none ? 1 : 0, none ? nullptr : f->anno->text);
  }
  if (rc != 0) return rc;
  *at = n;
  // The extent grows here, before the row has been executed, so callers empty it when a later step
  // fails. A nil shape is written as a row but leaves the extent alone.
  if (f->entity != KX_SHAPE_NIL) db_stream_extend_edit_extent(s, p.env, p.z, p.m);
  return 0;
}

// Serves column names, placeholders and SET items alike, which keeps Z ahead of M in all of them.
// The texts passed in need to end with a comma, since more columns follow.
Text optional_columns(const QO_LAYER* l, const char16_t* z, const char16_t* m) {
  Text out;
  if (l->eflags & kZ) out += z;
  if (l->eflags & kM) out += m;
  return out;
}

// Both writers call this before they touch a statement, so a refused shape leaves the current
// batch, the edit extent and the transaction as they were.
int refuse_wkb_cad(const QO_LAYER* l, COMPRESSED_FEATURE* f) {
  if ((l->eflags & kEflagWkbPoints) && (l->eflags & kLayerCad) && MUB_comp_feature_entity_has_cad(f))
    return QO_INVALID_FLAGS;
  return 0;
}

// Common end of a failed row write: the user transaction is rolled back, the error logged and the
// edit extent emptied, since it may already cover rows that are now gone. The message needs
// exactly one %d, for the database error code.
int fail_write(DB_STREAM* s, int rc, const char* message) {
  DB_INSTANCE* inst = s->common.instance;
  DB_trans_user_rollback(inst);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, int(s->common.xerr.dbms_code));
  empty_edit_xy(s);
  return rc;
}

int call_area_lock(DB_STREAM* s, int32_t mode) {
  // The hook is loaded once into a local, so a change made by another thread between the test and
  // the call cannot turn it null. No hook, or a stream with area_lock_off, counts as success.
  MssAreaLockHook hook = g_area_lock.load();
  if (s->area_lock_off || !hook) return 0;
  DB_INSTANCE* inst = s->common.instance;
  return hook(inst->common.hooks.server_context, s->common.layer->layer_id, s->batch_envelope, mode);
}

// ---- CAD side table ---------------------------------------------------------------

Text cad_table(const QO_LAYER* l) { return db_make_geometry_table_name(l->layer_id, l->database_name, l->owner); }

// The CAD bytes as stored: the buffer without its leading length.
bool stored_cad(COMPRESSED_FEATURE* f, const uint8_t** data, int32_t* length) {
  *data = nullptr, *length = 0;
  if (!f || !MUB_comp_feature_entity_has_cad(f)) return false;
  const uint8_t* bytes = nullptr;
  int32_t len = 0;
  if (MUB_get_cad_buffer(f, &bytes, &len) != 0 || len <= 0) return false;
  int32_t prefix = 0;
  // Only the width of the length prefix matters here; its decoded value is not used. With 130
  // bytes and a two-byte prefix, 128 bytes are stored. The result points into the buffer obtained
  // above and is not a copy, so it must not outlive that buffer.
  const uint8_t* after = MUB_decode_varLONG(bytes, bytes + len, &prefix);
  if (!after) return false;
  *data = after;
  *length = int32_t(len - (after - bytes));
  return *length > 0;
}

int read_registration(DB_STREAM* s, DB_REGINFO* reg) {
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = s->common.layer;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The record is zeroed first, so without a hook, or for an unregistered table, callers see
  // object_flags 0 and treat the table as neither versioned nor archived. Other hook errors are
  // passed on.
  std::memset(reg, 0, sizeof *reg);
  if (!h.registration_by_name_hook) return 0;
  const Text table = db_make_table_name(l->database_name, vyr::core::wstr(l->owner), vyr::core::wstr(l->table_name));
  const int rc = h.registration_by_name_hook(h.server_context, table.c_str(), reg);
  return rc == QO_TABLE_NOREGISTERED ? 0 : rc;
}

int add_cad_mask(DB_INSTANCE* inst, QO_LAYER* layer) {
  // The mask in memory changes only after the database accepted the new one. Otherwise mark_cad
  // would find the bit set and never store it.
  if (int rc = db_layer_update_mask(inst, layer->layer_id, layer->layer_mask | kLayerMaskCadData)) return rc;
  layer->layer_mask |= kLayerMaskCadData;
  return 0;
}

// The layer (and the layer of an archived table's history) marked as holding CAD data.
int mark_cad(DB_STREAM* s) {
  QO_LAYER* l = s->common.layer;
  // The bit in memory keeps the registration lookup and the procedure call to the first CAD shape
  // of a layer.
  if (l->layer_mask & kLayerMaskCadData) return 0;
  DB_INSTANCE* inst = s->common.instance;
  DB_REGINFO reg;
  if (int rc = read_registration(s, &reg)) return rc;
  if (int rc = add_cad_mask(inst, l)) return rc;
  // Only a table that is archived and not versioned goes on to its history table; for the others
  // marking the layer itself is enough.
  if (!(reg.object_flags & kRegArchived) || (reg.object_flags & kRegVersioned)) return 0;
  Text history;
  if (int rc = db_make_history_table_name(inst, &reg, &history)) return rc;
  QO_LAYER* archive = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, s, history.c_str(), l->spatial_column, l->owner, &archive))
    return rc;
  // A history table for which no layer comes back is not an error.
  return archive ? add_cad_mask(inst, archive) : 0;
}

// The third column of the side table by the registration: VYR_STATE_ID, GEOMETRY_ARCHIVE_OID or none.
int cad_third_column(DB_STREAM* s, Text* column) {
  DB_REGINFO reg;
  if (int rc = read_registration(s, &reg)) return rc;
  column->clear();
  // Versioning is tested first, so a table carrying both flags gets VYR_STATE_ID.
  if (reg.object_flags & kRegVersioned)
    *column = u"VYR_STATE_ID";
  else if (reg.object_flags & kRegArchived)
    *column = u"GEOMETRY_ARCHIVE_OID";
  return 0;
}

int prepare_cad_insert(DB_STREAM* s, int32_t rows, bool* third) {
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtCadInsert);
  if (!c) return QO_OUT_OF_MEMORY;
  Text column;
  // The third column is looked up on each call, even when the statement is kept, because the
  // caller needs to know whether to bind a third value.
  if (int rc = cad_third_column(s, &column)) return rc;
  *third = !column.empty();
  // A statement prepared for more rows also serves fewer. After one for a single row, a request
  // for 100 prepares again; after one for 100, a request for 1 keeps it. A new prepare also sets
  // the count of buffered rows back to 0.
  if (s->cad_insert_rows >= rows) return 0;
  Text sql = u"INSERT INTO " + cad_table(s->common.layer) + u" (GEOMETRY_ID, CAD";
  if (*third) sql += u", " + column;
  sql += *third ? u") VALUES (?,?,?)" : u") VALUES (?,?)";
  // The list covers the three-column form; the two-column form uses the same array and the
  // parameter count stops before the last pair.
  const int32_t pairs[] = {DB_CT_INT64, 8, DB_CT_BLOB, 0, DB_CT_INT64, 8};
  DB_INSTANCE* inst = s->common.instance;
  int rc = c->prepareParamsKind(inst, s, sql, *third ? 3 : 2, pairs, false, kCursorPrimary);
  if (rc == 0 && rows > 1) rc = c->setArraySize(uint32_t(rows));
  if (rc != 0) return rc;
  s->cad_insert_rows = rows;
  s->cad_batch_rows = 0;
  return 0;
}

// State 0 is a valid state, hence the test for 0 or more. With a negative edit_state_id the row's
// own id goes into the third column, which is how GEOMETRY_ARCHIVE_OID gets its value.
int64_t third_value(const DB_STREAM* s, int64_t row_id) { return s->edit_state_id >= 0 ? s->edit_state_id : row_id; }

// "##geom_c<connection>_<token>_t<layer>" (a table of its own on Azure): another
// session cannot guess the name of this connection's work table.
Text work_table_name(DB_STREAM* s) {
  DB_INSTANCE* inst = s->common.instance;
  // The counter is part of the name, so a table made after an earlier one was dropped gets a new
  // name. On connection 7, the stream's second table for layer 12 is ##geom_c7_<token>_2_t12.
  ++s->cad_work_tables;
  const Text base = u"geom_c" + vyr::common::db_decimal(inst->connection_id) + u"_" +
                    vyr::core::widen(std::to_string(db_unguessable_token(inst))) + u"_" +
                    vyr::common::db_decimal(s->cad_work_tables) + u"_t" +
                    vyr::common::db_decimal(s->common.layer->layer_id);
  return inst->azure ? base : u"##" + base;
}

int ensure_work_table(DB_STREAM* s) {
  // A non-empty name means the table exists. The name is stored only after CREATE TABLE succeeded,
  // so after a failure the next call tries again.
  if (s->cad_temp_table[0]) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const Text name = work_table_name(s);
  Text sql = u"CREATE TABLE " + name + u" (GEOMETRY_ID BIGINT)";
  // Both statements go to the server as one batch; T-SQL needs no separator between them.
  if (inst->azure) sql += u"  CREATE CLUSTERED INDEX " + name + u"_idx on " + name + u"(GEOMETRY_ID)";
  vyr::odbc::CliCursor c;
  if (int rc = c.prepareAndExecute(inst, s, sql, kCursorDefault)) return rc;
  vyr::core::wcopy(s->cad_temp_table, 161, name);
  return 0;
}

int fill_work_table(DB_STREAM* s, int32_t n, const int64_t* ids) {
  vyr::odbc::CliCursor c;
  const int32_t pair[] = {DB_CT_INT64, 8};
  int rc = c.prepareParamsKind(s->common.instance, s, u"INSERT INTO " + Text(s->cad_temp_table) + u" VALUES(?)", 1,
                               pair, false, kCursorPrimary);
  if (rc == 0 && n > 1) rc = c.setArraySize(uint32_t(n));
  // Each row but the last is followed by a step to the next parameter row, and the last by the
  // execute. For 3 ids that is two steps and one execute, so the ids travel in a single array.
  for (int32_t i = 0; i < n && rc == 0; ++i) {
    rc = c.setInt64(1, 0, ids[i]);
    if (rc == 0) rc = i + 1 == n ? c.execute() : c.nextParamRow();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Inserts side-table rows for the listed ids that have none.
int insert_missing_cad(DB_STREAM* s, int32_t n, const uint8_t* data, int32_t length) {
  DB_INSTANCE* inst = s->common.instance;
  const Text work(s->cad_temp_table);
  const Text side = cad_table(s->common.layer);
  vyr::odbc::CliCursor select;
  int rc = select.prepare(inst, s,
                          u"SELECT GEOMETRY_ID FROM " + work + u" WHERE GEOMETRY_ID NOT IN (SELECT GEOMETRY_ID    FROM " +
                              side + u")",
                          kCursorPrimary);
  std::vector<int64_t> missing;
  // Here QO_NO_MORE_ROWS is the good outcome, meaning the id list was read to its end. Any other
  // code is returned before something is inserted. A failed prepare is passed through the same
  // call and skips executeRowset.
  rc = vyr::common::db_fetch_ids_checked(select, rc == 0 ? select.executeRowset(n) : rc, &missing, false);
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (missing.empty()) return 0;
  bool third = false;
  // Prepared for n rows although fewer may be missing, since the missing ids are a subset of the n
  // rows in the work table.
  if ((rc = prepare_cad_insert(s, n, &third)) != 0) return rc;
  vyr::odbc::CliCursor* c = s->statements[kStmtCadInsert];
  for (size_t i = 0; i < missing.size() && rc == 0; ++i) {
    // The step comes before the bind here, so the first id uses the first parameter row and no
    // empty row trails the last one.
    if (i > 0) rc = c->nextParamRow();
    if (rc == 0) rc = c->setInt64(1, 0, missing[i]);
    if (rc == 0) rc = c->setBlob(2, 0, length, const_cast<uint8_t*>(data));
    if (rc == 0 && third) rc = c->setInt64(3, 0, third_value(s, missing[i]));
  }
  if (rc == 0) rc = c->execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

void db_set_area_lock_hook(MssAreaLockHook hook) { g_area_lock.store(hook); }

int db_layer_update_mask(DB_INSTANCE* inst, int32_t layer_id, int32_t mask) {
  if (!inst) return QO_INVALID_POINTER;
  // Errors left from earlier calls are cleared so that the code and text logged below belong to
  // this call.
  vyr_xerr_clear(&inst->common.xerr);
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_def_mask_update", 1) +
                                   u" ( ?, ? ) }",
                               2, pairs, false, kCursorAutonomous);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update_mask open error.\n");
    return rc;
  }
  // The procedure takes the mask first and the layer id second, the reverse of this function's own
  // parameters. The mask is sent as given, so a caller adding a bit has to OR it into the current
  // mask, as add_cad_mask does.
  rc = c.setInt(1, 0, mask);
  if (rc == 0) rc = c.setInt(2, 0, layer_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // Marked only after the procedure succeeded, so a failed update does not disturb the layer
  // cache.
  if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update_mask execute error.\n%d - %U\n",
                     int(inst->common.xerr.dbms_code), inst->common.xerr.message);
  return rc;
}

int db_prepare_insert_feature(DB_STREAM* s) {
  if (!s || !s->common.layer || !s->common.instance) return QO_INVALID_POINTER;
  const QO_LAYER* l = s->common.layer;
  Text columns = u"fid, numofpts, entity, eminx, eminy, emaxx, emaxy, " +
                 optional_columns(l, u"eminz, emaxz, ", u"min_measure, max_measure, ") + u"area, len, points";
  Text values = u"?, ?, ?, ?, ?, ?, ?, " + optional_columns(l, u"?, ?, ", u"?, ?, ") + u"?, ?, ?";
  Text sql = u"INSERT INTO " + Text(s->feature_table_name) + u" ";
  // anno_text comes last in both lists because value_params and bind_values also put the
  // annotation after the points.
  sql += (l->eflags & kEflagAnno) ? u"(" + columns + u", anno_text) VALUES (" + values + u", ?)"
                             : u"(" + columns + u") VALUES (" + values + u")";
  // The id is the first parameter, ahead of the shape values. That is why
  // db_execute_insert_feature binds those from position 2.
  std::vector<int32_t> pairs = {fid_type(l), 8};
  value_params(l, &pairs);
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtFeatureInsert);
  if (!c) return QO_OUT_OF_MEMORY;
  int rc = c->prepareParamsKind(s->common.instance, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                kCursorPrimary);
  if (rc == 0 && s->batch_size > 1) rc = c->setArraySize(uint32_t(s->batch_size));
  return rc;
}

int db_init_insert_feature(DB_STREAM* s) {
  if (!s || !s->common.layer || !s->common.instance) return QO_INVALID_POINTER;
  // The name has to be set before the prepare, which builds its SQL from feature_table_name.
  vyr::core::wcopy(s->feature_table_name, 161, db_make_feature_table_name_for_layer(s->common.layer, true));
  if (int rc = db_prepare_insert_feature(s)) return rc;
  db_reset_insert_batch(s);
  return writes_index(s->common.layer) ? db_feature_index_prepare_insert(s) : 0;
}

void db_reset_insert_batch(DB_STREAM* s) {
  s->batch_envelope[0] = s->batch_envelope[1] = INT32_MAX;
  s->batch_envelope[2] = s->batch_envelope[3] = 0;
  // A count of 0 makes db_flush_insert_batch return at once and lets the next feature fill the
  // first parameter row without a step.
  s->batch_rows = 0;
}

int db_execute_insert_feature(DB_STREAM* s, COMPRESSED_FEATURE* f, int batched, int* written) {
  if (written) *written = 0;
  if (!s || !f || !s->common.layer) return QO_INVALID_POINTER;
  const QO_LAYER* l = s->common.layer;
  if (int rc = refuse_wkb_cad(l, f)) return rc;
  vyr::odbc::CliCursor* c = s->statements[kStmtFeatureInsert];
  if (!c) return QO_INVALID_POINTER;
  constexpr const char* kFailed = "db_execute_insert_feature  Error (%d)\n";
  // The first row of a batch goes into the first parameter row.
  if (batched && s->batch_rows > 0) {
    if (int rc = c->nextParamRow()) return fail_write(s, rc, kFailed);
  }
  // Position 1 is the id. On a layer with Z only, the 11 shape values take positions 2 to 12.
  int16_t at = 2;
  int rc = bind_fid(c, 1, l, f->fid);
  if (rc == 0) rc = bind_values(s, c, &at, f, "db_execute_insert_feature");
  if (rc == 0 && batched) {
    int64_t* e = s->batch_envelope;
    // The batch envelope collects the shape's integer coordinates for the area lock. It is
    // separate from the edit extent, which bind_values widens with doubles in layer units.
    e[0] = std::min(e[0], f->minx), e[1] = std::min(e[1], f->miny);
    e[2] = std::max(e[2], f->maxx), e[3] = std::max(e[3], f->maxy);
    // With a batch_size of 3 the first two rows are only buffered; the third runs the whole array
    // and sets *written. Rows of an incomplete batch wait for a call to db_flush_insert_batch.
    if (++s->batch_rows >= s->batch_size) {
      rc = db_flush_insert_batch(s);
      if (rc == 0 && written) *written = 1;
    }
  } else if (rc == 0) {
    // A single row is executed directly, without the area lock.
    rc = c->execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  // The index rows are handed on even while the feature row itself is still buffered. A nil shape
  // has none.
  if (rc == 0 && writes_index(l) && f->entity != KX_SHAPE_NIL) rc = db_feature_index_write(s, f);
  return rc == 0 ? 0 : fail_write(s, rc, kFailed);
}

int db_flush_insert_batch(DB_STREAM* s) {
  // A stream without buffered rows is a success, so this can be called at the end of an edit
  // whether or not a batch is open.
  if (!s || !s->common.layer || s->batch_rows == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor* c = s->statements[kStmtFeatureInsert];
  if (!c) return QO_INVALID_POINTER;
  // The lock comes before the execute; if it is refused, nothing is sent and the instance's error
  // is copied to the stream.
  if (int rc = call_area_lock(s, 1)) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  int rc = c->execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    // The rollback comes before the lock is given back. The result of that release is ignored so
    // that the caller sees the error of the insert.
    DB_trans_user_rollback(inst);
    call_area_lock(s, 0);
    return rc;
  }
  // The release has to come before the reset, because the hook is passed batch_envelope and should
  // get the same area it locked. If the release fails, its code is returned although the rows were
  // written.
  rc = call_area_lock(s, 0);
  db_reset_insert_batch(s);
  return rc;
}

int db_init_update_features(DB_STREAM* s, int32_t n) {
  if (!s || !s->common.layer || n < 1) return QO_INVALID_POINTER;
  if (n == s->update_ids_prepared) return 0;
  const QO_LAYER* l = s->common.layer;
  if (!s->feature_table_name[0])
    vyr::core::wcopy(s->feature_table_name, 161, db_make_feature_table_name_for_layer(l, true));
  Text sql = u"UPDATE " + Text(s->feature_table_name) +
             u" SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, " +
             optional_columns(l, u"eminz = ?, emaxz = ?, ", u"min_measure = ?, max_measure = ?, ") +
             u"area = ?, len = ?, points = ?";
  if (l->eflags & kEflagAnno) sql += u", anno_text = ?";
  sql += u" WHERE fid IN ( ";
  // Writes n - 1 placeholders with a comma, and the line after the loop adds the last one without.
  // For n = 3 the list reads ?, ?, ? and for n = 1 it is a single ?.
  for (int32_t i = 0; i + 1 < n; ++i) sql += u" ?, ";
  sql += u" ? ";
  sql += u" ) ";
  std::vector<int32_t> pairs;
  value_params(l, &pairs);
  for (int32_t i = 0; i < n; ++i) pairs.push_back(fid_type(l)), pairs.push_back(8);
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtFeatureUpdate);
  if (!c) return QO_OUT_OF_MEMORY;
  // Cleared before the prepare so that a failed one cannot pass for usable:
  // db_execute_update_features refuses to run unless this count equals its n.
  s->update_ids_prepared = 0;
  int rc = c->prepareParamsKind(s->common.instance, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                kCursorPrimary);
  if (rc != 0) return rc;
  s->update_ids_prepared = n;
  if (!(l->eflags & kLoadOnly)) {
    if ((rc = db_feature_index_prepare_insert(s)) != 0) return rc;
    rc = db_feature_index_prepare_delete(s, n);
  }
  return rc;
}

int db_execute_update_features(DB_STREAM* s, int32_t n, const int64_t* ids, COMPRESSED_FEATURE* f) {
  if (!s || !f || !ids || !s->common.layer) return QO_INVALID_POINTER;
  const QO_LAYER* l = s->common.layer;
  if (int rc = refuse_wkb_cad(l, f)) return rc;
  vyr::odbc::CliCursor* c = s->statements[kStmtFeatureUpdate];
  if (!c || s->update_ids_prepared != n) return QO_INVALID_POINTER;
  // Unlike in the insert, the shape values come first, as the SET list precedes the WHERE clause.
  // On a layer with Z only they take 1 to 11, and three ids then take 12 to 14.
  int16_t at = 1;
  if (int rc = bind_values(s, c, &at, f, "db_execute_update_features")) return rc;
  for (int32_t i = 0; i < n; ++i) {
    if (int rc = bind_fid(c, int16_t(at + i), l, ids[i])) {
      empty_edit_xy(s);
      return rc;
    }
  }
  int rc = c->execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return fail_write(s, rc, "db_execute_update_features Execute Error (%d)\n");
  if (!writes_index(l)) return 0;
  // The old index rows go first and new ones follow, so an update to a nil shape ends with no
  // index rows.
  rc = db_feature_index_delete(s, n, ids);
  if (rc == 0 && f->entity != KX_SHAPE_NIL) {
    // db_feature_index_write takes the id from the feature, so the one shape is lent each row's id
    // in turn. The caller's id is put back afterwards, also when a write fails, because an error
    // only ends the loop.
    const int64_t own = f->fid;
    for (int32_t i = 0; i < n && rc == 0; ++i) {
      if (ids[i] <= 0) continue;
      f->fid = ids[i];
      rc = db_feature_index_write(s, f);
    }
    f->fid = own;
  }
  if (rc != 0) empty_edit_xy(s);
  return rc;
}

void db_stream_extend_edit_extent_by_feature(DB_STREAM* s, const KxCoordRef* ref, const COMPRESSED_FEATURE* f) {
  vyr::cli::db_stream_extend_edit_extent_by_feature(s, ref, f, kZm);
}

void db_stream_extend_edit_extent(DB_STREAM* s, const double env[4], const double z[2], const double m[2]) {
  vyr::cli::db_stream_extend_edit_extent(s, env, z, m, kZm);
}

int db_execute_insert_cad(DB_STREAM* s, COMPRESSED_FEATURE* f, int64_t row_id, int batched, int* written) {
  if (written) *written = 0;
  if (!s || !s->common.layer) return QO_INVALID_POINTER;
  if (!f || !MUB_comp_feature_entity_has_cad(f)) return 0;
  if (int rc = mark_cad(s)) return rc;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (!stored_cad(f, &data, &length)) return 0;
  bool third = false;
  if (int rc = prepare_cad_insert(s, batched && s->batch_size > 1 ? s->batch_size : 1, &third)) return rc;
  vyr::odbc::CliCursor* c = s->statements[kStmtCadInsert];
  // The first row of a batch uses the current parameter row, and later ones step on first. An
  // unbatched row never steps.
  int rc = batched && s->cad_batch_rows > 0 ? c->nextParamRow() : 0;
  if (rc == 0) rc = c->setInt64(1, 0, row_id);
  if (rc == 0) rc = c->setBlob(2, 0, length, const_cast<uint8_t*>(data));
  if (rc == 0 && third) rc = c->setInt64(3, 0, third_value(s, row_id));
  if (rc != 0) return rc;
  // The array is full at the row count the statement was prepared with. Until then the call
  // returns 0 with *written still 0, which tells the caller that the row is only buffered.
  if (batched && ++s->cad_batch_rows < s->cad_insert_rows) return 0;
  rc = c->execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  s->cad_batch_rows = 0;
  if (rc == 0 && batched && written) *written = 1;
  return rc;
}

int db_execute_update_cad(DB_STREAM* s, const int16_t* nulls, void** values, int64_t state_id) {
  if (!s || !s->common.layer || !s->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  const int16_t col = s->shape_position;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  COMPRESSED_FEATURE* f = nullptr;
  // An indicator of 1 means the shape is null. A null shape, a missing value and a shape without
  // CAD bytes all lead to the delete.
  if (col >= 0 && nulls && values && nulls[col] != 1) f = static_cast<COMPRESSED_FEATURE*>(values[col]);
  const bool set = f && stored_cad(f, &data, &length);
  if (set) {
    if (int rc = mark_cad(s)) return rc;
  }
  const Text side = cad_table(s->common.layer);
  const bool with_state = state_id >= 0;
  vyr::odbc::CliCursor* c = db_stream_statement(s, set ? kStmtCadUpdate : kStmtCadDelete);
  if (!c) return QO_OUT_OF_MEMORY;
  // Two bits per statement (delete low, update high): 1 prepared without the state id, 2 with it.
  const int32_t shift = set ? 2 : 0;
  const int32_t wanted = with_state ? 2 : 1;
  // Each statement is prepared again only when its form changes. A delete without a state gives 1
  // and an update with a state gives 8, so both prepared together read 9.
  if (((s->cad_remove_prepared >> shift) & 3) != wanted) {
    Text sql = set ? u"UPDATE " + side + u" SET CAD = ? WHERE GEOMETRY_ID = ?" : u"DELETE FROM " + side + u" WHERE GEOMETRY_ID = ?";
    if (with_state) sql += u" AND VYR_STATE_ID = ?";
    const int32_t pairs[] = {DB_CT_BLOB, 0, DB_CT_INT64, 8, DB_CT_INT64, 8};
    // The delete has no CAD parameter, so its types start after the first pair.
    const int32_t* first = set ? pairs : pairs + 2;
    const int16_t count = int16_t((set ? 2 : 1) + (with_state ? 1 : 0));
    // The bits are cleared before the prepare and set after it, so a failed prepare is repeated on
    // the next call.
    s->cad_remove_prepared &= ~(3 << shift);
    if (int rc = c->prepareParamsKind(inst, s, sql, count, first, false, kCursorPrimary)) return rc;
    s->cad_remove_prepared |= wanted << shift;
  }
  int16_t at = 1;
  int rc = set ? c->setBlob(at++, 0, length, const_cast<uint8_t*>(data)) : 0;
  if (rc == 0) rc = c->setInt64(at++, 0, s->update_row_id);
  if (rc == 0 && with_state) rc = c->setInt64(at++, 0, state_id);
  if (rc != 0) return rc;
  int32_t rows = 0;
  rc = set ? c->executeCount(&rows) : c->execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The row count is needed only for the update, where 0 means that the side table has no row for
  // this id yet. A delete that finds nothing is already done.
  if (rc != 0 || !set || rows > 0) return rc;
  // A row without side-table data gets its first.
  bool third = false;
  if ((rc = prepare_cad_insert(s, 1, &third)) != 0) return rc;
  vyr::odbc::CliCursor* insert = s->statements[kStmtCadInsert];
  rc = insert->setInt64(1, 0, s->update_row_id);
  if (rc == 0) rc = insert->setBlob(2, 0, length, const_cast<uint8_t*>(data));
  // A state id given by the caller wins over the stream's edit state, so the new row is found by
  // the same condition the update used.
  if (rc == 0 && third) rc = insert->setInt64(3, 0, with_state ? state_id : third_value(s, s->update_row_id));
  if (rc == 0) rc = insert->execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_execute_update_cad_list(DB_STREAM* s, int32_t n, const int64_t* ids, COMPRESSED_FEATURE* f) {
  if (!s || !s->common.layer || !s->common.instance || (n > 0 && !ids)) return QO_INVALID_POINTER;
  if (n <= 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  const bool set = f && stored_cad(f, &data, &length);
  if (set) {
    if (int rc = mark_cad(s)) return rc;
  }
  // The ids go through a work table and a join, so the statement text does not grow with n.
  if (int rc = ensure_work_table(s)) return rc;
  const Text work(s->cad_temp_table);
  const Text side = cad_table(s->common.layer);
  int rc = fill_work_table(s, n, ids);
  if (rc == 0) {
    const Text join = u" INNER JOIN " + work + u" ON " + work + u".GEOMETRY_ID = " + side + u".GEOMETRY_ID";
    vyr::odbc::CliCursor c;
    if (!set) {
      rc = c.prepareAndExecute(inst, s, u"DELETE " + side + u" FROM " + side + join, kCursorPrimary);
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    } else {
      const int32_t pair[] = {DB_CT_BLOB, 0};
      rc = c.prepareParamsKind(inst, s, u"UPDATE " + side + u" SET CAD = ? FROM " + side + join, 1, pair, false,
                               kCursorPrimary);
      if (rc == 0) rc = c.setBlob(1, 0, length, const_cast<uint8_t*>(data));
      int32_t rows = 0;
      if (rc == 0) rc = c.executeCount(&rows);
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      // Fewer updated rows than ids suggests that some have no side row. If 3 of 5 ids were
      // updated, the other 2 are found by a query on the work table and inserted, which is why it
      // may not be emptied before this.
      if (rc == 0 && rows < n) rc = insert_missing_cad(s, n, data, length);
    }
  }
  // The work table is emptied after every use; one that cannot be is made anew next time.
  int cleanup = db_execute_on(inst, nullptr, u"TRUNCATE TABLE " + work, false);
  if (cleanup != 0) {
    cleanup = db_execute_on(inst, nullptr, u"DROP TABLE " + work, false);
    // The name is forgotten only when the drop succeeded, which makes ensure_work_table create a
    // new table next time.
    if (cleanup == 0) s->cad_temp_table[0] = 0;
  }
  // An error of the write itself takes precedence over one from the cleanup.
  return rc != 0 ? rc : cleanup;
}

}  // namespace vyr::sqlserver

extern "C" int DB_sqltype_create_index(DB_INSTANCE*, const QO_LAYER*) { return 0; }

// The stream's layer record widened by what its edits wrote, for the server to write back.
extern "C" int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* out) { return vyr::cli::db_layer_update_extent(stream, out); }
