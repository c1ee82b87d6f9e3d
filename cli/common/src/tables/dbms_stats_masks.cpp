// The side tables of a registered table walked in the mask's order, each through the
// build's statistics statement; with all tables asked for (246) a missing one is passed
// over.
#include "vyr/cli/tables/dbms_stats_masks.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::cli {

using Text = std::u16string;

namespace {

constexpr int32_t dsm_kAddsBit = 0x2, dsm_kDeletesBit = 0x4, dsm_kLayerBit = 0x10, dsm_kTableBit = 0x20,
                  dsm_kRasterBit = 0x40, dsm_kXmlBit = 0x80;
constexpr int32_t dsm_kRegMultiversioned = 8;

struct DsmSideTables {
  const DbmsStatsPolicy& P;
  DB_INSTANCE* inst;
  const VYRWCHAR* table;
  const VYRWCHAR* options;
  int32_t mask;
  DB_REGINFO reg{};
  bool registered = false;
  bool all() const { return mask == kStatsAllTablesMask; }
  bool multiversioned() const { return registered && (reg.object_flags & dsm_kRegMultiversioned); }
};

int dsm_analyze(const DsmSideTables& s, const Text& table) { return s.P.table_stats(s.inst, table.c_str(), s.options); }

int dsm_index_stats(const DsmSideTables& s, const Text& table) {
  return s.P.index_stats(s.inst, table.c_str(), s.options);
}

// Registration of the table; 1 when the caller is done (unregistered table in a
// database without the engine's tables), with *rc its answer.
int dsm_read_registration(DsmSideTables* s, bool by_table, int* rc) {
  const int found = s->P.registration(s->inst, s->table, &s->reg);
  if (found != 0 && found != QO_TABLE_NOREGISTERED) {
    *rc = found;
    return 1;
  }
  s->registered = found == 0;
  if (s->registered || s->P.has_system_tables(s->inst)) return 0;
  *rc = dsm_index_stats(*s, s->table);
  if (by_table && *rc == QO_INDEX_NOEXIST && (s->mask & dsm_kTableBit)) *rc = dsm_analyze(*s, s->table);
  return 1;
}

int dsm_read_layer(const DsmSideTables& s, QO_LAYER** layer) {
  const int rc = DB_layer_get_info_by_table_name(s.inst, nullptr, s.table, nullptr, nullptr, layer);
  if (rc == QO_LAYER_NOEXIST) *layer = nullptr;
  return rc == QO_LAYER_NOEXIST ? 0 : rc;
}

int dsm_read_xml_columns(const DsmSideTables& s, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  const VYRWCHAR* all[] = {u"*"};
  const VYRWCHAR* tables[] = {s.table};
  int32_t count = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  int rc = db_xml_cache_get_columns(s.inst, nullptr, 1, all, 1, tables, &count, &entries);
  if (rc == 0)
    for (int32_t i = 0; i < count; ++i) out->push_back(*entries[i]);
  free(entries);
  if (rc == 0 && out->empty() && !s.all()) rc = QO_NOT_XML_COLUMN;
  return rc;
}

int dsm_skip_missing(const DsmSideTables& s, int rc) { return rc == QO_TABLE_NOEXIST && s.all() ? 0 : rc; }

}  // namespace

