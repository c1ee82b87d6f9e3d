/*
 * Builds the SELECT that yields the extent of a layer's shapes, and supplies the pieces from which
 * the exported envelope calls are run. S_layer_envelope_sql joins a select list, a FROM list and a
 * WHERE into one text: a binary layer reads the bounds stored in its feature table, a native one
 * asks SQL Server for each value's envelope. A second path reads the cells of the layer's grid
 * table instead of the shapes. Versioned tables are matched to the query's table list by position,
 * and the caller's condition is rewritten to their aliases. The exported functions pass a table of
 * these functions to shared runs, and nothing is kept between calls.
 */
#include "layers/mss_envelope.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_client_sql.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_srid.h"
#include "connection/mss_stream.h"
#include "schema/mss_privileges.h"
#include "stream/mss_extent.h"
#include "stream/mss_query_info.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/envelope_runs.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/grid_cells.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

Text wide(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Text(); }

bool envelope_native(const QO_LAYER* l) {
  return (l->eflags & kLayerNativeStorage) != 0;
}

// All three forms return six columns in one order: min x, min y, max x, max y, min z, max z. The
// native forms give 0.0 for both z columns. A layer with both type flags set is treated as
// GEOMETRY, and srid is used only for GEOGRAPHY.
Text select_list(const QO_LAYER* layer, int32_t srid) {
  const Text c = wide(layer->spatial_column);
  if (layer->eflags & QO_STORAGE_GEOMETRY_TYPE) {
    // STEnvelope returns a rectangle whose ring starts at the lower left corner, so point 1 holds
    // the minima and point 3 the maxima. For a shape from (0, 0) to (10, 5) these are (0, 0) and
    // (10, 5).
    auto corner = [&](const char16_t* f, const char16_t* point, const char16_t* axis) {
      return Text(f) + u"(((" + c + u".STEnvelope()).STPointN(" + point + u"))." + axis + u")";
    };
    return u"select " + corner(u"min", u"1", u"STX") + u",      " + corner(u"min", u"1", u"STY") + u",      " +
           corner(u"max", u"3", u"STX") + u",      " + corner(u"max", u"3", u"STY") + u", 0.0, 0.0";
  }
  if (layer->eflags & QO_STORAGE_GEOGRAPHY_TYPE) {
    // The geography value read again as a planar geometry, whose envelope SQL Server gives.
    const Text planar = u"geometry::STGeomFromWKB(" + c + u".STAsBinary()," + vyr::common::db_decimal(srid) + u")";
    auto corner = [&](const char16_t* f, const char16_t* point, const char16_t* axis) {
      return Text(f) + u"(((" + planar + u".STEnvelope()).STPointN(" + point + u"))." + axis + u")";
    };
    return u"select " + corner(u"min", u"1", u"STX") + u",     " + corner(u"min", u"1", u"STY") + u",     " +
           corner(u"max", u"3", u"STX") + u",     " + corner(u"max", u"3", u"STY") + u", 0.0, 0.0";
  }
  return u"SELECT MIN(" + c + u".eminx),     MIN(" + c + u".eminy),MAX(" + c + u".emaxx), MAX(" + c +
         u".emaxy), MIN(" + c + u".eminz),MAX(" + c + u".emaxz)";
}

// The row join of a log file's ids to the layer's rows.
int log_row_join(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log, Text* s) {
  const Text c = wide(layer->spatial_column);
  const DB_REGINFO& reg = log->reginfo;
  // Which column the log's ids match depends on the log's kind. A log that is not a layer log
  // holds ids of its registered table, matched through the user column it names or else the row-id
  // column. Only the join itself is appended; the caller writes the "and" before it.
  if (!(log->flags & DB_LOG_LAYER)) {
    if (log->flags & DB_LOG_USER_COLUMN)
      *s += u" LF_.vyr_row_id = " + wide(reg.owner) + u"." + wide(reg.table_name) + u"." + wide(log->column_name);
    else
      *s += u"  LF_.vyr_row_id = " + wide(reg.owner) + u"." + wide(reg.table_name) + u"." + wide(reg.rowid_column) +
            u"  ";
    return 0;
  }
  // A layer log on a binary layer holds feature ids, so it joins to fid of the feature table,
  // whose alias in the FROM list is the spatial column's name.
  if (!envelope_native(layer)) {
    *s += u" LF_.vyr_row_id = " + c + u".fid ";
    return 0;
  }
  const Text name = db_make_layer_user_table_name(*layer);
  // A native layer has no feature table and thus no fid. The row-id column has to come from the
  // business table's registration, which is looked up by name; without the hook the table counts
  // as not registered.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO business{};
  if (int rc = h.registration_by_name_hook(h.server_context, name.c_str(), &business)) return rc;
  *s += u" LF_.vyr_row_id = " + name + u"." + wide(business.rowid_column) + u" ";
  return 0;
}

