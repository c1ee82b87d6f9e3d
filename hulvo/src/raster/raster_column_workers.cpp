// Workers of the raster column requests. A create registers the column in one definition
// transaction (catalogue row, side tables, user-table change), then marks the table's
// registration; a failure undoes what the current pass made. Archiving tables repeat
// each change on their history table.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "raster/svr_raster.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kColumnTableBound = 226;
constexpr int32_t kColumnNameBound = 32;
constexpr int32_t kCoordrefTextBytes = 1024;

void raster_wset(VYRWCHAR* dst, int32_t cap, const VYRWCHAR* src) {
  std::memset(dst, 0, sizeof(VYRWCHAR) * size_t(cap));
  svr_wcopy(dst, src, cap);
}

// A stored column's coordinate reference: the record's own, with a text buffer here.
struct StoredRef {
  KxCoordRef ref{};
  char text[kCoordrefTextBytes] = {};
  StoredRef() { ref.description = text; }
};

// A record whose coordinate reference is storage of the caller's frame: the record lets
// go of it before the object frees what the record holds.
struct ReferenceLent {
  QO_RASTERCOLUMN* record;
  ~ReferenceLent() { record->coordref = nullptr; }
};

// Rolls the definition transaction back unless it was committed.
struct DefinitionTransaction {
  DB_INSTANCE* inst;
  bool open = false;
  void start(const svrObject& o) {
    o.fail(DB_trans_def_start(inst));
    open = true;
  }
  void commit(const svrObject& o) {
    open = false;
    int32_t rc = DB_trans_def_commit(inst);
    if (rc != 0) DB_trans_updt_rollback(inst);
    o.fail(rc);
  }
  ~DefinitionTransaction() {
    if (open) DB_trans_updt_rollback(inst);
  }
};

}  // namespace

svrRasterColumn::svrRasterColumn(SVR_HANDLE* h) : svrObject(h) {}

svrRasterColumn::~svrRasterColumn() {
  CH_rastercolumn_free_coordref(&record);
  std::free(columnList);
}

void svrRasterColumn::readStored(const VYRWCHAR* table, const VYRWCHAR* column, QO_RASTERCOLUMN* out,
                                 KxCoordRef** coordref) {
  std::memset(out, 0, sizeof *out);
  out->coordref = coordref ? *coordref : nullptr;
  fail(DB_rastercolumn_get_info_by_name(instance, nullptr, table, column, server->user_name, out));
}

void svrRasterColumn::create() {
  readRasterColumn(&record);
  createPass();
}

void svrRasterColumn::createPass(const DB_REGINFO* given) {
  svr_object_check_table_name(record.table_name, QO_RASTERCOLUMN_TABLE_LEN);
  svr_object_check_identifier(record.column_name);
  svr_object_check_history_table(record.table_name, &registration);
  if (given) registration = *given;
  svr_object_check_readonly();
  try {
    if (!record.config_keyword[0]) raster_wset(record.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"DEFAULTS");
    if (!record.database_name[0]) DB_database_get_current(instance, record.database_name);
    if (!record.owner[0]) raster_wset(record.owner, QO_RASTERCOLUMN_NAME_LEN, server->user_name);
    // A table holds one raster column: refused before anything is made for a second.
    if (registration.object_flags & DB_REG_RASTER) throw int(QO_RASTER_COLUMN_REGISTERED);
    fail(DB_rastercolumn_verify_table(instance, &record));
    int32_t versioned = 0;
    raster_must(rastercolumn_rowid_column_check(server->reg_cache, &record, &versioned));
    multiversioned = versioned != 0;
    registerColumn(&registration);
    if (registration.object_flags & DB_REG_ARCHIVING) {
      DB_REGINFO history{};
      raster_must(archive_history_registration_get(server, &registration, &history));
      raster_wset(record.table_name, QO_RASTERCOLUMN_TABLE_LEN, history.table_name);
      registerColumn(&history);
    }
  } catch (int) {
    undoCreate();
    throw;
  }
}

void svrRasterColumn::rastercolumn_create_for_history(const DB_REGINFO& business, const DB_REGINFO& history) {
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  raster_must(DB_table_make_name(business.database_name, business.owner, business.table_name, full));
  // The stored column's reference is read into storage of this call, not the record's own.
  StoredRef stored_ref;
  KxCoordRef* ref = &stored_ref.ref;
  const ReferenceLent lent{&record};
  readStored(full, nullptr, &record, &ref);
  raster_wset(record.table_name, QO_RASTERCOLUMN_TABLE_LEN, history.table_name);
  // The history table is refused to clients, not to its own archive.
  checkRegistration = false;
  createPass(&history);
}

void svrRasterColumn::removeForHistory(const VYRWCHAR* history_table) {
  removeOne(history_table, nullptr, true);
}

