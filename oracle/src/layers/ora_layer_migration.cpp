// The layer storage migration's entry, its choice of path, the conversion mark and the
// move of a binary layer's points from LONG RAW to a BLOB.
#include "layers/ora_layer_migration.h"
#include "layers/ora_layer_flags.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_index_list.h"
#include "catalog/ora_migration_privileges.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_rows.h"
#include "layers/ora_layer_storage.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Bit of eflags that db_layer_migration_checks demands before a layer goes to ST_GEOMETRY.
constexpr int32_t kLayerPrecision64 = 0x80;
constexpr int32_t kColumnSpatialBlob = 0x40004;
constexpr int32_t kOraTypeLongRaw = 24;

// Each part is quoted by itself, so that the dot between them stays a separator. This form is for
// DDL text.
Text qualified(const Text& owner, const Text& table) {
  return db_quote_identifier(owner) + u"." + db_quote_identifier(table);
}
Text feature_table(const QO_LAYER& l) { return u"F" + vyr::common::db_decimal(l.layer_id); }
// The unquoted form, used as the name for the registration, the conversion lock and the conversion
// mark.
Text layer_table(const QO_LAYER& l) { return vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name); }

// The registration from the registry itself (not the server's cache), by the parts of a
// table of the current user.
int read_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  OraTableName parts;
  if (int rc = db_parse_table_name(vyr::core::wstr(table), db_connected_user(inst), &parts)) return rc;
  return db_shared_state_store().registration_get_by_parts(inst, u"", parts.owner.c_str(), parts.table.c_str(), out);
}


// The lock given back after a failure: the failure stays the answer.
int release_after(DB_INSTANCE* inst, const VYRWCHAR* table, int rc) {
  // The release may write an error of its own into the instance, so the first error is saved and
  // put back. The result of the release is dropped.
  const DB_XERR kept = inst->common.xerr;
  db_shared_state_store().conversion_lock_release(inst, table);
  inst->common.xerr = kept;
  return rc;
}

int read_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** k) {
  // A keyword without rows of its own is not loaded.
  const int rc = vyr::common::db_dbtune_get_defaults_keyword(inst, keyword, k);
  return rc == QO_KEYWORD_NO_ROWS ? QO_DBTUNE_KEYWORD_NOTFOUND : rc;
}

// The feature table's tablespace when the keyword names none for its points.
int points_tablespace(DB_INSTANCE* inst, const Text& owner, const Text& table, const VYRWCHAR* keyword,
                      int32_t parameter, Text* tablespace) {
  // The keyword's own choice wins. An empty result, not an error, is what leads to the dictionary
  // query below.
  if (int rc = db_dbtune_get_lob_tablespace(inst, keyword, parameter, tablespace)) return rc;
  if (!tablespace->empty()) return 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT tablespace_name FROM all_tables WHERE owner = :owner AND table_name = :table_name");
  if (rc != 0) return rc;
  // Owner and table are bound as values, so they go in without the quotes that DDL text needs.
  rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, table.c_str());
  if (rc == 0) rc = c.execute();
  VYRWCHAR name[129] = {};
  int ind = 0;
  if (rc == 0) rc = c.getWString(1, &ind, name, 129);
  // A missing row and a null tablespace name both end here, because the ALTER that uses the name
  // cannot be built without one.
  if (rc != 0 || !name[0]) return QO_DB_IO_ERROR;
  *tablespace = name;
  return 0;
}

}  // namespace

// A nonzero clear removes the mark, zero sets it. The whole registration is written back, so it is
// read from the registry just before and only the one flag is changed.
int db_conversion_mark_set(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear) {
  if (!inst || !table) return QO_INVALID_POINTER;
  DB_REGINFO reg{};
  if (int rc = read_registration(inst, table, &reg)) return rc;
  reg.object_flags = clear ? (reg.object_flags & ~kRegConverting) : (reg.object_flags | kRegConverting);
  return DB_sp_registry_def_update(inst, &reg);
}

