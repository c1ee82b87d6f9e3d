// A client's view over its tables and layers on DB2: which layer's spatial column and
// which raster column its select list shows, the layer's row-id column added when the
// list lacks it, the CREATE VIEW itself, and a view's stored text. The view and its
// column names and tables go in as identifiers DB2 takes; the select items and the where
// clause are the client's SQL, each refused unless it is one expression, the where
// clause in parentheses.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "statement/db2_describe.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/view_select_list.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::ViewSpatialColumns;

// The connected user's name, handed to the name parsers as the owner to use where the client's
// text gives none.
Text user_of(const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); }

// A FROM entry: its table (owner and table split) and the alias after its last blank.
struct FromEntry {
  TableName table;
  Text alias;
};

// Words are cut at blanks only to count and check them; the table and alias are then taken from
// the entry itself. "gis.roads AS r" gives three words with AS in the middle, so the table is
// gis.roads and the alias r. "gis.roads r x" also gives three, but its second is not AS, so it is
// refused with QO_INVALID_NAME.
int split_from_entry(DB_INSTANCE* inst, const Text& entry, FromEntry* out) {
  // A table, and an alias after it (with AS or without): nothing else.
  std::vector<Text> words;
  for (size_t i = 0; i < entry.size();) {
    const size_t end = std::min(entry.find(u' ', i), entry.size());
    // Runs of blanks make no empty words, so extra spacing between table and alias does not change
    // the count.
    if (end > i) words.push_back(entry.substr(i, end - i));
    i = end + 1;
  }
  const bool with_as = words.size() == 3 && MUB_wstrcasecmp(words[1].c_str(), u"AS") == 0;
  if (words.empty() || (words.size() > 2 && !with_as)) return QO_INVALID_NAME;
  const size_t first = entry.find(u' ');
  // With no blank in the entry, first is npos and substr takes the whole text as the table name.
  if (int rc = db_parse_table_name(inst, entry.substr(0, first), user_of(inst), false, &out->table)) return rc;
  out->alias = first == Text::npos ? Text() : entry.substr(entry.find_last_of(u' ') + 1);
  return 0;
}

// The unquoted name, cut to one character less than kViewOutputNameLen so that a terminator still
// fits in a buffer of that length.
Text output_name(const Text& name) {
  Text out = db_unquote_identifier(name);
  return out.substr(0, vyr::common::kViewOutputNameLen - 1);
}

// One column of one table: a layer's spatial column or a raster column recorded (0); -226
// when it is neither; another failure of the layer's lookup records nothing (0).
int classify(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column, const Text& view_name,
             ViewSpatialColumns* f) {
  bool layer_failed = false;
  // An empty view_name means that the client named no view column at this position, so the column
  // is recorded under its own name.
  return vyr::common::db_view_note_column(inst, owner + u"." + table, column, owner.c_str(),
                                          output_name(view_name.empty() ? column : view_name), f, &layer_failed);
}

// Every column a "*" of the table brings in, classified in order.
int db_view_note_star_columns(DB_INSTANCE* inst, const Text& owner, const Text& table, int32_t view_count,
                              const VYRWCHAR* const* view_names, int32_t* position, ViewSpatialColumns* f) {
  std::vector<vyr::common::DescColumn> columns;
  // The names arrive here unquoted from find_columns and go into a statement, so each is put back
  // into the form DB2 takes.
  const Text object = db_statement_part(owner) + u"." + db_statement_part(table);
  // Describing a SELECT * gives the columns in the order DB2 itself expands the star, which is the
  // order the view's columns must be matched in.
  if (int rc = db_describe_sql_text(inst, u"SELECT * FROM " + object, &columns)) return rc;
  return vyr::common::db_view_star_columns_walk(
      columns.size(), view_count, view_names, position,
      [&](size_t i, const Text& view_name) { return classify(inst, owner, table, columns[i].name, view_name, f); });
}

