// A registered table's row-id column made fit for versioned operations: added when
// missing, its values made unique, positive and NOT NULL (the rows numbered when they
// are not), and the unique index R<n>_vyr_rowid_uk created last. A single-column unique
// index or primary key the table already has on the column serves as that index as it
// stands: it is neither dropped nor renamed, so no constraint of the user's (and no
// foreign key that refers to it) is lost.
#include <cstdlib>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "connection/ora_instance.h"
#include "registry/ora_row_range_block.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "registry/ora_rowid_column.h"
#include "stream/ora_describe.h"
#include "tables/ora_table_create.h"
#include "tables/ora_table_indexes.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr int32_t kOraDuplicateKeys = 1452, kOraIsView = 1702, kOraNameUsed = 955, kOraAlreadyIndexed = 1408,
                  kOraNullsPresent = 2296;

bool rid_same(const Text& a, const Text& b) {
  return vyr::core::wequal_nocase(a, b);
}

struct RowidWork {
  DB_INSTANCE* inst;
  const DB_REGINFO* reg;
  Text table, column, index;
};

// DDL or a plain statement: Oracle's code (0 on success), the error kept in the instance.
int32_t rid_exec(RowidWork& w, const Text& sql, int32_t kind = kExecEndsTransaction) {
  const int32_t ora = db_execute_immediate(w.inst, sql.c_str(), 0, kind);
  if (ora > 0)
    MUB_print_vyrerr(w.inst->common.log, VYR_LOG_ERROR, "DB_registered_table_add_rowid_column: \"%U\" failed (%d).\n",
                     sql.c_str(), int(ora));
  return ora;
}

// The unique index with the keyword's B_INDEX_ROWID storage: Oracle's code of the attempt,
// or a negative product code before it (-87 an undefined keyword).
int32_t create_index_code(RowidWork& w) {
  Text storage;
  if (w.reg->config_keyword[0]) {
    // A history table takes its keyword's archive set when DBTUNE has one.
    DB_DBTUNE_KEYWORD* k = nullptr;
    Text loaded;
    if (int rc = (w.reg->object_flags & DB_REG_HISTORY)
                     ? db_table_load_history_keyword(w.inst, w.reg->config_keyword, &k, &loaded)
                     : db_table_load_keyword(w.inst, w.reg->config_keyword, &k))
      return rc;
    const VYRWCHAR* v = k ? vyr::common::db_dbtune_param_get_string(k, kB_INDEX_ROWID) : nullptr;
    if (v) storage = v;
  }
  return rid_exec(w, u"CREATE UNIQUE INDEX " + w.index + u" on " + w.table + u" (" + w.column + u") " + storage);
}

int product_code(int32_t ora) { return ora == 0 ? 0 : ora < 0 ? ora : QO_DB_IO_ERROR; }

// The column's lookups: the layer's spatial column, a raster or XML column of the
// registry; -53 when it is one of them.
int not_a_special_column(RowidWork& w) {
  if (w.reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(w.inst, nullptr, w.table.c_str(), nullptr, w.reg->owner, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc == 0 && layer && rid_same(layer->spatial_column, w.column)) return QO_INVALID_COLUMN_TYPE;
  }
  const DB_INSTANCE_HOOKS& h = w.inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  DB_COLUMN_REGINFO* defs = nullptr;
  int16_t count = 0;
  if (db_get_table_column_defs_hook(w.inst, w.table.c_str(), &defs, &count) != 0) return 0;
  int rc = 0;
  for (int16_t i = 0; i < count && rc == 0; ++i)
    if ((defs[i].vyr_type == DB_CT_RASTER || defs[i].vyr_type == DB_CT_XML) && rid_same(defs[i].column_name, w.column))
      rc = QO_INVALID_COLUMN_TYPE;
  if (h.column_defs_release) h.column_defs_release(count, defs);
  return rc;
}

// What an existing index on the column means: 1 it serves (unique, the column alone),
// 2 a non-unique one was dropped and the index is still to be made, 0 none found.
int existing_index(RowidWork& w, int* found) {
  *found = 0;
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(w.inst, w.table.c_str(), &count, &list)) return rc;
  int rc = 0;
  for (int32_t i = 0; i < count && *found == 0; ++i) {
    const DB_INDEX_DESC& d = list[i];
    if (d.column_count != 1 || !rid_same(d.column_names[0], w.column)) continue;
    if (d.unique) {
      *found = 1;
    } else {
      const Text name = d.index_name;
      rc = DB_table_drop_index(w.inst, w.table.c_str(), name.c_str());
      *found = 2;
    }
  }
  db_index_list_free(list, count);
  return rc;
}

