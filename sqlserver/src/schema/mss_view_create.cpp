// A client's view over its tables: the spatial and raster columns its select list shows,
// the row-id column and the geometry attribute column a view over a native-geometry
// layer needs, generated column names where the added row-id column would clash, and
// the CREATE VIEW itself. The view and its column names are checked and bracketed; the
// select items, tables and where clause are the client's SQL, run on its own login and
// refused unless each is one expression (no separator, comment or batch end outside
// literals); the where clause goes in parentheses.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_client_sql.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/view_item_walk.h"
#include "vyr/common/view_select_list.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr const char16_t* kViewGeomAttrColumn = u"KWX_GEOMATTR_DATA";
constexpr int kViewExistsError = 3012;
constexpr size_t kViewNameLimit = 32;

// A FROM entry: the table before the first blank, the alias after the last one (the
// table part itself without one).
struct ViewFromEntry {
  TableNameParts table;
  Text alias;
};

int view_split_from_entry(DB_INSTANCE* inst, const Text& entry, const Text& user, ViewFromEntry* out) {
  const size_t first = entry.find(u' ');
  const Text table = entry.substr(0, first);
  if (int rc = db_parse_table_name(inst, table, user, true, &out->table)) return rc;
  const size_t last = entry.find_last_of(u' ');
  const Text alias = first == Text::npos ? Text() : entry.substr(last + 1);
  out->alias = alias.empty() ? out->table.table : db_fold_part(inst, alias);
  return 0;
}

bool view_same_name(DB_INSTANCE* inst, const Text& a, const Text& b) {
  return db_compare_names(inst, db_bare_part(a).c_str(), db_bare_part(b).c_str()) == 0;
}

Text view_qualified(const TableNameParts& t) { return t.database + u"." + t.owner + u"." + t.table; }

using vyr::common::kViewOutputNameLen;

// What the select list shows, and the FROM entry of its layer.
struct ViewColumnsFound : vyr::common::ViewSpatialColumns {
  int32_t position = -1;
};

Text view_output_name(DB_INSTANCE* inst, const Text& name) {
  return db_name_fold_case(inst, db_bare_part(name)).substr(0, kViewOutputNameLen - 1);
}

// One column of one table: a layer's spatial column or a raster column is recorded (0);
// -226 when it is neither; another failure of the layer lookup records nothing (0).
int S_classify_view_column(DB_INSTANCE* inst, const TableNameParts& t, const Text& column, const Text& view_name,
                           ViewColumnsFound* f) {
  const Text table = view_qualified(t);
  const Text bare = db_bare_part(column);
  QO_LAYER* layer = nullptr;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), bare.c_str(), t.owner.c_str(), &layer);
  if (rc == 0 && layer) {
    if (f->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
    f->layer_id = layer->layer_id;
    f->spatial = view_output_name(inst, view_name.empty() ? bare : view_name);
    return 0;
  }
  if (rc != QO_LAYER_NOEXIST) return 0;
  vyr_xerr_clear(&inst->common.xerr);
  QO_RASTERCOLUMN raster{};
  rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), bare.c_str(), t.owner.c_str(), &raster);
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  if (rc != 0) return rc;
  if (f->raster_id) return QO_MULTIPLE_RASTER_COLUMNS;
  f->raster_id = raster.rastercolumn_id;
  f->raster = view_output_name(inst, view_name.empty() ? bare : view_name);
  return 0;
}

// The columns of a table as the DBMS describes them.
int view_describe_names(DB_INSTANCE* inst, const Text& table, std::vector<Text>* names) {
  const VYRWCHAR* all[] = {u"*"};
  DB_COLUMN_DEF* defs = nullptr;
  int16_t n = 0;
  int rc = db_table_describe_columns(inst, nullptr, table.c_str(), nullptr, 1, all, &defs, nullptr, &n);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < n; ++i) names->push_back(vyr::core::wstr(defs[i].name));
  std::free(defs);
  return 0;
}

