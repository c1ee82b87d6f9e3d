/*
 * Builds INSERT statements and runs them as array DML, many rows to one execute.
 * S_allocate_insert_array must come first: it lays out one array per column and binds them. Rows
 * then arrive through S_buffer_insert_row, which stores a shape as a feature and passes its id on,
 * or straight through S_add_insert_row; both end in db_execute_attributes when the array is full
 * or an automatic commit is due. db_insert_flush_buffered sends what is left. OraInsertValues
 * carries the state between calls: array_rows counts rows not yet executed, batch_rows those since
 * the last commit.
 */
#include "stream/ora_insert_arrays.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>


#include "catalog/ora_ddl_names.h"
#include "shared_state/ora_moments.h"
#include "stream/ora_codecs.h"
#include "statement/ora_lob.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_stream.h"
#include "vyr/shape/shape.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr int32_t kArrayRowOverhead = 4;  // an indicator and a length a row
// Array DML keeps the rows before a failing one; the savepoint takes them back.
constexpr const char16_t* kArraySavepoint = u"SAVEPOINT VYR_INSERT_ARRAY";
// Rolling back to a savepoint leaves the transaction open, with the work done before the savepoint
// intact.
constexpr const char16_t* kArrayRollback = u"ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY";

VYR_ERRLOG* arrays_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

}  // namespace

// Puts held-back columns last in the list, with the highest :a numbers. The text in *out counts
// only when the return is 0, because the last name check comes after it is written.
int32_t S_build_insert_sql(const OraInsertSqlParts& p, std::u16string* out) {
  if ((!p.identity_column.empty() && db_ddl_name_check(p.identity_column) != 0) || db_ddl_name_check(p.target) != 0 || (!p.alias.empty() && db_ddl_name_check(p.alias) != 0))
    return QO_INVALID_NAME;
  for (const std::u16string& c : p.columns)
    if (c.empty() || db_ddl_name_check(c) != 0) return QO_INVALID_NAME;
  auto held = [&](size_t i) { return i < p.held_back.size() && p.held_back[i]; };
  std::u16string names, values, held_names, held_values;
  int32_t held_count = 0;
  for (size_t i = 0; i < p.columns.size(); ++i) held_count += held(i) ? 1 : 0;
  // k numbers the ordinary columns from 1, m the held-back ones after them. For unregistered
  // columns A, B, C with B held back, m starts at 3 - 1 + 1 = 3, giving (A,C,B) with :a1, :a2,
  // :a3. A registered table with one annotation column starts m at 3 + 1 = 4, so B gets :a4.
  int32_t k = 0,
          m = p.unregistered ? int32_t(p.columns.size()) - held_count + 1 : int32_t(p.columns.size()) + p.anno_columns;
  for (size_t i = 0; i < p.columns.size(); ++i) {
    if (held(i)) {
      held_names += u"," + p.columns[i];
      held_values += u", :a" + vyr::core::widen(std::to_string(m++));
      continue;
    }
    names += (names.empty() ? u"" : u",") + p.columns[i];
    // The number is used up even when the column takes value_text, so the columns after it keep a
    // number equal to their position, as S_allocate_insert_array expects when nothing is held
    // back.
    ++k;
    values += (values.empty() ? u" " : u", ") +
              (int32_t(i) == p.value_column ? p.value_text : u":a" + vyr::core::widen(std::to_string(k)));
  }
  // Large objects that open the list take no separator.
  if (names.empty() && !held_names.empty()) {
    // A held name is led by a comma, a held value by a comma and a space, hence one character here
    // and two below.
    held_names.erase(0, 1);
    held_values.erase(0, 2);
  }
  if (p.anno_columns > 0) {
    names += p.anno_columns > 1 ? u",QO_ANNO_CAD_DATA,QO_ANNO_TEXT" : u",QO_ANNO_CAD_DATA";
    values += p.anno_columns > 1 ? u",:anno_cad,:anno_text" : u",:anno_cad";
  }
  if (p.state_id) {
    names += u",VYR_STATE_ID";
    values += u",:s1";
  }
  names += held_names;
  values += held_values;
  // An archiving table that is also multiversioned dates its rows through the state.
  if (p.archiving && !p.state_id) {
    names += u",KWX_FROM_DATE";
    values += u",:kwx1";
  }
  *out = u"INSERT INTO " + p.target + (p.alias.empty() ? u"" : u" " + p.alias) + u" (" + names + u") VALUES (" +
         values + u")";
  if (!p.returning_points.empty() && db_ddl_name_check(p.returning_points) != 0) return QO_INVALID_NAME;
  if (!p.identity_column.empty() && !p.returning_points.empty())
    *out += u" RETURNING " + p.identity_column + u", " + p.returning_points + u".points INTO :identity_out, :points_out";
  else if (!p.identity_column.empty())
    *out += u" RETURNING " + p.identity_column + u" INTO :identity_out";
  else if (!p.returning_points.empty())
    *out += u" RETURNING " + p.returning_points + u".points INTO :points_out";
  return 0;
}

