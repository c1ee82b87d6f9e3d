// A registered table's row-id column: added when missing, made unique, positive and NOT
// NULL (the rows numbered in ROWID ranges when they are not), with the unique index
// R<n>_vyr_rowid_uk. Each DDL and each numbered range commits, so a call that fails part
// way is repeated from the column as it stands.
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_indexes.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text rowid_decimal(int64_t v) { return vyr::core::widen(std::to_string(v)); }

Text rowid_table_of(const DB_REGINFO& r) { return Text(r.owner) + u"." + r.table_name; }

// The DBMS's failure kept in the instance's extended error as a DBMS failure.
int rowid_dbms_failure(DB_INSTANCE* inst) {
  if (!inst->common.xerr.dbms_code) inst->common.xerr.dbms_code = -1;
  inst->common.xerr.code = QO_DB_IO_ERROR;
  return QO_DB_IO_ERROR;
}

// A DDL statement's Oracle code (0 done), printed on failure with the code kept in the
// instance's extended error.
int32_t rowid_ddl(DB_INSTANCE* inst, const Text& sql) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora != 0) {
    const Text shown = ora_redact_sql(sql);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U> failed (%d)\n", shown.c_str(), int(ora));
    if (ora > 0) inst->common.xerr.dbms_code = ora;
  }
  return ora;
}

}  // namespace

// The unique row-id index of the registration: -63 counts as made; the Oracle code of
// the attempt stays in the instance's extended error.
int db_create_rowid_unique_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& index, int32_t* ora_out) {
  if (ora_out) *ora_out = 0;
  Text storage;
  if (reg->config_keyword[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (vyr::common::db_dbtune_get_keyword(inst, reg->object_flags, reg->config_keyword, &k) != 0 || !k)
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    if (const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, kB_INDEX_ROWID)) storage = v;
  }
  const int32_t ora =
      rowid_ddl(inst, u"CREATE UNIQUE INDEX " + index + u" on " + rowid_table_of(*reg) + u" (" + reg->rowid_column + u") " + storage);
  if (ora_out) *ora_out = ora > 0 ? ora : 0;
  if (ora == 0 || ora == QO_INDEX_EXISTS) return 0;
  return ora < 0 ? ora : QO_DB_IO_ERROR;
}

// The row-range update block that numbers the rows of the registered table 1, 2, 3 ...
// in ROWID order, committing after each range of `interval` rows.
Text db_rowid_numbering_block(const DB_REGINFO& reg, int32_t commit_base) {
  const int32_t interval = commit_base <= 0 ? 100000 : std::max(2500, commit_base * 10);
  const Text table = rowid_table_of(reg);
  const char* const pretty = std::getenv("VYRPRETTYSQL");
  Text sql;
  const auto line = [&](const Text& part) {
    sql += part;
    if (pretty) sql += u"\n";
  };
  for (const Text& part :
       {Text(u"DECLARE "), Text(u"TYPE row_range_t IS RECORD (start_rowid   ROWID, "), Text(u"end_rowid     ROWID, "),
        Text(u"update_count  PLS_INTEGER); "),
        Text(u"TYPE row_range_table_t IS TABLE OF row_range_t INDEX BY BINARY_INTEGER; "),
        Text(u"CURSOR update_query_cursor IS "), Text(u"SELECT ROWID "), u"FROM " + table + u" ",
        Text(u"ORDER BY ROWID; "), Text(u"row_range_table      row_range_table_t; "),
        Text(u"row_range_count      BINARY_INTEGER DEFAULT 0; "), Text(u"start_rowid          ROWID; "),
        Text(u"end_rowid            ROWID; "), Text(u"update_query_record  update_query_cursor%ROWTYPE; "),
        Text(u"update_count PLS_INTEGER DEFAULT 0;"), Text(u"end_of_table BOOLEAN DEFAULT FALSE; "),
        u"commit_interval PLS_INTEGER := " + rowid_decimal(interval) + u"; ", Text(u"new_row_id PLS_INTEGER := 1;"),
        Text(u"BEGIN /* Wendal plsql */ "), Text(u"OPEN update_query_cursor; "), Text(u"WHILE NOT end_of_table LOOP "),
        Text(u"WHILE NOT end_of_table AND update_count < commit_interval LOOP "),
        Text(u"FETCH update_query_cursor INTO update_query_record; "),
        Text(u"end_of_table := update_query_cursor%NOTFOUND; "), Text(u"IF NOT end_of_table THEN "),
        Text(u"IF start_rowid IS NULL THEN "), Text(u"start_rowid := update_query_record.ROWID; "), Text(u"END IF; "),
        Text(u"update_count := update_count + 1; "), Text(u"end_rowid := update_query_record.ROWID; "),
        Text(u"END IF; "), Text(u"END LOOP; "), Text(u"row_range_table (row_range_count).start_rowid := start_rowid; "),
        Text(u"row_range_table (row_range_count).end_rowid := end_rowid; "),
        Text(u"row_range_table (row_range_count).update_count := update_count; "),
        Text(u"row_range_count := row_range_count + 1; "), Text(u"update_count := 0; "), Text(u"start_rowid := NULL; "),
        Text(u"END LOOP; "), Text(u"CLOSE update_query_cursor; "),
        Text(u"FOR row_range_table_pos IN 0 .. (row_range_count - 1) LOOP "),
        Text(u"start_rowid := row_range_table (row_range_table_pos).start_rowid; "),
        Text(u"end_rowid := row_range_table (row_range_table_pos).end_rowid; "),
        Text(u"update_count := row_range_table (row_range_table_pos).update_count; "), Text(u"IF update_count > 0 THEN "),
        u"UPDATE /*+ FIRST_ROWS */ " + table + u" ",
        u"SET    " + Text(reg.rowid_column) + u" = (new_row_id - 1) + ROWNUM ",
        Text(u"WHERE  ROWID >= start_rowid AND ROWID <= end_rowid; "), Text(u"COMMIT; "),
        Text(u"new_row_id := new_row_id + update_count; "), Text(u"END IF; "), Text(u"END LOOP; "), Text(u"END; ")})
    line(part);
  return sql;
}

