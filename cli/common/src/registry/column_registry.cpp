// The column registry of registered tables: its writers through the installed
// procedures, its read, and its repair from the DBMS's own description of the table.
#include "vyr/cli/registry/column_registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/cursor.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/id_lists.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

namespace {

constexpr int32_t kColShapeBinary = 0x10000;
constexpr int32_t kColShapeNative = 0x20000;
constexpr int32_t kColRasterBlocks = 0x80000;
constexpr int32_t kColRasterSt = 0x10000000;
constexpr int32_t kColXmlSizeZero = 0x40;
constexpr int32_t kColXmlSized = 0x80;
constexpr int32_t kRasterStorageSt = 3;
constexpr int32_t kColumnRowset = 100;
constexpr int32_t kUnhandledType = 99;
// The largest 64-bit integer, 9223372036854775807, has 19 digits.
constexpr int32_t kInt64DefaultSize = 19;
// The interface's database names: 32 wide characters and the terminator.
constexpr size_t kColumnDatabaseLen = 33;

VyrErrlog* column_log(DB_INSTANCE* inst) { return common_state(inst)->log; }

bool column_type_one_of(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}


// Type and length of each of the ten parameters, in the order bind_column_row sets them. The
// insert and update procedures and the direct INSERT share the table, so a change of order has to
// be made in the binder and in the INSERT's column list as well.
const int32_t kRowPairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                             DB_CT_INTEGER, 4,  DB_CT_INTEGER, 4,   DB_CT_INTEGER, 4,  DB_CT_NSTRING, 64,
                             DB_CT_INTEGER, 4,  DB_CT_INTEGER, 4};

// Binds one row to a prepared writer call. Which of size, digits and object id go as NULL depends
// on the writer and the type, answered by the policy's own rule or, without one, by
// db_column_registry_nulls.
int bind_column_row(const ColumnRegistryPolicy& p, vyr::odbc::CliCursor& c, const ColumnRow& r, ColumnWriter writer) {
  const ColumnNulls n = p.nulls ? p.nulls(writer, r.c.vyr_type) : db_column_registry_nulls(writer, r.c.vyr_type);
  int rc = c.setWString(1, 0, r.c.database_name);
  if (rc == 0) rc = c.setWString(2, 0, r.c.table_name);
  if (rc == 0) rc = c.setWString(3, 0, r.c.owner);
  if (rc == 0) rc = c.setWString(4, 0, r.c.column_name);
  if (rc == 0) rc = c.setInt(5, 0, r.c.vyr_type);
  if (rc == 0) rc = c.setInt(6, n.size ? 1 : 0, r.c.column_size);
  if (rc == 0) rc = c.setInt(7, n.digits ? 1 : 0, r.c.decimal_digits);
  // An update of such a DBMS passes an empty description as an empty text.
  const bool empty_as_text = p.procedures_answer_row && writer == ColumnWriter::kUpdate;
  if (rc == 0) rc = c.setWString(8, r.c.description[0] || empty_as_text ? 0 : 1, r.c.description);
  if (rc == 0) rc = c.setInt(9, 0, r.c.object_flags);
  if (rc == 0) rc = c.setInt(10, n.object_id ? 1 : 0, r.object_id);
  return rc;
}

// One call of a writer procedure; where the procedure answers a row, its code.
int run_writer(const ColumnRegistryPolicy& p, vyr::odbc::CliCursor& c) {
  if (!p.procedures_answer_row) return c.execute();
  int rc = c.executeQuery();
  int32_t code = 0;
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, &code);
  // An answer row that never came is a failure. It is changed here because the callers read
  // QO_NO_MORE_ROWS from this function as success.
  if (rc == QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  // The answer only: the call stays prepared for the list's next row.
  c.closeResultSet();
  return rc != 0 ? rc : code != 0 ? QO_DB_IO_ERROR : 0;
}

bool starts_with_item(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table) {
  // KWX_ITEM is eight characters long, so only that much of the name is compared; KWX_ITEMTYPES
  // matches. The result only switches diagnostic messages on.
  std::u16string head = vyr::core::wstr(table).substr(0, 8);
  return p.compare_names(inst, head.c_str(), u"KWX_ITEM") == 0;
}