void svrRasterColumn::createForView(const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_id) {
  StoredRef stored_ref;
  const ReferenceLent lent{&record};
  std::memset(&record, 0, sizeof record);
  record.coordref = &stored_ref.ref;
  fail(DB_rastercolumn_get_info_by_id(instance, nullptr, base_id, &record));
  VYRWCHAR database[DB_REGINFO_NAME_LEN + 32] = {}, owner[DB_REGINFO_NAME_LEN + 32] = {},
           table[DB_REGINFO_TABLE_LEN + 32] = {};
  raster_must(DB_table_parse_name(instance, view, database, owner, table));
  std::memset(record.database_name, 0, sizeof record.database_name);
  DB_database_get_current(instance, record.database_name);
  raster_wset(record.owner, QO_RASTERCOLUMN_NAME_LEN, server->user_name);
  raster_wset(record.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
  raster_wset(record.column_name, QO_RASTERCOLUMN_NAME_LEN, column);
  record.rastercolumn_mask |= QO_RASTERCOLUMN_OF_VIEW;
  try {
    fail(DB_rastercolumn_verify_table(instance, &record));
    int32_t versioned = 0;
    raster_must(rastercolumn_rowid_column_check(server->reg_cache, &record, &versioned));
    record.base_rastercolumn_id = base_id;
    registerColumn(nullptr, true);
  } catch (int) {
    undoCreate(true);
    throw;
  }
}

void svrRasterColumn::registerColumn(const DB_REGINFO* reg, bool views) {
  tablesCreated = definitionInserted = passCommitted = false;
  int32_t id = rastercolumn_id_new(server);
  if (id < 0) throw int(id);
  if (id == 0) throw int(QO_RASTERCOLUMN_ID_ZERO);
  record.rastercolumn_id = id;
  DefinitionTransaction t{instance};
  t.start(*this);
  fail(rastercolumn_def_insert(server, &record));
  definitionInserted = true;
  if (views) {
    fail(DB_rastercolumn_create_views(instance, &record));
    tablesCreated = true;
  } else {
    fail(DB_rastercolumn_create_tables(instance, &record));
    tablesCreated = true;
    fail(DB_rastercolumn_alter_user_table(instance, &record, reg));
  }
  t.commit(*this);
  passCommitted = true;
  fail(rastercolumn_registration_set(server->reg_cache, &record));
  if (views) return;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  raster_must(DB_table_make_name(record.database_name, record.owner, record.table_name, full));
  fail(registered_column_metadata_update(server->reg_cache, full, nullptr));
}

void svrRasterColumn::undoCreate(bool views) {
  // Before its commit the pass was rolled back whole; after it, its tables and row go
  // in a transaction of their own.
  if (passCommitted && DB_trans_def_start(instance) == 0) {
    if (tablesCreated) views ? DB_rastercolumn_drop_views(instance, &record) : DB_rastercolumn_drop_tables(instance, &record);
    if (definitionInserted) rastercolumn_def_delete(server, record.rastercolumn_id);
    if (DB_trans_def_commit(instance) != 0) DB_trans_updt_rollback(instance);
  }
  tablesCreated = definitionInserted = passCommitted = false;
}

void svrRasterColumn::alter() {
  readRasterColumn(&record);
  svr_object_check_history_table(record.table_name, &registration);
  svr_rastercolumn_check_schema(registration);
  svr_object_check_readonly();
  DefinitionTransaction t{instance};
  t.start(*this);
  alterOne(record);
  if (registration.object_flags & DB_REG_ARCHIVING) {
    DB_REGINFO history{};
    raster_must(archive_history_registration_get(server, &registration, &history));
    QO_RASTERCOLUMN copy = record;
    raster_wset(copy.table_name, QO_RASTERCOLUMN_TABLE_LEN, history.table_name);
    alterOne(copy);
  }
  t.commit(*this);
}

void svrRasterColumn::alterOne(const QO_RASTERCOLUMN& request) {
  StoredRef stored_ref;
  KxCoordRef* ref = &stored_ref.ref;
  QO_RASTERCOLUMN stored;
  readStored(request.table_name, request.column_name, &stored, &ref);
  if (!request.coordref && stored.coordref) throw int(QO_COORDREF_REMOVED);
  if (request.coordref && !stored.coordref) throw int(QO_REDUCED_BUILD);
  const char* new_text = request.coordref && request.coordref->description ? request.coordref->description : "";
  if (stored.rastercolumn_mask & QO_RASTERCOLUMN_OF_VIEW) {
    if (request.minimum_id != stored.minimum_id) throw int(QO_EDITS_REFUSED);
    if (stored.coordref && std::strcmp(stored_ref.text, new_text) != 0) throw int(QO_EDITS_REFUSED);
  }
  QO_RASTERCOLUMN update = request;
  update.rastercolumn_id = stored.rastercolumn_id;
  fail(rastercolumn_def_update(server, &update));
  if (stored.rastercolumn_mask & QO_RASTERCOLUMN_OF_VIEW) return;

  // Views built on this column, and views on those, follow its minimum id, reference and mask.
  std::vector<int32_t> views;
  std::vector<int32_t> pending{stored.rastercolumn_id};
  for (size_t next = 0; next < pending.size(); ++next) {
    int32_t count = 0;
    int32_t* ids = nullptr;
    raster_must(DB_view_rastercolumn_get_ids(instance, pending[next], &count, &ids));
    for (int32_t i = 0; i < count; ++i) {
      pending.push_back(ids[i]);
      views.push_back(ids[i]);
    }
    std::free(ids);
  }
  for (int32_t id : views) {
    QO_RASTERCOLUMN view;
    columnById(id, &view);
    view.minimum_id = request.minimum_id;
    view.coordref = request.coordref;
    view.rastercolumn_mask = request.rastercolumn_mask | QO_RASTERCOLUMN_OF_VIEW;
    fail(rastercolumn_def_update(server, &view));
  }
}

void svrRasterColumn::remove() {
  VYRWCHAR table[kColumnTableBound] = {}, column[kColumnNameBound] = {};
  readSafeString(table, kColumnTableBound);
  readSafeString(column, kColumnNameBound);
  bool drop = readLong() != 0;
  checkNameParts(table);
  removeForTable(table, column, drop);
}

void svrRasterColumn::removeForTable(const VYRWCHAR* table, const VYRWCHAR* column, bool drop) {
  svr_object_check_history_table(table, &registration);
  svr_rastercolumn_check_schema(registration);
  svr_object_check_readonly();
  removeOne(table, column, drop);
  if (registration.object_flags & DB_REG_ARCHIVING) {
    DB_REGINFO history{};
    raster_must(archive_history_registration_get(server, &registration, &history));
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    raster_must(DB_table_make_name(history.database_name, history.owner, history.table_name, full));
    removeOne(full, column, drop);
  }
}

void svrRasterColumn::removeOne(const VYRWCHAR* table, const VYRWCHAR* column, bool drop) {
  QO_RASTERCOLUMN c;
  readStored(table, column && column[0] ? column : nullptr, &c, nullptr);
  if (!registration_names_equal(server, server->user_name, c.owner) && !current_user_is_admin(server))
    throw int(QO_NO_PERMISSIONS);
  const bool view = c.rastercolumn_mask & QO_RASTERCOLUMN_OF_VIEW;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  raster_must(DB_table_make_name(c.database_name, c.owner, c.table_name, full));
  DB_REGINFO reg{};
  registration_get_by_name(server->reg_cache, full, &reg);
  if (!drop) {
    if (view) throw int(QO_EDITS_REFUSED);
    fail(DB_rastercolumn_truncate_tables(instance, &c, &reg));
    registration_tables_truncate(server->reg_cache, full);
    if (raster_storage_kind(c) != kRasterStorageGeoRaster) {
      SM_raster_clear_ids(server->sm_handle, &c);
      SM_rasterband_clear_ids(server->sm_handle, &c);
    }
    return;
  }
  if (view) {
    fail(DB_rastercolumn_drop_views(instance, &c));
  } else if (!(c.rastercolumn_mask & QO_RASTERCOLUMN_TAKEN_OVER)) {
    int32_t rc = DB_rastercolumn_set_null(instance, &c, &reg);
    if (rc != QO_TABLE_NOEXIST) fail(rc);
    fail(DB_rastercolumn_drop_user_trigger(instance, c.rastercolumn_id));
    fail(DB_rastercolumn_drop_tables(instance, &c));
  }
  if (raster_storage_kind(c) != kRasterStorageGeoRaster) {
    SM_raster_clear_ids(server->sm_handle, &c);
    SM_rasterband_clear_ids(server->sm_handle, &c);
  }
  int32_t rc = rastercolumn_def_delete(server, c.rastercolumn_id);
  if (rc != QO_NO_RASTER_COLUMN) fail(rc);
  rastercolumn_id_return(server, c.rastercolumn_id);
  fail(rastercolumn_registration_clear(server->reg_cache, &c));
  fail(registered_column_metadata_update(server->reg_cache, full, nullptr));
}

void svrRasterColumn::getById() {
  StoredRef stored_ref;
  QO_RASTERCOLUMN found{};
  raster_answer(*this, [&] {
    int32_t id = readLong();
    found.coordref = &stored_ref.ref;
    int32_t rc = DB_rastercolumn_get_info_by_id(instance, nullptr, id, &found);
    if (rc != 0) throw int(rc);
    checkPrivilege(found, QO_PRIV_SELECT);
  });
  writeRasterColumn(found);
}

void svrRasterColumn::getByName() {
  StoredRef stored_ref;
  QO_RASTERCOLUMN found{};
  raster_answer(*this, [&] {
    VYRWCHAR table[kColumnTableBound + 1] = {}, column[kColumnNameBound + 1] = {};
    readSafeString(table, kColumnTableBound + 1);
    readSafeString(column, kColumnNameBound + 1);
    checkNameParts(table);
    KxCoordRef* ref = &stored_ref.ref;
    readStored(table, column, &found, &ref);
    checkPrivilege(found, QO_PRIV_SELECT);
  });
  writeRasterColumn(found);
}

void svrRasterColumn::getList() {
  int32_t rc = DB_rastercolumn_get_info_list(instance, &columnList, &columnCount);
  sendCode(rc);
  if (rc != 0) throw int(rc);
  writeLong(columnCount);
  if (columnCount > 0) writeRasterColumnList(columnList, columnCount);
}
