// The engine-maintained row-id column of a registered table: added when
// missing, checked when present (an integer of the registration's width, no
// identity, no spatial, raster or XML column), numbered from the registration's
// minimum id when it holds NULLs, non-positive or duplicate values, made NOT
// NULL and given its unique index.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_index.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {

namespace {

// Lowest admin release at which a registration may keep BIGINT row ids; below it the 64-bit flag
// is taken off the registration and the column is INTEGER.
constexpr int32_t kBigintRelease = 103002;
constexpr int32_t kAzureIndexNative = 40054;
constexpr int32_t kDuplicateKeyIndexNative = 1505;
constexpr int32_t kNumberingBatch = 10000;

// Runs a query that answers one number, binding the texts to its question marks in order. The
// result is zeroed first, so a query without a row answers 0 with success; after any other failure
// the number means nothing.
int count_of(DB_INSTANCE *inst, const std::u16string &sql,
             const std::vector<std::u16string> &texts, int32_t *out) {
  *out = 0;
  std::vector<int32_t> pairs;
  for (size_t i = 0; i < texts.size(); ++i)
    pairs.insert(pairs.end(), {DB_CT_NSTRING, 160});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(texts.size()),
                               pairs.data(), true, kCursorPrimary);
  // Placeholders count from 1 and the vector from 0; the first failed bind ends the loop and the
  // statement is not run.
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i)
    rc = c.setWString(int16_t(i + 1), 0, texts[i].c_str());
  if (rc == 0)
    rc = c.execute();
  int null = 0;
  if (rc == 0)
    rc = c.getInt(1, &null, out);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Reads the native code kept on the instance, so it must be asked right after the failed call,
// before another call can put its own error there. With a return code other than QO_DB_IO_ERROR
// the answer is false, even if an old native code happens to match.
bool native_is(DB_INSTANCE *inst, int rc, int32_t native) {
  return rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == native;
}

} // namespace

// Numbers every row afresh, good ids included, in one server-side batch: a cursor walks the table
// and sets the current row to @count. There is no ORDER BY, so the ids follow whatever order the
// cursor takes. Table, column and type are pasted in as text, so the caller must have checked the
// names.
int S_number_rowid_column(DB_INSTANCE *inst, const std::u16string &table,
                          const std::u16string &column,
                          const std::u16string &type, int64_t first_id,
                          int64_t *count) {
  *count = 0;
  // One statement a line, each ended by ";".
  const std::u16string id = vyr::core::widen(std::to_string(first_id));
  // @count is tested after it is raised. Starting from id 1, the first COMMIT comes when @count
  // reaches 10000, after ids 1 to 9999 are written; the next comes after 10000 more rows. A large
  // table is thus not held in one transaction.
  const std::u16string every =
      vyr::core::widen(std::to_string(kNumberingBatch));
  const std::u16string batch =
      u"DECLARE @count " + type + u";     DECLARE @rowid " + type +
      u";     BEGIN TRAN rowid_trans;     SET @count = " + id +
      u";     DECLARE rowid_cursor CURSOR LOCAL DYNAMIC FORWARD_ONLY FOR "
      u"SELECT " +
      column + u" FROM " + table +
      u" WITH (TABLOCKX, HOLDLOCK) FOR UPDATE;     OPEN rowid_cursor;     "
      u"FETCH NEXT FROM rowid_cursor INTO @rowid;"
      u"     WHILE @@FETCH_STATUS = 0     BEGIN       UPDATE " +
      table + u" SET " + column +
      u" = @count WHERE CURRENT OF rowid_cursor;       SET @count = @count + "
      u"1;       IF @count % " +
      every +
      u" = 0       BEGIN         COMMIT TRAN rowid_trans;         BEGIN TRAN "
      u"rowid_trans;       END;       FETCH NEXT "
      u"FROM rowid_cursor INTO @rowid;     END;     CLOSE rowid_cursor;     "
      u"DEALLOCATE rowid_cursor;     COMMIT TRAN "
      u"rowid_trans;";
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, batch, kCursorPrimary);
  if (rc == QO_NO_MORE_ROWS)
    rc = 0;
  // The batch reports a result for its UPDATEs one after another; they are drained so that it has
  // run to its end before the commit.
  if (rc == 0)
    c.flushResults();
  if (rc == 0)
    rc = db_trans_commit_or_restart(inst);
  return rc;
}