int32_t S_build_noreg_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                                 const std::vector<bool>& held_back, const std::u16string& identity_column,
                                 std::u16string* out, const std::u16string& alias,
                                 const std::u16string& returning_points) {
  OraInsertSqlParts p;
  p.target = target;
  p.columns = columns;
  p.held_back = held_back;
  p.unregistered = true;
  p.identity_column = identity_column;
  p.alias = alias;
  p.returning_points = returning_points;
  return S_build_insert_sql(p, out);
}

// A failed bind costs the caller its prepared statement: the handle is freed and initialised anew.
// The error is read before that, since it comes from the handle.
int32_t db_bind_returning_identity(DB_STREAM* stream, DB_VYA* vya, int64_t* value, int16_t* indicator) {
  if (db_vya_bind_by_name(vya, ":identity_out", value, sizeof(int64_t), SQLT_INT, indicator, nullptr) == 0) return 0;
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(arrays_log(stream), VYR_LOG_DIAG, "db_bind_returning_identity Bind Error (%d)\n", e.code);
  db_vya_free(vya);
  db_vya_init(stream->common.instance, vya);
  db_stream_set_dbms_error(stream, &e);
  return QO_DB_IO_ERROR;
}

// Setting a savepoint again under the same name moves it, so each array can be taken back alone,
// without the arrays executed before it.
int32_t db_insert_savepoint(DB_INSTANCE* inst) { return db_execute_immediate(inst, kArraySavepoint, 1, kExecPlain); }

int32_t db_insert_rollback_to_savepoint(DB_INSTANCE* inst) {
  return db_execute_immediate(inst, kArrayRollback, 1, kExecPlain);
}

