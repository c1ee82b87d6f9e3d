// Optimizer statistics through DBMS_STATS for a table, one of its indexes, or the family
// of tables the engine keeps beside it (adds and deletes tables, a layer's feature and
// spatial-index tables, a raster column's tables, XML columns' document and index
// tables). Flags 246 ask for all of them and pass over what is missing.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "stream/ora_raster_kind.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Declared ahead because S_update_family_table_stats calls it, while its definition follows the
// unnamed namespace.
int db_layer_gather_spix_stats(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t storage_kind);

namespace {

using Text = std::u16string;

constexpr int32_t kStatsAdds = 0x02, kStatsDeletes = 0x04, kStatsLayer = 0x10, kStatsTable = 0x20,
                  kStatsRaster = 0x40, kStatsXml = 0x80;
// The mask of the six bits above, 0x02 + 0x04 + 0x10 + 0x20 + 0x40 + 0x80 = 0xf6, which is also
// 246. The mask is tested for any bit in common, kStatsAll for equality: flags 0x30 have family
// bits but are not "all", so missing objects are still reported. A new bit must go into both.
constexpr int32_t kStatsFamily = 0xf6;
constexpr int32_t kStatsAll = 246;

bool has_family_bits(int32_t flags) { return (flags & kStatsFamily) != 0; }

// DBMS_STATS takes the names bound, as it would take them inside its literals: a quoted
// part keeps its quotes so that the package keeps its case.
int S_gather_dbms_stats(DB_INSTANCE* inst, bool index, std::u16string_view owner, std::u16string_view name) {
  OraTableName parts;
  // The owner is only the default for a name that has none, so callers may pass qualified names
  // such as those of the adds table.
  if (int rc = db_parse_table_name(name, owner, &parts)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     index ? u"BEGIN DBMS_STATS.gather_index_stats(ownname => :o, indname => :i); END;"
                           : u"BEGIN DBMS_STATS.gather_table_stats(ownname => :o, tabname => :t); END;");
  if (rc == 0) rc = c.setWString(1, 0, parts.owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, parts.table.c_str());
  // DBMS_STATS commits the current transaction, so pending work of the connection does not survive
  // as pending.
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 0;
  // The codes for a missing table and a missing index are kept apart from other failures because
  // StatsRun::tolerate() compares against them.
  switch (c.lastError().native) {
    case 942: return QO_TABLE_NOEXIST;
    case 1418: return QO_INDEX_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: return QO_DB_IO_ERROR;
  }
}

// The layer of owner.table; -20 when there is none.
int layer_of(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table, QO_LAYER** layer) {
  *layer = nullptr;
  const Text name = Text(owner) + u"." + Text(table);
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, nullptr, layer);
  // Success without a layer becomes the not-found code, so callers may use the pointer whenever
  // the result is 0.
  if (rc == 0 && !*layer) rc = QO_LAYER_NOEXIST;
  return rc;
}

bool stgeom(const QO_LAYER* l) { return l && db_storage_kind_of(l->eflags) == kStorageStGeometry; }
bool native(const QO_LAYER* l) {
  const int32_t kind = l ? db_storage_kind_of(l->eflags) : 0;
  return kind == kStorageStGeometry || kind == kStorageSdoGeometry;
}

// A name as the catalogue stores it, as SQL takes it: quoted unless it is a plain
// upper-case identifier.
Text as_identifier(const Text& stored) {
  // Index names read from the catalogue are parsed as SQL again when gathered. IDX_A1 passes as it
  // is, while idx_a1 and 1ABC get quotes; without them the first would be taken for IDX_A1.
  bool plain = !stored.empty() && stored[0] >= u'A' && stored[0] <= u'Z';
  for (char16_t c : stored)
    plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#');
  return plain ? stored : db_quote_identifier(stored);
}