// A name character of T-SQL: a letter, digit, _, @, # or $ (any non-ASCII character).
bool name_character(char16_t c) {
  // Characters above 0x7f all count as part of a name, so a qualifier right after an accented
  // letter is not taken for the start of a reference.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c > 0x7f;
}

// Whether `text` at `at` starts with `prefix`, letters compared without case.
bool starts_without_case(const Text& text, size_t at, const Text& prefix) {
  // The length test comes first, so the loop can't read past the end of the text. Only a to z are
  // folded; other letters must match exactly.
  if (at + prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[at + i], b = prefix[i];
    if (a >= u'a' && a <= u'z') a = char16_t(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = char16_t(b - u'a' + u'A');
    if (a != b) return false;
  }
  return true;
}

// Every "<name>." that starts a column reference outside quotes becomes "<alias>.".
Text replace_qualifier(const Text& where, const Text& name, const Text& alias) {
  // The dot is part of what is searched, so "roads" does not match "roads2.x". With name "roads"
  // and alias "V1", "roads.a > 5 and myroads.b = 'roads.c'" becomes "V1.a > 5 and myroads.b =
  // 'roads.c'".
  const Text prefix = name + u".";
  Text out;
  for (size_t i = 0; i < where.size();) {
    const char16_t c = where[i];
    // Strings, quoted names and bracketed names are copied whole, so text that merely looks like a
    // qualifier inside them stays as it is.
    if (c == u'\'' || c == u'"' || c == u'[') {
      const char16_t closing = c == u'[' ? u']' : c;
      size_t end = i + 1;
      // A doubled closing character is an escape and is stepped over in pairs: in 'it''s' the scan
      // skips positions 3 and 4 and stops at 6. When no closing character follows, the rest of the
      // text is copied and the outer loop ends.
      while (end < where.size() && !(where[end] == closing && (end + 1 >= where.size() || where[end + 1] != closing)))
        end += where[end] == closing ? 2 : 1;
      out.append(where, i, std::min(end + 1, where.size()) - i);
      i = end + 1;
      continue;
    }
    // A match counts only at the start of a reference. After a dot the name is the inner part of a
    // longer one, as "roads" in "dbo.roads.a", and replacing it would leave "dbo.V1.a". The test
    // looks at the input, not at the output built so far.
    const bool boundary = i == 0 || (!name_character(where[i - 1]) && where[i - 1] != u'.');
    if (boundary && starts_without_case(where, i, prefix)) {
      out += alias + u".";
      i += prefix.size();
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

bool db_state_select_is_versioned(const DB_STATE_SELECT* state) {
  // Without a filter type or a table array the select is a plain one. A registration id of 0 marks
  // an entry that is not versioned, so at least one other id is needed.
  if (!state || !state->filter_type || !state->tables) return false;
  for (int32_t i = 0; i < state->table_count; ++i)
    if (state->tables[i].registration_id != 0) return true;
  return false;
}

// The index is checked here, so callers may pass any position of the query's table list, even one
// beyond the state's entries.
bool db_state_table_is_versioned(const DB_STATE_SELECT* state, int32_t index) {
  return db_state_select_is_versioned(state) && index >= 0 && index < state->table_count &&
         state->tables[index].registration_id != 0;
}

// True when the log belongs to a versioned table of the query. Callers then leave out their own
// LF_ join, because that table's versioned text applies the log.
bool db_state_select_has_log(const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log) {
  if (!log || !db_state_select_is_versioned(state)) return false;
  for (int32_t i = 0; i < state->table_count; ++i)
    if (state->tables[i].registration_id != 0 && state->tables[i].registration_id == log->registration_id)
      return true;
  return false;
}

int db_versioned_table_sql(DB_INSTANCE* inst, const DB_STATE_SELECT* state, int32_t index, const VYRWCHAR* name,
                           Text* out) {
  out->clear();
  // The index is not checked here: callers ask db_state_table_is_versioned first. The alias is
  // tested because it becomes part of the statement.
  const DB_STATE_SELECT_TABLE& entry = state->tables[index];
  if (DB_check_identifier(inst, entry.alias) != 0) return QO_INVALID_NAME;
  // The generator writes the name as it stands: every part must be a plain name.
  TableNameParts parts;
  if (int rc = db_parse_table_name(inst, wide(name), db_current_user_name(inst), true, &parts)) return rc;
  for (const Text* part : {&parts.database, &parts.owner, &parts.table})
    if (DB_check_identifier(inst, db_bare_part(*part).c_str()) != 0) return QO_INVALID_NAME;
  // The name is put together from the same bare parts that were just checked, not from the
  // caller's text.
  const Text table = db_make_three_part_name(db_bare_part(parts.database), db_bare_part(parts.owner),
                                             db_bare_part(parts.table));
  return db_versioned_table_sql(inst, nullptr, state, table.c_str(), index, out);
}

Text db_versioned_where(const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, const Text& where) {
  Text out = where;
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    if (!db_state_table_is_versioned(state, i) || !tables->tables[i]) continue;
    const Text alias = wide(state->tables[i].alias);
    const Text given = wide(tables->tables[i]);
    // With given "dbo.roads" and alias "V1", this pass turns "dbo.roads.a = 1 and roads.b = 2"
    // into "V1.a = 1 and roads.b = 2", and the pass for the table part then gives "V1.a = 1 and
    // V1.b = 2".
    out = replace_qualifier(out, given, alias);
    // A qualified name is also written by its table part alone.
    const size_t dot = given.rfind(u'.');
    if (dot != Text::npos) out = replace_qualifier(out, given.substr(dot + 1), alias);
  }
  return out;
}

// A name of the caller's table list as the statement writes it: each part checked and in
// brackets, the database part kept when the caller gave one.
int db_client_table_sql(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string& user, std::u16string* out) {
  TableNameParts parts;
  if (int rc = db_table_sql_name(inst, name, user, &parts, out)) return rc;
  TableNameParts given;
  // The name is parsed a second time only to learn whether the caller wrote a database part;
  // without one the result stays as the first call made it.
  if (int rc = db_parse_table_name(wide(name), user, &given)) return rc;
  if (!given.database.empty())
    *out = db_bracket_identifier(db_bare_part(db_fold_part(inst, given.database))) + u"." + *out;
  return 0;
}

// The text is handed over only on success; on an error *sql is empty. *where_started tells the
// caller whether the text already holds a WHERE, so that further conditions are added in the right
// way.
int S_layer_envelope_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                         const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started,
                         Text* sql) {
  *where_started = false;
  sql->clear();
  const Text user = db_current_user_name(inst);
  // A log file of a versioned table is applied by that table's versioned text.
  const DB_LOGFILE_INFO* own_log = db_state_select_has_log(state, log) ? nullptr : log;
  Text log_owner;
  if (log) {
    // The owner as the log file's name writes it: it names the owner's own tables.
    TableNameParts parts;
    if (int rc = db_parse_table_name(wide(log->name), user, &parts)) return rc;
    log_owner = db_bare_part(parts.owner);
  }
  Text where;
  if (tables && tables->where) {
    where = Text(db_sql_skip_where(wide(tables->where)));
    // Trailing blanks are cut so that a clause of nothing but blanks counts as empty and doesn't
    // end up as an empty pair of parentheses.
    while (!where.empty() && (where.back() == u' ' || where.back() == u'\t' || where.back() == u'\n' ||
                              where.back() == u'\r'))
      where.pop_back();
    // The check sees the caller's own words, before the qualifiers are replaced by aliases.
    if (int rc = db_client_condition_check(where)) return rc;
    where = db_versioned_where(tables, state, where);
  }
  const bool native = envelope_native(layer);
  int32_t srid = 0;
  // Only the GEOGRAPHY select list needs the SRID, to read the value again as a planar one; the
  // flag test follows the same precedence as select_list.
  if ((layer->eflags & QO_STORAGE_GEOGRAPHY_TYPE) && !(layer->eflags & QO_STORAGE_GEOMETRY_TYPE))
    if (int rc = db_layer_get_native_srid(inst, layer, &srid)) return rc;

  const Text column = wide(layer->spatial_column);
  Text feature = db_make_feature_table_name_for_layer(layer, true);
  if (feature.find(u'.') == Text::npos) feature = wide(layer->owner) + u"." + feature;

  // Each item is added with ", " behind it and the last separator is cut off at the end. The
  // business table's text is held back and added once after the loop, however its name was given.
  Text from;
  bool others = false, feature_added = false, business_listed = false;
  Text business_sql, business_alias;
  if (own_log && tables) from += db_make_logfile_data_table_name(inst, own_log, log_owner.c_str()) + u" LF_, ";
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    const VYRWCHAR* t = tables->tables[i];
    if (!t) return QO_INVALID_POINTER;
    const bool versioned = db_state_table_is_versioned(state, i);
    if (db_equal_table_names(inst, wide(t), wide(layer->database_name), wide(layer->owner),
                             wide(layer->table_name))) {
      if (versioned) {
        if (int rc = db_versioned_table_sql(inst, state, i, t, &business_sql)) return rc;
        business_alias = wide(state->tables[i].alias);
      } else if (int rc = db_client_table_sql(inst, t, user, &business_sql)) {
        return rc;
      }
      // From here on the join to the feature table must use this text, or the alias of a versioned
      // table, as its qualifier: SQL Server does not accept a qualifier that the FROM list doesn't
      // expose.
      business_listed = true;
    } else if (db_compare_names(inst, t, layer->spatial_column) != 0) {
      Text item;
      if (versioned) {
        if (int rc = db_versioned_table_sql(inst, state, i, t, &item)) return rc;
      } else if (int rc = db_client_table_sql(inst, t, user, &item)) {
        return rc;
      }
      from += item + u", ";
      others = true;
    } else {
      // A listed name equal to the spatial column stands for the feature table, which takes the
      // column's name as its alias.
      from += feature + u" " + column + u", ";
      feature_added = true;
    }
  }
  // The select list of a binary layer reads eminx and the other bounds from the feature table, so
  // it is added even when the caller didn't list it.
  if (!feature_added && !native) from += feature + u" " + column + u", ";
  // The business table is left out when nothing refers to it. A binary layer with no condition, no
  // tables and no log is then answered from the feature table alone, without a join.
  const bool business_in_from = !where.empty() || others || business_listed || native ||
                                (own_log && (own_log->flags & (DB_LOG_ROWID | DB_LOG_USER_COLUMN)));
  if (business_in_from)
    from += (business_listed ? business_sql : wide(layer->owner) + u"." + wide(layer->table_name)) + u", ";
  if (from.size() >= 2) from.resize(from.size() - 2);

  Text s = select_list(layer, srid) + u" FROM " + from;
  if (!where.empty() || others || (business_in_from && !native) || own_log) {
    *where_started = true;
    s += u" where ";
    if (!where.empty()) s += u" (" + where + u")";
  }
  // Tracks whether a condition has been written already, and so whether the next one needs an
  // "and" before it.
  bool restricted = !where.empty();
  if (own_log) {
    if (restricted) s += u" and ";
    if (!((own_log->flags & DB_LOG_STANDALONE) && own_log->pool_table <= 0))
      s += u"  LF_.logfile_data_id = " + vyr::common::db_decimal(own_log->data_id) + u" and ";
    if (int rc = log_row_join(inst, layer, own_log, &s)) return rc;
    restricted = true;
  }
  // In a binary layer the spatial column of the business table holds the feature's fid. Without
  // this join every feature would pair with every business row, and the extent would cover shapes
  // the condition excludes. For column SHAPE and alias V1 it reads "SHAPE.fid = V1.SHAPE".
  if (!native && (others || business_in_from)) {
    if (restricted) s += u" and ";
    if (!business_alias.empty())
      s += u" " + column + u".fid = " + business_alias + u"." + column;
    else if (business_listed)
      s += u" " + column + u".fid = " + business_sql + u"." + column;
    else
      s += u" " + column + u".fid = " + wide(layer->owner) + u"." + wide(layer->table_name) + u"." + column;
  }
  *sql = std::move(s);
  return 0;
}

// The outputs are set before anything can fail: z is 0, as grid cells have no height, and the
// envelope starts at its empty values, which remain when the layer has no coordref.
int S_layer_calculate_grid_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, double envelope[4], double* zmin,
                                    double* zmax) {
  if (zmin) *zmin = 0;
  if (zmax) *zmax = 0;
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  if (!layer->coordref) return QO_INVALID_POINTER;
  const Text grid = db_make_three_part_name(wide(layer->database_name), wide(layer->owner),
                                            u"s" + vyr::common::db_decimal(layer->layer_id));
  const Text head = u"SELECT MIN(gx),MIN(gy),MAX(gx),MAX(gy) FROM " + grid;
  // A cell's grid level is carried in the range of its gx: below 16,777,216 is level 1, from there
  // to below 33,554,432 level 2, and the rest level 3. A gx of 16,777,220 is thus level 2. One MIN
  // and MAX over the whole table would mix cells of different levels, hence a statement for each.
  constexpr int32_t kLevel2 = 16777216, kLevel3 = 33554432;
  const Text levels[3] = {
      head + u"    WHERE gx < " + vyr::common::db_decimal(kLevel2),
      head + u"  WHERE gx >= " + vyr::common::db_decimal(kLevel2) + u" and gx < " + vyr::common::db_decimal(kLevel3),
      head + u"  WHERE gx >= " + vyr::common::db_decimal(kLevel3) + u" "};
  return vyr::common::db_spix_extent(
      layer,
      [&](int32_t level, int64_t cells[4], bool* found) {
        // Levels count from 1 and the array from 0; a level outside 1 to 3 would read past the
        // array.
        return db_fetch_grid_cells(inst, levels[level - 1], cells, found);
      },
      envelope);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

using Text = std::u16string;

// The shape column of an edit: the last shape-typed column of the stream's columns.
int16_t edit_shape_column(const DB_STREAM* stream) {
  // Stays -1 when the stream has no columns or none of them holds a shape.
  int16_t found = -1;
  for (int16_t i = 0; stream->columns && i < stream->column_count; ++i)
    if (stream->columns[i].type == DB_CT_SHAPE) found = i;
  return found;
}

using vyr::common::db_envelope_to_system;

Text edit_table_name(const QO_LAYER* layer) {
  return db_make_three_part_name(vyr::core::wstr(layer->database_name), vyr::core::wstr(layer->owner),
                                 vyr::core::wstr(layer->table_name));
}

// A where clause the back-end writes over a layer's table: the table as the envelope's
// FROM list names it, the key column checked and in brackets.
int key_condition(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* column, const Text& value, Text* out) {
  // The column is checked before any text is made, while value goes in as finished SQL text. The
  // database part is written only when the layer has one. For dbo.roads, column ID and value 7 the
  // result has the form [dbo].[roads].[ID] = 7.
  if (!column || DB_check_identifier(inst, column) != 0) return QO_INVALID_NAME;
  Text table;
  if (vyr::core::wstr(layer->database_name).size())
    table = db_bracket_identifier(db_fold_part(inst, vyr::core::wstr(layer->database_name))) + u".";
  table += db_bracket_identifier(db_fold_part(inst, vyr::core::wstr(layer->owner))) + u"." +
           db_bracket_identifier(db_fold_part(inst, vyr::core::wstr(layer->table_name)));
  *out = table + u"." + db_bracket_identifier(vyr::core::wstr(column)) + u" = " + value;
  return 0;
}

// The envelope SELECT over one table of the layer and a where clause.
int one_table_envelope_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const Text& table, const Text& where, Text* sql) {
  // The query record only points at the caller's strings and this local array, so it is valid just
  // for the call below. No state or log is passed, so the table is read as it stands.
  const VYRWCHAR* names[1] = {table.c_str()};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = where.c_str();
  bool started = false;
  return S_layer_envelope_sql(inst, layer, &q, nullptr, nullptr, &started, sql);
}

