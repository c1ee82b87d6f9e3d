// Workers of the archive requests. Enable and disable hold the connection's exclusive
// table lock on the business table for their whole run; every exit releases it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/archive_record.h>
#include <vyr/backend/registration.h>
#include <vyr/backend_api.h>
#include <vyr/backend/version_sql.h>
#include <vyr/common/layer_cache.h>
#include <vyr/shape/coordref.h>
#include <vyr/core/errlog.h>
#include <vyr/core/bitmap.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include "archive/svr_archive.h"
#include "layer/svr_layers.h"
#include "raster/svr_raster.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"
#include "version/svr_version.h"
#include "xml/svr_xml.h"

namespace {

constexpr int32_t kProtected = 0x200;  // edits need the connection's id list
constexpr int32_t kObjectIdCluster = 0x400000;
constexpr int32_t kAutoSharedState = 4;
constexpr int32_t kInsertUpdate = 4 | 8;

// The table lock of a run, released on every exit.
struct TableLock {
  SVR_HANDLE* h;
  int32_t id;
  int32_t previous = -1;
  bool taken = false;
  TableLock(SVR_HANDLE* server, int32_t registration_id) : h(server), id(registration_id) {}
  ~TableLock() { registration_table_lock_restore(h, id, previous, &taken); }
};

void keep_instance_error(SVR_HANDLE* h) { last_xerr_from_instance(h); }

// The history registration: the business registration on the history table, without
// the features it does not carry, flagged as history with row ids of its own.
void history_registration_of(const DB_REGINFO& business, const DB_ARCHIVE_INFO* archive, DB_REGINFO* out) {
  *out = business;
  out->registration_id = 0;
  out->database_name[0] = 0;
  out->owner[0] = 0;
  svr_wcopy(out->table_name, archive->history_table_name, DB_REGINFO_TABLE_LEN);
  svr_wcopy(out->rowid_column, archive->history_rowid_column, DB_REGINFO_NAME_LEN);
  out->imv_view_name[0] = 0;
  out->object_flags &= ~(DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW | DB_REG_ARCHIVING | DB_REG_LAYER | DB_REG_XML |
                         kObjectIdCluster | DB_REG_RASTER);
  out->object_flags |= DB_REG_HISTORY | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
}

// Column names of the history table, as this DBMS folds unquoted names.
void fold_column(const VYRWCHAR* in, VYRWCHAR* out) {
  int32_t i = 0;
  for (; in[i] && i < DB_ARCHIVE_COLUMN_LEN - 1; ++i) out[i] = in[i] < 0x80 ? VYRWCHAR(std::tolower(in[i])) : in[i];
  out[i] = 0;
}

// Everything a failed enable made goes again: the history layer, registration and
// table, only when this run made them.
struct HistoryUndo {
  SVR_HANDLE* h;
  const VYRWCHAR* table;
  bool created = false;
  bool done = false;
  VYRWCHAR layer_column[QO_LAYER_NAME_LEN] = {};  // the history layer this run made
  bool raster = false;                             // the history raster column this run made
  ~HistoryUndo() {
    if (!created || done) return;
    const DB_XERR saved = h->last_xerr;
    // The raster column's rows and tables go in a transaction of their own, ended
    // before the table's drop runs.
    if (raster && DB_trans_def_start(h->instance) == 0) {
      bool removed = false;
      try {
        svrRasterColumn column(h);
        column.checkRegistration = false;
        column.removeForHistory(table);
        removed = true;
      } catch (int) {
        // The table goes below in any case.
      }
      if (!removed || DB_trans_def_commit(h->instance) != 0) DB_trans_updt_rollback(h->instance);
    }
    if (layer_column[0]) {
      // Not through layer_delete: the business table is not archiving yet.
      LayerTransaction trans(h);
      DB_REGINFO history{};
      if (trans.start() == 0 && registration_get_by_name(h->reg_cache, table, &history) == 0 &&
          layer_delete_core(h, table, layer_column, 1, &history) == 0)
        trans.commit();
    }
    svr_table_delete(h, table, 1);
    h->last_xerr = saved;
  }
};

// The business table's layer repeated on its history table. The record is the layer
// cache's: the copy takes a coordinate reference of its own, so that nothing the
// storage step settles reaches the business layer's cached record.
int32_t history_layer_create(SVR_HANDLE* h, const DB_REGINFO* business, HistoryUndo* undo) {
  if (!(business->object_flags & DB_REG_LAYER)) return 0;
  VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
  int32_t rc = DB_table_make_name(business->database_name, business->owner, business->table_name, full);
  if (rc != 0) return rc;
  QO_LAYER* layer = nullptr;
  rc = DB_layer_get_info_by_table_name(h->instance, nullptr, full, nullptr, h->user_name, &layer);
  if (rc == 0 && (!layer || !layer->coordref)) rc = QO_LAYER_NOEXIST;
  if (rc != 0) {
    keep_instance_error(h);
    return rc;
  }
  VYRWCHAR database[DB_REGINFO_NAME_LEN + 32] = {}, owner[DB_REGINFO_NAME_LEN + 32] = {},
           table[DB_REGINFO_TABLE_LEN + 32] = {};
  if ((rc = DB_table_parse_name(h->instance, undo->table, database, owner, table)) != 0) return rc;
  struct OwnRef {
    KxCoordRef* ref = nullptr;
    ~OwnRef() { KxCoordRefFree(ref); }
  } own;
  if (KxCoordRefCreate(&own.ref) != 0 || KxCoordRefDuplicate(layer->coordref, own.ref) != 0) return QO_OUT_OF_MEMORY;
  QO_LAYER copy = *layer;
  copy.coordref = own.ref;
  svr_wcopy(copy.table_name, table, QO_LAYER_TABLE_LEN);
  if ((rc = layer_create_storage(h, &copy, 0, 0, 0)) != 0) return rc;
  svr_wcopy(undo->layer_column, copy.spatial_column, QO_LAYER_NAME_LEN);
  return 0;
}

// The business table's raster column repeated on its history table; *history then
// carries the raster flag it got.
int32_t history_raster_create(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* history, HistoryUndo* undo) {
  if (!(business->object_flags & DB_REG_RASTER)) return 0;
  try {
    svrRasterColumn column(h);
    column.rastercolumn_create_for_history(*business, *history);
  } catch (int rc) {
    return rc;
  }
  undo->raster = true;
  return registration_get_by_name(h->reg_cache, undo->table, history);
}

// The history enable, under the business table's lock: the history table made,
// registered, indexed and filled from the DEFAULT state, then the business registration
// flagged. A failure leaves neither the history table nor its registration.
int32_t history_enable(SVR_HANDLE* h, const DB_ARCHIVE_INFO* archive, DB_REGINFO* reg, const VYRWCHAR* table) {
  if (!archive->history_rowid_column[0]) return QO_INVALID_NAME;
  DB_ARCHIVE_INFO folded = *archive;
  fold_column(archive->from_date, folded.from_date);
  fold_column(archive->to_date, folded.to_date);
  fold_column(archive->history_rowid_column, folded.history_rowid_column);
  int32_t rc = DB_archive_create_history(h->instance, reg, table, folded.from_date, folded.to_date,
                                         archive->archive_date);
  if (rc != 0) {
    keep_instance_error(h);
    return rc;
  }
  HistoryUndo undo{h, archive->history_table_name};
  undo.created = true;
  DB_REGINFO history{};
  history_registration_of(*reg, &folded, &history);
  if ((rc = registration_create(h->reg_cache, &history)) != 0) return rc;
  if ((rc = registration_get_by_name(h->reg_cache, archive->history_table_name, &history)) != 0) return rc;
  VYRWCHAR columns[2][DB_INDEX_COLUMN_LEN] = {};
  svr_wcopy(columns[0], folded.from_date, DB_INDEX_COLUMN_LEN);
  svr_wcopy(columns[1], folded.to_date, DB_INDEX_COLUMN_LEN);
  // Both ascending: a back-end that writes the order of each column reads it here.
  int32_t orders[2] = {1, 1};
  DB_INDEX_DESC index{};
  index.column_count = 2;
  index.column_names = columns;
  index.sort_orders = orders;
  const std::string name = "H" + std::to_string(history.registration_id) + "_VYR_ARCH_IDX";
  for (size_t i = 0; i < name.size() && i + 1 < DB_INDEX_NAME_LEN; ++i) index.index_name[i] = VYRWCHAR(name[i]);
  rc = DB_table_create_indexes(h->instance, archive->history_table_name, 1, &index, reg->config_keyword, 0);
  // A keyword without storage parameters of its own gives the index none.
  if (rc == QO_DBTUNE_KEYWORD_NOTFOUND)
    rc = DB_table_create_indexes(h->instance, archive->history_table_name, 1, &index, nullptr, 0);
  // Native XML columns: the history table gets the clustered row-id key and the archived
  // table's XML indexes (a back-end without such indexes answers 0).
  if (rc == 0 && (reg->object_flags & kObjectIdCluster)) {
    VYRWCHAR business[DB_ARCHIVE_TABLE_LEN] = {};
    rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, business);
    if (rc == 0)
      rc = DB_add_objectid_pkcluster_xmlindex(h->instance, &history, reg->config_keyword, 0, nullptr, business);
  }
  if (rc != 0) {
    keep_instance_error(h);
    return rc;
  }
  if ((rc = history_layer_create(h, reg, &undo)) != 0) return rc;
  // The layer registered the history table anew (its layer flag): what follows, the fill
  // above all, reads the registration as it stands now.
  if ((rc = registration_get_by_name(h->reg_cache, archive->history_table_name, &history)) != 0) return rc;
  if ((rc = history_raster_create(h, reg, &history, &undo)) != 0) return rc;
  if ((rc = xml_columns_repeat_on_history(h, reg, &history)) != 0) return rc;
  // The history starts from the rows of the DEFAULT version, whose state stays put meanwhile.
  const int64_t state = SM_shared_info64(h->sm_handle, SM_INFO64_DEFAULT_STATE);
  if ((rc = SM_state_lock_add(h->sm_handle, state, kAutoSharedState)) != 0)
    return rc == QO_LOCK_CONFLICT ? QO_AUTO_STATE_LOCK_CONFLICT : rc;
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  rc = DB_table_describe(h->instance, archive->history_table_name, &history, &count, &described);
  if (rc == 0) rc = DB_archive_init_history(h->instance, count, described, reg, &history, &folded, state);
  if (rc != 0) keep_instance_error(h);
  std::free(described);
  SM_state_lock_delete(h->sm_handle, state, 1);
  if (rc != 0) return rc;
  reg->object_flags |= DB_REG_ARCHIVING;
  if ((rc = registry_def_update(h, reg)) != 0) {
    // The catalogue row went in with the fill: it goes with the history table.
    DB_archive_delete(h->instance, reg->registration_id, &history, 0);
    return rc;
  }
  undo.done = true;
  registration_touch(h->reg_cache, reg->registration_id);
  registration_touch(h->reg_cache, history.registration_id);
  return SM_archive_touch(h->sm_handle);
}

}  // namespace

