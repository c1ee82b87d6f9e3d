// Table DDL other than creation: attribute indexes (a failed set undoes what this call
// made), the spatial index of a geometry column, grants and revokes, and the
// maintenance of views and tables. Every name written into a statement passes the
// name rule first; statements run in the connection's current transaction mode.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "catalog/td_privileges.h"
#include "stream/td_stream.h"
#include "tables/td_table.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/light_indexes.h"
#include "vyr/light/odbc/light_table_ddl.h"
#include "vyr/light/light_probe.h"

#define TD_FAMILY "dbtable_io"

namespace vyr::teradata {

namespace table_ddl {

// The DBMS's answer to re-collecting statistics of a table that has none defined (its
// driver reports native errors negated).
constexpr int32_t kNoStatisticsDefined = -3624;

int run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql.c_str(), 0); }

// True for 14.00 up to 14.09 and false for 14.10, 15.00 or 13.99, since the major version must be
// exactly 14. The spatial index exports below test it ahead of any statement and answer 0, so on a
// gated server the call succeeds without touching the table.
bool spatial_index_gated(const DB_INSTANCE* inst) { return inst->dbms_major == 14 && inst->dbms_minor < 10; }

// Per thread: the generated names draw on no process-wide state.
int32_t name_number() {
  // Seeded once per thread, at that thread's first call; later calls continue the same sequence.
  thread_local std::minstd_rand draw(static_cast<uint32_t>(std::time(nullptr)));
  // The remainder keeps the number within 0 to 9999, so it adds one to four digits to a name,
  // without leading zeros.
  return int32_t(draw() % 10000);
}

// The SRIDs' catalogue rows of a table: its shape columns, found by describing it.
int shape_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<std::u16string>* out) {
  // Both outputs start at zero and null, because the free below also runs when the describe call
  // fails.
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = db_table_describe_from_dbms(inst, table, &count, &defs);
  // The count and the array are read only after a successful describe. Each name is copied into a
  // string of its own, so the list stays valid once the array is freed and, later, once the table
  // is dropped.
  for (int16_t i = 0; rc == 0 && i < count; ++i)
    if (defs[i].type == DB_CT_SHAPE) out->push_back(defs[i].name);
  std::free(defs);
  return rc;
}

}  // namespace table_ddl

// Joins the parts with underscores: EDITOR, ROADS, SHAPE and a draw of 42 give
// EDITOR_ROADS_SHAPE_42_SIDX. The caller passes parts that were already split, so the owner is
// filled in even when the table was named without one.
void S_make_noreg_native_sidx_name(const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                                   std::u16string* name) {
  std::string suffix = std::to_string(table_ddl::name_number()) + "_SIDX";
  std::u16string table_part = table;
  const size_t total = std::char_traits<char16_t>::length(owner) + table_part.size() +
                       std::char_traits<char16_t>::length(column) + suffix.size() + 4;
  // The table part alone gives way when the name gets long. Owner 7, table 110, column 5 and the
  // suffix 1234_SIDX make 7+110+5+9+4 = 135, so the table is cut to 32 and the name ends at 56
  // characters. With a table of 100 the sum is 125 and nothing is cut.
  if (total >= 128 && table_part.size() > 32) table_part.resize(32);
  *name = std::u16string(owner) + u"_" + table_part + u"_" + column + u"_" + std::u16string(suffix.begin(), suffix.end());
}

