// Rebuilding the DBMS indexes of a registered table and of the tables the engine keeps
// beside it, each group chosen by a flag. Plain indexes are rebuilt with fresh
// statistics and no redo; a text index is optimised, the spatial and XML domain indexes
// rebuilt, other cartridges' indexes left alone.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kRebuildRaster = 0x01, kRebuildLayer = 0x02, kRebuildVersions = 0x04, kRebuildXml = 0x08,
                  kRebuildTable = 0x10;
constexpr int32_t kRebuildRowIdIndex = 0x1;  // registration flag: the unique row-id index

// A catalogue name as DDL takes it: plain, or quoted when it is not a plain name.
Text ddl_name(const Text& name) { return db_ddl_name_check(name) == 0 ? name : db_quote_identifier(name); }

// One rebuild statement; its Oracle code becomes the product code of the extended error.
int rebuild_statement(DB_INSTANCE* inst, const Text& sql, const char* what) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Error (%d)\n SQL \"%U\"\n", what, int(ora), sql.c_str());
    inst->common.xerr.code = ora;
    return QO_FAILURE;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s: SQL \"%U\"\n", what, sql.c_str());
  return 0;
}

// A text index is optimised with its name bound, never written into the block.
int optimize_text_index(DB_INSTANCE* inst, const Text& index) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"BEGIN CTX_DDL.OPTIMIZE_INDEX(:index_name,'FAST'); END;");
  if (rc == 0) rc = c.setWString(1, 0, index.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_rebuild_index_table Error (%d)\n SQL \"%U\"\n",
                   int(c.lastError().native), index.c_str());
  inst->common.xerr.code = int32_t(c.lastError().native);
  return QO_FAILURE;
}

// Every index of one table.
int S_rebuild_index_table(DB_INSTANCE* inst, const Text& owner_in, const Text& table) {
  const Text owner = db_strip_identifier_quotes(owner_in);
  struct Row {
    Text name, type, ityp_owner, ityp_name;
  };
  std::vector<Row> rows;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT index_name, index_type, ityp_owner, ityp_name FROM ALL_INDEXES WHERE owner = :owner "
                       u"AND table_name = :table_name");
    if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
    const Text bare = db_strip_identifier_quotes(table);
    if (rc == 0) rc = c.setWString(2, 0, bare.c_str());
    if (rc == 0) rc = c.execute();
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR v[4][61] = {};
      int ind[4] = {};
      for (int i = 0; i < 4 && rc == 0; ++i) rc = c.getWString(i + 1, &ind[i], v[i], 61);
      if (rc != 0) break;
      rows.push_back({Text(v[0]), Text(v[1]), ind[2] ? Text() : Text(v[2]), ind[3] ? Text() : Text(v[3])});
    }
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_rebuild_index_table::OCI Exec/Fetch error (%d).\n",
                       int(c.lastError().native));
      return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
    }
  }
  const Text qualified_owner = ddl_name(owner);
  for (const Row& r : rows) {
    const Text index = qualified_owner + u"." + ddl_name(r.name);
    int rc = 0;
    if ((r.type == u"DOMAIN" || r.type == u"FUNCTION-BASED DOMAIN") && !r.ityp_owner.empty() &&
        !r.ityp_name.empty()) {
      if (r.ityp_name == u"CONTEXT" && r.ityp_owner == u"CTXSYS") {
        rc = optimize_text_index(inst, r.name);
      } else if ((r.ityp_name == u"SPATIAL_INDEX" && r.ityp_owner == u"MDSYS") ||
                 (r.ityp_name == u"XMLINDEX" && r.ityp_owner == u"XDB") ||
                 (r.ityp_name == u"ST_SPATIAL_INDEX" && r.ityp_owner == inst->admin_schema)) {
        rc = rebuild_statement(inst, u"ALTER INDEX " + index + u" REBUILD", "S_rebuild_index_table");
      }
    } else {
      rc = rebuild_statement(inst, u"ALTER INDEX " + index + u" REBUILD COMPUTE STATISTICS NOLOGGING",
                             "S_rebuild_index_table");
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int rebuild_named(DB_INSTANCE* inst, const Text& index) {
  return rebuild_statement(inst, u"ALTER INDEX " + index + u" REBUILD COMPUTE STATISTICS NOLOGGING",
                           "S_rebuild_index_table");
}

Text rowid_index_name(const DB_REGINFO& reg) {
  return Text(reg.owner) + u".R" + vyr::core::widen(std::to_string(reg.registration_id)) + u"_VYR_ROWID_UK";
}

Text numbered(const char16_t* letter, int64_t id) { return Text(letter) + vyr::core::widen(std::to_string(id)); }

int S_rebuild_layer_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t flags) {
  const Text qualified = Text(reg.owner) + u"." + Text(reg.table_name);
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, reg.owner, &layer))
    return rc;
  const Text owner(layer->owner);
  if (!(flags & kRebuildTable)) {
    const int32_t kind = db_storage_kind_of(layer->eflags);
    if (kind == kStorageStGeometry || kind == kStorageSdoGeometry) {
      Name index;
      const int32_t rc = db_get_domain_index_name(inst, owner, layer->table_name, layer->spatial_column, &index);
      if (rc != 0) {
        inst->common.xerr.code = rc;
        return QO_FAILURE;
      }
      if (int r = rebuild_statement(inst, u"ALTER INDEX " + owner + u"." + ddl_name(index) + u" REBUILD",
                                    "S_rebuild_index_table"))
        return r;
    } else if (int r = rebuild_named(inst, owner + u"." + numbered(u"A", layer->layer_id) + u"_IX1")) {
      return r;
    }
  }
  for (const char16_t* t : {u"F", u"S"})
    if (int rc = S_rebuild_index_table(inst, owner, numbered(t, layer->layer_id))) return rc;
  return 0;
}

