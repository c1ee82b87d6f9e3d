// Answers given without the DBMS: the access-query flag, the catalogue names and the
// geometry type codes of the Teradata catalogue.
#include "connection/td_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/light/light_row_edit.h"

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
void db_eflags_to_geometry_type(int32_t flags, int32_t* code) { vyr::light::db_eflags_to_geometry_type(flags, code); }

void db_geometry_type_to_eflags(int32_t code, int32_t* flags) { vyr::light::db_geometry_type_to_eflags(code, flags); }

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
