// SQL Server's column changes of registered tables: the common add, drop and rename
// (vyr/cli/registry/registered_columns.h) over its names and registry writes, and a
// registered column's metadata altered with the T-SQL it needs.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "registered_tables/mss_registered_columns.h"

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_stats_rows.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_describe.h"
#include "versioning/mss_column_registry.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_columns.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

constexpr int32_t kSwitchableFlags = 0xF00;  // column flags that need no DDL
constexpr int32_t kNotMultiversionedRowId = 3;
// The DBMS refusing the change: 1001 (a size out of range), 3723 (a constraint or index
// depends on it), 5074 (an object depends on the column).
bool refused_change(int32_t dbms_code) { return dbms_code == 1001 || dbms_code == 3723 || dbms_code == 5074; }

bool same_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return mss::db_compare_names(inst, a, b) == 0; }

Text registered_adds_table(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return mss::db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
}
// A name the engine made (parts without dots) as bracketed parts.
Text bracketed_dotted(const Text& dotted) {
  Text out;
  size_t at = 0;
  while (true) {
    const size_t dot = dotted.find(u'.', at);
    out += mss::db_bracketed_part(dotted.substr(at, dot == Text::npos ? Text::npos : dot - at));
    if (dot == Text::npos) return out;
    out += u".";
    at = dot + 1;
  }
}
Text registered_business_sql(const DB_REGINFO* reg) {
  return mss::db_bracketed_part(vyr::core::wstr(reg->owner)) + u"." + mss::db_bracketed_part(vyr::core::wstr(reg->table_name));
}

int registry_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  return mss::db_registered_column_rows(inst, table, rows);
}

// A registry row written again under the column's new name, its object id as the
// column registry gives it.
int write_renamed_row(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& row, const VYRWCHAR* new_column) {
  mss::MssColumnRow r{row, 0};
  if (int rc = mss::S_column_set_object_id(inst, &r)) return rc;
  vyr::core::wcopy(r.c.column_name, DB_COLREG_COLUMN_LEN, new_column);
  return mss::db_col_registry_def_update(inst, &r.c, r.object_id, row.column_name);
}

const vyr::cli::RegisteredColumnPolicy kRegisteredColumnPolicy = {
    mss::db_registry_compare_names,
    registered_adds_table,
    mss::db_make_history_table_name,
    registry_rows,
    write_renamed_row,
    [](DB_INSTANCE* inst) {
      return mss::db_trans_in_user_transaction(inst) ? 0 : mss::db_trans_commit_or_restart(inst);
    },
};

int history_of(DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name, DB_REGINFO* history) {
  return vyr::cli::db_registered_history_of(kRegisteredColumnPolicy, inst, reg, name, history);
}

int drop_from_business_and_adds(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  return vyr::cli::db_registered_drop_from_business_and_adds(kRegisteredColumnPolicy, inst, reg, column);
}

// The DBMS's description of one column.
int describe_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column, DB_COLUMN_DEF* out) {
  const Text table = mss::db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner),
                                             vyr::core::wstr(reg->table_name));
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = mss::db_table_describe_catalog(inst, table.c_str(), reg, &n, &defs);
  if (rc == 0) {
    rc = QO_COLUMN_NOEXIST;
    for (int16_t i = 0; i < n; ++i)
      if (same_name(inst, defs[i].name, column)) {
        *out = defs[i];
        rc = 0;
        break;
      }
  }
  std::free(defs);
  return rc;
}

bool is_numeric(int32_t t) {
  return t == DB_CT_SMALLINT || t == DB_CT_INTEGER || t == DB_CT_FLOAT || t == DB_CT_DOUBLE || t == DB_CT_INT64;
}

}  // namespace

