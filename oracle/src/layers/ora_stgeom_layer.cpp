// ST_Geometry layers on Oracle: the type's release, and what a column's ST_Geometry
// index tells about its layer.
#include "layers/ora_stgeom_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "layers/ora_layer_read.h"
#include "layers/ora_stgeom_extent.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "stream/ora_type_map.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"
#include <vyr/backend_api.h>

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

constexpr const char kReleaseWord[] = "C_Type_Release";
// Taking 1 off drops the array's closing zero: 15 bytes, 14 letters. The parser adds this to the
// word's address to land on the character right after it.
constexpr size_t kReleaseWordLen = sizeof kReleaseWord - 1;
// The release line is read into 128 bytes, the definition into 1,024.
constexpr size_t kTypeTextBytes = 128;
// Bounds both the local buffer that the definition is read into and the copy into the reference's
// own description, so a caller's description buffer has to be at least this large.
constexpr size_t kRefDefinitionBytes = 1024;
// A reference taken from the column's index with object flags: the layer's 64-bit
// coordinates, and the layer-mask bit that then no longer holds.
constexpr int32_t kExternalHighPrecision = 0x80;
constexpr int32_t kExternalMaskCleared = 0x4;

int32_t oracle_code(const DB_INSTANCE* inst) { return inst->common.xerr.dbms_code; }

// The statement's failure as the extended error: -51 with the Oracle code and, as second
// text, what the statement layer said (the missing row's "no data" included).
void set_read_error(DB_INSTANCE* inst, int32_t code, const VYRWCHAR* message) {
  // The text is copied before the clear because callers pass the instance's own extended-error
  // message, and clearing that record first could wipe what is about to be stored. A null message
  // becomes an empty text.
  const std::u16string text = message ? message : u"";
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  inst->common.xerr.dbms_code = code;
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, text);
}

}  // namespace

// For "C_Type_Release: 1007" the colon is skipped as the one free character, then the blank, and
// the digits give 1007. The output is written only on success, so a failed parse leaves the
// caller's value alone.
int db_stgeom_parse_release(const char* text, uint16_t* release) {
  if (!text || !release) return QO_INVALID_POINTER;
  const char* word = std::strstr(text, kReleaseWord);
  if (!word) return QO_DB_IO_ERROR;
  const char* p = word + kReleaseWordLen;
  // The one character after the word goes whatever it is; a line that ends there has none.
  if (*p) ++p;
  while (*p == ' ') ++p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + uint32_t(*p - '0');
    // Tested after each digit, so the value never exceeds 655359 before the test and cannot wrap
    // its 32 bits. "65535" passes, while "65536" is refused at its fifth digit.
    if (value > 0xFFFF) return QO_DB_IO_ERROR;
  }
  *release = uint16_t(value);
  return 0;
}

// Finds the type's release line in the dictionary, lets db_stgeom_parse_release take the number
// out of it, and caches owner, release and flag on the instance. A failed prepare or bind returns
// before any of these fields is touched.
int db_stgeom_get_release(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select text from ALL_TYPE_VERSIONS where owner = 'VYR' and type_name = upper(:type_name) and "
                     u"text like '%C_Type_Release%'");
  if (rc != 0) return QO_DB_IO_ERROR;
  if ((rc = c.setWString(1, 0, u"ST_GEOMETRY")) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error bind/define (%d)\nMsg: %U\n", oracle_code(inst),
                     inst->common.xerr.message);
    return QO_DB_IO_ERROR;
  }
  rc = c.execute();
  char text[kTypeTextBytes] = {};
  int ind = 0;
  if (rc == 0) rc = c.getString(1, &ind, text, sizeof text);
  // Set before the result is judged, so it says that the lookup was run, not that a type was
  // found.
  inst->st_release_read = 1;
  // No row, a null text and a failed read all end as a missing type with the owner emptied. Only a
  // real failure is logged, since having no row is the ordinary answer where the type is not
  // installed.
  if (rc != 0 || ind == kCursorNull) {
    if (rc != QO_NO_MORE_ROWS && rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_release OCI Execute error (%d).\n",
                       oracle_code(inst));
    inst->st_owner.clear();
    return QO_TYPE_MISSING;
  }
  // The owner is set before the text is parsed. When the parse fails the type still counts as
  // present, and the release and its flag keep their earlier values.
  inst->st_owner = u"VYR";
  uint16_t release = 0;
  if ((rc = db_stgeom_parse_release(text, &release)) != 0) return rc;
  inst->st_release = release;
  // The flag is changed in both directions, so reading again after an upgrade clears it: 1006 sets
  // it, 1007 removes it.
  if (release < 1007) inst->st_flags |= kStgeomOldRelease;
  else inst->st_flags &= ~kStgeomOldRelease;
  return 0;
}

