// A client's view over its tables: which layer and raster column its select list shows,
// the row-id and annotation columns a view over an ST_Geometry or SDO_GEOMETRY layer
// needs, the CREATE VIEW itself and, over an SDO_GEOMETRY layer, the view's Oracle
// Spatial metadata row. The view, its column names and the listed tables and aliases go
// through the identifier rule; the select items and the where text are the client's SQL,
// each refused unless it is one balanced piece (no separator or comment outside quotes).
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_release.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_metadata.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/view_item_walk.h"
#include "vyr/common/view_select_list.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

constexpr char16_t kSdoRowidColumn[] = u"QO_SDO_ROWID";
constexpr char16_t kAnnoCadColumn[] = u"QO_ANNO_CAD_DATA";
constexpr char16_t kAnnoTextColumn[] = u"QO_ANNO_TEXT";
constexpr int32_t kAnnoCadOnly = 0x400000;
constexpr int32_t kLayerNoAnnoColumns = 0x20;
constexpr size_t kListedColumnUnits = 30;

bool same_name(std::u16string_view a, std::u16string_view b) {
  return vyr::core::wequal_nocase(db_strip_identifier_quotes(a), db_strip_identifier_quotes(b));
}

// One entry of the construct: the table before the first blank, the alias after the last
// one (the table part when there is none), each as SQL takes it.
struct FromEntry {
  OraTableName table;
  Text alias;
  bool aliased = false;
};

int split_from_entry(std::u16string_view entry, std::u16string_view user, FromEntry* out) {
  const size_t first = entry.find(u' ');
  if (int rc = db_parse_table_name(entry.substr(0, first), user, &out->table)) return rc;
  out->aliased = first != std::u16string_view::npos;
  if (!out->aliased) {
    out->alias = out->table.table;
    return 0;
  }
  if (int rc = db_identifier_part(entry.substr(entry.find_last_of(u' ') + 1), kTablePartUnits, &out->alias))
    return rc;
  return db_ddl_name_check(out->alias);
}

using vyr::common::kViewOutputNameLen;
using ViewColumnsFound = vyr::common::ViewSpatialColumns;

Text output_name(std::u16string_view name) {
  Text bare = db_strip_identifier_quotes(name);
  for (char16_t& c : bare) c = vyr::core::ascii_upper(c);
  return bare.substr(0, kViewOutputNameLen - 1);
}

// One column of one table: a layer's shape column or a raster column is recorded (0);
// -226 when it is neither. A failed layer lookup other than "no layer" is answered as
// *layer_failed with 0. Raster columns are not built on this DBMS yet: their lookup
// answering "not available" is "no raster column".
int S_note_view_spatial_column(DB_INSTANCE* inst, const FromEntry& e, std::u16string_view column,
                               std::u16string_view view_name, ViewColumnsFound* f, bool* layer_failed) {
  const Text table = e.table.owner + u"." + e.table.table;
  return vyr::common::db_view_note_column(inst, table, db_strip_identifier_quotes(column), nullptr,
                                          output_name(view_name.empty() ? column : view_name), f, layer_failed);
}

// A "*" over one table: its columns as Oracle describes them, walked until one is a
// layer's or a raster column; -226 when none is.
int S_scan_star_columns(DB_INSTANCE* inst, const FromEntry& e, int32_t view_count, const VYRWCHAR* const* view_names,
                        int32_t* position, ViewColumnsFound* f) {
  OraDescribed d;
  const Text sql = u"SELECT * FROM " + e.table.owner + u"." + e.table.table;
  if (int rc = db_describe_sql(inst, sql.c_str(), &d)) return rc;
  return vyr::common::db_view_star_columns_walk(
      d.columns.size(), view_count, view_names, position, [&](size_t i, const Text& view_name) {
        const Text name = db_quote_identifier(vyr::core::wstr(d.columns[i].name));
        bool layer_failed = false;
        return S_note_view_spatial_column(inst, e, name, view_name, f, &layer_failed);
      });
}

int S_find_view_spatial_columns(DB_INSTANCE* inst, int32_t select_count, const VYRWCHAR* const* items,
                                int32_t view_count, const VYRWCHAR* const* view_names,
                                const std::vector<FromEntry>& from, ViewColumnsFound* f) {
  const Text user = db_connected_user(inst);
  vyr::common::ViewItemWalk walk;
  walk.parse = [&](const Text& item, vyr::common::ViewItemColumn* c) {
    OraColumnName n;
    if (db_parse_column_name(item, user, &n) != 0) return false;  // an expression, not a column
    c->owner = n.owner, c->table = n.table, c->column = n.column;
    return true;
  };
  walk.matches = [&](size_t j, const vyr::common::ViewItemColumn& c, bool* matches) {
    const FromEntry& e = from[j];
    *matches = (c.owner.empty() || same_name(c.owner, e.table.owner)) && (c.table.empty() || same_name(c.table, e.alias));
    return 0;
  };
  walk.star = [&](size_t j, int32_t* position) {
    return S_scan_star_columns(inst, from[j], view_count, view_names, position, f);
  };
  // A failed layer lookup ends the item's search.
  walk.column = [&](size_t j, const Text& column, const Text& view_name, bool* stop) {
    return S_note_view_spatial_column(inst, from[j], column, view_name, f, stop);
  };
  return vyr::common::db_view_find_spatial_columns(select_count, items, from.size(), view_count, view_names, walk);
}