namespace vyr::sqlserver {

int db_altered_numeric_type_text(int32_t type, int32_t g, int32_t m, Text* text) {
  text->clear();
  auto numeric = [&] {
    *text = u" NUMERIC(" + vyr::core::widen(std::to_string(g)) + u"," + vyr::core::widen(std::to_string(m)) + u")";
    return 0;
  };
  switch (type) {
    case DB_CT_SMALLINT:
      if (g > 5 || m != 0) return QO_NAME_TOO_LONG;
      *text = u" SMALLINT";
      return 0;
    case DB_CT_INTEGER:
      if (!(g == 0 || (g >= 5 && g <= 10)) || m != 0) return QO_NAME_TOO_LONG;
      *text = u" INTEGER";
      return 0;
    case DB_CT_FLOAT:
      if (g == 0 && m == 0) {
        *text = u" REAL";
        return 0;
      }
      return g <= 6 && m > 0 ? numeric() : QO_NAME_TOO_LONG;
    case DB_CT_DOUBLE:
      if ((g == 0 && m == 0) || g > 38) {
        *text = u" FLOAT(53)";
        return 0;
      }
      return (g >= 7 && m > 0) || g >= 10 ? numeric() : QO_NAME_TOO_LONG;
    case DB_CT_INT64:
      if (!(g == 0 || (g >= 10 && g <= 19)) || m != 0) return QO_NAME_TOO_LONG;
      *text = u" BIGINT";
      return 0;
    default:
      return QO_UNSUPPORTED;
  }
}

int S_get_column_type_text(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* column, Text* text) {
  text->clear();
  const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParams(inst, nullptr, u"{ call sp_columns (?,?,?,?) }", 4, pairs, true);
  const Text owner = db_unquote_name(vyr::core::wstr(column->owner));
  if (rc == 0) rc = c.setWString(1, 0, column->table_name);
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(3, 0, column->database_name);
  if (rc == 0) rc = c.setWString(4, 0, column->column_name);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return rc;
  VYRWCHAR name[130] = {};
  int null = 0, scale_null = 0;
  int32_t precision = 0, scale = 0;
  if ((rc = c.getWString(6, &null, name, 130)) != 0) return rc;
  if ((rc = c.getInt(7, &null, &precision)) != 0) return rc;
  if ((rc = c.getInt(9, &scale_null, &scale)) != 0) return rc;
  const Text type = vyr::core::wstr(name);
  const Text p = vyr::core::widen(std::to_string(precision));
  if (type == u"decimal" || type == u"numeric") {
    *text = type + u" (" + p + (scale_null == vyr::common::kCursorNull ? Text(u")") : u"," + vyr::core::widen(std::to_string(scale)) + u")");
  } else if (type == u"char" || type == u"varchar" || type == u"nchar" || type == u"nvarchar" || type == u"binary" ||
             type == u"varbinary") {
    *text = type + u" (" + p + u")";
  } else {
    *text = type;
  }
  return 0;
}

int S_table_is_empty(DB_INSTANCE* inst, const Text& table) {
  vyr::odbc::CliCursor c;
  if (c.prepareAndExecuteDefault(inst, nullptr, u"select count(*) from " + table) != 0) return 0;
  int null = 0;
  int32_t count = 0;
  if (c.getInt(1, &null, &count) != 0) return 0;
  return count <= 0 ? 1 : 0;
}

}  // namespace vyr::sqlserver