bool is_current(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* database) {
  VYRWCHAR current[kColumnDatabaseLen] = {};
  DB_database_get_current(inst, current);
  return p.compare_names(inst, database, current) == 0;
}

// The owner, the admin owner or dbo may write a table's rows.
bool may_write(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* owner) {
  const std::u16string user = p.current_user(inst);
  return vyr::core::wequal_nocase(user, vyr::core::wstr(owner)) ||
         vyr::core::wequal_nocase(user, p.admin_owner(inst)) || vyr::core::wequal_nocase(user, p.database_owner);
}

// An exact comparison, case included. Names that differ only in case count as another table, which
// costs db_column_registry_insert_list one more check and nothing else.
bool same_column_table(const DB_COLUMN_REGINFO& a, const DB_COLUMN_REGINFO& b) {
  return vyr::core::wstr(a.database_name) == vyr::core::wstr(b.database_name) &&
         vyr::core::wstr(a.owner) == vyr::core::wstr(b.owner) &&
         vyr::core::wstr(a.table_name) == vyr::core::wstr(b.table_name);
}

// Looks up the object id of every entry before its callers write anything, so a failed lookup
// leaves the registry untouched.
int to_rows(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count, std::vector<ColumnRow>* rows) {
  for (int32_t i = 0; i < count; ++i) {
    ColumnRow r{entries[i], 0};
    int rc = db_column_set_object_id(p, inst, &r);
    if (rc != 0) return rc;
    rows->push_back(r);
  }
  return 0;
}

std::u16string described_name(const DB_REGINFO* reg) {
  return (reg->database_name[0] ? vyr::core::wstr(reg->database_name) + u"." : std::u16string()) +
         vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
}

// A new row of a described column (step two of the repair and the rows of a new table).
ColumnRow row_of(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF& d, int32_t type) {
  ColumnRow r{};
  vyr::core::wcopy(r.c.database_name, DB_REGINFO_NAME_LEN, reg->database_name);
  vyr::core::wcopy(r.c.owner, DB_REGINFO_NAME_LEN, reg->owner);
  vyr::core::wcopy(r.c.table_name, DB_REGINFO_TABLE_LEN, reg->table_name);
  vyr::core::wcopy(r.c.column_name, DB_COLREG_COLUMN_LEN, d.name);
  r.c.vyr_type = type;
  r.c.column_size = d.size;
  r.c.decimal_digits = d.decimal_digits;
  // The registration's bits are copied as they are, which needs DB_COLREG_ROWID and
  // DB_COLREG_ROWID_MANAGED to mean the same in the flags of a table and of a column.
  if (reg->rowid_column[0] && p.compare_names(inst, d.name, reg->rowid_column) == 0)
    r.c.object_flags |= reg->object_flags & (DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED);
  if (d.nullable) r.c.object_flags |= DB_COLREG_NULLABLE;
  if (type == DB_CT_XML) r.c.object_flags |= d.size == 0 ? kColXmlSizeZero : kColXmlSized;
  return r;
}

bool column_type_numeric(int32_t type) {
  return column_type_one_of(type, {DB_CT_SMALLINT, DB_CT_INTEGER, DB_CT_INT64, DB_CT_FLOAT, DB_CT_DOUBLE});
}

}  // namespace

bool db_column_registry_keeps_uuid(int32_t row_type, int32_t) { return row_type == DB_CT_UUID; }

// Chooses the NULLs by writer and type, and the first matching line decides. Type 10 is the case
// where that order matters: a procedure insert takes {false, true, true} from the first test,
// while the other writers fall to {true, true, true}. Type 14 gets {false, true, true} from both
// inserts, but an update matches no test and passes all three values.
ColumnNulls db_column_registry_nulls(ColumnWriter writer, int32_t type) {
  const bool update = writer == ColumnWriter::kUpdate;
  const bool procedure = writer == ColumnWriter::kProcedureInsert;
  if (column_type_one_of(type, {1, 2, 5, 7, 11, 12}) || (type == 14 && !update) || (type == 10 && procedure))
    return {false, true, true};
  if (column_type_one_of(type, {3, 4})) return {false, false, true};
  if (column_type_one_of(type, {6, 15}) || type == 10) return {true, true, true};
  if (column_type_one_of(type, {8, 9, 13})) return {true, true, false};
  return {false, false, false};
}

