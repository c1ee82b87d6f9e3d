// The description of one table for the client's table dialogs: whether it is a view,
// its columns with the shape kinds they hold, the caller's rights, defaults and the
// primary key, read from Netezza's system views with owner and table bound.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_privileges.h"
#include "connection/nz_instance.h"
#include "table/nz_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/light_table_ddl.h"

// Fills one DB_TABLE_METADATA record in stages. DB_table_get_dbms_metadata splits the name and
// writes owner and table into the record first, because the catalogue queries bind them from
// there. The view check and the column list run on each call; rights, defaults and the primary key
// follow as the mask asks. The column list has to come before rights and defaults, since those two
// walk m->columns. A non-zero code from one stage keeps the later ones from running.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

constexpr int32_t kShapeStorage = 9;

// The diagnostic is taken from the statement before the statement is freed; in the other order it
// would be lost. The code passes through unchanged, so a caller can clean up and return in one
// step.
int fail(DB_INSTANCE* inst, DB_CLI_STMT* s, int rc) {
  db_cli_set_instance_xerr(inst, s);
  db_cli_free(s);
  return rc;
}

// A catalogue query with the record's owner and table bound as wide texts.
int open_query(DB_INSTANCE* inst, DB_CLI_STMT* s, const char16_t* sql, DB_TABLE_METADATA* m) {
  // The statement is initialised before anything can fail, so callers may free it whatever code
  // comes back.
  db_cli_init(inst, s);
  int rc = db_cli_prepare_stmt(s, sql);
  // The markers are filled by position, so each SQL text passed in has to test the owner first and
  // the table or view name second.
  if (rc == 0) rc = db_cli_bind_by_pos(s, SQL_C_WCHAR, SQL_WVARCHAR, 0, m->owner, DB_METADATA_NAME_LEN, nullptr);
  if (rc == 0)
    rc = db_cli_bind_by_pos(s, SQL_C_WCHAR, SQL_WVARCHAR, 0, m->table_name, DB_METADATA_TABLE_LEN, nullptr);
  return rc;
}

}  // namespace

int S_table_check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  DB_CLI_STMT s;
  int rc = open_query(inst, &s,
                      u" SELECT COUNT(*)  FROM _V_VIEW v  WHERE UPPER(v.OBJTYPE) = 'VIEW'  AND v.OWNER = ?  AND "
                      u"v.VIEWNAME = ? ",
                      m);
  if (rc != 0) return fail(inst, &s, rc);
  return light_metadata_read_is_view(inst, &s, m);
}

int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  // The describe call takes a single name, so GIS and ROADS become GIS.ROADS. With the owner
  // written out, a table of the same name under another owner is not described instead.
  const std::u16string table = vyr::core::wstr(m->owner) + u"." + vyr::core::wstr(m->table_name);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe_from_dbms(inst, table.c_str(), nullptr, &count, &defs)) return rc;
  // The lambda only adapts the argument order: the shared builder passes record, then position,
  // while the flag reader wants position, then record.
  return light_metadata_columns(inst, m, defs, count, kShapeStorage,
                                [](DB_INSTANCE* i, DB_TABLE_METADATA* t, int32_t position) {
                                  return S_table_get_spatial_col_eflags(i, position, t);
                                });
}

int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[NZ_COLUMN_LEN + 1] = {};
  // One unit longer than the 2048 given to the define below, and zeroed at the start.
  std::vector<VYRWCHAR> value(2049);
  SQLLEN value_ind = 0;
  DB_CLI_STMT s;
  int rc = open_query(inst, &s,
                      u" SELECT    ATTNAME AS column_name ,    ADSRC AS default_value  FROM _V_RELATION_COLUMN_DEF  "
                      u"WHERE OWNER = ?  AND NAME = ? ",
                      m);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, column, NZ_COLUMN_LEN, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, value.data(), 2048, &value_ind);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  while (rc == 0 && (rc = db_cli_fetch(&s)) == 0) {
    // A null default leaves the buffer as the previous row filled it, so reading on would give
    // this column its neighbour's default.
    if (value_ind == SQL_NULL_DATA) continue;
    for (int32_t i = 0; i < m->column_count; ++i) {
      DB_COLUMN_METADATA& c = m->columns[i];
      // A column that already has a default text is passed over, so a repeated row neither
      // replaces nor leaks the earlier copy.
      if (MUB_wstrcmp(c.name, column) != 0 || c.default_text) continue;
      const std::u16string text = vyr::core::wstr(value.data());
      // The extra unit stays zero and ends the text: 7 characters take 8 units.
      c.default_text = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
      if (!c.default_text) {
        // The break leaves only the column loop; the non-zero code then ends the fetch loop.
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      std::memcpy(c.default_text, text.data(), sizeof(VYRWCHAR) * text.size());
      break;
    }
  }
  if (rc == QO_OUT_OF_MEMORY) {
    db_cli_free(&s);
    return rc;
  }
  // Running out of rows is the normal end, also for a table with no column defaults, and is
  // returned as 0.
  if (rc != QO_NO_MORE_ROWS) return fail(inst, &s, rc);
  db_cli_free(&s);
  return 0;
}

