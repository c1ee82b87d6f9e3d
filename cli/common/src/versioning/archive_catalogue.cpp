// The archive catalogue: an archiving table's catalogue row with its two tables named,
// and the history table's id generators kept abreast of the business table's.
#include "vyr/cli/versioning/archive_catalogue.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "vyr/backend/registry.h"
#include "vyr/common/backend.h"
#include "vyr/common/cursor.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// The server's registration cache when it is there; the administration entry points
// pass no hooks, and then the registry is read.
int archive_registration(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return vyr::common::backend().shared_state_store().registration_get_by_id(inst, id, out);
}

// The table's name into a field of the record.
int copy_archive_table_name(const ArchiveCataloguePolicy& p, const DB_REGINFO& reg, VYRWCHAR* field) {
  const std::u16string name = p.table_name(reg);
  if (name.size() >= DB_ARCHIVE_TABLE_LEN) return QO_INVALID_NAME;
  std::memcpy(field, name.c_str(), (name.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

}  // namespace

int db_sync_id_generator(DB_INSTANCE* inst, const DB_REGINFO* source, int32_t source_type, const DB_REGINFO* target,
                         int32_t target_type) {
  vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
  int64_t source_next = 0, target_next = 0, obtained = 0;
  // A source that never handed out an id of the type (its row is made with the first id
  // drawn, rasters loaded by hand draw none) has none the target could lack.
  if (int rc = store.registration_ids_get(inst, source->database_name, source->owner, source->registration_id,
                                          source_type, 0, &source_next, &obtained))
    return rc == QO_TABLE_NOEXIST ? 0 : rc;
  if (int rc = store.registration_ids_get(inst, target->database_name, target->owner, target->registration_id,
                                          target_type, 0, &target_next, &obtained))
    return rc;
  int64_t missing = source_next - target_next;
  while (missing > 0) {
    int64_t first = 0;
    if (int rc = store.registration_ids_get(inst, target->database_name, target->owner, target->registration_id,
                                            target_type, missing, &first, &obtained))
      return rc;
    // A generator that grants nothing would keep this loop turning.
    if (obtained <= 0) return QO_FAILURE;
    missing -= obtained;
  }
  return 0;
}

int db_sync_history_id_generators(const ArchiveCataloguePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* business,
                                  const DB_REGINFO* history) {
  if (!inst || !business || !history) return QO_INVALID_POINTER;
  const int32_t from = business->registration_id, to = history->registration_id;
  if (business->object_flags & DB_REG_LAYER) {
    QO_LAYER layer;
    bool found = false;
    if (int rc = p.registration_layer(inst, *business, &layer, &found)) return rc;
    if (found && !(layer.eflags & p.layer_native_storage))
      if (int rc = db_sync_id_generator(inst, business, 1, history, 1)) return rc;
  }
  if (business->object_flags & DB_REG_XML) {
    std::vector<ArchiveXmlColumn> own, kept;
    if (int rc = p.xml_columns(inst, from, &own)) return rc;
    if (int rc = p.xml_columns(inst, to, &kept)) return rc;
    for (const ArchiveXmlColumn& h : kept)
      for (const ArchiveXmlColumn& b : own)
        if (p.compare_names(inst, h.name.c_str(), b.name.c_str()) == 0)
          if (int rc = db_sync_id_generator(inst, business, 1000 + b.id, history, 1000 + h.id)) return rc;
  }
  if (business->object_flags & DB_REG_RASTER) {
    if (int rc = db_sync_id_generator(inst, business, 3, history, 3)) return rc;
    if (int rc = db_sync_id_generator(inst, business, 4, history, 4)) return rc;
  }
  return 0;
}

int64_t db_archive_date_seconds(const vyr::common::CursorTime& t) {
  std::tm tm{};
  tm.tm_sec = t.tm_sec, tm.tm_min = t.tm_min, tm.tm_hour = t.tm_hour;
  tm.tm_mday = t.tm_mday, tm.tm_mon = t.tm_mon, tm.tm_year = t.tm_year;
  return int64_t(timegm(&tm));
}

int db_archive_get_info(const ArchiveCataloguePolicy& p, DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                        DB_ARCHIVE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  const int32_t types[] = {DB_CT_INTEGER, 4};
  const std::u16string sql =
      u"SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM " +
      p.archives_table(inst) + u" WHERE" + (archiving_id > 0 ? u" archiving_regid = ?" : u" history_regid = ?");
  int32_t archiving = 0, history = 0;
  vyr::odbc::CliCursor c;
  int rc = c.openAndPrepareWithParams(inst, nullptr, sql, 1, types,
                                      int32_t(vyr::common::CursorRole::kOwnTransaction));
  if (rc == 0) rc = c.setInt(1, 0, archiving_id > 0 ? archiving_id : history_id);
  if (rc == 0) rc = c.execute();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, &archiving);
  if (rc == 0) rc = c.getInt(2, &null, &history);
  if (rc == 0) rc = c.getWString(3, &null, out->from_date, DB_ARCHIVE_COLUMN_LEN);
  if (rc == 0) rc = c.getWString(4, &null, out->to_date, DB_ARCHIVE_COLUMN_LEN);
  if (rc == 0 && p.archive_date_is_time) {
    vyr::common::CursorTime date;
    if ((rc = c.getDate(5, &null, &date)) == 0) out->archive_date = db_archive_date_seconds(date);
  } else if (rc == 0) {
    rc = c.getInt64(5, &null, &out->archive_date);
  }
  if (rc == 0) rc = c.getInt64(6, &null, &out->archive_flags);
  c.close();
  if (rc == QO_NO_MORE_ROWS) return QO_NOT_ARCHIVED;
  if (rc != 0) return rc;
  DB_REGINFO reg;
  if ((rc = archive_registration(inst, archiving, &reg)) != 0) return rc;
  if ((rc = copy_archive_table_name(p, reg, out->table_name)) != 0) return rc;
  if ((rc = archive_registration(inst, history, &reg)) != 0) return rc;
  if ((rc = copy_archive_table_name(p, reg, out->history_table_name)) != 0) return rc;
  std::memcpy(out->history_rowid_column, reg.rowid_column, sizeof out->history_rowid_column);
  return 0;
}

using Text = std::u16string;

int db_registration_layer_row(DB_INSTANCE* inst, const std::u16string& layers, const std::u16string& current_database,
                              const DB_REGINFO& reg, QO_LAYER* layer, bool* found) {
  std::memset(layer, 0, sizeof *layer);
  *found = false;
  const int32_t types[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 32, DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.openAndPrepareWithParams(
      inst, nullptr,
      u"SELECT layer_id, eflags, spatial_column FROM " + layers +
          u" WHERE database_name = ? AND owner = ? AND table_name = ?",
      3, types, vyr::odbc::kCursorPrimaryDefault);
  const Text database = reg.database_name[0] ? vyr::core::wstr(reg.database_name) : current_database;
  if (rc == 0) rc = c.setWString(1, 0, database.c_str());
  if (rc == 0) rc = c.setWString(2, 0, reg.owner);
  if (rc == 0) rc = c.setWString(3, 0, reg.table_name);
  if (rc == 0) rc = c.execute();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, &layer->layer_id);
  if (rc == 0) rc = c.getInt(2, &null, &layer->eflags);
  if (rc == 0) rc = c.getWString(3, &null, layer->spatial_column, QO_LAYER_NAME_LEN);
  c.close();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  *found = true;
  std::memcpy(layer->database_name, database.c_str(), (database.size() + 1) * sizeof(VYRWCHAR));
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, reg.owner);
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, reg.table_name);
  return 0;
}

int db_archive_xml_columns(DB_INSTANCE* inst, const std::u16string& xmlcolumns, size_t name_len, int32_t registration_id,
                           std::vector<ArchiveXmlColumn>* out) {
  out->clear();
  const int32_t types[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.openAndPrepareWithParams(inst, nullptr,
                                      u"SELECT column_id, column_name, index_id FROM " +
                                          xmlcolumns + u" WHERE registration_id = ?",
                                      1, types, vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  if (rc == 0) rc = c.execute();
  while (rc == 0) {
    ArchiveXmlColumn col;
    std::vector<VYRWCHAR> name(name_len + 1, 0);
    int null = 0, index_null = 0;
    if ((rc = c.getInt(1, &null, &col.id)) != 0 || (rc = c.getWString(2, &null, name.data(), name_len)) != 0 ||
        (rc = c.getInt(3, &index_null, &col.index_id)) != 0)
      break;
    if (index_null) col.index_id = 0;
    col.name = name.data();
    out->push_back(col);
    rc = c.fetch();
  }
  c.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::cli