// Runs two statements, the index and then the statistics of its column, and returns the first code
// that is not 0. A null or empty index name asks for a generated one, which is how the rebuild
// export can hand over whatever name its lookup filled in.
int S_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                 const VYRWCHAR* index) {
  if (int rc = light_check_sql_names({table, column})) return rc;
  std::u16string name;
  if (index && index[0]) {
    // A name chosen by the caller goes into the statement text as it stands, so it needs the same
    // check as the table and the column.
    if (int rc = light_check_sql_name(index)) return rc;
    name = index;
  } else {
    VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, tab[TD_TABLE_LEN + 1] = {}, col[TD_COLUMN_LEN + 1] = {};
    std::u16string full = std::u16string(table) + u"." + column;
    // Splitting the joined text supplies the defaults for the generated name: for the user SCOTT,
    // tab and col come back as SCOTT, TAB and COL. The statements below still use the caller's own
    // spelling of table and column.
    if (int rc = db_parse_column_name(inst, full.c_str(), inst->current_user, nullptr, owner, tab, col)) return rc;
    S_make_noreg_native_sidx_name(owner, tab, col, &name);
  }
  if (int rc = table_ddl::run(inst, u" CREATE INDEX " + name + u"(" + column + u") ON " + table + u" ")) return rc;
  return table_ddl::run(inst, u" COLLECT STATISTICS COLUMN(" + std::u16string(column) + u") ON " + table + u" ");
}

int S_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* index) {
  return vyr::light::db_find_spatial_index(inst, table, column, index);
}

int S_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  return vyr::light::db_drop_spatial_indexes(inst, table, column);
}

// Catalogue rows of a table's shape columns removed through the DBMS's own procedure.
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const std::vector<std::u16string>& columns) {
  for (const std::u16string& column : columns) {
    // Each buffer is zeroed and one element longer than its copy limit, so a name of full length
    // still ends in a terminator.
    VYRWCHAR o[TD_OWNER_LEN + 1] = {}, t[TD_TABLE_LEN + 1] = {}, c[TD_COLUMN_LEN + 1] = {}, message[1025] = {};
    MUB_wstrncpy(o, owner, TD_OWNER_LEN);
    MUB_wstrncpy(t, table, TD_TABLE_LEN);
    MUB_wstrncpy(c, column.c_str(), TD_COLUMN_LEN);
    // The procedure's message comes back in its last parameter.
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32},
                                               {DB_CT_NSTRING, 160},
                                               {DB_CT_NSTRING, 32},
                                               {DB_CT_NSTRING, 1024, vyr::common::ParamDirection::kOutput}};
    vyr::odbc::CliCursor cursor;
    // The first argument is a literal, so the marker numbers start at the second: 1 is the owner,
    // 2 the table, 3 the column and 4 the output message.
    int rc = cursor.prepareCall(inst, nullptr, u"CALL SYSSPATIAL.DropGeometryColumn ('',?,?,?,?) ", params, false);
    if (rc == 0) rc = cursor.setWString(1, 0, o);
    if (rc == 0) rc = cursor.setWString(2, 0, t);
    if (rc == 0) rc = cursor.setWString(3, 0, c);
    if (rc == 0) rc = cursor.execute();
    // A call that touched no row is turned into an error code here. The message is then not
    // fetched, the instance's error is set below, and the loop ends before the next column.
    if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_MORE_ROWS;
    int message_ind = 0;
    if (rc == 0) rc = cursor.getParamWString(4, &message_ind, message, std::size(message));
    if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
    if (rc != 0) return rc;
  }
  return 0;
}

// The catalogue rows of a renamed table follow it, its new owner included.
int S_table_update_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  VYRWCHAR old_owner[TD_OWNER_LEN + 1] = {}, old_table[TD_TABLE_LEN + 1] = {};
  VYRWCHAR new_owner[TD_OWNER_LEN + 1] = {}, new_table[TD_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, old_name, inst->current_user, nullptr, old_owner, old_table)) return rc;
  if (int rc = db_parse_table_name(inst, new_name, inst->current_user, nullptr, new_owner, new_table)) return rc;
  VYRWCHAR catalogue[64] = {};
  // The catalogue's name comes from the build and not from the caller, so it is joined into the
  // text while the four names are bound as values.
  db_make_geocol_table_name(inst, catalogue);
  std::u16string sql = u" UPDATE ";
  sql += catalogue;
  sql += u"  SET f_table_schema = ?,  f_table_name = ?  WHERE f_table_schema = ?  AND f_table_name = ? ";
  // The order of the values must follow the markers: the new owner and table fill the SET part,
  // the old ones the WHERE part. Swapping the pairs would look for rows under the new name.
  int rc = light_run_with_texts(inst, sql, {{new_owner, 32}, {new_table, 160}, {old_owner, 32}, {old_table, 160}});
  if (rc == QO_NO_MORE_ROWS) rc = 0;  // a table without shape columns has no rows there
  return rc;
}

