// The versioned update's rows: the read of the rows the state sees with their state (and,
// as the update needs them, a binary layer's feature id, the raster id and the document
// ids), and per row the change in place or the copy into the edited state with its
// deletes-table row, the row's writes standing or falling together where they are several.
#include "vyr/cli/versioning/state_updates.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

StateUpdateContext::~StateUpdateContext() {
  if (ids_in_log && inst) DB_log_delete(inst, log.name);
}

namespace {

constexpr int32_t kIdsInQuery = 150;
constexpr int32_t kUpdateRowset = 250;
constexpr int16_t kAttributesMarker = -2;  // updated_at of the appended geometry attributes

bool su_wide_row_ids(const DB_REGINFO& r) { return (r.object_flags & DB_REG_ROWID_INT64) != 0; }

// The raster id an update value gives, 0 for NULL.
int32_t su_given_raster_id(const DB_COLUMN_DEF& d, int16_t ind, const void* value) {
  if (ind == DB_IND_NULL || !value) return 0;
  if (d.type == DB_CT_RASTER) return db_edit_raster_id(value);
  return int32_t(db_edit_row_id_value(d, value));
}

int su_bind_row_id(vyr::odbc::CliCursor& c, int16_t at, const DB_REGINFO& r, int64_t id) {
  if (su_wide_row_ids(r)) return c.setInt64(at, 0, id);
  if (id < INT32_MIN || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return c.setInt(at, 0, int32_t(id));
}

// The markers the shape takes after its first.
int16_t su_shape_more_markers(const StateUpdatePolicy& P) {
  if (!P.shape_more_pairs) return 0;
  std::vector<int32_t> pairs;
  P.shape_more_pairs(&pairs);
  return int16_t(pairs.size() / 2);
}

std::u16string su_raster_name(const StateUpdatePolicy& P, const StateUpdateContext& x) {
  return P.bare_part(vyr::core::wstr(x.tables.raster.column_name));
}

int S_prepare_update_state(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                           const DB_STATE_SELECT* ss, int32_t log_fd) {
  DB_INSTANCE* inst = common_state(s)->instance;
  if (int rc = state_edit_names(*P.edits, s, x.tables, r)) return rc;
  const QO_LAYER* layer = x.tables.layer;
  x.cad_side = P.cad_side_table(layer);
  bool attributes_named = false;
  x.shape_at = -1;
  for (int16_t j = 0; j < x.update_count; ++j) {
    const std::u16string name = P.bare_part(P.edits->column_name(x.defs[j].name));
    if (layer && vyr::core::wequal_nocase(name, P.bare_part(vyr::core::wstr(layer->spatial_column)))) x.shape_at = j;
    if (vyr::core::wequal_nocase(name, u"KWX_GEOMATTR_DATA")) attributes_named = true;
  }
  // The layer's shape column carries shapes whatever type the caller gave it.
  if (x.shape_at >= 0) x.defs[x.shape_at].type = DB_CT_SHAPE;
  x.binary_shape = x.shape_at >= 0 && x.tables.binary;
  x.log_features = false;
  if (log_fd > 0 && x.tables.binary) {
    DB_LOGFILE_INFO log{};
    if (int rc = DB_log_get_by_fdes(inst, log_fd, &log)) return rc;
    x.log_features = (log.flags & DB_LOG_LAYER) != 0;
  }
  x.read_fid = x.binary_shape || x.log_features;
  x.appended_attributes = x.shape_at >= 0 && P.geometry_attributes(layer) && !attributes_named;
  x.raster_at = -1;
  if (r.object_flags & DB_REG_RASTER) {
    if (int rc = state_edit_raster(*P.edits, s, x.tables, r)) return rc;
    P.note_raster_kind(s, x.tables.raster);
    const std::u16string raster = P.bare_part(vyr::core::wstr(x.tables.raster.column_name));
    for (int16_t j = 0; j < x.update_count; ++j) {
      if (!vyr::core::wequal_nocase(P.bare_part(P.edits->column_name(x.defs[j].name)), raster)) continue;
      // The raster column's value is the raster value record, whatever the table's column
      // type: binary storage binds its raster id, ST_Raster the value it makes.
      x.defs[j].type = DB_CT_RASTER;
      x.defs[j].size = 0;
      if (x.tables.rasters) x.raster_at = j;
    }
  }
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = state_entry(ss, r, &entry)) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  if (int rc = DB_table_describe(inst, x.tables.table.c_str(), &r, &count, &cols)) return rc;
  x.business.clear();
  x.updated_at.clear();
  for (int16_t i = 0; i < count; ++i) {
    x.business.push_back(vyr::core::wstr(cols[i].name));
    int16_t at = -1;
    for (int16_t j = 0; j < x.update_count; ++j)
      if (vyr::core::wequal_nocase(x.business.back(), P.bare_part(P.edits->column_name(x.defs[j].name)))) at = j;
    if (at < 0 && x.appended_attributes && vyr::core::wequal_nocase(x.business.back(), u"KWX_GEOMATTR_DATA"))
      at = kAttributesMarker;
    x.updated_at.push_back(at);
  }
  std::free(cols);
  for (int16_t j = 0; j < x.update_count; ++j) {
    bool found = false;
    for (int16_t at : x.updated_at) found = found || at == j;
    if (!found) return QO_COLUMN_NOEXIST;
  }
  const int32_t id_type = su_wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER;
  std::vector<int32_t> extra;
  if (x.ordered)
    for (size_t i = 0; i < x.ids.size(); ++i) extra.push_back(id_type), extra.push_back(8);
  else if (x.row_variant)
    extra = {id_type, 8};
  const std::u16string tail = x.ordered ? u" ORDER BY " + P.edits->column_name(r.rowid_column) : std::u16string();
  std::vector<std::u16string> names = {vyr::core::wstr(r.rowid_column), u"VYR_STATE_ID"};
  // On a binary layer the feature id comes third; the updated XML columns' document ids
  // (the rows' documents before the update) follow.
  if (x.read_fid) names.push_back(P.bare_part(vyr::core::wstr(layer->spatial_column)));
  if (x.raster_at >= 0) names.push_back(su_raster_name(P, x));
  if (r.object_flags & DB_REG_XML) {
    if (int rc = P.xml_init(s, r, x.update_count, x.defs.data(), &names)) return rc;
  }
  // The client's condition is evaluated over the row as the client sees it.
  const std::vector<std::u16string> also =
      x.client_condition ? state_columns_besides(x.business, names) : std::vector<std::u16string>();
  if (int rc = state_rows_prepare(*P.edits, s, x.tables, r, entry, ss, x.ids_in_log ? &x.log : nullptr, names, x.where,
                                  tail, extra, &x.select, &x.params, also))
    return rc;
  x.select_prepared = true;
  return 0;
}

// The row's old version copied into the adds table under the edited state with the new
// values; the copy reads the business table (base state) or the row's adds-table row.
// The markers of the updated columns and the shape's values bound from `at` on, in table
// order.
int su_bind_in_table_order(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                           vyr::odbc::CliCursor& c, int16_t* at, const int16_t* ind, void* const* values) {
  for (size_t i = 0; i < x.business.size(); ++i) {
    const int16_t j = x.updated_at[i];
    int rc = 0;
    if (j == -1) continue;
    if (j == kAttributesMarker)
      rc = P.bind_shape_attributes(x, c, (*at)++);
    else if (j == x.shape_at) {
      rc = P.bind_shape(s, x, c, *at);
      *at = int16_t(*at + 1 + su_shape_more_markers(P));
    } else
      rc = P.bind_value(s, x, r, c, (*at)++, j, ind, values);
    if (rc != 0) return rc;
  }
  return 0;
}

int S_copy_into_state(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                      const DB_STATE_SELECT* ss, int64_t row_id, int64_t row_state, const int16_t* ind,
                      void* const* values) {
  DB_INSTANCE* inst = common_state(s)->instance;
  const bool from_base = row_state == 0;
  vyr::odbc::CliCursor& c = from_base ? x.copy_from_base : x.copy_from_adds;
  bool& ready = from_base ? x.copy_base_ready : x.copy_adds_ready;
  const std::u16string R = P.edits->column_name(r.rowid_column);
  if (!ready) {
    std::u16string into, list, marker;
    if (int rc = P.shape_marker(s, x, &marker)) return rc;
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < x.business.size(); ++i) {
      const std::u16string col = P.edits->column_name(x.business[i].c_str());
      const int16_t j = x.updated_at[i];
      into += col + u",";
      list += (j == -1 ? col : j == x.shape_at ? marker : u"?") + u",";
      if (j == -1) continue;
      // The markers of the updated columns stand in the table's order.
      int32_t type = DB_CT_BLOB, size = 0;
      if (j != kAttributesMarker)
        if (int rc = P.param_pair(s, x, r, j, &type, &size)) return rc;
      pairs.push_back(type), pairs.push_back(size);
      if (j == x.shape_at && P.shape_more_pairs) P.shape_more_pairs(&pairs);
    }
    pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    const int32_t id_type = su_wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER;
    pairs.push_back(id_type), pairs.push_back(8);
    std::u16string sql = u"INSERT INTO " + x.tables.adds + u" (" + into + u"VYR_STATE_ID) SELECT " + list + u"? FROM " +
                         (from_base ? P.edits->registered_name(inst, r) : x.tables.adds) + u" WHERE " + R + u" = ?";
    if (!from_base) {
      sql += u" AND VYR_STATE_ID = ?";
      pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    }
    if (int rc = c.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                     vyr::odbc::kCursorPrimary))
      return rc;
    ready = true;
  }
  if (int rc = P.new_shape(s, x, ind, values)) return rc;
  int16_t at = 1;
  if (int rc = su_bind_in_table_order(P, s, x, r, c, &at, ind, values)) return rc;
  int rc = c.setInt64(at++, 0, ss->state_id);
  if (rc == 0) rc = su_bind_row_id(c, at++, r, row_id);
  if (rc == 0 && !from_base) rc = c.setInt64(at++, 0, row_state);
  int32_t rows = 0;
  if (rc == 0) rc = c.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) return rc;
  if (rows == 0) return QO_ROW_NOEXIST;
  if ((rc = P.write_state_cad(s, x, row_id, row_state, ss->state_id, ind, values)) != 0) return rc;
  if ((rc = state_add_deletes_row(s, x.tables, r, row_id, row_state, ss->state_id)) != 0) return rc;
  // The copy and its deletes row are two edits to the connection's commit interval,
  // counted once the deletes rows are written: no commit keeps a copy without its deletes
  // row, which would show the row twice.
  ++x.copied;
  return 0;
}