// The table a "<qualifier>.*" item lists: the FROM entry the qualifier names (its alias
// or its table), else the qualifier as written.
Text view_star_table(DB_INSTANCE* inst, const Text& item, const std::vector<Text>& from, const Text& user) {
  const Text qualifier = item.size() > 2 ? item.substr(0, item.size() - 2) : Text();
  ColumnNameParts c;
  if (db_parse_column_name(inst, item, user, true, &c) == 0 && !c.table.empty() && vyr::common::db_view_item_dots(item) < 2)
    for (const Text& entry : from) {
      ViewFromEntry e;
      if (view_split_from_entry(inst, entry, user, &e) == 0 && view_same_name(inst, c.table, e.alias))
        return view_qualified(e.table);
    }
  return qualifier;
}

// A table.* item: its columns classified in order; -226 when none is spatial.
int S_find_table_spatial_column(DB_INSTANCE* inst, const TableNameParts& t, int32_t view_column_count,
                                const VYRWCHAR* const* view_columns, int32_t* view_position, ViewColumnsFound* f) {
  std::vector<Text> columns;
  if (int rc = view_describe_names(inst, view_qualified(t), &columns)) return rc;
  return vyr::common::db_view_star_columns_walk(
      columns.size(), view_column_count, view_columns, view_position,
      [&](size_t i, const Text& view_name) { return S_classify_view_column(inst, t, columns[i], view_name, f); });
}

int S_view_find_spatial_columns(DB_INSTANCE* inst, int32_t select_count, int32_t view_column_count,
                                const VYRWCHAR* const* view_columns, const VYRWCHAR* const* items,
                                const std::vector<Text>& from, ViewColumnsFound* f) {
  const Text user = db_current_user_name(inst);
  ViewFromEntry e;  // the entry the last comparison split
  vyr::common::ViewItemWalk walk;
  walk.parse = [&](const Text& item, vyr::common::ViewItemColumn* c) {
    ColumnNameParts n;
    if (db_parse_column_name(inst, item, user, true, &n) != 0) return false;  // an expression, not a column
    c->database = n.database, c->owner = n.owner, c->table = n.table, c->column = n.column;
    return true;
  };
  walk.matches = [&](size_t j, const vyr::common::ViewItemColumn& c, bool* matches) {
    if (int rc = view_split_from_entry(inst, from[j], user, &e)) return rc;
    *matches = (c.owner.empty() || view_same_name(inst, c.owner, e.table.owner)) &&
               (c.table.empty() || view_same_name(inst, c.table, e.alias)) &&
               (c.database.empty() || view_same_name(inst, c.database, e.table.database));
    return 0;
  };
  walk.star = [&](size_t, int32_t* position) {
    return S_find_table_spatial_column(inst, e.table, view_column_count, view_columns, position, f);
  };
  walk.column = [&](size_t, const Text& column, const Text& view_name, bool*) {
    return S_classify_view_column(inst, e.table, column, view_name, f);
  };
  // The FROM entry of the layer, for its row-id column.
  walk.found = [&](size_t j) {
    if (f->layer_id && f->position == -1) f->position = int32_t(j);
  };
  return vyr::common::db_view_find_spatial_columns(select_count, items, from.size(), view_column_count, view_columns,
                                                   walk);
}

// What a view over a native-geometry layer needs beside the select list.
struct ViewRowidPlan {
  bool add_rowid = false;
  Text rowid_select;  // as the select list names it
  Text rowid_name;    // the bare column name
  bool generate_names = false;
  bool add_attributes = false;
};

