// Layer rows into QO_LAYER records: the 47 columns of Oracle's layer SELECT, the NULL
// rules of each, the secondary spatial reference and the pseudo layers of an instance
// without the engine's tables.
#include "layers/ora_layer_read.h"
#include "layers/ora_layer_accessors.h"

#include <algorithm>
#include <cwctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_stream.h"
#include "vyr/oracle/dialect.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/common/coordref_copy.h"
#include "vyr/common/layer_cache.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using vyr::common::kCursorNull;

// Size of a reference's text buffer with its terminator: a longer text is cut to 1023 bytes.
constexpr int32_t kRefTextBytes = 1024;
constexpr int32_t kTextChars = 1100;  // room for the longest column read (the srtext)

// The catalogue's spatial columns, for an instance without the engine's tables.
const char16_t kCatalogSelect[] =
    u"SELECT owner,table_name,column_name,data_type,data_type_owner FROM all_tab_columns WHERE ((data_type = "
    u"'SDO_GEOMETRY' AND data_type_owner = 'MDSYS' AND owner <> 'MDSYS') OR (data_type = 'ST_GEOMETRY' AND "
    u"data_type_owner <> 'MDSYS')) ";

// A column that can't be read counts as NULL, as in the readers below.
bool null_at(OraCursor& c, int col) {
  int ind = 0;
  double v = 0;
  return c.getDouble(col, &ind, &v) != 0 || ind == kCursorNull;
}

// A NULL and a failed read both give if_null, so a bad column never stops a row; a caller that
// must tell NULL from a real value asks null_at first.
double read_double(OraCursor& c, int col, double if_null) {
  int ind = 0;
  double v = 0;
  if (c.getDouble(col, &ind, &v) != 0 || ind == kCursorNull) return if_null;
  return v;
}

int32_t read_int(OraCursor& c, int col, int32_t if_null) {
  int ind = 0;
  int32_t v = 0;
  if (c.getInt(col, &ind, &v) != 0 || ind == kCursorNull) return if_null;
  return v;
}

Text read_text(OraCursor& c, int col) {
  VYRWCHAR buf[kTextChars] = {};
  int ind = 0;
  if (c.getWString(col, &ind, buf, kTextChars) != 0 || ind == kCursorNull) return Text();
  return Text(buf);
}

void put(VYRWCHAR* dst, size_t cap, const Text& s) { vyr::core::wcopy(dst, cap, s); }

// Does nothing when the reference or its text buffer is missing, so callers needn't check either.
void set_text(KxCoordRef* ref, const std::string& text) {
  if (ref && ref->description) std::snprintf(ref->description, kRefTextBytes, "%s", text.c_str());
}