// A copy another version's save kept in the state, edited in place, is the state's own
// row from now on: its mark goes.
int S_unpin_row(DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r, int64_t row_id, int64_t row_state) {
  if (!x.unpin_ready) {
    const int32_t pairs[] = {su_wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER, 8, DB_CT_INT64, 8};
    if (int rc = x.unpin.prepareParamsKind(common_state(s)->instance, s,
                                           u"DELETE FROM " + x.tables.deletes + u" WHERE VYR_STATE_ID = " +
                                               vyr::core::widen(std::to_string(vyr::common::kPinnedRowMark)) +
                                               u" AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?",
                                           2, pairs, false, vyr::odbc::kCursorPrimary))
      return rc;
    x.unpin_ready = true;
  }
  int rc = su_bind_row_id(x.unpin, 1, r, row_id);
  if (rc == 0) rc = x.unpin.setInt64(2, 0, row_state);
  if (rc == 0) rc = x.unpin.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_execute_update_state_row(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                               int64_t row_id, int64_t row_state, const int16_t* ind, void* const* values) {
  DB_INSTANCE* inst = common_state(s)->instance;
  if (!x.in_place_ready) {
    std::u16string set, marker;
    if (int rc = P.shape_marker(s, x, &marker)) return rc;
    std::vector<int32_t> pairs;
    for (int16_t j = 0; j < x.update_count; ++j) {
      int32_t type = 0, size = 0;
      if (int rc = P.param_pair(s, x, r, j, &type, &size)) return rc;
      pairs.push_back(type), pairs.push_back(size);
      if (j == x.shape_at && P.shape_more_pairs) P.shape_more_pairs(&pairs);
      set += (j ? u"," : u"") + P.edits->column_name(x.defs[j].name) + u" = " + (j == x.shape_at ? marker : u"?");
    }
    if (x.appended_attributes) {
      set += u",KWX_GEOMATTR_DATA = ?";
      pairs.push_back(DB_CT_BLOB), pairs.push_back(0);
    }
    pairs.push_back(su_wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER), pairs.push_back(8);
    pairs.push_back(DB_CT_INT64), pairs.push_back(8);
    const std::u16string sql = u"UPDATE " + x.tables.adds + u" SET " + set + u" WHERE " +
                               P.edits->column_name(r.rowid_column) + u" = ? AND VYR_STATE_ID = ?";
    if (int rc = x.in_place.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                              vyr::odbc::kCursorPrimary))
      return rc;
    x.in_place_ready = true;
  }
  int rc = 0;
  int16_t at = 1;
  for (int16_t j = 0; rc == 0 && j < x.update_count; ++j, ++at) {
    rc = j == x.shape_at ? P.bind_shape(s, x, x.in_place, at) : P.bind_value(s, x, r, x.in_place, at, j, ind, values);
    if (j == x.shape_at) at = int16_t(at + su_shape_more_markers(P));
  }
  if (rc == 0 && x.appended_attributes) rc = P.bind_shape_attributes(x, x.in_place, at++);
  if (rc == 0) rc = su_bind_row_id(x.in_place, at++, r, row_id);
  if (rc == 0) rc = x.in_place.setInt64(at, 0, row_state);
  int32_t rows = 0;
  if (rc == 0) rc = x.in_place.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_execute_update_table Execute Error (%d).\n", rc);
    return rc;
  }
  if (rows == 0) return QO_NO_ROWS_UPDATED;
  return S_unpin_row(s, x, r, row_id, row_state);
}

}  // namespace

