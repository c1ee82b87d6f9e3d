/*
 * Reads and writes the stored statistics rows of layers, one per layer and version. Reading is a
 * plain SELECT into a record that is first set to empty ranges; inserting and updating share one
 * routine that binds the record's fields and calls the admin schema's layer_stats_util package,
 * and deleting calls the same package with the two keys. All of them treat a version id of 0 or
 * less as the row whose version_id is NULL.
 */
#include "layers/ora_layer_stats_rows.h"

#include <new>
#include <string>

#include "catalog/ora_object_names.h"
#include "layers/ora_block_binds.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Each name has a bind of the same name in write_row, so a field added or renamed here has to
// change there too.
constexpr const char* kStatsFields[] = {"layer_id", "version_id", "minx",           "miny",
                                        "maxx",     "maxy",       "minz",           "minm",
                                        "maxz",     "maxm",       "total_features", "total_points",
                                        "last_analyzed"};

Text stats_number(int64_t v) {
  const std::string s = std::to_string(v);
  return Text(s.begin(), s.end());
}

// Gives all four ranges the empty markers. On writing, only z and m are tested for emptiness and
// sent as NULL; x and y go as they stand.
void set_empty(OraLayerStatsRow* r) {
  r->minx = r->miny = r->minz = r->minm = DB_ENVELOPE_EMPTY_MIN;
  r->maxx = r->maxy = r->maxz = r->maxm = DB_ENVELOPE_EMPTY_MAX;
}

// The record's fields bound by name; a range whose minimum exceeds its maximum is
// empty and goes as NULL. The feature total is 64-bit, as the row holds it.
int write_row(DB_INSTANCE* inst, const OraLayerStatsRow* row, const char16_t* proc, const char* who) {
  if (!inst || !row) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int64_t now = 0;
  // last_analyzed is stamped with the current time on each write, not taken from the record. If
  // the time cannot be had or converted, nothing is written.
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  uint8_t analyzed[7] = {};
  if (int rc = db_moment_to_ora_date(now * 1000, OraTimeBase::kLocal, analyzed)) return rc;
  const bool no_z = row->minz > row->maxz, no_m = row->minm > row->maxm;
  BlockBinds b;
  b.integer("layer_id", row->layer_id);
  // The third argument marks the bind as NULL: version 7 goes as 7, version 0 as NULL. The lookup
  // and the delete follow the same rule, or they would miss rows written here.
  b.integer("version_id", row->version_id, row->version_id <= 0);
  b.real("minx", row->minx);
  b.real("miny", row->miny);
  b.real("maxx", row->maxx);
  b.real("maxy", row->maxy);
  b.real("minz", row->minz, no_z);
  b.real("minm", row->minm, no_m);
  b.real("maxz", row->maxz, no_z);
  b.real("maxm", row->maxm, no_m);
  b.int64("total_features", row->total_features);
  b.integer("total_points", row->total_points);
  b.date("last_analyzed", analyzed);
  const Text block = db_package_record_call_text(inst->admin_schema, u"layer_stats_util", proc, u"layer_stats",
                                                 u"layer_stats_record_t", kStatsFields);
  const std::string message = "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) +
                              ".layer_stats_util." + vyr::core::narrow(proc);
  const int rc = db_package_run(inst, block, b.list(), message.c_str());
  // Failures that carry a database error code are logged with the message and text left in xerr;
  // other codes are just returned.
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s() OCI error (%d).\n", who,
                     int(inst->common.xerr.dbms_code));
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s(): \n%U\n%U.\n", who, inst->common.xerr.message,
                     inst->common.xerr.text);
  }
  return rc;
}

}  // namespace