// Seven columns in a row, in the order of the array: from 26 they end at 32, just before the text
// at 33, and from 39 they end at 45, just before the srid at 46. The SELECT's column order must
// match the array.
void read_origins(OraCursor& c, int col, KxCoordRef* ref) {
  double* fields[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
  for (int i = 0; i < 7; ++i) *fields[i] = read_double(c, col + i, 0);
}

// A tolerance: NULL 0; a negative one 0 where the reader asks for it.
double tolerance(OraCursor& c, int col, bool clamp) {
  // A stored -0.5 comes back as 0 with clamp and as -0.5 without it.
  const double v = read_double(c, col, 0);
  return clamp && v < 0 ? 0 : v;
}

// A reference already there is used again. This lets one record serve a whole loop of rows, with
// its references made once and freed once after the loop.
int ensure_ref(KxCoordRef** ref) {
  if (*ref) return 0;
  return db_coordref_create_with_text(ref, kRefTextBytes);
}

// The secondary reference's text and tolerances from its own row of the spatial
// references table.
int read_secondary_row(DB_INSTANCE* inst, DB_STREAM* stream, KxCoordRef* ref) {
  // ref->srid must be set before the call, since it is the key of the lookup. The text and
  // tolerances are replaced only when the row is found.
  OraCursor c;
  int rc = c.prepare(inst, stream,
                     u"SELECT srtext,xycluster_tol,zcluster_tol,mcluster_tol FROM " + db_make_srid_table_name(inst) +
                         u" WHERE srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, ref->srid);
  if (rc == 0) rc = c.execute();
  // A layer that points to a reference with no row is an error here, not a reference with an empty
  // text.
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  if (rc != 0) return rc;
  char text[kRefTextBytes] = {};
  int ind = 0;
  if (c.getString(1, &ind, text, sizeof text) != 0 || ind == kCursorNull) text[0] = 0;
  set_text(ref, text);
  ref->xy_cluster_tol = tolerance(c, 2, false);
  ref->z_cluster_tol = tolerance(c, 3, false);
  ref->m_cluster_tol = tolerance(c, 4, false);
  return 0;
}

// The 47 columns into the record. A single read (batch false) keeps negative tolerances
// and reads the secondary reference's own row; a batch row gives the secondary the
// primary's text and tolerances.
int read_layer_row(DB_INSTANCE* inst, DB_STREAM* stream, OraCursor& c, QO_LAYER* l, bool batch) {
  // Columns are read by position, so any change to the SELECT's list has to be matched here,
  // number by number.
  l->layer_id = read_int(c, 1, 0);
  put(l->description, QO_LAYER_DESC_LEN, read_text(c, 2));
  l->gsize1 = read_double(c, 3, 0);
  l->gsize2 = read_double(c, 4, 0);
  l->gsize3 = read_double(c, 5, 0);
  l->minx = read_double(c, 6, 0);
  l->miny = read_double(c, 7, 0);
  l->maxx = read_double(c, 8, 0);
  l->maxy = read_double(c, 9, 0);
  // One indicator for each pair: a NULL minimum leaves the axis empty.
  const bool no_z = null_at(c, 10), no_m = null_at(c, 11);
  // The pairs are interleaved: 10 and 12 are the z range, 11 and 13 the m range. With NULL at 10
  // and 5 at 12 the z range is still the empty one, and the 5 is ignored.
  l->minz = no_z ? kEmptyRangeMin : read_double(c, 10, 0);
  l->maxz = no_z ? kEmptyRangeMax : read_double(c, 12, 0);
  l->minm = no_m ? kEmptyRangeMin : read_double(c, 11, 0);
  l->maxm = no_m ? kEmptyRangeMax : read_double(c, 13, 0);
  l->eflags = read_int(c, 14, 0);
  l->layer_mask = read_int(c, 15, 0);
  put(l->database_name, QO_LAYER_NAME_LEN, read_text(c, 16));
  put(l->table_name, QO_LAYER_TABLE_LEN, read_text(c, 17));
  put(l->owner, QO_LAYER_NAME_LEN, read_text(c, 18));
  put(l->spatial_column, QO_LAYER_NAME_LEN, read_text(c, 19));
  l->cdate = read_int(c, 20, 0);
  put(l->layer_config, QO_LAYER_KEYWORD_LEN, read_text(c, 21));
  l->optimal_array_size = read_int(c, 22, 0);
  l->stats_date = read_int(c, 23, 0);
  int ind = 0;
  int64_t minimum = 0;
  // A NULL, a stored 0 and a failed read all become 1, so the record never carries a minimum id of
  // 0.
  l->minimum_id = c.getInt64(24, &ind, &minimum) == 0 && ind != kCursorNull && minimum != 0 ? minimum : 1;
  l->base_layer_id = read_int(c, 25, 0);
  l->privileges = 0;

  if (int rc = ensure_ref(&l->coordref)) return rc;
  KxCoordRef* ref = l->coordref;
  read_origins(c, 26, ref);
  char text[kRefTextBytes] = {};
  if (c.getString(33, &ind, text, sizeof text) != 0 || ind == kCursorNull) text[0] = 0;
  set_text(ref, text);
  ref->srid = read_int(c, 34, 0);
  ref->object_flags = read_int(c, 35, 0);
  ref->xy_cluster_tol = tolerance(c, 36, batch);
  ref->z_cluster_tol = tolerance(c, 37, batch);
  ref->m_cluster_tol = tolerance(c, 38, batch);
  // The record may come from an earlier row, so the state bits are set afresh while the other bits
  // stay.
  ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  // Runs last, after the origins, units and tolerances of this row are in place; the secondary
  // reference is treated the same way below.
  db_coordref_calc_rounding(ref);

  // One indicator for positions 39 to 47: the secondary reference is there or not.
  if (null_at(c, 39)) {
    // A secondary reference left from an earlier row is kept for later use and only marked empty.
    // has_secondary reads that mark, so testing the pointer alone would take the old row's
    // reference for this one's.
    if (l->secondary_coordref) l->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
    return 0;
  }
  if (int rc = ensure_ref(&l->secondary_coordref)) return rc;
  KxCoordRef* sec = l->secondary_coordref;
  read_origins(c, 39, sec);
  sec->srid = read_int(c, 46, 0);
  sec->object_flags = read_int(c, 47, 0);
  sec->state_flags = (sec->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  // A batch row runs no query of its own for the secondary reference, which keeps the read of many
  // layers to one statement.
  if (batch) {
    set_text(sec, ref->description ? ref->description : "");
    auto clamp = [](double v) { return v < 0 ? 0.0 : v; };
    sec->xy_cluster_tol = clamp(ref->xy_cluster_tol);
    sec->z_cluster_tol = clamp(ref->z_cluster_tol);
    sec->m_cluster_tol = clamp(ref->m_cluster_tol);
  } else if (sec->srid > 0) {
    // This opens a second cursor on the same stream while the layer's own cursor still stands on
    // its row.
    if (int rc = read_secondary_row(inst, stream, sec)) return rc;
  }
  db_coordref_calc_rounding(sec);
  return 0;
}

// A catalogue row as a pseudo layer: nothing is known of it but its names and type.
int read_pseudo_row(OraCursor& c, QO_LAYER* l) {
  KxCoordRef* refs[] = {l->coordref, l->secondary_coordref};
  // The memset would wipe the two reference pointers and lose their memory, so they are saved
  // before it and put back after it.
  std::memset(l, 0, sizeof *l);
  l->coordref = refs[0];
  l->secondary_coordref = refs[1];
  if (int rc = ensure_ref(&l->coordref)) return rc;
  l->gsize1 = -2.0;
  l->minx = l->miny = l->minz = l->minm = kEmptyRangeMin;
  l->maxx = l->maxy = l->maxz = l->maxm = kEmptyRangeMax;
  l->minimum_id = 1;
  set_text(l->coordref, "UNKNOWN");
  put(l->owner, QO_LAYER_NAME_LEN, read_text(c, 1));
  put(l->table_name, QO_LAYER_TABLE_LEN, read_text(c, 2));
  put(l->spatial_column, QO_LAYER_NAME_LEN, read_text(c, 3));
  const bool sdo = read_text(c, 4) == u"SDO_GEOMETRY" && read_text(c, 5) == u"MDSYS";
  // The catalogue SELECT returns only the two geometry types, so whatever is not MDSYS's
  // SDO_GEOMETRY is an ST_GEOMETRY.
  l->eflags = kPseudoLayerEflags | (sdo ? QO_STORAGE_GEOMETRY_TYPE : QO_STORAGE_STGEOM_TYPE);
  if (l->secondary_coordref) l->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
  return 0;
}

// The instance, not the cursor, decides how a row is read: 47 layer columns with the engine's
// tables, five catalogue columns without. The statement behind the cursor has to be of the same
// kind.
int read_row(DB_INSTANCE* inst, DB_STREAM* stream, OraCursor& c, QO_LAYER* l, bool batch) {
  return inst->system_tables ? read_layer_row(inst, stream, c, l, batch) : read_pseudo_row(c, l);
}

// Binds each named marker of the text with its value, in the order the markers first
// appear (the cursor numbers them so).
int bind_named(OraCursor& c, const Text& sql, std::vector<std::pair<Text, Text>> texts,
               std::vector<std::pair<Text, int32_t>> ints) {
  // One marker found in the text: its offset, and either a string to bind or, when text is null,
  // the integer. The pointers lead into the texts argument, which outlives the markers.
  struct Marker {
    size_t at;
    const Text* text;
    int32_t value;
  };
  std::vector<Marker> markers;
  auto find = [&sql](const Text& name) {
    // A hit counts only when the name ends there: looking for :table_name1 passes over
    // :table_name10, where the next character is a digit. Without this test the eleventh table's
    // marker could take the second one's value.
    for (size_t at = sql.find(name); at != Text::npos; at = sql.find(name, at + 1)) {
      const size_t end = at + name.size();
      const bool whole = end >= sql.size() || !(std::iswalnum(wint_t(sql[end])) || sql[end] == u'_');
      if (whole) return at;
    }
    return Text::npos;
  };
  // A name that the text doesn't contain is left out and takes no position.
  for (const auto& t : texts)
    if (size_t at = find(t.first); at != Text::npos) markers.push_back({at, &t.second, 0});
  for (const auto& i : ints)
    if (size_t at = find(i.first); at != Text::npos) markers.push_back({at, nullptr, i.second});
  // The callers list table, column, owner, but the text may differ. In "owner = :owner_name AND
  // table_name = :table_name" the owner has the lower offset, so after the sort it is bound at 1
  // and the table at 2.
  std::sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
  int pos = 1;
  for (const Marker& m : markers) {
    const int rc = m.text ? c.setWString(pos, 0, m.text->c_str()) : c.setInt(pos, 0, m.value);
    if (rc) return rc;
    ++pos;
  }
  return 0;
}

// The single read's text and binds: the caller's text and conditions, or the catalogue
// SELECT with the names the lookup gives. Each condition flag is cleared once bound.
int prepare_single(DB_INSTANCE* inst, DB_STREAM* stream, OraCursor& c, const VYRWCHAR* sql, LAYER_QUERY_PARAMS* p) {
  Text text;
  std::vector<std::pair<Text, Text>> names;
  std::vector<std::pair<Text, int32_t>> ints;
  // With the engine's tables the caller's text is used as it is and must hold the markers itself;
  // otherwise sql is ignored and each condition flag adds its own condition.
  if (inst->system_tables) {
    text = sql;
  } else {
    text = kCatalogSelect;
    if (p && p->bind_table) text += u" AND table_name = :table_name ";
    if (p && p->bind_column) text += u" AND column_name = :column_name ";
    if (p && p->bind_owner) text += u" AND owner = :owner_name ";
  }
  if (p) {
    if (p->bind_table) names.emplace_back(u":table_name", p->table_name);
    if (p->bind_column) names.emplace_back(u":column_name", p->spatial_column);
    if (p->bind_owner) names.emplace_back(u":owner_name", vyr::core::wstr(p->owner));
    if (inst->system_tables && p->layer_id > 0) ints.emplace_back(u":layer_id", p->layer_id);
  }
  int rc = c.prepare(inst, stream, text);
  if (rc == 0) rc = bind_named(c, text, names, ints);
  // The flags are cleared only when every bind worked, so after a failure the caller's conditions
  // are still set.
  if (rc == 0 && p) p->bind_table = p->bind_column = p->bind_owner = 0;
  return rc;
}

// For records whose references were made by this file's reads; the pointers are nulled so that the
// record doesn't keep freed memory.
void free_refs(QO_LAYER* l) {
  db_coordref_free_with_text(l->coordref);
  db_coordref_free_with_text(l->secondary_coordref);
  l->coordref = l->secondary_coordref = nullptr;
}

bool has_secondary(const QO_LAYER& l) {
  return l.secondary_coordref && !(l.secondary_coordref->state_flags & KX_CR_STATE_EMPTY);
}

// A fetch that failed: the DBMS error on the stream (else the instance), -51 or -409.
int fetch_failed(DB_INSTANCE* inst, DB_STREAM* stream, const OraCursor& c, int rc, const char* line) {
  // The line is used as the format, so a caller's text needs exactly one %d, for the native error
  // code.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, line, int(c.lastError().native));
  if (stream) {
    DB_OCI_ERROR e{};
    e.code = int32_t(c.lastError().native);
    vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, vyr::core::wstr(inst->common.xerr.message));
    db_stream_set_dbms_error(stream, &e);
  }
  // A lost connection keeps its own code so that callers can tell it apart; every other failure
  // becomes the I/O error.
  return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
}

// The parts of a column name of a query, with the number of parts it was given in.
struct QueryColumn {
  Text owner, table, column;
  int parts = 0;
};

// Dots inside double quotes belong to the name: "A.B".C has one. A doubled quote inside a quoted
// name flips the state twice and so changes nothing.
int dots_outside_quotes(const Text& s) {
  int n = 0;
  bool quoted = false;
  for (char16_t ch : s) {
    if (ch == u'"') quoted = !quoted;
    else if (ch == u'.' && !quoted) ++n;
  }
  return n;
}

// An empty part matches nothing, so a missing owner or table is never taken as a wildcard.
bool same(DB_INSTANCE* inst, const Text& a, const VYRWCHAR* b) {
  return !a.empty() && db_compare_names(inst, a.c_str(), b) == 0;
}

// The fewer parts a name has, the less is compared. Three parts match as owner.table.column, or
// when the middle part is the spatial column: with the layer's owner in front, or with AREA or LEN
// at the end, as in ROADS.SHAPE.AREA. Two parts ignore the owner. A single * or QO_ROW_ID fits
// every layer.
bool names_layer(DB_INSTANCE* inst, const QueryColumn& q, const QO_LAYER& l) {
  const bool star = q.column == u"*";
  if (q.parts >= 3) {
    const bool table = same(inst, q.owner, l.owner) && same(inst, q.table, l.table_name);
    if (table && (star || same(inst, q.column, l.spatial_column))) return true;
    if (same(inst, q.owner, l.owner) && same(inst, q.table, l.spatial_column)) return true;
    return same(inst, q.table, l.spatial_column) &&
           (vyr::core::wequal_nocase(q.column, u"AREA") || vyr::core::wequal_nocase(q.column, u"LEN"));
  }
  if (q.parts == 2) return same(inst, q.table, l.table_name) && (star || same(inst, q.column, l.spatial_column));
  return star || q.column == u"QO_ROW_ID" || same(inst, q.column, l.spatial_column);
}

}  // namespace

int db_layer_copy_coordref(const KxCoordRef* src, KxCoordRef* dst) {
  return vyr::common::db_coordref_copy_into(src, dst, kRefTextBytes);
}

// References that the record lacks are created here, and the caller has to free them. Negative
// tolerances come back as 0, and the secondary reference gets the primary's text.
int db_layer_read_cursor_row(DB_INSTANCE* inst, OraCursor& cursor, QO_LAYER* layer) {
  return read_row(inst, nullptr, cursor, layer, true);
}

// The row is read into a local record first, so a failed read leaves the caller's record
// untouched. With caching, *layer is set to the cache's record; without it, the caller's own
// record is filled.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* params, int32_t store_mode, bool caching) {
  // Without caching *layer is the destination and must exist. The text is needed only with the
  // engine's tables, as the catalogue SELECT is built here.
  if (!inst || !layer || (!caching && !*layer) || (inst->system_tables && !sql)) return QO_INVALID_POINTER;
  // Catalogue rows carry no layer id, so a search by id can't find anything.
  if (!inst->system_tables && params && params->layer_id > 0) return QO_LAYER_NOEXIST;
  OraCursor c;
  int rc = prepare_single(inst, stream, c, sql, params);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  if (rc != 0) {
    // Only a cursor that got as far as being prepared has its failure logged and put on the
    // stream; an earlier failure is returned as it is.
    if (c.getState() & OraCursor::kPrepared)
      return fetch_failed(inst, stream, c, rc, "db_layer_get_info OCI Execute/Fetch error (%d).\n");
    return rc;
  }
  QO_LAYER work{};
  rc = read_row(inst, stream, c, &work, false);
  if (rc == 0 && caching) {
    QO_LAYER* cached = nullptr;
    // The local record's references are freed at the end in either case, so the cache must not
    // hold on to them.
    rc = db_layer_cache_store(inst, stream, &work, &cached, store_mode);
    *layer = cached;
  } else if (rc == 0) {
    // The caller's record keeps its own two references and their text buffers.
    QO_LAYER* dst = *layer;
    // The plain fields are copied before the references. If a reference copy fails, the caller's
    // record already has the new fields, so it shouldn't be used after an error.
    db_layer_assign_keeping_coordrefs(dst, work);
    KxCoordRef* cr = dst->coordref;
    KxCoordRef* cr2 = dst->secondary_coordref;
    if (cr) rc = db_layer_copy_coordref(work.coordref, cr);
    if (rc == 0 && cr2 && has_secondary(work)) rc = db_layer_copy_coordref(work.secondary_coordref, cr2);
  }
  free_refs(&work);
  return rc;
}

