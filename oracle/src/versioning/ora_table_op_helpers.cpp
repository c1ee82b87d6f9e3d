/*
 * Gives bulk operations on a versioned table their table names, statement runs and error codes,
 * and fills a log file with the shape ids of rows written in given states. A caller opens the log
 * with db_open_shape_id_log, then hands the filled DB_LOGFILE_INFO and descriptor to
 * db_log_states_shape_ids, which takes the states from a bound subquery or from a comma list
 * turned into a number collection. Oracle's missing-table and missing-privilege codes map to the
 * same two product codes throughout, and other Oracle errors mostly end as QO_DB_IO_ERROR.
 */
#include "versioning/ora_table_op_helpers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "stream/ora_select_list.h"
#include "tables/ora_table_describe.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// ORA-00942 is "table or view does not exist" and ORA-01031 "insufficient privileges"; callers get
// a code of their own for these two.
constexpr int32_t kOraTableMissing = 942, kOraNoPrivilege = 1031;

bool parse_ids(const VYRWCHAR* text, std::vector<int64_t>* ids) { return db_parse_id_list(text, ids); }

// The INSERT ... SELECT of the log's column, its states a number collection.
int insert_by_collection(DB_INSTANCE* inst, int32_t descriptor, const DB_LOGFILE_INFO& info,
                         const VYRWCHAR* state_list) {
  // Binding the list as one collection keeps the SQL text the same however many states are given,
  // and avoids Oracle's limit on literal IN lists. The hint tells the optimizer to expect about 10
  // ids, since it can't see the collection's size. The IS NOT NULL test leaves out rows without a
  // shape.
  const std::u16string condition = u"vyr_state_id IN (select /*+ CARDINALITY (t 10) */ t.column_value from table "
                                   u"(CAST (:numtab as " + inst->admin_schema + u".vyrnumtab)) t) AND " +
                                   std::u16string(info.column_name) + u" IS NOT NULL";
  std::u16string sql;
  int32_t data_id = 0;
  if (int rc = db_log_add_user_ids_sql(inst, descriptor, info.column_name, nullptr, condition.c_str(), true, &sql,
                                       &data_id))
    return rc;
  std::vector<int64_t> ids;
  if (!parse_ids(state_list, &ids)) return QO_INVALID_PARAM_VALUE;
  OCIType* tdo = nullptr;
  const std::string type = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
  void* numtab = nullptr;
  if (db_type_get_tdo(inst, type.c_str(), &tdo) != 0 ||
      db_object_new(inst, OCI_TYPECODE_TABLE, tdo, &numtab) != OCI_SUCCESS || !numtab)
    return QO_DB_IO_ERROR;
  // From here failures are carried in rc and ora instead of returned, so that control reaches the
  // two frees at the end; each later step runs only while both are still 0.
  int rc = 0;
  for (int64_t id : ids) {
    OCINumber n;
    if (db_number_from_int64(inst, id, 1, &n) != OCI_SUCCESS || db_coll_append(inst, &n, static_cast<OCIColl*>(numtab)))
      rc = QO_DB_IO_ERROR;
    if (rc) break;
  }
  DB_VYA vya;
  db_vya_init(inst, &vya);
  // The generated SQL may or may not contain the data id marker, and Oracle refuses a bind whose
  // name is not in the statement. The text is therefore searched: with the marker there are two
  // binds, without it only :numtab.
  vya.bind_count = sql.find(u":logfile_data_id") == std::u16string::npos ? 1 : 2;
  int32_t ora = 0;
  if (rc == 0) ora = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0 && ora == 0) ora = db_vya_bind_object(&vya, ":numtab", tdo, &numtab, SQLT_NTY, nullptr);
  if (rc == 0 && ora == 0 && vya.bind_count == 2)
    ora = db_vya_bind_by_name(&vya, ":logfile_data_id", &data_id, 4, SQLT_INT, nullptr, nullptr);
  if (rc == 0 && ora == 0) ora = db_vya_execute_stmt(&vya, 1, db_log_exec_kind(inst));
  // 1403 is Oracle's "no data found"; it counts as success here, because states that wrote no
  // shapes simply add nothing to the log.
  if (rc == 0 && ora != 0 && ora != 1403) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_log_states_shape_ids Execute error (%d).\nError when inserting rows into logfile.\n", e.code);
    rc = e.code == kOraTableMissing ? QO_TABLE_NOEXIST : e.code == kOraNoPrivilege ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  db_object_free(inst, numtab);
  return rc;
}

}  // namespace

// Zero is success and a negative result goes back unchanged and unlogged. Only a positive Oracle
// code other than 942 and 1031 is logged, with the statement's text, before it becomes
// QO_DB_IO_ERROR.
int S_execute_dmlsql(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t kind, const VYRWCHAR* what) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  const int32_t ora = db_execute_immediate(inst, sql, 0, kind);
  if (ora == 0) return 0;
  if (ora == kOraTableMissing) return QO_TABLE_NOEXIST;
  if (ora == kOraNoPrivilege) return QO_NO_PERMISSIONS;
  if (ora < 0) return ora;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_dmlsql (\"%U\") Execute Immediate error (%d).\n%U\n",
                   sql, int(ora), what ? what : u"");
  return QO_DB_IO_ERROR;
}

