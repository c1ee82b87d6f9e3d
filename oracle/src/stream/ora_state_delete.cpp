// Deletes from a multiversioned table in a version's state. The rows come from the
// state's view of the table; a row the state itself added loses its adds row (with a
// binary layer's feature, the documents of its XML columns and a block-table raster
// column's raster, when no other row version uses them), any other row gets a
// deletes row that hides its version from the state and its descendants. Base rows and
// other states' rows are never written; nothing here commits or rolls back.
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "stream/ora_change_stream.h"
#include "stream/ora_grid_delete.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_select_list.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

int32_t sdel_prepare_on(DB_STREAM* s, DB_VYA* vya, const std::u16string& sql, int32_t binds, int32_t defines) {
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  vya->bind_count = binds;
  vya->define_count = defines;
  const int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str());
  return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
}

}  // namespace

OraStateEdit* db_state_edit(DB_STREAM* s) {
  if (!s) return nullptr;
  if (!s->state_edit) s->state_edit = new (std::nothrow) OraStateEdit;
  return s->state_edit;
}

namespace {

void sdel_delete_release(OraStateDelete& d) {
  for (DB_VYA* v : {&d.read.vya, &d.deletes.vya, &d.features.count, &d.features.feature})
    db_vya_free(v);
}

}  // namespace

void db_state_edit_free(DB_STREAM* s) {
  if (!s || !s->state_edit) return;
  db_state_update_free(s);
  sdel_delete_release(s->state_edit->prepared_delete);
  delete s->state_edit;
  s->state_edit = nullptr;
}

int32_t db_state_names(DB_STREAM* s, const DB_REGINFO& r, OraStateNames* n) {
  for (const VYRWCHAR* part : {r.owner, r.table_name})
    if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
  if (!r.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (int rc = db_ddl_name_check(r.rowid_column)) return rc;
  n->table = std::u16string(r.owner) + u"." + r.table_name;
  n->adds = db_make_adds_table_name(r.registration_id, r.owner);
  n->deletes = db_make_deletes_table_name(r.registration_id, r.owner);
  n->rowid = r.rowid_column;
  n->alias = u"V__" + vyr::common::db_decimal(r.registration_id);
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  QO_LAYER* layer = nullptr;
  const std::u16string user =
      s->identity.user && s->identity.user[0] ? std::u16string(s->identity.user) : db_connected_user(s->common.instance);
  if (int rc = DB_layer_get_info_by_table_name(s->common.instance, s, n->table.c_str(), nullptr, user.c_str(), &layer))
    return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  if (!s->common.layer || s->common.layer->layer_id != -1) s->common.layer = layer;
  n->layer_id = layer->layer_id;
  // Shapes kept in the row itself go with it; a binary layer's row holds a feature id.
  if (!(layer->eflags & kQueryBinaryStorage)) return 0;
  if (int rc = db_ddl_name_check(layer->spatial_column)) return rc;
  n->feature_key = layer->spatial_column;
  n->feature_table = db_make_feature_table_name_for_layer(layer, true);
  n->grid_table = db_make_two_part_name(layer->owner, u"S" + vyr::common::db_decimal(layer->layer_id));
  return 0;
}

int32_t db_state_condition(DB_STREAM* s, const OraStateNames& n, const VYRWCHAR* where, std::u16string* out) {
  out->clear();
  std::u16string text;
  if (int rc = vyr::common::db_sql_edit_where(where, &text)) return rc;
  if (text.empty()) return 0;
  if (s->sql_text.param_count > 0) {
    std::u16string rewritten;
    const int32_t markers = db_sql_rewrite_placeholders(text, &rewritten);
    if (markers < 0) return markers;
    if (markers > 0) text = rewritten;
  }
  const std::vector<OraVersionedTable> tables = {{n.table, n.alias}};
  if (int32_t rc = db_sql_qualify_versioned_tables(db_connected_user(s->common.instance), tables, &text)) return rc;
  *out = u"(" + text + u")";
  return 0;
}

int32_t db_state_view_from(DB_STREAM* s, int32_t registration_id, const OraStateNames& n,
                           const std::vector<const VYRWCHAR*>& columns, std::u16string* from, int32_t* binds_lineage) {
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->versioned_table_sql) return QO_OPERATION_NOT_AVAILABLE;
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = registration_id;
  if (!vyr::core::wcopy_fit(entry.alias, DB_STATE_SELECT_ALIAS_LEN, n.alias.c_str()) ||
      !vyr::core::wcopy_fit(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, n.rowid.c_str()))
    return QO_NAME_TOO_LONG;
  entry.column_count = int16_t(columns.size());
  entry.columns = columns.data();
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.table_count = 1;
  select.tables = &entry;
  const QO_LAYER* layer = n.layer_id > 0 ? s->common.layer : nullptr;
  return inst->versioned_table_sql(inst, &select, layer, n.table.c_str(), 0, nullptr, from, binds_lineage, false);
}