// Registers a list of rows through the insert procedure. Each refusal inside the loop leaves it
// with its code, so that the rollback below is reached; a return from within the loop would skip
// it. With check set, the rows must belong to the current database and to an owner the user may
// write for; without it only the test that the table is registered remains. An empty list writes
// nothing and ends in the commit.
int db_column_registry_insert_list(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow* rows, int32_t count, bool check) {
  vyr::odbc::CliCursor insert;
  int rc = insert.prepareParamsKind(inst, nullptr, p.call_text(inst, p.insert_procedure, 10), 10, kRowPairs,
                                    p.procedures_answer_row, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_column_registry_def_insert parse error.\n");
    return rc;
  }
  vyr::odbc::CliCursor exists;
  bool exists_prepared = false;
  VYRWCHAR current[kColumnDatabaseLen] = {};
  DB_database_get_current(inst, current);
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    ColumnRow r = rows[i];
    if (!r.c.database_name[0]) vyr::core::wcopy(r.c.database_name, DB_REGINFO_NAME_LEN, current);
    // The checks run once for each run of neighbouring rows of one table, so a list of 30 columns
    // of one table costs one count query. Lists that mix tables repeat them at each change.
    if (i == 0 || !same_column_table(rows[i].c, rows[i - 1].c)) {
      if (check && p.compare_names(inst, r.c.database_name, current) != 0) {
        rc = QO_INVALID_DATABASE;
        break;
      }
      if (check && !may_write(p, inst, r.c.owner)) {
        rc = QO_NO_PERMISSIONS;
        break;
      }
      if (!exists_prepared) {
        const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 160, DB_CT_NSTRING, 32};
        rc = exists.prepareParamsKind(inst, nullptr,
                                      u"SELECT count(*) FROM " + p.registry_table(inst) +
                                          u" WHERE database_name = ? AND table_name = ? AND owner = ?",
                                      3, pairs, true, vyr::odbc::kCursorPrimary);
        if (rc != 0) {
          MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_column_registry_def_insert error.\n");
          break;
        }
        exists_prepared = true;
      }
      rc = exists.setWString(1, 0, r.c.database_name);
      if (rc == 0) rc = exists.setWString(2, 0, r.c.table_name);
      if (rc == 0) rc = exists.setWString(3, 0, r.c.owner);
      int32_t registered = 0;
      bool null = false;
      rc = vyr::common::db_first_column_value(exists, rc == 0 ? exists.execute() : rc, &registered, &null);
      if (rc == 0 && registered == 0) rc = QO_TABLE_NOREGISTERED;
      if (rc != 0) break;
    }
    if (r.c.vyr_type == kUnhandledType) {
      rc = QO_INVALID_DATA_TYPE;
      break;
    }
    if (starts_with_item(p, inst, r.c.table_name))
      MUB_print_vyrerr(column_log(inst), VYR_LOG_DIAG, "inserting column '%U', %d, %d, %d.\n", r.c.column_name,
                       r.c.vyr_type, r.c.column_size, r.c.object_flags);
    rc = bind_column_row(p, insert, r, ColumnWriter::kProcedureInsert);
    if (rc == 0) rc = run_writer(p, insert);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  // Rows of the call written before a refusal go again: a list is registered whole or not.
  if (rc != 0) {
    p.rollback(inst);
    return rc;
  }
  return p.commit(inst);
}

// Writes one row through the update procedure and commits it by itself, so a caller that updates
// several rows has the earlier ones committed when a later one fails. An empty database name is
// filled in on the copy.
int db_column_registry_update_row(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow& row) {
  if (row.c.vyr_type == kUnhandledType) return QO_INVALID_DATA_TYPE;
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, p.call_text(inst, p.update_procedure, 10), 10, kRowPairs,
                               p.procedures_answer_row, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_column_registry_def_update parse error.\n");
    return rc;
  }
  ColumnRow r = row;
  if (!r.c.database_name[0]) DB_database_get_current(inst, r.c.database_name);
  rc = bind_column_row(p, c, r, ColumnWriter::kUpdate);
  if (rc == 0) rc = run_writer(p, c);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc == 0 ? p.commit(inst) : rc;
}