int S_view_rowid_column(DB_INSTANCE* inst, int32_t select_count, const VYRWCHAR* const* items,
                        const std::vector<Text>& from, int32_t view_column_count, int32_t layer_id,
                        int32_t position, ViewRowidPlan* plan) {
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer || !(layer->eflags & kLayerNativeStorage)) return 0;
  plan->add_attributes = (layer->layer_mask & DB_HAS_GEOM_COL_MASK) != 0;
  plan->add_rowid = true;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  const Text table = vyr::core::wstr(layer->database_name) + u"." + vyr::core::wstr(layer->owner) + u"." +
                     vyr::core::wstr(layer->table_name);
  if (int rc = h.registration_by_name_hook(h.server_context, table.c_str(), &reg)) return rc;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (rowid.empty()) {
    plan->add_rowid = false;
    return QO_NO_VYR_ROWID_COLUMN;
  }
  if (DB_check_identifier(inst, rowid.c_str()) != 0) return QO_INVALID_NAME;
  const Text user = db_current_user_name(inst);
  ViewFromEntry spatial;
  if (position < 0 || size_t(position) >= from.size()) return QO_INVALID_PARAM_VALUE;
  if (int rc = view_split_from_entry(inst, from[size_t(position)], user, &spatial)) return rc;
  const bool aliased = from[size_t(position)].find(u' ') != Text::npos;
  for (int32_t k = 0; k < select_count && plan->add_rowid; ++k) {
    const Text item = vyr::core::wstr(items[k]);
    ColumnNameParts c;
    if (db_parse_column_name(inst, item, user, true, &c) != 0) continue;
    const bool star = c.column == u"*";
    if (!star && !view_same_name(inst, c.column, rowid)) continue;
    const size_t dots = vyr::common::db_view_item_dots(item);
    if (dots < 2) c.owner.clear();
    if (dots < 3) c.database.clear();
    bool other_table = false;
    if (c.table.empty()) {
      plan->add_rowid = false;
      break;
    }
    other_table = !view_same_name(inst, c.table, spatial.alias) || (!c.owner.empty() && !view_same_name(inst, c.owner, spatial.table.owner)) ||
                  (!c.database.empty() && !view_same_name(inst, c.database, spatial.table.database));
    if (!other_table) {
      plan->add_rowid = false;
      break;
    }
    // A column of another table named like the row-id column: the view's names are made.
    if (view_column_count > 0 || plan->generate_names || !star || select_count == 1) {
      plan->generate_names = true;
      continue;
    }
    std::vector<Text> columns;
    if (int rc = view_describe_names(inst, view_star_table(inst, item, from, user), &columns)) return rc;
    for (const Text& name : columns)
      if (view_same_name(inst, name, rowid)) plan->generate_names = true;
  }
  if (plan->add_rowid) {
    plan->rowid_name = db_bracket_identifier(rowid);
    // Through the alias when the table has one: owner.alias.column is no valid reference.
    plan->rowid_select =
        (aliased ? from[size_t(position)].substr(from[size_t(position)].find_last_of(u' ') + 1)
                 : db_bracket_identifier(db_bare_part(spatial.table.owner)) + u"." +
                       db_bracket_identifier(db_bare_part(spatial.table.table))) +
        u"." + plan->rowid_name;
  }
  if (view_column_count > 0 || !plan->add_rowid) plan->generate_names = false;
  return 0;
}

// One generated name: a column named like the row-id column gets "_<position>".
Text view_generated_name(DB_INSTANCE* inst, const Text& column, const Text& rowid, size_t position) {
  Text name = db_bare_part(column);
  if (!view_same_name(inst, name, rowid)) return name;
  const Text suffix = u"_" + vyr::core::widen(std::to_string(position));
  if (name.size() + suffix.size() >= kViewNameLimit) name = name.substr(0, kViewNameLimit - 1 - suffix.size());
  return name + suffix;
}

