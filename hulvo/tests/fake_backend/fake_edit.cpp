// Fake exports of the stream edits. Calls are logged with the values that tests check;
// each answers its setting. Further settings: "column_types" (comma list of the types
// DB_table_get_column_defs gives by position, default 2), "layer_eflags",
// "layer_mask", "execute_fail_at" (the n-th insert or update execute fails with the
// setting "execute_fail_code", default -51), "key_column" (the unique column of
// DB_table_get_dbms_metadata), "aincr_id", "row_envelope" ("minx,miny,maxx,maxy" of
// every row of the envelope calls), "state_closed", "shape_without_layer" (1: the shape
// columns come without their layer).
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/backend/describe.h>
#include <vyr/backend/layers.h>
#include <vyr/backend/locks.h>
#include <vyr/backend/registry.h>
#include <vyr/backend/state_rows.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_edit.h>
#include <vyr/backend/stream_insert.h>
#include <vyr/backend/stream_query.h>
#include <vyr/backend/tables.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/shape.h>
#include <vyr/sm_locks.h>

#include "fake_backend.h"
#include "fake_internal.h"

using namespace fakebe;

namespace {

std::vector<int32_t> column_types() {
  std::vector<int32_t> v;
  std::stringstream in(text("column_types", ""));
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(std::atoi(item.c_str()));
  return v;
}

// The n-th execute of a row fails when "execute_fail_at" says so.
int execute_answer(const char* fn) {
  int64_t n = num("execute_count", 0) + 1;
  fake_be_set_int("execute_count", n);
  if (n == num("execute_fail_at", 0)) return static_cast<int>(num("execute_fail_code", QO_DB_IO_ERROR));
  return result(fn);
}

// The row's values as the tests read them: numbers, shapes by their envelope, long
// values by their length.
std::string row_text(const int16_t* ind, void* const* values) {
  std::vector<int32_t> types = column_types();
  std::string s;
  for (size_t i = 0; i < types.size(); ++i) {
    s += " ";
    if (!ind || ind[i] != DB_IND_VALUE || !values[i]) {
      s += "null";
      continue;
    }
    switch (types[i]) {
      case DB_CT_INTEGER: s += std::to_string(*static_cast<const int32_t*>(values[i])); break;
      case DB_CT_INT64: s += std::to_string(*static_cast<const int64_t*>(values[i])); break;
      case DB_CT_SHAPE: {
        auto* f = static_cast<const COMPRESSED_FEATURE*>(values[i]);
        s += "shape(" + std::to_string(f->minx) + "," + std::to_string(f->miny) + ")";
        break;
      }
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      case DB_CT_NCLOB: {
        auto* b = static_cast<const DB_BLOB_VALUE*>(values[i]);
        s += "long(" + std::to_string(b->length) + ")";
        break;
      }
      case DB_CT_XML: {
        auto* b = static_cast<const DB_BLOB_VALUE*>(values[i]);
        s += "xml(" + std::string(reinterpret_cast<const char*>(b->data), size_t(b->length)) + ")";
        break;
      }
      case DB_CT_STRING:
      case DB_CT_NSTRING: s += vyr::core::narrow(static_cast<const VYRWCHAR*>(values[i])); break;
      default: s += "?";
    }
  }
  return s;
}

void row_envelope(int64_t env[4]) {
  std::stringstream in(text("row_envelope", "0,0,10,10"));
  std::string item;
  for (int k = 0; k < 4 && std::getline(in, item, ','); ++k) env[k] = std::atoll(item.c_str());
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_trans_defwr_start(DB_INSTANCE* inst) { return inst_answer("DB_trans_defwr_start", inst); }
VYR_EXPORT int DB_trans_auto_commit_control(DB_INSTANCE* inst) {
  return inst_answer("DB_trans_auto_commit_control", inst);
}

// Definitions by position of "column_types"; a shape column gets the fake's one layer.
VYR_EXPORT int DB_table_get_column_defs(DB_INSTANCE*, DB_STREAM*, const VYRWCHAR* table, const DB_REGINFO* reg,
                                        int16_t count, const VYRWCHAR* const* columns, DB_COLUMN_DEF** defs,
                                        QO_LAYER*** layers) {
  record("DB_table_get_column_defs " + vyr::core::narrow(table) + " " + std::to_string(count) + (reg ? " reg" : " plain"));
  if (int rc = result("DB_table_get_column_defs")) return rc;
  std::vector<int32_t> types = column_types();
  *defs = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(count) + 1, sizeof(DB_COLUMN_DEF)));
  *layers = static_cast<QO_LAYER**>(std::calloc(size_t(count) + 1, sizeof(QO_LAYER*)));
  static thread_local QO_LAYER layer;
  struct Ref {
    KxCoordRef* ref = nullptr;
    Ref() {
      KxCoordRefCreate(&ref);
      KxCoordRefSetOriginsUnits(ref, -1000, -1000, 100, 0, 1, 0, 1);
    }
    ~Ref() { KxCoordRefFree(ref); }
  };
  static thread_local Ref holder;
  std::memset(&layer, 0, sizeof layer);
  layer.layer_id = static_cast<int32_t>(num("layer_id", 1));
  layer.eflags = static_cast<int32_t>(num("layer_eflags", 0));
  layer.layer_mask = static_cast<int32_t>(num("layer_mask", 0));
  layer.coordref = holder.ref;
  for (int16_t i = 0; i < count; ++i) {
    DB_COLUMN_DEF& d = (*defs)[i];
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, columns[i]);
    d.type = size_t(i) < types.size() ? types[size_t(i)] : DB_CT_INTEGER;
    d.size = d.type == DB_CT_INTEGER ? 4 : d.type == DB_CT_INT64 ? 8 : (d.type == DB_CT_STRING || d.type == DB_CT_NSTRING) ? 40 : 0;
    d.nullable = 1;
    if (d.type == DB_CT_SHAPE && num("shape_without_layer", 0) == 0) (*layers)[i] = &layer;
  }
  return 0;
}