int db_conversion_interrupted(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* interrupted) {
  if (!inst || !table || !interrupted) return QO_INVALID_POINTER;
  *interrupted = 0;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, table, &reg)) return rc;
  // Without the mark no conversion is under way, and the lock is not touched.
  if (!(reg.object_flags & kRegConverting)) return 0;
  // A live conversion holds the lock; only a free one tells of a move that stopped.
  OraSharedStateStore& store = db_shared_state_store();
  // The lock is taken only as a test. With the mark set, a conflict means another session is still
  // converting and the answer stays 0; a lock that can be had means the conversion stopped, and
  // the answer is 1.
  const int rc = store.conversion_lock_add(inst, table);
  if (rc == QO_LOCK_CONFLICT) return 0;
  if (rc != 0) return rc;
  *interrupted = 1;
  // The lock goes back at once, because the clean-up or move that follows may take it itself.
  return store.conversion_lock_release(inst, table);
}

// Chooses from the layer row's storage flags, the target's name in any letter case, and whether an
// earlier attempt stopped. For example, a LONG RAW layer with target VYRLOB gives kLongRawToBlob,
// while a BLOB layer with target VYRBINARY gives kUnsupported, as no path leads back.
MigrationPath db_layer_migration_path(int32_t eflags, std::u16string_view target, bool interrupted,
                                      bool secondary_reference) {
  using vyr::core::wequal_nocase;
  const Text t(target);
  const bool to_binary = wequal_nocase(t.c_str(), u"VYRBINARY"), to_lob = wequal_nocase(t.c_str(), u"VYRLOB"),
             to_st = wequal_nocase(t.c_str(), u"ST_GEOMETRY"), to_sdo = wequal_nocase(t.c_str(), u"SDO_GEOMETRY");
  // The flags are ranked, so at most one of the four is true even if several bits are set: LONG
  // RAW is tested first, then BLOB, ST_GEOMETRY and SDO_GEOMETRY.
  const bool binary = eflags & kStorageLongRaw, lob = !binary && (eflags & kStorageBlob),
             st = !binary && !lob && (eflags & kStorageStGeometry),
             sdo = !binary && !lob && !st && (eflags & kStorageSdoGeometry);
  if (!interrupted) {
    if ((binary && to_binary) || (lob && to_lob) || (sdo && to_sdo)) return MigrationPath::kNothing;
    // A layer already in ST_GEOMETRY still has work to do when it carries a secondary coordinate
    // reference.
    if (st && to_st) return secondary_reference ? MigrationPath::kStGeometryPrecision : MigrationPath::kNothing;
  } else {
    // After an interruption the layer row may already name the target although the work behind it
    // is not done, so equal storage means finishing here and not nothing.
    if (lob && to_lob) return MigrationPath::kFinishLob;
    if (st && to_st) return MigrationPath::kFinishStGeometry;
  }
  if (binary && to_lob) return MigrationPath::kLongRawToBlob;
  if (binary && to_st) return MigrationPath::kLongRawToStGeometry;
  if (lob && to_st) return MigrationPath::kBlobToStGeometry;
  if (sdo && to_st) return MigrationPath::kSdoToStGeometry;
  return MigrationPath::kUnsupported;
}

// Preconditions of the moves to ST_GEOMETRY and of the precision step. The row id column needs
// both its flag and a name in the registration.
int db_layer_migration_checks(const QO_LAYER& layer, const DB_REGINFO& registration) {
  if (!(layer.eflags & kLayerPrecision64)) return QO_PRECISION_MISMATCH;
  if (!(registration.object_flags & DB_REG_ROWID_COLUMN) || !registration.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  return 0;
}

// Takes the tablespace name out of the LOB clause in a keyword's storage text. When there is none
// the answer is still 0 and the output is left as it was, so the caller must pass an empty string
// to tell the two apart.
int db_dbtune_get_lob_tablespace(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t parameter, Text* tablespace) {
  if (!inst || !tablespace) return QO_INVALID_POINTER;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = read_keyword(inst, keyword, &k)) return rc;
  Text value = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, parameter));
  // Text beyond this length is not searched, so a clause that starts after it counts as absent.
  if (value.size() > 8001) value.resize(8001);
  // The search below is for upper-case words. The name is cut from the same text, so it comes back
  // in upper case too.
  for (auto& ch : value)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
  const size_t store = value.find(u"STORE AS");
  if (store == Text::npos) return 0;
  // The search starts behind the eight characters of STORE AS, so a TABLESPACE given earlier for
  // the table itself is not mistaken for the LOB's.
  const size_t space = value.find(u"TABLESPACE", store + 8);
  if (space == Text::npos) return 0;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0xA0 || c == 0x3000; };
  // Skips the ten characters of TABLESPACE. In STORE AS (TABLESPACE LOBS) the word is found at 10,
  // i moves from 20 over the blank to 21, end stops at the parenthesis at 25, and LOBS is the
  // result.
  size_t i = space + 10;
  while (i < value.size() && blank(value[i])) ++i;
  size_t end = i;
  // The name ends at white space or where the clause's parenthesis closes.
  while (end < value.size() && !blank(value[end]) && value[end] != u')') ++end;
  if (end > i) *tablespace = value.substr(i, end - i);
  return 0;
}

