// Views from a select list, a table list and a filter; the view tells the caller which
// layer and raster column it shows, and carries the layer table's row-id column.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// The callers below release the returned column array with std::free.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* name, const DB_REGINFO* reg, int16_t* count,
                                DB_COLUMN_DEF** out);

namespace {

constexpr int32_t kPostgisStorage = PG_STORAGE_POSTGIS;
// A layer whose mask has this bit, and whose storage is PostGIS, gets the extra attribute column
// in its view unless the select list names that column already.
constexpr int32_t kGeomAttrMask = 0x1000000;
const char16_t* kGeomAttr = u"KWX_GEOMATTR_DATA";

// One entry of the table list: the table name and its alias (after a blank).
struct ViewEntry {
  // `name` keeps the text as the caller wrote it, while `alias` is folded to lower case and stays
  // empty when the entry has none. Code that matches columns tests `alias.empty()` to choose
  // between alias and table name.
  std::u16string name, alias;
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
};

// Cuts the entry at its first blank: "gis.roads  R" gives the name "gis.roads" and, once the
// blanks around the rest are trimmed, the alias "r". A name without an owner is parsed with the
// current user as the default owner. Trailing blanks alone leave the alias empty.
int split_entry(DB_INSTANCE* inst, const VYRWCHAR* text, ViewEntry* e) {
  std::u16string t(text ? text : u"");
  size_t b = t.find_first_not_of(u' ');
  t = b == std::u16string::npos ? u"" : t.substr(b);
  size_t sp = t.find(u' ');
  e->name = t.substr(0, sp);
  if (sp != std::u16string::npos) {
    std::u16string rest = t.substr(sp + 1);
    size_t f = rest.find_first_not_of(u' '), l = rest.find_last_not_of(u' ');
    if (f != std::u16string::npos) e->alias = db_lower(rest.substr(f, l - f + 1));
  }
  std::u16string user = db_current_user(inst);
  return db_parse_table_name(inst, e->name.c_str(), user.c_str(), e->db, e->owner, e->table);
}

// A select item split into its parts. `dots` records how many parts the caller really wrote, which
// the parsed arrays alone cannot tell once defaults are filled in.
struct Column {
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {},
           column[PG_OBJECT_NAME_LEN] = {};
  int dots = 0;
};

// Expects a fresh Column, because the dots are added to the count already there. "r.objectid" has
// one dot, so database and owner are emptied and only table "r" and the column remain;
// "gis.roads.objectid" has two and keeps its owner.
int split_view_column(DB_INSTANCE* inst, const VYRWCHAR* text, Column* c) {
  std::u16string t(text ? text : u"");
  for (char16_t ch : t) c->dots += ch == u'.';
  std::u16string user = db_current_user(inst);
  int rc = db_parse_column_name_with_owner(inst, text, user.c_str(), c->db, c->owner, c->table, c->column);
  // Fewer than three dots name no database, fewer than two no owner.
  if (c->dots < 3) c->db[0] = 0;
  // Without this, the current user passed as default owner could stand here as if the caller had
  // named it, and a column qualified by an alias would then fail to match a table of another
  // owner.
  if (c->dots < 2) c->owner[0] = 0;
  return rc;
}

bool view_ieq(const std::u16string& a, const std::u16string& b) { return db_lower(a) == db_lower(b); }

// Layer lookups take database.owner.table, so an entry that names no database is completed with
// the current one.
std::u16string view_qualified(DB_INSTANCE* inst, const ViewEntry& e) {
  std::u16string db = e.db[0] ? std::u16string(e.db) : db_current_database(inst);
  return db + u"." + e.owner + u"." + e.table;
}

// The raster column of owner.table.column: its id, or -226.
int view_raster_column_id(DB_INSTANCE* inst, const ViewEntry& e, const std::u16string& column, int32_t* id) {
  // The raster lookup is given owner.table without a database, unlike the layer lookup in
  // classify_column. `id` is left alone unless the lookup succeeds.
  std::u16string table = std::u16string(e.owner) + u"." + e.table;
  QO_RASTERCOLUMN raster = {};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), column.c_str(), nullptr, &raster);
  if (rc == 0) *id = raster.rastercolumn_id;
  return rc;
}