// The caller also uses this as its duplicate test: when the CREATE fails with native error 1505,
// that code must still be on the instance at return, so no further call may be put after the
// failure.
int S_create_rowid_index(DB_INSTANCE *inst, const DB_REGINFO *reg,
                         const std::u16string &index) {
  // The names come from the registry: checked, then bracketed in the DDL.
  std::u16string checked;
  // Called for its verdict: the text it gives is not used below, where the name is built again
  // from its three parts.
  if (int rc = db_registered_table_name(inst, reg, &checked))
    return rc;
  if (DB_check_identifier(inst, index.c_str()) != 0 || !reg->rowid_column[0] ||
      DB_check_identifier(inst, reg->rowid_column) != 0)
    return QO_INVALID_NAME;
  const std::u16string table =
      db_layer_sql_name(vyr::core::wstr(reg->database_name),
                        vyr::core::wstr(reg->owner),
                        vyr::core::wstr(reg->table_name));
  const std::u16string column = vyr::core::wstr(reg->rowid_column);
  DB_DBTUNE_KEYWORD *k = nullptr;
  if (int rc = db_load_keyword(inst, reg->config_keyword, true, &k,
                               reg->object_flags))
    return rc;
  std::u16string partition, storage;
  if (k) {
    // The text comes back with a separator in front, which the name check steps over: ",region" is
    // tested as "region". An empty text means no extra column.
    if (int rc = db_dbtune_get_extra_index_column(inst, k, kB_PARTITION_ROWID,
                                                  table, &column, 1, &partition))
      return rc;
    // The partition column goes into the DDL as written: it must be a name.
    if (!partition.empty() &&
        DB_check_identifier(inst, partition.c_str() + 1) != 0)
      return QO_INVALID_NAME;
    storage = db_keyword_text(k, kB_INDEX_ROWID);
    // The clause is pasted after the DDL: only the clauses such texts hold.
    if (int rc = db_dbtune_check_clause(storage))
      return rc;
  }
  // With column row_id, partition text ",region" and no storage clause the tail holds
  // ([row_id],region). The row id leads, which is what S_find_rowid_unique_index looks for on a
  // later call.
  const std::u16string tail =
      u" (" + db_bracket_identifier(column) + partition + u") " +
      (storage.empty() ? std::u16string() : u" " + storage);
  // On Azure the index is clustered whatever the keyword says; elsewhere that takes a loaded
  // keyword with kB_CLUSTER_ROWID above 0.
  const bool clustered =
      inst->azure != 0 ||
      (k && vyr::common::db_dbtune_param_get_int(k, kB_CLUSTER_ROWID) > 0);
  int rc = db_execute_immediate(
      inst,
      u"CREATE UNIQUE " + std::u16string(clustered ? u"CLUSTERED " : u"") +
          u"INDEX " + index + u" on " + table + tail,
      true, 1);
  // A clustered index the table has already (1902) answers -296.
  if (clustered && rc == QO_UNSUPPORTED)
    rc = db_execute_immediate(
        inst, u"CREATE UNIQUE INDEX " + index + u" on " + table + tail, true,
        1);
  // QO_INDEX_EXISTS counts as success, so the call can be repeated.
  return rc == QO_INDEX_EXISTS ? 0 : rc;
}

