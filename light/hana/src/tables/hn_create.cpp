// Tables made from a description: HANA's column types (ST_GEOMETRY with the SRID of the
// column's coordinate reference, 4326 as 1000004326), identity columns, the primary key,
// then the defaults and unique constraints. A failed step drops the table the call made.
#include <cstdlib>
#include <string>

#include "vyr/backend_api.h"
#include "catalog/hn_names.h"
#include "catalog/hn_sref.h"
#include "stream/hn_columns.h"
#include "tables/hn_table.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_table_ddl.h"

#define HN_FAMILY "dbtable_io"

namespace vyr::hana {

namespace create {

constexpr int32_t kInlineMax = 32000;
// The name the catalogue gives a key without one of its own.
constexpr const char16_t* kUnnamedKey = u"(Unnamed Index)";

bool is_shape_type(int32_t t) {
  return t == DB_CT_SHAPE || t == 20 || t == 22 || t == 24 || t == 28 || t == 29 || t == 30 || t == 31;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string numeric(int32_t size, int32_t decimals) {
  return wide(" NUMERIC(" + std::to_string(size) + (decimals ? "," + std::to_string(decimals) : "") + ")");
}

// A large object of the given size (" BLOB(n) "), or of the DBMS's own size for 0
// (" BLOB"); the character set follows either.
int lob(const char* name, const char* charset, const DB_COLUMN_METADATA& c, std::u16string* out) {
  const std::string set = charset;
  if (c.size == 0 && c.decimal_digits == 0) return *out = wide(std::string(" ") + name + set), 0;
  if (c.size > 0)
    return *out = wide(std::string(" ") + name + "(" + std::to_string(c.size) + ")" + (set.empty() ? " " : set)), 0;
  return QO_NAME_TOO_LONG;
}

bool named_key(const DB_TABLE_METADATA& m) {
  return m.pk_constraint[0] && std::u16string(m.pk_constraint).rfind(kUnnamedKey, 0) != 0;
}

}  // namespace create

int S_make_dbms_column_type(DB_INSTANCE* inst, const DB_COLUMN_METADATA& c, bool only_key, int32_t inline_max,
                            std::u16string* out, KxCoordRef* coordref) {
  using create::wide;
  const int32_t size = c.size;
  switch (c.column_type) {
    case DB_CT_SMALLINT: *out = u" SMALLINT"; return 0;
    case DB_CT_INTEGER:
      // An identity that is the table's whole key takes 64-bit values.
      *out = c.serial && only_key && c.nullable == 0 ? u" BIGINT" : u" INTEGER";
      return 0;
    case DB_CT_FLOAT: *out = create::numeric(size, c.decimal_digits); return 0;
    case DB_CT_DOUBLE:
      *out = !c.decimal_digits && size == 19 ? std::u16string(u" FLOAT") : create::numeric(size, c.decimal_digits);
      return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING: {
      if (size < 0) return QO_NAME_TOO_LONG;
      const bool wide_text = c.column_type == DB_CT_NSTRING;
      *out = size == 0           ? std::u16string(wide_text ? u" VARCHAR(255) " : u" VARCHAR(255)")
             : size > inline_max ? std::u16string(wide_text ? u" CLOB " : u" CLOB")
                                 : wide(" VARCHAR(" + std::to_string(size) + ")");
      return 0;
    }
    case DB_CT_BLOB: return create::lob("BLOB", "", c, out);
    case DB_CT_DATE: *out = u" TIMESTAMP"; return 0;
    case DB_CT_INT64: *out = u" BIGINT"; return 0;
    case DB_CT_UUID: *out = u" CHAR(38)"; return 0;
    case DB_CT_CLOB: return create::lob("CLOB", "", c, out);
    case DB_CT_NCLOB: return create::lob("CLOB", " CHARACTER SET UNICODE", c, out);
    default:
      if (!create::is_shape_type(c.column_type)) return QO_INVALID_COLUMN_TYPE;
      *out = u" ST_GEOMETRY ";
      if (coordref) {
        // A reference the catalogue does not hold leaves the column without an SRID.
        int32_t srid = kNoSrid;
        if (DB_connection_get_valid_srid(inst, 0, coordref, &srid) == 0 && srid >= 0)
          *out += wide("(" + std::to_string(db_srid_to_dbms(srid)) + ")");
        vyr_xerr_clear(&inst->common.xerr);
      }
      return 0;
  }
}

int S_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m,
                                 KxCoordRef* coordref) {
  std::u16string sql = u"CREATE COLUMN TABLE " + std::u16string(table) + u" (";
  bool first = true;
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (c.column_type == DB_CT_RASTER || c.column_type == DB_CT_XML || c.column_type == kLightSkippedColumn) continue;
    const bool only_key = m.pk_column_count == 1 && vyr::core::wstr(m.pk_columns[0]) == vyr::core::wstr(c.name);
    std::u16string clause;
    if (S_make_dbms_column_type(inst, c, only_key, create::kInlineMax, &clause, coordref) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_create_with_metadata::Invalid column type (%d)\n",
                       c.column_type);
      return QO_INVALID_COLUMN_TYPE;
    }
    if (!first) sql += u", ";
    first = false;
    sql += c.name + clause;
    if (c.serial) sql += u" GENERATED BY DEFAULT AS IDENTITY (START WITH 1 INCREMENT BY 1)";
    sql += c.nullable ? u" NULL" : u" NOT NULL";
  }
  if (m.pk_column_count > 0) {
    // A key the catalogue listed without a name of its own stays unnamed.
    sql += create::named_key(m) ? u", CONSTRAINT " + std::u16string(m.pk_constraint) + u" PRIMARY KEY ("
                                : std::u16string(u", PRIMARY KEY (");
    for (int32_t k = 0; k < m.pk_column_count; ++k) sql += (k ? u", " : u" ") + std::u16string(m.pk_columns[k]);
    sql += u" ) ";
  }
  sql += u" ) ";
  int rc = db_execute_ddlsql(inst, sql.c_str(), 0);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_table_create_with_metadata (%U) = %d\n", sql.c_str(), rc);
  return rc;
}

}  // namespace vyr::hana