// Oracle leaves a table's indexes unusable after a LONG RAW column becomes a BLOB, so every index
// described for the table is rebuilt. Rebuilding twice does no harm, which lets
// S_finish_lob_conversion simply run it again. The first failure stops the loop, but the list is
// freed either way.
int db_table_rebuild_indexes_parallel(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  const Text name = qualified(owner, table);
  if (int rc = DB_table_describe_indexes(inst, name.c_str(), &count, &list)) return rc;
  int rc = 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    rc = db_execute_ddl(inst, u"ALTER INDEX " + qualified(owner, list[i].index_name) + u" REBUILD PARALLEL");
  db_index_list_free(list, count);
  return rc;
}

int S_migrate_feat_points_to_blob(DB_INSTANCE* inst, const QO_LAYER& layer, const VYRWCHAR* keyword) {
  const Text owner = vyr::core::wstr(layer.owner), f = feature_table(layer);
  Text tablespace;
  // The tablespace is settled before the first ALTER, so a failure here leaves the feature table
  // untouched.
  if (int rc = points_tablespace(inst, owner, f, keyword, kF_STORAGE, &tablespace)) return rc;
  const Text table = qualified(owner, f);
  // This single statement converts the column and copies all points, without caching or redo
  // logging to keep the copy cheap.
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + table + u" MODIFY (POINTS BLOB) LOB (POINTS) STORE AS (TABLESPACE " +
                             db_quote_identifier(tablespace) + u" NOCACHE NOLOGGING PCTVERSION 0)"))
    return rc;
  // Caching is turned on only after the copy. S_finish_lob_conversion repeats this statement and
  // the rebuild, so a stop from here on can be completed later.
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + table + u" MODIFY LOB (POINTS) (CACHE)")) return rc;
  return db_table_rebuild_indexes_parallel(inst, owner, f);
}

// The order carries the recovery: lock, mark, column registry, layer row, then the ALTERs, and at
// the end the mark and the lock are taken away. A stop before the layer row is committed leaves a
// LONG RAW layer to be converted from the start; a later one leaves a BLOB layer with the mark,
// which db_layer_migration_path sends to kFinishLob.
int db_layer_migrate_lraw_to_lob(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  const Text table = layer_table(*layer);
  DB_REGINFO reg{};
  if (int rc = read_registration(inst, table.c_str(), &reg)) return rc;
  OraSharedStateStore& store = db_shared_state_store();
  // The lock comes before the mark. A session that sees the mark then also finds the lock held,
  // and does not take this conversion for an interrupted one.
  if (int rc = store.conversion_lock_add(inst, table.c_str())) return rc;
  // The rollback undoes only what is not yet committed. Oracle commits with each DDL statement, so
  // after the first ALTER the mark and the switched layer row stay for the next call to act on.
  auto fail = [&](int rc) {
    db_rollback(inst);
    return release_after(inst, table.c_str(), rc);
  };
  reg.object_flags |= kRegConverting;
  if (int rc = DB_sp_registry_def_update(inst, &reg)) return fail(rc);
  // The spatial column's registry row says BLOB points from now on.
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  // The column registry is optional: without the hook this step is skipped and the conversion goes
  // on.
  if (hooks.column_defs_hook) {
    DB_COLUMN_REGINFO* cols = nullptr;
    int16_t n = 0;
    if (int rc = db_get_table_column_defs_hook(inst, table.c_str(), &cols, &n)) return fail(rc);
    int rc = 0;
    for (int16_t i = 0; i < n; ++i) {
      if (!vyr::core::wequal_nocase(cols[i].column_name, layer->spatial_column)) continue;
      // The flags are replaced as a whole, not combined with those the column had.
      cols[i].object_flags = kColumnSpatialBlob;
      rc = DB_column_registry_def_update(inst, &cols[i]);
      break;
    }
    // Released before the result is looked at, so that a failed update does not leak the list.
    if (hooks.column_defs_release) hooks.column_defs_release(n, cols);
    if (rc != 0) return fail(rc);
  }
  // The layer row is switched before the column: the first ALTER commits it, and a
  // call after an interruption then finishes the conversion.
  QO_LAYER updated = *layer;
  // The change is made on a copy. The caller's record takes it over only when the ALTERs have
  // succeeded, so after a failure it still shows the old storage.
  updated.eflags = (updated.eflags & ~kStorageLongRaw) | kStorageBlob;
  // An empty or null keyword keeps the layer's present configuration name.
  if (keyword && keyword[0]) vyr::core::wcopy(updated.layer_config, QO_LAYER_KEYWORD_LEN, keyword);
  if (int rc = S_update_layers_def(inst, &updated, updated.spatial_column)) return fail(rc);
  if (int rc = S_migrate_feat_points_to_blob(inst, updated, keyword)) return fail(rc);
  *layer = updated;
  // The data is converted and committed by now, so there is nothing to roll back and the failure
  // only gives the lock back. The mark that is left makes the next call finish the layer again,
  // which repeats harmless steps.
  if (int rc = db_conversion_mark_set(inst, table.c_str(), 1)) return release_after(inst, table.c_str(), rc);
  // The cached description was built for the old storage and is dropped while the lock is still
  // held.
  db_desc_cache_invalidate(inst, reg.registration_id);
  return store.conversion_lock_release(inst, table.c_str());
}

