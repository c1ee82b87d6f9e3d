// Names and small objects around a layer's tables: bracketed table names, the clustered
// index of a table, failure notes, the SRID check constraints and the native spatial
// index of geometry and geography layers.
#include "layers/mss_layer_objects.h"

#include <charconv>
#include <new>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_srid.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/layer.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// A number as the C locale writes it ("%lf": six decimals).
Text fixed6(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return vyr::core::widen(std::string(buf, r.ptr));
}

}  // namespace


Text db_layer_sql_name(std::u16string_view database, std::u16string_view owner, std::u16string_view table) {
  Text out;
  if (!database.empty()) out = db_bracket_identifier(database) + u".";
  return out + db_bracket_identifier(owner) + u"." + db_bracket_identifier(table);
}

Text db_layer_business_sql(const QO_LAYER& l) {
  return db_layer_sql_name(vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner), vyr::core::wstr(l.table_name));
}

Text db_layer_storage_sql(const QO_LAYER& l, char16_t letter) {
  return db_layer_sql_name(vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner),
                           Text(1, letter) + vyr::common::db_decimal(l.layer_id));
}

Text db_layer_adds_sql(const QO_LAYER& l, int64_t registration_id) {
  return db_layer_sql_name(vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner),
                           u"a" + vyr::common::db_decimal(registration_id));
}

int db_get_clustered_index_name(DB_INSTANCE* inst, const Text& table, Text* name) {
  name->clear();
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 226}};
  int rc =
      db_cursor_prepare(st, inst, u"SELECT name from sys.indexes where object_id = object_id(?) AND type = 1", one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, table);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  bool null = false;
  db_cursor_text(st, 1, &null, name);
  return 0;
}

// Whether an index's fill factor and filegroup are those the storage clause names.
int db_index_storage_matches(DB_INSTANCE* inst, const Text& table, const Text& index, const Text& clause, bool* match) {
  *match = false;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 128}};
  int rc = db_cursor_prepare(st, inst,
                             u"SELECT i.fill_factor, ds.name FROM sys.indexes i INNER JOIN sys.data_spaces ds ON "
                             u"i.data_space_id = ds.data_space_id WHERE i.object_id = object_id(?) AND i.name = ?",
                             two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, table);
  if (rc == 0) rc = db_cursor_set_text(st, 2, index);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  Text fill, space;
  bool null = false;
  db_cursor_text(st, 1, &null, &fill);
  db_cursor_text(st, 2, &null, &space);
  Text upper;
  for (char16_t c : clause) upper += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  Text wanted_fill = u"0";
  if (size_t at = upper.find(u"FILLFACTOR"); at != Text::npos) {
    at = upper.find_first_of(u"0123456789", at);
    size_t end = at == Text::npos ? at : upper.find_first_not_of(u"0123456789", at);
    if (at != Text::npos) wanted_fill = upper.substr(at, end == Text::npos ? Text::npos : end - at);
  }
  Text wanted_space;
  if (size_t at = upper.rfind(u" ON "); at != Text::npos) {
    wanted_space = clause.substr(at + 4);
    while (!wanted_space.empty() && wanted_space.back() == u' ') wanted_space.pop_back();
    if (wanted_space.size() > 1 && wanted_space.front() == u'[') wanted_space = wanted_space.substr(1, wanted_space.size() - 2);
  }
  *match = fill == wanted_fill && (wanted_space.empty() || db_compare_names(inst, space.c_str(), wanted_space.c_str()) == 0);
  return 0;
}

void db_xerr_append_name(DB_INSTANCE* inst, std::u16string_view name) {
  DB_XERR& x = inst->common.xerr;
  Text message = vyr::core::wstr(x.message) + u"(" + Text(name) + u")";
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, message);
}