// What the search has found so far; id 0 means nothing yet. One Found is shared by all select
// items of a view, which is how a second layer or raster column is noticed. `spatial` and `raster`
// hold the names the columns have in the view, not in the table.
struct Found {
  int32_t layer_id = 0, raster_id = 0;
  std::u16string spatial, raster;
};

// Gives the name a column will have in the view: the caller's name at that index, or the column's
// own name when there is no list, the index is past its end or the slot is null. With names {"ID",
// "Geom"}, index 1 gives "geom" and index 2 falls back to the column.
std::u16string view_name_at(int32_t a, const VYRWCHAR* const* view_columns, int32_t index,
                            const std::u16string& column) {
  if (view_columns && index >= 0 && index < a && view_columns[index]) return db_lower(view_columns[index]);
  return db_lower(column);
}

// A column of a table in the view: a layer column (0), a raster column (0), or neither (-226).
int classify_column(DB_INSTANCE* inst, const ViewEntry& e, const std::u16string& column, const std::u16string& as,
                    Found* f, bool* lookup_failed) {
  *lookup_failed = false;
  QO_LAYER* layer = nullptr;
  std::u16string table = view_qualified(inst, e);
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), column.c_str(), nullptr, &layer);
  if (rc == 0 && layer) {
    // A view can show one layer only, so a second match is an error even when it is the same layer
    // selected twice.
    if (f->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
    f->layer_id = layer->layer_id;
    f->spatial = as;
    return 0;
  }
  // Only "no such layer" lets the search go on to raster columns. Any other code is flagged
  // through `lookup_failed`, so that callers can tell a failed lookup from a column that is simply
  // neither kind.
  if (rc != QO_LAYER_NOEXIST) {
    *lookup_failed = true;
    return rc;
  }
  int32_t id = 0;
  rc = view_raster_column_id(inst, e, column, &id);
  if (rc != 0) return rc;
  // The id is tested before it is stored, so the raster column found first stays in `f` when a
  // second one is refused.
  if (f->raster_id) return QO_MULTIPLE_RASTER_COLUMNS;
  f->raster_id = id;
  f->raster = as;
  return 0;
}

// Classifies the columns of one table in table order, for a select item such as "r.*". It stops at
// the first result other than -226, so 0 means a layer or raster column was recorded and -226 that
// the table showed neither.
int expand_star(DB_INSTANCE* inst, const ViewEntry& e, Found* f, int32_t a, const VYRWCHAR* const* view_columns,
                int32_t* cursor) {
  int16_t n = 0;
  DB_COLUMN_DEF* cols = nullptr;
  std::u16string name = std::u16string(e.owner) + u"." + e.table;
  int rc = db_table_describe_from_dbms(inst, name.c_str(), nullptr, &n, &cols);
  if (rc != 0) return rc;
  rc = QO_NO_RASTER_COLUMN;
  for (int16_t i = 0; i < n; ++i) {
    bool failed = false;
    std::u16string c = cols[i].name;
    rc = classify_column(inst, e, c, view_name_at(a, view_columns, *cursor + i, c), f, &failed);
    // A failed layer lookup counts as "neither" here, and the scan goes on with the next column.
    if (failed) rc = QO_NO_RASTER_COLUMN;
    if (rc != QO_NO_RASTER_COLUMN) break;
  }
  // `cursor` is the index into the view's column names. The star stands for n names but the
  // caller's loop adds one itself, hence n - 1: a star over five columns at cursor 0 moves it to
  // 4, and the loop's step to 5, the name of the next select item.
  if (view_columns && a > 0 && n > 0) *cursor += n - 1;
  std::free(cols);
  return rc;
}

// Collects the pointers only; the texts stay with the caller and must outlive the vector. A
// missing query or list gives an empty vector. Entries may be null, which DB_table_create_view
// rejects before it uses them.
std::vector<const VYRWCHAR*> table_entries(const DB_QUERYINFO* t) {
  std::vector<const VYRWCHAR*> v;
  for (int32_t i = 0; t && t->tables && i < t->table_count; ++i) v.push_back(t->tables[i]);
  return v;
}

}  // namespace

