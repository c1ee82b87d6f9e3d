// The stream's SDO_GEOMETRY state over the codecs of sdo/: objects made once a stream and
// reused row by row, the metadata facts read once a layer.
#include "stream/ora_sdo_stream.h"
#include "stream/ora_stgeom_write.h"

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/ora_release.h"
#include "sdo/ora_sdo_convert.h"
#include "sdo/ora_sdo_object.h"
#include "sdo/ora_sdo_shape.h"
#include "statement/ora_lob.h"
#include "statement/ora_objects.h"
#include "stream/ora_feature_copy.h"
#include "stream/ora_select_list.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {

namespace {

constexpr int32_t kLayerZ = 0x10000;
constexpr int32_t kLayerM = 0x80000;
constexpr int32_t kLayerAnnoCad = 0x600000;
constexpr int32_t kLayerAnnotation = 0x200000;
constexpr int32_t kLayerCad = 0x400000;
constexpr int32_t kLayerNoAnnoCadColumns = 0x20;  // the layer keeps no derived columns
constexpr int32_t kLayerWholeFeatureInParts = 0x80;  // the layer's mask: the parts column holds the feature
constexpr char16_t kAnnoCadColumn[] = u"QO_ANNO_CAD_DATA";
constexpr char16_t kAnnoTextColumn[] = u"QO_ANNO_TEXT";
constexpr int32_t kGeodeticMask = 2;  // the layer's mask: a geodetic coordinate system
constexpr int32_t kSdoStorage = 0x8000000;
constexpr int32_t kInvalidEntityRaise = 1000;
// From this release code on a NULL value's gtype indicator is NULL too.
constexpr int32_t kSdoNullGtypeRelease = 10;

DB_INSTANCE* inst_of(DB_STREAM* s) { return s->common.instance; }

void keep_instance_error(DB_STREAM* s) {
  if (s->common.instance) s->common.xerr = s->common.instance->common.xerr;
}

OraSdoStream* state(DB_STREAM* s) {
  if (!s->sdo) s->sdo = new (std::nothrow) OraSdoStream;
  return s->sdo;
}

// The row objects alone: a search window bound to the statement stays.
void free_row_objects(DB_INSTANCE* inst, OraSdoStream* st) {
  for (SdoGeometryImage* o : st->objects)
    if (o) db_object_free(inst, o);
  st->objects.clear();
  st->inds.clear();
}

void free_objects(DB_INSTANCE* inst, OraSdoStream* st) {
  free_row_objects(inst, st);
  if (st->window_made) db_sdo_window_components_free(inst, &st->window);
  st->window = SdoWindowComponents{};
  st->window_made = 0;
}

// Grows the row objects to `rows`; 0, -12, -51.
int32_t ensure_objects(DB_STREAM* s, OraSdoStream* st, int32_t rows) {
  DB_INSTANCE* inst = inst_of(s);
  OCIType* tdo = nullptr;
  if (static_cast<int32_t>(st->objects.size()) >= rows) return 0;
  if (db_type_get_tdo(inst, kSdoGeometryType, &tdo) != 0) return keep_instance_error(s), QO_DB_IO_ERROR;
  try {
    while (static_cast<int32_t>(st->objects.size()) < rows) {
      void* object = nullptr;
      void* ind = nullptr;
      if (db_object_new(inst, OCI_TYPECODE_OBJECT, tdo, &object) != 0) return keep_instance_error(s), QO_DB_IO_ERROR;
      st->objects.push_back(static_cast<SdoGeometryImage*>(object));
      if (db_object_get_ind(inst, object, &ind) != 0) return keep_instance_error(s), QO_DB_IO_ERROR;
      st->inds.push_back(static_cast<SdoGeometryIndicator*>(ind));
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// The facts of the layer's column (Algorithm of the srid and index dimensions): kept
// while the layer id, and for an update the owner, table and column, stay the same. A
// topology column's metadata row is kept like an SDO_GEOMETRY column's (registration,
// renames): its window goes with the column's srid.
int32_t load_facts(DB_STREAM* s, OraSdoStream* st, const QO_LAYER* l, bool update) {
  if (!(l->eflags & (kSdoStorage | kQueryTopology))) return 0;
  const bool same_names = st->owner == l->owner && st->table == l->table_name && st->column == l->spatial_column;
  if (st->metadata_layer == l->layer_id && (!update || same_names)) {
    st->srid = st->facts.srid;
    st->index_dims = st->facts.index_dims;
    return 0;
  }
  st->facts = OraSdoColumnFacts{};
  st->metadata_layer = -2;
  st->srid = 0;
  st->index_dims = -1;
  if (l->layer_id == -1) return 0;
  DB_INSTANCE* inst = inst_of(s);
  if (!inst->sdo_column_facts) return QO_OPERATION_NOT_AVAILABLE;
  const bool index_3d = st->release > 14 && (l->eflags & (kLayerZ | kLayerM));
  if (int32_t rc = inst->sdo_column_facts(inst, l->owner, l->table_name, l->spatial_column, index_3d, &st->facts);
      rc != 0) {
    if (rc == QO_DB_IO_ERROR) keep_instance_error(s);
    return rc;
  }
  st->metadata_layer = l->layer_id;
  st->owner = l->owner, st->table = l->table_name, st->column = l->spatial_column;
  st->srid = st->facts.srid;
  st->index_dims = st->facts.index_dims;
  return 0;
}

int32_t read_release(DB_STREAM* s, OraSdoStream* st) {
  DB_INSTANCE* inst = inst_of(s);
  if (inst->dbms_release <= 0) {
    int32_t code = 0;
    if (db_get_dbms_release(inst, &code) != 0) return keep_instance_error(s), QO_DB_IO_ERROR;
    inst->dbms_release = code;
  }
  st->release = inst->dbms_release;
  return 0;
}

// An axis-aligned rectangle: five points, 0, 3 and 4 sharing x, 1 and 2 sharing x, 0, 1
// and 4 sharing y, 2 and 3 sharing y.
bool is_rectangle(const COMPRESSED_FEATURE* f) {
  if (KxShapeGetNumPoints(f) != 5 || KxShapeGetNumParts(f) != 1) return false;
  double xy[10];
  if (KxShapeGetAllPoints(f, nullptr, nullptr, xy, nullptr, nullptr) != 0) return false;
  auto x = [&](int i) { return xy[2 * i]; };
  auto y = [&](int i) { return xy[2 * i + 1]; };
  return x(0) == x(3) && x(3) == x(4) && x(1) == x(2) && y(0) == y(1) && y(1) == y(4) && y(2) == y(3);
}

// The envelope a search goes by, as the shape its entity calls for: a point at the
// lower-left corner for points, the diagonal of a line's envelope that is flat in one
// direction (a rectangle would be a degenerate ring), else the rectangle.
int32_t envelope_window(KxShape work) {
  double env[4];
  if (int32_t kx = KxShapeGetExtent(work, env)) return kx;
  const int32_t kind = work->entity & 0xff;
  const double corners[4] = {env[0], env[1], env[2], env[3]};
  if (kind == KX_SHAPE_POINT) return KxShapeGeneratePoint(1, corners, nullptr, nullptr, work);
  const bool flat_x = env[0] == env[2], flat_y = env[1] == env[3];
  if ((kind == KX_SHAPE_LINE || kind == KX_SHAPE_SIMPLE_LINE) && flat_x != flat_y)
    return KxShapeGenerateSimpleLine(2, corners, nullptr, nullptr, work);
  return KxShapeGenerateRectangle(env, work);
}

// A point window on a geographic system becomes a small rectangle around it, half as
// wide and high as the column's x and y tolerances in degrees (metres over the length
// of a degree of longitude and of latitude); its other ordinates are 0.
void widen_point_window(SdoGEOMETRY* r, const double tolerance[2]) {
  const int32_t d = r->gtype / 1000;
  const double x = r->ordinate_count > 0 && r->ordinates ? r->ordinates[0] : r->point_x;
  const double y = r->ordinate_count > 0 && r->ordinates ? r->ordinates[1] : r->point_y;
  if (d < 2 || d > 4 || db_sdo_reserve(r, 1, 2 * d) != 0) return;
  const double w = tolerance[0] / 110600, h = tolerance[1] / 111300;
  r->gtype = d * 1000 + 3;
  r->element_count = 1;
  r->elements[0] = 1, r->elements[1] = 2003, r->elements[2] = 3;
  for (int32_t i = 0; i < 2 * d; ++i) r->ordinates[i] = 0;
  r->ordinates[0] = x - w, r->ordinates[1] = y - h;
  r->ordinates[d] = x + w, r->ordinates[d + 1] = y + h;
  r->ordinate_count = 2 * d;
}

}  // namespace

void db_sqltype_stream_reset(DB_STREAM* s) {
  if (!s) return;
  if (s->sdo) db_sqltype_stream_free(s);
  s->sdo = nullptr;
}

void db_sqltype_stream_free(DB_STREAM* s) {
  if (!s || !s->sdo) return;
  OraSdoStream* st = s->sdo;
  free_objects(inst_of(s), st);
  if (st->shape) KxShapeFree(st->shape);
  std::free(st->binary);
  db_sdo_header_free(st->record);
  delete st;
  s->sdo = nullptr;
}

int32_t db_sqltype_set_shape_coordref(DB_STREAM* s, const QO_LAYER* l) {
  OraSdoStream* st = state(s);
  if (!st) return QO_OUT_OF_MEMORY;
  if (!st->shape) {
    const int32_t rc = KxShapeCreate(l->coordref, &st->shape);
    return rc ? MUB_map_shape_error_to_vyr(rc) : 0;
  }
  if (st->shape->coordref != l->coordref &&
      (!st->shape->coordref || !l->coordref || !KxCoordRefIsEqual(st->shape->coordref, l->coordref)))
    return MUB_map_shape_error_to_vyr(KxShapeSetCoordRef(st->shape, l->coordref));
  return 0;
}

int32_t db_sqltype_init_query(DB_STREAM* s, const QO_LAYER* l) {
  OraSdoStream* st = state(s);
  if (!st) return QO_OUT_OF_MEMORY;
  st->query_setup = 1;
  if (int32_t rc = db_sqltype_set_shape_coordref(s, l)) return rc;
  if (int32_t rc = read_release(s, st)) return rc;
  return load_facts(s, st, l, false);
}

int32_t db_sdo_window_from_envelope(const QO_LAYER* l, const int64_t envelope[4], KxShape* window) {
  *window = nullptr;
  int64_t system[4] = {envelope[0], envelope[1], envelope[2], envelope[3]};
  for (int k = 0; k < 2; ++k)
    if (system[k] >= system[k + 2]) --system[k], ++system[k + 2];
  double plane[4];
  if (int32_t kx = KxsEnvelopeToPlane(l->coordref, system, plane)) return kx;
  int32_t kx = KxShapeCreate(l->coordref, window);
  if (!kx) kx = KxShapeGenerateRectangle(plane, *window);
  if (kx && *window) {
    KxShapeFree(*window);
    *window = nullptr;
  }
  return kx;
}

int32_t db_sqltype_init_update(DB_STREAM* s, const QO_LAYER* l, int32_t rows) {
  OraSdoStream* st = state(s);
  if (!st) return QO_OUT_OF_MEMORY;
  if (int32_t rc = ensure_objects(s, st, rows < 1 ? 1 : rows)) return rc;
  if (int32_t rc = db_sqltype_set_shape_coordref(s, l)) return rc;
  if (int32_t rc = read_release(s, st)) return rc;
  if (int32_t rc = load_facts(s, st, l, true)) return rc;
  st->arrays_used = 1;
  st->dirty = 1;
  return 0;
}

int32_t db_sqltype_buffer_feature(DB_STREAM* s, const QO_LAYER* l, COMPRESSED_FEATURE* shape, int32_t n) {
  OraSdoStream* st = s->sdo;
  DB_INSTANCE* inst = inst_of(s);
  if (!st || !shape || n < 0 || (!st->filter_mode && n >= static_cast<int32_t>(st->objects.size())))
    return QO_OPERATION_NOT_AVAILABLE;
  const bool z = l->eflags & kLayerZ, m = l->eflags & kLayerM;
  const bool window = st->filter_mode;
  // An envelope search (a constraint's window, or a search shape of method 1) searches
  // with the shape's envelope, which on a geographic system is a rectangle kept within
  // the earth's range; the other methods search with the shape itself.
  const bool by_envelope = window && (st->filter_method == -1 || st->filter_method == 1);
  const bool geodetic = by_envelope && (l->layer_mask & kGeodeticMask);
  SdoWriteOptions o;
  o.xy_tolerance = l->coordref ? l->coordref->xy_cluster_tol : 0;
  if (std::isnan(o.xy_tolerance)) o.xy_tolerance = 0;
  o.layer_has_z = z, o.layer_has_m = m;
  o.window_mode = window;
  o.geodetic_window = geodetic;
  o.lrs_digits = st->release >= 15;
  o.index_dims_check = st->release >= 15 && window && (z || m);
  o.index_dims = st->index_dims;
  if (o.index_dims_check && z) o.window_z[0] = st->facts.z_range[0], o.window_z[1] = st->facts.z_range[1];
  o.empty_marker = st->release >= 14 && l->layer_id != -1;

  // A filter window other than a rectangle goes as its envelope; a feature goes with its
  // inclusions made rings.
  KxShape work = nullptr;
  if (int32_t rc = KxShapeCreate(l->coordref, &work)) return MUB_map_shape_error_to_vyr(rc);
  int32_t kx = KxShapeDuplicate(shape, work);
  if (!kx && by_envelope && !KxShapeIsNil(work) && !is_rectangle(work)) kx = envelope_window(work);
  // A feature read with arcs carries them as its CAD part: written as they are while
  // they still describe it and the layer may hold them.
  std::vector<uint8_t> curved;
  const bool from_cad = !kx && !window && db_sdo_cad_shape_binary(shape, work, (l->layer_mask & kGeodeticMask) != 0,
                                                                  &curved);
  if (!kx && !window && (work->entity == 8 || work->entity == 264)) kx = KxShapeInclusionsToRings(work);
  int32_t size = 0;
  if (from_cad) size = static_cast<int32_t>(curved.size());
  else if (!kx) kx = KxShapeGetBinarySize(work, &size);
  if (!kx && size > st->binary_capacity) {
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(st->binary, static_cast<size_t>(size)));
    if (!grown) {
      KxShapeFree(work);
      return QO_OUT_OF_MEMORY;
    }
    st->binary = grown, st->binary_capacity = size;
  }
  if (!kx && from_cad) std::memcpy(st->binary, curved.data(), curved.size());
  else if (!kx) kx = KxShapeToBinaryByteOrder(work, 1, st->binary_capacity, &size, st->binary);
  // The running envelope in the layer's units: the working shape carries the layer's
  // reference, which a shape the client sent need not.
  double written[4] = {0, 0, 0, 0};
  const bool widens = !kx && !window && !KxShapeIsNil(work) && KxShapeGetExtent(work, written) == 0;
  KxShapeFree(work);
  if (kx) return MUB_map_shape_error_to_vyr(kx);

  SdoWindowResult result;
  SdoGEOMETRY* record = db_sdo_from_shape_buffer(st->binary, static_cast<size_t>(size), o, &result);
  if (!record) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_sqltype_buffer_feature::Error generating SdoGEOMETRY,\n");
    return QO_GEOMETRY_TYPE_UNKNOWN;
  }
  st->window_dims = result.dims;
  if (window) st->window_geodetic = geodetic ? 1 : 0;
  if (geodetic && db_sdo_gtype_type(record->gtype) == 1) widen_point_window(record, st->facts.tolerance);
  int32_t rc = 0;
  if (window) {
    if (!st->window_made) {
      rc = db_sdo_window_components_new(inst, &st->window);
      if (rc == 0) st->window_made = 1;
    }
    SdoWindowOptions w;
    w.srid = st->srid, w.layer_z = z, w.layer_m = m, w.release = st->release, w.filter_mode = true;
    w.window_dims = st->window_dims;
    if (rc == 0) rc = db_sqltype_buffer_element(inst, record, w, &st->window);
  } else {
    SdoRowOptions r;
    r.srid = st->srid, r.layer_z = z, r.layer_m = m, r.point_mode = st->point_mode;
    r.direct_dml = s->state_edits.noreg_insert_mode || s->state_edits.noreg_dml_mode;
    r.dirty = st->dirty;
    rc = db_sqltype_buffer_element2(inst, record, r, st->objects[size_t(n)], st->inds[size_t(n)]);
  }
  db_sdo_header_free(record);
  st->dirty = 1;
  if (rc != 0) {
    keep_instance_error(s);
    if (rc == QO_COLLECTION_TOO_LARGE) s->common.xerr.code = QO_COLLECTION_TOO_LARGE;
    return rc;
  }
  if (widens) {
    OraStreamEditBuffers& e = s->edit;
    if (written[0] < e.min_x) e.min_x = written[0];
    if (written[1] < e.min_y) e.min_y = written[1];
    if (written[2] > e.max_x) e.max_x = written[2];
    if (written[3] > e.max_y) e.max_y = written[3];
  }
  return result.status;
}

int32_t db_sdo_set_row_indicators(DB_STREAM* s, int32_t indicator, int32_t n) {
  OraSdoStream* st = s->sdo;
  if (!st || n < 0 || n >= static_cast<int32_t>(st->inds.size()) || !st->inds[size_t(n)])
    return QO_OPERATION_NOT_AVAILABLE;
  SdoGeometryIndicator& i = *st->inds[size_t(n)];
  if (indicator == OCI_IND_NULL) {
    // Before Oracle 10 a NULL value still took its gtype's indicator present.
    i.self = i.srid = i.point = i.x = i.y = i.z = i.elem_info = i.ordinates = OCI_IND_NULL;
    i.gtype = st->release >= kSdoNullGtypeRelease ? OCI_IND_NULL : OCI_IND_NOTNULL;
    return 0;
  }
  // A value: the writer of its shape sets the parts it holds.
  i.self = i.gtype = OCI_IND_NOTNULL;
  i.srid = st->srid != 0 ? OCI_IND_NOTNULL : OCI_IND_NULL;
  if (st->point_mode) {
    i.point = i.x = i.y = i.z = OCI_IND_NOTNULL;
    i.elem_info = i.ordinates = OCI_IND_NULL;
  } else {
    i.point = OCI_IND_NULL;
    i.elem_info = i.ordinates = OCI_IND_NOTNULL;
  }
  return 0;
}

int32_t db_sqltype_bind_row_object(DB_STREAM* s, DB_VYA* vya) {
  OraSdoStream* st = s->sdo;
  if (!st || st->objects.empty()) return QO_OPERATION_NOT_AVAILABLE;
  const int32_t rc = db_sqltype_bind_columns2(inst_of(s), vya, reinterpret_cast<void**>(&st->objects[0]),
                                              reinterpret_cast<void**>(&st->inds[0]));
  if (rc) keep_instance_error(s);
  return rc;
}

int32_t db_stream_add_anno_columns(const QO_LAYER* l, const std::vector<std::u16string>& columns) {
  if (!l || (l->eflags & kLayerNoAnnoCadColumns) || !(l->eflags & kLayerAnnoCad)) return 0;
  for (const std::u16string& c : columns)
    if (vyr::core::wequal_nocase(c, kAnnoCadColumn) || vyr::core::wequal_nocase(c, kAnnoTextColumn)) return 0;
  return (l->eflags & kLayerAnnotation) ? 2 : 1;
}

int32_t db_sqltype_rebind_columns(DB_STREAM* s, DB_VYA* vya, bool point_mode) {
  if (!s->common.layer) return QO_INVALID_POINTER;
  if (int32_t rc = db_sqltype_init_update(s, s->common.layer, 1)) return rc;
  s->sdo->point_mode = point_mode ? 1 : 0;
  return db_sqltype_bind_row_object(s, vya);
}

int32_t db_sqltype_init_noreg_insert(DB_STREAM* s, const QO_LAYER* l, const VYRWCHAR* owner, const VYRWCHAR* table,
                                     const VYRWCHAR* column, DB_VYA* vya, int32_t attribute) {
  if (int32_t rc = db_sqltype_init_update(s, l, 1)) return rc;
  DB_INSTANCE* inst = inst_of(s);
  OraSdoStream* st = s->sdo;
  if (!inst->sdo_column_facts) return QO_OPERATION_NOT_AVAILABLE;
  // Read for the table's column, not kept for the layer: id -1 is every unregistered table's.
  OraSdoColumnFacts facts;
  if (int32_t rc = inst->sdo_column_facts(inst, owner, table, column, false, &facts); rc != 0) {
    if (rc == QO_DB_IO_ERROR) keep_instance_error(s);
    return rc;
  }
  st->facts = facts;
  st->srid = facts.srid;
  const int32_t rc = db_sdo_bind_columns(inst, vya, attribute, reinterpret_cast<void**>(&st->objects[0]),
                                         reinterpret_cast<void**>(&st->inds[0]));
  if (rc) keep_instance_error(s);
  return rc;
}

bool db_sqltype_window_viewport(const DB_STREAM* s) {
  const OraSdoStream* st = s->sdo;
  return st && st->window_made && st->window_geodetic && st->release >= 10 && st->release <= 12;
}

int32_t db_sqltype_bind_columns(DB_STREAM* s, DB_VYA* vya, int32_t filter_kind, bool viewport) {
  OraSdoStream* st = s->sdo;
  if (!st || !st->window_made) return QO_OPERATION_NOT_AVAILABLE;
  DB_INSTANCE* inst = inst_of(s);
  SdoWindowComponents& w = st->window;
  OCIType* elem = nullptr;
  OCIType* ords = nullptr;
  int32_t rc = db_type_get_tdo(inst, "MDSYS.SDO_ELEM_INFO_ARRAY", &elem);
  if (rc == 0) rc = db_type_get_tdo(inst, "MDSYS.SDO_ORDINATE_ARRAY", &ords);
  w.elem_info_indp = &w.elem_info_ind;
  w.ordinates_indp = &w.ordinates_ind;
  const int windows = filter_kind == 2 || filter_kind == 3 ? 2 : 1;
  viewport = viewport && db_sqltype_window_viewport(s);
  st->null_srid_ind = -1;
  for (int k = 1; rc == 0 && k <= windows; ++k) {
    const std::string d = std::to_string(k);
    rc = db_vya_bind_by_name(vya, (":gtype" + d).c_str(), &w.gtype, sizeof w.gtype, SQLT_INT, &w.gtype_ind, nullptr);
    if (rc == 0 && viewport)
      rc = db_vya_bind_by_name(vya, (":srid" + d).c_str(), &st->null_srid, sizeof st->null_srid, SQLT_INT,
                               &st->null_srid_ind, nullptr);
    else if (rc == 0)
      rc = db_vya_bind_by_name(vya, (":srid" + d).c_str(), &w.srid, sizeof w.srid, SQLT_INT, &w.srid_ind, nullptr);
    if (rc == 0)
      rc = db_vya_bind_object(vya, (":elem_info" + d).c_str(), elem, reinterpret_cast<void**>(&w.elem_info), SQLT_NTY,
                              &w.elem_info_indp);
    if (rc == 0)
      rc = db_vya_bind_object(vya, (":ordinates" + d).c_str(), ords, reinterpret_cast<void**>(&w.ordinates), SQLT_NTY,
                              &w.ordinates_indp);
    if (rc == 0 && viewport)
      rc = db_vya_bind_by_name(vya, (":srid" + std::to_string(k + 2)).c_str(), &w.srid, sizeof w.srid, SQLT_INT,
                               &w.srid_ind, nullptr);
  }
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_bind_columns Bind Error (%d)\n", rc);
  DB_OCI_ERROR error{};
  db_vya_get_error(&error, vya);
  db_stream_set_dbms_error(s, &error);
  return QO_DB_IO_ERROR;
}

int32_t db_sqltype_define_column(DB_STREAM* s, DB_VYA* vya, int32_t position) {
  OraSdoStream* st = state(s);
  if (!st) return QO_OUT_OF_MEMORY;
  // A define hands OCI an empty slot, which the fetch fills with its own object (freed
  // with the state, after the statement); objects an edit made go first. The search
  // window the prepare bound stays for the execution.
  free_row_objects(inst_of(s), st);
  try {
    st->objects.push_back(nullptr);
    st->inds.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  const int32_t rc = db_sdo_define_column(inst_of(s), vya, position, reinterpret_cast<void**>(&st->objects[0]),
                                          reinterpret_cast<void**>(&st->inds[0]));
  if (rc) keep_instance_error(s);
  return rc;
}

int32_t db_sqltype_define_query_column(DB_STREAM* s, DB_VYA* vya, const QO_LAYER* l, int32_t k) {
  if (int32_t rc = db_sqltype_init_query(s, l)) return rc;
  if (int32_t rc = db_sqltype_define_column(s, vya, k + 1)) return rc;
  s->sdo->fetch_column = k;
  return 0;
}

bool db_stream_fetches_sdo_shapes(const DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  // The client's shape column, or the one a re-query appended for the stream's filters.
  const OraSearchState* st = s->sql_text.search;
  const int32_t requeried = st ? st->requery_shape_column : -1;
  // A topology layer's column is read through get_geometry() as the same object.
  return l && (l->eflags & (kQuerySdoGeometry | kQueryTopology)) && s->sdo && s->sdo->query_setup && s->sdo->fetch_column >= 0 &&
         (s->sdo->fetch_column == s->query.shape_column || s->sdo->fetch_column == requeried) &&
         !s->sdo->objects.empty();
}

int32_t db_sqltype_prepare_column_select(DB_STREAM* s, const QO_LAYER* l) {
  if (l->layer_id == -1) return 0;
  std::u16string sql;
  try {
    sql = u"SELECT " + std::u16string(l->spatial_column) + u" from " + db_query_layer_qualifier(l);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  DB_VYA* vya = &s->fetch.query[0];
  vya->define_count = 1;
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str()); rc != 0) return rc;
  return db_sqltype_define_column(s, vya, 1);
}

int32_t db_sqltype_copy_feature_row(DB_STREAM* s, const QO_LAYER* l, int64_t fid, COMPRESSED_FEATURE* feature) {
  OraSdoStream* st = s->sdo;
  if (!st || st->objects.empty() || !st->objects[0] || !st->shape) return QO_OPERATION_NOT_AVAILABLE;
  DB_INSTANCE* inst = inst_of(s);
  if (!st->record && !(st->record = db_sdo_header_new())) return QO_OUT_OF_MEMORY;
  st->fetched_null = 0;
  SdoFetchOptions o;
  o.layer_z = l->eflags & kLayerZ, o.layer_m = l->eflags & kLayerM;
  o.release = st->release;
  o.shape.arcs_by_vertex = inst->release.release <= 0 || inst->release.release > 91999;
  o.shape.invalid_shape_mode = s->edit.invalid_shape_mode != 0;
  o.shape.registered = l->layer_id != -1;
  if (l->layer_id == -1) o.unregistered_srid = &st->unregistered_srid;
  SdoFetchResult result;
  int32_t rc = db_sdo_copy_fetched_value(inst, st->objects[0], st->inds[0], o, st->record, &st->binary_capacity,
                                         &st->binary, st->shape, &result);
  if (rc == QO_DB_IO_ERROR) keep_instance_error(s);
  if (result.null_value) {
    st->fetched_null = 1;
    return 0;
  }
  bool marked = false;
  if (rc != 0 && rc != QO_DB_IO_ERROR && rc != QO_OUT_OF_MEMORY && rc != QO_COORDREF_MISMATCH &&
      rc != QO_GEOMETRY_TYPE_UNKNOWN && o.shape.invalid_shape_mode) {
    // The row goes on with its shape marked.
    st->last_shape_error = rc;
    const int32_t dims = db_sdo_dims(st->record->gtype);
    if (KxShapeGetNumPoints(st->shape) == 0 && dims > 0) st->shape->numofpts = st->record->ordinate_count / dims;
    marked = true;
    rc = 0;
  } else if (rc != 0) {
    st->last_shape_error = rc;
    return rc;
  }
  if (!feature) return 0;
  if (MUB_comp_feature_alloc2(feature, st->shape) != 0) return QO_OUT_OF_MEMORY;
  if (int32_t kx = KxsShapeMemcpy(feature, st->shape)) return MUB_map_shape_error_to_vyr(kx);
  if (l->layer_id != -1) feature->fid = fid;
  // The value's arcs travel with the feature as its CAD part, so that writing it back
  // keeps them; a feature reused from an earlier row loses that row's.
  const bool curved = result.curved_size > 0;
  if (curved) {
    if (int32_t cad = db_sdo_copy_cad_to_feature(feature, st->binary, result.curved_size)) return cad;
  } else if (feature->cad) {
    // An annotation or CAD layer's own CAD part comes from the row's parts value.
    MUB_set_cad_buffer(feature, nullptr, 0);
  }
  if (int32_t kx = MUB_feature_compress(feature, (l->eflags & ~kLayerAnnoCad) | (curved ? MUB_COMP_ANNO_CAD : 0)))
    return kx == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(kx);
  // The mark goes on the delivered feature alone, once it is made: the shape library
  // takes no kind outside its own, so a marked shape could be neither copied nor
  // compressed, and the filters test the shape as read.
  if (marked) feature->entity = static_cast<int16_t>(feature->entity + kInvalidEntityRaise);
  return 0;
}

namespace {

constexpr uint64_t kPartsLobPiece = 60000;

// The messages of a parts value's read.
struct PartsReadMessages {
  const char* read_error;
  const char* short_read;
};
constexpr PartsReadMessages kWholeFeatureRead{"S_copy_SPATIAL_feature::OCILobRead error (%d)\n",
                                              "S_copy_SPATIAL_feature::Cannot read LOB of (%d) Bytes\n"};
constexpr PartsReadMessages kPartsRead{"S_copy_LOB_feature::OCILobRead error (%d)\n",
                                       "S_copy_LOB_feature::Cannot read LOB of (%d) Bytes\n"};

// A row's parts value whole: its bytes and the size its leading integer declares, which
// `extra` bytes must follow. -51 for a failed read (the DBMS error in the stream) or a
// value shorter than it declares (logged with the declared size), never read past.
int32_t read_parts_value(DB_STREAM* s, DB_VYA* vya, OCILobLocator* lob, const PartsReadMessages& m, int32_t extra,
                         std::vector<uint8_t>* bytes, int32_t* declared) {
  DB_INSTANCE* inst = inst_of(s);
  if (int32_t rc = db_vya_lob_read_all(vya, lob, kLobBinary, kPartsLobPiece, bytes); rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, m.read_error, vya->last_status ? vya->last_status : rc);
    keep_instance_error(s);
    return QO_DB_IO_ERROR;
  }
  const int32_t length = bytes->size() > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bytes->size());
  const int32_t total = MUB_compressed_size_from_bytes(bytes->data(), length);
  if (total <= 0 || static_cast<int64_t>(total) + extra > length) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, m.short_read, total > 0 ? total + extra : total);
    db_xerr_set(&s->common.xerr, QO_DB_IO_ERROR, 0, nullptr, nullptr);
    return QO_DB_IO_ERROR;
  }
  *declared = total;
  return 0;
}