void state_update_policy_plain_rows(StateUpdatePolicy* p) {
  using U = std::u16string;
  p->cad_side_table = [](const QO_LAYER*) { return false; };
  p->geometry_attributes = [](const QO_LAYER*) { return false; };
  p->note_raster_kind = [](DB_STREAM*, const QO_RASTERCOLUMN&) {};
  p->xml_init = [](DB_STREAM*, const DB_REGINFO&, int16_t, const DB_COLUMN_DEF*, std::vector<U>*) -> int {
    return QO_FUNCTION_NOT_SUPPORTED;
  };
  p->xml_columns = [](DB_STREAM*) { return size_t(0); };
  p->xml_update_docs = [](DB_STREAM*, const U&, const U&, const U&, const int32_t*, bool, const int16_t*, void* const*,
                          bool*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
  p->xml_update_in_place = [](DB_STREAM*, const int16_t*, void* const*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
  p->bind_shape_attributes = [](StateUpdateContext&, vyr::odbc::CliCursor&, int16_t) -> int {
    return QO_FUNCTION_NOT_SUPPORTED;
  };
  p->shape_feature_id = [](const StateUpdateContext&) { return int64_t(0); };
  p->write_state_cad = [](DB_STREAM*, StateUpdateContext&, int64_t, int64_t, int64_t, const int16_t*, void* const*) {
    return 0;
  };
}

int state_update_execute(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                         const DB_STATE_SELECT* ss, const int16_t* ind, void* const* values, int32_t log_fd) {
  DB_INSTANCE* inst = common_state(s)->instance;
  if (!x.select_prepared) {
    if (int rc = S_prepare_update_state(P, s, x, r, ss, log_fd)) return rc;
  }
  const int16_t last = int16_t(x.defs.size() - 1);
  const int64_t expected = x.row_variant ? db_edit_row_id_value(x.defs[last], values[last]) : 0;
  int rc = 0;
  if (!x.ordered || !x.select_executed) {
    if ((rc = state_rows_bind(*P.edits, s, ss, x.params, 0, &x.select)) != 0) return rc;
    int16_t at = int16_t(x.params + 1);
    if (x.ordered) {
      for (int64_t id : x.ids)
        if ((rc = su_bind_row_id(x.select, at++, r, id)) != 0) return rc;
    } else if (x.row_variant && (rc = su_bind_row_id(x.select, at++, r, expected)) != 0) {
      return rc;
    }
    rc = x.select.executeRowset(kUpdateRowset);
    x.select_executed = true;
  } else {
    rc = x.select.fetch();
  }
  const std::u16string table = x.tables.table;
  int32_t rows = 0;
  for (; rc == 0; rc = x.select.fetch()) {
    int64_t row_id = 0, row_state = 0, fid = 0;
    int32_t raster_id = 0;
    int null = 0, state_null = 0, fid_null = 1, raster_null = 1;
    if ((rc = x.select.getInt64(1, &null, &row_id)) != 0) break;
    if ((rc = x.select.getInt64(2, &state_null, &row_state)) != 0) break;
    if (x.read_fid && (rc = x.select.getInt64(3, &fid_null, &fid)) != 0) break;
    if (x.raster_at >= 0 && (rc = x.select.getInt(int16_t(x.read_fid ? 4 : 3), &raster_null, &raster_id)) != 0) break;
    if (state_null) row_state = 0;
    if (x.ordered && row_id != expected) {
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR,
                       "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Expected row id "
                       "%lld, received row id %lld ***\n",
                       table.c_str(), (long long)expected, (long long)row_id);
      return QO_ROW_OUT_OF_SEQUENCE;
    }
    ++rows;
    const bool in_place = row_state == ss->state_id;
    // The raster a row changed in place leaves behind.
    const bool leaves_raster =
        in_place && x.raster_at >= 0 && !raster_null && raster_id > 0 &&
        su_given_raster_id(x.defs[x.raster_at], ind[x.raster_at], values[x.raster_at]) != raster_id;
    // The documents written for a row stand or fall with the row: a failed row leaves
    // none behind that nothing refers to.
    const size_t xml_columns = P.xml_columns(s);
    const bool unit = x.binary_shape || leaves_raster || x.cad_side || xml_columns > 0;
    StateUndo undo;
    if (unit && (rc = state_undo_begin(*P.edits, inst, &undo)) != 0) break;
    // The row's documents first: a shared one is written new, the row's own changed in
    // place once the row refers to what it keeps.
    bool docs_in_place = false;
    if (xml_columns > 0) {
      // After the row id, its state, a binary layer's feature id and the raster id.
      const int16_t first = int16_t(3 + (x.read_fid ? 1 : 0) + (x.raster_at >= 0 ? 1 : 0));
      std::vector<int32_t> current(xml_columns, 0);
      for (size_t k = 0; k < current.size() && rc == 0; ++k) {
        int doc_null = 0;
        rc = x.select.getInt(int16_t(first + k), &doc_null, &current[k]);
        if (doc_null) current[k] = 0;
      }
      if (rc == 0)
        rc = P.xml_update_docs(s, x.tables.table, x.tables.adds, P.edits->column_name(r.rowid_column), current.data(),
                               !in_place, ind, values, &docs_in_place);
    }
    if (rc == 0 && in_place) {
      rc = P.in_place_shape(s, x, r, fid_null != 0, fid, ind, values);
      // Asked while the row still refers to it: another row refers to it when two do.
      if (rc == 0 && leaves_raster) rc = state_note_raster_if_unused(*P.edits, s, x.tables, r, raster_id);
      if (rc == 0) rc = S_execute_update_state_row(P, s, x, r, row_id, row_state, ind, values);
      if (rc == 0) rc = P.write_state_cad(s, x, row_id, row_state, ss->state_id, ind, values);
      if (rc == 0 && leaves_raster) rc = state_delete_unused_rasters(*P.edits, s, x.tables);
      if (rc != 0) x.tables.unused_rasters.clear();
    } else if (rc == 0) {
      rc = S_copy_into_state(P, s, x, r, ss, row_id, row_state, ind, values);
      // A binary row's writes stand or fall together, its deletes row among them; so do
      // a row's and its CAD row's.
      if (rc == 0 && (x.binary_shape || x.cad_side)) rc = state_flush_deletes_rows(x.tables);
    }
    if (rc == 0 && docs_in_place) rc = P.xml_update_in_place(s, ind, values);
    // The row's feature id as the row has it now, or the row id.
    int64_t logged = row_id;
    if (x.log_features) logged = x.shape_at >= 0 ? P.shape_feature_id(x) : (fid_null ? 0 : fid);
    if (rc == 0 && log_fd > 0 && logged > 0) rc = DB_log_add_id_list(inst, log_fd, &logged, 1);
    if (unit) rc = state_undo_end(*P.edits, inst, undo, rc);
    if (rc != 0 || x.ordered) break;
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  const int flushed = state_flush_deletes_rows(x.tables);
  const int32_t copied = x.copied;
  x.copied = 0;
  if (rc != 0) return rc;
  if (flushed != 0) return flushed;
  if (copied > 0 && (rc = P.auto_commit(inst, 2 * copied)) != 0) return rc;
  if (x.ordered && rows == 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR,
                     "In DB_stream_execute_update_state(), performing an ordered update on %U\n*** Row id %lld not "
                     "found. ***\n",
                     table.c_str(), (long long)expected);
    return QO_ROW_NOEXIST;
  }
  // A one-row update whose row is gone is no success either.
  return rows == 0 ? QO_NO_ROWS_UPDATED : 0;
}

int state_update_read_prepare(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                              const DB_STATE_SELECT* ss, const VYRWCHAR* column, const int64_t* row_id,
                              vyr::odbc::CliCursor* cursor) {
  if (!ss || !column) return QO_INVALID_POINTER;
  if (x.row_variant && !row_id) return QO_INVALID_POINTER;
  if (int rc = state_edit_names(*P.edits, s, x.tables, r)) return rc;
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = state_entry(ss, r, &entry)) return rc;
  // A row of an id list is read by its own id.
  const std::u16string where = x.ordered ? P.edits->column_name(r.rowid_column) + u" = ?" : x.where;
  std::vector<int32_t> extra;
  if (x.row_variant) extra = {su_wide_row_ids(r) ? DB_CT_INT64 : DB_CT_INTEGER, 8};
  int16_t lineage = 0;
  // The row id after the column, for the selection to name it.
  const std::vector<std::u16string> names = {vyr::core::wstr(column), vyr::core::wstr(r.rowid_column)};
  // The client's condition is evaluated over the row as the client sees it.
  std::vector<std::u16string> also;
  if (x.client_condition && !x.business.empty()) {
    also = state_columns_besides(x.business, names);
  } else if (x.client_condition) {
    if (int rc = state_table_columns_besides(common_state(s)->instance, x.tables, r, names, &also)) return rc;
  }
  if (int rc = state_rows_prepare(*P.edits, s, x.tables, r, entry, ss, nullptr, names, where, std::u16string(), extra,
                                  cursor, &lineage, also))
    return rc;
  if (int rc = state_rows_bind(*P.edits, s, ss, lineage, int16_t(extra.size() / 2), cursor)) return rc;
  return x.row_variant ? su_bind_row_id(*cursor, int16_t(lineage + 1), r, *row_id) : 0;
}