int db_update_table_statistics_by_mask(const DbmsStatsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table,
                                       const VYRWCHAR* options, int32_t mask) {
  DsmSideTables s{P, inst, table, options, mask};
  int rc = 0;
  if (dsm_read_registration(&s, true, &rc)) return rc;
  QO_LAYER* layer = nullptr;
  if ((rc = dsm_read_layer(s, &layer))) return rc;
  if (P.cad_side_table(layer) &&
      ((mask & (dsm_kTableBit | dsm_kLayerBit)) || ((mask & (dsm_kAddsBit | dsm_kDeletesBit)) && s.multiversioned())))
    if ((rc = dsm_analyze(s, P.geometry_table(*layer)))) return rc;
  if ((mask & dsm_kTableBit) && (rc = dsm_analyze(s, table))) return rc;
  if (mask & dsm_kLayerBit) {
    if (!layer && !s.all()) return QO_LAYER_NOEXIST;
    if (P.binary_layer(layer)) {
      if ((rc = dsm_skip_missing(s, dsm_analyze(s, P.feature_table(*layer))))) return rc;
      if ((rc = dsm_skip_missing(s, dsm_analyze(s, P.spix_table(*layer))))) return rc;
    }
  }
  if (mask & dsm_kRasterBit) {
    QO_RASTERCOLUMN raster{};
    rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, &raster);
    if (rc == 0) {
      const int32_t id = raster.rastercolumn_id;
      const bool own = P.raster_own_storage(raster);
      if (!own && (rc = dsm_analyze(s, P.band_table(inst, id)))) return rc;
      if ((rc = dsm_analyze(s, P.blocks_table(inst, id)))) return rc;
      if ((rc = dsm_analyze(s, P.aux_table(inst, id)))) return rc;
      if (!own && (rc = dsm_analyze(s, P.raster_table(inst, id)))) return rc;
    } else if (!(rc == QO_NO_RASTER_COLUMN && s.all())) {
      return rc;
    }
  }
  if (mask & dsm_kXmlBit) {
    std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
    if ((rc = dsm_read_xml_columns(s, &columns))) return rc;
    for (const XMLCOLUMN_CACHE_ENTRY& c : columns) {
      if ((rc = dsm_skip_missing(s, dsm_analyze(s, P.xml_doc_table(c))))) return rc;
      rc = dsm_analyze(s, P.xml_idx_table(c));
      if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    }
  }
  if (s.multiversioned()) {
    if ((mask & dsm_kAddsBit) && (rc = dsm_skip_missing(s, dsm_analyze(s, P.adds_table(inst, s.reg))))) return rc;
    if ((mask & dsm_kDeletesBit) && (rc = dsm_skip_missing(s, dsm_analyze(s, P.deletes_table(inst, s.reg))))) return rc;
  } else if ((mask & (dsm_kAddsBit | dsm_kDeletesBit)) && !s.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  return 0;
}

int db_update_index_statistics_by_mask(const DbmsStatsPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* table,
                                       const VYRWCHAR* options, int32_t mask) {
  if (mask <= 0 || (mask & kStatsAllTablesMask) == 0) return P.index_stats(inst, table, options);
  DsmSideTables s{P, inst, table, options, mask};
  int rc = 0;
  if (dsm_read_registration(&s, false, &rc)) return rc;
  auto skipped = [&](int r) { return (r == QO_INDEX_NOEXIST || r == QO_TABLE_NOEXIST) && s.all() ? 0 : r; };
  if (s.multiversioned()) {
    if ((mask & dsm_kAddsBit) && (rc = skipped(dsm_index_stats(s, P.adds_table(inst, s.reg))))) return rc;
    if ((mask & dsm_kDeletesBit) && (rc = skipped(dsm_index_stats(s, P.deletes_table(inst, s.reg))))) return rc;
  } else if ((mask & (dsm_kAddsBit | dsm_kDeletesBit)) && !s.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  if (mask & dsm_kLayerBit) {
    QO_LAYER* layer = nullptr;
    if ((rc = dsm_read_layer(s, &layer))) return rc;
    if (!layer && !s.all()) return QO_LAYER_NOEXIST;
    if (P.cad_side_table(layer)) {
      if ((rc = dsm_index_stats(s, P.geometry_table(*layer)))) return rc;
    } else if (P.binary_layer(layer)) {
      if ((rc = dsm_index_stats(s, P.feature_table(*layer)))) return rc;
      if ((rc = dsm_index_stats(s, P.spix_table(*layer)))) return rc;
    }
  }
  if (mask & dsm_kRasterBit) {
    QO_RASTERCOLUMN raster{};
    rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, &raster);
    if (rc == 0) {
      const int32_t id = raster.rastercolumn_id;
      if (!P.raster_own_storage(raster) && (rc = dsm_index_stats(s, P.band_table(inst, id)))) return rc;
      if ((rc = dsm_index_stats(s, P.blocks_table(inst, id)))) return rc;
    } else if (rc == QO_NO_RASTER_COLUMN && s.all()) {
      rc = 0;
    } else {
      return rc;
    }
  }
  if (mask & dsm_kXmlBit) {
    std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
    if ((rc = dsm_read_xml_columns(s, &columns))) return rc;
    for (const XMLCOLUMN_CACHE_ENTRY& c : columns) {
      rc = dsm_index_stats(s, P.xml_doc_table(c));
      if (rc == QO_INDEX_NOEXIST && s.all()) rc = 0;
      if (rc) return rc;
      rc = dsm_index_stats(s, P.xml_idx_table(c));
      if (rc == QO_INDEX_NOEXIST) rc = 0;
      if (rc) return rc;
    }
  }
  if (mask & dsm_kTableBit) rc = dsm_index_stats(s, table);
  return rc;
}

}  // namespace vyr::cli
