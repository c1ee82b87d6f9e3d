// The description of one table for the client's table dialogs: whether it is a view,
// its columns with the shape kinds they hold, the caller's rights, defaults and the
// primary key, read from Netezza's system views with owner and table bound.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/nz_names.h"
#include "catalog/nz_privileges.h"
#include "connection/nz_instance.h"
#include "tables/nz_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_table_ddl.h"

// Fills one DB_TABLE_METADATA record in steps that all work on it. The entry point splits the
// table name and stores owner and table in the record first, because the later queries take them
// from there. The view check and the column list always come next; rights, defaults and primary
// key follow as the mask asks. The columns must be in place before rights and defaults, since both
// walk the column array. The first step that fails ends the call with its code and leaves in the
// record what was filled so far.
#define NZ_FAMILY "dbtable_io"

namespace vyr::netezza {

namespace {

constexpr int32_t kShapeStorage = 9;

// A catalogue query with the record's owner and table bound as wide texts; the columns
// read as the caller names them.
int open_query(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const char16_t* sql, DB_TABLE_METADATA* m,
               std::span<const vyr::common::CursorParam> columns = {}) {
  const vyr::common::CursorParam names[] = {{DB_CT_NSTRING, DB_METADATA_NAME_LEN - 1},
                                            {DB_CT_NSTRING, DB_METADATA_TABLE_LEN - 1}};
  // Each later step runs only while rc is 0, so the first failure is the code returned. On success
  // the statement is prepared and bound but not yet executed.
  int rc = cursor->prepareWithParams(inst, nullptr, sql, names);
  if (rc == 0 && !columns.empty()) rc = cursor->readColumnsAs(columns);
  // Marker 1 is the owner and marker 2 the table, so a statement passed in must hold its two
  // question marks in that order.
  if (rc == 0) rc = cursor->setWString(1, 0, m->owner);
  if (rc == 0) rc = cursor->setWString(2, 0, m->table_name);
  return rc;
}

}  // namespace

// Counts the views with this owner and name. The cursor goes to light_metadata_read_is_view not
// yet executed.
int S_table_check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor,
                      u" SELECT COUNT(*)  FROM _V_VIEW v  WHERE UPPER(v.OBJTYPE) = 'VIEW'  AND v.OWNER = ?  AND "
                      u"v.VIEWNAME = ? ",
                      m);
  if (rc != 0) return rc;
  return light_metadata_read_is_view(&cursor, m);
}

int S_table_describe_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  const std::u16string table = vyr::core::wstr(m->owner) + u"." + vyr::core::wstr(m->table_name);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe_from_dbms(inst, table.c_str(), nullptr, &count, &defs)) return rc;
  // The lambda only reorders the arguments to fit the callback. The probe behind it reads the
  // column's name from the record at that position, so the name must be stored there before the
  // callback runs.
  return light_metadata_columns(inst, m, defs, count, kShapeStorage,
                                [](DB_INSTANCE* i, DB_TABLE_METADATA* t, int32_t position) {
                                  return S_table_get_spatial_col_eflags(i, position, t);
                                });
}

