// Deletes in a version's state never touch the business table: each row the state sees
// is routed by the state it comes from. A row of the edited state itself leaves the adds
// table (with its binary feature when no other row uses it); a row of the base or of an
// ancestor state gets a deletes-table row (its row id, the state it came from, the edited
// state). Documents and rasters of removed rows go after them when no other row refers
// to them. The rows come from the versioned read of the table, restricted by the
// caller's condition, an id list, or a temporary log file of the ids.
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "editing/mss_edit.h"
#include "stream/mss_stream_sql.h"
#include "state_edits/mss_state_edit.h"
#include "stream/mss_where_attributes.h"
#include "layers/mss_layer_maintenance.h"
#include "raster/mss_raster_column.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {


namespace {

using Ctx = MssDeleteStateContext;

constexpr int32_t kPairsPerDelete = 100;
constexpr int32_t kDeletesArray = 100;
constexpr int32_t kSelectRowset = 250;
constexpr int32_t kIdsInText = 150;
constexpr int32_t kStateRead = 2;  // the rows a state sees

std::u16string num(int64_t v) { return db_edit_number(v); }

}  // namespace

std::u16string db_state_table_name(DB_INSTANCE* inst, const DB_REGINFO& r) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
}

int db_state_entry(const DB_STATE_SELECT* ss, const DB_REGINFO& r, DB_STATE_SELECT_TABLE* out) {
  if (!ss || !out) return QO_INVALID_POINTER;
  if (ss->table_count > 0 && ss->tables) {
    int32_t at = 0;
    while (at < ss->table_count && ss->tables[at].registration_id != r.registration_id) ++at;
    *out = ss->tables[at < ss->table_count ? at : 0];
    return 0;
  }
  // The server's edits name only the state and its lineage: the table is read under the
  // name the server's own reads give it, by the registration's row-id column.
  *out = DB_STATE_SELECT_TABLE{};
  out->registration_id = r.registration_id;
  const std::u16string rowid = vyr::core::wstr(r.rowid_column);
  if (rowid.empty() || !vyr::core::wcopy_fit(out->rowid_column, DB_STATE_SELECT_ALIAS_LEN, rowid))
    return QO_INVALID_PARAM_VALUE;
  vyr::core::wcopy(out->alias, DB_STATE_SELECT_ALIAS_LEN, u"V__" + num(r.registration_id));
  return 0;
}

namespace {

bool ident_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'#' || c == u'@' || c == u'$' || c > 0x7f;
}

}  // namespace

int db_where_replace_table_name(DB_INSTANCE*, const DB_REGINFO& r, std::u16string_view where,
                                std::u16string_view name, std::u16string* out) {
  const std::u16string db = vyr::core::wstr(r.database_name), owner = vyr::core::wstr(r.owner),
                       table = vyr::core::wstr(r.table_name);
  std::vector<std::u16string> patterns;
  if (!db.empty()) patterns.push_back(db + u"." + owner + u"." + table + u".");
  patterns.push_back(owner + u"." + table + u".");
  patterns.push_back(table + u".");
  out->clear();
  size_t i = 0;
  while (i < where.size()) {
    const char16_t c = where[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      // A literal or a quoted name goes as it is.
      const size_t stop = db_where_quoted_end(where, i);
      out->append(where.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (i == 0 || (!ident_char(where[i - 1]) && where[i - 1] != u'.')) {
      bool replaced = false;
      for (const std::u16string& p : patterns) {
        if (i + p.size() > where.size()) continue;
        if (!vyr::core::wequal_nocase(std::u16string(where.substr(i, p.size())), p)) continue;
        out->append(name);
        out->push_back(u'.');
        i += p.size();
        replaced = true;
        break;
      }
      if (replaced) continue;
    }
    out->push_back(c);
    ++i;
  }
  return 0;
}

int db_state_edit_names(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  if (x.names_set) return 0;
  DB_INSTANCE* inst = s->common.instance;
  x.table = db_state_table_name(inst, r);
  x.adds = db_edit_beside(inst, r, u"a" + num(r.registration_id));
  x.deletes = db_edit_beside(inst, r, u"d" + num(r.registration_id));
  if (r.object_flags & DB_REG_LAYER) {
    x.layer = s->common.layer;
    if (!x.layer) {
      // Looked up by the table alone: a query's layer lookup needs a column naming the
      // shape, which a delete has none of and an update need not name.
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, s, x.table.c_str(), nullptr, nullptr, &layer)) return rc;
      s->common.layer = layer;
      x.layer = layer;
    }
    if (!x.layer) return QO_LAYER_NOEXIST;
    x.binary = !(x.layer->eflags & kLayerNativeStorage);
    x.wide_ids = (x.layer->layer_mask & kLayerMaskWideFeatureIds) != 0;
  }
  x.names_set = true;
  return 0;
}

