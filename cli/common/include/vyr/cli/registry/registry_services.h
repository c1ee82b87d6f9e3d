// Small services of registered tables for a CLI back-end: a registration checked against
// its table, the largest row id in use, and the column single rows are fetched by.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegistryServicePolicy {
  // database.owner.table of a registration, each part checked.
  int (*table_name)(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The columns of a table as the DBMS's catalogue describes them (malloc'd).
  int (*describe)(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                  DB_COLUMN_DEF** defs);
  // The DBMS's own checks of a registered table (not a view) after its columns passed.
  int (*verify_table)(DB_INSTANCE* inst, DB_REGINFO* reg);
  // The adds table of a registration beside its business table as `table` names it.
  std::u16string (*adds_table)(const DB_REGINFO* reg, const std::u16string& table);
  // Layer mask of shapes kept in a native type of the DBMS: such a layer has no column
  // to fetch single rows by.
  int32_t layer_native_storage;
  // A layer's and a registration's table as the catalogue look-ups take them.
  std::u16string (*layer_table)(const QO_LAYER& layer);
  std::u16string (*registered_table)(const DB_REGINFO& reg);
  // 0 when a name may stand as a column's name in a statement (null: DB_check_identifier).
  int (*check_identifier)(DB_INSTANCE* inst, const VYRWCHAR* name) = nullptr;
};

// The exports' bodies.
int db_registration_verify_table(const RegistryServicePolicy& p, DB_INSTANCE* inst, DB_REGINFO* reg);
int db_registered_table_get_max_rowid(const RegistryServicePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      int64_t* max_id);
int db_registered_table_get_row_query_column(const RegistryServicePolicy& p, DB_INSTANCE* inst,
                                             const DB_REGINFO* reg, VYRWCHAR* column);
// The row-id settings a view registered over a layer takes from the layer's table: a
// layer in a native type of the DBMS has no feature ids of the engine, so the view is
// fetched row by row through the table's row-id column when the view shows it as an
// integer. The server gives the id of the layer the view is built on (0 for none).
int db_registration_set_rowid_info(const RegistryServicePolicy& p, DB_INSTANCE* inst, DB_REGINFO* registration,
                                   int32_t base_layer_id);

}  // namespace vyr::cli
