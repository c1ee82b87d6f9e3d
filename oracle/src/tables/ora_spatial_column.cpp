// What a spatial column of any table holds: its storage kind (ST_Geometry or
// SDO_GEOMETRY) as the DBMS describes it, its shape types, srid and dimensions from a
// sample row or, on an empty table, from its metadata, its coordinate reference from
// its srid, and its extent. An ST_Geometry column's shape types, srid and dimensions
// come from the attributes of its first value with points, its coordinate reference from
// its srid's spatial reference of the type.
#include "tables/ora_spatial_column.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_extent.h"
#include "layers/ora_stgeom_layer.h"
#include "statement/ora_identifiers.h"
#include "statement/ora_cursor.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_type_map.h"
#include "sdo/ora_sdo_geometry.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/layer_cache.h"
#include "vyr/oci/oci.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// Dimension flags that can be combined: heights alone, measures alone, or both as 0x90000. A value
// of 0 means plain x and y.
constexpr int32_t kDimZ = 0x10000, kDimM = 0x80000;
// Two marks that stand outside the real srids: -999 is the starting value while none has been
// found, and -998 is what the sampling calls report when no source gives one.
constexpr int32_t kSridUnknown = -999, kSridNoMetadata = -998;

// The minimum pair comes first and the maximum pair second. The z/m ranges use the same layout
// (min z, min m, max z, max m), so this empties them too.
void empty_rect(double r[4]) {
  r[0] = r[1] = DB_ENVELOPE_EMPTY_MIN;
  r[2] = r[3] = DB_ENVELOPE_EMPTY_MAX;
}

// The owner and table of a name, the default owner (else the current user) standing
// in for a missing one.
int split(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* owner, OraTableName* out) {
  if (!table) return QO_INVALID_POINTER;
  const Text fallback = owner && owner[0] ? Text(owner) : inst->current_user;
  return db_parse_table_name(table, fallback, out);
}

// Column names are joined into SQL text further down, so each one passes the identifier parsing
// and the DDL name check here before it is used.
int column_part(const VYRWCHAR* column, Text* out) {
  if (!column) return QO_INVALID_POINTER;
  if (int rc = db_identifier_part(column, 31, out)) return rc;
  return db_ddl_name_check(*out);
}

constexpr int32_t kCoordrefTextBytes = 1024;

constexpr int32_t kDefaultOffsetsMask = 0x90080;

// Lets a unique_ptr release the coordinate system through the library's own function, on the early
// returns as well.
struct CoordsysFree {
  void operator()(RqObject* o) const { rq_coordsys_del(o); }
};

// The default reference still carries the srid that was asked for, so a caller can see which
// number had no usable definition.
int default_coordref(KxCoordRef* ref, int32_t srid) {
  if (int rc = db_coordref_set_default(ref)) return rc;
  ref->srid = srid;
  return 0;
}

}  // namespace

int db_sdo_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (srid == kSridUnknown) return default_coordref(ref, kSridUnknown);
  // The sources are tried in turn: the library's factory by number, then Oracle's text for the
  // srid, then the engine's own spatial references. Only a missing text fails with
  // QO_COORDSYS_UNKNOWN; a text that cannot be parsed goes on to the last source and from there to
  // the default reference.
  std::unique_ptr<RqObject, CoordsysFree> system(rq_factory_coordsys(srid));
  if (!system) {
    // Oracle's own system of the srid, read under its authority.
    std::string text(kCsSrsTextBytes, '\0');
    if (db_sqltype_select_cs_srs_text(inst, srid, text.data()) != 0) return QO_COORDSYS_UNKNOWN;
    system.reset(rq_coordsys_from_string_auth(text.c_str(), "Oracle"));
    if (!system) {
      // The engine's own reference of that authority srid, else the default one.
      const int rc = db_spatial_ref_get_coordref_by_auth_srid(inst, srid, ref);
      if (rc == QO_COORDSYS_UNKNOWN) return default_coordref(ref, srid);
      if (rc == 0) ref->srid = srid;
      return rc;
    }
  }
  // A system parsed from Oracle's text may have no factory code. Offsets and units are looked up
  // by that code, so without one the default reference is used.
  const int32_t code = rq_factory_code(system.get());
  if (code <= 0) return default_coordref(ref, srid);
  if (int32_t rc = MUB_coordref_get_default_offsets_units(code, kDefaultOffsetsMask, ref)) return rc;
  // A description buffer that ref already has is reused; otherwise one is allocated and stays with
  // ref. If the system cannot be written as text, the description is left empty and the call still
  // succeeds.
  if (!ref->description) {
    ref->description = static_cast<char*>(std::calloc(1, kCoordrefTextBytes));
    if (!ref->description) return QO_OUT_OF_MEMORY;
  }
  if (rq_coordsys_to_string(system.get(), ref->description, kCoordrefTextBytes) < 0) ref->description[0] = 0;
  ref->srid = srid;
  return 0;
}