int db_state_edit_raster(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  if (x.raster_read || !(r.object_flags & DB_REG_RASTER)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (int rc = db_state_edit_names(s, x, r)) return rc;
  x.raster = QO_RASTERCOLUMN{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, s, x.table.c_str(), nullptr, nullptr, &x.raster)) return rc;
  x.raster.coordref = nullptr;
  x.rasters = x.raster.rastercolumn_id >= 1 && db_raster_kind(x.raster) != kRasterKindStRaster;
  x.raster_read = true;
  return 0;
}

int S_note_raster_if_unused(DB_STREAM* s, Ctx& x, const DB_REGINFO& r, int32_t raster_id) {
  if (!x.rasters || raster_id <= 0) return 0;
  for (int32_t id : x.unused_rasters)
    if (id == raster_id) return 0;
  bool used = false;
  // On the primary connection: the rows this work wrote are not committed yet.
  if (int rc = db_is_raster_multiply_used(s->common.instance, db_edit_registered_name(s->common.instance, r), x.adds,
                                          r.rowid_column, x.raster.column_name, raster_id, !x.raster_use_prepared,
                                          &x.raster_use, &used, kCursorPrimaryDefault))
    return rc;
  x.raster_use_prepared = true;
  if (!used) x.unused_rasters.push_back(raster_id);
  return 0;
}

int S_delete_unused_rasters(DB_STREAM* s, Ctx& x) {
  int rc = 0;
  for (size_t i = 0; rc == 0 && i < x.unused_rasters.size(); ++i)
    rc = db_raster_delete(s->common.instance, x.raster, x.unused_rasters[i], 0);
  x.unused_rasters.clear();
  return rc;
}

namespace {

constexpr const char16_t* kSavepoint = u"IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row";
constexpr const char16_t* kSavepointRollback = u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION vyr_state_row";

}  // namespace

int db_state_undo_begin(DB_INSTANCE* inst, MssStateUndo* u) {
  if (!inst->trans_active) {
    if (int rc = db_trans_start(inst)) return rc;
    u->started = true;
    return 0;
  }
  if (int rc = db_execute_immediate(inst, kSavepoint, true, 0)) return rc;
  u->saved = true;
  return 0;
}

int db_state_undo_end(DB_INSTANCE* inst, const MssStateUndo& u, int rc) {
  if (rc == 0) return u.started ? db_trans_commit_or_restart(inst) : 0;
  const DB_XERR kept = inst->common.xerr;
  // No savepoint was taken when no work was open: then the whole work is this unit's.
  if (u.started || (u.saved && db_execute_immediate(inst, kSavepointRollback, true, 0) != 0))
    db_trans_rollback_work(inst);
  inst->common.xerr = kept;
  return rc;
}

// Whether another row than the one edited still uses the feature.
int S_is_shape_multiply_used(DB_STREAM* s, Ctx& x, const DB_REGINFO& r, int64_t fid, bool* used) {
  *used = false;
  if (!x.binary) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (!x.use_prepared) {
    const std::u16string R = db_edit_column_name(r.rowid_column);
    const std::u16string G = db_edit_column_name(x.layer->spatial_column);
    const std::u16string sql = u"SELECT " + R + u",0 as VYR_STATE_ID FROM " + db_edit_registered_name(inst, r) +
                               u" WHERE " + G + u" = ? UNION ALL SELECT " + R + u",VYR_STATE_ID FROM " + x.adds +
                               u" WHERE " + G + u" = ?";
    const int32_t t = x.wide_ids ? DB_CT_INT64 : DB_CT_INTEGER;
    const int32_t pairs[] = {t, 8, t, 8};
    if (int rc = x.use_test.prepareParamsKind(inst, s, sql, 2, pairs, true, kCursorPrimaryDefault)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_is_shape_multiply_used() parse error (%d).\n", rc);
      return rc;
    }
    x.use_prepared = true;
  }
  int rc = x.wide_ids ? x.use_test.setInt64(1, 0, fid) : x.use_test.setInt(1, 0, int32_t(fid));
  if (rc == 0) rc = x.wide_ids ? x.use_test.setInt64(2, 0, fid) : x.use_test.setInt(2, 0, int32_t(fid));
  if (rc == 0) rc = x.use_test.executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
  if (rc != 0) return rc;
  rc = x.use_test.fetch();
  if (rc == 0) *used = true;
  else if (rc != QO_NO_MORE_ROWS) return rc;
  return 0;
}

