// The channel operations and common checks of the raster request objects, and the entry
// pattern: construct on the stack, run the worker catching int, send the code where the
// entry is the sender, destroy.
#include <cstring>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "raster/svr_raster.h"
#include "registry/svr_registry.h"

void chObject::readRasterBand(QO_RASTERBAND* band) { raster_must(CH_read_raster_band(channel_, band)); }
int32_t chObject::readLong() {
  int32_t v = 0;
  raster_must(CH_read_long(channel_, &v));
  return v;
}
void chObject::readSafeString(VYRWCHAR* buffer, int32_t limit) { raster_must(CH_read_safe_string(channel_, buffer, limit)); }
void chObject::readRaster(QO_RASTER* raster) { raster_must(CH_read_raster(channel_, raster)); }
void chObject::readRasterColumn(QO_RASTERCOLUMN* column) { raster_must(CH_read_rastercolumn(channel_, column)); }
void chObject::writeLong(int32_t value) { raster_must(CH_write_long(channel_, value)); }
void chObject::writeBlock(const void* data, int32_t length) {
  raster_must(MUB_write_direct_blob(channel_, data, length));
}
void chObject::writeRaster(const QO_RASTER& raster) { raster_must(CH_write_raster(channel_, &raster)); }
void chObject::writeRasterBand(const QO_RASTERBAND& band) { raster_must(CH_write_raster_band(channel_, &band)); }
void chObject::writeRasterBandList(const QO_RASTERBAND* bands, int32_t count) {
  for (int32_t i = 0; i < count; ++i) writeRasterBand(bands[i]);
}
void chObject::writeRasterBandList(const std::vector<QoRasterBand>& bands) {
  for (const QoRasterBand& b : bands) writeRasterBand(b.record);
}
void chObject::writeRasterColumn(const QO_RASTERCOLUMN& column) { raster_must(CH_write_rastercolumn(channel_, &column)); }
void chObject::writeRasterColumnList(const QO_RASTERCOLUMN* columns, int32_t count) {
  for (int32_t i = 0; i < count; ++i) writeRasterColumn(columns[i]);
}

RasterWrite::~RasterWrite() {
  if (!done_ && !h_->user_trans_open) DB_trans_updt_rollback(h_->instance);
}

int32_t RasterWrite::commit() {
  done_ = true;
  if (h_->user_trans_open) return 0;
  int32_t rc = DB_trans_def_commit(h_->instance);
  if (rc != 0) {
    last_xerr_from_instance(h_);
    DB_trans_updt_rollback(h_->instance);
  }
  return rc;
}

void svrObject::svr_object_check_readonly() const {
  if (server->read_only) throw int(server->read_only_code);
}

void svrObject::svr_object_check_identifier(const VYRWCHAR* name) const { raster_must(DB_check_identifier(instance, name)); }

void svrObject::svr_object_check_table_name(VYRWCHAR* table, int32_t capacity) const {
  if (!table[0]) throw int(QO_INVALID_NAME);
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  raster_must(DB_table_parse_name(instance, table, database, owner, name));
  // Every part reaches DDL: each is checked, the bare name too.
  svr_object_check_identifier(name);
  if (database[0]) svr_object_check_identifier(database);
  if (owner[0] && owner[0] != u'"') svr_object_check_identifier(owner);
  if (owner[0] && !current_user_owns(server, owner)) throw int(QO_NOT_OWNER);
  if (MUB_wstrlen(name) >= capacity) throw int(QO_INVALID_NAME);
  std::memset(table, 0, sizeof(VYRWCHAR) * size_t(capacity));
  std::memcpy(table, name, sizeof(VYRWCHAR) * size_t(MUB_wstrlen(name)));
}

void svrObject::checkNameParts(const VYRWCHAR* table) const {
  raster_must(table_name_check(server, table));
  bool qualified = false, quoted = false;
  for (const VYRWCHAR* p = table; *p; ++p) {
    if (*p == u'"') quoted = !quoted;
    if (*p == u'.' && !quoted) qualified = true;
  }
  if (!qualified) svr_object_check_identifier(table);
}

void svrObject::svr_object_check_history_table(const VYRWCHAR* table, DB_REGINFO* reg) const {
  std::memset(reg, 0, sizeof *reg);
  if (!checkRegistration) return;
  DB_REGINFO found{};
  if (registration_get_by_name(server->reg_cache, table, &found) != 0) return;
  *reg = found;
  if (found.object_flags & DB_REG_HISTORY) throw int(QO_HISTORY_TABLE_REFUSED);
}

