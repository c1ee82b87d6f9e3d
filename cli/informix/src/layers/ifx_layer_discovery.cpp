// Tables of the current database that carry one spatial column and no layer yet, offered
// for registration while the server configuration turns discovery on: each with the
// flags of its column's type and the coordinate reference of its largest srid. The
// catalogue is written by every user: its names reach SQL only as plain names, its values
// as binds; the caller's room is never passed.
#include <cfloat>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/cli/layers/discovered_layers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Counts characters without the terminator for the reference text read from the catalogue, but
// includes it for the description, so each description buffer a caller hands in needs 1024 bytes.
constexpr size_t kTextRoom = 1024;

Text trimmed(const VYRWCHAR* text) {
  Text t = vyr::core::wstr(text);
  // For an all-blank name find_first_not_of gives npos, so the erase empties the string and the
  // loop below has nothing to do.
  t.erase(0, t.find_first_not_of(u' '));
  while (!t.empty() && t.back() == u' ') t.pop_back();
  return t;
}

// Only A to Z change; other letters stay as they are, whatever the locale.
Text lowered(Text t) {
  for (char16_t& c : t)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return t;
}

}  // namespace

// The column goes into the statement as text, so a caller must have checked it as a plain name
// first. The aggregate runs over the whole table: rows with srids 2 and 7 give 7. An answer
// without rows is a success with srid 0.
int db_layer_get_column_srid(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                             int32_t* srid) {
  VYRWCHAR name[QO_LAYER_NAME_LEN * 2 + QO_LAYER_TABLE_LEN + 3] = {};
  DB_table_make_name(inst->current_database, owner.c_str(), table.c_str(), name);
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor, u"SELECT max(st_srid(" + column + u")) from " + vyr::core::wstr(name),
                                  {}, [](vyr::odbc::CliCursor*) { return 0; });
  *srid = 0;
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc != 0 ? rc : db_read_int(&cursor, 1, srid);
}

// Needs layer->coordref set, which fill_layer checks beforehand. An srid of -1 is looked up by its
// text instead of its number, so that statement has no marker and binds nothing; the reference
// still keeps -1 as its srid.
int S_get_coordref_info(DB_INSTANCE* inst, int32_t srid, QO_LAYER* layer) {
  const bool unknown = srid == -1;
  vyr::odbc::CliCursor cursor;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = db_catalog_query(
      inst, &cursor,
      u"select  falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext from " +
          db_make_system_table_name(inst, u"spatial_references") +
          (unknown ? u" where srtext = 'UNKNOWN'" : u" where srid = ?"),
      unknown ? std::vector<int32_t>{} : std::vector<int32_t>(pairs, pairs + 2),
      [&](vyr::odbc::CliCursor* c) { return unknown ? 0 : c->setInt(1, 0, srid); });
  if (rc != 0) return rc;
  double v[7] = {};
  // All eight columns are read before the layer or its reference is written, so a failed read
  // leaves both as they were.
  for (int i = 0; i < 7; ++i)
    if ((rc = db_read_double(&cursor, i + 1, &v[i])) != 0) return rc;
  VYRWCHAR text[kTextRoom + 1] = {};
  int ind = 0;
  if (cursor.getWString(8, &ind, text, kTextRoom + 1) != 0) return QO_DB_IO_ERROR;
  KxCoordRef* ref = layer->coordref;
  ref->srid = srid;
  // Minimums above maximums stand for an empty extent: the first box merged in by min and max
  // replaces them entirely.
  layer->minx = layer->miny = layer->minz = layer->minm = DBL_MAX;
  layer->maxx = layer->maxy = layer->maxz = layer->maxm = -DBL_MAX;
  // A stored xy scale of 0 becomes 1 before the rounding values are derived from it; each half
  // value in turn needs its round value computed first.
  ref->falsex = v[0], ref->falsey = v[1], ref->xyunits = v[2] == 0 ? 1 : v[2];
  ref->falsez = v[3], ref->zunits = v[4], ref->falsem = v[5], ref->munits = v[6];
  ref->xy_round = KxsCalcCRound(ref->xyunits), ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  ref->z_round = KxsCalcCRound(ref->zunits), ref->z_half = KxsCalcHalfSU(ref->z_round);
  ref->m_round = KxsCalcCRound(ref->munits), ref->m_half = KxsCalcHalfSU(ref->m_round);
  if (ref->description) {
    const Text t = trimmed(text);
    const std::string narrow = vyr::core::narrow(t.empty() ? Text(u"UNKNOWN") : t);
    // strncpy fills all 1023 bytes, padding a short text with zeros, and adds no terminator to a
    // longer one, hence the explicit zero in the last byte.
    std::strncpy(ref->description, narrow.c_str(), kTextRoom - 1);
    ref->description[kTextRoom - 1] = 0;
  }
  return 0;
}