int S_delete_feature(DB_STREAM* s, Ctx& x, int64_t fid) {
  DB_INSTANCE* inst = s->common.instance;
  const int32_t t = x.wide_ids ? DB_CT_INT64 : DB_CT_INTEGER;
  const int32_t pair[] = {t, 8};
  if (!x.feature_delete_prepared) {
    const std::u16string f = db_edit_beside_layer(inst, *x.layer, u"f" + num(x.layer->layer_id));
    const std::u16string sp = db_edit_beside_layer(inst, *x.layer, u"s" + num(x.layer->layer_id));
    if (int rc = x.feature_delete.prepareParamsKind(inst, s, u"DELETE FROM " + f + u" WHERE fid = ?", 1, pair, false,
                                                    kCursorPrimary))
      return rc;
    if (int rc = x.spix_delete.prepareParamsKind(inst, s, u"DELETE FROM " + sp + u" WHERE sp_fid = ?", 1, pair, false,
                                                 kCursorPrimary))
      return rc;
    x.feature_delete_prepared = true;
  }
  int rc = x.wide_ids ? x.feature_delete.setInt64(1, 0, fid) : x.feature_delete.setInt(1, 0, int32_t(fid));
  int32_t rows = 0;
  if (rc == 0) rc = x.feature_delete.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) return rc;
  if (rows == 0) return QO_ROW_NOEXIST;
  rc = x.wide_ids ? x.spix_delete.setInt64(1, 0, fid) : x.spix_delete.setInt(1, 0, int32_t(fid));
  if (rc == 0) rc = x.spix_delete.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

namespace {

int S_delete_pairs(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  std::u16string sql = u"DELETE FROM " + x.adds + u" WHERE ";
  const std::u16string R = db_edit_column_name(r.rowid_column);
  for (size_t i = 0; i < x.pending.size(); ++i) {
    if (i) sql += u" OR ";
    sql += u"(" + R + u" = " + num(x.pending[i].first) + u" AND VYR_STATE_ID = " + num(x.pending[i].second) + u")";
  }
  // A copy another version's save kept in the state and deleted in place is the state's
  // own delete: its mark goes too.
  std::u16string unpin = u"DELETE FROM " + x.deletes + u" WHERE VYR_STATE_ID = " + num(kPinnedRowMark) + u" AND (";
  for (size_t i = 0; i < x.pending.size(); ++i) {
    if (i) unpin += u" OR ";
    unpin += u"(VYR_DELETES_ROW_ID = " + num(x.pending[i].first) + u" AND DELETED_AT = " + num(x.pending[i].second) +
             u")";
  }
  unpin += u")";
  x.pending.clear();
  int rc = x.adds_delete.prepare(s->common.instance, s, sql, kCursorPrimary);
  if (rc == 0) rc = x.adds_delete.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) rc = x.adds_delete.prepare(s->common.instance, s, unpin, kCursorPrimary);
  if (rc == 0) rc = x.adds_delete.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The pending rows leave the adds table; the rasters only they referred to go after
// them, and the rows and their rasters stand or fall together.
int S_delete_from_adds(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  if (x.pending.empty()) return 0;
  if (x.unused_rasters.empty()) return S_delete_pairs(s, x, r);
  DB_INSTANCE* inst = s->common.instance;
  MssStateUndo undo;
  int rc = db_state_undo_begin(inst, &undo);
  if (rc != 0) {
    x.pending.clear();
    x.unused_rasters.clear();
    return rc;
  }
  rc = S_delete_pairs(s, x, r);
  if (rc == 0) rc = S_delete_unused_rasters(s, x);
  x.unused_rasters.clear();
  return db_state_undo_end(inst, undo, rc);
}

}  // namespace