// Walks the select items and, for each, the table list in order, until an entry yields a layer or
// raster column. `position` becomes the index of the table entry that supplied the layer, or stays
// -1; db_view_find_rowid_column needs it later. Finding nothing is not an error: the ids are then
// 0 and the names empty.
int db_view_find_layer_column(DB_INSTANCE* inst, int32_t n, int32_t a, const VYRWCHAR* const* view_columns,
                              const VYRWCHAR* const* select, const DB_QUERYINFO* tables, int32_t* layer_id,
                              VYRWCHAR* spatial_column, int32_t* position, int32_t* raster_id,
                              VYRWCHAR* raster_column) {
  *position = -1;
  Found f;
  std::vector<const VYRWCHAR*> entries = table_entries(tables);
  // Runs beside `s` but can get ahead of it, because expand_star moves it over all the columns of
  // a star.
  int32_t cursor = 0;
  for (int32_t s = 0; s < n; ++s, ++cursor) {
    Column c;
    if (int rc = split_view_column(inst, select[s], &c)) return rc;
    std::u16string col = c.column;
    int32_t stopped = -1;
    for (size_t k = 0; k < entries.size(); ++k) {
      ViewEntry e;
      if (int rc = split_entry(inst, entries[k], &e)) return rc;
      // As in SQL, an alias hides the table's name: with "gis.roads r" in the list, "r.shape"
      // matches and "roads.shape" does not.
      std::u16string match = e.alias.empty() ? std::u16string(e.table) : e.alias;
      // Only the parts the caller wrote are compared, so an unqualified column is tried against
      // each table in turn until one of them knows it as a layer or raster column.
      if ((c.owner[0] && !view_ieq(c.owner, e.owner)) || (c.table[0] && !view_ieq(c.table, match)) ||
          (c.db[0] && !view_ieq(c.db, e.db[0] ? std::u16string(e.db) : db_current_database(inst))))
        continue;
      int rc = 0;
      if (col != u"*") {
        bool failed = false;
        rc = classify_column(inst, e, col, view_name_at(a, view_columns, cursor, col), &f, &failed);
        if (failed) break;  // a failed layer lookup ends this column's scan
      } else {
        rc = expand_star(inst, e, &f, a, view_columns, &cursor);
      }
      // An ordinary column or an expression ends up here for each table it matches; it is no
      // error, and the next table is tried.
      if (rc == QO_NO_RASTER_COLUMN) continue;
      if (rc != 0) return rc;
      stopped = int32_t(k);
      break;
    }
    // Set once, by the select item that brings in the layer. A raster column found earlier leaves
    // it at -1, since `layer_id` is still 0 at that time.
    if (f.layer_id && *position == -1 && stopped >= 0) *position = stopped;
  }
  *layer_id = f.layer_id;
  *raster_id = f.raster_id;
  if (spatial_column) wcopy(spatial_column, PG_OBJECT_NAME_LEN, f.spatial.c_str());
  if (raster_column) wcopy(raster_column, PG_OBJECT_NAME_LEN, f.raster.c_str());
  return 0;
}