int32_t archive_enable(SVR_HANDLE* h, const DB_ARCHIVE_INFO* archive) {
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, archive->table_name, &reg);
  if (rc != 0) return rc;
  if (!current_user_owns(h, reg.owner)) return QO_NOT_OWNER;
  if (!in_current_database(h, reg.database_name)) return QO_INVALID_DATABASE;
  const bool history_table = archive->history_table_name[0] != 0;
  const int32_t f = reg.object_flags;
  if (!history_table && (f & DB_REG_MULTIVERSION)) return QO_VERSIONED_ROWID_RENAME;  // -326: needs a history table
  if (history_table && !(f & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (f & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  if (!(f & DB_REG_ROWID_MANAGED)) return QO_NO_VYR_ROWID_COLUMN;
  if (f & DB_REG_VIEW) return QO_EDITS_REFUSED;
  VYRWCHAR database[DB_REGINFO_NAME_LEN + 32] = {}, owner[DB_REGINFO_NAME_LEN + 32] = {},
           table[DB_REGINFO_TABLE_LEN + 32] = {};
  if (history_table) {
    if ((rc = DB_table_parse_name(h->instance, archive->history_table_name, database, owner, table)) != 0) return rc;
    if (owner[0] && !current_user_owns(h, owner)) return QO_NOT_OWNER;
    if (!in_current_database(h, database)) return QO_INVALID_DATABASE;
  }
  if (id_list_required(h, &reg, kProtected)) return QO_EDIT_NEEDS_ID_LIST;
  if (history_table) {
    int16_t count = 0;
    DB_COLUMN_DEF* columns = nullptr;
    if (DB_table_describe(h->instance, archive->history_table_name, nullptr, &count, &columns) == 0) {
      std::free(columns);
      return QO_OBJECT_EXISTS;  // an existing table is never taken over
    }
    TableLock lock(h, reg.registration_id);
    if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
    return history_enable(h, archive, &reg, table);
  }
  if (f & DB_REG_XML) return QO_INVALID_COLUMN_TYPE;
  TableLock lock(h, reg.registration_id);
  if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
  rc = DB_archive_create_history(h->instance, &reg, table, archive->from_date, archive->to_date, archive->archive_date);
  if (rc != 0) {
    keep_instance_error(h);
    return rc;
  }
  // The back-end wrote the registration's archiving flag: every connection reads it again.
  registration_touch(h->reg_cache, reg.registration_id);
  return SM_archive_touch(h->sm_handle);
}

int32_t archive_disable(SVR_HANDLE* h, const VYRWCHAR* table, int32_t option) {
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  if ((rc = owner_or_admin_check(h, reg.owner)) != 0) return rc;
  if (!in_current_database(h, reg.database_name)) return QO_INVALID_DATABASE;
  if (!(reg.object_flags & DB_REG_ARCHIVING)) return QO_NOT_ARCHIVED;
  if (id_list_required(h, &reg, kProtected)) return QO_EDIT_NEEDS_ID_LIST;
  TableLock lock(h, reg.registration_id);
  if ((rc = registration_lock_table_exclusive(h, &reg, &lock.previous, &lock.taken)) != 0) return rc;
  const bool versioned = reg.object_flags & DB_REG_MULTIVERSION;
  DB_REGINFO history{};
  if (versioned && (rc = archive_history_registration_get(h, &reg, &history)) != 0) return rc;
  if ((rc = DB_archive_delete(h->instance, reg.registration_id, &history, option)) != 0) {
    keep_instance_error(h);
    return rc;
  }
  // The flags change only once the archive is gone, so a failure leaves them true.
  if (versioned) {
    history.object_flags &= ~DB_REG_HISTORY;
    if ((rc = registry_def_update(h, &history)) != 0) return rc;
  }
  reg.object_flags &= ~DB_REG_ARCHIVING;
  if (!versioned) reg.imv_view_name[0] = 0;
  rc = registry_def_update(h, &reg);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  registration_touch(h->reg_cache, reg.registration_id);
  return SM_archive_touch(h->sm_handle);
}

int32_t archive_find(SVR_HANDLE* h, const VYRWCHAR* table, bool history, DB_ARCHIVE_INFO* out) {
  std::memset(out, 0, sizeof *out);
  // The record names the tables and their columns: only for those who may read the table.
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  constexpr int32_t kSelect = 2;
  if (reg.permissions != -1 && !(reg.permissions & kSelect) && owner_or_admin_check(h, reg.owner) != 0)
    return QO_NO_PERMISSIONS;
  rc = SM_archive_find(h->sm_handle, history ? nullptr : table, history ? table : nullptr, out);
  if (rc != 0) std::memset(out, 0, sizeof *out);
  return rc;
}

namespace {

struct StateLocks {
  SVR_HANDLE* h;
  int64_t ids[2];
  bool held[2] = {false, false};
  ~StateLocks() {
    for (int i = 0; i < 2; ++i)
      if (held[i]) SM_state_lock_delete(h->sm_handle, ids[i], 1);
  }
};

struct Stretch {
  DB_STATE_INFO high{};
  DB_LINEAGE_SUBQUERY parts[3] = {};
  ~Stretch() {
    std::free(high.lineage_list);
    for (DB_LINEAGE_SUBQUERY& p : parts) std::free(p.text);
  }
};

struct RegistrationList {
  DB_REGINFO* list = nullptr;
  int32_t count = 0;
  ~RegistrationList() { registration_list_free(count, list); }
};

}  // namespace

int32_t archive_table(SVR_HANDLE* h, int64_t low, int64_t high, int64_t* when) {
  *when = 0;
  int32_t rc = SM_archive_get_time(h->sm_handle, when);
  if (rc != 0) return rc;
  StateLocks locks{h, {low, high}};
  for (int i = 0; i < 2; ++i) {
    rc = SM_state_lock_add(h->sm_handle, locks.ids[i], kAutoSharedState);
    if (rc == QO_LOCK_CONFLICT) rc = QO_AUTO_STATE_LOCK_CONFLICT;
    if (rc != 0) return rc;
    locks.held[i] = true;
  }
  Stretch stretch;
  if ((rc = DB_state_get_by_id(h->instance, high, 1, &stretch.high)) != 0) {
    keep_instance_error(h);
    return rc;
  }
  // The statements take the stretch with its numbers written in.
  for (DB_LINEAGE_SUBQUERY& part : stretch.parts) {
    part.bind = 0;
    if ((rc = DB_state_partial_sublineage_subquery(h->instance, &stretch.high, low, &part)) != 0) {
      keep_instance_error(h);
      return rc;
    }
  }
  // The tables changed in the stretch.
  const int64_t highest = SM_shared_info(h->sm_handle, 8);
  if (highest < 0) return int32_t(highest);
  MUB_BITMAP* bitmap = MUB_Bitmap_Create(highest + 1, 0);
  if (!bitmap) return QO_OUT_OF_MEMORY;
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  std::vector<int64_t> ids;
  rc = state_lineage_ids(&stretch.high, &ids);
  VYRWCHAR* list = nullptr;
  if (rc == 0) {
    std::erase_if(ids, [&](int64_t id) { return id <= low || id == high; });
    ids.push_back(high);
    rc = state_id_list_format(ids.data(), int32_t(ids.size()), &list);
  }
  if (rc == 0 && (rc = DB_state_list_get_modified_mvtables(h->instance, user, list, nullptr, bitmap)) != 0)
    keep_instance_error(h);
  std::free(list);
  RegistrationList changed;
  if (rc == 0) rc = registration_get_list_by_ids(h->reg_cache, bitmap, true, &changed.list, &changed.count);
  MUB_Bitmap_Destroy(bitmap);
  if (rc != 0) return rc;
  std::vector<DB_REGINFO> archiving;
  for (int32_t i = 0; i < changed.count; ++i) {
    const DB_REGINFO& r = changed.list[i];
    if (!(r.object_flags & DB_REG_ARCHIVING) || !(r.object_flags & DB_REG_MULTIVERSION)) continue;
    DB_REGINFO history{};
    if ((rc = archive_history_registration_get(h, &r, &history)) != 0) return rc;
    if (history.permissions != -1 && (history.permissions & kInsertUpdate) != kInsertUpdate &&
        owner_or_admin_check(h, history.owner) != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "%U lacks sufficent rights to archive on table %U.\n", user,
                       r.table_name);
      return QO_NO_PERMISSIONS;
    }
    archiving.push_back(r);
  }
  if (archiving.empty()) return 0;
  if ((rc = DB_trans_def_start(h->instance)) != 0) {
    keep_instance_error(h);
    return rc;
  }
  for (const DB_REGINFO& r : archiving)
    if ((rc = DB_registered_table_archive_table(h->instance, &r, *when, stretch.parts)) != 0) {
      keep_instance_error(h);
      DB_trans_updt_rollback(h->instance);
      return rc;
    }
  if ((rc = DB_trans_def_commit(h->instance)) != 0) keep_instance_error(h);
  return rc;
}
