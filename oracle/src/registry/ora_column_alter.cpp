// A registered column changed in place: its size, decimal digits, nullability or kind,
// on the table and its adds table, the column registry following the DBMS. A change of
// type is made by dropping and adding the column again, only on empty tables, and the
// registry row then takes the new type.
#include "registry/ora_column_alter.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "connection/ora_instance.h"
#include "registry/ora_registered_schema.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kAlterColRowId = 0x1, kAlterColNullable = 0x4, kAlterColKinds = 0xf00;
constexpr int32_t kAlterRegInt64RowId = 0x10;

Text number_clause(int32_t p, int32_t s) {
  return u" NUMBER(" + vyr::common::db_decimal(p) + u"," + vyr::common::db_decimal(s) + u")";
}

}  // namespace

int db_column_alter_clause(const OraColumnAlterInput& in, OraColumnAlterClause* out) {
  *out = OraColumnAlterClause{};
  out->registry_size = in.size;
  out->registry_digits = in.digits;
  const int32_t t = in.type;
  const bool numeric = t == DB_CT_SMALLINT || t == DB_CT_INTEGER || t == DB_CT_FLOAT || t == DB_CT_DOUBLE ||
                       t == DB_CT_INT64;
  if (!in.empty) {
    if (in.size < in.registered_size) return QO_UNSUPPORTED;
    if (numeric && in.digits < in.registered_digits) return QO_UNSUPPORTED;
    if ((t == DB_CT_FLOAT || t == DB_CT_DOUBLE) && in.digits > in.registered_digits) return QO_UNSUPPORTED;
  }
  if (in.size == in.registered_size && in.digits == in.registered_digits) {
    out->unchanged = true;
    return 0;
  }
  if (t == DB_CT_STRING || t == DB_CT_NSTRING) {
    if (in.size == in.registered_size) return QO_UNSUPPORTED;  // only the digits differ
    const bool allowed = t == DB_CT_NSTRING ||
                         (in.unicode_strings && in.registered_size <= 2000 && in.dbms_size <= 2000);
    if (!allowed) return QO_UNSUPPORTED;
    out->national = true;
    return 0;
  }
  if (!numeric) return QO_UNSUPPORTED;
  if (in.size > 38) return QO_NAME_TOO_LONG;
  const bool no_size = in.size == 0 && in.digits == 0;
  switch (t) {
    case DB_CT_SMALLINT:
      if (no_size) {
        out->clause = u" NUMBER(4,0)";
        out->registry_size = 4;
        out->registry_digits = 0;
        return 0;
      }
      if (in.size <= 5 && in.digits == 0) return out->clause = number_clause(in.size, 0), 0;
      return QO_NAME_TOO_LONG;
    case DB_CT_INTEGER:
      if (no_size) return out->clause = u" INTEGER", 0;
      if ((in.size >= 5 && in.size <= 10 && in.digits == 0) || in.size == 38)
        return out->clause = number_clause(in.size, in.digits), 0;
      return QO_NAME_TOO_LONG;
    case DB_CT_FLOAT:
      if (no_size) {
        out->clause = u" NUMBER(6,2)";
        out->registry_size = 6;
        out->registry_digits = 2;
        return 0;
      }
      if (in.size <= 6 && in.digits > 0) return out->clause = number_clause(in.size, in.digits), 0;
      return QO_NAME_TOO_LONG;
    case DB_CT_DOUBLE:
      if (no_size) {
        out->clause = u" NUMBER(15,4)";
        out->registry_size = 15;
        out->registry_digits = 4;
        return 0;
      }
      if (in.size >= 7 && in.digits > 0) return out->clause = number_clause(in.size, in.digits), 0;
      if (in.dbms_size >= 10) return out->clause = u" NUMBER(" + vyr::common::db_decimal(in.size) + u")", 0;
      return QO_NAME_TOO_LONG;
    default:  // 64-bit integer
      if (no_size) return out->clause = u" INTEGER", 0;
      if ((in.size >= 10 && in.size <= 19 && in.digits == 0) || in.size == 38)
        return out->clause = number_clause(in.size, in.digits), 0;
      return QO_NAME_TOO_LONG;
  }
}

