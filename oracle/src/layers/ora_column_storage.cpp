// A spatial column as the DBMS describes it: its storage kind, and the shape types,
// srid and dimensions of an SDO_GEOMETRY column from a sample value or its metadata.
#include "layers/ora_column_storage.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_stgeom_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "sdo/ora_sdo_geometry.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_identifiers.h"
#include "statement/ora_vya.h"
#include "stream/ora_stgeom_read.h"
#include "vyr/common/layer_cache.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Shape types are separate bits, though each sample below sets at most one of them.
constexpr int32_t kColumnShapePoints = 1, kColumnShapeLines = 2, kColumnShapeAreas = 8;
// These are also bits: a column with both Z and M yields 0x90000.
constexpr int32_t kColumnDimZ = 0x10000, kColumnDimM = 0x80000;
// -999 says that no srid was learned; -998 says that the SDO metadata could not be read either.
// Callers can tell the two apart although both come with a return of 0.
constexpr int32_t kColumnSridUnknown = -999, kColumnSridNoMetadata = -998;
constexpr int32_t kColumnCoordrefTextBytes = 1024;

int column_default_coordref(KxCoordRef* ref) {
  if (int rc = db_coordref_set_default(ref)) return rc;
  ref->srid = kColumnSridUnknown;
  return 0;
}

// An SDO_GTYPE has the form DLTT, and the remainder by 1000 keeps L and TT. 3302 gives 302, a line
// whose third dimension is the measure. 3002 gives 2, which names no measure, so the question goes
// to db_sdo_third_dim_is_measure; so does a collection, 304.
bool column_is_measured(DB_INSTANCE* inst, int32_t gtype, const Text& owner, const Text& table, const Text& column) {
  const int32_t t = gtype % 1000;
  if ((t >= 301 && t <= 303) || (t >= 305 && t <= 307)) return true;
  return db_sdo_third_dim_is_measure(inst, owner.c_str(), table.c_str(), column.c_str(), gtype) == 1;
}

}  // namespace

// Sets kind to 3 for VYR.ST_GEOMETRY and 4 for MDSYS.SDO_GEOMETRY, and leaves 0 on every failure.
// The names go into the statement as given, so the caller must have checked or quoted them.
int db_geometry_storage_kind(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                             int32_t* kind) {
  *kind = 0;
  const Text sql = u"SELECT " + column + u" FROM " + owner + u"." + table;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  // The statement is only described, so no row is fetched and an empty table answers as well as a
  // full one.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  DB_VYA_COLUMN c{};
  if (rc == 0) rc = db_vya_describe_column(&vya, &c, 1);
  if (rc != 0) {
    DB_OCI_ERROR e;
    // The error has to be copied out before the statement is freed. ORA-00942 is a missing table
    // or view, ORA-00904 an unknown column.
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    db_vya_free(&vya);
    return e.code == 942 ? QO_TABLE_NOEXIST : e.code == 904 ? QO_COLUMN_NOEXIST : QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  // SQLT_NTY marks an object type; a column of any built-in type, such as a number or a LOB, ends
  // here.
  if (c.type != SQLT_NTY) return QO_INVALID_COLUMN_KIND;
  const Text type = vyr::core::wstr(c.type_name), schema = vyr::core::wstr(c.type_schema);
  // The type's schema must match as well, so a type of the same name owned by another user is not
  // taken for a geometry.
  if (vyr::core::wequal_nocase(type, u"ST_GEOMETRY") && vyr::core::wequal_nocase(schema, u"VYR")) *kind = 3;
  else if (vyr::core::wequal_nocase(type, u"SDO_GEOMETRY") && vyr::core::wequal_nocase(schema, u"MDSYS")) *kind = 4;
  if (*kind) return 0;
  // Oracle reported no error in this case, so the error record is filled by hand.
  inst->common.xerr.code = QO_INVALID_COLUMN_KIND;
  inst->common.xerr.dbms_code = QO_INVALID_COLUMN_KIND;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"Invalid Geometry Storage type");
  return QO_INVALID_COLUMN_KIND;
}