int32_t db_state_read_prepare(DB_STREAM* s, const DB_REGINFO& r, const OraStateNames& n, OraStateRead* read,
                              const std::u16string& condition, bool first_rows, bool ordered) {
  DB_INSTANCE* inst = s->common.instance;
  // The view's columns: the row id, the feature id of a binary layer, the version's state.
  std::vector<const VYRWCHAR*> columns = {n.rowid.c_str()};
  if (!n.feature_key.empty()) columns.push_back(n.feature_key.c_str());
  columns.push_back(u"VYR_STATE_ID");
  std::u16string from;
  int32_t binds_lineage = 0;
  if (int32_t rc = db_state_view_from(s, r.registration_id, n, columns, &from, &binds_lineage)) return rc;
  std::u16string sql = first_rows ? u"SELECT  /*+ FIRST_ROWS */ " : u"SELECT ";
  sql += n.rowid + u",";
  if (!n.feature_key.empty()) sql += n.feature_key + u",";
  sql += u"VYR_STATE_ID FROM " + from;
  if (!condition.empty()) sql += u" WHERE " + condition;
  if (ordered) sql += u" ORDER BY " + n.rowid;
  read->binds_lineage = binds_lineage;
  read->parameters = condition.empty() ? 0 : s->sql_text.param_count;
  read->by_ids = condition.find(u":numtab") != std::u16string::npos;
  read->row_id_bound = condition.find(u":row_id") != std::u16string::npos;
  const int32_t binds = (binds_lineage ? 2 : 0) + read->parameters + read->by_ids + read->row_id_bound;
  const int32_t defines = n.feature_key.empty() ? 2 : 3;
  read->prepared = 0;
  if (int32_t rc = sdel_prepare_on(s, &read->vya, sql, binds, defines)) return rc;
  DB_VYA* v = &read->vya;
  int32_t rc = db_vya_define_by_pos(v, 1, read->ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
  int32_t at = 2;
  if (rc == 0 && !n.feature_key.empty())
    rc = db_vya_define_by_pos(v, at++, read->features, sizeof(int64_t), SQLT_INT, read->feature_ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(v, at, read->states, kOraNumberBytes, SQLT_VNU, nullptr, nullptr, nullptr);
  if (rc == 0 && binds_lineage) {
    rc = db_vya_bind_by_name(v, ":source_lineage_name", read->lineage_name, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
    if (rc == 0) rc = db_vya_bind_by_name(v, ":source_state_id", read->state_id, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  }
  if (rc == 0 && read->row_id_bound)
    rc = db_vya_bind_by_name(v, ":row_id", &read->row_id, sizeof read->row_id, SQLT_INT, nullptr, nullptr);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "OCI error in S_stream_delete_state_where()\n  table = %U\n",
                     n.table.c_str());
    rc = db_stream_statement_error(s, v, QO_DB_IO_ERROR);
    db_vya_free(v);
    return rc;
  }
  read->prepared = 1;
  return 0;
}

int32_t db_state_read_rows(DB_STREAM* s, OraStateRead* read, const DB_STATE_SELECT* state, void* numtab,
                           std::vector<OraStateRow>* rows) {
  rows->clear();
  DB_VYA* v = &read->vya;
  db_int64_to_oracle_number(state->lineage_name, read->lineage_name);
  db_int64_to_oracle_number(state->state_id, read->state_id);
  if (read->parameters > 0)
    if (int32_t rc = db_stream_set_parameter_values(s, v)) return rc;
  if (read->by_ids) {
    DB_INSTANCE* inst = s->common.instance;
    OCIType* type = nullptr;
    const std::string name = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
    if (db_type_get_tdo(inst, name.c_str(), &type) != 0 ||
        db_vya_bind_object(v, ":numtab", type, &numtab, SQLT_NTY, nullptr) != 0)
      return db_stream_statement_error(s, v, QO_DB_IO_ERROR);
  }
  const bool features = v->define_count == 3;
  int64_t before = 0;
  int32_t rc = db_vya_execute_stmt(v, kStateFetchRows, kExecDefault);
  for (;;) {
    if (rc != 0 && rc != 1403) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "OCI error in S_stream_delete_state_where()\n");
      return db_stream_statement_error(s, v, rc);
    }
    const int64_t total = db_vya_get_row_count(v);
    for (int64_t i = 0; i < total - before && i < kStateFetchRows; ++i) {
      OraStateRow row;
      row.id = read->ids[i];
      row.feature = features && read->feature_ind[i] != -1 ? read->features[i] : -1;
      db_oracle_number_to_int64(read->states[i], &row.state);
      rows->push_back(row);
    }
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(v, kStateFetchRows);
  }
}

