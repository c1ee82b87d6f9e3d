// Column descriptions from HANA: the result columns of a table's SELECT (its ST_
// geometry types 74 and 75 are the shape column, fetched as WKB), and the table's
// metadata from the catalogue views: views, defaults, identity columns, the primary key
// and the columns that alone make a unique constraint.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "stream/hn_columns.h"
#include "tables/hn_table.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_table_ddl.h"

#define HN_FAMILY "dbtable_io"

namespace vyr::hana {

namespace describe {

// The catalogue keeps names without their quotes.
std::u16string bare(const VYRWCHAR* name) {
  std::u16string n = vyr::core::wstr(name);
  if (n.size() >= 2 && n.front() == u'"' && n.back() == u'"') n = n.substr(1, n.size() - 2);
  return n;
}

}  // namespace describe

namespace metadata {

// A catalogue query bound to the record's owner and table (`pairs` times).
HnQuery& bound(HnQuery& q, std::u16string* owner, std::u16string* table, int pairs) {
  for (int i = 0; i < pairs; ++i) q.bind(owner->c_str(), 32).bind(table->c_str(), 226);
  return q;
}

int check_is_view(DB_INSTANCE* inst, DB_TABLE_METADATA* m, std::u16string owner, std::u16string table) {
  int32_t views = 0;
  HnQuery q(inst, u" SELECT count(*)  FROM views  WHERE schema_name = ? AND view_name = ?");
  bound(q, &owner, &table, 1).define(SQL_C_SLONG, &views, sizeof views).execute();
  int rc = q.fetch();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return q.fail();
  m->is_view = views != 0 ? 1 : 0;
  return 0;
}

int describe_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m) {
  const std::u16string table = u"SELECT * FROM " + vyr::core::wstr(m->owner) + u"." + vyr::core::wstr(m->table_name);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = db_describe_sql_stmt(inst, table.c_str(), &count, &defs)) return rc;
  return light_metadata_columns(inst, m, defs, count, HN_STORAGE_ST_GEOMETRY,
                                [](DB_INSTANCE* i, DB_TABLE_METADATA* t, int32_t position) {
                                  DB_COLUMN_METADATA& c = t->columns[position];
                                  return db_table_get_spatial_col_eflags(i, t->owner, t->table_name, c.name,
                                                                         &c.shape_flags);
                                });
}

int extended_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m, std::u16string owner, std::u16string table) {
  VYRWCHAR column[LIGHT_COLUMN_LEN + 1] = {}, generated[257] = {};
  std::vector<VYRWCHAR> value(2049);
  int32_t type_id = 0, length = 0, scale = 0;
  SQLLEN value_ind = 0, type_ind = 0, generated_ind = 0;
  HnQuery q(inst, u" SELECT   column_name, default_value, data_type_id, length, scale,   generated_always_as  FROM  "
                  u"table_columns WHERE schema_name = ?  AND table_name = ? ");
  bound(q, &owner, &table, 1)
      .define(SQL_C_WCHAR, column, LIGHT_COLUMN_LEN)
      .define(SQL_C_WCHAR, value.data(), 2048, &value_ind)
      .define(SQL_C_SLONG, &type_id, sizeof type_id, &type_ind)
      .define(SQL_C_SLONG, &length, sizeof length)
      .define(SQL_C_SLONG, &scale, sizeof scale)
      .define(SQL_C_WCHAR, generated, 256, &generated_ind)
      .execute();
  while (q.fetch() == 0) {
    for (int32_t i = 0; i < m->column_count; ++i) {
      DB_COLUMN_METADATA& c = m->columns[i];
      if (MUB_wstrcmp(c.name, column) != 0) continue;
      if (value_ind != SQL_NULL_DATA && !c.default_text) {
        const size_t n = vyr::core::wlen(value.data());
        c.default_text = static_cast<VYRWCHAR*>(std::calloc(n + 1, sizeof(VYRWCHAR)));
        if (!c.default_text) return QO_OUT_OF_MEMORY;
        std::memcpy(c.default_text, value.data(), sizeof(VYRWCHAR) * n);
      }
      c.serial = generated_ind != SQL_NULL_DATA ? 1 : 0;
      if (type_ind == SQL_NULL_DATA) break;
      if (type_id >= 2 && type_id <= 6) c.size = length, c.decimal_digits = scale;
      // A BIGINT identity comes back as the identity column a client keeps.
      if (type_id == -5 && c.serial && (c.column_type == DB_CT_DOUBLE || c.column_type == DB_CT_INT64))
        c.column_type = DB_CT_INTEGER;
      break;
    }
  }
  return q.rc() ? q.fail() : 0;
}