int db_stgeom_get_index_grid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid) {
  if (!inst || !layer || !srid) return QO_INVALID_POINTER;
  const std::u16string st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;  // no type, no index table: nothing is sent
  OraCursor c;
  // The table alias is required: Oracle resolves attributes of an object column, such as
  // a.grid.grid1, only through an alias. The owner is part of the statement's text because a
  // schema name cannot be bound.
  int rc = c.prepare(inst, nullptr,
                     u"select a.grid.grid1, a.grid.grid2, a.grid.grid3, a.srid from " + st +
                         u".st_geometry_index a where a.owner = :owner and a.table_name = :table_name");
  if (rc != 0) return QO_DB_IO_ERROR;
  if ((rc = c.setWString(1, 0, layer->owner)) == 0) rc = c.setWString(2, 0, layer->table_name);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_sp_ref() OCI bind error (%d).\n",
                     oracle_code(inst));
    return QO_DB_IO_ERROR;
  }
  if (c.execute() != 0) return QO_INDEX_NOEXIST;
  // Everything is read into locals first, and the layer and the srid are written only after the
  // last column has arrived, so a failure halfway leaves the caller's record as it was.
  double grid[3] = {};
  int32_t index_srid = 0;
  int ind = 0;
  for (int i = 0; i < 3 && rc == 0; ++i) {
    rc = c.getDouble(i + 1, &ind, &grid[i]);
    if (ind == kCursorNull) grid[i] = 0;
  }
  if (rc == 0) rc = c.getInt(4, &ind, &index_srid);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_sp_ref() OCI bind error (%d).\n",
                     oracle_code(inst));
    return QO_DB_IO_ERROR;
  }
  // The indicator now belongs to the srid, the last column read. The grid columns' nulls were
  // handled inside the loop, before the next read replaced it.
  if (ind == kCursorNull) index_srid = 0;
  layer->gsize1 = grid[0];
  layer->gsize2 = grid[1];
  layer->gsize3 = grid[2];
  *srid = index_srid;
  return 0;
}

int db_stgeom_read_spref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (!inst || !ref || !ref->description) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,"
                     u"max_y,min_z,max_z,min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,"
                     u"description,cs_id FROM " +
                         db_stgeom_type_owner(inst) + u".st_spatial_references WHERE srid = :srid_in");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc != 0) {
    // A missing row arrives as the cursor's own end-of-rows code, so Oracle's number and text for
    // it are supplied here. Other failures pass on what the instance's error record already holds.
    if (rc == QO_NO_MORE_ROWS) set_read_error(inst, 1403, u"ORA-01403: no data found");
    else set_read_error(inst, oracle_code(inst), inst->common.xerr.message);
    return QO_DB_IO_ERROR;
  }
  // x, y, xy units, z, z units, m, m units: columns 2 to 8.
  double v[7] = {};
  int ind = 0;
  // The offset of 2 skips sr_name: v[0] is x_offset from column 2 and v[6] is m_scale from column
  // 8. A change to the select list must keep these positions, and column 21 for the definition.
  for (int i = 0; i < 7 && rc == 0; ++i) {
    rc = c.getDouble(i + 2, &ind, &v[i]);
    if (ind == kCursorNull) v[i] = 0;
  }
  char definition[kRefDefinitionBytes] = {};
  if (rc == 0) rc = c.getString(21, &ind, definition, sizeof definition);
  if (rc != 0) {
    set_read_error(inst, oracle_code(inst), inst->common.xerr.message);
    return QO_DB_IO_ERROR;
  }
  if (ind == kCursorNull) definition[0] = 0;
  // Through the shape library, so the rounding values follow the units; a row it refuses
  // (units below 1) leaves the reference as it was.
  if ((rc = KxCoordRefSetOriginsUnits(ref, v[0], v[1], v[2], v[3], v[4], v[5], v[6])) != 0) return rc;
  ref->xy_cluster_tol = ref->z_cluster_tol = ref->m_cluster_tol = 0.0;
  ref->object_flags = 1;
  std::snprintf(ref->description, kRefDefinitionBytes, "%s", definition[0] ? definition : "UNKNOWN");
  return 0;
}

int db_stgeom_get_sp_ref(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid) {
  if (!inst || !layer || !srid) return QO_INVALID_POINTER;
  KxCoordRef* ref = layer->coordref;
  // The definition goes into the reference's own text buffer, which the layer record owns.
  if (!ref || !ref->description) return QO_INVALID_POINTER;
  // The order matters because the index row supplies the srid that the second read looks up. If
  // that second read fails, the layer's grid sizes and the srid have already been replaced.
  int rc = db_stgeom_get_index_grid(inst, layer, srid);
  if (rc != 0) return rc;
  return db_stgeom_read_spref(inst, *srid, ref);
}