// One stored value decides everything; the metadata is read only when no row has a geometry. In
// that case shape_types stays 0, because metadata describes dimensions and srid but not shapes.
int S_sdo_sample_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                        int32_t* shape_types, int32_t* srid, int32_t* dims) {
  *srid = kColumnSridUnknown;
  *shape_types = 0;
  *dims = 0;
  // Oracle reaches an attribute of an object column only through a table alias, hence the x. The
  // condition passes over null geometries.
  const Text sql = u"select " + column + u" from " + owner + u"." + table + u" x where x." + column +
                   u".SDO_GTYPE is not null and ROWNUM = 1";
  std::unique_ptr<SdoGEOMETRY, void (*)(SdoGEOMETRY*)> g(db_sdo_header_new(), db_sdo_header_free);
  if (!g) return QO_OUT_OF_MEMORY;
  bool found = false;
  // A value the reader cannot open fills nothing and is no failure.
  const int rc = db_sdo_read_one_value(inst, sql, g.get(), &found);
  if (rc == QO_DB_IO_ERROR) return inst->common.xerr.dbms_code == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  if (rc != 0) return 0;
  if (found) {
    // A value with srid 0 leaves the unknown mark, -999, in place.
    if (g->srid != 0) *srid = g->srid;
    const int32_t gtype = g->gtype;
    // The thousands digit is the number of dimensions. With three, the extra one is either M or Z:
    // 3302 gives M, and 3003 gives Z unless the metadata calls it a measure. 4001 gives both, and
    // 2001 leaves 0.
    if (gtype >= 3000 && gtype <= 3999) *dims = column_is_measured(inst, gtype, owner, table, column) ? kColumnDimM : kColumnDimZ;
    else if (gtype > 4000) *dims = kColumnDimZ | kColumnDimM;
    // The last digit is the kind, multipart kinds being 5 to 7: 2007 gives 7, areas. A collection,
    // 2004, matches no case and leaves 0.
    switch (gtype % 10) {
      case 1: case 5: *shape_types = kColumnShapePoints; break;
      case 2: case 6: *shape_types = kColumnShapeLines; break;
      case 3: case 7: *shape_types = kColumnShapeAreas; break;
      default: break;
    }
    return 0;
  }
  OraSdoMetadata m{};
  if (db_sqltype_select_sdo_geom_metadata(inst, owner.c_str(), table.c_str(), column.c_str(), inst->dbms_release,
                                          &m) != 0) {
    *srid = kColumnSridNoMetadata;
    return 0;
  }
  if (m.srid > 0) *srid = m.srid;
  // With three dimensions the name of the third decides: "M" in either case is a measure, anything
  // else counts as Z.
  if (m.count == 4) *dims = kColumnDimZ | kColumnDimM;
  else if (m.count == 3)
    *dims = vyr::core::wequal_nocase(vyr::core::wstr(m.dims[2].name), u"M") ? kColumnDimM : kColumnDimZ;
  return 0;
}

// kind takes the values that db_geometry_storage_kind gives, 3 or 4; others are refused before any
// SQL runs. A null geometry has null attributes, so neither condition counts it.
int S_count_non_empty_shapes(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                             int32_t kind, int64_t* count) {
  *count = 0;
  const Text v = u"x." + column;
  Text where;
  if (kind == 4) where = v + u".SDO_GTYPE is not null";
  else if (kind == 3) where = v + u".entity != 0 and " + v + u".numpts != 0";
  else return QO_INVALID_COLUMN_KIND;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"select count(*) from " + owner + u"." + table + u" x where " + where);
  if (rc == 0) rc = c.execute();
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, count);
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  DB_OCI_ERROR e;
  // The instance's error is the starting point, and the cursor's own Oracle number replaces its
  // code when there is one.
  db_instance_get_oci_error(&e, inst);
  if (c.lastError().native) e.code = int32_t(c.lastError().native);
  db_instance_set_dbms_error(inst, &e);
  return e.code == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