// Row `row`'s text of select position `column` (empty when NULL), at most an annotation's.
std::u16string fetched_anno_text(const OraSqlFetch& fetch, int32_t column, int32_t row) {
  if (column < 0 || size_t(column) >= fetch.columns.size() || row < 0) return {};
  const OraSqlFetch::Column& c = fetch.columns[size_t(column)];
  if (size_t(row) >= c.indicators.size() || c.indicators[size_t(row)] == -1 || c.define_size < 2) return {};
  const auto* at = reinterpret_cast<const char16_t*>(c.buffer.data() + size_t(row) * size_t(c.define_size));
  size_t room = std::min(size_t(c.define_size) / 2, size_t(MUB_ANNO_TEXT_LEN));
  // A fixed-width define ends where its returned length says, not at a terminator.
  if (c.define_type == SQLT_CHR && size_t(row) < c.lengths.size())
    room = std::min(room, size_t(c.lengths[size_t(row)]) / 2);
  size_t n = 0;
  while (n < room && at[n]) ++n;
  return std::u16string(at, n);
}

int32_t compress_code(int32_t kx) { return kx == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(kx); }

// The annotation and CAD parts a layer's parts value carries (the transfer form of the
// feature the writer wrote) onto the row's feature: on annotation layers its annotation,
// on CAD layers its CAD part in place of the feature's own.
int32_t attach_parts(DB_STREAM* s, DB_VYA* vya, OCILobLocator* lob, const QO_LAYER* l, COMPRESSED_FEATURE* feature) {
  std::vector<uint8_t> bytes;
  int32_t declared = 0;
  if (int32_t rc = read_parts_value(s, vya, lob, kPartsRead, 0, &bytes, &declared)) return rc;
  COMPRESSED_FEATURE parts;
  KxsShapeInit(l->coordref, &parts);
  parts.data = bytes.data();
  parts.data_size = declared;
  int32_t rc = 0;
  if (l->eflags & kLayerAnnotation) {
    MUB_ANNO* anno = nullptr;
    if (MUB_anno_create(&anno) != 0) rc = QO_OUT_OF_MEMORY;
    if (!rc && (rc = MUB_uncompress_anno(&parts, anno)) == 0) {
      if (!feature->anno && MUB_anno_create(&feature->anno) != 0) rc = QO_OUT_OF_MEMORY;
      if (!rc) rc = MUB_anno_copy(anno, feature->anno);
    }
    MUB_anno_free(anno);
  }
  if (!rc && (l->eflags & kLayerCad)) {
    const uint8_t* cad = nullptr;
    int32_t cad_size = 0;
    if ((rc = MUB_get_cad_buffer(&parts, &cad, &cad_size)) == 0 && cad_size > 0)
      rc = MUB_set_cad_buffer(feature, cad, cad_size);
  }
  parts.data = nullptr;
  parts.data_size = 0;
  MUB_comp_feature_free(&parts);
  return rc ? compress_code(rc) : 0;
}

}  // namespace