VYR_EXPORT int DB_stream_init_insert_table(DB_STREAM*, const VYRWCHAR* table, const DB_REGINFO* reg, int64_t state_id,
                                           int16_t count, const VYRWCHAR* const* columns, DB_INSERT_ID_CALLBACK) {
  std::string names;
  for (int16_t i = 0; i < count; ++i) names += " " + vyr::core::narrow(columns[i]);
  record("DB_stream_init_insert_table " + vyr::core::narrow(table) + " reg=" + std::to_string(reg ? reg->registration_id : 0) +
         " state=" + std::to_string(state_id) + names);
  return result("DB_stream_init_insert_table");
}
VYR_EXPORT int DB_stream_init_insert_noreg_table(DB_STREAM*, const VYRWCHAR* table, int16_t count,
                                                 const VYRWCHAR* const*) {
  record("DB_stream_init_insert_noreg_table " + vyr::core::narrow(table) + " " + std::to_string(count));
  return result("DB_stream_init_insert_noreg_table");
}
VYR_EXPORT int DB_stream_init_array_insert(DB_STREAM*, int16_t count, const DB_COLUMN_DEF*, int32_t buffered) {
  record("DB_stream_init_array_insert " + std::to_string(count) + " " + std::to_string(buffered));
  return result("DB_stream_init_array_insert");
}
VYR_EXPORT int DB_stream_execute_insert_table(DB_STREAM*, const int16_t* ind, void* const* values, int32_t buffered,
                                              int32_t log) {
  record("DB_stream_execute_insert_table b=" + std::to_string(buffered) + " log=" + std::to_string(log) +
         row_text(ind, values));
  return execute_answer("DB_stream_execute_insert_table");
}