int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  return light_table_grant_access(inst, table, mask, with_grant_option, grantee);
}

int db_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  return light_table_revoke_access(inst, table, mask, grantee);
}

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* /*keyword*/, int32_t kind) {
  // The exports that run DDL share this frame. A null instance gets the bare code, as there is no
  // error record to write to; then the record is cleared so that an error from an earlier call
  // can't be taken for this one's; results then leave through TD_EXIT.
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, light_table_create_index(inst, table, index, columns, unique, kind));
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* /*keyword*/, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, light_table_create_indexes(inst, table, count, indexes, kind));
}

int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table, index})) return TD_EXIT(inst, rc);
  return TD_EXIT(inst, table_ddl::run(inst, u"DROP INDEX " + std::u16string(index) + u" ON " + table));
}

int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (table_ddl::spatial_index_gated(inst)) return TD_EXIT(inst, 0);
  return TD_EXIT(inst, S_table_create_spatial_index(inst, table, column, nullptr));
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The gate comes before any look at the names, so a gated server answers 0 whatever names were
  // given.
  if (table_ddl::spatial_index_gated(inst)) return TD_EXIT(inst, 0);
  // Without an info record the index gets a generated name, exactly as in the plain create call.
  int rc = S_table_create_spatial_index(inst, table, column, info ? info->index_name : nullptr);
  // An index that already exists counts as success here, while DB_table_create_spatial_index
  // passes that code on to its caller.
  return TD_EXIT(inst, rc == QO_INDEX_EXISTS ? 0 : rc);
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (table_ddl::spatial_index_gated(inst)) return TD_EXIT(inst, 0);
  if (int rc = light_check_sql_names({table, column})) return TD_EXIT(inst, rc);
  return TD_EXIT(inst, S_table_drop_spatial_index(inst, table, column));
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (table_ddl::spatial_index_gated(inst)) return TD_EXIT(inst, 0);
  if (int rc = light_check_sql_names({table, column})) return TD_EXIT(inst, rc);
  std::u16string index;
  // The name has to be read before the drop, since afterwards no index is left to look it up from.
  // The new index then takes the old name; an empty result would lead to a generated one.
  int rc = S_find_spatial_index(inst, table, column, &index);
  if (rc == 0) rc = S_table_drop_spatial_index(inst, table, column);
  if (rc == 0) rc = S_table_create_spatial_index(inst, table, column, index.c_str());
  return TD_EXIT(inst, rc);
}

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Emptied ahead of the gate, so a gated server returns 0 with an empty record instead of
  // whatever the caller left in it.
  vyr::light::db_spatial_index_info_empty(info);
  if (table_ddl::spatial_index_gated(inst)) return TD_EXIT(inst, 0);
  if (!table || !column) return TD_EXIT(inst, QO_INVALID_POINTER);
  std::u16string index;
  int rc = S_find_spatial_index(inst, table, column, &index);
  if (rc == 0) MUB_wstrncpy(info->index_name, index.c_str(), DB_SPATIAL_INDEX_NAME_LEN - 1);
  return TD_EXIT(inst, rc);
}

int DB_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, db_table_grant_access(inst, table, mask, with_grant_option, grantee));
}

int DB_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, db_table_revoke_access(inst, table, mask, grantee));
}

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  return TD_EXIT(inst, light_view_drop(inst, view, inst->current_user));
}