int S_add_deletes_row(DB_STREAM* s, Ctx& x, const DB_REGINFO& r, int64_t row_id, int64_t row_state, int64_t state) {
  DB_INSTANCE* inst = s->common.instance;
  const bool wide = (r.object_flags & DB_REG_ROWID_INT64) != 0;
  if (!x.deletes_prepared) {
    const int32_t pairs[] = {wide ? DB_CT_INT64 : DB_CT_INTEGER, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
    int rc = x.deletes_insert.prepareParamsKind(
        inst, s, u"INSERT INTO " + x.deletes + u" (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)", 3,
        pairs, false, kCursorPrimary);
    if (rc == 0) rc = x.deletes_insert.setArraySize(kDeletesArray);
    if (rc != 0) return rc;
    x.deletes_prepared = true;
    x.deletes_rows = 0;
  }
  if (x.deletes_rows > 0) {
    if (int rc = x.deletes_insert.nextParamRow()) return rc;
  }
  // A row id that does not fit the narrow column is refused rather than cut.
  if (!wide && (row_id < INT32_MIN || row_id > INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  int rc = wide ? x.deletes_insert.setInt64(1, 0, row_id) : x.deletes_insert.setInt(1, 0, int32_t(row_id));
  if (rc == 0) rc = x.deletes_insert.setInt64(2, 0, row_state);
  if (rc == 0) rc = x.deletes_insert.setInt64(3, 0, state);
  if (rc != 0) return rc;
  if (++x.deletes_rows >= kDeletesArray) {
    rc = x.deletes_insert.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    x.deletes_rows = 0;
  }
  return rc;
}

int S_flush_deletes_rows(Ctx& x) {
  if (!x.deletes_prepared || x.deletes_rows == 0) return 0;
  int rc = x.deletes_insert.execute();
  x.deletes_rows = 0;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_state_rows_prepare(DB_STREAM* s, const Ctx& x, const DB_REGINFO& r, const DB_STATE_SELECT_TABLE& entry,
                          const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log,
                          const std::vector<std::u16string>& names, const std::u16string& where,
                          const std::u16string& tail, const std::vector<int32_t>& extra_pairs, vyr::odbc::CliCursor* cursor,
                          int16_t* lineage_params) {
  DB_INSTANCE* inst = s->common.instance;
  // The versioned read of the named columns.
  std::vector<const VYRWCHAR*> ptrs;
  for (const std::u16string& n : names) ptrs.push_back(n.c_str());
  DB_STATE_SELECT_TABLE one = entry;
  one.column_count = int16_t(ptrs.size());
  one.columns = ptrs.data();
  DB_STATE_SELECT copy = *ss;
  copy.table_count = 1;
  copy.tables = &one;
  copy.log = log;
  // A record that names only the state reads the state's rows through its lineage, the
  // lineage's name and the state bound.
  if (copy.filter_type == 0) copy.filter_type = kStateRead;
  VYRWCHAR* lineage = nullptr;
  if (!copy.lineage_text) {
    DB_STATE_INFO state{};
    state.state_id = ss->state_id;
    state.lineage_name = ss->lineage_name;
    if (int rc = DB_state_lineage_string(inst, &state, nullptr, r.registration_id, &lineage, 1, 0, 0)) {
      std::free(lineage);
      return rc;
    }
    copy.lineage_text = lineage;
  }
  const bool bound = copy.lineage_text && vyr::core::wstr(copy.lineage_text).find(u'?') != std::u16string::npos;
  VYRWCHAR* from = nullptr;
  int64_t uses = 0;
  int rc = db_state_select_generate_sql(inst, s, &copy, x.table.c_str(), 0, 0, false, nullptr, &from, &uses);
  std::free(lineage);
  std::u16string generated = from ? vyr::core::wstr(from) : std::u16string();
  std::free(from);
  if (rc != 0) return rc;
  std::u16string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i ? u"," : u"") + db_edit_column_name(names[i].c_str());
  std::u16string sql = u"SELECT " + list + u" FROM " + generated;
  if (!where.empty()) {
    std::u16string rewritten;
    if ((rc = db_where_replace_table_name(inst, r, where, vyr::core::wstr(entry.alias), &rewritten))) return rc;
    // A native layer answers its shapes' attributes by their methods.
    if (x.layer && !x.binary) rewritten = db_where_map_geometry_attributes(rewritten, x.layer->spatial_column);
    sql += u" WHERE " + rewritten;
  }
  sql += tail;
  // The lineage text's markers take the state's lineage name and id, pair by pair.
  *lineage_params = bound ? int16_t(uses) : 0;
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < *lineage_params; ++i) pairs.push_back(DB_CT_INT64), pairs.push_back(8);
  pairs.insert(pairs.end(), extra_pairs.begin(), extra_pairs.end());
  db_edit_stream_param_pairs(s, &pairs);
  return cursor->prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), true, kCursorDefault);
}