namespace {

// "select 1 from <table> where rownum = 1": no row means empty; a failed check is not.
bool db_table_is_empty(DB_INSTANCE* inst, const Text& table) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, u"select 1 from " + table + u" where rownum = 1");
  if (rc == 0) rc = c.execute();
  return rc == QO_NO_MORE_ROWS;
}

struct AlterColumns {
  DB_INSTANCE* inst;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  bool hooked = false;
  ~AlterColumns() {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (hooked && h.column_defs_release) h.column_defs_release(count, list);
    else if (!hooked) std::free(list);
  }
  int read(const Text& table) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (h.column_defs_hook) {
      hooked = true;
      return db_get_table_column_defs_hook(inst, table.c_str(), &list, &count);
    }
    return DB_registered_columns_get_list(inst, table.c_str(), &list, &count);
  }
};

int alter_column(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_COLUMN_REGINFO* wanted) {
  if (int rc = db_registered_owner_check(inst, r, true)) return rc;
  const Text table = Text(r->owner) + u"." + r->table_name, column = wanted->column_name;
  if (db_ddl_name_check(table) != 0 || db_ddl_name_check(column) != 0) return QO_INVALID_NAME;
  AlterColumns cols{inst};
  if (int rc = cols.read(table)) return rc;
  OraDescribed described;
  if (int rc = db_describe_sql(inst, (u"SELECT " + column + u" FROM " + table).c_str(), &described)) return rc;
  const DB_COLUMN_DEF dbms = described.columns.empty() ? DB_COLUMN_DEF{} : described.columns[0];
  const DB_COLUMN_REGINFO* reg_col = nullptr;
  for (int16_t i = 0; i < cols.count; ++i)
    if (vyr::core::wequal_nocase(vyr::core::wstr(cols.list[i].column_name), column)) reg_col = &cols.list[i];
  if (!reg_col) return QO_COLUMN_NOEXIST;
  if (dbms.rowid_kind != 3 || reg_col->vyr_type == DB_CT_SHAPE) return QO_UNSUPPORTED;
  // A 32-bit column the DBMS keeps as a 38-digit number becomes a 64-bit one in the
  // registry alone, the row-id column too; no other change touches the row-id column.
  const bool int64 = inst->config && inst->config->int64types;
  const bool promotion = int64 && wanted->vyr_type == DB_CT_INT64 && reg_col->vyr_type == DB_CT_INTEGER;
  if (!promotion &&
      ((reg_col->object_flags & kAlterColRowId) || vyr::core::wequal_nocase(column, vyr::core::wstr(r->rowid_column))))
    return QO_UNSUPPORTED;
  if (promotion) {
    DB_COLUMN_REGINFO row = *reg_col;
    row.vyr_type = DB_CT_INT64;
    if (int rc = DB_column_registry_def_update(inst, &row)) return rc;
    if (!(reg_col->object_flags & kAlterColRowId)) return 0;
    DB_REGINFO wide = *r;
    wide.object_flags |= kAlterRegInt64RowId;
    return DB_sp_registry_def_update(inst, &wide);
  }
  if (!int64 && wanted->vyr_type == DB_CT_INT64 && reg_col->vyr_type != DB_CT_INT64) return QO_INVALID_COLUMN_TYPE;
  const bool mv = r->object_flags & DB_REG_MULTIVERSION;
  const Text adds = db_make_adds_table_name(r->registration_id, r->owner);
  const bool adds_empty = !mv || db_table_is_empty(inst, adds);
  bool empty = db_table_is_empty(inst, table) && adds_empty;
  if (empty && (r->object_flags & DB_REG_ARCHIVING)) {
    Text history;
    DB_REGINFO hreg{};
    empty = db_registered_history(inst, r, &history, &hreg) == 0 && db_table_is_empty(inst, history);
  }
  if (wanted->vyr_type != reg_col->vyr_type) {
    if (!empty) return QO_UNSUPPORTED;
    DB_COLUMN_DEF def{};
    vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, column);
    def.type = wanted->vyr_type;
    def.size = wanted->column_size;
    def.decimal_digits = wanted->decimal_digits;
    def.nullable = (wanted->object_flags & kAlterColNullable) ? 1 : 0;
    def.rowid_kind = 3;
    if (DB_registered_table_drop_column(inst, r, column.c_str()) != 0) return QO_UNSUPPORTED;
    if (DB_registered_table_add_column(inst, r, &def) != 0) return QO_UNSUPPORTED;
    // The registry row takes the new type: clients read the column's type from it.
    DB_COLUMN_REGINFO row = *reg_col;
    row.vyr_type = wanted->vyr_type;
    row.column_size = wanted->column_size;
    row.decimal_digits = wanted->decimal_digits;
    row.object_flags = (reg_col->object_flags & ~kAlterColNullable) | (wanted->object_flags & kAlterColNullable);
    return DB_column_registry_def_update(inst, &row);
  }
  OraColumnAlterInput in;
  in.type = reg_col->vyr_type;
  in.registered_size = reg_col->column_size;
  in.registered_digits = reg_col->decimal_digits;
  in.size = wanted->column_size;
  in.digits = wanted->decimal_digits;
  in.dbms_size = dbms.size;
  in.empty = empty;
  in.unicode_strings = inst->common.hooks.unicode_string_types == 1;
  OraColumnAlterClause clause;
  if (int rc = db_column_alter_clause(in, &clause)) return rc;
  if ((wanted->object_flags ^ reg_col->object_flags) & ~(kAlterColNullable | kAlterColKinds)) return QO_UNSUPPORTED;
  Text base_sql, adds_sql;
  if (!clause.unchanged) {
    const Text type =
        clause.national ? u" NVARCHAR2(" + vyr::common::db_decimal(clause.registry_size) + u")" : clause.clause;
    base_sql = u"ALTER TABLE " + table + u" MODIFY (" + column + type;
    if (mv) adds_sql = u"ALTER TABLE " + adds + u" MODIFY (" + column + type;
  }
  DB_COLUMN_REGINFO row = *wanted;
  row.column_size = clause.unchanged ? wanted->column_size : clause.registry_size;
  row.decimal_digits = clause.unchanged ? wanted->decimal_digits : clause.registry_digits;
  const bool want_null = wanted->object_flags & kAlterColNullable;
  const bool was_null = reg_col->object_flags & kAlterColNullable;
  const bool new_kinds = (wanted->object_flags & kAlterColKinds) & ~(reg_col->object_flags & kAlterColKinds);
  bool registry_only = false;
  if (mv && was_null && !want_null && !adds_empty) {
    if (!new_kinds) return QO_UNSUPPORTED;
    registry_only = true;
  }
  if (!registry_only) {
    const auto add = [&](const char16_t* clause_text) {
      if (base_sql.empty()) {
        base_sql = u"ALTER TABLE " + table + u" MODIFY (" + column;
        if (mv) adds_sql = u"ALTER TABLE " + adds + u" MODIFY (" + column;
      }
      base_sql += clause_text;
      if (mv) adds_sql += clause_text;
    };
    if (want_null && !dbms.nullable) add(u" NULL");
    else if (!want_null && dbms.nullable) add(u" NOT NULL");
    else row.object_flags = (row.object_flags & ~kAlterColNullable) | (reg_col->object_flags & kAlterColNullable);
  }
  if (!registry_only && !base_sql.empty()) {
    for (Text* sql : {&base_sql, &adds_sql}) {
      if (sql->empty()) continue;
      *sql += u")";
      if (db_execute_immediate(inst, sql->c_str(), 0, kExecEndsTransaction) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "'%U' failed.\n", sql->c_str());
        return QO_DB_IO_ERROR;
      }
    }
    return DB_column_registry_def_update(inst, &row);
  }
  if (new_kinds) return DB_column_registry_def_update(inst, &row);
  return vyr::common::kRegistryStampNotDue;
}

}  // namespace

}  // namespace vyr::ora

extern "C" int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg,
                                                   const DB_COLUMN_REGINFO* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    // Other connections hold the column as it was: the registry's stamp moves.
    return vyr::common::db_registered_columns_changed(inst, vyr::ora::alter_column(inst, reg, column));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