// What a view over an ST_Geometry or SDO_GEOMETRY layer carries beside its select list.
struct ViewAdditions {
  const QO_LAYER* layer = nullptr;
  bool native = false;  // ST_Geometry or SDO_GEOMETRY storage
  bool sdo = false;
  bool no_star = true;
  Text rowid;  // the registered row-id column, as SQL takes it
  bool add_rowid = false;
  bool cad = false, text = false;
};

int S_plan_view_additions(DB_INSTANCE* inst, int32_t layer_id, int32_t select_count, const VYRWCHAR* const* items,
                          int32_t view_count, const VYRWCHAR* const* view_names, ViewAdditions* a) {
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  a->layer = layer;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  const Text table = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  if (int rc = h.registration_by_name_hook(h.server_context, table.c_str(), &reg)) return rc;
  if (reg.rowid_column[0]) {
    if (int rc = db_identifier_part(vyr::core::wstr(reg.rowid_column), kColumnPartUnits, &a->rowid)) return rc;
    if (int rc = db_ddl_name_check(a->rowid)) return rc;
    a->add_rowid = true;
  }
  const int32_t flags = layer->eflags;
  a->sdo = (flags & kStorageSdoGeometry) != 0;
  a->native = a->sdo || (flags & kStorageStGeometry) != 0;
  if (!a->native) return 0;
  if (a->sdo && !(flags & kLayerNoAnnoColumns)) {
    a->cad = (flags & (kLayerAnnotation | kAnnoCadOnly)) != 0;
    a->text = (flags & kLayerAnnotation) != 0;
  }
  const Text user = db_connected_user(inst);
  for (int32_t i = 0; i < select_count; ++i) {
    const Text item = vyr::core::wstr(items[i]);
    if (same_name(item, kAnnoCadColumn)) a->cad = false;
    if (same_name(item, kAnnoTextColumn)) a->text = false;
    OraColumnName c;
    if (db_parse_column_name(item, user, &c) != 0) continue;
    if (c.column == u"*") a->no_star = false;
    if (!a->rowid.empty() && same_name(c.column, a->rowid) &&
        (view_count <= 0 || same_name(vyr::common::db_view_column_name_at(view_count, view_names, i), a->rowid)))
      a->add_rowid = false;
  }
  return 0;
}

// The view's own columns are the layer table's through the view, under its name.
int S_register_view_sdo_metadata(DB_INSTANCE* inst, const QO_LAYER* layer, std::u16string_view view_table,
                                 std::u16string_view shape_column) {
  int32_t release = 0;
  if (int rc = db_get_dbms_release(inst, &release)) return rc;
  OraSdoMetadata m;
  if (int rc = db_sqltype_select_sdo_geom_metadata(inst, layer->owner, layer->table_name, layer->spatial_column,
                                                   release, &m))
    return rc;
  vyr::core::wcopy(m.owner, QO_LAYER_NAME_LEN, db_strip_identifier_quotes(db_connected_user(inst)));
  if (!vyr::core::wcopy_fit(m.table, QO_LAYER_TABLE_LEN, db_strip_identifier_quotes(view_table).c_str()))
    return QO_NAME_TOO_LONG;
  vyr::core::wcopy(m.column, QO_LAYER_NAME_LEN, shape_column);
  return db_sqltype_insert_sdo_geom_metadata(inst, &m, release);
}