using namespace vyr::hana;

extern "C" {

int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR*, const DB_TABLE_METADATA* metadata,
                                       QO_LAYER* layer) {
  if (!inst || !metadata) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  DB_TABLE_METADATA m = *metadata;
  if (m.column_count > 0 && !m.columns) return HN_EXIT(inst, QO_INVALID_POINTER);
  if (!m.owner[0]) vyr::core::wcopy(m.owner, DB_METADATA_NAME_LEN, inst->current_user);
  if (int rc = light_check_sql_name(m.owner)) return HN_EXIT(inst, rc);
  if (int rc = light_check_sql_name(m.table_name)) return HN_EXIT(inst, rc);
  if (int rc = light_check_table_description(m)) return HN_EXIT(inst, rc);
  const std::u16string table = vyr::core::wstr(m.owner) + u"." + vyr::core::wstr(m.table_name);
  if (int rc = S_table_create_with_metadata(inst, table.c_str(), m, layer ? layer->coordref : nullptr))
    return HN_EXIT(inst, rc);
  int rc = light_table_set_default_values(inst, table.c_str(), m);
  if (rc == 0) rc = light_table_add_unique_constraints(inst, table.c_str(), m);
  if (rc != 0) {
    // The table this call made goes again; the failing step's diagnostic stays the one
    // reported.
    DB_XERR kept = inst->common.xerr;
    db_execute_ddlsql(inst, (u"DROP TABLE " + table).c_str(), 0);
    inst->common.xerr = kept;
  }
  return HN_EXIT(inst, rc);
}

int DB_table_add_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = light_check_sql_name(table)) return HN_EXIT(inst, rc);
  DB_TABLE_METADATA m{};
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return HN_EXIT(inst, rc);
  m.column_count = 1;
  m.columns = const_cast<DB_COLUMN_METADATA*>(column);
  if (int rc = light_check_table_description(m)) return HN_EXIT(inst, rc);
  const std::u16string full = vyr::core::wstr(owner) + u"." + name;
  const int32_t type = column->column_type;
  std::u16string clause, tail;
  if (type == DB_CT_SHAPE || type == DB_CT_RASTER || type == DB_CT_XML || type < 1 || type > 15 ||
      S_make_dbms_column_type(inst, *column, false, create::kInlineMax, &clause, nullptr) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_table_add_column_with_metadata::Invalid column type (%d)\n",
                     type);
    return HN_EXIT(inst, QO_INVALID_COLUMN_TYPE);
  }
  if (int rc = light_new_column_tail(*column, &tail)) return HN_EXIT(inst, rc);
  // The new column stands in parentheses.
  const std::u16string sql = u"ALTER TABLE " + full + u" ADD (" + column->name + clause + tail + u" )";
  if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_table_add_column_with_metadata (%U) = %d\n", sql.c_str(), rc);
    return HN_EXIT(inst, rc);
  }
  return HN_EXIT(inst, light_table_add_unique_constraints(inst, full.c_str(), m));
}

// An identity column keeps its identity; any other change is not offered.
int DB_table_alter_column_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                        const DB_COLUMN_METADATA* new_column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!table || !old_column || !new_column) return HN_EXIT(inst, QO_INVALID_POINTER);
  if (old_column->serial && !new_column->serial) return HN_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
  return HN_EXIT(inst, QO_UNSUPPORTED);
}

// The column goes once the table is known to hold it.
int DB_table_drop_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  for (const VYRWCHAR* n : {table, column}) {
    if (!n) return HN_EXIT(inst, QO_INVALID_POINTER);
    if (int rc = light_check_sql_name(n)) return HN_EXIT(inst, rc);
  }
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return HN_EXIT(inst, rc);
  const std::u16string full = vyr::core::wstr(owner) + u"." + name;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = db_describe_sql_stmt(inst, (u"SELECT * FROM " + full).c_str(), &count, &defs);
  bool held = false;
  for (int16_t i = 0; rc == 0 && i < count; ++i) held = held || MUB_wstrcasecmp(defs[i].name, column) == 0;
  std::free(defs);
  if (rc != 0) return HN_EXIT(inst, rc);
  if (!held) return HN_EXIT(inst, QO_COLUMN_NOEXIST);
  rc = db_execute_ddlsql(inst, (u"ALTER TABLE " + full + u" DROP (" + column + u")").c_str(), 0);
  if (rc == 0 || rc == QO_COLUMN_NOEXIST || rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS) return HN_EXIT(inst, rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_drop_column (%U,%U) Execute DDL Error (%d)\n", table,
                   column, inst->common.xerr.dbms_code);
  return HN_EXIT(inst, QO_DB_IO_ERROR);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