// Decides whether the layer table's row-id column must be appended to the select list, and whether
// that would give two view columns the same name. `position` must come from
// db_view_find_layer_column. `rowid_text` is filled only when the column has to be added.
int db_view_find_rowid_column(DB_INSTANCE* inst, int32_t n, const VYRWCHAR* const* select,
                              const DB_QUERYINFO* tables, int32_t a, int32_t layer_id, int32_t position,
                              int32_t* must_add, std::u16string* rowid_text, int32_t* need_aliases,
                              std::u16string* rowid_column) {
  *must_add = 0;
  *need_aliases = 0;
  rowid_text->clear();
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  std::u16string lt = std::u16string(layer->database_name) + u"." + layer->owner + u"." + layer->table_name;
  DB_REGINFO reg = {};
  if (int rc = db_registration_get_by_name(inst, lt.c_str(), &reg)) return rc;
  // Returned while `must_add` is still 0. DB_table_create_view accepts this code and makes the
  // view without a row-id column.
  if (!reg.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  *rowid_column = reg.rowid_column;
  *must_add = 1;
  std::vector<const VYRWCHAR*> entries = table_entries(tables);
  if (position < 0 || size_t(position) >= entries.size()) return QO_INVALID_PARAM_VALUE;
  ViewEntry e;
  if (int rc = split_entry(inst, entries[size_t(position)], &e)) return rc;
  std::u16string match = e.alias.empty() ? std::u16string(e.table) : e.alias;
  // Stops as soon as one select item is found to deliver the row id already.
  for (int32_t s = 0; s < n && *must_add; ++s) {
    Column c;
    if (int rc = split_view_column(inst, select[s], &c)) return rc;
    std::u16string col = c.column;
    // Only a star or a column with the row id's name can supply the row id or clash with it.
    if (col != u"*" && !view_ieq(col, *rowid_column)) continue;
    // A bare "*" or an unqualified row-id name counts as the layer table's own, so nothing is
    // added.
    if (c.dots == 0) {
      *must_add = 0;
      break;
    }
    // The item is qualified by the layer's table or alias, so it already delivers the right row
    // id. An item that fails this test belongs to another table. With row id "objectid", selecting
    // "r.shape" and "p.objectid" and then adding "r.objectid" would give two columns called
    // "objectid", which PostgreSQL refuses in a view; the branches below therefore ask for
    // aliases.
    if ((!c.owner[0] || view_ieq(c.owner, e.owner)) && view_ieq(c.table, match) &&
        (!c.db[0] || view_ieq(c.db, e.db[0] ? std::u16string(e.db) : db_current_database(inst)))) {
      *must_add = 0;
    } else if (a != 0 || *need_aliases) {
      *need_aliases = 1;
    } else if (col != u"*" || n < 2 || !c.table[0]) {
      *need_aliases = 1;
    } else {
      // A star over another table clashes only if that table has a column with the row id's name,
      // so its columns are looked up. A failed lookup leaves `need_aliases` as it was.
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      std::u16string t = (c.owner[0] ? std::u16string(c.owner) + u"." : u"") + c.table;
      if (db_table_describe_from_dbms(inst, t.c_str(), nullptr, &count, &defs) == 0)
        for (int16_t i = 0; i < count; ++i)
          if (view_ieq(defs[i].name, *rowid_column)) *need_aliases = 1;
      std::free(defs);
    }
  }
  // An alias stands alone: owner.alias would name a table that is not in the list.
  if (*must_add)
    *rowid_text = (e.alias.empty() ? std::u16string(layer->owner) + u"." + e.table : e.alias) + u"." + *rowid_column;
  // Names given by the caller already tell the columns apart, and without an added column there is
  // nothing to clash with, so aliases are dropped in both cases.
  if (a != 0 || *must_add == 0) *need_aliases = 0;
  return 0;
}

// Produces one name for each output column, stars expanded, in select order. Each column with the
// row id's name gets its index as a suffix, so that the plain name is left for the row id appended
// afterwards: "objectid" as the third output column becomes "objectid_2".
int db_view_make_column_aliases(DB_INSTANCE* inst, int32_t n, const VYRWCHAR* const* select,
                                const std::u16string& rowid_column, std::vector<std::u16string>* aliases) {
  aliases->clear();
  for (int32_t s = 0; s < n; ++s) {
    Column c;
    if (int rc = split_view_column(inst, select[s], &c)) return rc;
    std::vector<std::u16string> names;
    if (std::u16string(c.column) != u"*") {
      names.push_back(c.column);
    } else {
      std::u16string t(select[s]);
      // Takes everything before the last dot, so "gis.roads.*" describes "gis.roads".
      // DB_table_create_view does not get here with a bare "*", because that clears `must_add` and
      // with it `need_aliases`.
      t = t.substr(0, t.rfind(u'.'));
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      if (int rc = db_table_describe_from_dbms(inst, t.c_str(), nullptr, &count, &defs)) return rc;
      for (int16_t i = 0; i < count; ++i) names.push_back(defs[i].name);
      std::free(defs);
    }
    for (std::u16string& name : names) {
      if (view_ieq(name, rowid_column)) {
        std::u16string suffix = u"_" + from_utf8(std::to_string(aliases->size()));
        // The name is cut, not the suffix, to keep the total at 31 characters: a 31-character name
        // with suffix "_12" is shortened to 28 before the suffix is added.
        if (name.size() + suffix.size() > 31) name.resize(31 - suffix.size());
        name += suffix;
      }
      aliases->push_back(db_lower(name));
    }
  }
  return 0;
}

// The star search for one table, with state kept by the caller. The ids passed in count as already
// found, so a further layer or raster column gives the "multiple" error. A name is written only
// when its id changed, and the ids are written back whatever the result.
int db_view_expand_star(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* table, const VYRWCHAR* owner,
                        VYRWCHAR* spatial_column, VYRWCHAR* raster_column, int32_t* layer_id, int32_t* raster_id,
                        int32_t a, const VYRWCHAR* const* view_columns, int32_t* cursor) {
  ViewEntry e;
  wcopy(e.db, PG_DB_PART_LEN, database ? database : u"");
  wcopy(e.owner, PG_OWNER_PART_LEN, owner);
  wcopy(e.table, PG_TABLE_PART_LEN, table);
  Found f;
  f.layer_id = *layer_id;
  f.raster_id = *raster_id;
  int rc = expand_star(inst, e, &f, a, view_columns, cursor);
  if (f.layer_id != *layer_id && spatial_column) wcopy(spatial_column, PG_OBJECT_NAME_LEN, f.spatial.c_str());
  if (f.raster_id != *raster_id && raster_column) wcopy(raster_column, PG_OBJECT_NAME_LEN, f.raster.c_str());
  *layer_id = f.layer_id;
  *raster_id = f.raster_id;
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Checks all texts first, then finds the layer and raster columns, decides on extra columns and
// names, and finally builds and runs one CREATE OR REPLACE VIEW. `a` counts the entries of
// `view_columns` and may be 0; `n` counts those of `select` and may not.
int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t a, int32_t n,
                         const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select,
                         const DB_QUERYINFO* tables, int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id,
                         VYRWCHAR* raster_column) {
  if (!inst || !view || !tables || !layer_id || !raster_id || n <= 0 || !select) return QO_INVALID_POINTER;
  if (a < 0 || (a > 0 && !view_columns)) return QO_INVALID_PARAM_VALUE;
  // Clears the old error record, because the error text is searched further down and must not
  // still hold an earlier call's message.
  vyr_xerr_clear(&inst->common.xerr);
  *layer_id = 0;
  *raster_id = 0;
  if (spatial_column) spatial_column[0] = 0;
  if (raster_column) raster_column[0] = 0;
  try {
    PgTableRef v;
    if (int rc = db_table_ref(inst, view, &v)) return rc;
    std::vector<const VYRWCHAR*> entries = table_entries(tables);
    if (entries.empty()) return QO_INVALID_PARAM_VALUE;
    // The texts go into the statement as they stand: each must be one expression, with
    // no statement separator or comment, and the statement is prepared as one.
    for (int32_t i = 0; i < n; ++i)
      if (!select[i] || db_expression_text_ok(select[i]) != 0) return QO_INVALID_PARAM_VALUE;
    for (const VYRWCHAR* t : entries)
      if (!t || db_expression_text_ok(t) != 0) return QO_INVALID_PARAM_VALUE;
    for (const VYRWCHAR* t : entries) {
      ViewEntry e;
      if (int rc = split_entry(inst, t, &e)) return rc;
      // PostgreSQL cannot query across databases in one statement, so a table of another database
      // is refused before any lookup.
      if (!db_is_current_database(inst, e.name.c_str(), nullptr)) return QO_INVALID_DATABASE;
    }
    for (int32_t i = 0; i < a; ++i)
      if (!view_columns[i] || !db_identifier_ok(db_lower(view_columns[i]))) return QO_INVALID_NAME;
    std::u16string filter;
    if (int rc = db_client_condition(tables->where, &filter)) return rc;

    VYRWCHAR spatial[PG_OBJECT_NAME_LEN] = {}, raster[PG_OBJECT_NAME_LEN] = {};
    int32_t position = -1;
    int rc = db_view_find_layer_column(inst, n, a, view_columns, select, tables, layer_id, spatial, &position,
                                       raster_id, raster);
    if (rc != 0) return rc;
    int32_t must_add = 0, need_aliases = 0;
    std::u16string rowid_text, rowid_column;
    bool geomattr = false;
    QO_LAYER* layer = nullptr;
    // Without a layer there is no row id or attribute column to add, and the view shows just what
    // was selected.
    if (*layer_id) {
      if ((rc = DB_layer_get_info(inst, nullptr, *layer_id, &layer)) != 0) return rc;
      rc = db_view_find_rowid_column(inst, n, select, tables, a, *layer_id, position, &must_add, &rowid_text,
                                     &need_aliases, &rowid_column);
      if (rc != 0 && rc != QO_NO_VYR_ROWID_COLUMN) return rc;
      if (layer && (layer->eflags & kPostgisStorage) && (layer->layer_mask & kGeomAttrMask)) {
        geomattr = true;
        // The attribute column is dropped again if a select item names it, as the view would
        // otherwise have it twice.
        for (int32_t i = 0; i < n; ++i) {
          Column c;
          if (split_view_column(inst, select[i], &c) == 0 && view_ieq(c.column, kGeomAttr)) geomattr = false;
        }
      }
    }
    std::u16string rowid_view_name;
    // Takes the part after the last dot, so "r.objectid" is listed in the view as "objectid".
    if (must_add) rowid_view_name = rowid_text.substr(rowid_text.rfind(u'.') + 1);
    std::vector<std::u16string> aliases;
    if (need_aliases)
      if ((rc = db_view_make_column_aliases(inst, n, select, rowid_column, &aliases)) != 0) return rc;

    std::u16string sql = u"CREATE OR REPLACE VIEW " + from_utf8(v.quoted());
    std::vector<std::u16string> names;
    // The caller's names come first, then the generated aliases. If both are empty, no name list
    // is written and PostgreSQL takes the names from the select items.
    if (a > 0)
      for (int32_t i = 0; i < a; ++i) names.push_back(from_utf8(db_quote_ident(view_columns[i])));
    else
      for (const std::u16string& al : aliases) names.push_back(from_utf8(db_quote_ident(al)));
    if (!names.empty()) {
      // View names are matched to select items by position, so the row id and then the attribute
      // column must be appended here in the same order as in the SELECT below.
      if (must_add) names.push_back(from_utf8(db_quote_ident(rowid_view_name)));
      if (geomattr) names.push_back(kGeomAttr);
      sql += u" (";
      for (size_t i = 0; i < names.size(); ++i) sql += (i ? u", " : u" ") + names[i];
      sql += u")";
    }
    sql += u" AS SELECT ";
    for (int32_t i = 0; i < n; ++i) sql += (i ? u", " : u" ") + std::u16string(select[i]);
    if (must_add) sql += u", " + rowid_text;
    if (geomattr && layer) {
      std::u16string alias = layer->table_name;
      for (const VYRWCHAR* t : entries) {
        ViewEntry e;
        if (split_entry(inst, t, &e) == 0 && db_lower(e.table).rfind(db_lower(layer->table_name), 0) == 0) {
          if (!e.alias.empty()) alias = e.alias;
          break;
        }
      }
      // The owner goes in front only of the table's real name; an alias cannot be qualified by an
      // owner.
      sql += u", " + (alias == std::u16string(layer->table_name) ? std::u16string(layer->owner) + u"." : u"") + alias +
             u"." + kGeomAttr;
    }
    sql += u" FROM ";
    for (size_t i = 0; i < entries.size(); ++i) sql += (i ? u", " : u" ") + std::u16string(entries[i]);
    if (!filter.empty()) sql += u" WHERE (" + filter + u")";

    DBCursor cur;
    cur.setPrintErrors(1);
    rc = cur.prepare(inst, nullptr, sql.c_str());
    if (rc == 0) rc = cur.execute();
    cur.close();
    // Inside a user transaction the view stays uncommitted and shares that transaction's fate.
    if (rc == 0 && !inst->user_trans) rc = db_trans_commit(inst);
    if (rc == QO_OBJECT_EXISTS) return QO_VIEW_EXISTS;
    // 42710 is PostgreSQL's SQLSTATE for a duplicate object. It arrives here as a general I/O
    // error, so the text has to be searched for it.
    if (rc == QO_DB_IO_ERROR && db_find_nocase(inst->common.xerr.text, u"42710") != std::u16string::npos)
      return QO_VIEW_EXISTS;
    if (rc != 0) return rc;
    // The column names are handed out only once the view exists. The two ids were set by the
    // search and may be nonzero even when a later step failed.
    if (spatial_column) wcopy(spatial_column, PG_OBJECT_NAME_LEN, spatial);
    if (raster_column) wcopy(raster_column, PG_OBJECT_NAME_LEN, raster);
    return 0;
  } catch (...) {
    // No C++ exception may leave through the C interface, so whatever is thrown above is reported
    // as out of memory.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