// Completes a conversion whose layer row already says BLOB, by repeating what follows the column
// change in S_migrate_feat_points_to_blob. The mark is removed only after both steps succeed, so a
// failure here can be tried again.
int S_finish_lob_conversion(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text table = layer_table(layer), owner = vyr::core::wstr(layer.owner), f = feature_table(layer);
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, table.c_str())) return rc;
  if (int rc = db_execute_ddl(inst, u"ALTER TABLE " + qualified(owner, f) + u" MODIFY LOB (POINTS) (CACHE)"))
    return release_after(inst, table.c_str(), rc);
  if (int rc = db_table_rebuild_indexes_parallel(inst, owner, f)) return release_after(inst, table.c_str(), rc);
  if (int rc = db_conversion_mark_set(inst, table.c_str(), 1)) return release_after(inst, table.c_str(), rc);
  DB_REGINFO reg{};
  // A failed read only skips the cache step; the conversion itself is done and unmarked at this
  // point.
  if (read_registration(inst, table.c_str(), &reg) == 0) db_desc_cache_invalidate(inst, reg.registration_id);
  return store.conversion_lock_release(inst, table.c_str());
}

namespace {

// The conversion column dropped from the business table and, when multiversioned, its
// adds table: the first failure other than a missing column, the others still tried.
int drop_conversion_columns(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO* reg) {
  const Text owner = vyr::core::wstr(layer.owner), drop = Text(u" DROP COLUMN ") + kConversionColumn;
  std::vector<Text> tables = {qualified(owner, vyr::core::wstr(layer.table_name))};
  // The adds table is named by registration id, so registration 57 has A57. With a null
  // registration only the business table is handled.
  if (reg && (reg->object_flags & DB_REG_MULTIVERSION))
    tables.push_back(qualified(owner, u"A" + vyr::common::db_decimal(reg->registration_id)));
  int first = 0;
  for (const Text& t : tables) {
    const int rc = db_execute_ddl(inst, u"ALTER TABLE " + t + drop);
    // A missing column is expected, since the attempt may have stopped before adding it or an
    // earlier clean-up may have dropped it.
    if (rc != 0 && rc != QO_COLUMN_NOEXIST && first == 0) first = rc;
  }
  return first;
}

// The temporary copy table an attempt may have left.
void drop_copy_table(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg) {
  const Text gtt = qualified(vyr::core::wstr(layer.owner), u"GTT_" + vyr::common::db_decimal(reg.registration_id));
  // Oracle refuses to drop a temporary table that a session is still using, so it is emptied
  // first. Both results are ignored, because the table may not exist at all.
  db_execute_ddl(inst, u"TRUNCATE TABLE " + gtt + u" DROP STORAGE");
  db_execute_ddl(inst, u"DROP TABLE " + gtt);
}

// The end of the clean-ups that do not hold the lock: each step's outcome is its own,
// the mark goes last so that a clean-up that stops before it is run again.
int release_and_unmark(DB_INSTANCE* inst, const Text& table) {
  // The callers have not taken the lock themselves, so the outcome of this release is ignored;
  // only the result of removing the mark is returned.
  db_shared_state_store().conversion_lock_release(inst, table.c_str());
  return db_conversion_mark_set(inst, table.c_str(), 1);
}

}  // namespace