int32_t S_copy_SPATIAL_feature(DB_STREAM* s, DB_VYA* vya, OCILobLocator* lob, const QO_LAYER* l, int64_t fid,
                               bool expand, COMPRESSED_FEATURE* feature) {
  constexpr int32_t kTrailerBytes = 6;  // point count and entity after the compressed bytes
  std::vector<uint8_t> bytes;
  int32_t total = 0;
  // Never more than arrived: the header's size and the trailer must both be there.
  if (int32_t rc = read_parts_value(s, vya, lob, kWholeFeatureRead, kTrailerBytes, &bytes, &total)) return rc;
  if (MUB_comp_feature_alloc_by_size(feature, l->eflags, total) != 0) return QO_OUT_OF_MEMORY;
  std::memcpy(feature->data, bytes.data(), size_t(total));
  feature->data_size = total;
  // The arrays an earlier row left are not this feature's.
  feature->flags &= ~KX_SF_ACTIVE;
  const uint8_t* t = bytes.data() + total;
  feature->numofpts = static_cast<int32_t>(uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 |
                                           uint32_t(t[3]) << 24);
  feature->entity = static_cast<int16_t>(uint16_t(t[4]) | uint16_t(t[5]) << 8);
  feature->fid = fid;
  if (expand) {
    // The parts are the stored feature's: a CAD part an earlier row left goes.
    if (feature->cad) MUB_set_cad_buffer(feature, nullptr, 0);
    if (int32_t kx = MUB_feature_uncompress(1, feature, l)) return compress_code(kx);
  }
  return 0;
}