// The extent of the layer's table under the update's where clause.
int update_extent(DB_STREAM* stream, const QO_LAYER* layer, double extent[4]) {
  // An update without query info has no condition, so its extent is that of the whole table.
  const Text where = stream->query_info ? stream->query_info->where : Text();
  Text sql;
  if (int rc = one_table_envelope_sql(stream->common.instance, layer, edit_table_name(layer), where, &sql)) return rc;
  // The fetch also delivers the z range, which an update's extent has no use for.
  double z[2];
  return db_fetch_envelope_with_stream_values(stream, sql, extent, &z[0], &z[1]);
}

// Grid cells exist for binary storage only; a native layer's extent has to come from its shapes.
bool has_grid(const QO_LAYER& layer) { return !envelope_native(&layer); }

// A binary layer's feature ids: the feature table's fid column.
Text fid_condition(const QO_LAYER& layer, int32_t count, const int64_t* fids) {
  // The ids are written with a comma after each, and the last comma is then turned into the
  // closing parenthesis: 4 and 9 give "(4,9," and then "(4,9)". At least one id is needed, since
  // with none the opening parenthesis would be overwritten.
  Text sql = u" " + vyr::core::wstr(layer.spatial_column) + u".fid in (";
  for (int32_t i = 0; i < count; ++i) sql += vyr::core::widen(std::to_string(fids[i])) + u",";
  sql.back() = u')';
  return sql;
}