int S_clean_interrupted_lob_conversion(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text table = layer_table(layer), f = qualified(vyr::core::wstr(layer.owner), feature_table(layer));
  DB_REGINFO reg{};
  // A failed read does not stop the clean-up; it only leaves out the adds table and the copy
  // table, whose names need the registration id. The mark's removal reads the registration again,
  // so a lasting failure still reaches the caller.
  const int read = read_registration(inst, table.c_str(), &reg);
  db_execute_ddl(inst, u"ALTER TABLE " + f + u" LOGGING");
  // For this path the column may be on the feature table as well as on the business table, so both
  // are tried.
  db_execute_ddl(inst, u"ALTER TABLE " + f + u" DROP COLUMN " + kConversionColumn);
  drop_conversion_columns(inst, layer, read == 0 ? &reg : nullptr);
  if (read == 0) drop_copy_table(inst, layer, reg);
  return release_and_unmark(inst, table);
}

// Leaves the feature table alone, unlike the clean-up before a move to BLOB.
int S_clean_interrupted_lraw_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text table = layer_table(layer);
  DB_REGINFO reg{};
  const int read = read_registration(inst, table.c_str(), &reg);
  drop_conversion_columns(inst, layer, read == 0 ? &reg : nullptr);
  if (read == 0) drop_copy_table(inst, layer, reg);
  return release_and_unmark(inst, table);
}

// Drops only the conversion columns; no copy table is looked for on this path.
int S_clean_interrupted_sdo_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text table = layer_table(layer);
  DB_REGINFO reg{};
  const int read = read_registration(inst, table.c_str(), &reg);
  drop_conversion_columns(inst, layer, read == 0 ? &reg : nullptr);
  return release_and_unmark(inst, table);
}

// Holds the lock and stops at the first failure, unlike the other clean-ups. Every early return
// leaves the mark set, so the next call finds the layer interrupted and starts the clean-up again.
int S_clean_interrupted_blob_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text table = layer_table(layer);
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, table.c_str())) return rc;
  DB_REGINFO reg{};
  if (int rc = read_registration(inst, table.c_str(), &reg)) return release_after(inst, table.c_str(), rc);
  if (int rc = drop_conversion_columns(inst, layer, &reg)) return release_after(inst, table.c_str(), rc);
  // A registry row the swap gave the conversion column's name goes with the column.
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (hooks.column_defs_hook) {
    DB_COLUMN_REGINFO* cols = nullptr;
    int16_t n = 0;
    if (int rc = db_get_table_column_defs_hook(inst, table.c_str(), &cols, &n))
      return release_after(inst, table.c_str(), rc);
    int rc = 0;
    for (int16_t i = 0; rc == 0 && i < n; ++i)
      if (vyr::core::wequal_nocase(cols[i].column_name, kConversionColumn)) rc = DB_column_registry_def_delete(inst, &cols[i]);
    if (hooks.column_defs_release) hooks.column_defs_release(n, cols);
    if (rc != 0) return release_after(inst, table.c_str(), rc);
  }
  // Columns and their registry rows have changed, so the cached description no longer fits the
  // table.
  db_desc_cache_invalidate(inst, reg.registration_id);
  if (int rc = db_conversion_mark_set(inst, table.c_str(), 1)) return release_after(inst, table.c_str(), rc);
  return store.conversion_lock_release(inst, table.c_str());
}

namespace {

// Counts the layers that name this one as their base. Any such view refuses the migration, with
// the reason put into the instance's error record; 0 means that the move may go on.
int dependent_views(DB_INSTANCE* inst, const QO_LAYER& l) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(*) FROM " + db_make_layer_table_name(inst) + u" WHERE base_layer_id = :layer_id");
  if (rc == 0) rc = c.setInt(1, 0, l.layer_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int32_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &count);
  if (rc != 0) return rc;
  if (count <= 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_migrate_storage Error: layer %U.%U was not migrated, dependent view(s) exists.\n", l.owner,
                   l.table_name);
  // Cleared first, so that no field of an earlier error is mixed with the code, message and table
  // name set below.
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_EDITS_REFUSED;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"Error migrating layer with dependent views, ");
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, layer_table(l));
  return QO_EDITS_REFUSED;
}