int S_table_describe_extended_column_metadata(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  VYRWCHAR column[NZ_COLUMN_LEN + 1] = {};
  std::vector<VYRWCHAR> value(2049);
  const vyr::common::CursorParam columns[] = {{DB_CT_NSTRING, NZ_COLUMN_LEN - 1}, {DB_CT_NSTRING, 2047}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor,
                      u" SELECT    ATTNAME AS column_name ,    ADSRC AS default_value  FROM _V_RELATION_COLUMN_DEF  "
                      u"WHERE OWNER = ?  AND NAME = ? ",
                      m, columns);
  if (rc == 0) rc = cursor.execute();
  // The row is read straight after execute, so fetch is needed only for the rows that follow. It
  // sits in the loop header so that the continue below still moves on to the next row; the inner
  // test keeps an error from being overwritten by a fetch.
  for (; rc == 0; rc = rc == 0 ? cursor.fetch() : rc) {
    int value_ind = 0;
    rc = cursor.getWString(1, nullptr, column, NZ_COLUMN_LEN);
    if (rc == 0) rc = cursor.getWString(2, &value_ind, value.data(), 2048);
    if (rc != 0) break;
    // A null default leaves default_text as it was.
    if (value_ind == vyr::common::kCursorNull) continue;
    for (int32_t i = 0; i < m->column_count; ++i) {
      DB_COLUMN_METADATA& c = m->columns[i];
      // The match is case-sensitive. A column that already has a text is passed over, so a second
      // row of the same name neither replaces nor leaks the first.
      if (MUB_wstrcmp(c.name, column) != 0 || c.default_text) continue;
      const std::u16string text = vyr::core::wstr(value.data());
      // The extra zeroed element is the terminator, as the copy below moves only the characters.
      // The text is heap memory held by the record.
      c.default_text = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
      if (!c.default_text) {
        // The break leaves only the column loop; the non-zero rc then stops the row loop too.
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      std::memcpy(c.default_text, text.data(), sizeof(VYRWCHAR) * text.size());
      break;
    }
  }
  cursor.close();
  // Running out of rows is the normal end, also for a table without any default.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int S_table_describe_primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  // The old key is dropped before the query, so a table without a key ends with an empty name and
  // count 0. As pk_columns is freed here, it must be null or a heap block when the record comes
  // in.
  m->pk_constraint[0] = 0;
  m->pk_column_count = 0;
  std::free(m->pk_columns);
  m->pk_columns = nullptr;
  VYRWCHAR key[DB_METADATA_TABLE_LEN] = {}, column[NZ_COLUMN_LEN + 1] = {};
  int32_t position = 0;
  const vyr::common::CursorParam columns[] = {
      {DB_CT_NSTRING, DB_METADATA_TABLE_LEN - 2}, {DB_CT_NSTRING, NZ_COLUMN_LEN - 1}, {DB_CT_INTEGER, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = open_query(inst, &cursor,
                      u" SELECT    CONSTRAINTNAME AS pk_name ,    ATTNAME AS pkcol_name ,    CONSEQ AS pkcol_num  FROM "
                      u"_V_RELATION_KEYDATA  WHERE CONTYPE = 'p'  AND OWNER = ?  AND RELATION = ?  ORDER BY CONSEQ ",
                      m, columns);
  if (rc == 0) rc = cursor.execute();
  while (rc == 0) {
    rc = cursor.getWString(1, nullptr, key, DB_METADATA_TABLE_LEN - 1);
    if (rc == 0) rc = cursor.getWString(2, nullptr, column, NZ_COLUMN_LEN);
    if (rc == 0) rc = cursor.getInt(3, nullptr, &position);
    // Rows arrive in CONSEQ order, and each adds one key column together with the constraint's
    // name.
    if (rc == 0) rc = light_metadata_key_column(m, position, column, key);
    if (rc == 0) rc = cursor.fetch();
  }
  cursor.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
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
  if (int rc = db_parse_table_name(inst, table, who, database, owner, name)) return NZ_EXIT(inst, rc);
  vyr::core::wcopy(metadata->database_name, DB_METADATA_NAME_LEN, database);
  vyr::core::wcopy(metadata->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(metadata->table_name, DB_METADATA_TABLE_LEN, name);
  metadata->privileges = 0;
  metadata->registered = 0;
  int rc = S_table_check_is_view(inst, metadata);
  if (rc == 0) rc = S_table_describe_column_metadata(inst, metadata);
  if (rc != 0) return NZ_EXIT(inst, rc);
  // Bit 0x10 asks for all three optional parts, while 0x2, 0x4 and 0x8 ask for rights, defaults
  // and key alone. A mask of 0x4 skips this block: privileges stay 0 and no column is marked
  // read-only here.
  if (mask & (0x2 | 0x10)) {
    int32_t held = 0;
    // The user is passed on as given, null included, whereas the name was split with the current
    // user in its place.
    rc = S_execute_permission_query(inst, database, owner, name, user, &held);
    if (rc != 0) return NZ_EXIT(inst, rc);
    metadata->privileges = held;
    // One of the three write rights is enough to leave the columns alone; with none of them, every
    // column becomes read-only.
    if (!(held & (NZ_PRIV_UPDATE | NZ_PRIV_INSERT | NZ_PRIV_DELETE)))
      for (int32_t i = 0; i < metadata->column_count; ++i) metadata->columns[i].readonly = 1;
  }
  if (mask & (0x4 | 0x10)) rc = S_table_describe_extended_column_metadata(inst, metadata);
  if (rc == 0 && (mask & (0x8 | 0x10))) rc = S_table_describe_primary_key(inst, metadata);
  return NZ_EXIT(inst, rc);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