int state_update_check_where(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                             const VYRWCHAR* first_column) {
  if (int rc = state_edit_names(*P.edits, s, x.tables, r)) return rc;
  x.client_condition = true;
  DB_INSTANCE* inst = common_state(s)->instance;
  std::u16string rewritten;
  if (int rc = P.edits->rewrite_where(inst, r, x.where, x.tables.adds, &rewritten)) return rc;
  vyr::odbc::CliCursor check;
  int rc = check.prepare(
      inst, s, u"SELECT " + P.edits->column_name(first_column) + u" FROM " + x.tables.adds + u" WHERE " + rewritten,
      vyr::odbc::kCursorPrimary);
  check.reset();
  return rc;
}

int state_update_ordered_ids(const StateUpdatePolicy& P, DB_STREAM* s, StateUpdateContext& x, const DB_REGINFO& r,
                             const int64_t* ids, int32_t count) {
  x.ordered = true;
  if (count > kIdsInQuery) {
    // Many ids go through a temporary log file that the versioned read joins.
    if (int rc = state_ids_log(*P.edits, common_state(s)->instance, r, ids, count, &x.log)) return rc;
    x.ids_in_log = true;
    return 0;
  }
  x.ids.assign(ids, ids + count);
  std::u16string list;
  for (int32_t i = 0; i < count; ++i) list += i ? u",?" : u"?";
  x.where = P.edits->column_name(r.rowid_column) + u" IN (" + list + u")";
  return 0;
}

}  // namespace vyr::cli