int32_t S_copy_sqltype_feature(DB_STREAM* s, int64_t fid, COMPRESSED_FEATURE* feature) {
  const QO_LAYER* l = s->common.layer;
  if (!l || !s->sdo) return QO_INVALID_POINTER;
  const OraSqlFetch* fetch = s->sql_text.fetch;
  const int32_t row = fetch ? fetch->batch_row : -1;
  // The row's parts value of an annotation or CAD layer, null when it has none.
  OCILobLocator* parts = nullptr;
  const int16_t a = s->arrays.annotation_column;
  if ((l->eflags & kLayerAnnoCad) && feature && fetch && a >= 0 && size_t(a) < fetch->columns.size() && row >= 0) {
    const OraSqlFetch::Column& c = fetch->columns[size_t(a)];
    if (c.locators && size_t(row) < c.indicators.size() && c.indicators[size_t(row)] != -1) parts = c.locators[row];
  }
  const int16_t t = s->arrays.annotation_text_column;
  const bool text = feature && fetch && t >= 0;
  if (parts && (l->layer_mask & kLayerWholeFeatureInParts)) {
    // The layer keeps the whole feature in the parts column: the row's feature is that.
    s->sdo->fetched_null = 0;
    if (int32_t rc = S_copy_SPATIAL_feature(s, db_stream_query_statement(s), parts, l, fid, text, feature)) return rc;
    if (!text) return 0;
  } else {
    if (int32_t rc = db_sqltype_copy_feature_row(s, l, fid, feature)) return rc;
    if (!feature || s->sdo->fetched_null) return 0;
    if (parts) {
      if (int32_t rc = attach_parts(s, db_stream_query_statement(s), parts, l, feature)) return rc;
    }
    if (!parts && !text) return 0;
  }
  // The row's text column names the feature's annotation text, and the transfer form is
  // made again so that the parts travel with the feature.
  if (text) {
    if (int32_t rc = db_shape_set_anno_text(feature, fetched_anno_text(*fetch, t, row))) return rc;
  }
  if (int32_t kx = MUB_feature_compress(feature, l->eflags | MUB_COMP_ANNO_CAD)) return compress_code(kx);
  return 0;
}