// Gathers each index of one table in turn. The table name must come without an owner, because it
// is bound against the catalogue's table_name. A table without indexes gives QO_INDEX_NOEXIST,
// which callers often treat as nothing to do.
int S_analyze_table_indexes(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table) {
  QO_LAYER* layer = nullptr;
  const int lrc = layer_of(inst, owner, table, &layer);
  // For an ST_Geometry layer the statistics of the table itself are gathered and its indexes are
  // not listed.
  if (lrc == 0 && stgeom(layer)) return S_gather_dbms_stats(inst, false, owner, table);
  if (lrc != 0 && lrc != QO_LAYER_NOEXIST) return lrc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT index_name FROM all_indexes WHERE table_owner = :table_owner AND table_name = :table_name");
  // The catalogue holds names without quotes, so a quoted name would match no row.
  const Text bare_owner = db_strip_identifier_quotes(owner), bare_table = db_strip_identifier_quotes(table);
  if (rc == 0) rc = c.setWString(1, 0, bare_owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, bare_table.c_str());
  if (rc == 0) rc = c.execute();
  std::vector<Text> indexes;
  // execute() already delivers the first row, so the body reads before the loop fetches. The names
  // are all collected before any gathering starts, which keeps the cursor's work apart from the
  // commits of DBMS_STATS.
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[kTablePartUnits + 1] = {};
    int ind = 0;
    c.getWString(1, &ind, name, kTablePartUnits + 1);
    indexes.push_back(name);
  }
  // Running out of rows is the normal end of the loop; any other code is a real failure, and the
  // partial list is dropped.
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_analyze_table_indexes() Fetch Error(%d)\n", rc);
    return QO_DB_IO_ERROR;
  }
  if (indexes.empty()) return QO_INDEX_NOEXIST;
  // Stops at the first failure; indexes gathered before it keep their new statistics.
  for (const Text& index : indexes)
    if (int grc = S_gather_dbms_stats(inst, true, owner, as_identifier(index))) return grc;
  return 0;
}