int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, OraLayerStatsRow* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  try {
    *out = OraLayerStatsRow{};
    out->layer_id = layer_id;
    out->version_id = version_id;
    set_empty(out);
    Text sql = u"SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, "
               u"last_analyzed FROM " +
               db_make_layer_stats_table_name(inst) + u" WHERE layer_id = " + stats_number(layer_id);
    // IS NULL has to be spelled out, since a comparison with NULL by "=" matches no row in SQL.
    sql += version_id > 0 ? u" AND version_id = " + stats_number(version_id) : Text(u" AND version_id IS NULL");
    OraCursor c;
    int rc = c.prepare(inst, nullptr, sql);
    if (rc == 0) rc = c.execute();
    // A layer without a stored row is no error: the caller gets 0 and the record prepared above,
    // with the requested ids and empty ranges.
    if (rc == QO_NO_MORE_ROWS) return 0;
    double z[2] = {}, m[2] = {};
    int z_ind = 0, m_ind = 0, ind = 0;
    if (rc == 0) rc = c.getDouble(1, &ind, &out->minx);
    if (rc == 0) rc = c.getDouble(2, &ind, &out->miny);
    if (rc == 0) rc = c.getDouble(3, &ind, &out->maxx);
    if (rc == 0) rc = c.getDouble(4, &ind, &out->maxy);
    if (rc == 0) rc = c.getDouble(5, &z_ind, &z[0]);
    // The SELECT lists minz, maxz, minm, maxm, unlike x and y, whose two minima come first. The
    // maximum is read into the same indicator only if the minimum was not NULL, so a NULL on
    // either side leaves the indicator set and the whole range empty.
    if (rc == 0 && z_ind == 0) rc = c.getDouble(6, &z_ind, &z[1]);
    if (rc == 0) rc = c.getDouble(7, &m_ind, &m[0]);
    if (rc == 0 && m_ind == 0) rc = c.getDouble(8, &m_ind, &m[1]);
    if (rc == 0) rc = c.getInt64(9, &ind, &out->total_features);
    if (rc == 0) rc = c.getInt(10, &ind, &out->total_points);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_get_layer_stats() Fetch Error(%d)\n",
                       int(c.lastError().native));
      // A failure midway may have filled some fields, so the record is reset to its empty state
      // with just the two ids kept.
      const int32_t keep_layer = out->layer_id, keep_version = out->version_id;
      *out = OraLayerStatsRow{};
      out->layer_id = keep_layer;
      out->version_id = keep_version;
      set_empty(out);
      return QO_DB_IO_ERROR;
    }
    // A NULL range stays empty.
    if (z_ind == 0) out->minz = z[0], out->maxz = z[1];
    if (m_ind == 0) out->minm = m[0], out->maxm = m[1];
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_layer_stats_totals(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features,
                              int64_t* points) {
  // Both output pointers are written without a check and must be valid. On failure they receive 0,
  // so only the returned code tells an error from a layer with no features.
  OraLayerStatsRow row;
  const int rc = db_get_layer_stats(inst, layer_id, version_id, &row);
  *features = rc == 0 ? row.total_features : 0;
  *points = rc == 0 ? row.total_points : 0;
  return rc;
}

int db_sp_layer_stats_def_insert(DB_INSTANCE* inst, const OraLayerStatsRow* row) {
  return write_row(inst, row, u"insert_layer_stats", "db_sp_layer_stats_def_insert");
}

int db_sp_layer_stats_def_update(DB_INSTANCE* inst, const OraLayerStatsRow* row) {
  return write_row(inst, row, u"update_layer_stats", "db_sp_layer_stats_def_update");
}

int db_sp_layer_stats_def_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  BlockBinds b;
  b.integer("layer_id", layer_id);
  // The delete passes its keys as two plain arguments instead of a record, with the same NULL rule
  // for the version.
  b.integer("version_id", version_id, version_id <= 0);
  const Text block =
      db_package_call_text(inst->admin_schema, u"layer_stats_util", u"delete_layer_stats", u":layer_id, :version_id");
  const std::string message =
      "Error executing stored procedure " + vyr::core::narrow(inst->admin_schema) + ".layer_stats_util.delete_layer_stats";
  return db_package_run(inst, block, b.list(), message.c_str());
}

}  // namespace vyr::ora