int32_t db_stream_filter_shape_bind_count(const DB_STREAM* s) {
  return (s->sdo && s->sdo->filter_shape_set ? 4 : 0) + db_stgeom_filter_bind_count(s);
}

int32_t db_stream_bind_filter_shape(DB_STREAM* s, DB_VYA* vya) {
  if (s->st_filter && s->st_filter->set) return db_stgeom_bind_ql_filter_columns(s, vya);
  if (!s->sdo || !s->sdo->filter_shape_set) return 0;
  return db_sqltype_bind_columns(s, vya, 0);
}

void db_stream_filter_shape_clear(DB_STREAM* s) {
  db_stgeom_filter_clear(s);
  if (!s->sdo) return;
  s->sdo->filter_shape_set = 0;
  s->sdo->filter_method = -1;
}

}  // namespace vyr::ora

namespace {

constexpr int32_t kFilterSdo = 4;
constexpr int32_t kFilterStGeometry = 3;
constexpr int32_t kPseudoLayerSdoFlags = 0x8000080;
constexpr int32_t kPseudoLayerStFlags = 0x4400080;
constexpr int32_t kGeodeticSystem = 2;
constexpr int32_t kNoSrid = -999;
constexpr double kFilterTolerance = 0.001;
constexpr double kFilterToleranceWithoutSrid = 5e-7;

// The stream's own pseudo layer (layer id -1): a cache record the stream points at is
// the cache's and is never changed here; the stream takes a layer of its own instead.
int32_t own_pseudo_layer(DB_STREAM* s, const KxCoordRef* shape_ref, int32_t srid, QO_LAYER** out) {
  QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id != -1) {
    l = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
    if (!l) return QO_OUT_OF_MEMORY;
    s->common.layer = l;
  } else if (l->coordref) {
    // The stream's working shape is in the old reference: it takes the new one next.
    if (s->sdo && s->sdo->shape && s->sdo->shape->coordref == l->coordref) s->sdo->shape->coordref = nullptr;
    std::free(l->coordref->description);
    KxCoordRefFree(l->coordref);
    l->coordref = nullptr;
  }
  l->layer_id = -1;
  l->eflags = 0;
  l->layer_mask = 0;
  KxCoordRef* ref = nullptr;
  int32_t kx = KxCoordRefCreate(&ref);
  if (!kx) kx = KxCoordRefSetPrecision(ref, 64);
  if (!kx && shape_ref) {
    kx = KxCoordRefDuplicate(shape_ref, ref);
    ref->description = nullptr;  // the shape's text stays the caller's
  }
  if (kx) {
    if (ref) KxCoordRefFree(ref);
    return MUB_map_shape_error_to_vyr(kx);
  }
  ref->srid = srid;
  l->coordref = ref;
  *out = l;
  return 0;
}

}  // namespace