int db_open_shape_id_log(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                         DB_LOGFILE_INFO* info, int32_t* descriptor) {
  if (!inst || !registration || !table || !info || !descriptor) return QO_INVALID_POINTER;
  std::memset(info, 0, sizeof(*info));
  if (int rc = DB_log_make_name(inst, info->name)) return rc;
  vyr::core::wcopy(info->table_name, DB_LOG_TABLE_LEN, table);
  QO_LAYER* layer = nullptr;
  try {
    // The layer is looked up by its qualified table name, such as "GIS.ROADS" for owner GIS and
    // table ROADS. It is the business table's layer that supplies the shape column, although the
    // log itself is opened over `table`.
    const std::u16string owned = std::u16string(registration->owner) + u"." + registration->table_name;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, owned.c_str(), nullptr, registration->owner, &layer))
      return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (!layer) return QO_DB_IO_ERROR;
  vyr::core::wcopy(info->column_name, DB_LOG_COLUMN_LEN, layer->spatial_column);
  info->registration_id = registration->registration_id;
  info->reginfo = *registration;
  info->layer_id = layer->layer_id;
  // Geometry kept in the table is found by the row's id, shapes of binary storage by
  // the layer's own ids.
  const bool in_table = (layer->eflags & (kQueryStGeometry | kQuerySdoGeometry)) != 0;
  info->flags = DB_LOG_DELETE_BY_ID | (in_table ? DB_LOG_ROWID : DB_LOG_LAYER);
  return DB_log_open(inst, info, 1, descriptor);
}

int db_log_states_shape_ids(DB_INSTANCE* inst, DB_LOGFILE_INFO info, int32_t descriptor, const VYRWCHAR*,
                            const VYRWCHAR* state_list, const DB_LINEAGE_SUBQUERY* subquery, int32_t range) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    // The subquery counts only when its bind flag is set; otherwise it is ignored, even if given,
    // and state_list decides the states.
    if (subquery && subquery->bind) {
      if (!subquery->text) return QO_INVALID_POINTER;
      std::u16string condition = u"vyr_state_id IN (" + std::u16string(subquery->text) + u") ";
      if (info.column_name[0]) condition += u" AND " + std::u16string(info.column_name) + u" IS NOT NULL";
      // Names and values are parallel arrays, so their order must stay in step. With range set,
      // low 10, high 25 and lineage 7 bind as three values; without it, only 25 and 7 are bound,
      // high_id serving as the single state, and low_id is unused.
      const char* const low_high[] = {":low_id3", ":high_id3", ":lineage_name3"};
      const char* const state[] = {":state_id3", ":lineage_name3"};
      const int64_t low_high_values[] = {subquery->low_id, subquery->high_id, subquery->lineage_name};
      const int64_t state_values[] = {subquery->high_id, subquery->lineage_name};
      return db_log_add_user_ids_by_bound_query(inst, descriptor, info.column_name, nullptr, condition.c_str(),
                                                range ? 3 : 2, range ? low_high : state,
                                                range ? low_high_values : state_values);
    }
    return insert_by_collection(inst, descriptor, info, state_list);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_delta_names_of(const DB_REGINFO* r, OraDeltaNames* n) {
  if (!r || !n) return QO_INVALID_POINTER;
  // These names are concatenated into SQL and can't be bound, so each must be non-empty and pass
  // the name check before any output is written; on failure the caller's struct keeps its old
  // contents.
  for (const VYRWCHAR* part : {r->owner, r->table_name, r->rowid_column})
    if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
  n->business = std::u16string(r->owner) + u"." + r->table_name;
  n->adds = db_make_adds_table_name(r->registration_id, r->owner);
  n->deletes = db_make_deletes_table_name(r->registration_id, r->owner);
  n->rowid = r->rowid_column;
  return 0;
}

// Meant for a code already known to be a failure: 0 would also come back as QO_DB_IO_ERROR.
int db_table_op_code(int32_t oracle_code) {
  if (oracle_code == kOraTableMissing) return QO_TABLE_NOEXIST;
  if (oracle_code == kOraNoPrivilege) return QO_NO_PERMISSIONS;
  return QO_DB_IO_ERROR;
}

int db_log_delete_keeping_error(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst || !name || !name[0]) return 0;
  // The whole error record is copied before the deletion and put back after it, whether or not the
  // deletion worked. A failed deletion thus shows only in the return value.
  const DB_XERR kept = inst->common.xerr;
  const int rc = DB_log_delete(inst, name);
  inst->common.xerr = kept;
  return rc;
}

bool db_table_op_parse_ids(const VYRWCHAR* text, std::vector<int64_t>* ids) { return parse_ids(text, ids); }

int db_table_copy_columns(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& rowid,
                          std::vector<DB_COLUMN_DEF>* columns, std::vector<DB_VYA_COLUMN>* described) {
  if (int rc = db_table_describe_columns_ex(inst, table.c_str(), nullptr, columns, described)) return rc;
  for (size_t i = 0; i < columns->size(); ++i) {
    DB_COLUMN_DEF& c = (*columns)[i];
    // The two vectors are read by the same index, so they must describe the same columns in the
    // same order. An integer column reported with size 10 while Oracle gives precision 38 gets
    // size 38, so the copy isn't created narrower than its source.
    if (c.type == DB_CT_INTEGER && c.size == 10 && (*described)[i].precision == 38) c.size = 38;
    if (vyr::core::wequal_nocase(std::u16string(c.name), rowid)) c.nullable = 0;
  }
  return 0;
}

}  // namespace vyr::ora