int S_make_view_column_names(DB_INSTANCE* inst, int32_t select_count, const VYRWCHAR* const* items,
                             const std::vector<Text>& from, const Text& rowid, std::vector<Text>* names) {
  const Text user = db_current_user_name(inst);
  for (int32_t k = 0; k < select_count; ++k) {
    const Text item = vyr::core::wstr(items[k]);
    ColumnNameParts c;
    if (int rc = db_parse_column_name(inst, item, user, false, &c)) return rc;
    if (c.column != u"*") {
      names->push_back(view_generated_name(inst, c.column, rowid, names->size()));
      continue;
    }
    std::vector<Text> columns;
    if (c.table.empty()) {
      // A bare "*": the columns of every table, in their order.
      for (const Text& entry : from) {
        ViewFromEntry e;
        if (int rc = view_split_from_entry(inst, entry, user, &e)) return rc;
        if (int rc = view_describe_names(inst, view_qualified(e.table), &columns)) return rc;
      }
    } else if (int rc = view_describe_names(inst, view_star_table(inst, item, from, user), &columns)) {
      return rc;
    }
    for (const Text& column : columns) names->push_back(view_generated_name(inst, column, rowid, names->size()));
  }
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_column_count, int32_t select_count,
                         const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select_columns,
                         const DB_QUERYINFO* tables, int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id,
                         VYRWCHAR* raster_column) {
  vyr::common::db_view_outputs_clear(layer_id, spatial_column, raster_id, raster_column);
  if (!inst || !view || !tables || !select_columns || select_count <= 0 || (view_column_count > 0 && !view_columns))
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    const Text user = db_current_user_name(inst);
    TableNameParts view_parts;
    Text view_name;
    if (int rc = db_table_sql_name(inst, view, user, &view_parts, &view_name)) return rc;
    if (!view_parts.database.empty() && !view_same_name(inst, view_parts.database, db_current_database_name(inst)))
      return QO_INVALID_DATABASE;
    std::vector<Text> given_names;
    for (int32_t i = 0; i < view_column_count; ++i) {
      Text name;
      if (int rc = db_column_identifier(inst, view_columns[i], &name)) return rc;
      given_names.push_back(name);
    }
    // The client's SQL: each text one expression.
    std::vector<Text> from;
    for (int32_t i = 0; i < tables->table_count; ++i) {
      if (!tables->tables || !tables->tables[i]) return QO_INVALID_POINTER;
      from.push_back(vyr::core::wstr(tables->tables[i]));
    }
    if (from.empty()) return QO_INVALID_PARAM_VALUE;
    for (int32_t i = 0; i < select_count; ++i)
      if (!select_columns[i] || !select_columns[i][0] || db_client_condition_check(select_columns[i]) != 0)
        return QO_INVALID_PARAM_VALUE;
    for (const Text& t : from)
      if (t.empty() || db_client_condition_check(t) != 0) return QO_INVALID_PARAM_VALUE;
    const Text where_given = tables->where ? vyr::core::wstr(tables->where) : Text();
    Text where(db_sql_skip_where(where_given));
    while (!where.empty() && (where.back() == u' ' || where.back() == u'\t')) where.pop_back();
    if (!where.empty() && db_client_condition_check(where) != 0) return QO_INVALID_PARAM_VALUE;
    for (const Text& t : from)
      if (!db_database_is_usable(inst, t.substr(0, t.find(u' ')).c_str(), nullptr)) return QO_INVALID_DATABASE;

    ViewColumnsFound found;
    int rc = S_view_find_spatial_columns(inst, select_count, view_column_count, view_columns, select_columns, from,
                                         &found);
    if (rc != 0) return rc;
    ViewRowidPlan plan;
    if (found.layer_id && !found.spatial.empty()) {
      rc = S_view_rowid_column(inst, select_count, select_columns, from, view_column_count, found.layer_id,
                               found.position, &plan);
      if (rc == QO_NO_VYR_ROWID_COLUMN) {
        vyr_xerr_clear(&inst->common.xerr);
        rc = 0;
      }
      if (rc != 0) return rc;
    }
    std::vector<Text> names = given_names;
    if (plan.generate_names) {
      std::vector<Text> made;
      if ((rc = S_make_view_column_names(inst, select_count, select_columns, from, db_bare_part(plan.rowid_name), &made)))
        return rc;
      for (const Text& n : made) {
        if (DB_check_identifier(inst, n.c_str()) != 0) return QO_INVALID_NAME;
        names.push_back(db_bracket_identifier(n));
      }
    }
    Text sql = u"CREATE VIEW " + view_name;
    if (!names.empty()) {
      sql += u" ( ";
      for (const Text& n : names) sql += u" " + n + u",";
      if (plan.add_rowid) sql += u" " + plan.rowid_name + u",";
      if (plan.add_attributes) sql += Text(u" ") + kViewGeomAttrColumn + u",";
      sql.back() = u')';
    }
    sql += u" AS SELECT ";
    for (int32_t i = 0; i < select_count; ++i) sql += u" " + vyr::core::wstr(select_columns[i]) + u",";
    if (plan.add_rowid) sql += u" " + plan.rowid_select + u",";
    if (plan.add_attributes) sql += Text(u" ") + kViewGeomAttrColumn + u",";
    sql.pop_back();
    sql += u" FROM ";
    for (const Text& t : from) sql += u" " + t + u",";
    sql.pop_back();
    if (!where.empty()) sql += u" WHERE (" + where + u")";
    rc = db_execute_immediate(inst, sql, true, 1);
    if (rc == QO_OBJECT_EXISTS || (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kViewExistsError))
      return QO_VIEW_EXISTS;
    if (rc != 0) return rc;
    vyr::common::db_view_outputs_set(found, layer_id, spatial_column, raster_id, raster_column);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