// Looks at each select item and records in f the spatial and raster columns the view will show. An
// item that is neither is no error: QO_NO_RASTER_COLUMN just moves the search on, while any other
// non-zero code ends it.
int find_columns(DB_INSTANCE* inst, int32_t view_count, const VYRWCHAR* const* view_names, int32_t select_count,
                 const VYRWCHAR* const* items, const std::vector<Text>& from, ViewSpatialColumns* f) {
  // The item's place among the view's columns, kept apart from k because one star stands for
  // several columns. It goes by address to the star walk, which can move it on.
  int32_t position = 0;
  for (int32_t k = 0; k < select_count; ++k, ++position) {
    const Text item = vyr::core::wstr(items[k]);
    // The loop still steps position here, so an expression uses up its view column: with items
    // "f(a)" and "shape" and view names A and B, shape is looked up at position 1 and gets B.
    if (item.find(u'(') != Text::npos) continue;  // an expression
    ColumnName c;
    db_parse_column_name(inst, item, user_of(inst), false, &c);
    const bool star = c.column == u"*";
    const Text column = db_unquote_identifier(c.column);
    // An item such as gis.roads.shape names its own table, so the FROM list is not searched for
    // it.
    if (vyr::common::db_view_item_dots(item) >= 2 && !c.owner.empty()) {
      const Text owner = db_unquote_identifier(c.owner), table = db_unquote_identifier(c.table);
      const int rc = star ? db_view_note_star_columns(inst, owner, table, view_count, view_names, &position, f)
                          : classify(inst, owner, table, column,
                                     vyr::common::db_view_column_name_at(view_count, view_names, position), f);
      if (rc != 0 && rc != QO_NO_RASTER_COLUMN) return rc;
      continue;
    }
    for (const Text& entry : from) {
      FromEntry e;
      if (int rc = split_from_entry(inst, entry, &e)) return rc;
      const Text table = db_unquote_identifier(e.table.table);
      const Text item_table = db_unquote_identifier(c.table);
      // A qualifier may be the table's own name or its alias, in any case. For "r.shape" over
      // "gis.roads r", r differs from roads but equals the alias, so the entry is tried. An
      // unqualified item passes for every entry.
      if (!item_table.empty() && MUB_wstrcasecmp(item_table.c_str(), table.c_str()) != 0 &&
          MUB_wstrcasecmp(item_table.c_str(), e.alias.c_str()) != 0)
        continue;
      const Text owner = db_unquote_identifier(e.table.owner);
      const int rc = star ? db_view_note_star_columns(inst, owner, table, view_count, view_names, &position, f)
                          : classify(inst, owner, table, column,
                                     vyr::common::db_view_column_name_at(view_count, view_names, position), f);
      // The column is not a spatial or raster one in this table; the next FROM entry may still
      // have it. When none does, the item is left as a plain column.
      if (rc == QO_NO_RASTER_COLUMN) continue;
      if (rc != 0) return rc;
      break;
    }
  }
  return 0;
}

// 0 when no view of that name stands or it stands valid; -238 for one DB2 holds invalid.
int view_state(DB_INSTANCE* inst, const TableName& name) {
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, u"SELECT VALID FROM SYSCAT.VIEWS WHERE VIEWSCHEMA = ? AND VIEWNAME = ?", params,
                         false);
  // The catalogue is compared with plain names, so any delimiters are taken off before binding.
  if (rc == 0) rc = calls.set_text(st, 1, db_unquote_identifier(name.owner));
  if (rc == 0) rc = calls.set_text(st, 2, db_unquote_identifier(name.table));
  if (rc == 0) rc = st.execute();
  Text valid;
  bool null = false;
  // The first row is read straight after execute, with no fetch between them.
  if (rc == 0) rc = calls.text(st, 1, &null, &valid);
  // This test must stay ahead of the general failure test: no row only means that the name is
  // free.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_view() Execute error (%d).\n", rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  if (valid == u"X") {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_view() View %U is in an invalid state.\n",
                     name.table.c_str());
    return QO_VIEW_EXISTS;
  }
  return 0;
}

