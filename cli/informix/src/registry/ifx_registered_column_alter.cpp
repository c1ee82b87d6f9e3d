// A registered Informix column given a new definition: a wider number or text, another
// NULL rule or further flags through MODIFY on the table and its adds table, as one unit
// with the column registry's row; another type only while every table of the
// registration is empty. A change the rows or the column's role forbid is -296 before
// any statement runs.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "registry/ifx_column_registry.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_alter.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

constexpr int32_t kFurtherFlags = 0xF00;  // column flags that need no DDL
constexpr int32_t kChangeableFlags = kFurtherFlags | DB_COLREG_NULLABLE;
constexpr int16_t kAttributeColumn = 3;
constexpr int32_t kDigitsMax = 38;
constexpr int32_t kDoublePrecisionMax = 32;
constexpr int32_t kVarcharMax = 255;
constexpr int32_t kCharMax = 4000;

Text num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

bool is_number(int32_t t) {
  return t == DB_CT_SMALLINT || t == DB_CT_INTEGER || t == DB_CT_FLOAT || t == DB_CT_DOUBLE || t == DB_CT_INT64;
}
bool is_text(int32_t t) { return t == DB_CT_STRING || t == DB_CT_NSTRING; }

// The registered definitions: the server's records when it keeps them (handed back at
// once), else the registry's rows.
int registered_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return registered_column_policy().registry_rows(inst, table, rows);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t count = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &count)) return rc;
  if (records) rows->assign(records, records + std::max<int16_t>(count, 0));
  if (h.column_defs_release) h.column_defs_release(count, records);
  return 0;
}

// The column as Informix describes it; -38 when the table has no such column.
int described_column(DB_INSTANCE* inst, const Text& table, const DB_REGINFO* reg, const VYRWCHAR* column,
                     DB_COLUMN_DEF* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe_from_dbms(inst, table.c_str(), reg, &count, &defs)) return rc;
  int rc = QO_COLUMN_NOEXIST;
  for (int16_t i = 0; i < count; ++i)
    if (registered_column_policy().compare_names(inst, defs[i].name, column) == 0) {
      *out = defs[i];
      rc = 0;
      break;
    }
  std::free(defs);
  return rc;
}

// The type text (leading blank) of a same-type column's new size and digits; `dbms` is
// the column as described now. -56 for a size or digits the type cannot take, -296 for a
// change the type does not allow.
int altered_type_text(int32_t type, int32_t size, int32_t digits, int32_t old_size, const DB_COLUMN_DEF& dbms,
                      const IfxTypeNames& names, Text* text) {
  auto numeric = [&](int32_t precision, int32_t scale) {
    *text = u" " + names.decimal + u"(" + num(precision) + u"," + num(scale) + u")";
    return 0;
  };
  auto plain = [&](const Text& name) {
    *text = u" " + name;
    return 0;
  };
  if (is_number(type) && size >= kDigitsMax + 1) return QO_NAME_TOO_LONG;
  switch (type) {
    case DB_CT_SMALLINT:
      return size <= 5 && digits == 0 ? plain(names.smallint) : int(QO_NAME_TOO_LONG);
    case DB_CT_INTEGER:
      if (digits != 0) return QO_NAME_TOO_LONG;
      if (size == 0 || size == 10) return plain(names.integer);
      return size >= 5 && size <= 9 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_FLOAT:
      if (size == 0 && digits == 0) return numeric(6, 2);
      return (size <= 7 && digits == 0) || (size < 10 && digits >= 0) ? numeric(dbms.size, digits)
                                                                       : int(QO_NAME_TOO_LONG);
    case DB_CT_DOUBLE:
      if (size == 0 && digits == 0) return plain(names.dbl);
      return size >= 7 && digits >= 0
                 ? numeric(std::min(dbms.size, kDoublePrecisionMax), dbms.decimal_digits)
                 : int(QO_NAME_TOO_LONG);
    case DB_CT_INT64:
      if (digits != 0) return QO_NAME_TOO_LONG;
      if (size == 0) return plain(names.bigint);
      return size >= 10 && size <= 19 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      if (size == old_size) return QO_UNSUPPORTED;  // the digits alone
      if (size == 0 && digits == 0) size = kVarcharMax;
      if (size < 1) return QO_NAME_TOO_LONG;
      if (size <= kVarcharMax) *text = u" " + names.varchar + u"(" + num(size) + u")";
      else if (size <= kCharMax) *text = u" " + names.fixed_char + u"(" + num(size) + u")";
      else *text = u" " + names.clob;
      return 0;
    default:
      return QO_UNSUPPORTED;
  }
}

