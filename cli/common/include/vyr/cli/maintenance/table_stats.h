// The optimiser statistics of the system tables, then of every registered table with its
// side tables (feature and grid-index tables, raster band and block tables, XML document
// and index tables, adds and deletes tables), for a CLI back-end. Tables that are gone
// are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct TableStatsPolicy {
  // 0 when the user may update statistics, else the refusal.
  int (*may_update)(DB_INSTANCE* inst);
  // The statement updating one table's statistics: the head, the table, then the
  // caller's options as the DBMS takes them after a table ("" for none).
  const char16_t* statement_head;
  std::u16string (*options_text)(const VYRWCHAR* options);
  // A statement without a result on the primary connection, left uncommitted.
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  int (*commit)(DB_INSTANCE* inst);
  // The engine's system tables, qualified.
  std::vector<std::u16string> (*system_tables)(DB_INSTANCE* inst);
  // A registration's companions: its business table, a layer's feature and grid-index
  // tables, a raster column's band and block tables, an XML column's document and index
  // tables, the adds and deletes tables.
  std::u16string (*business_table)(const DB_REGINFO& reg);
  std::u16string (*feature_table)(const QO_LAYER* layer);
  std::u16string (*spix_table)(const QO_LAYER* layer);
  std::vector<std::u16string> (*raster_tables)(const DB_REGINFO& reg, int32_t rastercolumn_id);
  // The ids of the registration's XML columns; -4 counts as none.
  int (*xml_column_ids)(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<int32_t>* ids);
  std::u16string (*xml_doc_table)(int32_t column_id, const DB_REGINFO& reg);
  std::u16string (*xml_idx_table)(int32_t column_id, const DB_REGINFO& reg);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO& reg);
  std::u16string (*deletes_table)(DB_INSTANCE* inst, const DB_REGINFO& reg);
};

// The export's body.
int db_update_table_stats(const TableStatsPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* options);

}  // namespace vyr::cli
