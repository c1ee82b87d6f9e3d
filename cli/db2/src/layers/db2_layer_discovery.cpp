// Tables made in DB2 with a Spatial Extender column and no layer yet, offered for
// registration while the server configuration turns discovery on: each column that is
// the only one of its table and has a reference system, with its type's shape flags and
// the reference system's offsets, scales and extents. Registering one writes its
// registry row (reused when the table is registered already) and its LAYERS row. The
// catalogue's names reach a layer record only when they are plain identifiers; values
// reach SQL as binds.
#include <cfloat>
#include <cstring>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "registry/db2_registry_writes.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/discovered_layers.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kLayerIsView = 0x20000000, kRegOfView = 0x84;
constexpr size_t kTextRoom = 1024;

Text trimmed(Text t) {
  while (!t.empty() && t.back() == u' ') t.pop_back();
  return t;
}

// Letters, digits and the identifier marks DB2 takes without quotes.
bool plain(const Text& name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c == u'#' || c == u'@'))
      return false;
  return true;
}

// The reference system `srid` (-1: the one whose definition is UNKNOWN) into the layer's
// coordinate reference and extents: 0, -4 for none, or -51 with the extended error.
int S_get_coordref_info(DB_INSTANCE* inst, int32_t srid, QO_LAYER* layer) {
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst,
                     u"select  x_offset, y_offset, x_scale, z_offset,z_scale, m_offset, m_scale, definition, min_x, "
                     u"max_x, min_y, max_y, min_z, max_z, min_m, max_m from " +
                         db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) +
                         (srid == -1 ? u" where definition = 'UNKNOWN'" : u" where srs_id = ?"),
                     srid == -1 ? std::span<const vyr::common::CursorParam>() : std::span(&param, 1), false);
  if (rc == 0 && srid != -1) rc = st.setInt(1, 0, srid);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return rc;
  double v[16] = {};
  Text definition;
  bool null = false;
  for (int i = 0; rc == 0 && i < 16; ++i) {
    if (i == 7) rc = c.text(st, 8, &null, &definition);
    else if ((rc = c.real(st, i + 1, &null, &v[i])) == 0 && null) v[i] = 0;
  }
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  KxCoordRef* ref = layer->coordref;
  ref->srid = srid;
  ref->falsex = v[0], ref->falsey = v[1], ref->xyunits = v[2] == 0 ? 1 : v[2];
  ref->falsez = v[3], ref->zunits = v[4], ref->falsem = v[5], ref->munits = v[6];
  ref->xy_round = KxsCalcCRound(ref->xyunits), ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  ref->z_round = KxsCalcCRound(ref->zunits), ref->z_half = KxsCalcHalfSU(ref->z_round);
  ref->m_round = KxsCalcCRound(ref->munits), ref->m_half = KxsCalcHalfSU(ref->m_round);
  layer->minx = v[8], layer->maxx = v[9], layer->miny = v[10], layer->maxy = v[11];
  layer->minz = v[12], layer->maxz = v[13], layer->minm = v[14], layer->maxm = v[15];
  if (ref->description) {
    Text compact;
    if (!null)
      for (char16_t ch : definition)
        if (ch != u' ') compact += ch;
    const std::string narrow = vyr::core::narrow(compact.empty() ? Text(u"UNKNOWN") : compact);
    std::strncpy(ref->description, narrow.c_str(), kTextRoom - 1);
    ref->description[kTextRoom - 1] = 0;
  }
  return 0;
}

// The table's registration id into reg by its table, owner and database: 0, or -51
// with the extended error (no row too).
int db_registration_get_id(DB_INSTANCE* inst, DB_REGINFO* reg) {
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst,
                     u"SELECT registration_id from " + db_make_system_table_name(inst, SystemTable::kTableRegistry) +
                         u" where table_name = ? and owner = ? and database_name = ? ",
                     params, false);
  if (rc == 0) rc = c.set_text(st, 1, vyr::core::wstr(reg->table_name));
  if (rc == 0) rc = c.set_text(st, 2, vyr::core::wstr(reg->owner));
  if (rc == 0) rc = c.set_text(st, 3, vyr::core::wstr(reg->database_name));
  if (rc == 0) rc = st.execute();
  int64_t id = 0;
  bool null = false;
  if (rc == 0) rc = c.int64(st, 1, &null, &id);
  if (rc != 0 || null || id <= 0 || id > INT32_MAX) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  reg->registration_id = int32_t(id);
  return 0;
}