namespace {

// One found table into the layer record; false when it is passed over.
bool fill_layer(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column, const Text& type,
                QO_LAYER* layer) {
  int32_t srid = 0;
  int rc = db_layer_get_column_srid(inst, owner, table, column, &srid);
  // A layer without a coordinate reference is refused here, before anything dereferences it.
  if (rc == 0) rc = layer->coordref ? S_get_coordref_info(inst, srid, layer) : QO_INVALID_POINTER;
  const vyr::cli::DiscoveredColumn found{owner, table, column, type, srid};
  if (rc != 0) {
    vyr::cli::db_discovered_layer_refused(inst, rc, found);
    return false;
  }
  vyr::cli::db_discovered_layer_fill(found, inst->current_database,
                                     u"Informix Spatial Blade 2D with Elevation and Measure", layer);
  return true;
}

int32_t discover(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs, char** texts, int32_t room) {
  // The first NOT EXISTS drops a table with a second spatial column, since neither could be
  // preferred: one holding both shape and outline is not offered at all. The second drops tables
  // that already have a layer under the same owner and name.
  const Text sql =
      u" SELECT tab.owner , tab.tabname ,         col.colname , xtd.name  FROM informix.systables tab ,       "
      u"informix.syscolumns col ,       informix.sysxtdtypes xtd  WHERE tab.tabid = col.tabid  AND tab.tabtype = 'T'  "
      u"AND col.extended_id = xtd.extended_id  AND xtd.name IN " +
      Text(kSpatialTypeList) +
      u"  AND NOT EXISTS ( SELECT 1 FROM informix.systables tab2 , informix.syscolumns col2 , informix.sysxtdtypes "
      u"xtd2 WHERE tab2.tabid = col2.tabid AND col2.extended_id = xtd2.extended_id AND tab2.owner = tab.owner AND "
      u"tab2.tabname = tab.tabname AND col2.colname <> col.colname AND xtd2.name IN " +
      kSpatialTypeList + u" )  AND NOT EXISTS ( SELECT 1 FROM " + db_make_system_table_name(inst, u"layers") +
      u" ly WHERE ly.owner = tab.owner AND ly.table_name = tab.tabname ) ";
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(inst, &cursor, sql, {}, [](vyr::odbc::CliCursor*) { return 0; });
  int32_t filled = 0;
  // Passed-over rows use up no room, because only filled records count. With room for 2 and three
  // good tables, the third row is fetched but never written.
  for (; rc == 0 && filled < room; rc = cursor.fetch()) {
    VYRWCHAR owner[33] = {}, table[161] = {}, column[33] = {}, type[33] = {};
    int ind = 0;
    if (cursor.getWString(1, &ind, owner, 33) != 0 || cursor.getWString(2, &ind, table, 161) != 0 ||
        cursor.getWString(3, &ind, column, 33) != 0 || cursor.getWString(4, &ind, type, 33) != 0)
      return 0;
    // The owner keeps its case while table and column are lowered, and these forms are used from
    // here on, in the checks, the SQL and the layer record.
    const Text o = trimmed(owner), t = lowered(trimmed(table)), c = lowered(trimmed(column));
    // Must come before fill_layer, which builds SQL text from these names.
    if (db_is_adds_table_name(t) || !db_plain_name(o) || !db_plain_name(t) || !db_plain_name(c)) continue;
    QO_LAYER* layer = &layers[filled];
    // Each layer takes the caller's next reference and that reference its next text.
    if (refs && refs[filled]) {
      layer->coordref = refs[filled];
      if (texts && texts[filled]) layer->coordref->description = texts[filled];
    }
    // The index moves on only after success, so a refused table's record and reference are reused
    // for the next candidate.
    if (fill_layer(inst, o, t, c, trimmed(type), layer)) ++filled;
  }
  // A failed read offers nothing.
  return rc == 0 || rc == QO_NO_MORE_ROWS ? filled : 0;
}

}  // namespace

}  // namespace vyr::informix

// On entry count holds the room in layers, on return the number filled. Apart from a null count,
// every outcome returns 0, so a failed search looks like one that found nothing; records beyond
// the returned count may be partly written and must not be read.
extern "C" int DB_layer_discover_spatial_tables(DB_INSTANCE* inst, QO_LAYER* layers, KxCoordRef** refs, char** texts,
                                                int32_t* count) {
  if (!count) return QO_INVALID_POINTER;
  const int32_t room = *count;
  *count = 0;
  if (!inst || !layers || room <= 0) return 0;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->server_config || inst->server_config->first_layer_check_off) return 0;
  try {
    *count = vyr::informix::discover(inst, layers, refs, texts, room);
  } catch (const std::bad_alloc&) {
    *count = 0;
  }
  return 0;
}