Text edit_table(const QO_LAYER& layer) { return edit_table_name(&layer); }

int row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, const Text& sql, double envelope[4], double* zmin, double* zmax,
                 int64_t row_id) {
  return db_fetch_row_envelope(inst, stream, sql, envelope, zmin, zmax, row_id);
}

bool same_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

// The entries are matched by position, so their order must follow the fields of EnvelopePolicy.
const vyr::cli::EnvelopePolicy kEnvelopes{S_layer_envelope_sql, has_grid,   S_layer_calculate_grid_envelope,
                                          fid_condition,        key_condition, edit_table,
                                          row_envelope,         edit_shape_column, same_name};

const vyr::common::EnvelopeUpdatePolicy kUpdatePolicy{
    true, [](DB_STREAM* stream) { return edit_shape_column(stream); }, update_extent};

}  // namespace

const vyr::common::EnvelopeUpdatePolicy& vyr::sqlserver::db_envelope_update_policy() { return kUpdatePolicy; }

extern "C" {

int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t use_grid, double envelope[4], double* zmin,
                                double* zmax) {
  return vyr::cli::db_layer_calculate_envelope(kEnvelopes, inst, layer, tables, state, use_grid, envelope, zmin, zmax);
}

int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                    int32_t use_grid, double envelope[4], double* zmin, double* zmax,
                                    const int64_t* row_id) {
  return vyr::cli::db_layer_calculate_row_envelope(kEnvelopes, stream, layer, tables, use_grid, envelope, zmin, zmax,
                                                   row_id);
}

int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER* layer, int32_t count, const int64_t* fids,
                            int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_by_fids(kEnvelopes, stream, layer, count, fids, envelope);
}

int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                               const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                               double* zmin, double* zmax) {
  return vyr::cli::db_envelope_get_by_logfile(kEnvelopes, inst, layer, log, tables, state, envelope, zmin, zmax);
}

// The two unnamed arguments belong to the export's signature but are not passed on, so they have
// no effect on the result.
int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t, double envelope[4], int32_t,
                                const int64_t* const* row_id, const VYRWCHAR* rowid_column, int32_t* layer_id) {
  return vyr::cli::db_envelope_get_rows_update(kEnvelopes, stream, envelope, row_id, rowid_column, layer_id);
}

// The extent of the rows of a list of ids, before a delete by ids takes its area lock.
int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* registration, const QO_LAYER* layer,
                            const int64_t* ids, int32_t count, int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_id_list(kEnvelopes, stream, registration, layer, ids, count, envelope);
}

int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                 int64_t envelope[4], int32_t* layer_id) {
  return vyr::cli::db_envelope_get_delete_by_id(kEnvelopes, stream, registration, row_id, envelope, layer_id);
}

}  // extern "C"