int32_t db_state_lock_deletes(DB_STREAM* s, const DB_REGINFO& r) {
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->lock_deletes_table) return QO_OPERATION_NOT_AVAILABLE;
  const int32_t rc = inst->lock_deletes_table(inst, &r);
  if (rc != 0 && inst->common.xerr.code != 0) s->common.xerr = inst->common.xerr;
  return rc;
}

int32_t db_state_deletes_flush(DB_STREAM* s, const OraStateNames& n, OraDeletesRows* d) {
  if (d->count == 0) return 0;
  DB_VYA* v = &d->vya;
  if (!d->prepared) {
    const std::u16string sql = u"INSERT INTO " + n.deletes +
                               u" (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES "
                               u"(:VYR_DELETES_ROW_ID,:VYR_STATE_ID,:DELETED_AT)";
    if (int32_t rc = sdel_prepare_on(s, v, sql, 3, 0)) return rc;
    if (db_vya_bind_by_name(v, ":VYR_DELETES_ROW_ID", d->ids, sizeof(int64_t), SQLT_INT, nullptr, nullptr) != 0 ||
        db_vya_bind_by_name(v, ":VYR_STATE_ID", d->states, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0 ||
        db_vya_bind_by_name(v, ":DELETED_AT", d->deleted_at, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0) {
      const int32_t rc = db_stream_statement_error(s, v, QO_DB_IO_ERROR);
      db_vya_free(v);
      return rc;
    }
    d->prepared = 1;
  }
  const int32_t count = d->count;
  d->count = 0;
  if (int32_t rc = db_vya_execute(v, count); rc != 0) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "OCI error in S_stream_delete_state_finish()\n");
    rc = db_stream_statement_error(s, v, rc);
    db_vya_free(v);
    d->prepared = 0;
    return rc;
  }
  return 0;
}

int32_t db_state_deletes_add(DB_STREAM* s, const OraStateNames& n, OraDeletesRows* d, int64_t row_id,
                             int64_t row_state, int64_t edit_state) {
  d->ids[d->count] = row_id;
  db_int64_to_oracle_number(row_state, d->states[d->count]);
  db_int64_to_oracle_number(edit_state, d->deleted_at[d->count]);
  ++d->count;
  return d->count == kStateDeletesRows ? db_state_deletes_flush(s, n, d) : 0;
}

