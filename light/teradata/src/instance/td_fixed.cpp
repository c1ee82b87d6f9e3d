// Answers given without the DBMS: the log-file switch, the multiversioned-view test,
// identity values and the geometry type codes of the Teradata catalogue.
#include <algorithm>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "vyr/common/codepage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/names.h"

#define TD_FAMILY "dbmisc_io"

namespace vyr::teradata {

void db_access_query_set_init_flag(DB_INSTANCE* inst, int32_t flag) {
  if (!inst) return;
  inst->access_query_initialized = flag;
  TD_EXIT_VOID(inst);
}

void db_make_geocol_table_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (name) vyr::core::wcopy(name, 64, u"SYSSPATIAL.GEOMETRY_COLUMNS");
  if (inst) TD_EXIT_VOID(inst);
}

void db_make_srid_table_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (name) vyr::core::wcopy(name, 64, u"SYSSPATIAL.SPATIAL_REF_SYS");
  if (inst) TD_EXIT_VOID(inst);
}

// Geometry type codes of the catalogue: 1 point, 3 line, 5 area; 7, 9, 11 their
// multi-part forms; 0 for no kind or more than one.
void db_eflags_to_geometry_type(int32_t flags, int32_t* code) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kSimpleLine = 0x8, kArea = 0x10, kMulti = 0x40000;
  bool point = flags & kPoint, line = flags & (kLine | kSimpleLine), area = flags & kArea;
  int kinds = point + line + area;
  int multi = (flags & kMulti) ? 6 : 0;
  *code = kinds != 1 ? 0 : (point ? 1 : line ? 3 : 5) + multi;
}

void db_geometry_type_to_eflags(int32_t code, int32_t* flags) {
  *flags = 0;
  switch (code) {
    case 0: case 6: *flags = 0x40016; break;
    case 1: *flags = 0x2; break;
    case 2: case 3: *flags = 0x4; break;
    case 4: case 5: *flags = 0x10; break;
    case 7: *flags = 0x40002; break;
    case 8: case 9: *flags = 0x40004; break;
    case 10: case 11: *flags = 0x40010; break;
    default: break;
  }
}

}  // namespace vyr::teradata

#undef TD_FAMILY
#define TD_FAMILY "dbtable_io"

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR*, VYRWCHAR* table) {
  if (table) table[0] = 0;  // no view here is a multiversioned view
  return inst ? TD_EXIT(inst, 0) : 0;
}

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR*, int64_t* value) {
  if (value) *value = 1;
  return inst ? TD_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef TD_FAMILY
#define TD_FAMILY "dbsql_io"

extern "C" {

int DB_stream_get_last_aincr_id(DB_STREAM* stream, int64_t* id) {
  if (!stream || !stream->common.instance || !id) return QO_INVALID_POINTER;
  *id = stream->common.instance->last_aincr_id;
  return TD_EXIT(stream, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