VYR_EXPORT int DB_stream_init_set_row(DB_STREAM*, const DB_REGINFO* reg, int64_t row_id, int16_t count,
                                      VYRWCHAR** columns, int32_t*) {
  // Row id -1: the last name becomes the row-id column.
  if (row_id == -1 && count > 0 && reg) vyr::core::wcopy(columns[count - 1], DB_REGINFO_NAME_LEN, reg->rowid_column);
  record("DB_stream_init_set_row " + std::to_string(row_id) + " " + std::to_string(count) +
         (count > 0 ? " " + vyr::core::narrow(columns[count - 1]) : ""));
  return result("DB_stream_init_set_row");
}
VYR_EXPORT int DB_stream_init_set_noreg_row(DB_STREAM*, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns) {
  record("DB_stream_init_set_noreg_row " + vyr::core::narrow(table) + " " + std::to_string(count) +
         (count > 0 ? " " + vyr::core::narrow(columns[count - 1]) : ""));
  return result("DB_stream_init_set_noreg_row");
}
VYR_EXPORT int DB_stream_init_update_table(DB_STREAM*, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                                           const VYRWCHAR* const*, VYRWCHAR* where) {
  record("DB_stream_init_update_table " + vyr::core::narrow(table) + " reg=" + std::to_string(reg ? reg->registration_id : 0) + " " +
         std::to_string(count) + " [" + vyr::core::narrow(where) + "]");
  std::free(where);  // the back-end's to free
  return result("DB_stream_init_update_table");
}
VYR_EXPORT int DB_row_lock_set_reginfo(DB_STREAM*, const DB_REGINFO*) { return answer("DB_row_lock_set_reginfo"); }
VYR_EXPORT int DB_stream_init_update_buffer(DB_STREAM*, int16_t count, const DB_COLUMN_DEF*) {
  record("DB_stream_init_update_buffer " + std::to_string(count));
  return result("DB_stream_init_update_buffer");
}
VYR_EXPORT int DB_stream_execute_update_row(DB_STREAM*, const int16_t* ind, void** values, int32_t has_rowid,
                                            VYRWCHAR* column, int32_t) {
  record("DB_stream_execute_update_row " + std::to_string(has_rowid) + " " + vyr::core::narrow(column) + row_text(ind, values));
  return execute_answer("DB_stream_execute_update_row");
}
VYR_EXPORT int DB_stream_set_noreg_dml_mode(DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  record("DB_stream_set_noreg_dml_mode " + vyr::core::narrow(table) + " " + vyr::core::narrow(column) + " " + std::to_string(mode));
  return result("DB_stream_set_noreg_dml_mode");
}
VYR_EXPORT int DB_stream_set_noreg_insert_mode(DB_STREAM*, int32_t mode) {
  record("DB_stream_set_noreg_insert_mode " + std::to_string(mode));
  return result("DB_stream_set_noreg_insert_mode");
}
VYR_EXPORT int DB_stream_set_operation_mode(DB_STREAM*, int32_t mode) {
  record("DB_stream_set_operation_mode " + std::to_string(mode));
  return result("DB_stream_set_operation_mode");
}
VYR_EXPORT int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  // "rowid_column" names it; else the registration's, else objectid.
  if (!text("rowid_column").empty())
    set_wide(column, DB_REGINFO_NAME_LEN, text("rowid_column"));
  else
    vyr::core::wcopy(column, DB_REGINFO_NAME_LEN, reg && reg->rowid_column[0] ? reg->rowid_column : u"objectid");
  return inst_answer("DB_registered_table_get_row_query_column", inst);
}