namespace {

int alter_steps(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  if (!inst || !reg || !wanted) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const Text name = mss::db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner),
                                              vyr::core::wstr(reg->table_name));
    int32_t layer_mask = 0;
    if (reg->object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr,
                                                   mss::db_current_user_name(inst).c_str(), &layer))
        return rc;
      if (layer) layer_mask = layer->layer_mask;
    }
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    const bool archived = reg->object_flags & DB_REG_ARCHIVING;
    std::vector<DB_COLUMN_REGINFO> rows;
    if ((archived && !versioned) || (layer_mask & mss::DB_HAS_GEOM_COL_MASK)) {
      std::vector<mss::MssColumnRow> direct;
      if (int rc = mss::db_column_registry_read(inst, name.c_str(), &direct)) return rc;
      for (const mss::MssColumnRow& r : direct) rows.push_back(r.c);
    } else if (int rc = registry_rows(inst, vyr::cli::db_registered_owner_table(reg), &rows)) {
      return rc;
    }
    DB_COLUMN_DEF described{};
    if (int rc = describe_column(inst, reg, wanted->column_name, &described)) return rc;
    const Text adds = versioned ? bracketed_dotted(registered_adds_table(inst, reg)) : Text();
    Text history;
    if (versioned && archived)
      if (int rc = history_of(inst, reg, &history, nullptr)) return rc;

    const DB_COLUMN_REGINFO* found = nullptr;
    for (const DB_COLUMN_REGINFO& r : rows)
      if (same_name(inst, r.column_name, wanted->column_name)) {
        found = &r;
        break;
      }
    if (!found) return QO_COLUMN_NOEXIST;
    const DB_COLUMN_REGINFO row = *found;
    DB_COLUMN_REGINFO record = *wanted;
    if (described.rowid_kind != kNotMultiversionedRowId || described.type == DB_CT_SHAPE) return QO_UNSUPPORTED;

    const int32_t int64types = inst->server_config ? inst->server_config->int64types : 0;
    if (record.vyr_type == DB_CT_INT64 && row.vyr_type != DB_CT_INT64) {
      if (int64types == 0) return QO_INVALID_COLUMN_TYPE;
      if (int64types == 1 && row.vyr_type == DB_CT_INTEGER) {
        // The column holds 64-bit values already: only the registry learns it.
        if (int rc = DB_column_registry_def_update(inst, &record)) return rc;
        if (!(row.object_flags & DB_COLREG_ROWID)) return 0;
        DB_REGINFO wider = *reg;
        wider.object_flags |= DB_REG_ROWID_INT64;
        return DB_sp_registry_def_update(inst, &wider);
      }
    }

    const Text business = registered_business_sql(reg);
    const bool business_empty = mss::S_table_is_empty(inst, business) == 1;
    const bool adds_empty = !versioned || mss::S_table_is_empty(inst, adds) == 1;
    const bool history_empty = history.empty() || mss::S_table_is_empty(inst, bracketed_dotted(history)) == 1;
    const bool all_empty = business_empty && adds_empty && history_empty;

    if (record.vyr_type != row.vyr_type) {
      if (!all_empty) return QO_UNSUPPORTED;
      DB_COLUMN_DEF def{};
      vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, row.column_name);
      def.type = record.vyr_type;
      def.size = record.column_size;
      def.decimal_digits = record.decimal_digits;
      def.nullable = 1;
      def.rowid_kind = kNotMultiversionedRowId;
      if (drop_from_business_and_adds(inst, reg, row.column_name) != 0) return QO_UNSUPPORTED;
      // The history table gives its column up too, so the add below finds all three
      // tables without it; a failed add puts the old column back.
      if (!history.empty() && DB_table_drop_column(inst, history.c_str(), row.column_name) != 0) {
        vyr::cli::db_undo_keeping_error(inst, [&] {
          DB_table_add_column(inst, vyr::cli::db_registered_owner_table(reg).c_str(), &described, reg);
          return DB_table_add_column(inst, registered_adds_table(inst, reg).c_str(), &described, reg);
        });
        return QO_UNSUPPORTED;
      }
      if (DB_registered_table_add_column(inst, reg, &def) != 0) {
        vyr::cli::db_undo_keeping_error(inst, [&] { return DB_registered_table_add_column(inst, reg, &described); });
        return QO_UNSUPPORTED;
      }
      return 0;
    }

    const int32_t t = row.vyr_type;
    const int32_t g = record.column_size, m = record.decimal_digits;
    const bool text_type = t == DB_CT_STRING || t == DB_CT_NSTRING;
    const Text column = mss::db_bracketed_part(vyr::core::wstr(row.column_name));
    Text type_text;  // the new type, empty when the type stays
    if (g != row.column_size || m != row.decimal_digits) {
      if (!all_empty) {
        if (is_numeric(t) && (g < row.column_size || m < row.decimal_digits)) return QO_UNSUPPORTED;
        if ((t == DB_CT_FLOAT || t == DB_CT_DOUBLE) && m > row.decimal_digits) return QO_UNSUPPORTED;
        if (text_type && g < row.column_size) return QO_UNSUPPORTED;
      }
      if (is_numeric(t)) {
        if (int rc = mss::db_altered_numeric_type_text(t, g, m, &type_text)) return rc;
      } else if (text_type) {
        if (g == row.column_size) return QO_UNSUPPORTED;
        if (t == DB_CT_STRING &&
            (!inst->common.hooks.unicode_string_types || row.column_size > 2000 || described.size > 2000))
          return QO_UNSUPPORTED;
        type_text = u" NVARCHAR(" + vyr::core::widen(std::to_string(g)) + u")";
      } else {
        return QO_UNSUPPORTED;
      }
    }
    if ((record.object_flags ^ row.object_flags) & ~(DB_COLREG_NULLABLE | kSwitchableFlags)) return QO_UNSUPPORTED;
    const bool row_nullable = row.object_flags & DB_COLREG_NULLABLE;
    const bool want_nullable = record.object_flags & DB_COLREG_NULLABLE;
    const bool switches_on = !(row.object_flags & kSwitchableFlags) && (record.object_flags & kSwitchableFlags);
    if (versioned && !adds_empty && row_nullable && !want_nullable) {
      if (!switches_on) return QO_UNSUPPORTED;
      return DB_column_registry_def_update(inst, &record);
    }

    // The NULL rule of the statement: the wanted one when it changes, else the column's
    // own (an ALTER COLUMN without a rule would make a NOT NULL column nullable).
    Text rule;
    Text current_type;
    const bool dbms_nullable = described.nullable != 0;
    if (row_nullable != want_nullable) {
      if (int rc = mss::S_get_column_type_text(inst, &row, &current_type)) return rc;
      if (want_nullable != dbms_nullable) rule = want_nullable ? u" NULL" : u" NOT NULL";
      else record.object_flags = (record.object_flags & ~DB_COLREG_NULLABLE) | (row.object_flags & DB_COLREG_NULLABLE);
    }
    if (!type_text.empty() && rule.empty() && !dbms_nullable) rule = u" NOT NULL";
    if (type_text.empty() && rule.empty()) {
      if (switches_on) return DB_column_registry_def_update(inst, &record);
      return vyr::common::kRegistryStampNotDue;
    }
    const Text target = type_text.empty() ? u" " + current_type : type_text;
    const Text change = u" ALTER COLUMN " + column + target + rule;
    const Text statement = u"ALTER TABLE " + business + change;
    // What takes the business table back when the adds table refuses the change.
    Text undo;
    if (versioned) {
      Text old_type = current_type;
      if (old_type.empty())
        if (int rc = mss::S_get_column_type_text(inst, &row, &old_type)) return rc;
      undo = u"ALTER TABLE " + business + u" ALTER COLUMN " + column + u" " + old_type +
             (dbms_nullable ? u" NULL" : u" NOT NULL");
    }
    int rc = mss::db_execute_immediate(inst, statement, false, 1);
    if (rc == 0 && versioned) {
      rc = mss::db_execute_immediate(inst, u"ALTER TABLE " + adds + change, true, 1);
      if (rc != 0) vyr::cli::db_undo_keeping_error(inst, [&] { return mss::db_execute_immediate(inst, undo, true, 1); });
    }
    if (rc == 0) return DB_column_registry_def_update(inst, &record);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "'%U' failed.\n", statement.c_str());
    return rc == QO_DB_IO_ERROR && refused_change(inst->common.xerr.dbms_code) ? QO_UNSUPPORTED : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  return vyr::cli::db_registered_table_add_column(kRegisteredColumnPolicy, inst, reg, column);
}

int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  return vyr::cli::db_registered_table_drop_column(kRegisteredColumnPolicy, inst, reg, column);
}

int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  return vyr::cli::db_registered_table_rename_column(kRegisteredColumnPolicy, inst, reg, column, new_column);
}

// Other connections hold the column as it was: the registry's stamp moves.
int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  return vyr::common::db_registered_columns_changed(inst, alter_steps(inst, reg, wanted));
}

}  // extern "C"

namespace vyr::sqlserver {

}  // namespace vyr::sqlserver