// Fills one slot per possible row, since an array execute reads a separate value for every row.
// The size never falls below kMaxRowsPerArray, so this may run before the array is allocated.
int32_t db_insert_set_state(OraInsertValues* v, int64_t state_id) {
  try {
    v->state_ids.assign(size_t(std::max(v->max_rows, kMaxRowsPerArray)), state_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  v->state_id = state_id;
  return 0;
}

// A state of 0 or less binds nothing, which suits a statement built without :s1. The bind is
// repeated before each execute.
int32_t db_insert_bind_state(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  if (v->state_id <= 0) return 0;
  if (v->state_ids.empty()) {
    MUB_print_vyrerr(arrays_log(stream), VYR_LOG_DIAG, "\nin db_execute_attributes()... re-bind error, state_id is NULL.\n");
    return QO_DB_IO_ERROR;
  }
  if (db_vya_bind_by_name(vya, ":s1", v->state_ids.data(), sizeof(int64_t), SQLT_INT, nullptr, nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "db_execute_attributes OCI Bind Error (%d).\n");
  return 0;
}

// Converts the moment first and sets archiving last, so a failure leaves the flag as it was and no
// date gets bound. All slots hold the same UTC timestamp, giving the rows of one array one date.
int32_t db_insert_set_archive_date(OraInsertValues* v, int64_t moment) {
  uint8_t date[kOraTimestampBytes];
  if (int32_t rc = db_moment_to_ora_timestamp(moment, OraTimeBase::kUtc, date); rc != 0) return rc;
  const size_t slots = size_t(std::max(v->max_rows, kMaxRowsPerArray));
  try {
    v->archive_dates.resize(slots * kOraTimestampBytes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i < slots; ++i) std::memcpy(v->archive_dates.data() + i * kOraTimestampBytes, date, sizeof date);
  v->archiving = 1;
  return 0;
}

// S_build_insert_sql writes :kwx1 only for an archiving table without a state id. Where the rows
// carry a state, v->archiving must stay 0, or this would bind a name the statement lacks.
int32_t db_archive_insert_set_date_bind(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  if (!v->archiving) return 0;
  if (db_vya_bind_by_name(vya, ":kwx1", v->archive_dates.data(), kOraTimestampBytes, SQLT_TIMESTAMP, nullptr,
                          nullptr) != 0)
    return db_insert_statement_failed(stream, vya, "db_archive_insert_set_date_bind OCI Bind Error (%d).\n");
  return 0;
}

// Divides the buffer by the bytes of a row plus its overhead, within 1 and the clamped maximum. A
// 10000-byte buffer and 96-byte rows give 10000 / (96 + 4) = 100 rows; a row larger than the whole
// buffer still gets an array of one.
int32_t db_insert_array_rows(int32_t row_bytes, int32_t attr_buffer_min, int32_t max_array_size) {
  const int32_t most = std::clamp(max_array_size, 1, kMaxRowsPerArray);
  const int32_t rows = attr_buffer_min / (row_bytes + kArrayRowOverhead);
  return rows < 1 ? 1 : std::min(rows, most);
}

// Sizes and lays out the arrays in a first pass over the columns, then binds them in a second. The
// statement must already be prepared in vya with placeholders :a1 onward.
int32_t S_allocate_insert_array(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, int32_t attr_buffer_min,
                                int32_t max_array_size) {
  int32_t row_bytes = 0;
  for (int16_t i = 0; i < v->column_count; ++i) {
    if (v->rules[i].row_bytes == 0) {
      MUB_print_vyrerr(arrays_log(stream), VYR_LOG_ERROR, "S_allocate_insert_array::Invalid column data type (%d)\n",
                       v->columns[i].type);
      return QO_INVALID_COLUMN_KIND;
    }
    // A shape column holds just the feature id here; the shape itself goes to the feature buffer.
    row_bytes += v->columns[i].type == DB_CT_SHAPE ? kFeatureIdBytes : v->rules[i].buffer_bytes;
  }
  const int32_t most = std::clamp(max_array_size, 1, kMaxRowsPerArray);
  const int32_t rows = db_insert_array_rows(row_bytes, attr_buffer_min, most);
  try {
    size_t total = 0;
    for (int16_t i = 0; i < v->column_count; ++i)
      total += size_t(v->columns[i].type == DB_CT_SHAPE ? kFeatureIdBytes : v->rules[i].buffer_bytes) * rows;
    // The binds keep addresses inside this block, and inside the indicator and length arrays, so
    // none of them may be resized while the statement is in use.
    v->block.assign(std::max<size_t>(total, size_t(std::max(attr_buffer_min, row_bytes + kArrayRowOverhead))), 0);
    // An indicator of -1 means NULL to Oracle, so a slot that is never written cannot pass for a
    // value.
    v->indicators.assign(size_t(v->column_count) * most, -1);
    v->lengths.assign(size_t(v->column_count) * most, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  v->arrays = 1;
  v->max_rows = most;
  v->array_size = rows;
  size_t at = 0;
  for (int16_t i = 0; i < v->column_count; ++i) {
    const DB_COLUMN_DEF& c = v->columns[i];
    // Columns lie one after another, each with room for all rows. Sizes of 8, 20 and 4 bytes with
    // 100 rows put them at offsets 0, 800 and 2800.
    v->buffers[i] = v->block.data() + at;
    at += size_t(c.type == DB_CT_SHAPE ? kFeatureIdBytes : v->rules[i].buffer_bytes) * rows;
    // This column keeps its room and its number but has no placeholder to bind.
    if (i == v->unbound_column) continue;
    char name[kBindNameLen];
    std::snprintf(name, sizeof name, ":a%d", i + 1);
    const OraInsertColumnRule& r = v->rules[i];
    // An array execute steps through each array by the value's size.
    if (db_vya_bind_by_name(vya, name, v->buffers[i], r.row_bytes, r.bind_type, v->indicator(i, 0),
                            v->length(i, 0)) != 0)
      return db_insert_statement_failed(stream, vya, "S_allocate_insert_array OCI Bind Error (%d).\n");
    if (c.type == DB_CT_NSTRING && db_vya_bind_set_charset(vya, name, -1, SQLCS_NCHAR, r.bind_max) != 0)
      return db_insert_statement_failed(stream, vya, "S_allocate_insert_attr_array OCI Bind attribute Error (%d).\n");
  }
  v->insert_array_executed = v->batch_rows = v->array_rows = 0;
  return 0;
}

// Copies one row into the next free slot. The counters rise only at the end, so a row whose copy
// fails is not counted and its slot is used again.
int32_t S_copy_insert_row(DB_STREAM* stream, OraInsertValues* v, const int16_t* indicators, void* const* values,
                          int64_t feature_id) {
  if (int32_t rc = S_copy_row_data(stream, v, indicators, values, 1); rc != 0) return rc;
  // A NULL shape keeps its indicator and gets no feature id.
  if (v->shape_column >= 0 && *v->indicator(v->shape_column, v->array_rows) == 0)
    std::memcpy(v->value(v->shape_column, v->array_rows), &feature_id, sizeof feature_id);
  ++v->array_rows;
  ++v->batch_rows;
  return 0;
}

// Executes the rows gathered so far and empties the array whatever the outcome; an empty array is
// a success. The insert is all or nothing when this function sets the savepoint itself. With
// savepoint_held the caller owns the savepoint and must roll back.
int32_t db_execute_attributes(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  DB_INSTANCE* inst = stream->common.instance;
  if (v->array_rows == 0) return 0;
  int32_t bound = db_insert_bind_state(stream, vya, v);
  if (bound == 0) bound = db_archive_insert_set_date_bind(stream, vya, v);
  if (bound != 0) {
    v->batch_rows -= v->array_rows;
    v->array_rows = 0;
    return bound;
  }
  if (!v->savepoint_held && db_insert_savepoint(inst) != 0) {
    v->array_rows = 0;
    return QO_DB_IO_ERROR;
  }
  if (db_vya_execute(vya, v->array_rows) != 0) {
    DB_OCI_ERROR e;
    // The error is taken before the rollback, which runs a statement of its own.
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(arrays_log(stream), VYR_LOG_ERROR, "DB_execute_insert_table OCI Execute Error (%d).\n", e.code);
    db_stream_set_dbms_error(stream, &e);
    // The array's rows go; what came before it is the caller's.
    if (!v->savepoint_held) db_insert_rollback_to_savepoint(inst);
    // The failed rows leave the batch count too: 250 rows in the batch with 50 in the failing
    // array become 200.
    v->batch_rows -= v->array_rows;
    v->array_rows = 0;
    return QO_DB_IO_ERROR;
  }
  v->array_rows = 0;
  v->insert_array_executed = 1;
  return 0;
}

// Row locks are written only after the rows went in without error. The executed flag is cleared
// even on failure.
int32_t S_flush_insert_arrays(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v) {
  int32_t rc = db_execute_attributes(stream, vya, v);
  if (rc == 0 && v->batch_rows > 0 && stream->row_locks) rc = DB_row_lock_flush(stream);
  v->insert_array_executed = 0;
  return rc;
}

// The batch count is reset only once the commit has succeeded, so a failed commit leaves the rows
// counted.
int32_t S_commit_insert_batch(DB_STREAM* stream, OraInsertValues* v) {
  if (db_commit(stream->common.instance) != 0) return QO_DB_IO_ERROR;
  v->batch_rows = 0;
  return 0;
}

// Adds a row and executes when that fills the array. With an array_size of 100, rows 1 to 99 are
// only copied and row 100 sends them all, unless an automatic commit falls due sooner.
int32_t S_add_insert_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                         void* const* values, int64_t feature_id) {
  DB_INSTANCE* inst = stream->common.instance;
  // S_flush_insert_arrays clears the flag, so it is still set here after a direct call of
  // db_execute_attributes. Rows waiting since then are sent before the new one is copied.
  if (v->insert_array_executed && v->array_rows > 0) {
    if (int32_t rc = db_execute_attributes(stream, vya, v); rc != 0) return rc;
    if (db_trans_autocommit_due(inst))
      if (int32_t rc = S_commit_insert_batch(stream, v); rc != 0) return rc;
    v->insert_array_executed = 0;
  }
  if (int32_t rc = S_copy_insert_row(stream, v, indicators, values, feature_id); rc != 0) return rc;
  const bool full = v->array_rows >= v->array_size;
  const bool due = db_trans_autocommit_due(inst) != 0;
  if (full || due)
    if (int32_t rc = S_flush_insert_arrays(stream, vya, v); rc != 0) return rc;
  // The commit follows the flush, so that it includes the row just added.
  if (due) return S_commit_insert_batch(stream, v);
  return 0;
}

// Stores the shape as a feature under a new id, then adds the attribute row that refers to it. A
// row without a shape skips the first part and passes an id of 0, which S_copy_insert_row does not
// write for a NULL shape.
int32_t S_buffer_insert_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, OraFeatureBuffer* features,
                            const int16_t* indicators, void* const* values, const OraFeatureRowWriter& write) {
  int64_t fid = 0;
  const int32_t c = v->shape_column;
  if (c >= 0 && indicators[c] != DB_IND_NULL && values[c]) {
    const QO_LAYER* layer = stream->common.layer;
    const int32_t eflags = layer ? layer->eflags : 0;
    if (!db_feature_storage_kind(eflags)) {
      constexpr int32_t kSqlTypeStorages = 0x4000000 | 0x8000000;  // ST_Geometry, SDO_GEOMETRY
      return (eflags & kSqlTypeStorages) ? QO_OPERATION_NOT_AVAILABLE : QO_UNSUPPORTED_STORAGE;
    }
    fid = db_stream_get_next_fid(stream, 1);
    // Negative ids are error codes, returned as they are. For a database error the details are
    // copied from the instance to the stream.
    if (fid < 0) {
      if (fid == QO_DB_IO_ERROR && stream->common.instance) stream->common.xerr = stream->common.instance->common.xerr;
      return int32_t(fid);
    }
    auto* shape = static_cast<COMPRESSED_FEATURE*>(values[c]);
    // The new id is also written into the caller's shape, where it can be read after the call.
    shape->fid = fid;
    const int64_t env[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
    if (int32_t rc = db_buffer_feature(stream, features, shape->data, shape->data_size, env, write); rc != 0)
      return rc;
  }
  return S_add_insert_row(stream, vya, v, indicators, values, fid);
}

// Sends the buffered features first and the attribute rows second, stopping at the first error.
// The pending mark is cleared only when both are through, and the automatic commit check comes
// last, so it finds the features and their rows together.
int32_t db_insert_flush_buffered(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, OraFeatureBuffer* features,
                                 const OraFeatureRowWriter& write) {
  if (features && features->rows > 0)
    if (int32_t rc = db_flush_feature_array(stream, features, write); rc != 0) return rc;
  if (int32_t rc = S_flush_insert_arrays(stream, vya, v); rc != 0) return rc;
  if (features) features->flush_pending = 0;
  return DB_trans_auto_commit_control(stream->common.instance) == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::ora