// Reads a table's rows into the caller's vector, which ends up with either the complete list or
// nothing. A table without rows gives 0 and an empty vector.
int db_column_registry_read(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<ColumnRow>* rows) {
  rows->clear();
  std::u16string database, owner, bare;
  if (int rc = p.split_table_name(inst, table, &database, &owner, &bare)) return rc;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  // A policy's own text must keep this shape: the same seven columns in this order, since they are
  // fetched by number, and the parameters as database, owner, table. The writers bind table before
  // owner, so the two orders must not be mixed up.
  const std::u16string sql = p.read_text ? p.read_text(inst)
                                          : u"SELECT column_name,vyr_type,column_size, decimal_digits,object_flags,"
                                            u"object_id,description FROM " +
                                                p.column_registry_table(inst) +
                                                u" WHERE database_name = ? AND owner = ? AND table_name = ?";
  int rc = c.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, p.read_role(inst));
  if (rc != 0) {
    MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_registered_columns_get_list error.\n");
    return rc;
  }
  rc = c.setWString(1, 0, database.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(3, 0, bare.c_str());
  if (rc == 0) rc = c.executeRowset(kColumnRowset);
  // The rowset call already stands on the first row, so the fetch comes at the end of each pass;
  // QO_NO_MORE_ROWS is the normal way out.
  for (; rc == 0; rc = c.fetch()) {
    ColumnRow r{};
    vyr::core::wcopy(r.c.database_name, DB_REGINFO_NAME_LEN, database);
    vyr::core::wcopy(r.c.owner, DB_REGINFO_NAME_LEN, owner);
    vyr::core::wcopy(r.c.table_name, DB_REGINFO_TABLE_LEN, bare);
    int null = 0;
    rc = c.getWString(1, &null, r.c.column_name, DB_COLREG_COLUMN_LEN);
    if (rc == 0) rc = c.getInt(2, &null, &r.c.vyr_type);
    // A NULL size is stored as 0, whatever the fetch left in the field; digits, object id and
    // description below follow the same rule.
    if (rc == 0 && (rc = c.getInt(3, &null, &r.c.column_size)) == 0 && null == vyr::common::kCursorNull) r.c.column_size = 0;
    if (rc == 0 && (rc = c.getInt(4, &null, &r.c.decimal_digits)) == 0 && null == vyr::common::kCursorNull) r.c.decimal_digits = 0;
    if (rc == 0) rc = c.getInt(5, &null, &r.c.object_flags);
    if (rc == 0 && (rc = c.getInt(6, &null, &r.object_id)) == 0 && null == vyr::common::kCursorNull) r.object_id = 0;
    if (rc == 0 && (rc = c.getWString(7, &null, r.c.description, DB_COLREG_DESCRIPTION_LEN)) == 0 &&
        null == vyr::common::kCursorNull)
      r.c.description[0] = 0;
    if (rc != 0) break;
    rows->push_back(r);
  }
  // Anything but the end of the rows means the list is cut short, and a partial list would make
  // the sync insert columns that are registered already.
  if (rc != QO_NO_MORE_ROWS) {
    rows->clear();
    return rc;
  }
  return 0;
}