VYR_EXPORT int DB_stream_delete_row(DB_STREAM*, const DB_REGINFO* reg, int64_t row_id) {
  record("DB_stream_delete_row " + std::to_string(reg ? reg->registration_id : 0) + " " + std::to_string(row_id));
  return result("DB_stream_delete_row");
}
VYR_EXPORT int DB_stream_delete_where(DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* where) {
  record("DB_stream_delete_where " + vyr::core::narrow(table) + " [" + vyr::core::narrow(where) + "]");
  return result("DB_stream_delete_where");
}
VYR_EXPORT int DB_stream_delete_by_ids(DB_STREAM*, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  std::string s = "DB_stream_delete_by_ids " + std::to_string(reg ? reg->registration_id : 0) + " " +
                  std::to_string(count);
  for (int32_t i = 0; i < count && i < 5; ++i) s += " " + std::to_string(ids[i]);
  record(s);
  return result("DB_stream_delete_by_ids");
}
VYR_EXPORT int DB_stream_delete_state_by_ids(DB_STREAM*, const DB_REGINFO* reg, const int64_t* ids, int32_t count,
                                             const DB_STATE_SELECT* ss) {
  std::string s = "DB_stream_delete_state_by_ids " + std::to_string(reg ? reg->registration_id : 0) + " state=" +
                  std::to_string(ss ? ss->state_id : 0) + " lineage=" + std::to_string(ss ? ss->lineage_name : 0);
  for (int32_t i = 0; i < count && i < 5; ++i) s += " " + std::to_string(ids[i]);
  record(s);
  return result("DB_stream_delete_state_by_ids");
}
VYR_EXPORT int DB_stream_delete_state_where(DB_STREAM*, const DB_REGINFO* reg, const VYRWCHAR* where,
                                            const DB_STATE_SELECT* ss) {
  record("DB_stream_delete_state_where " + std::to_string(reg ? reg->registration_id : 0) + " state=" +
         std::to_string(ss ? ss->state_id : 0) + " [" + vyr::core::narrow(where) + "]");
  return result("DB_stream_delete_state_where");
}
VYR_EXPORT void DB_stream_set_parameter_info(DB_STREAM*, int16_t count, DB_INPUT_DESC* defs, void*) {
  std::string s = "DB_stream_set_parameter_info " + std::to_string(count);
  for (int16_t i = 0; defs && i < count; ++i) s += " " + std::to_string(defs[i].type);
  record(s);
}
// The parameter values of the last execute as the stream holds them are not visible
// here; the row's values are.
VYR_EXPORT int DB_stream_execute_update_table(DB_STREAM*, const int16_t* ind, void** values, int32_t) {
  record("DB_stream_execute_update_table" + row_text(ind, values));
  return execute_answer("DB_stream_execute_update_table");
}
VYR_EXPORT int DB_envelope_get_update(DB_STREAM*, const int16_t*, void* const*, int64_t envelope[4], int32_t* layer_id) {
  record("DB_envelope_get_update");
  row_envelope(envelope);
  *layer_id = static_cast<int32_t>(num("layer_id", 1));
  return result("DB_envelope_get_update");
}
VYR_EXPORT int DB_stream_execute_delete_table(DB_STREAM*, const DB_REGINFO* reg) {
  record("DB_stream_execute_delete_table " + std::to_string(reg ? reg->registration_id : 0));
  return result("DB_stream_execute_delete_table");
}
VYR_EXPORT int DB_stream_execute_delete_state(DB_STREAM*, const DB_REGINFO* reg, const DB_STATE_SELECT* ss) {
  record("DB_stream_execute_delete_state " + std::to_string(reg ? reg->registration_id : 0) + " state=" +
         std::to_string(ss ? ss->state_id : 0));
  return result("DB_stream_execute_delete_state");
}
VYR_EXPORT int DB_stream_update_state_init(DB_STREAM*, const DB_REGINFO* reg, int16_t count, const DB_COLUMN_DEF*,
                                           const VYRWCHAR* where) {
  record("DB_stream_update_state_init " + std::to_string(reg ? reg->registration_id : 0) + " " + std::to_string(count) +
         " [" + vyr::core::narrow(where) + "]");
  return result("DB_stream_update_state_init");
}
VYR_EXPORT int DB_stream_execute_update_state(DB_STREAM*, const DB_REGINFO* reg, const DB_STATE_SELECT* ss,
                                              const int16_t* ind, void** values, int32_t) {
  record("DB_stream_execute_update_state " + std::to_string(reg ? reg->registration_id : 0) + " state=" +
         std::to_string(ss ? ss->state_id : 0) + " lineage=" + std::to_string(ss ? ss->lineage_name : 0) +
         row_text(ind, values));
  return execute_answer("DB_stream_execute_update_state");
}
VYR_EXPORT int DB_stream_init_delete_table(DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* where) {
  record("DB_stream_init_delete_table " + vyr::core::narrow(table) + " [" + vyr::core::narrow(where) + "]");
  return result("DB_stream_init_delete_table");
}

VYR_EXPORT int DB_row_lock_conflict_by_query(DB_STREAM*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return answer("DB_row_lock_conflict_by_query");
}
VYR_EXPORT int DB_row_lock_conflict_by_ids(DB_STREAM*, int32_t count, const int64_t*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  record("DB_row_lock_conflict_by_ids " + std::to_string(count));
  return result("DB_row_lock_conflict_by_ids");
}
VYR_EXPORT int DB_row_lock_flush(DB_STREAM*) { return answer("DB_row_lock_flush"); }

