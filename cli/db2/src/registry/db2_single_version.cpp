// A multiversioned table made single-versioned: the business table gets the view of one
// lineage up to a state (the rows the lineage deleted go, the adds rows it still sees
// come in) as one unit of work: committed at its end outside a user transaction, under a
// savepoint inside one (the user's commit deciding); a failure undoes both statements so
// that no half of it stays. Also which column identifies a row of a registered table.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_delta_rows.h"
#include "stream/db2_lineage_texts.h"
#include "tables/db2_metadata_calls.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/registry/row_query_column.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2::single_version {
namespace {

using vyr::cli::db_sql_group;
using vyr::cli::SqlPiece;
using Text = std::u16string;

// The adds table's columns but VYR_STATE_ID, in its order: "c1 , c2 , c3 ".
int adds_columns(DB_INSTANCE* inst, const Db2DeltaNames& n, const DB_REGINFO& reg, Text* out) {
  std::vector<Text> names;
  if (int rc = db_delta_column_names(inst, n.adds, reg, &names)) return rc;
  Text list;
  for (const Text& name : names)
    if (name != kStateIdColumn && !vyr::core::wequal_nocase(name, u"vyr_state_id")) list += name + u" , ";
  if (list.size() >= 2) list.resize(list.size() - 2);
  *out = list;
  return 0;
}

int run(DB_INSTANCE* inst, Db2SqlText& t) {
  return db_delta_result(db_execute_ddlsql(inst, vyr::core::wstr(t.s.text), true, kDb2KeepOpen));
}

}  // namespace
}  // namespace vyr::db2::single_version

namespace sv = vyr::db2::single_version;

extern "C" {

int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t state_id,
                                            int64_t lineage_name) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const vyr::cli::SqlPiece upper(state_id), name(lineage_name);
    const std::u16string rowid = db_delimited_identifier(n.rowid);
    if (rowid.empty()) return QO_INVALID_PARAM_VALUE;
    Db2SqlText del;
    int rc = sv::db_sql_group(&del.s, {" DELETE FROM ", n.business, " b "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" WHERE b.", rowid});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" IN ( SELECT d.vyr_deletes_row_id "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" FROM ", n.deletes, " d "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" WHERE deleted_at IN "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" ( SELECT l.lineage_id FROM VYR.state_lineages l "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" WHERE l.lineage_name = "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {name});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" AND l.lineage_id <= "});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {upper});
    if (rc == 0) rc = sv::db_sql_group(&del.s, {" )) "});
    if (rc != 0) return rc;
    Db2WriteUnit unit(inst);
    if ((rc = unit.begin()) != 0) return rc;
    if ((rc = sv::run(inst, del)) != 0) return unit.end(rc);
    std::u16string columns;
    if ((rc = sv::adds_columns(inst, n, *reg, &columns)) != 0) return unit.end(rc);
    Db2SqlText ins;
    rc = sv::db_sql_group(&ins.s, {" INSERT INTO ", n.business, " ( SELECT "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {columns});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" FROM ", n.adds, " a "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" WHERE a.VYR_State_ID IN ( SELECT Lineage_ID FROM "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" VYR.State_Lineages WHERE Lineage_name = ", name});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" AND Lineage_id <= ", upper, " ) AND "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" ( a.", rowid, " , a.vyr_state_id ) NOT IN ( SELECT d.vyr_deletes_row_id "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {" , d.vyr_state_id FROM ", n.deletes, " d "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {"WHERE d.", "DELETED_AT", " IN "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {"(SELECT lineage_id "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {"FROM ", kAdminSchema, ".state_lineages "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {"WHERE lineage_name = ", name, " AND "});
    if (rc == 0) rc = sv::db_sql_group(&ins.s, {"lineage_id <= ", upper, "))) "});
    if (rc == 0) rc = sv::run(inst, ins);
    return unit.end(rc);
  });
}

// The column that identifies a row: the engine's or a registered integer row-id column,
// a layer's row-id column, else the raster column; -186 for none of them.
int DB_registered_table_get_row_query_column(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* column) {
  return inst ? vyr::cli::db_registered_table_row_query_column(inst, inst->current_user, reg, column)
              : QO_INVALID_POINTER;
}

// DB2 keeps nothing of the row-id kind beside the registration.
int DB_registration_set_rowid_info(DB_INSTANCE*, DB_REGINFO*, int32_t) { return 0; }

}  // extern "C"