int32_t db_state_id_collection(DB_STREAM* s, const int64_t* ids, int64_t count, void** out) {
  DB_INSTANCE* inst = s->common.instance;
  *out = nullptr;
  OCIType* type = nullptr;
  const std::string name = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
  void* coll = nullptr;
  if (db_type_get_tdo(inst, name.c_str(), &type) != 0 ||
      db_object_new(inst, OCI_TYPECODE_TABLE, type, &coll) != OCI_SUCCESS || !coll) {
    s->common.xerr = inst->common.xerr;
    return QO_DB_IO_ERROR;
  }
  for (int64_t i = 0; i < count; ++i) {
    OCINumber number;
    if (db_number_from_int64(inst, ids[i], 1, &number) != OCI_SUCCESS ||
        db_coll_append(inst, &number, static_cast<OCIColl*>(coll)) != 0) {
      db_object_free(inst, coll);
      s->common.xerr = inst->common.xerr;
      return QO_DB_IO_ERROR;
    }
  }
  *out = coll;
  return 0;
}

// Whether another row version than the one going uses the feature: the business table's
// rows and every adds row that hold its id.
int32_t S_is_shape_multiply_used(DB_STREAM* s, const OraStateNames& n, OraStateFeatures* f, int64_t fid,
                                 bool* shared) {
  *shared = false;
  DB_VYA* v = &f->count;
  if (!f->count_prepared) {
    const std::u16string sql = u"SELECT COUNT(*) FROM (SELECT " + n.rowid + u",0 FROM " + n.table + u" WHERE " +
                               n.feature_key + u" = :feature_id UNION ALL SELECT " + n.rowid + u",VYR_STATE_ID FROM " +
                               n.adds + u" WHERE " + n.feature_key + u" = :feature_id2)";
    if (int32_t rc = sdel_prepare_on(s, v, sql, 2, 1)) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_is_shape_multiply_used() OCI oparse error (%d).\n",
                       rc);
      return rc;
    }
    if (db_vya_bind_by_name(v, ":feature_id", &f->fid, sizeof f->fid, SQLT_INT, nullptr, nullptr) != 0 ||
        db_vya_bind_by_name(v, ":feature_id2", &f->fid2, sizeof f->fid2, SQLT_INT, nullptr, nullptr) != 0 ||
        db_vya_define_by_pos(v, 1, &f->users, sizeof f->users, SQLT_INT, nullptr, nullptr, nullptr) != 0) {
      const int32_t rc = db_stream_statement_error(s, v, QO_DB_IO_ERROR);
      db_vya_free(v);
      return rc;
    }
    f->count_prepared = 1;
  }
  f->fid = f->fid2 = fid;
  f->users = 0;
  const int32_t rc = db_vya_execute_stmt(v, 1, kExecDefault);
  if (rc == 1403) return QO_ROW_NOEXIST;
  if (rc != 0) return db_stream_statement_error(s, v, rc);
  if (f->users < 1) return QO_ROW_NOEXIST;
  *shared = f->users > 1;
  return 0;
}

// The feature row; its grid rows go with the others of the batch.
int32_t S_delete_feature(DB_STREAM* s, const OraStateNames& n, OraStateFeatures* f, int64_t fid) {
  if (!f->delete_prepared) {
    DB_VYA* v = &f->feature;
    if (int32_t rc = sdel_prepare_on(s, v, u"DELETE FROM " + n.feature_table + u" WHERE fid = :fid", 1, 0)) return rc;
    if (db_vya_bind_by_name(v, ":fid", &f->fid, sizeof f->fid, SQLT_INT, nullptr, nullptr) != 0) {
      const int32_t rc = db_stream_statement_error(s, v, QO_DB_IO_ERROR);
      db_vya_free(v);
      return rc;
    }
    f->delete_prepared = 1;
  }
  f->fid = fid;
  if (int32_t rc = db_vya_execute(&f->feature, 1)) return rc == 1403 ? QO_ROW_NOEXIST : db_stream_statement_error(s, &f->feature, rc);
  if (db_vya_get_row_count(&f->feature) < 1) return QO_ROW_NOEXIST;
  return 0;
}