int db_state_rows_bind(DB_STREAM* s, const DB_STATE_SELECT* ss, int16_t lineage_params, int16_t extra,
                       vyr::odbc::CliCursor* cursor) {
  for (int16_t i = 0; i < lineage_params; ++i) {
    if (int rc = cursor->setInt64(int16_t(i + 1), 0, i % 2 == 0 ? ss->lineage_name : ss->state_id)) return rc;
  }
  if (s->parameter_count > 0) return db_stream_set_parameter_values(s, cursor, int16_t(lineage_params + extra + 1));
  return 0;
}

int db_state_ids_log(DB_INSTANCE* inst, const DB_REGINFO& r, const int64_t* ids, int32_t count,
                     DB_LOGFILE_INFO* log) {
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, db_state_table_name(inst, r));
  log->registration_id = r.registration_id;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log->reginfo = r;
  int32_t fd = 0;
  if (int rc = DB_log_open(inst, log, 1, &fd)) return rc;
  int rc = DB_log_add_id_list(inst, fd, ids, count);
  const int closed = DB_log_close(inst, fd);
  if (rc == 0) rc = closed;
  if (rc != 0) DB_log_delete(inst, log->name);
  return rc;
}

namespace {

// Selects the rows of the state the condition names and routes each; *rows the rows.
int S_stream_delete_state_where(DB_STREAM* s, Ctx& x, const DB_REGINFO& r, const std::u16string& where,
                                const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log, int32_t* rows) {
  *rows = 0;
  DB_INSTANCE* inst = s->common.instance;
  if (int rc = db_state_edit_names(s, x, r)) return rc;
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = db_state_entry(ss, r, &entry)) return rc;
  if (!x.select_prepared) {
    if (int rc = db_state_edit_raster(s, x, r)) return rc;
    std::vector<std::u16string> names = {vyr::core::wstr(r.rowid_column)};
    if (x.binary) names.push_back(vyr::core::wstr(x.layer->spatial_column));
    if (x.rasters) names.push_back(vyr::core::wstr(x.raster.column_name));
    names.push_back(u"VYR_STATE_ID");
    // The rows' documents after the state, one a column.
    if (int rc = db_xml_delete_context_init(inst, r, &x.xml)) return rc;
    for (const auto& col : x.xml.columns) names.push_back(col->name);
    if (int rc = db_state_rows_prepare(s, x, r, entry, ss, log, names, where, std::u16string(), {}, &x.select, &x.params))
      return rc;
    x.select_prepared = true;
  }
  if (int rc = db_state_rows_bind(s, ss, x.params, 0, &x.select)) return rc;
  int rc = x.select.executeRowset(kSelectRowset);
  const int16_t raster_at = x.binary ? 3 : 2;
  const int16_t state_at = int16_t(raster_at + (x.rasters ? 1 : 0));
  for (; rc == 0; rc = x.select.fetch()) {
    int64_t row_id = 0, fid = 0, row_state = 0;
    int32_t raster_id = 0;
    int null = 0, fid_null = 1, state_null = 0, raster_null = 1;
    if ((rc = x.select.getInt64(1, &null, &row_id)) != 0) break;
    if (x.binary && (rc = x.select.getInt64(2, &fid_null, &fid)) != 0) break;
    if (x.rasters && (rc = x.select.getInt(raster_at, &raster_null, &raster_id)) != 0) break;
    if ((rc = x.select.getInt64(state_at, &state_null, &row_state)) != 0) break;
    if (state_null) row_state = 0;
    for (size_t i = 0; i < x.xml.columns.size() && rc == 0; ++i) {
      XmlDeleteColumn& col = *x.xml.columns[i];
      int doc_null = 0;
      rc = x.select.getInt(int16_t(state_at + 1 + i), &doc_null, &col.current_id);
      col.no_document = doc_null != 0;
    }
    if (rc != 0) break;
    ++*rows;
    if (row_state == ss->state_id) {
      // Its documents go with it unless another row (an older version, say) shares them.
      if ((rc = db_xml_collect_unused_doc_ids(inst, s, &x.xml)) != 0) break;
      if (x.binary && !fid_null) {
        bool used = false;
        if ((rc = S_is_shape_multiply_used(s, x, r, fid, &used)) != 0) break;
        if (!used && (rc = S_delete_feature(s, x, fid)) != 0) break;
      }
      // Its raster goes after it when no other row (an older version, say) refers to it.
      if (!raster_null && (rc = S_note_raster_if_unused(s, x, r, raster_id)) != 0) break;
      x.pending.emplace_back(row_id, row_state);
      if (int32_t(x.pending.size()) >= kPairsPerDelete && (rc = S_delete_from_adds(s, x, r)) != 0) break;
    } else if ((rc = S_add_deletes_row(s, x, r, row_id, row_state, ss->state_id)) != 0) {
      break;
    }
  }
  // Only the end of the rows ends the loop well: a failed fetch is no success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_remove_orphan_cad(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  const QO_LAYER* l = x.layer;
  if (!l || !(l->eflags & kLayerNativeStorage) || !(l->eflags & kLayerCad) || (l->layer_mask & DB_HAS_GEOM_COL_MASK))
    return 0;
  return db_layer_delete_orphan_cad_rows(s->common.instance, s, &r, l, nullptr);
}