// Runs the caller's layer query and caches for the stream those rows that the query's columns
// name, or failing that its tables. No row at all is success. More than one match gives
// QO_MULTIPLE_SPATIAL_COLUMNS, but the matching layers are in the cache by then.
int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables,
                               const VYRWCHAR* sql, int32_t bound_tables) {
  if (!inst || !sql || (bound_tables > 0 && !params)) return QO_INVALID_POINTER;
  const Text text(sql);
  std::vector<std::pair<Text, Text>> names;
  for (int32_t b = 0; b < bound_tables; ++b) {
    LAYER_QUERY_PARAMS& p = params[b];
    // Each table's markers carry its index: the third table binds :table_name2, :column_name2 and
    // :owner_name2.
    const Text n = vyr::core::widen(std::to_string(b));
    if (p.bind_table) names.emplace_back(u":table_name" + n, p.table_name);
    if (p.bind_column) names.emplace_back(u":column_name" + n, p.spatial_column);
    if (p.bind_owner) names.emplace_back(u":owner_name" + n, p.owner);
  }
  OraCursor c;
  int rc = c.prepare(inst, stream, text);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "_db_construct_layers_cache() Error: %d\n", rc);
    return rc;
  }
  rc = bind_named(c, text, names, {});
  // Here the flags are cleared even when a bind failed, unlike in the single read.
  for (int32_t b = 0; b < bound_tables; ++b) params[b].bind_table = params[b].bind_column = params[b].bind_owner = 0;
  if (rc == 0) rc = c.execute();

  const Text user = stream ? db_stream_get_user(stream) : db_connected_user(inst);
  std::vector<QueryColumn> wanted;
  for (int32_t k = 0; k < column_count && columns; ++k) {
    if (!columns[k]) continue;
    Text name(columns[k]);
    name.erase(std::remove(name.begin(), name.end(), u' '), name.end());
    OraColumnName parts;
    // An entry that doesn't parse as a column name is passed over and can't match a layer.
    if (db_parse_column_name(name, user, &parts) != 0) continue;
    QueryColumn q;
    // The number of parts comes from the text as written: SHAPE gives 1, ROADS.SHAPE 2, and three
    // or more dots still 3. Parts that weren't written are left empty below, whatever the parser
    // put there, so that names_layer compares only what the query said.
    q.parts = 1 + std::min(2, dots_outside_quotes(name));
    q.owner = q.parts >= 3 ? parts.owner : Text();
    q.table = q.parts >= 2 ? parts.table : Text();
    q.column = parts.column;
    wanted.push_back(std::move(q));
  }
  if (stream) db_stream_set_layer(stream, nullptr);
  int16_t counter = 0;
  int matches = 0, failure = 0;
  QO_LAYER row{};
  // A successful execute already stands on the first row, so the body reads before the first
  // fetch. The loop normally ends with rc at QO_NO_MORE_ROWS.
  for (; rc == 0 && failure == 0; rc = c.fetch()) {
    // This break leaves rc at 0, which is why failure is tested before rc after the loop.
    if ((failure = read_row(inst, stream, c, &row, true)) != 0) break;
    bool matched = false;
    for (size_t k = 0; failure == 0 && k < wanted.size(); ++k) {
      if (!names_layer(inst, wanted[k], row)) continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
    // A query that names no spatial column may name the layer by its table.
    for (int32_t t = 0; failure == 0 && !matched && matches == 0 && tables && t < table_count; ++t) {
      if (!tables[t]) continue;
      Text upper(tables[t]);
      for (char16_t& ch : upper) ch = vyr::core::ascii_upper(ch);
      if (upper != Text(row.spatial_column)) continue;
      matched = true;
      ++matches;
      failure = db_layer_cache_add_for_stream(inst, stream, &row, &counter);
    }
  }
  // One record served every row, so its references are freed once here; the cache can't rely on
  // them after that.
  free_refs(&row);
  if (failure != 0) return failure;
  if (rc != QO_NO_MORE_ROWS)
    return fetch_failed(inst, stream, c, rc, "_db_construct_layers_cache() Error: %d\n");
  return matches > 1 ? QO_MULTIPLE_SPATIAL_COLUMNS : 0;
}