// Fills in what ties a shape or raster column to its layer or raster column record: the object id,
// the storage bit and, where the row has none, the description. A description already in the row
// is kept. Other types get object id 0 and no bit.
int db_column_set_object_id(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, ColumnRow* row) {
  DB_COLUMN_REGINFO& c = row->c;
  if (c.vyr_type == DB_CT_SHAPE) {
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, c.table_name, c.column_name, c.owner, &layer);
    // A shape column may have no layer yet; the row then stays as it came, its old object id
    // included.
    if (rc == QO_LAYER_NOEXIST) return 0;
    if (rc != 0) return rc;
    row->object_id = layer->layer_id;
    if (!c.description[0]) vyr::core::wcopy(c.description, DB_COLREG_DESCRIPTION_LEN, layer->description);
    c.object_flags |= (layer->layer_mask & p.layer_native_storage) ? kColShapeNative : kColShapeBinary;
    return 0;
  }
  if (c.vyr_type == DB_CT_RASTER) {
    QO_RASTERCOLUMN raster{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, c.table_name, c.column_name, c.owner, &raster);
    if (rc == QO_NO_RASTER_COLUMN) {
      row->object_id = 0;
      return 0;
    }
    if (rc != 0) return rc;
    row->object_id = raster.rastercolumn_id;
    if (!c.description[0]) vyr::core::wcopy(c.description, DB_COLREG_DESCRIPTION_LEN, raster.description);
    // Takes bits 16 and 17 of the mask: 0x30000 >> 16 is 3 and gives the kColRasterSt bit, while
    // 0x10000 gives 1 and so kColRasterBlocks.
    c.object_flags |= ((raster.rastercolumn_mask >> 16) & 3) == kRasterStorageSt ? kColRasterSt : kColRasterBlocks;
    return 0;
  }
  row->object_id = 0;
  return 0;
}

namespace {

// The policy's own writer is used where it has one. The fallback goes in as a list of one row with
// check off, where the table must still be registered, and the row is committed before the sync
// goes on.
int sync_insert(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow& r) {
  return p.row_insert ? p.row_insert(inst, r) : db_column_registry_insert_list(p, inst, &r, 1, false);
}
int sync_update(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow& r) {
  return p.row_update ? p.row_update(inst, r) : db_column_registry_update_row(p, inst, r);
}
int sync_delete(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO& r) {
  return p.row_delete ? p.row_delete(inst, r) : db_column_registry_def_delete(p, inst, &r);
}
// Called after each written row and not once at the end, so cached descriptions are dropped even
// when a later row of the same sync fails.
void sync_changed(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  db_desc_cache_invalidate(inst, reg->registration_id);
  if (p.rows_changed) p.rows_changed(inst, reg->registration_id);
}

}  // namespace