// Every index of the raster column's raster, band, auxiliary and block tables.
int S_rebuild_raster_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text qualified = Text(reg.owner) + u"." + Text(reg.table_name);
  QO_RASTERCOLUMN raster{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified.c_str(), nullptr, nullptr, &raster))
    return rc;
  for (RasterTable t : {RasterTable::raster, RasterTable::band, RasterTable::aux, RasterTable::blocks})
    if (int rc = S_rebuild_index_table(inst, reg.owner, db_make_raster_object_name(t, raster.rastercolumn_id, u"")))
      return rc;
  return 0;
}

int S_rebuild_version_indexes(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t flags) {
  if (!(flags & kRebuildTable))
    if (int rc = rebuild_named(inst, rowid_index_name(reg))) return rc;
  for (const char16_t* t : {u"A", u"D"})
    if (int rc = S_rebuild_index_table(inst, reg.owner, numbered(t, reg.registration_id))) return rc;
  return 0;
}

int S_rebuild_index_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t flags) {
  std::vector<int32_t> ids;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT column_id FROM " + inst->admin_schema +
                           u".VYR_XML_COLUMNS WHERE registration_id = :id");
    if (rc == 0) rc = c.setInt(1, 0, int32_t(reg.registration_id));
    if (rc == 0) rc = c.execute();
    rc = vyr::common::db_fetch_ids_checked(c, rc, &ids, false);
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_rebuild_index_xml_columns::OCI Exec/Fetch error (%d).\n",
                       int(c.lastError().native));
      return rc == QO_OUT_OF_MEMORY ? rc : QO_DB_IO_ERROR;
    }
  }
  const Text owner(reg.owner);
  for (int32_t id : ids) {
    if (!(flags & kRebuildTable))
      if (int rc = rebuild_named(inst, owner + u"." + numbered(u"VYR_XMLID_IX", id))) return rc;
    for (const char16_t* t : {u"VYR_XML_DOC", u"VYR_XML_IDX"})
      if (int rc = S_rebuild_index_table(inst, owner, numbered(t, id))) return rc;
  }
  return 0;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t flags, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    DB_REGINFO reg = *registration;
    for (const Text& n : {Text(reg.owner), Text(reg.table_name)})
      if (!n.empty())
        if (int rc = db_ddl_name_check(n)) return rc;
    if (flags & kRebuildTable) {
      Text owner(reg.owner), name(reg.table_name);
      if (owner.empty() && name.empty()) {
        OraTableName parts;
        if (int rc = db_parse_table_name(table ? table : u"", inst->current_user, &parts)) return rc;
        owner = parts.owner, name = parts.table;
      }
      if (int rc = S_rebuild_index_table(inst, owner, name)) return rc;
    } else if (reg.object_flags & kRebuildRowIdIndex) {
      if (int rc = rebuild_named(inst, rowid_index_name(reg))) return rc;
    }
    if (flags & kRebuildRaster)
      if (int rc = S_rebuild_raster_indexes(inst, reg)) return rc;
    if (flags & kRebuildLayer)
      if (int rc = S_rebuild_layer_indexes(inst, reg, flags)) return rc;
    if (flags & kRebuildVersions)
      if (int rc = S_rebuild_version_indexes(inst, reg, flags)) return rc;
    if (flags & kRebuildXml)
      if (int rc = S_rebuild_index_xml_columns(inst, reg, flags)) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
