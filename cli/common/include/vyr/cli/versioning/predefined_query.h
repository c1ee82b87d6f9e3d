// The fixed summary queries of a CLI back-end's registered table that the server
// prepares with its own values: the versions a lineage range added or deleted per row
// id, and the span of each object's history rows in a time window.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct PredefinedQueryPolicy {
  // Whether the instance reads 64-bit columns as 64-bit integers (else the state ids are
  // cast to INTEGER).
  bool (*int64_results)(DB_INSTANCE* inst);
  // The connection's current database, for a registration that names none.
  std::u16string (*current_database)(DB_INSTANCE* inst);
  // Qualified names of the lineages table, a registration's adds and deletes tables and a
  // table of the database and owner.
  std::u16string (*lineages_table)(DB_INSTANCE* inst);
  std::u16string (*adds_table)(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                               const VYRWCHAR* owner);
  std::u16string (*deletes_table)(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                                  const VYRWCHAR* owner);
  std::u16string (*table_name)(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table);
  // A registration by table name from the shared-state store (when the server gives no hook).
  int (*registration_get_by_name)(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
  // The DB2 and Informix form of the adds and deletes summaries: spaced aggregates
  // (" , CAST (MIN ( x ) AS INTEGER) NAME"), the history's subquery without padding.
  bool spaced_form = false;
};

// The DB2 and Informix policy but for their own facts (int64_results, adds_table,
// deletes_table): the spaced form over VYR.state_lineages, the delta tables in the
// registration's own database, and no registration by name without the server's hook.
PredefinedQueryPolicy db_spaced_predefined_query_policy();

// The export's body.
int db_registered_table_make_predefined_query(const PredefinedQueryPolicy& p, DB_STREAM* stream,
                                             const DB_REGINFO* registration, const DB_ARCHIVE_INFO* archive,
                                             int32_t kind, VYRWCHAR** text);

}  // namespace vyr::cli
