// Tables and columns made from the DBMS-side description a client read before: CREATE
// TABLE with identity, nullability, defaults, unique columns and the primary key, and
// ALTER TABLE ... ADD of one column. Names go in brackets, default texts must stay one
// expression.
#include <string>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_client_sql.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "layers/mss_envelope.h"
#include "layers/mss_spatial_index.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// " <type> NULL DEFAULT ..." of one column, in the order the statement wants them.
int column_clauses(DB_INSTANCE* inst, const DB_COLUMN_METADATA& c, bool adding, Text* out) {
  Text type;
  if (int rc = S_column_get_spatial_sql_type(inst, c, &type)) return rc;
  const Text default_text = c.default_text ? vyr::core::wstr(c.default_text) : Text();
  if (int rc = db_client_condition_check(default_text)) return rc;
  *out = type;
  if (!adding && c.serial) *out += u" IDENTITY";
  *out += c.nullable ? u" NULL" : u" NOT NULL";
  if (!default_text.empty()) *out += u" DEFAULT " + default_text;
  if (adding && c.serial) *out += u" IDENTITY ";
  if (c.unique) *out += u" UNIQUE";
  return 0;
}

int column_name(DB_INSTANCE* inst, const VYRWCHAR* name, Text* out) {
  if (!name || DB_check_identifier(inst, name) != 0) return QO_INVALID_NAME;
  *out = db_bracket_identifier(vyr::core::wstr(name));
  return 0;
}

int S_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA& md) {
  DB_instance_clear_xerr(inst);
  const Text current = db_current_database_name(inst), me = db_current_user_name(inst);
  const Text database = vyr::core::wstr(md.database_name), owner = vyr::core::wstr(md.owner);
  if (!database.empty() && db_compare_names(inst, database.c_str(), current.c_str()) != 0) return QO_INVALID_DATABASE;
  Text schema;
  if (int rc = db_get_schema_name(inst, &schema)) return rc;
  const bool mine = db_compare_names(inst, owner.c_str(), me.c_str()) == 0;
  if (inst->system_tables ? !owner.empty() && !mine
                          : !mine && db_compare_names(inst, owner.c_str(), schema.c_str()) != 0)
    return QO_NOT_OWNER;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  if (inst->system_tables && !schema.empty() && db_compare_names(inst, user ? user : u"", schema.c_str()) != 0)
    return QO_NOT_CURRENT_SCHEMA;
  VYRWCHAR qualified[32 + 32 + 160 + 3] = {};
  if (int rc = DB_table_make_name(md.database_name, schema.c_str(), md.table_name, qualified)) return rc;
  Text table;
  if (int rc = db_client_table_sql(inst, qualified, schema, &table)) return rc;
  Text sql = u"CREATE TABLE " + table + u" (";
  for (int32_t i = 0; i < md.column_count; ++i) {
    Text name, clauses;
    if (int rc = column_name(inst, md.columns[i].name, &name)) return rc;
    if (int rc = column_clauses(inst, md.columns[i], false, &clauses)) return rc;
    sql += (i ? u", " : u"") + Text(u" ") + name + clauses;
  }
  if (md.pk_column_count > 0) {
    Text key = vyr::core::wstr(md.pk_constraint);
    for (char16_t& ch : key)
      if (ch == u'"' || ch == u'\\') ch = u'_';
    sql += key.empty() ? u", PRIMARY KEY (" : u", CONSTRAINT " + db_bracket_identifier(key) + u" PRIMARY KEY (";
    for (int32_t i = 0; i < md.pk_column_count; ++i) {
      Text name;
      if (int rc = column_name(inst, md.pk_columns[i], &name)) return rc;
      sql += (i ? u"," : u"") + Text(u" ") + name;
    }
    sql += u") ";
  }
  sql += u") ";
  if (int rc = db_trans_commit_or_restart(inst)) return rc;
  return db_execute_immediate(inst, sql, true, 1);
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER*) {
  if (!inst || !metadata) return QO_INVALID_POINTER;
  try {
    int rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      rc = S_table_create_with_metadata(inst, user, *metadata);
      if (rc != QO_DB_CONNECTION_LOST || db_reconnect(inst) != 0) break;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  try {
    Text target, name, clauses;
    if (int rc = db_client_table_sql(inst, table, db_current_user_name(inst), &target)) return rc;
    if (int rc = column_name(inst, column->name, &name)) return rc;
    if (int rc = column_clauses(inst, *column, true, &clauses)) return rc;
    if (int rc = db_trans_commit_or_restart(inst)) return rc;
    return db_execute_immediate(inst, u"ALTER TABLE " + target + u" ADD " + name + clauses, true, 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only the identity flag turning on is a change asked for here, and SQL Server cannot
// give an existing column IDENTITY: a column added with it numbers the rows afresh, an
// identity column takes no UPDATE, so a rebuild through a temporary column that keeps the
// values ends without identity. The change is refused before anything is touched.
int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst || !table || !table[0] || !old_column || !new_column) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  if (!new_column->serial || old_column->serial) return QO_UNSUPPORTED;
  return QO_IDENTITY_ON_EXISTING_COLUMN;
}

}  // extern "C"

// Attribute data have one binary storage on SQL Server: there is nothing to move.
extern "C" int DB_table_migrate_attribute_binary_storage(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*,
                                                         const VYRWCHAR*) {
  return 0;
}