int S_table_describe_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  // The old key is cleared before the query, so a reused record cannot keep another table's key
  // and a table without one ends with a count of zero. On entry pk_columns must be null or heap
  // memory, as it goes to free.
  m->pk_constraint[0] = 0;
  m->pk_column_count = 0;
  std::free(m->pk_columns);
  m->pk_columns = nullptr;
  VYRWCHAR key[DB_METADATA_TABLE_LEN] = {}, column[NZ_COLUMN_LEN + 1] = {};
  int32_t position = 0;
  DB_CLI_STMT s;
  int rc = open_query(inst, &s,
                      u" SELECT    CONSTRAINTNAME AS pk_name ,    ATTNAME AS pkcol_name ,    CONSEQ AS pkcol_num  FROM "
                      u"_V_RELATION_KEYDATA  WHERE CONTYPE = 'p'  AND OWNER = ?  AND RELATION = ?  ORDER BY CONSEQ ",
                      m);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, key, DB_METADATA_TABLE_LEN - 1, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_WCHAR, column, NZ_COLUMN_LEN, nullptr);
  if (rc == 0) rc = db_cli_define_by_pos(&s, SQL_C_SLONG, &position, sizeof position, nullptr);
  if (rc == 0) rc = db_cli_execute_stmt(&s, 1);
  while (rc == 0 && (rc = db_cli_fetch(&s)) == 0) {
    rc = light_metadata_key_column(m, position, column, key);
    if (rc != 0) break;
  }
  // These two codes are returned without copying a diagnostic from the statement; other failures
  // take theirs from it.
  if (rc == QO_OUT_OF_MEMORY || rc == QO_INVALID_PARAM_VALUE) {
    db_cli_free(&s);
    return rc;
  }
  if (rc != QO_NO_MORE_ROWS) return fail(inst, &s, rc);
  db_cli_free(&s);
  return 0;
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  const VYRWCHAR* who = user ? user : inst->current_user;
  VYRWCHAR database[NZ_DATABASE_LEN + 1] = {}, owner[NZ_OWNER_LEN + 1] = {}, name[NZ_TABLE_LEN + 1] = {};
  db_parse_table_name(inst, table, who, database, owner, name);
  vyr::core::wcopy(metadata->database_name, DB_METADATA_NAME_LEN, database);
  vyr::core::wcopy(metadata->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(metadata->table_name, DB_METADATA_TABLE_LEN, name);
  metadata->privileges = 0;
  metadata->registered = 0;
  int rc = S_table_check_is_view(inst, metadata);
  if (rc == 0) rc = S_table_describe_column_metadata(inst, metadata);
  if (rc != 0) return NZ_EXIT(inst, rc);
  // 0x10 asks for all optional parts, while 0x2, 0x4 and 0x8 ask for rights, defaults and key
  // singly. A mask of 0x6 brings rights and defaults but no key.
  if (mask & (0x2 | 0x10)) {
    int32_t held = 0;
    rc = S_execute_permission_query(inst, database, owner, name, user, &held);
    if (rc != 0) return NZ_EXIT(inst, rc);
    metadata->privileges = held;
    // Any one of the three write rights keeps the columns as they were; with none of them every
    // column is marked readonly.
    if (!(held & (NZ_PRIV_UPDATE | NZ_PRIV_INSERT | NZ_PRIV_DELETE)))
      for (int32_t i = 0; i < metadata->column_count; ++i) metadata->columns[i].readonly = 1;
  }
  if (mask & (0x4 | 0x10)) rc = S_table_describe_extended_column_metadata(inst, metadata);
  if (rc == 0 && (mask & (0x8 | 0x10))) rc = S_table_describe_primary_key(inst, metadata);
  return NZ_EXIT(inst, rc);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