namespace {

// The sample over `from` ("GIS.ROADS x") of `value` ("x.SHAPE"), both made of checked
// or quoted names.
int stgeom_sample_values(DB_INSTANCE* inst, const Text& from, const Text& value, int32_t* entity_type,
                         int32_t* srid, int32_t* dims) {
  *entity_type = 0;
  *dims = 0;
  OraCursor c;
  // A value with no points is still taken when its len is not 0. rownum = 1 ends the search at the
  // first match.
  int rc = c.prepare(inst, nullptr,
                     u"select " + value + u".entity, " + value + u".srid, " + value + u".minz, " + value + u".minm, " +
                         value + u".maxm from " + from + u" where " + value + u" is not null and (" + value +
                         u".numpts > 0 or (" + value + u".numpts = 0 and " + value + u".len != 0)) and " + value +
                         u".points is not null and rownum = 1");
  if (rc == 0) rc = c.execute();
  // 1403 is Oracle's number for no data found, not a QO_ code, so callers can tell an empty table
  // from a failure.
  if (rc == QO_NO_MORE_ROWS) return 1403;
  int32_t entity = 0, value_srid = 0;
  double minz = 0, minm = 0, maxm = 0;
  int entity_ind = 0, srid_ind = 0, z_ind = 0, minm_ind = 0, maxm_ind = 0;
  if (rc == 0) rc = c.getInt(1, &entity_ind, &entity);
  if (rc == 0) rc = c.getInt(2, &srid_ind, &value_srid);
  if (rc == 0) rc = c.getDouble(3, &z_ind, &minz);
  if (rc == 0) rc = c.getDouble(4, &minm_ind, &minm);
  if (rc == 0) rc = c.getDouble(5, &maxm_ind, &maxm);
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    if (c.lastError().native) e.code = int32_t(c.lastError().native);
    db_instance_set_dbms_error(inst, &e);
    return e.code == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  }
  // srid is written only when the value has one. Unlike entity_type and dims it is not reset at
  // the start, so the caller must set it beforehand.
  if (srid_ind != vyr::common::kCursorNull) *srid = value_srid;
  if (entity_ind != vyr::common::kCursorNull) *entity_type = entity;
  if (z_ind != vyr::common::kCursorNull) *dims |= kColumnDimZ;
  // Both ends of the measure range must be non-null and also pass db_stgeom_measures_present
  // before M is reported.
  if (minm_ind != vyr::common::kCursorNull && maxm_ind != vyr::common::kCursorNull &&
      db_stgeom_measures_present(&minm, &maxm))
    *dims |= kColumnDimM;
  return 0;
}

}  // namespace

// The mask drops the multipart bit: 264 is 256 + 8, which leaves 8, areas. Both 2 and 4 are lines,
// and an unknown kind gives 0.
int32_t db_stgeom_entity_shape_types(int32_t entity_type) {
  // Multipart kinds carry 256 beside the kind of their parts.
  switch (entity_type & 0xff) {
    case 1: return kColumnShapePoints;
    case 2: case 4: return kColumnShapeLines;
    case 8: return kColumnShapeAreas;
    default: return 0;
  }
}

int db_stgeom_sample_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                            int32_t* entity_type, int32_t* srid, int32_t* dims) {
  *entity_type = 0;
  *dims = 0;
  // The three names are joined into the SQL as plain text, so each must pass the name check first.
  for (const Text* part : {&owner, &table, &column})
    if (int rc = db_ddl_name_check(*part)) return rc;
  return stgeom_sample_values(inst, owner + u"." + table + u" x", u"x." + column, entity_type, srid, dims);
}

int db_stgeom_sample_query_shape(DB_INSTANCE* inst, const Text& sql, const Text& column, int32_t* shape_types,
                                     int32_t* srid, int32_t* dims) {
  // The query is the client's own text, run as the connection's user; the column is
  // the name its describe gave, quoted.
  int32_t entity_type = 0;
  // The query becomes an inline view named q, so it must be a single SELECT that can stand in
  // parentheses. Quoting keeps the column's exact case.
  const int rc = stgeom_sample_values(inst, u"(" + sql + u") q", u"q." + db_quote_identifier(column), &entity_type,
                                      srid, dims);
  *shape_types = db_stgeom_entity_shape_types(entity_type);
  // This may be 1403 when no row has a usable shape; shape_types is then 0, as the entity type was
  // never filled.
  return rc;
}

// For -999 the defaults are used and the database is not asked.
int db_stgeom_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (srid == kColumnSridUnknown) return column_default_coordref(ref);
  if (!ref->description) {
    // The buffer stays with ref after the call, even when the read below fails, so whoever owns
    // ref must free it. One that is already there is reused.
    ref->description = static_cast<char*>(std::calloc(1, kColumnCoordrefTextBytes));
    if (!ref->description) return QO_OUT_OF_MEMORY;
  }
  // The origins, units (their rounding values with them) and definition of the type's
  // spatial reference; the system of a definition that parses attached.
  if (int rc = db_stgeom_read_spref(inst, srid, ref)) return rc;
  // A definition that does not parse is no error: the coordinate system is cleared, while the
  // origins and units just read remain.
  if (KxCoordRefSetByDescription(ref, ref->description) != 0) KxCoordRefSetCoordSys(ref, nullptr);
  ref->srid = srid;
  return 0;
}

}  // namespace vyr::ora