int S_stgeom_sample_srid(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column,
                         int32_t* srid) {
  *srid = kSridUnknown;
  const Text st = db_stgeom_type_owner(inst);
  if (st.empty()) return QO_TYPE_MISSING;
  OraCursor c;
  // Owner, table and column are joined into the text, so callers pass names that have been through
  // split and column_part. The test on points skips empty geometries, and ROWNUM = 1 stops at the
  // first value found.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT " + st + u".st_srid(x." + column + u") FROM " + owner + u"." + table + u" x where x." +
                         column + u" is not null and x." + column + u".points is not null and ROWNUM = 1");
  if (rc == 0) rc = c.execute();
  int ind = 0;
  int32_t v = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  if (rc == 0) {
    if (ind != vyr::common::kCursorNull) *srid = v;
    return 0;
  }
  // A table with no value that has points is not an error: the srid stays at -999, and the caller
  // decides what that means.
  if (rc == QO_NO_MORE_ROWS) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  // The cursor's own native code, when it has one, replaces the code read from the instance.
  // Oracle's 942 (table or view does not exist) is then told apart from other failures.
  if (c.lastError().native) e.code = int32_t(c.lastError().native);
  db_instance_set_dbms_error(inst, &e);
  return e.code == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

int db_table_coordref(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                      KxCoordRef* ref) {
  if (!inst || !table || !column || !ref) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Cuts the name to the given length and raises only the letters a to z; other characters,
    // accented letters among them, stay as they are.
    const auto upper = [](Text v, size_t most) {
      if (v.size() > most) v.resize(most);
      for (char16_t& ch : v)
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
      return v;
    };
    const Text o = upper(owner ? Text(owner) : Text(), 32);
    const Text tn = upper(Text(table), 226);
    OraTableName t;
    Text c;
    if (int rc = split(inst, tn.c_str(), o.c_str(), &t)) return rc;
    if (int rc = column_part(upper(Text(column), 32).c_str(), &c)) return rc;
    int32_t kind = 0;
    if (int rc = db_geometry_storage_kind(inst, t.owner, t.table, c, &kind)) return rc;
    // Kind 3 is ST_Geometry, whose srids belong to that type's own spatial references. They must
    // not go through the SDO path below, where the same number can mean another system.
    if (kind == 3) {
      // The column's listed srid, else its first value's.
      int32_t srid = kSridUnknown, properties = 0;
      if (int rc = db_stgeom_get_column_properties(inst, t.owner.c_str(), t.table.c_str(), c.c_str(), &srid,
                                                   &properties))
        return rc;
      if (srid == kSridUnknown)
        if (int rc = S_stgeom_sample_srid(inst, t.owner, t.table, c, &srid)) return rc;
      return db_stgeom_coordref_from_srid(inst, srid, ref);
    }
    OraSdoMetadata m{};
    const int read = db_sqltype_select_sdo_geom_metadata(inst, t.owner.c_str(), t.table.c_str(), c.c_str(),
                                                         inst->dbms_release, &m);
    int32_t srid = kSridUnknown;
    if (read == 0) {
      // Metadata that lists no srid settles the matter: the default reference is returned and no
      // row is sampled.
      if (m.srid <= 0) return default_coordref(ref, kSridUnknown);
      srid = m.srid;
    } else if (read == QO_NO_METADATA) {
      int32_t shapes = 0, dims = 0;
      // Without a metadata row the first value has to tell the srid. If it is still -999 after
      // that, db_sdo_coordref_from_srid returns the default reference.
      if (S_sdo_sample_column(inst, t.owner, t.table, c, &shapes, &srid, &dims) != 0) return QO_COORDSYS_UNKNOWN;
    } else {
      return read;
    }
    return db_sdo_coordref_from_srid(inst, srid, ref);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_types, int32_t* srid, int32_t* cs_kind, int32_t* dims, int32_t* index_dims,
                            double extent[4], double zm[4]) {
  if (!inst || !shape_types || !srid || !cs_kind || !dims || !index_dims || !extent || !zm) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    *srid = kSridUnknown;
    *shape_types = 0;
    *index_dims = 2;
    // The ranges start out empty, so a return without metadata leaves them recognisably empty
    // instead of unset.
    empty_rect(extent);
    empty_rect(zm);
    OraTableName t;
    Text c;
    if (int rc = split(inst, table, owner, &t)) return rc;
    if (int rc = column_part(column, &c)) return rc;
    int32_t kind = 0;
    if (int rc = db_geometry_storage_kind(inst, t.owner, t.table, c, &kind)) return rc;
    if (kind == 3) {
      // The first value with points, else the srid the type lists for the column.
      *srid = 0;
      int32_t entity_type = 0;
      const int rc = db_stgeom_sample_column(inst, t.owner, t.table, c, &entity_type, srid, dims);
      *shape_types = db_stgeom_entity_shape_types(entity_type);
      // 1403 is Oracle's "no data found", meaning that no value has points. Other codes, success
      // included, are final; only an empty column goes on to the srid listed for it, and its shape
      // types are then 0.
      if (rc != 1403) return rc;
      int32_t properties = 0;
      if (int r = db_stgeom_get_column_properties(inst, t.owner.c_str(), t.table.c_str(), c.c_str(), srid,
                                                  &properties))
        return r;
      *shape_types = 0;
      if (*srid == kSridUnknown) *srid = kSridNoMetadata;
      return 0;
    }
    S_sdo_sample_column(inst, t.owner, t.table, c, shape_types, srid, dims);
    // 0 stands for no srid, 2 for a geographic system and 4 for the rest. Only an answer of 1
    // counts as geographic, so a srid that cannot be looked up falls under 4.
    if (*srid == kSridUnknown || *srid == kSridNoMetadata) *cs_kind = 0;
    else *cs_kind = db_sdo_srid_is_geographic(inst, *srid) == 1 ? 2 : 4;
    int32_t count = 0;
    const int rc = db_sdo_get_index_dims(inst, t.owner.c_str(), t.table.c_str(), c.c_str(), &count);
    *index_dims = rc == QO_INDEX_NOEXIST ? -1 : count;
    OraSdoMetadata m{};
    const int read = db_sqltype_select_sdo_geom_metadata(inst, t.owner.c_str(), t.table.c_str(), c.c_str(),
                                                         inst->dbms_release, &m);
    // A column without metadata is still a success, with the extent and the z/m ranges left empty.
    if (read == QO_NO_METADATA) return 0;
    if (read != 0) return read;
    if (m.count >= 2) {
      extent[0] = m.dims[0].lower, extent[1] = m.dims[1].lower;
      extent[2] = m.dims[0].upper, extent[3] = m.dims[1].upper;
    }
    // z/m ranges: min z, min m, max z, max m.
    const auto z_from = [&](int d) { zm[0] = m.dims[d].lower, zm[2] = m.dims[d].upper; };
    const auto m_from = [&](int d) { zm[1] = m.dims[d].lower, zm[3] = m.dims[d].upper; };
    // Metadata dimensions follow x and y in order, so the third entry is z or m depending on the
    // flags, and m is the fourth only when both are present. With measures alone, dims[2] fills
    // zm[1] and zm[3]. Too few entries leave the ranges empty.
    if (*dims == kDimZ && m.count >= 3) z_from(2);
    else if (*dims == (kDimZ | kDimM) && m.count >= 4) z_from(2), m_from(3);
    else if (*dims == kDimM && m.count >= 3) m_from(2);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

int vyr::ora::S_sdo_query_index_dims(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& column,
                                      int32_t srid, int32_t* cs_kind, int32_t* index_dims) {
  if (!inst || !cs_kind || !index_dims) return QO_INVALID_POINTER;
  constexpr int32_t kNoSpatialIndex = 29902;
  const Text sys = u"MDSYS";
  // The query is wrapped as a subquery and its own text is left alone. Only the window's eleven
  // numbers are binds; the column goes in as text, so the caller passes it quoted.
  const Text text = u"select * from (" + sql + u") where " + sys + u".sdo_filter(" + column + u", " + sys +
                    u".sdo_geometry(:s1,:s2,null," + sys + u".sdo_elem_info_array(:s3,:s4,:s5)," + sys +
                    u".sdo_ordinate_array(:s6,:s7,:s8,:s9,:s10,:s11)),'querytype=window') = 'TRUE' ";
  // A three-dimensional optimised rectangle over the whole earth.
  int32_t ints[5] = {3003, srid, 1, 1003, 3};
  // A srid below 1 is sent as NULL, since a geometry without a coordinate system has a NULL srid
  // in Oracle.
  int16_t srid_ind = srid < 1 ? -1 : 0;
  double box[6] = {-180, -90, 0, 180, 90, 0};
  static const char* const kInts[5] = {":s1", ":s2", ":s3", ":s4", ":s5"};
  static const char* const kDoubles[6] = {":s6", ":s7", ":s8", ":s9", ":s10", ":s11"};
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 11;
  // Each loop starts only while rc is 0, so the first failure skips the remaining binds and the
  // execute. The arrays are bound by address and have to outlive the execute.
  int rc = db_vya_prepare_stmt(&vya, text.c_str());
  for (int k = 0; rc == 0 && k < 5; ++k)
    rc = db_vya_bind_by_name(&vya, kInts[k], &ints[k], int32_t(sizeof(int32_t)), SQLT_INT, k == 1 ? &srid_ind : nullptr,
                             nullptr);
  for (int k = 0; rc == 0 && k < 6; ++k)
    rc = db_vya_bind_by_name(&vya, kDoubles[k], &box[k], int32_t(sizeof(double)), SQLT_FLT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  // Only acceptance of the window counts, not its matches: 1403 (no rows) proves a
  // three-dimensional index just as well as a row does.
  if (rc == 0 || rc == 1403) {
    *index_dims = 3;
    rc = 0;
  } else if (inst->common.xerr.dbms_code == kNoSpatialIndex) {
    // A two-dimensional index cannot take the three-dimensional window.
    *index_dims = 2;
    vyr_xerr_clear(&inst->common.xerr);
    rc = 0;
  } else {
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  // After a failure its Oracle error stays the instance's.
  if (rc == 0 && srid >= 1 && *cs_kind == 0) *cs_kind = db_sdo_srid_is_geographic(inst, srid) == 1 ? 2 : 4;
  return rc;
}

extern "C" {

// The SDO_GEOMETRY branch of a query's sampling: the srid and dimension flags of the
// first value of the column (its name quoted) that has a gtype, the query read as it
// is; the srid left as it is without one. With heights or measures, the window test
// tells the dimensions of the column's spatial index, which the export does not hand
// out; the sampling does not depend on it, so a failed window leaves no error behind.
static int db_sdo_query_get_shape_type(DB_INSTANCE* inst, const Text& sql, const Text& column, int32_t* srid,
                                       int32_t* shape_flags) {
  // The test on SDO_GTYPE passes over NULL geometries, so one row is enough to tell the srid and
  // the dimensions.
  const Text sample = u"SELECT q." + column + u" FROM (" + sql + u") q WHERE q." + column +
                      u".SDO_GTYPE IS NOT NULL AND ROWNUM = 1";
  std::unique_ptr<SdoGEOMETRY, void (*)(SdoGEOMETRY*)> g(db_sdo_header_new(), db_sdo_header_free);
  if (!g) return QO_OUT_OF_MEMORY;
  bool found = false;
  if (int rc = db_sdo_read_one_value(inst, sample, g.get(), &found)) return rc;
  if (!found) return 0;
  if (g->srid != 0) *srid = g->srid;
  const int32_t gtype = g->gtype;
  // An SDO gtype has the form DLTT: D dimensions, L the position of the measure, TT the shape.
  // 3003 gives t = 3 and so heights; 3302 gives t = 302, a measure in third place. Above 4000 both
  // flags are set, and a 2003 leaves them at 0.
  if (gtype >= 3000 && gtype <= 3999) {
    const int32_t t = gtype % 1000;
    *shape_flags = ((t >= 301 && t <= 303) || (t >= 305 && t <= 307)) ? kDimM : kDimZ;
  } else if (gtype > 4000) {
    *shape_flags = kDimZ | kDimM;
  }
  int32_t cs_kind = 0, index_dims = 2;
  if (*shape_flags != 0 && S_sdo_query_index_dims(inst, sql, column, *srid, &cs_kind, &index_dims) != 0)
    vyr_xerr_clear(&inst->common.xerr);
  return 0;
}

int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** definitions, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* coordref) {
  if (!inst || !sql || !count || !definitions || !srid || !storage_kind || !coordref_id || !shape_flags || !coordref)
    return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    *count = 0;
    *definitions = nullptr;
    *srid = kSridNoMetadata;
    *storage_kind = 0;
    *coordref_id = kSridNoMetadata;
    *shape_flags = 0;
    // Only the describe is needed to find the spatial column, so a query that returns no rows
    // still gets its column definitions.
    OraDescribed d;
    if (int32_t rc = db_describe_sql(inst, sql, &d)) return rc;
    // The query's spatial columns by their object types.
    int32_t kind = 0, spatial = 0;
    size_t at = 0;
    for (size_t k = 0; k < d.columns.size(); ++k) {
      const Text& type = d.object_types[k];
      const size_t dot = type.rfind(u'.');
      const Text owner = dot == Text::npos ? Text() : type.substr(0, dot);
      const Text name = dot == Text::npos ? type : type.substr(dot + 1);
      int32_t this_kind = 0;
      if (vyr::core::wequal_nocase(name, u"SDO_GEOMETRY") && vyr::core::wequal_nocase(owner, u"MDSYS")) this_kind = 4;
      else if (db_is_stgeom_type(inst, owner, name)) this_kind = 3;
      if (!this_kind) continue;
      // The last spatial column found wins, which does not matter because kind and at are used
      // only when there is exactly one.
      kind = this_kind, at = k;
      ++spatial;
    }
    // The coordinate reference is filled with the default before the error is returned, so the
    // caller's structure is valid in this case too.
    if (spatial != 1) {
      if (int rc = default_coordref(coordref, kSridNoMetadata)) return rc;
      return spatial == 0 ? QO_NO_SPATIAL_COLUMN : QO_MULTIPLE_SPATIAL_COLUMNS;
    }
    *storage_kind = kind;
    // The name the describe gave, quoted (its own quotes doubled).
    const Text column = db_quote_identifier(vyr::core::wstr(d.columns[at].name));
    // Shared end of both branches. The reference is made first and the outputs are set after it,
    // so when it fails the srid stays at -998 and no definitions are handed out. The definitions
    // are a calloc block that passes to the caller, with at least one element so that a null
    // result can only mean lack of memory.
    const auto answer = [&](int32_t sampled) -> int {
      if (int rc = (kind == 3 ? db_stgeom_coordref_from_srid : db_sdo_coordref_from_srid)(inst, sampled, coordref))
        return rc;
      *srid = sampled;
      *coordref_id = coordref->srid;
      auto* out =
          static_cast<DB_COLUMN_DEF*>(std::calloc(d.columns.size() ? d.columns.size() : 1, sizeof(DB_COLUMN_DEF)));
      if (!out) return QO_OUT_OF_MEMORY;
      for (size_t k = 0; k < d.columns.size(); ++k) out[k] = d.columns[k];
      *definitions = out;
      *count = int16_t(d.columns.size());
      return 0;
    };
    if (kind == 3) {
      // The first value with points of the query read as it is.
      int32_t sampled = kSridUnknown, shapes = 0;
      const int rc = db_stgeom_sample_query_shape(inst, Text(sql), vyr::core::wstr(d.columns[at].name), &shapes,
                                                      &sampled, shape_flags);
      // 1403 means the query has no value with points. That is accepted, and answer then works
      // with the starting srid of -999.
      if (rc != 0 && rc != 1403) return rc;
      return answer(sampled);
    }
    int32_t sampled = kSridUnknown;
    if (int rc = db_sdo_query_get_shape_type(inst, Text(sql), column, &sampled, shape_flags)) return rc;
    return answer(sampled);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t, int32_t, double extent[4], double zm[4]) {
  if (!inst || !extent || !zm) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    empty_rect(extent);
    empty_rect(zm);
    OraTableName t;
    Text c;
    if (int rc = split(inst, table, owner, &t)) return rc;
    if (int rc = column_part(column, &c)) return rc;
    int32_t kind = 0;
    if (int rc = db_geometry_storage_kind(inst, t.owner, t.table, c, &kind)) return rc;
    if (kind == 3) return db_stgeom_get_spatial_extent(inst, t.owner.c_str(), t.table.c_str(), c.c_str(), extent, zm);
    // The SDO reader keeps heights in the first two and measures in the last two.
    double z[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX};
    // The reader's order differs from the caller's, so the four values are rearranged: z = {5, 40,
    // 0, 900} becomes zm = {5, 0, 40, 900}, that is heights 5 to 40 and measures 0 to 900.
    // Starting from empty bounds, a range that the reader does not touch stays empty.
    const int rc = db_sdo_table_extent(inst, t.owner.c_str(), t.table.c_str(), c.c_str(), extent, z);
    zm[0] = z[0], zm[2] = z[1], zm[1] = z[2], zm[3] = z[3];
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