// Brings the stored rows of a table in line with the columns the DBMS describes. A described
// column without a row is inserted, a row that differs is corrected and written, and a row that no
// described column claimed is deleted. changed is set once anything was written. On success a
// caller that passes defs, and def_count with it, gets the described array and frees it with
// std::free; a caller without defs leaves the freeing to this function.
int db_column_registry_sync(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* given,
                            std::vector<ColumnRow>* rows, int32_t* changed, int16_t* def_count,
                            DB_COLUMN_DEF** defs) {
  *changed = 0;
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  const std::u16string table = described_name(reg);
  int rc = p.describe(inst, table.c_str(), reg, &count, &described);
  if (rc != 0) return rc;
  std::vector<bool> seen(rows->size(), false);
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const DB_COLUMN_DEF& d = described[i];
    // A skipped column claims no row, so a stored row of its name is deleted by the last loop.
    if (p.skips_column && p.skips_column(*reg, d)) continue;
    size_t at = 0;
    while (at < rows->size() && p.compare_names(inst, (*rows)[at].c.column_name, d.name) != 0) ++at;
    if (at == rows->size()) {
      // The caller's entry decides the type of a new row only when it names this very column; the
      // size and digits still come from the description.
      const bool named = given && p.compare_names(inst, given->column_name, d.name) == 0;
      ColumnRow r = row_of(p, inst, reg, d, named ? given->vyr_type : d.type);
      if ((rc = db_column_set_object_id(p, inst, &r)) != 0) break;
      if ((rc = sync_insert(p, inst, r)) != 0) break;
      rows->push_back(r);
      seen.push_back(true);
      *changed = 1;
      sync_changed(p, inst, reg);
      continue;
    }
    seen[at] = true;
    ColumnRow& r = (*rows)[at];
    const ColumnRow before = r;
    // Two numeric types may differ without a repair at this step: a row of DB_CT_INTEGER over a
    // column described as DB_CT_DOUBLE keeps its type. Any other difference is settled by the
    // description unless keeps_type holds on to the row's type, and the object id is looked up
    // again for the new type.
    if (d.type != r.c.vyr_type && !(column_type_numeric(d.type) && column_type_numeric(r.c.vyr_type)) &&
        !(p.keeps_type && p.keeps_type(r.c.vyr_type, d.type))) {
      r.c.vyr_type = d.type;
      if ((rc = db_column_set_object_id(p, inst, &r)) != 0) break;
    }
    // The one numeric pair that is corrected here, and only when the sizes differ too. A
    // DB_CT_SMALLINT row of size 5 over a DB_CT_INTEGER column of size 10 takes both type and
    // size; with equal sizes it stays.
    const bool small_and_int = (d.type == DB_CT_SMALLINT && r.c.vyr_type == DB_CT_INTEGER) ||
                               (d.type == DB_CT_INTEGER && r.c.vyr_type == DB_CT_SMALLINT);
    if (small_and_int && d.size != r.c.column_size) {
      r.c.vyr_type = d.type;
      r.c.column_size = d.size;
    }
    // For the registration's row-id column, kinds 1 and 4 set both flags, 2 and 5 set the row-id
    // flag and clear the managed one, and 3 clears both. Any other kind leaves the flags alone.
    if (reg->rowid_column[0] && p.compare_names(inst, d.name, reg->rowid_column) == 0) {
      if (d.rowid_kind == 1 || d.rowid_kind == 4) r.c.object_flags |= DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED;
      if (d.rowid_kind == 2 || d.rowid_kind == 5)
        r.c.object_flags = (r.c.object_flags | DB_COLREG_ROWID) & ~DB_COLREG_ROWID_MANAGED;
      if (d.rowid_kind == 3) r.c.object_flags &= ~(DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED);
    }
    // Reaches rows of other columns that still carry the row-id flag, for which the block above
    // did not run.
    if ((r.c.object_flags & DB_COLREG_ROWID) && d.rowid_kind == 3) r.c.object_flags &= ~DB_COLREG_ROWID;
    r.c.object_flags = d.nullable ? (r.c.object_flags | DB_COLREG_NULLABLE) : (r.c.object_flags & ~DB_COLREG_NULLABLE);
    if (r.c.vyr_type == DB_CT_STRING || r.c.vyr_type == DB_CT_NSTRING) r.c.column_size = d.size;
    bool marked = false;
    if (p.corrects_row) p.corrects_row(d, given, &r, &marked);
    if (!marked && std::memcmp(&before, &r, sizeof r) == 0) continue;
    if (starts_with_item(p, inst, r.c.table_name))
      MUB_print_vyrerr(column_log(inst), VYR_LOG_DIAG, "updating column '%U', %d %d, %d %d, %d %d %d.\n",
                       r.c.column_name, d.type, r.c.vyr_type, d.size, r.c.column_size, r.c.object_flags, d.nullable,
                       int32_t(d.rowid_kind));
    if ((rc = sync_update(p, inst, r)) != 0) break;
    *changed = 1;
    sync_changed(p, inst, reg);
  }
  // Deleted rows stay in the vector, so a caller that goes on using rows has to read them again
  // when changed is set.
  for (size_t i = 0; rc == 0 && i < seen.size(); ++i) {
    if (seen[i]) continue;
    if ((rc = sync_delete(p, inst, (*rows)[i].c)) != 0) break;
    *changed = 1;
    sync_changed(p, inst, reg);
  }
  if (rc != 0 || !defs) {
    std::free(described);
    return rc;
  }
  *defs = described;
  *def_count = count;
  return 0;
}


