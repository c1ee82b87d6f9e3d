// Long values read whole, and the coordinate reference of a layer that is not registered.
#include "vyr/cli/stream/shape_refs.h"

#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::cli {

namespace {

constexpr int32_t kShapeZ = 0x10000;
constexpr int32_t kShapeM = 0x80000;
constexpr size_t kDescriptionBytes = 1024;

int32_t client_code(int32_t kx) {
  const int32_t mapped = MUB_map_shape_error_to_client(kx);
  return mapped == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : mapped;
}

int32_t core_code(int32_t rc) { return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc; }

// The layer's description buffer, made when it has none (kDescriptionBytes at least).
char* description_buffer(KxCoordRef* ref, size_t bytes) {
  if (ref->description && bytes <= kDescriptionBytes) return ref->description;
  auto* text = static_cast<char*>(std::calloc(1, bytes));
  if (!text) return nullptr;
  std::free(ref->description);
  ref->description = text;
  return text;
}

// The client's own coordinate reference for the stream, copied with its text.
int copy_stream_coordref(const KxCoordRef* from, KxCoordRef* to) {
  char* own = to->description;
  // Not reported: the reference keeps what it had.
  if (KxCoordRefDuplicate(from, to) != 0) {
    to->description = own;
    return 0;
  }
  to->description = own;
  const size_t need = from->description ? std::strlen(from->description) + 1 : 1;
  char* text = description_buffer(to, need > kDescriptionBytes ? need : kDescriptionBytes);
  if (!text) return QO_OUT_OF_MEMORY;
  std::memcpy(text, from->description ? from->description : "", need);
  return 0;
}

// The projection library's system of srid with its default origins and units.
int set_known_system(const RqObject* cs, int32_t flags, KxCoordRef* ref) {
  if (int32_t rc = MUB_coordref_get_default_offsets_units_using_cs(cs, flags, ref)) return core_code(rc);
  char* text = description_buffer(ref, kDescriptionBytes);
  if (!text) return QO_OUT_OF_MEMORY;
  // A definition longer than the usual buffer gets a larger one rather than none.
  if (rq_coordsys_to_string(cs, text, kDescriptionBytes) == -2) {
    char* large = static_cast<char*>(std::calloc(1, LAYER_COORDREF_TEXT_BYTES));
    if (!large) return QO_OUT_OF_MEMORY;
    std::free(ref->description);
    ref->description = large;
    rq_coordsys_to_string(cs, large, LAYER_COORDREF_TEXT_BYTES);
  }
  return 0;
}

// The engine's spatial reference of srid, or the default reference when there is none.
int set_registered_system(DB_INSTANCE* inst, DB_STREAM* stream, int32_t srid, KxCoordRef* ref) {
  DB_SREFINFO record{};
  int rc = inst ? DB_spatial_ref_get_info(inst, srid, &record) : QO_SRID_UNKNOWN;
  if (rc == QO_SRID_UNKNOWN || rc == QO_COORDSYS_UNKNOWN) {
    std::free(ref->description);
    ref->description = nullptr;
    return db_coordref_set_default(ref);
  }
  if (rc != 0) {
    if (rc == QO_DB_IO_ERROR && stream) db_stream_copy_instance_xerr(inst, stream);
    return rc;
  }
  rc = copy_stream_coordref(record.coordref, ref);
  std::free(record.coordref->description);
  KxCoordRefFree(record.coordref);
  if (rc != 0) return rc;
  // The row gives origins and units only: the reference is made usable with them, and
  // takes the system its text names when the projection library knows it.
  if (ref->description && ref->description[0]) KxCoordRefSetByDescription(ref, nullptr);
  const int32_t kx = KxCoordRefSetOriginsUnits(ref, ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits,
                                               ref->falsem, ref->munits);
  return kx == 0 ? 0 : client_code(kx);
}

}  // namespace

int db_adopt_srid(DB_INSTANCE* inst, DB_STREAM* stream, const KxCoordRef* stream_ref, QO_LAYER* layer, int32_t srid) {
  KxCoordRef* ref = layer->coordref;
  if (stream_ref) {
    if (int rc = copy_stream_coordref(stream_ref, ref)) return rc;
  } else if (RqObject* cs = rq_factory_coordsys(srid)) {
    const int rc = set_known_system(cs, layer->eflags | kShapeZ | kShapeM, ref);
    rq_coordsys_del(cs);
    if (rc != 0) return rc;
  } else if (int rc = set_registered_system(inst, stream, srid, ref)) {
    return rc;
  }
  ref->srid = srid;
  return 0;
}

int db_cursor_read_long_value(vyr::odbc::CliCursor* c, int16_t column, std::vector<uint8_t>* value, bool* null) {
  constexpr int32_t kPiece = 60000;
  value->clear();
  int is_null = 0;
  for (;;) {
    const size_t at = value->size();
    value->resize(at + kPiece);
    int32_t length = 0;
    if (int rc = c->getBlobSegment(column, kPiece, &is_null, &length, value->data() + at)) return rc;
    value->resize(at + size_t(length > 0 ? length : 0));
    if (is_null || length <= 0) break;
  }
  *null = is_null != 0;
  return 0;
}

}  // namespace vyr::cli
