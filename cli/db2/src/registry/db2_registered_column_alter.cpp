// A registered DB2 column given a new definition: its type, size, scale, nullability or
// further flags, in the DBMS (business table, then the adds table A<n>, each reorganised
// and its statistics renewed) and in the column registry. A change the table's rows or
// the column's role do not allow is refused (-296) before any statement runs.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_column_registry.h"
#include "registry/db2_column_type_text.h"
#include "registry/db2_registered_indexes.h"
#include "statement/db2_describe.h"
#include "stream/db2_column_defs.h"
#include "tables/db2_dbms_stats.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/registry_stamp.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kFurtherFlags = 0xF00;  // column flags that need no DDL
constexpr int16_t kNotRowId = 3;

bool is_text(int32_t t) { return t == DB_CT_STRING || t == DB_CT_NSTRING; }

// 1 when the table has no rows; any failure counts as rows.
int S_table_is_empty(DB_INSTANCE* inst, const Text& table) {
  vyr::odbc::CliCursor c;
  if (c.prepare(inst, nullptr, u"select count(*) from " + table, vyr::odbc::kCursorPrimary) != 0) return 0;
  int null = 0;
  int64_t count = 0;
  if (c.execute() != 0 || c.getInt64(1, &null, &count) != 0) return 0;
  return count < 1 ? 1 : 0;
}

// The registered columns of the table: the server's records when it keeps them, else
// the registry's rows.
int registered_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return db_column_registry_rows(inst, table, rows);
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t count = 0;
  if (int rc = h.column_defs_hook(h.server_context, table.c_str(), &records, &count)) return rc;
  rows->assign(records, records + std::max<int16_t>(count, 0));
  if (h.column_defs_release) h.column_defs_release(count, records);
  return 0;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