int db_column_registry_def_insert(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  try {
    std::vector<ColumnRow> rows;
    if (int rc = to_rows(p, inst, entries, count, &rows)) return rc;
    return db_column_registry_insert_list(p, inst, rows.data(), int32_t(rows.size()), true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_registered_column_metadata_view(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  if (!inst || !view || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    // A describe of the view since its registration (a raster column made for it reads
    // the view's columns) has already written the rows it found: those rows take the
    // view's own values, the others are inserted, so that no row is written twice.
    std::vector<ColumnRow> stored;
    if (int rc = db_column_registry_read(p, inst, view, &stored)) return rc;
    std::vector<ColumnRow> rows;
    if (int rc = to_rows(p, inst, columns, count, &rows)) return rc;
    std::vector<ColumnRow> fresh;
    for (const ColumnRow& r : rows) {
      const bool there = std::any_of(stored.begin(), stored.end(), [&](const ColumnRow& s) {
        return p.compare_names(inst, s.c.column_name, r.c.column_name) == 0;
      });
      if (!there) {
        // Collected for one list insert after the loop, which registers them together or not at
        // all, while each update below commits alone.
        fresh.push_back(r);
        continue;
      }
      // The update does not make these two checks itself, so they stand here; the list insert
      // makes them for the fresh rows.
      if (r.c.database_name[0] && !is_current(p, inst, r.c.database_name)) return QO_INVALID_DATABASE;
      if (!may_write(p, inst, r.c.owner)) return QO_NO_PERMISSIONS;
      if (int rc = db_column_registry_update_row(p, inst, r)) return rc;
    }
    return db_column_registry_insert_list(p, inst, fresh.data(), int32_t(fresh.size()), true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Writes the registry table itself instead of calling the procedure, so no answer row is read and
// the NULL rule is the one for kDirectInsert. One commit follows the last row; on a failure the
// call returns without committing or rolling back.
int db_column_registry_def_direct_insert(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  try {
    std::vector<ColumnRow> rows;
    if (int rc = to_rows(p, inst, entries, count, &rows)) return rc;
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr,
                                 u"INSERT INTO " + p.column_registry_table(inst) +
                                     u" (database_name, table_name, owner, column_name, vyr_type, column_size, "
                                     u"decimal_digits, description, object_flags, object_id) VALUES (?, ?, ?, ?, ?, ?, "
                                     u"?, ?, ?, ?)",
                                 10, kRowPairs, false, vyr::odbc::kCursorPrimary);
    if (rc != 0) {
      MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_column_registry_direct_insert parse error.\n");
      return rc;
    }
    for (const ColumnRow& r : rows) {
      rc = bind_column_row(p, c, r, ColumnWriter::kDirectInsert);
      if (rc == 0) rc = c.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc != 0) return rc;
    }
    return p.commit(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_column_registry_def_update(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (!inst || !entry) return QO_INVALID_POINTER;
  ColumnRow r{*entry, 0};
  if (int rc = db_column_set_object_id(p, inst, &r)) return rc;
  return db_column_registry_update_row(p, inst, r);
}

int db_column_registry_def_delete(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (!inst || !entry) return QO_INVALID_POINTER;
  DB_COLUMN_REGINFO c = *entry;
  if (!c.database_name[0]) DB_database_get_current(inst, c.database_name);
  else if (!is_current(p, inst, c.database_name)) return QO_INVALID_DATABASE;
  // Narrower than may_write: the database owner's name is not accepted here, only the row's owner
  // and the admin owner.
  const std::u16string user = p.current_user(inst);
  if (!vyr::core::wequal_nocase(user, vyr::core::wstr(c.owner)) && !vyr::core::wequal_nocase(user, p.admin_owner(inst)))
    return QO_NO_PERMISSIONS;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor cur;
  int rc = cur.prepareParamsKind(inst, nullptr, p.call_text(inst, p.delete_procedure, 4), 4, pairs,
                                 p.procedures_answer_row, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(column_log(inst), VYR_LOG_ERROR, "DB_column_registry_def_delete parse error.\n");
    return rc;
  }
  rc = cur.setWString(1, 0, c.database_name);
  if (rc == 0) rc = cur.setWString(2, 0, c.table_name);
  if (rc == 0) rc = cur.setWString(3, 0, c.owner);
  if (rc == 0) rc = cur.setWString(4, 0, c.column_name);
  if (rc == 0) rc = run_writer(p, cur);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc == 0 ? p.commit(inst) : rc;
}

// Registers the columns of a table from the DBMS's description, in its order. The caller's columns
// only override types, so a given column the table does not have is ignored.
int db_registered_column_metadata_create(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                         int16_t count) {
  if (!inst || !reg || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    int16_t n = 0;
    DB_COLUMN_DEF* described = nullptr;
    const std::u16string table = described_name(reg);
    int rc = p.describe(inst, table.c_str(), reg, &n, &described);
    if (rc != 0) return rc;
    std::vector<ColumnRow> rows;
    for (int16_t i = 0; rc == 0 && i < n; ++i) {
      DB_COLUMN_DEF d = described[i];
      int32_t type = d.type;
      for (int16_t g = 0; g < count; ++g) {
        if (p.compare_names(inst, columns[g].name, d.name) != 0) continue;
        type = columns[g].type;
        if (type == DB_CT_INT64 && columns[g].size == 0) d.size = kInt64DefaultSize;
      }
      ColumnRow r = row_of(p, inst, reg, d, type);
      // Set before the object id lookup, which keeps a description it finds: the layer's or raster
      // column's text is used only when the table's own is empty.
      vyr::core::wcopy(r.c.description, DB_COLREG_DESCRIPTION_LEN, reg->description);
      rc = db_column_set_object_id(p, inst, &r);
      rows.push_back(r);
    }
    // Freed before rc is looked at, so the failed path releases it too.
    std::free(described);
    if (rc != 0) return rc;
    return db_column_registry_insert_list(p, inst, rows.data(), int32_t(rows.size()), true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Repairs a table's registry rows from its description. The column entry may be null; otherwise it
// gives the type of a row the sync has to insert and is handed to corrects_row. The null defs
// makes the sync free the description itself.
int db_registered_column_metadata_update(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    std::vector<ColumnRow> rows;
    const std::u16string table = described_name(reg);
    if (int rc = db_column_registry_read(p, inst, table.c_str(), &rows)) return rc;
    int32_t changed = 0;
    return db_column_registry_sync(p, inst, reg, column, &rows, &changed, nullptr, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Hands out a table's columns in the order the DBMS describes them, with the values of the
// registry. The rows are read, repaired by the sync and, if the repair wrote anything, read again;
// then some bookkeeping columns are left out and the rest copied for the caller. The outputs are
// cleared first, so a failed lookup, read or sync leaves them null and 0.
int db_registered_columns_get_list(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  if (!inst || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    // Through the server's registration cache when there is one.
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
    if (int rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, &reg)
                                             : p.registration_by_name(inst, table, &reg))
      return rc;
    std::vector<ColumnRow> rows;
    if (int rc = db_column_registry_read(p, inst, table, &rows)) return rc;
    int32_t changed = 0;
    int16_t n = 0;
    DB_COLUMN_DEF* described = nullptr;
    if (int rc = db_column_registry_sync(p, inst, &reg, nullptr, &rows, &changed, &n, &described)) return rc;
    int rc = changed ? db_column_registry_read(p, inst, table, &rows) : 0;
    std::vector<std::u16string> hidden;
    // The three archive columns are hidden only for archiving without multiversioning; with both
    // flags set they are listed.
    if ((reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION))
      hidden = {u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
    if (rc == 0 && (reg.object_flags & DB_REG_LAYER)) {
      QO_LAYER* layer = nullptr;
      const std::u16string name = described_name(&reg);
      // A failed layer lookup is not an error here: the column is then simply not hidden.
      if (DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, reg.owner, &layer) == 0 &&
          (layer->layer_mask & p.layer_geometry_attributes))
        hidden.push_back(u"KWX_GEOMATTR_DATA");
    }
    std::vector<DB_COLUMN_REGINFO> out;
    for (int16_t i = 0; rc == 0 && i < n; ++i) {
      bool skip = false;
      for (const std::u16string& h : hidden) skip = skip || p.compare_names(inst, described[i].name, h.c_str()) == 0;
      if (skip) continue;
      auto it = std::find_if(rows.begin(), rows.end(), [&](const ColumnRow& r) {
        return p.compare_names(inst, r.c.column_name, described[i].name) == 0;
      });
      if (it == rows.end()) rc = -1;
      else out.push_back(it->c);
    }
    std::free(described);
    if (rc != 0) return rc;
    return vyr::common::db_hand_out_list(out, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