extern "C" {

int DB_stream_set_spatial_filter_shape(DB_STREAM* s, int32_t kind, int32_t method, int32_t srid, int32_t cs_kind,
                                       int32_t layer_flags, int32_t, const double*, const double*,
                                       COMPRESSED_FEATURE* shape) {
  using namespace vyr::ora;
  if (!s || !shape) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (kind != kFilterSdo && kind != kFilterStGeometry) return 0;
  QO_LAYER* l = nullptr;
  if (int32_t rc = own_pseudo_layer(s, shape->coordref, srid, &l)) return rc;
  if (kind == kFilterStGeometry) {
    // One kind of search shape a stream: the last one set is bound.
    db_stgeom_filter_free(s);
    if (s->sdo) s->sdo->filter_shape_set = 0;
    l->eflags = layer_flags | kPseudoLayerStFlags;
    return db_stgeom_set_filter_shape(s, l, method, srid, shape);
  }
  db_stgeom_filter_free(s);
  l->eflags = layer_flags | kPseudoLayerSdoFlags;
  if (cs_kind == kGeodeticSystem) l->layer_mask |= kGeodeticSystem;
  s->fetch.storage = kSdoStorage;
  if (int32_t rc = db_sqltype_init_query(s, l)) return rc;
  OraSdoStream* st = s->sdo;
  // The window's srid and tolerances are the filter's own.
  const bool with_srid = srid != kNoSrid && srid > 0;
  st->srid = with_srid ? srid : 0;
  st->facts.srid = st->srid;
  st->facts.tolerance[0] = st->facts.tolerance[1] = with_srid ? kFilterTolerance : kFilterToleranceWithoutSrid;
  st->filter_mode = 1;
  st->filter_method = method;
  const int32_t rc = db_sqltype_buffer_feature(s, l, shape, 0);
  st->filter_mode = 0;
  if (rc != 0 && rc != QO_OUTSIDE_GEOGRAPHIC_RANGE) return rc;
  st->filter_shape_set = 1;
  return rc;
}

}  // extern "C"