VYR_EXPORT int DB_envelope_get_delete_by_id(DB_STREAM*, const DB_REGINFO*, int64_t row_id, int64_t envelope[4],
                                            int32_t* layer_id) {
  record("DB_envelope_get_delete_by_id " + std::to_string(row_id));
  row_envelope(envelope);
  *layer_id = static_cast<int32_t>(num("layer_id", 1));
  return result("DB_envelope_get_delete_by_id");
}
VYR_EXPORT int DB_envelope_get_rows_update(DB_STREAM*, int32_t, double envelope[4], int32_t, const int64_t* const* row_id,
                                           const VYRWCHAR* column, int32_t* layer_id) {
  record("DB_envelope_get_rows_update " + std::to_string(**row_id) + " " + vyr::core::narrow(column));
  int64_t e[4];
  row_envelope(e);
  for (int k = 0; k < 4; ++k) envelope[k] = double(e[k]);
  *layer_id = static_cast<int32_t>(num("layer_id", 1));
  return result("DB_envelope_get_rows_update");
}
// The stored rows' layer envelope in system units as the test layer keeps them (plane x
// is system 100000 + 100 x), widened by the row's shape; an empty one gives the shape's.
VYR_EXPORT int DB_envelope_readjust(DB_STREAM*, const int16_t* indicators, void* const* values,
                                    const double layer_envelope[4], int64_t envelope[4]) {
  record("DB_envelope_readjust " + std::to_string(int64_t(layer_envelope[0])) + " " +
         std::to_string(int64_t(layer_envelope[1])) + " " + std::to_string(int64_t(layer_envelope[2])) + " " +
         std::to_string(int64_t(layer_envelope[3])));
  bool set = false;
  if (layer_envelope[0] <= layer_envelope[2] && layer_envelope[1] <= layer_envelope[3]) {
    for (int k = 0; k < 4; ++k) envelope[k] = 100000 + int64_t(layer_envelope[k] * 100);
    set = true;
  }
  const std::vector<int32_t> types = column_types();
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i] != DB_CT_SHAPE || indicators[i] != DB_IND_VALUE || !values[i]) continue;
    const auto* f = static_cast<const COMPRESSED_FEATURE*>(values[i]);
    if (f->numofpts <= 0) continue;
    const int64_t e[4] = {f->minx, f->miny, f->maxx, f->maxy};
    for (int k = 0; k < 2; ++k) envelope[k] = set && envelope[k] < e[k] ? envelope[k] : e[k];
    for (int k = 2; k < 4; ++k) envelope[k] = set && envelope[k] > e[k] ? envelope[k] : e[k];
    set = true;
  }
  return result("DB_envelope_readjust");
}
VYR_EXPORT int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER*, const DB_QUERYINFO* q,
                                           const DB_STATE_SELECT*, int32_t, double envelope[4], double* zmin,
                                           double* zmax) {
  record("DB_layer_calculate_envelope [" + vyr::core::narrow(q ? q->where : nullptr) + "]");
  // "row_envelope" sets x and y; without it the extent is 1,2 - 3,4 with z from 5 to 6.
  if (num("row_envelope_empty", 0) == 0 && !text("row_envelope").empty()) {
    int64_t e[4];
    row_envelope(e);
    for (int k = 0; k < 4; ++k) envelope[k] = double(e[k]);
  } else if (num("row_envelope_empty", 0) == 0) {
    envelope[0] = 1, envelope[1] = 2, envelope[2] = 3, envelope[3] = 4;
    if (zmin) *zmin = 5;
    if (zmax) *zmax = 6;
  }
  return inst_answer("DB_layer_calculate_envelope", inst);
}

VYR_EXPORT int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_STATE_INFO* state) {
  record("DB_registered_table_mark_modified " + std::to_string(reg ? reg->registration_id : 0) + " " +
         std::to_string(state ? state->state_id : 0));
  int rc = result("DB_registered_table_mark_modified");
  fail_xerr(inst, rc);
  return rc;
}

VYR_EXPORT int DB_stream_get_last_aincr_id(DB_STREAM*, int64_t* id) {
  *id = num("aincr_id", 0);
  return answer("DB_stream_get_last_aincr_id");
}


}  // extern "C"