int add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* reg) {
  vyr_xerr_clear(&inst->common.xerr);
  RowidWork w{inst, reg, Text(reg->owner) + u"." + reg->table_name, reg->rowid_column,
              u"R" + vyr::core::widen(std::to_string(reg->registration_id)) + u"_vyr_rowid_uk"};
  for (const VYRWCHAR* p : {reg->owner, reg->table_name, reg->rowid_column})
    if (!p[0] || db_ddl_name_check(p) != 0) return QO_INVALID_NAME;
  bool nullable = false, renumber = false, index_due = false;
  OraDescribed described;
  const int rc = db_describe_sql(inst, (u"SELECT t." + w.column + u" FROM " + w.table + u" t").c_str(), &described);
  if (rc == QO_COLUMN_NOEXIST) {
    if (int32_t ora = rid_exec(w, u"ALTER TABLE " + w.table + u" ADD " + w.column + u" INTEGER NULL"))
      return product_code(ora);
    nullable = renumber = index_due = true;
  } else if (rc != 0) {
    return rc;
  } else {
    const DB_COLUMN_DEF c = described.columns.empty() ? DB_COLUMN_DEF{} : described.columns[0];
    const bool int64 = inst->config && inst->config->int64types;
    if (c.type != DB_CT_INTEGER && c.type != DB_CT_DOUBLE && !(c.type == DB_CT_INT64 && int64))
      return QO_INVALID_COLUMN_TYPE;
    if (int k = not_a_special_column(w)) return k;
    nullable = c.nullable == 1;
    const int32_t ora = create_index_code(w);
    if (ora < 0) return ora;
    if (ora == kOraIsView) return 0;
    if (ora == kOraDuplicateKeys) {
      renumber = index_due = true;
    } else if (ora == kOraNameUsed || ora == kOraAlreadyIndexed) {
      int found = 0;
      if (int e = existing_index(w, &found)) return e;
      if (found == 2) {
        const int32_t again = create_index_code(w);
        if (again == kOraDuplicateKeys) renumber = index_due = true;
        else if (again != 0) return product_code(again);
      } else if (found == 0 && ora == kOraNameUsed) {
        return QO_INDEX_EXISTS;
      }
    } else if (ora != 0) {
      return product_code(ora);
    }
    if (!renumber) {
      OraCursor c;
      int64_t minimum = 0;
      int ind = 0;
      int32_t q = c.prepare(inst, nullptr, u"SELECT MIN(" + w.column + u") FROM " + w.table);
      if (q == 0) q = c.execute();
      if (q == 0) q = c.getInt64(1, &ind, &minimum);
      if (q != 0 && q != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
      if (q == 0 && ind != vyr::common::kCursorNull && minimum < 1) renumber = true;
    }
    if (!renumber && nullable) {
      const int32_t ora2 = rid_exec(w, u"ALTER TABLE " + w.table + u" MODIFY (" + w.column + u" NOT NULL)");
      if (ora2 == kOraNullsPresent) renumber = true;
      else if (ora2 != 0) return product_code(ora2);
      else nullable = false;
    }
  }
  if (renumber) {
    VYRWCHAR* block = nullptr;
    int32_t base = 0;
    DB_trans_get_autocommit(inst, &base);
    int b = db_make_row_range_update_block(inst, reg, base, 0, nullptr, kRangeBlockTable, &block);
    if (b == 0) b = product_code(rid_exec(w, block, kExecPlain));
    std::free(block);
    if (b != 0) return b;
  }
  if (nullable)
    if (int32_t ora = rid_exec(w, u"ALTER TABLE " + w.table + u" MODIFY (" + w.column + u" NOT NULL)"))
      return product_code(ora);
  if (index_due) {
    const int32_t ora = create_index_code(w);
    if (ora == kOraAlreadyIndexed) return 0;
    return product_code(ora);
  }
  return 0;
}

}  // namespace

int db_create_rowid_unique_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  if (!inst || !reg || !index) return QO_INVALID_POINTER;
  for (const VYRWCHAR* p : {reg->owner, reg->table_name, reg->rowid_column, index})
    if (!p[0] || db_ddl_name_check(p) != 0) return QO_INVALID_NAME;
  RowidWork w{inst, reg, Text(reg->owner) + u"." + reg->table_name, reg->rowid_column, index};
  const int32_t ora = create_index_code(w);
  return ora == kOraAlreadyIndexed ? 0 : product_code(ora);
}

}  // namespace vyr::ora

extern "C" int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* registration, int64_t*) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    return vyr::ora::add_rowid_column(inst, registration);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