int primary_key(DB_INSTANCE* inst, DB_TABLE_METADATA* m, std::u16string owner, std::u16string table) {
  m->pk_constraint[0] = 0;
  m->pk_column_count = 0;
  std::free(m->pk_columns);
  m->pk_columns = nullptr;
  VYRWCHAR key[DB_METADATA_TABLE_LEN] = {}, column[LIGHT_COLUMN_LEN + 1] = {};
  int32_t position = 0;
  HnQuery q(inst, u" SELECT    COALESCE(index_name,'(Unnamed Index)') AS pk_name ,    column_name     AS  pkcol_name ,  "
                  u"  position AS  pkcol_num  FROM index_columns  WHERE schema_name = ? AND table_name = ? AND "
                  u"constraint = 'PRIMARY KEY' ORDER BY position ");
  bound(q, &owner, &table, 1)
      .define(SQL_C_WCHAR, key, DB_METADATA_TABLE_LEN - 1)
      .define(SQL_C_WCHAR, column, LIGHT_COLUMN_LEN)
      .define(SQL_C_SLONG, &position, sizeof position)
      .execute();
  while (q.fetch() == 0) {
    if (int rc = light_metadata_key_column(m, position, column, key)) return rc;
  }
  return q.rc() ? q.fail() : 0;
}

// Only a constraint of one column makes that column unique by itself: a column of a
// composite constraint is not.
int unique_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m, std::u16string owner, std::u16string table) {
  VYRWCHAR column[LIGHT_COLUMN_LEN + 1] = {};
  HnQuery q(inst, u" SELECT column_name  FROM index_columns  WHERE schema_name = ? AND table_name = ? AND (constraint "
                  u"= 'UNIQUE' OR constraint = 'NOT_NULL_UNIQUE') AND index_oid IN   (SELECT index_oid    FROM "
                  u"index_columns    WHERE schema_name = ? AND table_name = ?    GROUP BY index_oid    HAVING "
                  u"COUNT(*) = 1) ORDER BY position ");
  bound(q, &owner, &table, 2).define(SQL_C_WCHAR, column, LIGHT_COLUMN_LEN).execute();
  while (q.fetch() == 0)
    for (int32_t i = 0; i < m->column_count; ++i)
      if (MUB_wstrcmp(m->columns[i].name, column) == 0) {
        m->columns[i].unique = 1;
        break;
      }
  return q.rc() ? q.fail() : 0;
}

}  // namespace metadata

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO*, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *count = 0;
  *columns = nullptr;
  if (int rc = light_check_sql_name(table)) return HN_EXIT(inst, rc);
  return HN_EXIT(inst, db_describe_sql_stmt(inst, (u"SELECT * FROM " + vyr::core::wstr(table)).c_str(), count, columns));
}

int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  return DB_table_describe(inst, table, registration, count, columns);
}

int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* m) {
  if (!inst || !table || !m) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const VYRWCHAR* who = user ? user : inst->current_user;
  m->database_name[0] = 0;
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, who, nullptr, owner, name)) return HN_EXIT(inst, rc);
  vyr::core::wcopy(m->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(m->table_name, DB_METADATA_TABLE_LEN, name);
  m->privileges = 0;
  for (const VYRWCHAR* n : {static_cast<const VYRWCHAR*>(m->owner), static_cast<const VYRWCHAR*>(m->table_name)})
    if (int rc = light_check_sql_name(n)) return HN_EXIT(inst, rc);
  const std::u16string o = describe::bare(m->owner), t = describe::bare(m->table_name);
  int rc = metadata::check_is_view(inst, m, o, t);
  if (rc == 0) rc = metadata::describe_columns(inst, m);
  if (rc != 0) return HN_EXIT(inst, rc);
  m->registered = 0;
  if (mask & (0x2 | 0x10)) {
    int32_t held = 0;
    rc = db_get_access_info_tableEx(inst, (vyr::core::wstr(m->owner) + u"." + m->table_name).c_str(), user, &held);
    if (rc != 0) return HN_EXIT(inst, rc);
    m->privileges = held;
    if (!(held & (4 | 8 | 16)))
      for (int32_t i = 0; i < m->column_count; ++i) m->columns[i].readonly = 1;
  }
  if (mask & (0x4 | 0x10)) rc = metadata::extended_columns(inst, m, o, t);
  if (rc == 0 && (mask & (0x8 | 0x10))) rc = metadata::primary_key(inst, m, o, t);
  if (rc == 0 && (mask & 0x10)) rc = metadata::unique_columns(inst, m, o, t);
  return HN_EXIT(inst, rc);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
