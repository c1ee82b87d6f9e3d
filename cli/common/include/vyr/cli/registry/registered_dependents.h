// The companion tables that exist beside a registered table, for a CLI back-end: a
// layer's feature and grid-index tables (or its geometry side table), the row-id table,
// the adds and deletes tables, a raster column's four tables and the XML columns'
// document and index tables; the DBMS's catalogue says which exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS: the companions' names, the existence probe and the layer masks.
struct DependentTablePolicy {
  // Whether a (qualified) table exists; a missing one answers 0 with *exists false.
  int (*table_exists)(DB_INSTANCE* inst, const std::u16string& table, bool* exists);
  std::u16string (*feature_table)(const QO_LAYER* layer);
  std::u16string (*spix_table)(const QO_LAYER* layer);
  std::u16string (*geometry_table)(const QO_LAYER* layer);
  std::u16string (*ids_table)(const DB_REGINFO* reg);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  std::u16string (*deletes_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  // The business table as the raster-column look-up takes it.
  std::u16string (*business_table)(const DB_REGINFO* reg);
  // A raster column's raster, band, auxiliary and block tables, in that order.
  std::vector<std::u16string> (*raster_tables)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
  std::u16string (*xmlcolumns_table)(DB_INSTANCE* inst);
  std::u16string (*xml_doc_table)(int32_t column_id, const DB_REGINFO* reg);
  std::u16string (*xml_idx_table)(int32_t column_id, const DB_REGINFO* reg);
  // Layer masks: shapes in a native type (no feature tables), CAD data, CAD data in the
  // business row (no geometry side table).
  int32_t layer_native_storage;
  int32_t layer_cad;
  int32_t layer_geometry_attributes;
  // Whether the XML columns' tables are listed (read from the XML columns' table).
  bool lists_xml_tables = true;
};

// The probe every CLI build takes: a statement over the table prepares only when the
// table exists (it is not run, and its failure leaves the instance's error as it was).
int db_dependent_table_prepares(DB_INSTANCE* inst, const std::u16string& table, bool* exists);

// The export's body: the table parts of the existing companions, malloc'd.
int db_registration_get_dependent_tables(const DependentTablePolicy& p, DB_INSTANCE* inst,
                                         const DB_REGINFO* registration, const VYRWCHAR* table, VYRWCHAR*** names,
                                         int32_t* count);

}  // namespace vyr::cli