// One layer's move along the path chosen: the clean-up of an interrupted attempt first
// where the path has one.
int run_path(DB_INSTANCE* inst, MigrationPath path, QO_LAYER* layer, const DB_REGINFO& reg, const VYRWCHAR* keyword,
             bool interrupted) {
  switch (path) {
    case MigrationPath::kNothing: return 0;
    case MigrationPath::kFinishLob: return S_finish_lob_conversion(inst, *layer);
    case MigrationPath::kLongRawToBlob:
      // On this path the layer row still says LONG RAW, so the stopped attempt had not switched
      // it. Its leftovers are removed and the conversion starts from the beginning.
      if (interrupted)
        if (int rc = S_clean_interrupted_lob_conversion(inst, *layer)) return rc;
      return db_layer_migrate_lraw_to_lob(inst, layer, keyword);
    case MigrationPath::kLongRawToStGeometry:
    case MigrationPath::kBlobToStGeometry:
    case MigrationPath::kSdoToStGeometry: {
      // The checks run before the clean-up, so a layer that cannot be moved is refused with
      // nothing changed.
      if (int rc = db_layer_migration_checks(*layer, reg)) return rc;
      // What an attempt left is removed, so that the layer stays as its row says.
      if (interrupted) {
        const int rc = path == MigrationPath::kLongRawToStGeometry ? S_clean_interrupted_lraw_to_stgeom(inst, *layer)
                       : path == MigrationPath::kBlobToStGeometry  ? S_clean_interrupted_blob_to_stgeom(inst, *layer)
                                                                   : S_clean_interrupted_sdo_to_stgeom(inst, *layer);
        if (rc != 0) return rc;
      }
      // The moves to ST_GEOMETRY are done by a function the instance may or may not carry. It is
      // looked for after the clean-up, so an interrupted layer is tidied even when the move is
      // then refused.
      if (!inst->layer_stgeom_move) return QO_FUNCTION_NOT_SUPPORTED;
      // One function serves all the ST_GEOMETRY paths and tells them apart by the path's number,
      // so the values of MigrationPath are part of its interface.
      return inst->layer_stgeom_move(inst, int32_t(path), layer, keyword);
    }
    case MigrationPath::kFinishStGeometry:
      // Finishing skips the checks and the clean-up: the layer row already says ST_GEOMETRY, and
      // what the attempt left is what has to be completed.
      if (!inst->layer_stgeom_move) return QO_FUNCTION_NOT_SUPPORTED;
      return inst->layer_stgeom_move(inst, int32_t(path), layer, keyword);
    case MigrationPath::kStGeometryPrecision:
      // Chosen only for a layer that was not interrupted, so there is nothing to clean up first.
      if (int rc = db_layer_migration_checks(*layer, reg)) return rc;
      if (!inst->layer_stgeom_move) return QO_FUNCTION_NOT_SUPPORTED;
      return inst->layer_stgeom_move(inst, int32_t(path), layer, keyword);
    case MigrationPath::kUnsupported: break;
  }
  return QO_FUNCTION_NOT_SUPPORTED;
}