int run_create_view(DB_INSTANCE* inst, const Text& sql, const Text& view) {
  if (int rc = db_ddl_run_once(inst, sql); rc <= 0) return rc;
  const int32_t ora = inst->common.xerr.dbms_code;
  switch (ora) {
    case 942: return QO_TABLE_NOEXIST;
    case 904: return QO_COLUMN_NOEXIST;
    case 955: return QO_VIEW_EXISTS;
    default: break;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "SQLSTMT: %U \n", sql.c_str());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_view() Execute Error (%d)\n", ora);
  db_instance_xerr_append_name(inst, view.c_str());
  return QO_DB_IO_ERROR;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_count, int32_t select_count,
                         const VYRWCHAR* const* view_names, const VYRWCHAR* const* items, const DB_QUERYINFO* tables,
                         int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id, VYRWCHAR* raster_column) {
  vyr::common::db_view_outputs_clear(layer_id, spatial_column, raster_id, raster_column);
  if (!inst || !view || !items || !tables || select_count <= 0 || (view_count > 0 && !view_names))
    return QO_INVALID_POINTER;
  if (tables->table_count <= 0 || !tables->tables) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    const Text user = db_connected_user(inst);
    // The names that reach the DDL.
    OraTableName view_parts;
    if (int rc = db_parse_table_name(view, user, &view_parts)) return rc;
    const bool qualified = db_last_dot_outside_quotes(view) != std::u16string_view::npos;
    const Text view_name = qualified ? view_parts.owner + u"." + view_parts.table : view_parts.table;
    if (int rc = db_ddl_name_check(view_name)) return rc;
    std::vector<Text> given;
    for (int32_t i = 0; i < view_count; ++i) {
      Text name;
      if (!view_names[i]) return QO_INVALID_POINTER;
      if (int rc = db_identifier_part(view_names[i], kColumnPartUnits, &name)) return rc;
      if (int rc = db_ddl_name_check(name)) return rc;
      given.push_back(name);
    }
    std::vector<FromEntry> from;
    for (int32_t i = 0; i < tables->table_count; ++i) {
      if (!tables->tables[i]) return QO_INVALID_POINTER;
      FromEntry e;
      if (int rc = split_from_entry(tables->tables[i], user, &e)) return rc;
      if (int rc = db_ddl_name_check(e.table.owner + u"." + e.table.table)) return rc;
      from.push_back(e);
    }
    // The client's SQL: each select item and the where text one balanced piece.
    for (int32_t i = 0; i < select_count; ++i) {
      if (!items[i] || !items[i][0]) return QO_INVALID_PARAM_VALUE;
      if (int rc = vyr::common::db_sql_fragment_check(vyr::core::wstr(items[i]))) return rc;
    }
    Text where;
    if (int rc = vyr::common::db_sql_edit_where(tables->where, &where)) return rc;

    ViewColumnsFound found;
    if (int rc = S_find_view_spatial_columns(inst, select_count, items, view_count, view_names, from, &found))
      return rc;
    ViewAdditions add;
    if (found.layer_id && !found.spatial.empty()) {
      if (int rc = S_plan_view_additions(inst, found.layer_id, select_count, items, view_count, view_names, &add))
        return rc;
    }
    const bool extend = add.native && add.no_star;
    const bool rowid = extend && add.add_rowid;
    const bool cad = extend && add.cad;
    const bool text = extend && add.text;

    Text sql = u"CREATE VIEW " + view_name;
    if (extend) {
      sql += u" (";
      if (!given.empty()) {
        for (const Text& n : given) sql += u" " + n + u",";
      } else {
        for (int32_t i = 0; i < select_count; ++i) {
          OraColumnName c;
          const Text item = vyr::core::wstr(items[i]);
          const Text column = db_parse_column_name(item, user, &c) == 0 ? c.column : item;
          sql += u" " + db_quote_identifier(db_strip_identifier_quotes(column).substr(0, kListedColumnUnits)) + u",";
        }
      }
      if (rowid) sql += u" " + (add.sdo ? Text(kSdoRowidColumn) : add.rowid) + u",";
      if (cad) sql += Text(u" ") + kAnnoCadColumn + u",";
      if (text) sql += Text(u" ") + kAnnoTextColumn + u" ";
      sql.back() = u')';
    } else if (!given.empty()) {
      sql += u" ( ";
      for (const Text& n : given) sql += u" " + n + u",";
      sql.back() = u')';
    }
    sql += u" AS SELECT ";
    for (int32_t i = 0; i < select_count; ++i) sql += u" " + vyr::core::wstr(items[i]) + u",";
    if (extend) {
      // Through the alias when the layer's table has one: owner.alias.column names nothing.
      const QO_LAYER* l = add.layer;
      Text qualifier = vyr::core::wstr(l->owner) + u"." + vyr::core::wstr(l->table_name);
      for (const FromEntry& e : from)
        if (e.aliased && same_name(e.table.table, vyr::core::wstr(l->table_name)) &&
            same_name(e.table.owner, vyr::core::wstr(l->owner))) {
          qualifier = e.alias;
          break;
        }
      if (rowid) sql += u" " + qualifier + u"." + add.rowid + u",";
      if (cad) sql += u" " + qualifier + u"." + kAnnoCadColumn + u",";
      if (text) sql += u" " + qualifier + u"." + kAnnoTextColumn + u" ";
    }
    sql.pop_back();
    sql += u" FROM ";
    for (const FromEntry& e : from)
      sql += u" " + e.table.owner + u"." + e.table.table + (e.aliased ? u" " + e.alias : Text()) + u",";
    sql.pop_back();
    if (!where.empty()) sql += u" WHERE " + where;

    if (int rc = run_create_view(inst, sql, view_name)) return rc;
    if (add.sdo) {
      // A view whose metadata row failed is dropped again: the request failed, and a
      // retry would find the name in use. The metadata's error is the one kept.
      if (int rc = S_register_view_sdo_metadata(inst, add.layer, view_parts.table, found.spatial)) {
        const DB_XERR kept = inst->common.xerr;
        DB_view_drop(inst, view_name.c_str());
        inst->common.xerr = kept;
        return rc;
      }
    }
    vyr::common::db_view_outputs_set(found, layer_id, spatial_column, raster_id, raster_column);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
