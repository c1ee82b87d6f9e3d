// Optimizer statistics through DBMS_STATS for a table, one of its indexes, or the family
// of tables the engine keeps beside it (adds and deletes tables, a layer's feature and
// spatial-index tables). Flags 246 ask for all of them and pass over what is missing.
// Raster and XML columns are not stored by this back-end yet: a table has none.
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

int db_layer_gather_spix_stats(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t storage_kind);

namespace {

using Text = std::u16string;

constexpr int32_t kStatsAdds = 0x02, kStatsDeletes = 0x04, kStatsLayer = 0x10, kStatsTable = 0x20,
                  kStatsRaster = 0x40, kStatsXml = 0x80;
constexpr int32_t kStatsFamily = 0xf6;
constexpr int32_t kStatsAll = 246;

bool has_family_bits(int32_t flags) { return (flags & kStatsFamily) != 0; }

// A part as a DBMS_STATS argument: its SQL form inside a literal.
Text literal(std::u16string_view part) { return u"'" + db_escape_quotes(part) + u"'"; }

int S_gather_dbms_stats(DB_INSTANCE* inst, bool index, std::u16string_view owner, std::u16string_view name) {
  OraTableName parts;
  if (int rc = db_parse_table_name(name, owner, &parts)) return rc;
  const Text sql = Text(index ? u"BEGIN DBMS_STATS.gather_index_stats (" : u"BEGIN DBMS_STATS.gather_table_stats (") +
                   literal(parts.owner) + u"," + literal(parts.table) + u"); END;";
  switch (db_execute_immediate(inst, sql.c_str(), 0, kExecPlain)) {
    case 0: return 0;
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
  bool plain = !stored.empty() && stored[0] >= u'A' && stored[0] <= u'Z';
  for (char16_t c : stored)
    plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#');
  return plain ? stored : db_quote_identifier(stored);
}

int S_analyze_table_indexes(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table) {
  QO_LAYER* layer = nullptr;
  const int lrc = layer_of(inst, owner, table, &layer);
  if (lrc == 0 && stgeom(layer)) return S_gather_dbms_stats(inst, false, owner, table);
  if (lrc != 0 && lrc != QO_LAYER_NOEXIST) return lrc;
  OraCursor c;
  const Text sql = u"SELECT index_name FROM all_indexes WHERE table_owner = " +
                   literal(db_strip_identifier_quotes(owner)) + u" AND table_name = " +
                   literal(db_strip_identifier_quotes(table));
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  std::vector<Text> indexes;
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[kTablePartUnits + 1] = {};
    int ind = 0;
    c.getWString(1, &ind, name, kTablePartUnits + 1);
    indexes.push_back(name);
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_analyze_table_indexes() Fetch Error(%d)\n", rc);
    return QO_DB_IO_ERROR;
  }
  if (indexes.empty()) return QO_INDEX_NOEXIST;
  for (const Text& index : indexes)
    if (int grc = S_gather_dbms_stats(inst, true, owner, as_identifier(index))) return grc;
  return 0;
}

int S_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index,
                   std::u16string_view owner) {
  OraCursor c;
  const Text sql = u"SELECT COUNT(*) FROM all_indexes WHERE index_name = " +
                   literal(db_strip_identifier_quotes(index)) + u" AND table_name = " +
                   literal(db_strip_identifier_quotes(table)) + u" AND table_owner = " +
                   literal(db_strip_identifier_quotes(owner));
  if (c.prepare(inst, nullptr, sql) != 0) return QO_INDEX_NOEXIST;
  int rc = c.execute();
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
  if (!h.registration_by_name_hook) return 0;
  *reg = DB_REGINFO{};
  const int rc = h.registration_by_name_hook(h.server_context, (r.name.owner + u"." + r.name.table).c_str(), reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  return rc == 0 ? 1 : rc;
}

bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

Text spix_table_of(const QO_LAYER* l) {
  return vyr::core::wstr(l->owner) + u".S" + vyr::core::widen(std::to_string(l->layer_id));
}

int S_update_family_table_stats(StatsRun& r) {
  DB_INSTANCE* inst = r.inst;
  // The table's own statistics; its indexes still follow in the index walk.
  if ((r.flags & kStatsTable) && !r.table_done) {
    if (int rc = S_gather_dbms_stats(inst, false, r.name.owner, r.name.table)) return rc;
  }
  if (r.flags & kStatsLayer) {
    QO_LAYER* layer = nullptr;
    int rc = layer_of(inst, r.name.owner, r.name.table, &layer);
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
  if ((r.flags & kStatsRaster) && !r.all()) return QO_NO_RASTER_COLUMN;
  if ((r.flags & kStatsXml) && !r.all()) return QO_NOT_XML_COLUMN;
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

int S_update_family_index_stats(StatsRun& r) {
  DB_INSTANCE* inst = r.inst;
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
  const bool st_layer = lrc == 0 && stgeom(layer);
  if (found && multiversioned(reg)) {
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
    if (lrc == QO_LAYER_NOEXIST) {
      if (!r.all()) return QO_LAYER_NOEXIST;
    } else if (!native(layer)) {
      const Text feature = u"F" + vyr::core::widen(std::to_string(layer->layer_id));
      if (int rc = S_analyze_table_indexes(inst, vyr::core::wstr(layer->owner), feature)) return rc;
    }
  }
  if ((r.flags & kStatsRaster) && !r.all()) return QO_NO_RASTER_COLUMN;
  if ((r.flags & kStatsXml) && !r.all()) return QO_NOT_XML_COLUMN;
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
    return S_index_exists(inst, db_make_feature_table_name_for_layer(layer, false), index.table, index.owner);
  }
  if (r.flags == kStatsTable) return S_index_exists(inst, r.name.table, index.table, index.owner);
  return QO_INDEX_NOEXIST;
}

bool spatial_type(std::u16string_view type) {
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
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  S_gather_dbms_stats(inst, false, vyr::core::wstr(layer->owner), spix);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR*,
                               int32_t flags) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    StatsRun r{inst, {}, flags};
    if (int rc = db_parse_table_name(table, db_connected_user(inst), &r.name)) return rc;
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
    const int described = db_describe_sql(inst, describe.c_str(), &d);
    if (described != 0) return described;
    bool spatial = false;
    for (const Text& type : d.object_types) spatial = spatial || spatial_type(type);
    if ((all_indexes || has_family_bits(flags)) && spatial) {
      if (flags & kStatsTable) {
        if (int rc = S_gather_dbms_stats(inst, false, r.name.owner, r.name.table)) return rc;
      }
      r.table_done = true;
    }
    if (all_indexes) return S_update_family_index_stats(r);
    if (!idx.empty()) {
      if (flags == kStatsAll) return QO_INDEX_NOEXIST;
      if (int rc = S_resolve_index_table(r, named)) return rc;
      return S_gather_dbms_stats(inst, true, named.owner, named.table);
    }
    if (has_family_bits(flags)) {
      if (int rc = S_update_family_table_stats(r)) return rc;
      const int rc = S_update_family_index_stats(r);
      return rc == QO_INDEX_NOEXIST ? 0 : rc;
    }
    return described;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