int32_t S_delete_features_grid_rows(DB_STREAM* s, const DB_REGINFO& r, const OraStateNames& n,
                                    const std::vector<int64_t>& fids) {
  if (fids.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (int32_t rc = S_prepare_delete_spix_array(inst, r, db_delete_spix_array_sql(inst, n.grid_table))) {
    if (rc == QO_DB_IO_ERROR) s->common.xerr = inst->common.xerr;
    return rc;
  }
  return db_execute_delete_spix_array(s, r, int32_t(fids.size()), fids.data());
}

int32_t db_state_unpin_rows(DB_STREAM* s, const OraStateNames& n, const std::vector<std::pair<int64_t, int64_t>>& rows) {
  if (rows.empty()) return 0;
  std::u16string sql = u"DELETE FROM " + n.deletes + u" WHERE VYR_STATE_ID = " +
                       vyr::common::db_decimal(vyr::common::kPinnedRowMark) +
                       u" AND (VYR_DELETES_ROW_ID,DELETED_AT) IN (";
  for (size_t i = 0; i < rows.size(); ++i)
    sql += (i ? u"," : u"") +
           (u"(" + vyr::common::db_decimal(rows[i].first) + u"," + vyr::common::db_decimal(rows[i].second) + u")");
  sql += u")";
  DB_VYA v{};
  int32_t rc = sdel_prepare_on(s, &v, sql, 0, 0);
  if (rc == 0 && (rc = db_vya_execute(&v, 1)) != 0) rc = db_stream_statement_error(s, &v, rc);
  db_vya_free(&v);
  return rc;
}

namespace {

// A raster-id log's end: deleted, the first failure (the stream's error) kept.
int32_t sdel_drop_raster_log(DB_STREAM* s, const DB_LOGFILE_INFO& log, int32_t rc) {
  if (!log.name[0]) return rc;
  const DB_XERR kept = s->common.xerr;
  const int deleted = DB_log_delete(s->common.instance, log.name);
  if (rc != 0) {
    s->common.xerr = kept;
    return rc;
  }
  if (deleted != 0) s->common.xerr = s->common.instance->common.xerr;
  return deleted;
}

// The state's own rows of the list: one DELETE by (row id, state) pairs. A block-table
// raster column's rasters of those rows are logged first (the raster code's log) and,
// after the rows went, those no base or adds row names any more are removed; the log's
// steps stay in the caller's transaction.
int32_t S_delete_from_adds(DB_STREAM* s, OraStateDelete* d) {
  if (d->adds.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string pairs = u"(" + d->names.rowid + u",VYR_STATE_ID) IN (";
  std::u16string list;
  for (size_t i = 0; i < d->adds.size(); ++i)
    list += (i ? u"," : u"") + (u"(" + vyr::common::db_decimal(d->adds[i].first) + u"," +
                                vyr::common::db_decimal(d->adds[i].second) + u")");
  const std::u16string condition = pairs + list + u")";
  const std::u16string sql = u"DELETE FROM " + d->names.adds + u" WHERE " + condition;
  const std::vector<std::pair<int64_t, int64_t>> removed = std::move(d->adds);
  d->adds.clear();
  // Their documents no other row version holds go first, while the rows still tell.
  if (d->registration.object_flags & DB_REG_XML)
    if (int32_t rc = inst->xml_state_delete_docs(s, d->registration, d->names.table, d->names.adds, d->names.rowid,
                                                 removed))
      return rc;
  bool blocks = false;
  if (d->registration.object_flags & DB_REG_RASTER) {
    bool in_values = false;
    if (int rc = db_raster_kept_in_values(inst, d->registration, &in_values)) return rc;
    blocks = !in_values;
  }
  std::optional<OraCommitHold> hold;
  if (blocks) hold.emplace(inst);
  DB_LOGFILE_INFO rasters{};
  if (blocks)
    if (int32_t rc = inst->raster_log_where(inst, &d->registration, d->names.adds.c_str(), condition.c_str(), &rasters)) {
      s->common.xerr = inst->common.xerr;
      return sdel_drop_raster_log(s, rasters, rc);
    }
  DB_VYA v{};
  if (int32_t rc = sdel_prepare_on(s, &v, sql, 0, 0)) {
    db_vya_free(&v);
    return sdel_drop_raster_log(s, rasters, rc);
  }
  int32_t rc = db_vya_execute(&v, 1);
  if (rc != 0) {
    rc = db_stream_statement_error(s, &v, rc);
    if (rc == QO_DB_IO_ERROR)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, " OCI error in S_delete_from_adds()\n");
  }
  db_vya_free(&v);
  if (rc == 0 && blocks)
    if ((rc = inst->raster_delete_logged(inst, &d->registration, &rasters, 0)) != 0) s->common.xerr = inst->common.xerr;
  if (blocks) rc = sdel_drop_raster_log(s, rasters, rc);
  return rc == 0 ? db_state_unpin_rows(s, d->names, removed) : rc;
}

// The rows the read gave: the state's own ones removed, the others hidden. The number of
// rows read, or the failure.
int32_t S_stream_delete_state_rows(DB_STREAM* s, OraStateDelete* d, const std::vector<OraStateRow>& rows,
                                   int64_t edit_state) {
  std::vector<int64_t> gone;  // features whose grid rows go in one delete
  for (const OraStateRow& row : rows) {
    if (row.state != edit_state) {
      if (int32_t rc = db_state_deletes_add(s, d->names, &d->deletes, row.id, row.state, edit_state)) return rc;
      continue;
    }
    if (row.feature > 0 && !d->names.feature_key.empty()) {
      bool shared = false;
      if (int32_t rc = S_is_shape_multiply_used(s, d->names, &d->features, row.feature, &shared)) return rc;
      if (!shared) {
        if (int32_t rc = S_delete_feature(s, d->names, &d->features, row.feature)) return rc;
        gone.push_back(row.feature);
      }
    }
    d->adds.emplace_back(row.id, row.state);
    if (int32_t(d->adds.size()) == kStateAddsPairs)
      if (int32_t rc = S_delete_from_adds(s, d)) return rc;
  }
  if (int32_t rc = S_delete_features_grid_rows(s, d->registration, d->names, gone)) return rc;
  return int32_t(rows.size() > 0x7fffffff ? 0x7fffffff : rows.size());
}

// The rows of the condition in the state: read, then removed or hidden. The rows read,
// or the failure.
int32_t S_stream_delete_state_where(DB_STREAM* s, const DB_REGINFO& r, const VYRWCHAR* where,
                                    const DB_STATE_SELECT* state, OraStateDelete* d, const int64_t* ids,
                                    int64_t id_count) {
  if (!d->named) {
    if (int32_t rc = db_state_names(s, r, &d->names)) return rc;
    d->named = 1;
  }
  d->registration = r;
  if (!d->executed || !d->read.prepared) {
    std::u16string condition;
    if (ids) {
      condition = d->names.rowid + u" IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST (:numtab as " +
                  s->common.instance->admin_schema + u".vyrnumtab)) t) ";
    } else if (int32_t rc = db_state_condition(s, d->names, where, &condition)) {
      return rc;
    }
    if (int32_t rc = db_state_read_prepare(s, r, d->names, &d->read, condition, ids != nullptr, false)) return rc;
  }
  if (int32_t rc = db_state_lock_deletes(s, r)) return rc;
  void* numtab = nullptr;
  if (ids)
    if (int32_t rc = db_state_id_collection(s, ids, id_count, &numtab)) return rc;
  std::vector<OraStateRow> rows;
  int32_t rc = db_state_read_rows(s, &d->read, state, numtab, &rows);
  if (numtab) db_object_free(s->common.instance, numtab);
  if (rc != 0) {
    d->read.prepared = 0;
    return rc;
  }
  if (rows.empty()) return 0;
  // The call's rows stand or fall together (the finish's writes too).
  if (db_insert_savepoint(s->common.instance) != 0) return QO_DB_IO_ERROR;
  d->savepoint = 1;
  return S_stream_delete_state_rows(s, d, rows, state->state_id);
}

// A failed delete goes back to its savepoint, its error kept.
void S_stream_delete_state_undo(DB_STREAM* s, OraStateDelete* d) {
  d->deletes.count = 0;
  d->adds.clear();
  if (!d->savepoint) return;
  d->savepoint = 0;
  const DB_XERR kept = s->common.xerr;
  db_insert_rollback_to_savepoint(s->common.instance);
  s->common.xerr = kept;
}

// What is pending goes: the deletes rows, then the own adds rows.
int32_t S_stream_delete_state_finish(DB_STREAM* s, OraStateDelete* d) {
  int32_t rc = db_state_deletes_flush(s, d->names, &d->deletes);
  if (rc == 0) rc = S_delete_from_adds(s, d);
  d->adds.clear();
  d->deletes.count = 0;
  return rc;
}

// Block tables' rasters need the raster code's logs and clean-up (an ST_Raster value's
// triggers keep its raster data), XML columns' documents the XML code's cleaner:
// without them refused before anything is read.
int32_t sdel_refuse_dependents(const DB_STREAM* s, const DB_REGINFO* r) {
  if (r->object_flags & DB_REG_RASTER) {
    bool in_values = false;
    if (int rc = db_raster_kept_in_values(s->common.instance, *r, &in_values)) return rc;
    DB_INSTANCE* inst = s->common.instance;
    if (!in_values && !(inst->raster_log_where && inst->raster_delete_logged)) return QO_OPERATION_NOT_AVAILABLE;
  }
  return (r->object_flags & DB_REG_XML) && !s->common.instance->xml_state_delete_docs ? QO_OPERATION_NOT_AVAILABLE
                                                                                       : 0;
}

int32_t sdel_delete_state(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* where, const DB_STATE_SELECT* state,
                     const int64_t* ids, int64_t count) {
  if (!s || !s->common.instance || !r || !state) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (int32_t rc = sdel_refuse_dependents(s, r)) return rc;
  try {
    OraStateDelete* d = new OraStateDelete;
    int32_t rc = S_stream_delete_state_where(s, *r, where, state, d, ids, count);
    const int32_t finish = rc >= 0 ? S_stream_delete_state_finish(s, d) : 0;
    if (rc < 0 || finish != 0) S_stream_delete_state_undo(s, d);
    sdel_delete_release(*d);
    delete d;
    if (rc < 0) return rc;
    if (finish != 0) return finish;
    return rc == 0 ? QO_NO_ROWS_DELETED : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_delete_state_where(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* where, const DB_STATE_SELECT* state) {
  return sdel_delete_state(s, r, where, state, nullptr, 0);
}

int DB_stream_delete_state_by_ids(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t count,
                                  const DB_STATE_SELECT* state) {
  // An empty list is done, as the plain delete by ids has it.
  if (count <= 0) return s && r && state ? 0 : QO_INVALID_POINTER;
  if (!ids) return QO_INVALID_POINTER;
  return sdel_delete_state(s, r, nullptr, state, ids, count);
}

int DB_stream_execute_delete_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* state) {
  if (!s || !s->common.instance || !r || !state) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const OraChangeStream* c = s->change;
  if (!c || c->delete_target.empty()) return QO_NOT_SET_UP;
  if (int32_t rc = sdel_refuse_dependents(s, r)) return rc;
  try {
    OraStateEdit* e = db_state_edit(s);
    if (!e) return QO_OUT_OF_MEMORY;
    OraStateDelete* d = &e->prepared_delete;
    if (d->named && (d->registration_id != r->registration_id || d->prepared_where != c->delete_where)) {
      sdel_delete_release(*d);
      *d = OraStateDelete();
    }
    d->registration_id = r->registration_id;
    d->prepared_where = c->delete_where;
    const int32_t rc = S_stream_delete_state_where(s, *r, c->delete_where.c_str(), state, d, nullptr, 0);
    if (rc < 0) {
      S_stream_delete_state_undo(s, d);
      return rc;
    }
    // Later calls bind the next parameter values to the same read.
    d->executed = 1;
    if (int32_t finish = S_stream_delete_state_finish(s, d)) {
      S_stream_delete_state_undo(s, d);
      return finish;
    }
    d->savepoint = 0;
    return rc == 0 ? QO_NO_ROWS_DELETED : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