int S_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index,
                   std::u16string_view owner) {
  OraCursor c;
  if (c.prepare(inst, nullptr,
                u"SELECT COUNT(*) FROM all_indexes WHERE index_name = :index_name AND table_name = :table_name AND "
                u"table_owner = :table_owner") != 0)
    return QO_INDEX_NOEXIST;
  const Text bare_index = db_strip_identifier_quotes(index), bare_table = db_strip_identifier_quotes(table),
             bare_owner = db_strip_identifier_quotes(owner);
  int rc = c.setWString(1, 0, bare_index.c_str());
  if (rc == 0) rc = c.setWString(2, 0, bare_table.c_str());
  if (rc == 0) rc = c.setWString(3, 0, bare_owner.c_str());
  if (rc == 0) rc = c.execute();
  // Starts at 0, so a query that yields no value reads as an index that does not exist.
  int32_t count = 0;
  int ind = 0;
  if (rc == 0) c.getInt(1, &ind, &count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  return count > 0 ? 0 : QO_INDEX_NOEXIST;
}

// One run over a table's family.
struct StatsRun {
  DB_INSTANCE* inst;
  OraTableName name;
  int32_t flags;
  // True once the main table needs no more work in this run. The table walk then skips its own
  // gathering and the index walk skips the listing of the table's indexes.
  bool table_done = false;
  bool all() const { return flags == kStatsAll; }
  // A missing companion object passes over with flags 246.
  int tolerate(int rc, int missing) const { return rc == missing && all() ? 0 : rc; }
  int tolerate(int rc, int missing, int missing2) const {
    return (rc == missing || rc == missing2) && all() ? 0 : rc;
  }
};

// The registration: found (1), not registered (0), or a failure.
int registration_of(const StatsRun& r, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = r.inst->common.hooks;
  // Without a hook nothing can be looked up, and the table counts as not registered.
  if (!h.registration_by_name_hook) return 0;
  *reg = DB_REGINFO{};
  const int rc = h.registration_by_name_hook(h.server_context, (r.name.owner + u"." + r.name.table).c_str(), reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  // Callers test for a result below 0, so this relies on error codes being negative: 1 and 0 are
  // answers, not codes.
  return rc == 0 ? 1 : rc;
}

bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

// Layer 12 of owner GIS gives GIS.S12.
Text spix_table_of(const QO_LAYER* l) {
  return vyr::core::wstr(l->owner) + u".S" + vyr::core::widen(std::to_string(l->layer_id));
}

// The table's raster column: 0, -226 when it has none, or the look-up's failure.
int raster_of(const StatsRun& r, QO_RASTERCOLUMN* out) {
  *out = QO_RASTERCOLUMN{};
  const Text name = r.name.owner + u"." + r.name.table;
  return DB_rastercolumn_get_info_by_name(r.inst, nullptr, name.c_str(), nullptr, nullptr, out);
}

// The name carries its owner, which suits S_gather_dbms_stats; the index walk needs it without one
// and builds its own.
Text raster_table(const QO_RASTERCOLUMN& c, RasterTable t) {
  return db_make_raster_object_name(t, c.rastercolumn_id, vyr::core::wstr(c.owner));
}

// The ids of the table's XML columns (none is no failure here).
int xml_columns_of(const StatsRun& r, std::vector<int32_t>* ids) {
  ids->clear();
  const Text name = r.name.owner + u"." + r.name.table;
  // One column pattern, "*", for one table asks for all its XML columns.
  const VYRWCHAR* all = u"*";
  const VYRWCHAR* tables[] = {name.c_str()};
  int32_t found = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  const int rc = db_xml_cache_get_columns(r.inst, nullptr, 1, &all, 1, tables, &found, &entries);
  if (rc == 0)
    for (int32_t k = 0; k < found; ++k) ids->push_back(entries[k]->column_id);
  // Only the array is released, not the entries it points to, and the ids have been copied out by
  // then. It runs after a failed look-up too, where a null pointer is harmless.
  std::free(entries);
  return rc;
}

int raster_table_stats(StatsRun& r) {
  QO_RASTERCOLUMN c;
  if (int rc = raster_of(r, &c)) return r.tolerate(rc, QO_NO_RASTER_COLUMN);
  const Text owner = vyr::core::wstr(c.owner);
  switch (db_raster_storage_kind(c)) {
    // For this kind only the data table is gathered; the default kind below has four tables of its
    // own.
    case kRasterGeoRaster: return S_gather_dbms_stats(r.inst, false, owner, raster_table(c, RasterTable::data));
    case kRasterStRaster:
      // The type keeps these tables; a missing one is no failure.
      S_gather_dbms_stats(r.inst, false, owner, raster_table(c, RasterTable::blocks));
      S_gather_dbms_stats(r.inst, false, owner, raster_table(c, RasterTable::aux));
      return 0;
    default:
      for (RasterTable t : {RasterTable::band, RasterTable::blocks, RasterTable::aux, RasterTable::raster})
        if (int rc = S_gather_dbms_stats(r.inst, false, owner, raster_table(c, t))) return rc;
      return 0;
  }
}

int raster_index_stats(StatsRun& r) {
  QO_RASTERCOLUMN c;
  if (int rc = raster_of(r, &c)) return r.tolerate(rc, QO_NO_RASTER_COLUMN);
  const Text owner = vyr::core::wstr(c.owner);
  // An empty owner gives the bare table name, as S_analyze_table_indexes compares it with the
  // catalogue's table_name, where a qualified name would never match.
  const auto bare = [&](RasterTable t) { return db_make_raster_object_name(t, c.rastercolumn_id, u""); };
  switch (db_raster_storage_kind(c)) {
    case kRasterGeoRaster: return S_analyze_table_indexes(r.inst, owner, bare(RasterTable::data));
    case kRasterStRaster:
      // As in raster_table_stats, the outcome is not passed on for this kind, so a missing table
      // or index does not end the run.
      S_analyze_table_indexes(r.inst, owner, bare(RasterTable::blocks));
      return 0;
    default:
      for (RasterTable t : {RasterTable::band, RasterTable::blocks})
        if (int rc = S_analyze_table_indexes(r.inst, owner, bare(t))) return rc;
      return 0;
  }
}

// An XML column's document or index table as the catalogue names it.
Text xml_table(Name name) {
  // Names are bound to catalogue queries, where no SQL parser folds their case. Only ASCII letters
  // change: 'a' is 97 and becomes 65, 'A'. The parameter is a copy, so the caller's name stays as
  // it was.
  for (char16_t& ch : name)
    if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  return name;
}

int xml_table_stats(StatsRun& r) {
  std::vector<int32_t> ids;
  if (int rc = xml_columns_of(r, &ids)) return rc;
  // Having no XML column is an error only when the flags ask for less than the whole family.
  if (ids.empty()) return r.all() ? 0 : QO_NOT_XML_COLUMN;
  for (int32_t id : ids) {
    const Text doc = xml_table(db_make_xml_doc_table_name(id, nullptr));
    // The document table decides the result, and its absence passes only with flags 246. The index
    // table after it is gathered without looking at the outcome.
    if (int rc = r.tolerate(S_gather_dbms_stats(r.inst, false, r.name.owner, doc), QO_TABLE_NOEXIST)) return rc;
    S_gather_dbms_stats(r.inst, false, r.name.owner, xml_table(db_make_xml_idx_table_name(id, nullptr)));
  }
  return 0;
}

int xml_index_stats(StatsRun& r) {
  std::vector<int32_t> ids;
  if (int rc = xml_columns_of(r, &ids)) return rc;
  if (ids.empty()) return r.all() ? 0 : QO_NOT_XML_COLUMN;
  for (int32_t id : ids) {
    const Text doc = xml_table(db_make_xml_doc_table_name(id, nullptr));
    if (int rc = r.tolerate(S_analyze_table_indexes(r.inst, r.name.owner, doc), QO_INDEX_NOEXIST)) return rc;
    const int rc = S_analyze_table_indexes(r.inst, r.name.owner, xml_table(db_make_xml_idx_table_name(id, nullptr)));
    // An index table without indexes passes with any flags, unlike the document table above, which
    // needs 246.
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  return 0;
}

// Gathers table statistics in a fixed order: the table, its layer, raster, XML, then adds and
// deletes. The first failure that is not tolerated ends the run, and what was gathered before it
// stays.
int S_update_family_table_stats(StatsRun& r) {
  DB_INSTANCE* inst = r.inst;
  // The table's own statistics; its indexes still follow in the index walk.
  if ((r.flags & kStatsTable) && !r.table_done) {
    if (int rc = S_gather_dbms_stats(inst, false, r.name.owner, r.name.table)) return rc;
  }
  if (r.flags & kStatsLayer) {
    QO_LAYER* layer = nullptr;
    int rc = layer_of(inst, r.name.owner, r.name.table, &layer);
    // Native storage keeps the shapes in the table itself, so only its spatial index is left to
    // do; other layers have a feature table and a spatial-index table beside the table.
    if (rc == 0 && native(layer)) {
      if ((rc = db_layer_gather_spix_stats(inst, layer, db_storage_kind_of(layer->eflags)))) return rc;
    } else if (rc == 0) {
      const Text feature = db_make_feature_table_name_for_layer(layer, true);
      if ((rc = r.tolerate(S_gather_dbms_stats(inst, false, r.name.owner, feature), QO_TABLE_NOEXIST))) return rc;
      if ((rc = S_gather_dbms_stats(inst, false, r.name.owner, spix_table_of(layer)))) return rc;
    } else if ((rc = r.tolerate(rc, QO_LAYER_NOEXIST))) {
      return rc;
    }
  }
  if (r.flags & kStatsRaster)
    if (int rc = raster_table_stats(r)) return rc;
  if (r.flags & kStatsXml)
    if (int rc = xml_table_stats(r)) return rc;
  DB_REGINFO reg{};
  const int found = registration_of(r, &reg);
  if (found < 0) return found;
  if (found && multiversioned(reg)) {
    if (r.flags & kStatsAdds) {
      const Text adds = db_make_adds_table_name(reg.registration_id, reg.owner);
      if (int rc = r.tolerate(S_gather_dbms_stats(inst, false, r.name.owner, adds), QO_TABLE_NOEXIST)) return rc;
    }
    if (r.flags & kStatsDeletes) {
      const Text deletes = db_make_deletes_table_name(reg.registration_id, reg.owner);
      if (int rc = r.tolerate(S_gather_dbms_stats(inst, false, r.name.owner, deletes), QO_TABLE_NOEXIST)) return rc;
    }
  } else if ((r.flags & (kStatsAdds | kStatsDeletes)) && !r.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  return 0;
}

// Gathers the indexes of the tables that the flags select. It may run alone, for index "ALL", or
// after the table walk, and relies on table_done to avoid gathering the main table twice.
int S_update_family_index_stats(StatsRun& r) {
  DB_INSTANCE* inst = r.inst;
  // Without family bits only the table's own indexes are meant, so registration and layer are not
  // looked up.
  if (!has_family_bits(r.flags)) return S_analyze_table_indexes(inst, r.name.owner, r.name.table);
  DB_REGINFO reg{};
  const int found = registration_of(r, &reg);
  if (found < 0) return found;
  QO_LAYER* layer = nullptr;
  int lrc = layer_of(inst, r.name.owner, r.name.table, &layer);
  if (lrc != 0 && lrc != QO_LAYER_NOEXIST) return lrc;
  if (lrc == 0 && stgeom(layer) && !r.table_done) {
    if (int rc = S_gather_dbms_stats(inst, false, r.name.owner, r.name.table)) return rc;
    r.table_done = true;
  }
  // Kept apart from table_done, which may be set for other spatial tables as well; the adds and
  // deletes tables follow the layer's storage only.
  const bool st_layer = lrc == 0 && stgeom(layer);
  if (found && multiversioned(reg)) {
    // The side tables' names may be qualified, so they are split into owner and table before the
    // catalogue look-up. For an ST_Geometry layer the side table's own statistics are gathered, as
    // for the main table.
    auto side = [&](const Text& qualified) {
      OraTableName t;
      if (int rc = db_parse_table_name(qualified, r.name.owner, &t)) return rc;
      if (st_layer) return S_gather_dbms_stats(inst, false, t.owner, t.table);
      return S_analyze_table_indexes(inst, t.owner, t.table);
    };
    if (r.flags & kStatsAdds) {
      if (int rc = r.tolerate(side(db_make_adds_table_name(reg.registration_id, reg.owner)), QO_INDEX_NOEXIST,
                              QO_TABLE_NOEXIST))
        return rc;
    }
    if (r.flags & kStatsDeletes) {
      if (int rc = r.tolerate(side(db_make_deletes_table_name(reg.registration_id, reg.owner)), QO_INDEX_NOEXIST,
                              QO_TABLE_NOEXIST))
        return rc;
    }
  } else if ((r.flags & (kStatsAdds | kStatsDeletes)) && !r.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  if (r.flags & kStatsLayer) {
    // Other layer failures have returned above, so past this test the layer pointer is set and may
    // be read.
    if (lrc == QO_LAYER_NOEXIST) {
      if (!r.all()) return QO_LAYER_NOEXIST;
    } else if (!native(layer)) {
      // The feature table's name without its owner, for the catalogue look-up: layer 12 gives F12.
      const Text feature = u"F" + vyr::core::widen(std::to_string(layer->layer_id));
      if (int rc = S_analyze_table_indexes(inst, vyr::core::wstr(layer->owner), feature)) return rc;
    }
  }
  if (r.flags & kStatsRaster)
    if (int rc = raster_index_stats(r)) return rc;
  if (r.flags & kStatsXml)
    if (int rc = xml_index_stats(r)) return rc;
  // Comes last and hands its result straight back, so a table without indexes yields
  // QO_INDEX_NOEXIST only after the companions are done.
  if ((r.flags & kStatsTable) && !r.table_done) return S_analyze_table_indexes(inst, r.name.owner, r.name.table);
  return 0;
}

// Whether the index belongs to the table the flags select.
int S_resolve_index_table(StatsRun& r, const OraTableName& index) {
  DB_INSTANCE* inst = r.inst;
  if (!has_family_bits(r.flags)) return S_index_exists(inst, r.name.table, index.table, index.owner);
  DB_REGINFO reg{};
  const int found = registration_of(r, &reg);
  if (found < 0) return found;
  const bool mv = found && multiversioned(reg);
  // The flags are compared whole, not bit by bit: a named index can belong to one table only.
  // Flags 0x02 look in the adds table, while 0x06 match no case and end in QO_INDEX_NOEXIST.
  if (mv && (r.flags == kStatsAdds || r.flags == kStatsDeletes)) {
    OraTableName side;
    const Text name = r.flags == kStatsAdds ? db_make_adds_table_name(reg.registration_id, reg.owner)
                                            : db_make_deletes_table_name(reg.registration_id, reg.owner);
    if (int rc = db_parse_table_name(name, r.name.owner, &side)) return rc;
    return S_index_exists(inst, side.table, index.table, index.owner);
  }
  if (!mv && (r.flags & (kStatsAdds | kStatsDeletes)) && !r.all()) return QO_TABLE_NOT_VERSIONED;
  if (r.flags == kStatsLayer) {
    QO_LAYER* layer = nullptr;
    if (int rc = layer_of(inst, r.name.owner, r.name.table, &layer)) return rc;
    // The feature table's name is asked for with false here and with true in the table walk, since
    // this one is matched against the catalogue's table_name.
    return S_index_exists(inst, db_make_feature_table_name_for_layer(layer, false), index.table, index.owner);
  }
  if (r.flags == kStatsTable) return S_index_exists(inst, r.name.table, index.table, index.owner);
  return QO_INDEX_NOEXIST;
}

bool spatial_type(std::u16string_view type) {
  // A type may come with its schema: MDSYS.SDO_GEOMETRY is cut after the last dot to SDO_GEOMETRY,
  // and a name without a dot is compared whole.
  const size_t dot = type.rfind(u'.');
  const std::u16string_view bare = dot == std::u16string_view::npos ? type : type.substr(dot + 1);
  return vyr::core::wequal_nocase(bare, u"SDO_GEOMETRY") || vyr::core::wequal_nocase(bare, u"ST_GEOMETRY");
}

}  // namespace

// An ST_Geometry layer's spatial-index table; nothing for SDO_GEOMETRY (Oracle keeps
// that index's statistics itself).
int db_layer_gather_spix_stats(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t storage_kind) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  if (storage_kind != kStorageStGeometry) return 0;
  Text spix;
  const int rc = db_stgeom_get_spix_table_name(inst, layer->owner, layer->table_name, &spix);
  // A layer without a spatial-index table has nothing to gather, which is no failure.
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  // The outcome is not passed on, so statistics that cannot be gathered here do not stop the rest
  // of the family.
  S_gather_dbms_stats(inst, false, vyr::core::wstr(layer->owner), spix);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The index argument chooses the work: "ALL" in any case runs the index walk alone, a name gathers
// that one index, and null or empty runs the table walk followed by the index walk when the flags
// have family bits. The unnamed argument is not used.
int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR*,
                               int32_t flags) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    StatsRun r{inst, {}, flags};
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &r.name)) return rc;
    // Both names are checked before use because the describe below puts the table into SQL text.
    if (int rc = db_ddl_name_check(r.name.owner + u"." + r.name.table)) return rc;
    const Text idx = index ? vyr::core::wstr(index) : Text();
    const bool all_indexes = vyr::core::wequal_nocase(idx, u"ALL");
    OraTableName named;
    if (!idx.empty() && !all_indexes) {
      if (int rc = db_parse_table_name(idx, r.name.owner, &named)) return rc;
      if (int rc = db_ddl_name_check(named.owner + u"." + named.table)) return rc;
    }
    OraDescribed d;
    const Text describe = u"SELECT * FROM " + r.name.owner + u"." + r.name.table;
    // Describing the table first gives its column types and makes an unreadable or missing table
    // fail before any statistics are touched.
    const int described = db_describe_sql(inst, describe.c_str(), &d);
    if (described != 0) return described;
    bool spatial = false;
    for (const Text& type : d.object_types) spatial = spatial || spatial_type(type);
    // A table with a geometry column is gathered here, ahead of the walks, and only if its own bit
    // is set. table_done is set in either case, so the walks leave the main table alone.
    if ((all_indexes || has_family_bits(flags)) && spatial) {
      if (flags & kStatsTable) {
        if (int rc = S_gather_dbms_stats(inst, false, r.name.owner, r.name.table)) return rc;
      }
      r.table_done = true;
    }
    if (all_indexes) return S_update_family_index_stats(r);
    if (!idx.empty()) {
      // With 246 the flags select every table at once, so they cannot say which one the named
      // index belongs to.
      if (flags == kStatsAll) return QO_INDEX_NOEXIST;
      // The index is gathered only after it is found on the table that the flags select; otherwise
      // the look-up's code goes back.
      if (int rc = S_resolve_index_table(r, named)) return rc;
      return S_gather_dbms_stats(inst, true, named.owner, named.table);
    }
    if (has_family_bits(flags)) {
      if (int rc = S_update_family_table_stats(r)) return rc;
      const int rc = S_update_family_index_stats(r);
      // Index statistics are an addition in this mode, so finding no index does not turn a
      // finished table walk into a failure.
      return rc == QO_INDEX_NOEXIST ? 0 : rc;
    }
    return described;
  } catch (...) {
    // No exception may pass the C interface, so whatever is thrown comes back as this one code.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