// A unique index led by the row-id column is found (its name kept); a
// non-unique index on the column alone is dropped on the way.
int S_find_rowid_unique_index(DB_INSTANCE *inst, const DB_REGINFO *reg,
                              const std::u16string &table, bool *found,
                              std::u16string *index) {
  *found = false;
  int32_t count = 0;
  DB_INDEX_DESC *list = nullptr;
  int rc = db_table_get_index_list(inst, table.c_str(), &count, &list, nullptr);
  // A table without indexes is a normal answer: success, with found left false.
  if (rc == QO_NO_MORE_ROWS || rc == QO_INDEX_NOEXIST)
    return 0;
  if (rc != 0)
    return rc;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_INDEX_DESC &d = list[i];
    // Only the leading column counts: an index that has the row id in second place is passed over.
    if (d.column_count < 1 ||
        db_compare_names(inst, d.column_names[0], reg->rowid_column) != 0)
      continue;
    if (d.unique == 1) {
      *found = true;
      *index = vyr::core::wstr(d.index_name);
      // The search ends at the first match, so a non-unique index listed after it stays.
      break;
    }
    // An index on more columns is kept, since it may serve other queries. A failed drop ends the
    // loop through its condition, and its code is returned once the list is freed.
    if (d.column_count == 1)
      rc = DB_table_drop_index(inst, table.c_str(), d.index_name);
  }
  db_free_index_descriptions(count, list);
  return rc;
}

} // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Brings the column to a state where it is NOT NULL, uniquely indexed and filled with positive
// ids, then reports the largest one. The ALTER and the CREATE INDEX double as tests: if the data
// makes them fail, the rows are numbered and the step is done again. A view is checked but not
// altered.
int DB_registered_table_add_rowid_column(DB_INSTANCE *inst, DB_REGINFO *reg,
                                         int64_t *max_rowid) {
  if (!inst || !reg || !max_rowid)
    return QO_INVALID_POINTER;
  *max_rowid = 0;
  try {
    VYRWCHAR current[MSS_NAME_LEN] = {};
    DB_database_get_current(inst, current);
    // An empty database name stands for the current database; a different one is refused before
    // any DDL runs.
    if (reg->database_name[0] &&
        db_compare_names(inst, reg->database_name, current) != 0)
      return QO_INVALID_DATABASE;
    std::u16string table;
    if (int rc = db_registered_table_name(inst, reg, &table))
      return rc;
    if (!reg->rowid_column[0] ||
        DB_check_identifier(inst, reg->rowid_column) != 0)
      return QO_INVALID_NAME;
    const std::u16string column = vyr::core::wstr(reg->rowid_column);
    int32_t views = 0;
    if (int rc = count_of(
            inst,
            u"SELECT COUNT(*) FROM sys.all_views where name = ? and schema_id "
            u"= schema_id (?)",
            {vyr::core::wstr(reg->table_name), vyr::core::wstr(reg->owner)},
            &views))
      return rc;
    const bool view = views > 0;
    if (db_compare_names(inst, reg->owner,
                         db_current_user_name(inst).c_str()) != 0 &&
        !inst->special_privileges)
      return QO_NOT_OWNER;
    const std::u16string index =
        db_make_rowid_index_name(reg->registration_id, nullptr);
    // The registration's own index goes first, so the steps below start without it; it being
    // absent is no error. On Azure native error 40054 is passed over too, and an index that stays
    // is then found by the search further down.
    if (!view) {
      int rc = DB_table_drop_index(inst, table.c_str(), index.c_str());
      if (rc != 0 && rc != QO_INDEX_NOEXIST &&
          !(inst->azure && native_is(inst, rc, kAzureIndexNative)))
        return rc;
    }
    // BIGINT needs all four: the flag, the release, a loaded server configuration and int64types
    // equal to 1.
    const bool bigint = (reg->object_flags & DB_REG_ROWID_INT64) &&
                        inst->admin_release >= kBigintRelease &&
                        inst->server_config &&
                        inst->server_config->int64types == 1;
    // This changes the caller's registration, so that its flag and the column's type agree. An
    // existing 64-bit column is then refused as the wrong type.
    if (!bigint)
      reg->object_flags &= ~DB_REG_ROWID_INT64;
    const std::u16string type = bigint ? u"BIGINT" : u"INTEGER";

    // number asks for renumbering, index_afterwards for the index to be built after it, nullable
    // says the column still takes NULLs, and found that a unique index is in place.
    bool number = false, index_afterwards = false, nullable = false,
         found = false;
    std::u16string found_index;
    const VYRWCHAR *names[] = {reg->rowid_column};
    DB_COLUMN_DEF *def = nullptr;
    QO_LAYER **layers = nullptr;
    int rc = DB_table_get_column_defs(inst, nullptr, table.c_str(), reg, 1,
                                      names, &def, &layers);
    std::free(layers);
    if (rc == QO_COLUMN_NOEXIST) {
      if (view)
        return QO_NO_VYR_ROWID_COLUMN;
      // Azure first tries NOT NULL directly, which the server refuses when the table has rows and
      // no default. The -1 elsewhere just leads into the nullable form below.
      rc = inst->azure
               ? db_execute_immediate(inst,
                                      u"ALTER TABLE " + table + u" ADD " +
                                          column + u" " + type + u" NOT NULL",
                                      true, 1)
               : -1;
      if (rc != 0)
        rc = db_execute_immediate(inst,
                                  u"ALTER TABLE " + table + u" ADD " + column +
                                      u" " + type + u" NULL",
                                  true, 1);
      if (rc != 0)
        return rc;
      nullable = !inst->azure;
      number = index_afterwards = true;
    } else if (rc != 0) {
      return rc;
    } else {
      const int32_t wanted = bigint ? DB_CT_INT64 : DB_CT_INTEGER;
      const bool fits = def && def[0].type == wanted;
      // Read before the definitions are freed on the next line.
      nullable = def && def[0].nullable;
      std::free(def);
      if (!fits)
        return QO_INVALID_COLUMN_TYPE;
      int32_t identity = 0;
      if ((rc = count_of(inst,
                         u"SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')",
                         {table, column}, &identity)))
        return rc;
      // SQL Server does not let an identity column be updated, so the numbering could not work on
      // it.
      if (identity != 0)
        return QO_INVALID_COLUMN_TYPE;
      if ((rc = S_find_rowid_unique_index(inst, reg, table, &found,
                                          &found_index)))
        return rc;
      // ALTER COLUMN is refused while an index depends on the column, so the index must go first.
      // Clearing found makes a later step build it again under the registration's name.
      if (found && nullable && !view) {
        rc = DB_table_drop_index(inst, table.c_str(), found_index.c_str());
        if (rc != 0 && !(inst->azure && native_is(inst, rc, kAzureIndexNative)))
          return rc;
        found = false;
      }
      if (nullable) {
        if (view)
          return 0;
        // This also tests for NULLs: one NULL row makes it fail. Any failure here leads to
        // numbering, after which the same ALTER is tried again and its error is final.
        rc = db_execute_immediate(inst,
                                  u"ALTER TABLE " + table + u" ALTER COLUMN " +
                                      column + u" " + type + u" NOT NULL",
                                  true, 1);
        if (rc == 0) {
          nullable = false;
        } else {
          number = index_afterwards = true;
        }
      }
      if (!number && !found && !view) {
        rc = S_create_rowid_index(inst, reg, index);
        // Ids 1, 2, 2 end here: the unique index fails with 1505, the rows become 1, 2, 3 and the
        // index is built afterwards.
        if (native_is(inst, rc, kDuplicateKeyIndexNative)) {
          number = index_afterwards = true;
        } else if (rc != 0) {
          return rc;
        } else {
          found = true;
        }
      }
      if (!number) {
        int32_t bad = 0;
        if ((rc = count_of(inst,
                           u"SELECT COUNT(*) FROM " + table + u" WHERE " +
                               column + u" IS NULL OR " + column + u" <= 0",
                           {}, &bad)))
          return rc;
        if (view)
          return 0;
        // At this point the column is NOT NULL and its index exists, so a single id of 0 or less
        // asks for numbering alone, without the ALTER or the index step.
        number = bad > 0;
      }
    }
    if (number) {
      // The layer's cascade-delete trigger would fire for every renumbered row:
      // it is dropped for the numbering and made again after it, whatever the
      // numbering's outcome. A load-only layer has it switched off already.
      QO_LAYER layer{};
      bool trigger_dropped = false;
      if (reg->object_flags & DB_REG_LAYER) {
        QO_LAYER *cached = nullptr;
        if ((rc = DB_layer_get_info_by_table_name(inst, nullptr,
                                                  reg->table_name, nullptr,
                                                  reg->owner, &cached)))
          return rc;
        if (cached && !(cached->eflags & kLayerLoadOnly)) {
          layer = *cached; // the cache may move while the rows are numbered
          if ((rc = DB_layer_drop_user_trigger(inst, layer.layer_id)))
            return rc;
          // Set only after the drop succeeded, so a trigger is not made again unless this call
          // removed it.
          trigger_dropped = true;
        }
      }
      // What the DDL left open is committed before the batch begins transactions of its own.
      rc = db_trans_commit_or_restart(inst);
      int64_t numbered = 0;
      // A minimum id of 0 or less starts at 1; a minimum of 500 starts at 500.
      if (rc == 0)
        rc = S_number_rowid_column(inst, table, column, type,
                                   reg->minimum_id > 0 ? reg->minimum_id : 1,
                                   &numbered);
      if (trigger_dropped) {
        if (rc != 0) {
          // The numbering's failure is the one reported.
          const DB_XERR kept = inst->common.xerr;
          DB_layer_create_user_trigger(inst, &layer);
          inst->common.xerr = kept;
          return rc;
        }
        if ((rc = DB_layer_create_user_trigger(inst, &layer)))
          return rc;
      }
      if (rc != 0)
        return rc;
      // With the NULLs gone the ALTER can pass. It must come before the index, which would block
      // it.
      if (nullable) {
        rc = db_execute_immediate(inst,
                                  u"ALTER TABLE " + table + u" ALTER COLUMN " +
                                      column + u" " + type + u" NOT NULL",
                                  true, 1);
        if (rc != 0)
          return rc;
      }
      if (index_afterwards && !found &&
          (rc = S_create_rowid_index(inst, reg, index)))
        return rc;
    }
    // A registration that is to be multiversioned gets its adds table only after
    // this column: the largest id is the base table's.
    DB_REGINFO base = *reg;
    // Cleared on the copy only; the caller's registration keeps its multiversion flag.
    base.object_flags &= ~DB_REG_MULTIVERSION;
    return DB_registered_table_get_max_rowid(inst, &base, max_rowid);
  } catch (const std::bad_alloc &) {
    // The strings built above can throw, and an exception must not leave this C entry point, so it
    // becomes a return code.
    return QO_OUT_OF_MEMORY;
  }
}

} // extern "C"