namespace {

// An existing index on the row-id column alone, after the unique index was refused as
// named (955) or as a column list already indexed (1408): the right one is kept, a
// primary key or a non-unique index gives way, another unique index takes the name.
// *renumber when the unique index meets duplicate keys.
int adopt_existing_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& index, int32_t refused,
                         bool* index_made, bool* renumber) {
  const Text table = rowid_table_of(*reg);
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(inst, table.c_str(), &count, &list)) return rc;
  DB_TABLE_METADATA md{};
  int rc = DB_table_get_dbms_metadata(inst, reg->owner, reg->table_name, 8, &md);
  const bool single_pk = rc == 0 && md.pk_column_count == 1 &&
                         vyr::core::wequal_nocase(md.pk_columns[0], reg->rowid_column);
  const Text pk = rc == 0 ? Text(md.pk_constraint) : Text();
  std::free(md.pk_columns);
  if (rc != 0) {
    db_index_list_free(list, count);
    return rc;
  }
  const DB_INDEX_DESC* found = nullptr;
  for (int32_t i = 0; i < count && !found; ++i)
    if (list[i].column_count == 1 && vyr::core::wequal_nocase(list[i].column_names[0], reg->rowid_column))
      found = &list[i];
  const Text found_name = found ? Text(found->index_name) : Text();
  const bool unique = found && found->unique;
  db_index_list_free(list, count);
  if (!found) {
    if (refused == 955) return QO_INDEX_EXISTS;
    return 0;
  }
  const bool is_pk = single_pk && (vyr::core::wequal_nocase(found_name, pk) || unique);
  *index_made = true;
  if (!is_pk && unique && vyr::core::wequal_nocase(found_name, index)) return 0;
  if (is_pk) {
    if (vyr::core::wequal_nocase(found_name, index)) return 0;
    if (rowid_ddl(inst, u"ALTER TABLE " + Text(reg->owner) + u"." + reg->table_name + u" DROP CONSTRAINT " + pk))
      return rowid_dbms_failure(inst);
  } else if (unique) {
    return rowid_ddl(inst, u"ALTER INDEX " + found_name + u" RENAME TO " + index) ? rowid_dbms_failure(inst) : 0;
  } else if (int drop = DB_table_drop_index(inst, table.c_str(), found_name.c_str())) {
    return drop;
  }
  vyr_xerr_clear(&inst->common.xerr);
  int32_t ora = 0;
  rc = db_create_rowid_unique_index(inst, reg, index, &ora);
  if (ora == 1452) {
    *index_made = false;
    *renumber = true;
    return 0;
  }
  return rc;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* reg, int64_t*) {
  if (!inst || !reg || !reg->rowid_column[0]) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // The names go into DDL text: each must be one plain name.
    for (const VYRWCHAR* part : {reg->owner, reg->table_name, reg->rowid_column})
      if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
    const Text index = u"R" + rowid_decimal(reg->registration_id) + u"_vyr_rowid_uk";
    const Text table = rowid_table_of(*reg), column = reg->rowid_column;
    bool nullable = true, index_made = false, renumber = false;

    // The column as the DBMS describes it; a missing one is added, allowing NULL.
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT t." + column + u" FROM " + table + u" t");
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (rc == 0) rc = c.getColumnDefs(&count, &defs, nullptr);
    const int32_t described_ora = c.lastError().native ? int32_t(c.lastError().native) : inst->common.xerr.dbms_code;
    c.close();
    if (rc != 0 && (described_ora == 904 || rc == QO_COLUMN_NOEXIST)) {
      if (rowid_ddl(inst, u"ALTER TABLE " + table + u" ADD " + column + u" INTEGER NULL")) return rowid_dbms_failure(inst);
      renumber = true;
    } else if (rc != 0) {
      std::free(defs);
      return rc;
    } else {
      const int32_t type = count > 0 ? defs[0].type : 0;
      nullable = count > 0 && defs[0].nullable;
      std::free(defs);
      const bool wide = inst->config && inst->config->int64types == 1;
      if (type != DB_CT_INTEGER && type != DB_CT_DOUBLE && !(type == DB_CT_INT64 && wide))
        return QO_INVALID_COLUMN_TYPE;
      // Not the layer's spatial column.
      if (reg->object_flags & DB_REG_LAYER) {
        QO_LAYER* layer = nullptr;
        const int found = DB_layer_get_info_by_table_name(inst, nullptr, reg->table_name, column.c_str(), reg->owner,
                                                          &layer);
        if (found == 0) return QO_INVALID_COLUMN_TYPE;
        if (found != QO_LAYER_NOEXIST) return found;
      }
      // The unique index now; duplicates ask for numbering first.
      int32_t ora = 0;
      rc = db_create_rowid_unique_index(inst, reg, index, &ora);
      if (ora == 0 && rc == 0) {
        index_made = true;
      } else if (ora == 1452) {
        renumber = true;
      } else if (ora == 1702) {
        vyr_xerr_clear(&inst->common.xerr);
        return 0;
      } else if (ora == 955 || ora == 1408) {
        if ((rc = adopt_existing_index(inst, reg, index, ora, &index_made, &renumber))) return rc;
      } else {
        return rc ? rc : rowid_dbms_failure(inst);
      }
      vyr_xerr_clear(&inst->common.xerr);
      // Values below 1 are numbered again.
      if (!renumber) {
        OraCursor m;
        rc = m.prepare(inst, nullptr, u"SELECT MIN(" + column + u") FROM " + table);
        if (rc == 0) rc = m.execute();
        int64_t least = 0;
        int ind = 0;
        if (rc == 0) rc = m.getInt64(1, &ind, &least);
        m.close();
        if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
        if (rc == 0 && ind != vyr::common::kCursorNull && least < 1) renumber = true;
      }
      if (!renumber && nullable) {
        const int32_t ora_null = rowid_ddl(inst, u"ALTER TABLE " + table + u" MODIFY (" + column + u" NOT NULL)");
        if (ora_null == 2296) {
          renumber = true;
        } else if (ora_null != 0) {
          return rowid_dbms_failure(inst);
        } else {
          nullable = false;
        }
      }
    }
    if (renumber) {
      int32_t base = 0;
      DB_trans_get_autocommit(inst, &base);
      if (db_execute_immediate(inst, db_rowid_numbering_block(*reg, base).c_str(), 1, kExecPlain))
        return rowid_dbms_failure(inst);
    }
    if (nullable && rowid_ddl(inst, u"ALTER TABLE " + table + u" MODIFY (" + column + u" NOT NULL)"))
      return rowid_dbms_failure(inst);
    if (!index_made) {
      vyr_xerr_clear(&inst->common.xerr);
      if ((rc = db_create_rowid_unique_index(inst, reg, index, nullptr))) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