// Works in stages: probe the column, look for a spatial index, take grid sizes and reference from
// it, then read the extent. The stages write into the layer as they go, so a late failure leaves
// the earlier results in place.
int db_stgeom_get_external_layer_info(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  const std::u16string owner = vyr::core::wstr(layer->owner), table = vyr::core::wstr(layer->table_name),
                       column = vyr::core::wstr(layer->spatial_column);
  // The three names are joined into the probe's text as identifiers, which cannot be bound, so
  // they must pass the name check before any statement is built.
  for (const std::u16string* part : {&owner, &table, &column})
    if (int rc = db_ddl_name_check(*part)) return rc;
  {
    // A column without the type's point count is no ST_Geometry column: nothing to take.
    OraCursor probe;
    if (probe.prepare(inst, nullptr, u"SELECT a." + column + u".numpts FROM " + owner + u"." + table +
                                         u" a WHERE rownum = 1") != 0)
      return QO_DB_IO_ERROR;
    // 904 is Oracle's "invalid identifier", here the sign that the column has no numpts attribute.
    // Other outcomes, an empty table among them, do not show that and let the work go on.
    if (probe.execute() != 0 && probe.lastError().native == 904) return 0;
  }
  bool indexed = false;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT index_name FROM ALL_INDEXES WHERE owner = :owner AND table_name = :table_name AND "
                       u"ityp_name = 'ST_SPATIAL_INDEX'");
    if (rc != 0) return QO_DB_IO_ERROR;
    if ((rc = c.setWString(1, 0, layer->owner)) == 0) rc = c.setWString(2, 0, layer->table_name);
    if (rc == 0) rc = c.execute();
    // A failed lookup is logged and then treated like a table without an index, so the layer still
    // gets its extent.
    indexed = rc == 0;
    if (rc != 0 && rc != QO_NO_MORE_ROWS)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_stgeom_get_external_layer_info OCI Execute error (%d).\n",
                       c.lastError().native);
  }
  if (indexed) {
    // The index is read into a copy because db_stgeom_get_index_grid overwrites all three grid
    // sizes, and the caller's own must survive. The copy shares the layer's pointers, which is
    // harmless here since that function writes only the grid sizes.
    QO_LAYER grid = *layer;
    int32_t index_srid = 0;
    if (db_stgeom_get_index_grid(inst, &grid, &index_srid) != 0) {
      grid.gsize1 = grid.gsize2 = grid.gsize3 = 0;
      index_srid = 0;
    }
    // Grid sizes the caller gave stay.
    if (grid.gsize1 != 0 && layer->gsize1 == 0) {
      // The first grid size decides for all three, so sizes from the caller and from the index are
      // not mixed.
      layer->gsize1 = grid.gsize1;
      layer->gsize2 = grid.gsize2;
      layer->gsize3 = grid.gsize3;
    }
    // The index's system as the engine's reference of that authority srid.
    int32_t srid = 0;
    if (index_srid > 0) {
      OraCursor c;
      int rc = c.prepare(inst, nullptr,
                         u"SELECT srid FROM " + inst->admin_schema +
                             u".spatial_references WHERE auth_name = 'ST_GEOMETRY' AND auth_srid = :auth_srid");
      if (rc == 0) rc = c.setInt(1, 0, index_srid);
      if (rc == 0) rc = c.execute();
      int ind = 0;
      if (rc == 0) rc = c.getInt(1, &ind, &srid);
      // Zero means that no engine reference stands for the index's srid; the block after this is
      // then skipped and the layer keeps the reference it came with.
      if (rc != 0 || ind == kCursorNull) srid = 0;
      if (rc != 0 && rc != QO_NO_MORE_ROWS)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_stgeom_get_external_layer_properties OCI Execute error (%d).\n", c.lastError().native);
    }
    if (srid != 0 && layer->coordref && srid != layer->coordref->srid) {
      DB_SREFINFO record{};
      int rc = DB_spatial_ref_get_info(inst, srid, &record);
      if (rc == 0 && record.coordref) rc = db_layer_copy_coordref(record.coordref, layer->coordref);
      // The flags have to be taken before the record's reference is freed just below; they are
      // needed after that.
      const int32_t flags = record.coordref ? record.coordref->object_flags : 0;
      if (record.coordref) {
        // The description is freed on its own and its pointer cleared before the reference itself
        // goes. This runs before the result is tested, so a failed copy releases the record as
        // well.
        std::free(record.coordref->description);
        record.coordref->description = nullptr;
        KxCoordRefFree(record.coordref);
      }
      if (rc != 0) return rc;
      if (flags != 0) {
        layer->eflags |= kExternalHighPrecision;
        layer->layer_mask &= ~kExternalMaskCleared;
      }
    }
  }
  // The extent of the column's values.
  double envelope[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
  // Lows come first, then highs, as in the envelope: z sits at positions 0 and 2, m at 1 and 3.
  // The layer's present values are the starting contents.
  double zm[4] = {layer->minz, layer->minm, layer->maxz, layer->maxm};
  const int rc = db_stgeom_get_spatial_extent(inst, layer->owner, layer->table_name, layer->spatial_column, envelope, zm);
  if (rc != 0) return indexed ? rc : 0;
  layer->minx = envelope[0], layer->miny = envelope[1], layer->maxx = envelope[2], layer->maxy = envelope[3];
  layer->minz = zm[0], layer->maxz = zm[2];
  return 0;
}

}  // namespace vyr::ora