int32_t discover(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs, char** texts, int32_t room) {
  const Text gc = db_make_system_table_name(inst, SystemTable::kGeometryColumns);
  const Text sql = u"select gc.table_schema, gc.table_name, gc.column_name, gc.type_name, gc.srs_id from " + gc +
                   u" gc left outer join " + db_make_system_table_name(inst, SystemTable::kLayers) +
                   u" ly on (gc.table_schema = ly.owner and gc.table_name = ly.table_name and gc.column_name = "
                   u"ly.spatial_column) where ly.spatial_column is null and gc.srs_id is not null AND ((select count "
                   u"(*) from " +
                   gc + u" gc2 where gc.table_schema = gc2.table_schema and gc.table_name = gc2.table_name) < 2) ";
  // The rows are read first: each one's reference system is a query of its own.
  std::vector<vyr::cli::DiscoveredColumn> rows;
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = st.prepareAndExecuteRowset(inst, nullptr, sql, vyr::odbc::kCursorDefault, 100);
  for (; rc == 0; rc = st.fetch()) {
    vyr::cli::DiscoveredColumn r;
    bool null = false;
    int64_t srid = 0;
    if ((rc = c.text(st, 1, &null, &r.owner)) != 0 || (rc = c.text(st, 2, &null, &r.table)) != 0 ||
        (rc = c.text(st, 3, &null, &r.column)) != 0 || (rc = c.text(st, 4, &null, &r.type)) != 0 ||
        (rc = c.int64(st, 5, &null, &srid)) != 0)
      break;
    if (null || srid < -1 || srid > INT32_MAX) continue;
    r.owner = trimmed(r.owner), r.table = trimmed(r.table), r.column = trimmed(r.column), r.type = trimmed(r.type);
    r.srid = int32_t(srid);
    if (db_is_adds_table_name(r.table) || !plain(r.owner) || !plain(r.table) || !plain(r.column)) continue;
    rows.push_back(r);
  }
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return 0;
  }
  st.close();
  int32_t filled = 0;
  for (const vyr::cli::DiscoveredColumn& r : rows) {
    if (filled >= room) break;
    QO_LAYER* layer = &layers[filled];
    // Each layer takes the caller's next reference and that reference its next text.
    if (!refs || !refs[filled]) break;
    layer->coordref = refs[filled];
    if (texts && texts[filled]) layer->coordref->description = texts[filled];
    if (const int read = S_get_coordref_info(inst, r.srid, layer)) {
      vyr::cli::db_discovered_layer_refused(inst, read, r);
      continue;
    }
    vyr::cli::db_discovered_layer_fill(r, inst->database, u"DB2 Spatial Extender 2D with Elevation and Measure", layer);
    ++filled;
  }
  return filled;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_layer_discover_spatial_tables(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs, char** texts,
                                     int32_t* count) {
  if (!count) return QO_INVALID_POINTER;
  const int32_t room = *count;
  // Nothing offered is no slot filled: the caller reads as many slots as the count says.
  *count = 0;
  if (!inst || !layers || room <= 0) return 0;
  vyr::db2::db_instance_xerr_clear(inst);
  // Off until the server's configuration turns it on.
  if (!inst->server_config || inst->discovery_off) return 0;
  try {
    *count = vyr::db2::discover(inst, layers, refs, texts, room);
  } catch (const std::bad_alloc&) {
    *count = 0;
  }
  return 0;
}

int DB_layer_register_spatial_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !layer || !registration) return QO_INVALID_POINTER;
  try {
    DB_REGINFO reg = *registration;
    int64_t now = 0;
    if (int rc = DB_dbms_current_time(inst, &now)) return rc;
    reg.registration_date = now;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, layer->owner);
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, layer->table_name);
    vyr::core::wcopy(reg.description, DB_REGINFO_DESCRIPTION_LEN, layer->description);
    vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, layer->layer_config);
    if (!reg.database_name[0]) vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, inst->database);
    reg.minimum_id = 1;
    reg.object_flags |= DB_REG_LAYER;
    if (layer->eflags & kLayerIsView) reg.object_flags |= kRegOfView;
    int rc = db_registry_def_insert(inst, &reg, true);
    // Registered already: its row is written again under its own id; a layer row there
    // already is no failure.
    if (rc == QO_REGISTRATION_EXISTS) {
      if ((rc = db_registration_get_id(inst, &reg)) == 0) rc = DB_sp_registry_def_update(inst, &reg);
    }
    if (rc != 0) return rc;
    *registration = reg;
    rc = DB_sp_layers_def_insert(inst, layer);
    return rc == QO_ALREADY_REGISTERED ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