void svrObject::svr_raster_check_table(const QO_RASTERCOLUMN& column) const {
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  raster_must(DB_table_make_name(column.database_name, column.owner, column.table_name, full));
  DB_REGINFO reg{};
  raster_must(registration_get_by_name(server->reg_cache, full, &reg));
  svr_rastercolumn_check_schema(reg);  // protected against schema changes: flag 0x200
}

void svrObject::svr_rastercolumn_check_schema(const DB_REGINFO& registration) const {
  if (id_list_required(server, &registration, 0x200)) throw int(QO_EDIT_NEEDS_ID_LIST);
}

void svrObject::fail(int32_t rc) const {
  if (rc == 0) return;
  last_xerr_from_instance(server);
  throw int(rc);
}

void svrObject::columnById(int32_t rastercolumn_id, QO_RASTERCOLUMN* column) const {
  std::memset(column, 0, sizeof *column);
  fail(DB_rastercolumn_get_info_by_id(instance, nullptr, rastercolumn_id, column));
}

void svrObject::writableColumn(int32_t rastercolumn_id, QO_RASTERCOLUMN* column) const {
  svr_object_check_readonly();
  columnById(rastercolumn_id, column);
  checkPrivilege(*column, QO_PRIV_UPDATE);
}

void svrObject::checkPrivilege(const QO_RASTERCOLUMN& column, int32_t needed) {
  if (column.permissions != -1 && (column.permissions & needed) != needed) throw int(QO_NO_PERMISSIONS);
}

namespace {

// Runs the worker on a fresh object; the entry sends the code when `entry_sends`.
template <class Object, class Worker>
int32_t raster_entry(SVR_HANDLE* h, bool entry_sends, Worker worker) {
  int32_t rc = 0;
  {
    Object object(h);
    try {
      worker(object);
    } catch (int code) {
      rc = code;
    }
  }
  if (entry_sends) send_return_code(h, rc);
  return rc;
}

}  // namespace

extern "C" {

int32_t raster_create(SVR_HANDLE* h) {
  return raster_entry<svrRaster>(h, false, [](svrRaster& o) { o.create(); });
}
int32_t raster_delete(SVR_HANDLE* h) {
  return raster_entry<svrRaster>(h, false, [](svrRaster& o) { o.remove(); });
}
int32_t raster_get_info(SVR_HANDLE* h) {
  return raster_entry<svrRaster>(h, false, [](svrRaster& o) { o.getInfo(); });
}
int32_t rasterband_attach(SVR_HANDLE* h) {
  return raster_entry<svrRaster>(h, false, [](svrRaster& o) { o.attach(false); });
}
int32_t rasterband_detach(SVR_HANDLE* h) {
  return raster_entry<svrRaster>(h, false, [](svrRaster& o) { o.attach(true); });
}
int32_t rasterband_alter(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, true, [](svrRasterBand& o) { o.alter(); });
}
int32_t rasterband_create(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, false, [](svrRasterBand& o) { o.create(); });
}
int32_t rasterband_delete(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, true, [](svrRasterBand& o) { o.remove(); });
}
int32_t rasterband_get_info(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, false, [](svrRasterBand& o) { o.getInfo(); });
}
int32_t rasterband_get_list(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, false, [](svrRasterBand& o) { o.getList(); });
}
int32_t rasterband_get_serialized_object(SVR_HANDLE* h) {
  return raster_entry<svrRasterBand>(h, false, [](svrRasterBand& o) { o.getSerializedObject(); });
}
int32_t rastercolumn_alter(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, true, [](svrRasterColumn& o) { o.alter(); });
}
int32_t rastercolumn_create(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, true, [](svrRasterColumn& o) { o.create(); });
}
int32_t rastercolumn_delete(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, true, [](svrRasterColumn& o) { o.remove(); });
}
int32_t rastercolumn_get_by_id(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, false, [](svrRasterColumn& o) { o.getById(); });
}
int32_t rastercolumn_get_by_name(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, false, [](svrRasterColumn& o) { o.getByName(); });
}
int32_t rastercolumn_get_list(SVR_HANDLE* h) {
  return raster_entry<svrRasterColumn>(h, false, [](svrRasterColumn& o) { o.getList(); });
}
int32_t rastercolumn_delete_for_table(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t drop) {
  return raster_entry<svrRasterColumn>(h, false,
                                       [&](svrRasterColumn& o) { o.removeForTable(table, column, drop != 0); });
}
int32_t rastercolumn_create_for_view(SVR_HANDLE* h, const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_id) {
  return raster_entry<svrRasterColumn>(h, false, [&](svrRasterColumn& o) { o.createForView(view, column, base_id); });
}

}  // extern "C"