int DB_table_rename(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({old_name, new_name})) return TD_EXIT(inst, rc);
  // Both names must split before the table is renamed: its catalogue rows follow it.
  VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {};
  // Only the return codes matter here; the split parts are overwritten on the second pass and not
  // used again. A name that can't be split thus fails while the table still has its old name.
  for (const VYRWCHAR* n : {old_name, new_name})
    if (int rc = db_parse_table_name(inst, n, inst->current_user, nullptr, owner, name)) return TD_EXIT(inst, rc);
  int rc = table_ddl::run(inst, u"RENAME TABLE " + std::u16string(old_name) + u" TO " + new_name);
  if (rc == 0) rc = S_table_update_geocol_metadata(inst, old_name, new_name);
  return TD_EXIT(inst, rc);
}

int DB_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return TD_EXIT(inst, rc);
  // The joined name needs room for the owner, the dot, the table and the terminator, hence the 2
  // added to both lengths.
  VYRWCHAR owner[TD_OWNER_LEN + 1] = {}, name[TD_TABLE_LEN + 1] = {}, full[TD_OWNER_LEN + TD_TABLE_LEN + 2] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return TD_EXIT(inst, rc);
  // Describe and drop both use this qualified name, GIS.ROADS for example, so they address the
  // same owner and table as the catalogue rows being removed.
  DB_table_make_name(nullptr, owner, name, full);
  // The catalogue rows and the table go together; inside the caller's own transaction
  // the caller ends it.
  const bool own_transaction = !inst->trans.user_trans_active;
  // A transaction is opened only when the caller has none, and the flag decides below who ends it.
  if (own_transaction) DB_trans_user_start(inst);
  std::vector<std::u16string> shapes;
  // The shape columns are found by describing the table, so this must come before the drop. Each
  // later step is skipped once one has failed, which keeps the table when its catalogue rows could
  // not be removed.
  int rc = table_ddl::shape_columns(inst, full, &shapes);
  if (rc == 0) rc = S_table_delete_geocol_metadata(inst, owner, name, shapes);
  if (rc == 0) rc = table_ddl::run(inst, u"DROP TABLE " + std::u16string(full));
  if (!own_transaction) return TD_EXIT(inst, rc);
  if (rc != 0) {
    // Brings back catalogue rows already removed when a later step failed. The rollback's own
    // result is not looked at, so the caller receives the code of the step that failed.
    DB_trans_user_rollback(inst);
    return TD_EXIT(inst, rc);
  }
  // The drop counts as done only if the commit succeeds, so the commit's code is the answer.
  return TD_EXIT(inst, DB_trans_user_commit(inst));
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = light_check_sql_names({table})) return TD_EXIT(inst, rc);
  int rc = table_ddl::run(inst, u"DELETE FROM " + std::u16string(table));
  // Deleting from an already empty table may report that no row was found; for a truncate that is
  // the wanted state, so it becomes 0.
  return TD_EXIT(inst, rc == QO_NO_MORE_ROWS ? 0 : rc);
}

int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                               const VYRWCHAR* /*options*/, int32_t mask) {
  if (!inst) return QO_INVALID_POINTER;
  if (index) return TD_EXIT(inst, QO_REDUCED_BUILD);
  db_instance_xerr_clear(inst);
  // Bit 0x20 of the mask asks for this work. A mask of 0x21 goes on to the statement, while 0x1F
  // returns 0 before the table name is even checked.
  if (!(mask & 0x20)) return TD_EXIT(inst, 0);
  if (int rc = light_check_sql_names({table})) return TD_EXIT(inst, rc);
  int rc = table_ddl::run(inst, u"COLLECT STATISTICS ON " + std::u16string(table));
  // Only the DBMS's own "no statistics defined" answer means there was nothing to do.
  if (rc != 0 && inst->common.xerr.dbms_code == table_ddl::kNoStatisticsDefined) {
    // The error record is cleared along with the code, otherwise a successful call would leave the
    // DBMS's message behind.
    db_instance_xerr_clear(inst);
    rc = 0;
  }
  return TD_EXIT(inst, rc);
}

// A fixed answer that asks the DBMS nothing. Both pointers may be null: the value is written when
// there is a place for it, and without an instance the plain 0 is returned.
int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR*, int64_t* value) {
  if (value) *value = 1;
  return inst ? TD_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