// Sends what waits and ends the record's work.
int S_stream_delete_state_finish(DB_STREAM* s, Ctx& x, const DB_REGINFO& r) {
  int rc = S_flush_deletes_rows(x);
  if (rc != 0) MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "Error in S_stream_delete_state_finish()\n");
  if (rc == 0) rc = S_delete_from_adds(s, x, r);
  // The documents once no removed row refers to them: the adds table's key points at them.
  if (rc == 0) rc = db_xml_delete_collected_docs(s->common.instance, &x.xml);
  const int cad = S_remove_orphan_cad(s, x, r);
  return rc != 0 ? rc : cad;
}

int delete_state(DB_STREAM* s, const DB_REGINFO* r, const std::u16string& where, const DB_STATE_SELECT* ss,
                 const DB_LOGFILE_INFO* log) {
  Ctx x;
  int32_t rows = 0;
  const int rc = S_stream_delete_state_where(s, x, *r, where, ss, log, &rows);
  const int finished = S_stream_delete_state_finish(s, x, *r);
  if (rc != 0) return rc;
  if (finished != 0) return finished;
  return rows == 0 ? QO_NO_ROWS_DELETED : 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_delete_state_where(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* where, const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  std::u16string condition;
  if (where && where[0]) {
    if (int rc = db_edit_condition(where, &condition)) return rc;
  }
  try {
    return delete_state(s, r, condition, ss, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_state_by_ids(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t count,
                                  const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss || (count > 0 && !ids)) return QO_INVALID_POINTER;
  if (count <= 0) return QO_NO_ROWS_DELETED;
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  try {
    if (count <= kIdsInText) {
      std::u16string where = db_edit_column_name(r->rowid_column) + u" IN (";
      for (int32_t i = 0; i < count; ++i) where += (i ? u"," : u"") + num(ids[i]);
      return delete_state(s, r, where + u")", ss, nullptr);
    }
    // Many ids go through a temporary log file that the versioned read joins.
    DB_LOGFILE_INFO log;
    if (int rc = db_state_ids_log(inst, *r, ids, count, &log)) return rc;
    int rc = delete_state(s, r, std::u16string(), ss, &log);
    const int deleted = DB_log_delete(inst, log.name);
    return rc != 0 ? rc : (deleted == 0 ? 0 : deleted);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_delete_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = s->edit;
  if (!e || e->target.empty()) return QO_NOT_SET_UP;
  try {
    if (!e->delete_state) e->delete_state = std::make_shared<Ctx>();
    Ctx& x = *e->delete_state;
    int32_t rows = 0;
    int rc = S_stream_delete_state_where(s, x, *r, e->delete_where, ss, nullptr, &rows);
    if (rc != 0) return rc;
    rc = S_stream_delete_state_finish(s, x, *r);
    if (rc != 0) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "Error in DB_stream_execute_delete_state()\n");
      return rc;
    }
    return rows == 0 ? QO_NO_ROWS_DELETED : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