// The client's where clause without its leading "where": empty for none.
Text where_condition(const VYRWCHAR* where) {
  Text text = where ? vyr::core::wstr(where) : Text();
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  text.erase(0, i);
  // The word is matched in any case together with its blank, six characters in all: "  WHERE a > 1
  // " is first cut to "WHERE a > 1 ", then to "a > 1 ", and the trim below leaves "a > 1".
  if (text.size() >= 6 && MUB_wstrcasecmp(text.substr(0, 6).c_str(), u"where ") == 0) text.erase(0, 6);
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

// Works in a fixed order: check the client's text, look up the view's state, find the spatial and
// raster columns, settle the row-id column, build the statement, run it. Nothing is created until
// the last step, so each earlier return leaves the database without a new view.
int create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_count, int32_t select_count,
                const VYRWCHAR* const* view_names, const VYRWCHAR* const* items, const DB_QUERYINFO* query,
                int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id, VYRWCHAR* raster_column) {
  db_instance_xerr_clear(inst);
  const Text view_text = vyr::core::wstr(view);
  if (!db_table_name_as_given(view_text) || select_count < 1 || !items || !query ||
      (query->table_count > 0 && !query->tables) || query->table_count < 1 || (view_count > 0 && !view_names))
    return QO_INVALID_PARAM_VALUE;
  // Every part of the client's text is checked before anything is asked.
  std::vector<Text> names, selects, from;
  for (int32_t i = 0; i < view_count; ++i) {
    // An empty result from db_statement_part marks a name that cannot go into a statement; the
    // same test guards the owners, tables and aliases below.
    names.push_back(db_statement_part(vyr::core::wstr(view_names[i])));
    if (names.back().empty()) return QO_INVALID_NAME;
  }
  for (int32_t i = 0; i < select_count; ++i) {
    // The items are later pasted into the SELECT as they stand, so this check is the one place
    // where their text is judged.
    selects.push_back(vyr::core::wstr(items[i]));
    if (selects.back().empty() || vyr::common::db_sql_fragment_check(selects.back()) != 0) return QO_INVALID_PARAM_VALUE;
  }
  std::vector<FromEntry> entries;
  // Each FROM entry is kept twice: the client's text in from, which find_columns splits again, and
  // the parsed parts in entries, from which the statement is written.
  for (int32_t i = 0; i < query->table_count; ++i) {
    from.push_back(vyr::core::wstr(query->tables[i]));
    FromEntry e;
    if (int rc = split_from_entry(inst, from.back(), &e)) return rc;
    if (db_statement_part(e.table.owner).empty() || db_statement_part(e.table.table).empty() ||
        (!e.alias.empty() && db_statement_part(e.alias).empty()))
      return QO_INVALID_NAME;
    entries.push_back(e);
  }
  const Text condition = where_condition(query->where);
  if (!condition.empty() && vyr::common::db_sql_fragment_check(condition) != 0) return QO_INVALID_PARAM_VALUE;

  TableName view_name;
  if (int rc = db_parse_table_name(inst, view_text, user_of(inst), false, &view_name)) return rc;
  if (int rc = view_state(inst, view_name)) return rc;
  ViewSpatialColumns found;
  if (int rc = find_columns(inst, view_count, view_names, select_count, items, from, &found)) return rc;

  // The layer's row-id column, which a view over a layer must show.
  Text rowid, layer_owner, layer_table;
  bool has_star = false, rowid_selected = false;
  if (found.layer_id && !found.spatial.empty()) {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, found.layer_id, &layer)) return rc;
    layer_owner = vyr::core::wstr(layer->owner);
    layer_table = vyr::core::wstr(layer->table_name);
    // The row-id column's name comes from the table's registration, which is reached through this
    // hook; without the hook the view over a layer is refused.
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg{};
    const Text qualified = layer_owner + u"." + layer_table;
    if (int rc = h.registration_by_name_hook(h.server_context, qualified.c_str(), &reg)) return rc;
    rowid = vyr::core::wstr(reg.rowid_column);
    for (const Text& s : selects) {
      // A star already brings in the row-id column, so none is added, and the view's column list
      // cannot be derived from the items. "r.*" has three characters and ends in ".*", so it
      // counts.
      if (s == u"*" || (s.size() > 2 && s.substr(s.size() - 2) == u".*")) has_star = true;
      ColumnName c;
      db_parse_column_name(inst, s, user_of(inst), false, &c);
      // Only the column part is compared, so a row id selected with a table or alias in front is
      // recognised too.
      if (!rowid.empty() && db_compare_names(c.column.c_str(), rowid.c_str()) == 0) rowid_selected = true;
    }
  }
  // rowid stays empty unless a layer's registration was read above, so a view without a layer
  // never gets an added column.
  const bool add_rowid = found.layer_id && !has_star && !rowid.empty() && !rowid_selected;
  Text sql = u"CREATE VIEW " + view_text;
  // A view over a layer without a star always gets an explicit column list, because the added row
  // id has to stand at the end of both this list and the select list. The names are the client's
  // or, when it gave none, the items' own column names.
  if (found.layer_id && !has_star) {
    Text list;
    if (!names.empty()) {
      for (const Text& n : names) list += u" " + n + u",";
    } else {
      for (const Text& s : selects) {
        ColumnName c;
        db_parse_column_name(inst, s, user_of(inst), false, &c);
        const Text column = db_statement_part(c.column);
        if (column.empty()) return QO_INVALID_NAME;
        list += u" " + column + u",";
      }
    }
    if (add_rowid) list += u" " + db_statement_part(rowid) + u",";
    // Each name was added with a comma after it, and the last comma becomes the closing
    // parenthesis: " A, B, OBJECTID," turns into " A, B, OBJECTID)". The list cannot be empty
    // here, since select_count is at least 1.
    list.back() = u')';
    sql += u" (" + list;
  } else if (!names.empty()) {
    Text list;
    for (const Text& n : names) list += u" " + n + u",";
    list.back() = u')';
    sql += u" ( " + list;
  }
  sql += u" AS SELECT ";
  Text select_list;
  for (const Text& s : selects) select_list += u" " + s + u",";
  // Once a table has an alias in FROM, SQL no longer accepts its own name as a qualifier. For
  // layer table ROADS listed as "gis.roads r" the row id is therefore qualified by r; with no
  // alias it is qualified by the table name.
  if (add_rowid) {
    Text alias = layer_table;
    for (const FromEntry& e : entries)
      if (!e.alias.empty() && MUB_wstrcasecmp(db_unquote_identifier(e.table.table).c_str(), layer_table.c_str()) == 0) {
        alias = e.alias;
        break;
      }
    select_list += u" " + db_statement_part(alias) + u"." + db_statement_part(rowid) + u",";
  }
  select_list.pop_back();
  sql += select_list + u" FROM ";
  Text tables;
  // The entries are written from their parsed parts, always with the owner, which was checked
  // above to be non-empty. The word AS is dropped: "gis.roads AS r" goes in as table and alias
  // only.
  for (const FromEntry& e : entries)
    tables += u" " + db_statement_part(e.table.owner) + u"." + db_statement_part(e.table.table) +
              (e.alias.empty() ? Text() : u" " + db_statement_part(e.alias)) + u",";
  tables.pop_back();
  sql += tables;
  if (!condition.empty()) sql += u" WHERE (" + condition + u")";
  int rc = db_execute_ddlsql(inst, sql, true, 3);
  if (rc == QO_OBJECT_EXISTS) return QO_VIEW_EXISTS;
  // Only these codes reach the caller unchanged; any other failure becomes QO_DB_IO_ERROR.
  if (rc != 0 && rc != QO_VIEW_EXISTS && rc != QO_COLUMN_NOEXIST && rc != QO_TABLE_NOEXIST) return QO_DB_IO_ERROR;
  // The caller's layer and raster outputs are set only once the view exists; on a failure they are
  // not touched here.
  if (rc == 0) vyr::common::db_view_outputs_set(found, layer_id, spatial_column, raster_id, raster_column);
  return rc;
}