int db_layer_add_srid_constraint(DB_INSTANCE* inst, const QO_LAYER* layer, const int64_t* registration_id,
                                 bool commit, const DB_DBTUNE_KEYWORD* keyword) {
  if (layer->eflags & kLayerIsView) return 0;
  if (!keyword) {
    if (!layer->layer_config[0]) return 0;
    DB_DBTUNE_KEYWORD* k = nullptr;
    int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &k);
    if (rc != 0) return rc;
    if (!k || !k->own_rows) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_layer_verify_table() Invalid Layer Configuration keyword '%U'.\n", layer->layer_config);
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    }
    if (vyr::common::db_dbtune_param_get_int(k, kGEOM_SRID_CHECK) == 0) return 0;
  }
  int32_t srid = 0;
  if (int rc = db_layer_get_native_srid(inst, layer, &srid)) return rc;
  const Text id = vyr::common::db_decimal(layer->layer_id);
  const Text table = registration_id ? db_layer_adds_sql(*layer, *registration_id) : db_layer_business_sql(*layer);
  const Text sql = u"alter table " + table + u" add constraint " + (registration_id ? u"A_g" : u"g") + id +
                   u"_ck CHECK (" + db_bracket_identifier(vyr::core::wstr(layer->spatial_column)) + u".STSrid = " +
                   vyr::common::db_decimal(srid) + u")";
  return db_execute_immediate(inst, sql, true, commit ? 1 : 2);
}

int db_layer_drop_srid_constraint(DB_INSTANCE* inst, const QO_LAYER* layer, const int64_t* registration_id) {
  const Text id = vyr::common::db_decimal(layer->layer_id);
  const Text table = registration_id ? db_layer_adds_sql(*layer, *registration_id) : db_layer_business_sql(*layer);
  const int rc = db_execute_immediate(
      inst, u"alter table " + table + u" drop constraint " + (registration_id ? u"A_g" : u"g") + id + u"_ck", true, 1);
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

int db_layer_create_native_spatial_index(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                         bool adds_only) {
  int32_t kind = 0;
  MUB_layerinfo_get_spatial_index_type(layer, &kind);
  if (kind == -1) return 0;
  double box[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
  if (box[0] <= box[2] && box[1] <= box[3]) {
    // A degenerate axis gets one unit on either side.
    if (box[0] == box[2]) box[0] -= 1, box[2] += 1;
    if (box[1] == box[3]) box[1] -= 1, box[3] += 1;
  } else {
    box[0] = box[1] = DB_ENVELOPE_EMPTY_MIN;
    box[2] = box[3] = DB_ENVELOPE_EMPTY_MAX;
    if (int rc = db_coordref_get_extent(inst, layer->coordref, box)) return rc;
  }
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const bool geometry = (layer->eflags & QO_STORAGE_GEOMETRY_TYPE) != 0;
  const bool automatic = level == 7 || (level == 6 && !inst->azure);
  const Text tessellation = Text(geometry ? u"GEOMETRY" : u"GEOGRAPHY") + (automatic ? u"_AUTO_GRID" : u"_GRID");
  const Text options = automatic ? u"CELLS_PER_OBJECT = 16" : u"GRIDS = (MEDIUM, MEDIUM, MEDIUM, MEDIUM),CELLS_PER_OBJECT = 16";
  const Text column = db_bracket_identifier(vyr::core::wstr(layer->spatial_column));
  const Text bounds = u"(BOUNDING_BOX = (" + fixed6(box[0]) + u"," + fixed6(box[1]) + u"," + fixed6(box[2]) + u"," +
                      fixed6(box[3]) + u"), " + options + u")";
  const Text id = vyr::common::db_decimal(layer->layer_id);
  auto run = [&](const Text& sql) {
    const int rc = db_execute_immediate(inst, sql, true, 1);
    return rc == QO_INDEX_EXISTS ? 0 : rc;
  };
  if (!adds_only) {
    const Text table = db_bracket_identifier(vyr::core::wstr(layer->owner)) + u"." +
                       db_bracket_identifier(vyr::core::wstr(layer->table_name));
    const Text head = u"CREATE SPATIAL INDEX S" + id + u"_idx ON " + table + u" (" + column + u") USING " + tessellation;
    if (int rc = run(geometry ? head + u" WITH  " + bounds : head + u" WITH (" + options + u")")) return rc;
  }
  if (registration && (registration->object_flags & DB_REG_MULTIVERSION)) {
    const Text adds = db_layer_sql_name(u"", vyr::core::wstr(registration->owner),
                                        u"a" + vyr::common::db_decimal(registration->registration_id));
    const Text head = u"CREATE SPATIAL INDEX SA" + id + u"_idx ON " + adds + u" (" + column + u") USING " + tessellation;
    if (int rc = run(geometry ? head + u" WITH   " + bounds : head + u" WITH (" + options + u")")) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver
