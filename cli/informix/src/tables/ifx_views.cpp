// A client's view on Informix, and its definition read back from the catalogue (its text
// pieces joined in their order). A view over a layer carries the layer's row-id column
// where its select list leaves it out. Every name reaching the DDL is a plain name; the
// where clause is the client's own condition, one balanced piece of one statement.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/view_select_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr size_t kPieceLen = 64;

int view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  vyr_xerr_clear(&inst->common.xerr);
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(view), &owner, &bare);
  vyr::odbc::CliCursor sized;
  int rc = db_catalog_query(inst, &sized,
                            u"SELECT 64 * COUNT(sv.seqno) FROM informix.sysviews sv, informix.systables st WHERE "
                            u"st.tabid = sv.tabid AND st.owner = ?AND st.tabname = ?",
                            db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  int32_t size = 0;
  if (rc == 0) rc = db_read_int(&sized, 1, &size);
  if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
  if (rc != 0) return rc;
  sized.close();
  vyr::odbc::CliCursor pieces;
  rc = db_catalog_query(inst, &pieces,
                        u"SELECT viewtext FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid "
                        u"AND st.owner = ?AND st.tabname = ?ORDER BY seqno ASC",
                        db_name_pairs(2), [&](vyr::odbc::CliCursor* c) { return db_bind_names(c, {owner, bare}); });
  // A view without text rows is no view the catalogue can give back.
  if (rc == QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  Text joined;
  for (; rc == 0; rc = pieces.fetch()) {
    VYRWCHAR piece[kPieceLen + 1] = {};
    int ind = 0;
    if (pieces.getWString(1, &ind, piece, kPieceLen + 1) != 0) return QO_DB_IO_ERROR;
    // A piece is exactly as long as it was stored: its trailing blanks are text too.
    joined += vyr::core::wstr(piece);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  const size_t room = std::max<size_t>(size_t(size > 0 ? size : 0), joined.size()) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::calloc(room, sizeof(VYRWCHAR)));
  if (!out) return QO_OUT_OF_MEMORY;
  std::memcpy(out, joined.data(), joined.size() * sizeof(VYRWCHAR));
  *text = out;
  return 0;
}

bool same_name(const Text& a, const Text& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           const auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
           return low(x) == low(y);
         });
}

// A FROM entry: "[<owner>.]<table>[ <alias>]".
struct FromEntry {
  Text owner, table, alias;
  Text reference() const { return alias.empty() ? owner + u"." + table : alias; }
};

int split_from(DB_INSTANCE* inst, const Text& entry, FromEntry* e) {
  const size_t first = entry.find(u' ');
  const Text name = entry.substr(0, first);
  if (first != Text::npos) {
    e->alias = entry.substr(entry.find_first_not_of(u' ', first));
    if (e->alias.empty() || !db_ddl_identifier_ok(e->alias)) return QO_INVALID_PARAM_VALUE;
  }
  if (name.empty() || !db_plain_name(name, u".")) return QO_INVALID_PARAM_VALUE;
  db_split_table_name(inst, nullptr, name, &e->owner, &e->table);
  return db_ddl_identifier_ok(e->owner) && db_ddl_identifier_ok(e->table) ? 0 : QO_INVALID_PARAM_VALUE;
}

// A select item: "*", "<qualifier>.*" or "[[<owner>.]<table>.]<column>".
struct SelectItem {
  Text owner, table, column;
  bool star() const { return column == u"*"; }
};

int split_item(const Text& item, SelectItem* out) {
  std::vector<Text> parts;
  for (size_t at = 0;;) {
    const size_t dot = item.find(u'.', at);
    parts.push_back(item.substr(at, dot - at));
    if (dot == Text::npos) break;
    at = dot + 1;
  }
  if (parts.size() > 3) return QO_INVALID_PARAM_VALUE;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!(i + 1 == parts.size() && parts[i] == u"*") && !db_ddl_identifier_ok(parts[i])) return QO_INVALID_PARAM_VALUE;
  out->column = parts.back();
  if (parts.size() > 1) out->table = parts[parts.size() - 2];
  if (parts.size() > 2) out->owner = parts[0];
  return 0;
}

bool item_names_entry(const SelectItem& item, const FromEntry& e) {
  if (!item.owner.empty() && !same_name(item.owner, e.owner)) return false;
  return item.table.empty() || same_name(item.table, e.alias.empty() ? e.table : e.alias);
}

using Found = vyr::common::ViewSpatialColumns;

Text output_name(const Text& name) { return name.substr(0, vyr::common::kViewOutputNameLen - 1); }

// One column of one table: a layer's spatial column or a raster column is recorded (0);
// -226 when it is neither.
int classify_column(DB_INSTANCE* inst, const FromEntry& e, const Text& column, const Text& view_name, Found* f) {
  const Text table = e.owner + u"." + e.table;
  QO_LAYER* layer = nullptr;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), column.c_str(), e.owner.c_str(), &layer);
  if (rc == 0 && layer) {
    if (f->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
    f->layer_id = layer->layer_id;
    f->spatial = output_name(view_name.empty() ? column : view_name);
    return 0;
  }
  if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
  vyr_xerr_clear(&inst->common.xerr);
  QO_RASTERCOLUMN raster{};
  rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), column.c_str(), e.owner.c_str(), &raster);
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  // A build without raster columns has none to show.
  if (rc == QO_OPERATION_NOT_AVAILABLE) return QO_NO_RASTER_COLUMN;
  if (rc != 0) return rc;
  if (f->raster_id) return QO_MULTIPLE_RASTER_COLUMNS;
  f->raster_id = raster.rastercolumn_id;
  f->raster = output_name(view_name.empty() ? column : view_name);
  return 0;
}

}  // namespace

int db_view_resolve_star_columns(DB_INSTANCE* inst, const Text& owner, const Text& table, Found* found,
                                 int32_t view_count, const VYRWCHAR* const* view_names, int32_t* position) {
  std::vector<vyr::common::DescColumn> columns;
  if (int rc = db_describe_sql_text(inst, u"SELECT * FROM " + vyr::core::wstr(inst->current_database) + u":" + owner + u"." + table,
                                    &columns))
    return rc;
  FromEntry e;
  e.owner = owner, e.table = table;
  return vyr::common::db_view_star_columns_walk(
      columns.size(), view_count, view_names, position,
      [&](size_t i, const Text& view_name) { return classify_column(inst, e, columns[i].name, view_name, found); });
}

namespace {

int find_spatial_columns(DB_INSTANCE* inst, const std::vector<SelectItem>& items, const std::vector<FromEntry>& from,
                         int32_t view_count, const VYRWCHAR* const* view_names, Found* f, size_t* layer_entry) {
  int32_t position = 0;
  for (size_t k = 0; k < items.size(); ++k, ++position) {
    for (size_t j = 0; j < from.size(); ++j) {
      if (!item_names_entry(items[k], from[j])) continue;
      const int32_t had = f->layer_id;
      int rc = items[k].star()
                   ? db_view_resolve_star_columns(inst, from[j].owner, from[j].table, f, view_count, view_names,
                                                  &position)
                   : classify_column(inst, from[j], items[k].column,
                                     vyr::common::db_view_column_name_at(view_count, view_names, position), f);
      if (rc == QO_NO_RASTER_COLUMN) continue;
      if (rc != 0) return rc;
      if (!had && f->layer_id) *layer_entry = j;
      break;
    }
  }
  return 0;
}

// The row-id column a view over the layer must show: empty when the layer's table has
// none registered.
Text layer_rowid_column(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info(inst, nullptr, layer_id, &layer) != 0 || !layer) return {};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg{};
  const Text table = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
  if (!h.registration_by_name_hook || h.registration_by_name_hook(h.server_context, table.c_str(), &reg) != 0)
    return {};
  return vyr::core::wstr(reg.rowid_column);
}

void drop_last_comma(Text* sql) {
  if (!sql->empty() && sql->back() == u',') sql->pop_back();
}