namespace {

int alter_steps(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  if (!inst || !reg || !wanted) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    for (const VYRWCHAR* part : {reg->owner, reg->table_name, wanted->column_name})
      if (!part[0] || DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
    // The owner alone changes the table's columns.
    if (db_compare_names(reg->owner, inst->current_user) != 0) return QO_NO_PERMISSIONS;
    const Text business = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    std::vector<DB_COLUMN_REGINFO> rows;
    if (int rc = registered_rows(inst, business, &rows)) return rc;
    DB_COLUMN_DEF described{};
    {
      DB_COLUMN_DEF* defs = nullptr;
      const VYRWCHAR* names[] = {wanted->column_name};
      if (int rc = db_table_get_column_defs_from_dbms(inst, nullptr, business.c_str(), reg, 1, names, &defs, nullptr))
        return rc;
      if (defs) described = defs[0];
      std::free(defs);
    }
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    const bool archived = versioned && (reg->object_flags & DB_REG_ARCHIVING);
    const Text adds = versioned ? db2_registered_index_policy().adds_table(inst, reg) : Text();
    Text history;
    if (archived)
      if (int rc = db_registration_get_history_table_name(inst, reg, &history)) return rc;

    const auto found = std::find_if(rows.begin(), rows.end(), [&](const DB_COLUMN_REGINFO& r) {
      return db_compare_names(r.column_name, wanted->column_name) == 0;
    });
    if (found == rows.end()) return QO_COLUMN_NOEXIST;
    const DB_COLUMN_REGINFO row = *found;
    if (described.rowid_kind != kNotRowId || described.type == DB_CT_SHAPE) return QO_UNSUPPORTED;

    DB_COLUMN_REGINFO record = *wanted;
    const int32_t int64types = inst->server_config ? inst->server_config->int64types : 0;
    if (record.vyr_type == DB_CT_INT64 && row.vyr_type != DB_CT_INT64) {
      if (int64types == 0) return QO_INVALID_COLUMN_TYPE;
      if (int64types == 1 && row.vyr_type == DB_CT_INTEGER) {
        // DB2's INTEGER column takes the registry's 64-bit type without DDL.
        if (int rc = DB_column_registry_def_update(inst, &record)) return rc;
        if (!(row.object_flags & DB_COLREG_ROWID)) return 0;
        DB_REGINFO wider = *reg;
        wider.object_flags |= DB_REG_ROWID_INT64;
        return DB_sp_registry_def_update(inst, &wider);
      }
    }

    const bool business_empty = S_table_is_empty(inst, business) == 1;
    const bool adds_empty = !versioned || S_table_is_empty(inst, adds) == 1;
    const bool history_empty = history.empty() || S_table_is_empty(inst, history) == 1;
    const bool all_empty = business_empty && adds_empty && history_empty;

    // Another type: the column goes and comes again, which only empty tables allow.
    if (record.vyr_type != row.vyr_type) {
      if (!all_empty) return QO_UNSUPPORTED;
      DB_COLUMN_DEF def{};
      vyr::core::wcopy(def.name, DB_COLUMN_NAME_LEN, row.column_name);
      def.type = record.vyr_type;
      def.size = record.column_size;
      def.decimal_digits = record.decimal_digits;
      def.nullable = (record.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
      def.rowid_kind = kNotRowId;
      if (DB_registered_table_drop_column(inst, reg, row.column_name) != 0) return QO_UNSUPPORTED;
      if (DB_registered_table_add_column(inst, reg, &def) != 0) return QO_UNSUPPORTED;
      return DB_column_registry_def_update(inst, &record);
    }

    const int32_t t = row.vyr_type, size = record.column_size, scale = record.decimal_digits;
    const bool smaller = size < row.column_size || scale < row.decimal_digits;
    if (!all_empty && ((db_column_type_is_numeric(t) && smaller) || (is_text(t) && size < row.column_size))) return QO_UNSUPPORTED;
    const Text column = vyr::core::wstr(row.column_name);
    Text type_text;
    if (size != row.column_size || scale != row.decimal_digits) {
      if (!all_empty && (t == DB_CT_FLOAT || t == DB_CT_DOUBLE) && scale > row.decimal_digits) return QO_UNSUPPORTED;
      if (is_text(t) && size == row.column_size) return QO_UNSUPPORTED;
      if (int rc = db_altered_type_text(inst, t, size, scale, described, &type_text)) return rc;
    }
    if ((record.object_flags ^ row.object_flags) & ~(DB_COLREG_NULLABLE | kFurtherFlags)) return QO_UNSUPPORTED;
    const bool row_nullable = row.object_flags & DB_COLREG_NULLABLE;
    const bool want_nullable = record.object_flags & DB_COLREG_NULLABLE;
    const bool flags_on = !(row.object_flags & kFurtherFlags) && (record.object_flags & kFurtherFlags);
    if (versioned && !adds_empty && row_nullable && !want_nullable) {
      if (!flags_on) return QO_UNSUPPORTED;
      return DB_column_registry_def_update(inst, &record);
    }

    // The statement's alterations of the column: its type, then its NULL rule when the
    // DBMS's differs from the one wanted.
    Text change;
    if (!type_text.empty()) change = u" ALTER COLUMN " + column + u" SET DATA TYPE" + type_text;
    if (row_nullable != want_nullable) {
      Text null_rule;
      if (int rc = db_column_null_rule_change(column, want_nullable, described.nullable != 0, &null_rule)) return rc;
      if (null_rule.empty())
        record.object_flags = (record.object_flags & ~DB_COLREG_NULLABLE) | (row.object_flags & DB_COLREG_NULLABLE);
      change += null_rule;
    }
    if (change.empty())
      return flags_on ? DB_column_registry_def_update(inst, &record) : vyr::common::kRegistryStampNotDue;

    struct Target {
      Text table;
      const char* reorg_failure;
    };
    std::vector<Target> targets = {
        {business, "DB_registered_column_metadata_alter (%U) Execute DDL Error on table REORG (%d)\n"}};
    if (versioned)
      targets.push_back({adds, "DB_registered_column_metadata_alter (%U) Execute DDL Error on adds table REORG (%d)\n"});
    // Both tables take the change in one unit of work: a failure on the adds table leaves
    // the business table as it was.
    for (const Target& target : targets) {
      const int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + target.table + change, true, kDb2KeepOpen);
      if (rc != 0 && rc != kDb2NoRow) {
        const DB_XERR kept = inst->common.xerr;
        (void)db_rollback_ddlsql(inst);
        inst->common.xerr = kept;
        return QO_UNSUPPORTED;
      }
    }
    if (int rc = db_commit_ddlsql(inst)) return rc;
    for (const Target& target : targets) {
      // Reorganised and analysed under the table's owner, whoever asks.
      int32_t count = 0;
      if (int reorg = db_table_reorg(inst, reg->owner, target.table.c_str(), &count)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, target.reorg_failure, target.table.c_str(), reorg);
        return reorg;
      }
    }
    return DB_column_registry_def_update(inst, &record);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

// Other connections hold the column as it was: the registry's stamp moves.
int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* wanted) {
  return vyr::common::db_registered_columns_changed(inst, alter_steps(inst, reg, wanted));
}

}  // extern "C"