// Everything that can refuse the call is looked up first, for the table and its history; then the
// layer moves, then the history, and last the multiversioned view is rebuilt. An interrupted move
// is recognised before the path is chosen, since it changes the choice.
int migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* keyword) {
  Text user, name;
  OraTableName parts;
  if (int rc = db_migration_owned_table(inst, table, &user, &parts, &name)) return rc;
  QO_LAYER* found = nullptr;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), column, user.c_str(), &found);
  // A move that stopped while the layer row named the conversion column.
  if (rc == QO_LAYER_NOEXIST)
    rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), kConversionColumn, user.c_str(), &found);
  if (rc != 0) return rc;
  if (!found) return QO_LAYER_NOEXIST;
  // The moves write the new storage flags and configuration into this copy, not into the record
  // that was found.
  QO_LAYER layer = *found;
  if (layer.eflags & kLayerOnView) return QO_EDITS_REFUSED;
  if ((rc = dependent_views(inst, layer))) return rc;
  if (db_compare_names(inst, layer.owner, user.c_str()) != 0) return QO_NOT_OWNER;
  int32_t interrupted = 0;
  if ((rc = db_conversion_interrupted(inst, name.c_str(), &interrupted))) return rc;
  // Without a keyword there is no target and the call succeeds without a move, but only after the
  // view and ownership refusals above.
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if ((rc = read_keyword(inst, keyword, &k))) return rc;
  const Text target = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kGEOMETRY_STORAGE));
  DB_REGINFO reg{};
  if ((rc = db_registration_get_by_name(inst, name.c_str(), &reg))) return rc;
  // The view's name is kept now, because making the view again may register another one. It stays
  // empty for a table that is not multiversioned, which later skips the view step.
  const Text view = (reg.object_flags & DB_REG_MULTIVERSION) ? vyr::core::wstr(reg.imv_view_name) : Text();
  // An archived table's history table is a layer too and moves after it.
  QO_LAYER history{};
  DB_REGINFO history_reg{};
  int32_t history_interrupted = 0;
  const bool archiving = reg.object_flags & DB_REG_ARCHIVING;
  // The history layer is read before anything is moved, so a missing one stops the call while the
  // main table is still unchanged.
  if (archiving) {
    Text h;
    if ((rc = db_registration_get_history_table_name(inst, &reg, &h))) return rc;
    QO_LAYER* hl = nullptr;
    if ((rc = DB_layer_get_info_by_table_name(inst, nullptr, h.c_str(), column, user.c_str(), &hl))) return rc;
    if (!hl) return QO_LAYER_NOEXIST;
    history = *hl;
    OraTableName hp;
    if ((rc = db_parse_table_name(h, user, &hp))) return rc;
    const Text hname = hp.owner + u"." + hp.table;
    if ((rc = db_conversion_interrupted(inst, hname.c_str(), &history_interrupted))) return rc;
    if ((rc = db_registration_get_by_name(inst, hname.c_str(), &history_reg))) return rc;
  }
  // A keyword that names no geometry storage asks for no move.
  if (target.empty()) return 0;
  const MigrationPath path =
      db_layer_migration_path(layer.eflags, target, interrupted != 0, (layer.layer_mask & kMaskSecondaryRef) != 0);
  if ((rc = run_path(inst, path, &layer, reg, keyword, interrupted != 0))) return rc;
  if (archiving && path != MigrationPath::kNothing) {
    // The history's own row decides: a history moved by an earlier call is not moved again.
    const MigrationPath history_path = db_layer_migration_path(history.eflags, target, history_interrupted != 0,
                                                               (history.layer_mask & kMaskSecondaryRef) != 0);
    // The history is judged by its own flags and its own interruption, so its path can differ from
    // the main table's: a history already in the target storage gives kNothing while the main
    // table moves.
    if ((rc = run_path(inst, history_path, &history, history_reg, keyword, history_interrupted != 0))) return rc;
  }
  if (path == MigrationPath::kNothing || view.empty()) return 0;
  // The multiversioned view is made again over the new storage, under its old name.
  DB_registered_table_delete_imv_view(inst, &reg);
  if ((rc = DB_registered_table_create_imv_view(inst, &reg))) return rc;
  DB_REGINFO now{};
  if ((rc = read_registration(inst, name.c_str(), &now))) return rc;
  // The registration is read again to learn the name the new view was given; the rename is needed
  // only when it differs from the old one.
  if (vyr::core::wstr(now.imv_view_name) != view) {
    // RENAME takes names without an owner and works in the current user's schema, which fits
    // because a layer of another owner was refused above.
    if (db_execute_ddl(inst, u"RENAME " + db_quote_identifier(vyr::core::wstr(now.imv_view_name)) + u" TO " + db_quote_identifier(view)))
      return QO_DB_IO_ERROR;
    // The registration must follow the rename, or it would go on naming a view that no longer
    // exists.
    vyr::core::wcopy(now.imv_view_name, DB_REGINFO_TABLE_LEN, view);
    if ((rc = DB_sp_registry_def_update(inst, &now))) return rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::ora

extern "C" {

// Entry for C callers. The keyword may be null, unlike the table and the column. Running out of
// memory in the string and vector work is turned into a return code, because a C caller cannot
// handle an exception.
int DB_layer_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* keyword) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return vyr::ora::migrate_storage(inst, table, column, keyword);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_migrate_attribute_binary_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                              const VYRWCHAR* keyword) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  // Binary attribute columns are moved by a function the instance may not carry; without it the
  // call is refused before anything is read.
  if (!inst->attribute_binary_migrate) return QO_FUNCTION_NOT_SUPPORTED;
  return inst->attribute_binary_migrate(inst, table, column, keyword);
}

}  // extern "C"