int create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_count, int32_t select_count,
                const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select_columns, const DB_QUERYINFO* tables,
                Found* found) {
  vyr_xerr_clear(&inst->common.xerr);
  const Text name = vyr::core::wstr(view);
  if (!db_ddl_table_name_ok(name) || name.find(u':') != Text::npos) return QO_INVALID_NAME;
  std::vector<Text> given;
  for (int32_t i = 0; i < view_count; ++i) {
    if (!view_columns[i]) return QO_INVALID_POINTER;
    given.push_back(vyr::core::wstr(view_columns[i]));
    if (!db_ddl_identifier_ok(given.back())) return QO_INVALID_NAME;
  }
  std::vector<SelectItem> items(static_cast<size_t>(select_count));
  std::vector<Text> written;
  bool any_star = false;
  for (int32_t i = 0; i < select_count; ++i) {
    if (!select_columns[i]) return QO_INVALID_POINTER;
    written.push_back(vyr::core::wstr(select_columns[i]));
    if (int rc = split_item(written.back(), &items[size_t(i)])) return rc;
    any_star = any_star || items[size_t(i)].star();
  }
  std::vector<FromEntry> from(size_t(tables->table_count > 0 ? tables->table_count : 0));
  for (size_t i = 0; i < from.size(); ++i) {
    if (!tables->tables || !tables->tables[i]) return QO_INVALID_POINTER;
    if (int rc = split_from(inst, vyr::core::wstr(tables->tables[i]), &from[i])) return rc;
  }
  Text where;
  if (int rc = vyr::common::db_sql_edit_where(tables->where, &where)) return rc;

  size_t layer_entry = 0;
  if (int rc = find_spatial_columns(inst, items, from, view_count, view_columns, found, &layer_entry)) return rc;
  const bool layer_view = found->layer_id && !found->spatial.empty();
  Text rowid = layer_view ? layer_rowid_column(inst, found->layer_id) : Text();
  if (!rowid.empty() && !db_ddl_identifier_ok(rowid)) return QO_INVALID_NAME;
  const bool selected =
      std::any_of(items.begin(), items.end(), [&](const SelectItem& i) { return same_name(i.column, rowid); });
  const bool add_rowid = layer_view && !any_star && !rowid.empty() && !selected;
  // Each given name names one select item where no "*" widens the list.
  if (!any_star && view_count > 0 && view_count != select_count) return QO_INVALID_PARAM_VALUE;

  Text sql = u"CREATE VIEW " + name;
  if (layer_view && !any_star) {
    sql += u" (";
    for (int32_t i = 0; i < select_count; ++i) sql += u" " + (view_count > 0 ? given[size_t(i)] : items[size_t(i)].column) + u",";
    if (add_rowid) sql += u" " + rowid + u",";
    sql.back() = u')';
  } else if (view_count > 0) {
    sql += u" ( ";
    for (const Text& g : given) sql += u" " + g + u",";
    sql.back() = u')';
  }
  sql += u" AS SELECT ";
  for (const Text& w : written) sql += u" " + w + u",";
  // Through the layer's FROM entry: its alias where it has one.
  if (add_rowid) sql += u" " + from[layer_entry].reference() + u"." + rowid + u",";
  drop_last_comma(&sql);
  sql += u" FROM ";
  for (const FromEntry& e : from) sql += u" " + e.owner + u"." + e.table + (e.alias.empty() ? u"" : u" " + e.alias) + u",";
  drop_last_comma(&sql);
  if (!where.empty()) sql += u" WHERE " + where;
  const int rc = db_execute_ddlsql(inst, sql, true, 3);
  if (rc == 0 || rc == kNoRowTouched) return 0;
  if (rc == QO_OBJECT_EXISTS || rc == QO_VIEW_EXISTS) return QO_VIEW_EXISTS;
  return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST ? rc : QO_DB_IO_ERROR;
}

}  // namespace

}  // namespace vyr::informix

extern "C" int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    return vyr::informix::view_definition(inst, view, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_column_count,
                                    int32_t select_count, const VYRWCHAR* const* view_columns,
                                    const VYRWCHAR* const* select_columns, const DB_QUERYINFO* tables,
                                    int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id,
                                    VYRWCHAR* raster_column) {
  vyr::common::db_view_outputs_clear(layer_id, spatial_column, raster_id, raster_column);
  if (!inst || !view || !tables || !select_columns || select_count <= 0 || (view_column_count > 0 && !view_columns))
    return QO_INVALID_POINTER;
  try {
    vyr::common::ViewSpatialColumns found;
    if (int rc = vyr::informix::create_view(inst, view, view_column_count, select_count, view_columns, select_columns,
                                            tables, &found))
      return rc;
    vyr::common::db_view_outputs_set(found, layer_id, spatial_column, raster_id, raster_column);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