int alter_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  const vyr::cli::RegisteredColumnPolicy& policy = registered_column_policy();
  // Every name reaches DDL: each is checked before any text is built.
  for (const VYRWCHAR* part : {reg->owner, reg->table_name, wanted->column_name})
    if (!db_ddl_identifier_ok(vyr::core::wstr(part))) return QO_INVALID_PARAM_VALUE;
  // The owner alone changes the table's columns.
  if (policy.compare_names(inst, reg->owner, inst->current_user) != 0) return QO_NO_PERMISSIONS;
  const Text business = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  std::vector<DB_COLUMN_REGINFO> rows;
  if (int rc = registered_rows(inst, business, &rows)) return rc;
  DB_COLUMN_DEF described{};
  if (int rc = described_column(inst, business, reg, wanted->column_name, &described)) return rc;
  const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
  const Text adds = versioned ? policy.adds_table(inst, reg) : Text();
  Text history;
  if (versioned && (reg->object_flags & DB_REG_ARCHIVING))
    if (int rc = policy.history_table(inst, reg, &history)) return rc;

  const auto found = std::find_if(rows.begin(), rows.end(), [&](const DB_COLUMN_REGINFO& r) {
    return policy.compare_names(inst, r.column_name, wanted->column_name) == 0;
  });
  if (found == rows.end()) return QO_COLUMN_NOEXIST;
  const DB_COLUMN_REGINFO row = *found;
  if (described.rowid_kind != kAttributeColumn || described.type == DB_CT_SHAPE) return QO_UNSUPPORTED;

  DB_COLUMN_REGINFO record = *wanted;
  bool decided = false;
  const int32_t int64types = inst->server_config ? inst->server_config->int64types : 0;
  const int step = vyr::cli::db_column_alter_to_int64(inst, *reg, row, record, int64types, &decided);
  if (decided) return step;

  const bool business_empty = vyr::cli::db_table_holds_no_row(inst, business);
  const bool adds_empty = !versioned || vyr::cli::db_table_holds_no_row(inst, adds);
  const bool history_empty = history.empty() || vyr::cli::db_table_holds_no_row(inst, history);
  const bool all_empty = business_empty && adds_empty && history_empty;

  // Another type: the column goes and comes again, which only empty tables allow.
  if (record.vyr_type != row.vyr_type) {
    if (!all_empty) return QO_UNSUPPORTED;
    return vyr::cli::db_column_alter_retype(inst, *reg, row, record);
  }

  const int32_t t = row.vyr_type, size = record.column_size, digits = record.decimal_digits;
  if (!all_empty) {
    if (is_number(t) && (size < row.column_size || digits < row.decimal_digits)) return QO_UNSUPPORTED;
    if (is_text(t) && size < row.column_size) return QO_UNSUPPORTED;
    if ((t == DB_CT_FLOAT || t == DB_CT_DOUBLE) && digits > row.decimal_digits) return QO_UNSUPPORTED;
  }
  IfxTypeNames names;
  if (int rc = db_table_type_names(inst, &names)) return rc;
  Text type_text;
  if (size != row.column_size || digits != row.decimal_digits)
    if (int rc = altered_type_text(t, size, digits, row.column_size, described, names, &type_text)) return rc;
  if ((record.object_flags ^ row.object_flags) & ~kChangeableFlags) return QO_UNSUPPORTED;

  const bool row_nullable = row.object_flags & DB_COLREG_NULLABLE;
  const bool want_nullable = record.object_flags & DB_COLREG_NULLABLE;
  const bool flags_on = (record.object_flags & ~row.object_flags & kFurtherFlags) != 0;
  if (versioned && !adds_empty && row_nullable && !want_nullable) {
    if (!flags_on) return QO_UNSUPPORTED;
    return DB_column_registry_def_update(inst, &record);
  }
  const bool dbms_nullable = described.nullable != 0;
  Text rule;
  if (row_nullable != want_nullable) {
    if (dbms_nullable == want_nullable)
      record.object_flags = (record.object_flags & ~DB_COLREG_NULLABLE) | (row.object_flags & DB_COLREG_NULLABLE);
    else
      rule = want_nullable ? u" NULL" : u" NOT NULL";
  }
  if (type_text.empty() && rule.empty())
    return flags_on ? DB_column_registry_def_update(inst, &record) : vyr::common::kRegistryStampNotDue;
  // MODIFY restates the whole column: a new type keeps the column's NOT NULL.
  if (rule.empty() && !dbms_nullable) rule = u" NOT NULL";

  const Text column = vyr::core::wstr(row.column_name);
  const Text change = u" MODIFY (" + column + (type_text.empty() ? Text() : u" " + type_text) + rule + u")";
  std::vector<Text> statements = {u"ALTER TABLE " + business + change};
  if (versioned) statements.push_back(u"ALTER TABLE " + adds + change);
  // The tables and the registry row as one unit: the registry's write commits it.
  for (const Text& sql : statements) {
    if (db_execute_ddlsql(inst, sql, true, kKeepOpen) != 0) {
      vyr::cli::db_undo_keeping_error(inst, [&] { return cli_profile().rollback_primary(inst); });
      return QO_UNSUPPORTED;
    }
  }
  const int rc = DB_column_registry_def_update(inst, &record);
  if (rc != 0) vyr::cli::db_undo_keeping_error(inst, [&] { return cli_profile().rollback_primary(inst); });
  return rc;
}

}  // namespace
}  // namespace vyr::informix

extern "C" {

int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  if (!inst || !reg || !wanted) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    // Other connections hold the column as it was: the registry's stamp moves.
    return vyr::common::db_registered_columns_changed(inst, vyr::informix::alter_column(inst, reg, wanted));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