// Runs two queries on the same two names: the first gives the stored length and shows whether the
// view exists, the second gives the text in one or more rows.
int view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(view), user_of(inst), false, &name)) return rc;
  const Text owner = db_unquote_identifier(name.owner), bare = db_unquote_identifier(name.table);
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  int64_t length = 0;
  {
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, kViewLengthQuery, params, false);
    if (rc == 0) rc = calls.set_text(st, 1, owner);
    if (rc == 0) rc = calls.set_text(st, 2, bare);
    if (rc == 0) rc = st.execute();
    bool null = false;
    if (rc == 0) rc = calls.int64(st, 1, &null, &length);
    // No row, or a length of zero, means no such view. A null length is let through, and length
    // then sets no limit on the joined text.
    if (rc == QO_NO_MORE_ROWS || (rc == 0 && !null && length == 0)) return QO_VIEW_NOEXIST;
    if (rc != 0) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
  }
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kViewTextQuery, params, false);
  if (rc == 0) rc = calls.set_text(st, 1, owner);
  if (rc == 0) rc = calls.set_text(st, 2, bare);
  if (rc == 0) rc = st.execute();
  // The text's rows, joined in their order.
  Text stored;
  size_t rows = 0;
  // execute already stands on the first row, so fetch comes only at the end of each turn. The
  // normal way out is QO_NO_MORE_ROWS; rows counts the parts joined and tells an empty result from
  // a finished one.
  for (; rc == 0; rc = st.fetch(), ++rows) {
    Text part;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &part)) != 0) break;
    stored += part;
  }
  if (rc == QO_NO_MORE_ROWS && rows == 0) return QO_VIEW_NOEXIST;
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // Cuts off whatever the joined rows hold beyond the recorded length: with a length of 120 and
  // 124 characters joined, the last 4 go.
  if (length > 0 && stored.size() > size_t(length)) stored.resize(size_t(length));
  *text = static_cast<VYRWCHAR*>(std::calloc(stored.size() + 1, sizeof(VYRWCHAR)));
  // calloc gives null instead of throwing, so the bad_alloc handler of the entry point would not
  // see this failure. On success the block belongs to the caller, to be released with free.
  if (!*text) return QO_OUT_OF_MEMORY;
  vyr::core::wcopy(*text, stored.size() + 1, stored);
  return 0;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// Only inst and view are tested here; create_view checks the counts and arrays. The handler turns
// a failed allocation into a code, since an exception must not leave a C function.
int DB_table_create_view(DB_INSTANCE* inst, const VYRWCHAR* view, int32_t view_column_count, int32_t select_count,
                         const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select_columns,
                         const DB_QUERYINFO* tables, int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id,
                         VYRWCHAR* raster_column) {
  if (!inst || !view) return QO_INVALID_POINTER;
  try {
    return vyr::db2::create_view(inst, view, view_column_count, select_count, view_columns, select_columns, tables,
                                 layer_id, spatial_column, raster_id, raster_column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The output is set to null before any work, so on every failure after the pointer checks the
// caller finds null in it, not an old pointer.
int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst) return QO_INVALID_POINTER;
  if (!view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  try {
    vyr::db2::db_instance_xerr_clear(inst);
    return vyr::db2::view_definition(inst, view, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