// Empties the cache and fills it in one pass. The outer join keeps layers without a secondary
// reference, whose columns from 39 on are then NULL; the inner join drops a layer whose own srid
// has no row. The flag all_layers_cached is 0 from the start, so after a failure the partly filled
// cache isn't taken for complete.
int db_cache_all_layers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_layer_cache_clear(inst);
  inst->all_layers_cached = 0;
  // The layer SELECT without an order: the cache sorts nothing.
  const Text sql = vyr::core::widen(vyr::oracle::layer_sql().columns) + u" FROM " + db_make_layer_table_name(inst) + u" ly LEFT OUTER JOIN " + db_make_srid_table_name(inst) +
                   u" sr2 ON ly.secondary_srid = sr2.srid, " + db_make_srid_table_name(inst) +
                   u" sr WHERE ly.srid = sr.srid";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  QO_LAYER row{};
  int16_t counter = 0;
  int failure = 0;
  for (; rc == 0; rc = c.fetch()) {
    if ((failure = read_row(inst, nullptr, c, &row, true)) != 0) break;
    failure = db_layer_cache_add_bulk(inst, &row, &counter);
    if (failure == QO_NO_PERMISSIONS) failure = 0;  // a layer the user may not read stays out
    if (failure != 0) break;
  }
  free_refs(&row);
  // Ends the bulk load after a failure too, so it has to stay ahead of the returns below.
  db_layer_cache_end_bulk(inst);
  if (failure != 0) return failure;
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Error in DB_cache_all_layers: %d\n", int(c.lastError().native));
    return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  // Set only once the cursor has run to its end without an error.
  inst->all_layers_cached = 1;
  return 0;
}

}  // namespace vyr::ora

extern "C" {

// Every layer the user may read into the connection's cache; the server's registrations
// are not needed here, the cache asks each layer's privileges itself.
int DB_cache_all_layers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Clears what an earlier call left, so that an error found afterwards belongs to this one.
  vyr_xerr_clear(&inst->common.xerr);
  // A connection without a layer cache has nothing to fill, which counts as success.
  if (!db_get_layer_cache_handle(inst)) return 0;
  return vyr::ora::db_cache_all_layers(inst);
}

}  // extern "C"
