// The connection's layer cache: preallocated QO_LAYER slots keyed by session id,
// stamped with the server's layer stamps, and the lookup by layer id.
#include "layer_cache_internal.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unicode/ustring.h>

#include "layer_sql.h"
#include "vyr/common/backend.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::common {

namespace {

// Units that are NaN or below 1 give no usable rounding, so both values become 0 instead of going
// through the shape library's calculation.
void rounding(double units, double* round, double* half) {
  if (!rq_double_is_nan(units) && units >= 1) {
    *round = KxsCalcCRound(units);
    *half = KxsCalcHalfSU(*round);
  } else {
    *round = 0;
    *half = 0;
  }
}

// Also copes with a half-built record from alloc_record, where one or both references are still
// null.
void free_record(QO_LAYER* rec) {
  if (!rec) return;
  db_coordref_free_with_text(rec->coordref);
  db_coordref_free_with_text(rec->secondary_coordref);
  std::free(rec);
}

// On failure *out may hold a partly built record. The caller has to pass it to free_record, as
// layer_cache_add does.
int alloc_record(QO_LAYER** out) {
  *out = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!*out) return QO_OUT_OF_MEMORY;
  if (int rc = db_coordref_create_with_text(&(*out)->coordref, LAYER_COORDREF_TEXT_BYTES)) return rc;
  return db_coordref_create_with_text(&(*out)->secondary_coordref, LAYER_COORDREF_TEXT_BYTES);
}

// Grows every per-slot array to `capacity`. A slot's record, with its two coordinate
// references, is made when the slot is first filled: making all 500 at once cost every
// session's open a few milliseconds that most sessions never use.
int resize(LAYER_CACHE* c, int32_t capacity) {
  // On a new cache the three arrays are null, and realloc then acts as malloc. Each result is
  // stored at once, so if a later realloc fails the cache still points at valid blocks.
  auto* recs = static_cast<QO_LAYER**>(std::realloc(c->records, sizeof(QO_LAYER*) * capacity));
  if (!recs) return QO_OUT_OF_MEMORY;
  c->records = recs;
  for (int32_t i = c->capacity; i < capacity; ++i) recs[i] = nullptr;
  auto* stamps = static_cast<uint32_t*>(std::realloc(c->stamps, sizeof(uint32_t) * capacity));
  if (!stamps) return QO_OUT_OF_MEMORY;
  c->stamps = stamps;
  auto* keys = static_cast<LayerCacheKey*>(std::realloc(c->keys, sizeof(LayerCacheKey) * capacity));
  if (!keys) return QO_OUT_OF_MEMORY;
  c->keys = keys;
  for (int32_t i = c->capacity; i < capacity; ++i) {
    stamps[i] = 0;
    keys[i] = LayerCacheKey{0, 0, 0, 0};
  }
  // Raised only after all three arrays have grown. Until then the old capacity stands, and it is
  // true for each of them.
  c->capacity = capacity;
  return 0;
}

// The two coordinate references survive the memset because their buffers are reused by the next
// layer in this slot. QO_LAYER_ID_EMPTY is what marks the slot as free for layer_cache_add and
// makes find_row pass over it.
void clear_slot(QO_LAYER* rec) {
  KxCoordRef* cr = rec->coordref;
  KxCoordRef* cr2 = rec->secondary_coordref;
  std::memset(rec, 0, sizeof(*rec));
  rec->coordref = cr;
  rec->secondary_coordref = cr2;
  rec->layer_id = QO_LAYER_ID_EMPTY;
  rec->minimum_id = 1;
}

void copy_names(QO_LAYER* dst, const QO_LAYER* src) {
  std::memcpy(dst->database_name, src->database_name, sizeof(dst->database_name));
  std::memcpy(dst->description, src->description, sizeof(dst->description));
  std::memcpy(dst->table_name, src->table_name, sizeof(dst->table_name));
  std::memcpy(dst->owner, src->owner, sizeof(dst->owner));
  std::memcpy(dst->spatial_column, src->spatial_column, sizeof(dst->spatial_column));
  std::memcpy(dst->layer_config, src->layer_config, sizeof(dst->layer_config));
  // The copies above take whole buffers whatever they hold, so the last unit of each is forced to
  // zero to keep later name comparisons inside the array.
  dst->database_name[QO_LAYER_NAME_LEN - 1] = 0;
  dst->description[QO_LAYER_DESC_LEN - 1] = 0;
  dst->table_name[QO_LAYER_TABLE_LEN - 1] = 0;
  dst->owner[QO_LAYER_NAME_LEN - 1] = 0;
  dst->spatial_column[QO_LAYER_NAME_LEN - 1] = 0;
  dst->layer_config[QO_LAYER_KEYWORD_LEN - 1] = 0;
}

// Slot contents from a row; the base layer id only when adding.
int copy_row(DB_INSTANCE* instance, QO_LAYER* slot, const QO_LAYER* row, bool with_base) {
  const LayerSqlDialect& d = layer_dialect(common_state(instance)->backend);
  slot->layer_id = row->layer_id;
  slot->gsize1 = row->gsize1;
  slot->gsize2 = row->gsize2;
  slot->gsize3 = row->gsize3;
  slot->minx = row->minx;
  slot->miny = row->miny;
  slot->maxx = row->maxx;
  slot->maxy = row->maxy;
  slot->minz = row->minz;
  slot->minm = row->minm;
  slot->maxz = row->maxz;
  slot->maxm = row->maxm;
  slot->eflags = row->eflags;
  slot->layer_mask = row->layer_mask;
  slot->cdate = row->cdate;
  slot->privileges = row->privileges;
  slot->optimal_array_size = row->optimal_array_size;
  slot->stats_date = row->stats_date;
  slot->minimum_id = row->minimum_id;
  if (with_base) slot->base_layer_id = row->base_layer_id;
  // The reference is copied by value into the slot's own object. The row keeps its pointer, and
  // the two can be freed independently.
  if (row->coordref) db_coordref_copy(slot->coordref, row->coordref, true);
  // A secondary reference counts only if the back-end supports one and the layer's mask says it is
  // set; otherwise the slot's secondary reference is left as it was.
  if (d.has_secondary && (row->layer_mask & QO_LAYER_MASK_SECONDARY) && row->secondary_coordref) {
    if (!slot->secondary_coordref)
      if (int rc = db_coordref_create_with_text(&slot->secondary_coordref, LAYER_COORDREF_TEXT_BYTES))
        return rc;
    db_coordref_copy(slot->secondary_coordref, row->secondary_coordref, true);
  }
  copy_names(slot, row);
  return 0;
}

// Stamps are kept and compared by their low 32 bits only: 0x100000005 is stored as 5. Both sides
// of the comparison in slot_current go through here.
uint32_t low_stamp(DB_INSTANCE* instance, int32_t layer_id) {
  return static_cast<uint32_t>(static_cast<uint64_t>(db_layer_get_TLM(instance, layer_id)));
}

bool names_equal(BackendServices* be, const VYRWCHAR* a, const VYRWCHAR* b) {
  return be->compare_names(a, b);
}

}  // namespace

LAYER_CACHE* cache_of(DB_INSTANCE* instance) {
  return instance ? common_state(instance)->layer_cache : nullptr;
}

// Names of 259 units or more are refused.
constexpr int32_t kFoldLimit = 259;

// The case mapping follows the instance's locale. A null name gives an empty result and success,
// so callers must treat a missing name and an empty one alike.
int fold_name(DB_INSTANCE* instance, const VYRWCHAR* name, bool lower, std::u16string* out) {
  out->clear();
  if (!name) return 0;
  int32_t len = 0;
  while (name[len]) {
    // The longest name accepted has 258 units. The mapped text is held to the same limit below,
    // since changing case can lengthen it; the buffer has three times the room for that.
    if (++len >= kFoldLimit) return QO_INVALID_PARAM_VALUE;
  }
  const char* locale = common_state(instance)->hooks.locale;
  UChar buf[kFoldLimit * 3];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = lower ? u_strToLower(buf, kFoldLimit * 3, name, len, locale ? locale : "", &err)
                    : u_strToUpper(buf, kFoldLimit * 3, name, len, locale ? locale : "", &err);
  if (U_FAILURE(err) || n >= kFoldLimit) return QO_INVALID_PARAM_VALUE;
  out->assign(buf, n);
  return 0;
}

// Copies field by field so that dst keeps its own text buffer. With copy_text set, that buffer
// must hold LAYER_COORDREF_TEXT_BYTES; longer text is cut and still terminated. A source without
// text empties the destination's.
void db_coordref_copy(KxCoordRef* dst, const KxCoordRef* src, bool copy_text) {
  if (!dst || !src || dst == src) return;
  dst->falsex = src->falsex;
  dst->falsey = src->falsey;
  dst->xyunits = src->xyunits;
  dst->falsez = src->falsez;
  dst->zunits = src->zunits;
  dst->falsem = src->falsem;
  dst->munits = src->munits;
  // The rounding values are worked out again from the units instead of being copied, so they fit
  // even if the source never had them calculated.
  rounding(src->xyunits, &dst->xy_round, &dst->xy_half);
  rounding(src->zunits, &dst->z_round, &dst->z_half);
  rounding(src->munits, &dst->m_round, &dst->m_half);
  dst->srid = src->srid;
  dst->object_flags = src->object_flags;
  dst->state_flags = src->state_flags;
  dst->precision = src->precision;
  dst->xy_cluster_tol = src->xy_cluster_tol;
  dst->z_cluster_tol = src->z_cluster_tol;
  dst->m_cluster_tol = src->m_cluster_tol;
  if (copy_text && dst->description) {
    size_t n = 0;
    if (src->description)
      for (; n + 1 < LAYER_COORDREF_TEXT_BYTES && src->description[n]; ++n)
        dst->description[n] = src->description[n];
    dst->description[n] = 0;
  }
}

// One cache can hold the same layer for several session ids, so both the id and the session must
// match. Slots below in_use have a record, even when emptied, which is why records[i] is read
// without a check.
int32_t find_by_id(DB_INSTANCE* instance, int32_t layer_id) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return -1;
  uint32_t session = common_state(instance)->backend->current_vyr_id(instance);
  for (int32_t i = 0; i < c->in_use; ++i)
    if (c->records[i]->layer_id == layer_id && c->keys[i].session == session) return i;
  return -1;
}

// Row's slot: same names, or same layer id in the same database (and creation date when
// asked), under the current session id. Ids are numbered per database's LAYERS table.
int32_t find_row(DB_INSTANCE* instance, const QO_LAYER* row, bool match_cdate) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return -1;
  BackendServices* be = common_state(instance)->backend;
  uint32_t session = be->current_vyr_id(instance);
  for (int32_t i = 0; i < c->in_use; ++i) {
    const QO_LAYER* r = c->records[i];
    // An emptied slot has blank names that could match a row with blank names, so it is skipped
    // before any comparison.
    if (r->layer_id == QO_LAYER_ID_EMPTY || c->keys[i].session != session) continue;
    if (names_equal(be, r->database_name, row->database_name) &&
        names_equal(be, r->owner, row->owner) && names_equal(be, r->table_name, row->table_name) &&
        names_equal(be, r->spatial_column, row->spatial_column))
      return i;
    // Reached when the names differ, for instance after a rename: the id within the same database
    // still identifies the layer. With match_cdate, a layer created later under a reused id is not
    // taken for the old one.
    if (r->layer_id == row->layer_id && names_equal(be, r->database_name, row->database_name) &&
        (!match_cdate || r->cdate == row->cdate))
      return i;
  }
  return -1;
}

// The slot must still hold its names, because they select the table. Slots of other sessions are
// reset too, as the session is not compared.
void forget_whole_table(DB_INSTANCE* instance, int32_t slot) {
  LAYER_CACHE* c = cache_of(instance);
  BackendServices* be = common_state(instance)->backend;
  const QO_LAYER* r = c->records[slot];
  for (int32_t i = 0; i < c->in_use; ++i) {
    const QO_LAYER* o = c->records[i];
    if (o->layer_id != QO_LAYER_ID_EMPTY && names_equal(be, o->database_name, r->database_name) &&
        names_equal(be, o->owner, r->owner) && names_equal(be, o->table_name, r->table_name))
      c->keys[i].whole_table = 0;
  }
}

// A slot is stale if it was marked changed or if the layer's stamp has moved since the slot was
// filled.
bool slot_current(DB_INSTANCE* instance, int32_t slot) {
  LAYER_CACHE* c = cache_of(instance);
  return !c->keys[slot].changed && c->stamps[slot] == low_stamp(instance, c->records[slot]->layer_id);
}

int revalidate_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t slot) {
  LAYER_CACHE* c = cache_of(instance);
  // During a bulk load slots are taken as they are, which spares a catalogue read per layer.
  if (c->bulk) return 0;
  int32_t id = c->records[slot]->layer_id;
  if (slot_current(instance, slot)) return 0;
  return db_layer_cache_read_by_id(instance, stream, id, LAYER_STORE_REFRESH);
}

// Works out the effective privileges on a layer. Without select on the layer's table the call
// fails. *bits is written only on success.
int db_layer_set_access(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* layer,
                        int32_t* bits) {
  BackendServices* be = common_state(instance)->backend;
  const LayerSqlDialect& d = layer_dialect(be);
  int32_t priv = 0;
  int rc = be->table_privileges(instance, stream, be->layer_table_name(*layer).c_str(), &priv);
  if (rc == 0 && !(priv & QO_PRIV_SELECT)) rc = QO_NO_PERMISSIONS;
  // Layers whose shapes sit in a geometry, ST geometry or geography column have no separate
  // feature table to check.
  if (rc == 0 && d.checks_feature_table &&
      !(layer->eflags & (QO_STORAGE_GEOMETRY_TYPE | QO_STORAGE_STGEOM_TYPE | QO_STORAGE_GEOGRAPHY_TYPE))) {
    // A back-end that names no feature table keeps the shapes in the business table.
    const std::u16string feature = be->feature_table_for_layer(*layer);
    if (!feature.empty()) {
      int32_t fpriv = 0;
      rc = be->table_privileges(instance, stream, feature.c_str(), &fpriv);
      // Only what is granted on both tables remains: select and update on one with select alone on
      // the other leaves select.
      if (rc == 0) priv &= fpriv;
    }
  }
  if (rc == 0 && (layer->eflags & QO_LAYER_SELECT_ONLY)) priv &= QO_PRIV_SELECT;
  // Runs after a failure as well, so the privilege query is not left open on any path.
  if (d.releases_privilege_query) be->release_privilege_query(instance);
  if (rc == 0) *bits = priv;
  return rc;
}

// Returns the existing record if the layer is cached, otherwise fills a slot from the row. The
// counter rises only for a newly filled slot.
int layer_cache_add(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* row, int16_t* counter,
                    QO_LAYER** out) {
  *out = nullptr;
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return QO_FAILURE;
  // A bulk load skips the search, so its caller has to supply each layer once; a repeated row
  // would take a second slot.
  if (!c->bulk) {
    int32_t found = find_row(instance, row, false);
    if (found >= 0) {
      QO_LAYER* rec = c->records[found];
      // The cached record may be stale, so it is checked against the server's stamp before it is
      // handed out; the row passed in is not copied into it.
      int rc = revalidate_by_id(instance, stream, found);
      if (rc == 0) *out = rec;
      return rc;
    }
  }
  int32_t slot = -1;
  // Emptied slots are used before the cache grows. This keeps in_use low and reuses their
  // coordinate references.
  for (int32_t i = 0; i < c->in_use; ++i)
    if (c->records[i]->layer_id == QO_LAYER_ID_EMPTY) {
      slot = i;
      break;
    }
  if (slot < 0) {
    if (c->in_use == c->capacity)
      if (int rc = resize(c, c->capacity * 2)) return rc;
    slot = c->in_use;
  }
  BackendServices* be = common_state(instance)->backend;
  int32_t priv = row->privileges;
  // Access is determined before the slot is touched, so a layer the user may not select never
  // enters the cache. Some back-ends skip this in a bulk load and use the row's privileges.
  if (!(c->bulk && layer_dialect(be).bulk_skips_privileges))
    if (int rc = db_layer_set_access(instance, stream, row, &priv)) return rc;
  // A slot past in_use can already have a record from a layer removed earlier; that one is reused.
  if (!c->records[slot])
    if (int rc = alloc_record(&c->records[slot])) {
      free_record(c->records[slot]);
      c->records[slot] = nullptr;
      return rc;
    }
  QO_LAYER* rec = c->records[slot];
  if (int rc = copy_row(instance, rec, row, true)) return rc;
  // copy_row has just written the row's privileges, so the ones determined above must be set after
  // it.
  rec->privileges = priv;
  // Raised only once the record is complete, since the searches read each slot below in_use.
  if (slot == c->in_use) ++c->in_use;
  if (counter) ++*counter;
  c->stamps[slot] = low_stamp(instance, rec->layer_id);
  c->keys[slot] = LayerCacheKey{be->current_vyr_id(instance), static_cast<uint32_t>(priv), 0, 0};
  // A layer new to the cache may be new to its table as well.
  forget_whole_table(instance, slot);
  *out = rec;
  return 0;
}

// Refreshes the slot's record in place from a freshly read row.
int refresh_slot(DB_INSTANCE* instance, int32_t slot, const QO_LAYER* row) {
  // Keeps the record's address, its base layer id and its privileges. The privileges are renewed
  // separately by set_record_access. The new stamp and the cleared changed flag make the slot
  // current again.
  LAYER_CACHE* c = cache_of(instance);
  QO_LAYER* rec = c->records[slot];
  int32_t priv = rec->privileges;
  if (int rc = copy_row(instance, rec, row, false)) return rc;
  rec->privileges = priv;
  c->stamps[slot] = low_stamp(instance, rec->layer_id);
  c->keys[slot].changed = 0;
  return 0;
}

// Compares addresses, not ids, so a record that lives outside the cache gives -1.
int32_t slot_of(DB_INSTANCE* instance, const QO_LAYER* rec) {
  LAYER_CACHE* c = cache_of(instance);
  for (int32_t i = 0; c && i < c->in_use; ++i)
    if (c->records[i] == rec) return i;
  return -1;
}

// Sets privileges of a record read again and releases the back-end's privilege query.
int set_record_access(DB_INSTANCE* instance, DB_STREAM* stream, QO_LAYER* rec) {
  int32_t priv = 0;
  int rc = db_layer_set_access(instance, stream, rec, &priv);
  if (rc) return rc;
  rec->privileges = priv;
  int32_t slot = slot_of(instance, rec);
  // The slot's key holds a second copy of the privileges, which has to agree with the record.
  if (slot >= 0) cache_of(instance)->keys[slot].privileges = static_cast<uint32_t>(priv);
  return 0;
}

}  // namespace vyr::common

using namespace vyr::common;

// The text buffer is allocated here and belongs to the reference, so the result must be released
// with db_coordref_free_with_text. On failure *out is null and nothing remains allocated.
int db_coordref_create_with_text(KxCoordRef** out, int32_t text_bytes) {
  *out = nullptr;
  KxCoordRef* ref = nullptr;
  int32_t rc = KxCoordRefCreate(&ref);
  if (rc != 0) return MUB_map_shape_error_to_vyr(rc);
  ref->description = static_cast<char*>(std::calloc(1, text_bytes));
  if (!ref->description) {
    KxCoordRefFree(ref);
    return QO_OUT_OF_MEMORY;
  }
  *out = ref;
  return 0;
}

void db_coordref_free_with_text(KxCoordRef* ref) {
  if (!ref) return;
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);
}

// Hands the units to the shape library as they are, without the zero result that the cache's own
// copies give to NaN or units below 1.
void db_coordref_calc_rounding(KxCoordRef* ref) {
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  ref->z_round = KxsCalcCRound(ref->zunits);
  ref->z_half = KxsCalcHalfSU(ref->z_round);
  ref->m_round = KxsCalcCRound(ref->munits);
  ref->m_half = KxsCalcHalfSU(ref->m_round);
}

// A null source is no error and gives a null copy.
int db_coordref_copy_without_text(const KxCoordRef* src, KxCoordRef** out) {
  *out = nullptr;
  if (!src) return 0;
  KxCoordRef* copy = nullptr;
  if (int32_t rc = KxCoordRefCreate(&copy)) return MUB_map_shape_error_to_vyr(rc);
  if (int32_t rc = KxCoordRefDuplicate(src, copy)) {
    KxCoordRefFree(copy);
    return MUB_map_shape_error_to_vyr(rc);
  }
  // Drops the text pointer that came with the duplicate, so that releasing the copy cannot free a
  // buffer belonging to the source.
  copy->description = nullptr;
  *out = copy;
  return 0;
}

// A plain assignment would overwrite the pointers: dst would lose its own references, and both
// records would later free the same ones. The contents of the references are not copied here.
void db_layer_assign_keeping_coordrefs(QO_LAYER* dst, const QO_LAYER& src) {
  KxCoordRef* cr = dst->coordref;
  KxCoordRef* cr2 = dst->secondary_coordref;
  *dst = src;
  dst->coordref = cr;
  dst->secondary_coordref = cr2;
}

// Tells two cases apart: a reference that is not active, and an active one without a definition
// text.
int db_coordref_check_described(const KxCoordRef* ref) {
  if (!KxsCoordRefIsActive(ref)) return QO_COORDREF_INACTIVE;
  if (!ref->description || !ref->description[0]) return QO_COORDSYS_UNKNOWN;
  return 0;
}

int db_coordref_set_default(KxCoordRef* ref) {
  if (!ref) return QO_INVALID_POINTER;
  // An existing definition buffer (every buffer we give out holds 1,024 bytes or more)
  // is reused; otherwise the reference gets a new one.
  char* text = ref->description;
  if (!text) text = static_cast<char*>(std::calloc(1, LAYER_COORDREF_TEXT_BYTES));
  if (!text) return QO_OUT_OF_MEMORY;
  // Remembers only a buffer allocated here. On failure that one is freed, while a buffer the
  // reference already had stays with it.
  char* own = text == ref->description ? nullptr : text;
  int32_t rc = KxCoordRefSetCoordSys(ref, nullptr);
  if (rc == 0) rc = KxCoordRefSetVertCs(ref, nullptr);
  if (rc == 0) rc = KxCoordRefSetPrecision(ref, 64);
  // Each step runs only if the one before succeeded, so rc holds the first error. The units set
  // here must be in place before the rounding values are derived at the end.
  if (rc == 0)
    rc = KxCoordRefSetOriginsUnits(ref, -45035996.0495, -45035996.0495, 10000000.0, -100000.0,
                                   10000.0, -100000.0, 10000.0);
  if (rc != 0) {
    std::free(own);
    return MUB_map_shape_error_to_vyr(rc);
  }
  std::strcpy(text, "UNKNOWN");
  ref->description = text;
  ref->xy_cluster_tol = 0.000001;
  ref->z_cluster_tol = 0.001;
  ref->m_cluster_tol = 0.001;
  rounding(ref->xyunits, &ref->xy_round, &ref->xy_half);
  rounding(ref->zunits, &ref->z_round, &ref->z_half);
  rounding(ref->munits, &ref->m_round, &ref->m_half);
  return 0;
}

int db_layer_cache_init(DB_INSTANCE* instance, int32_t requested_slots) {
  if (!instance) return QO_INVALID_POINTER;
  CommonInstanceState* st = common_state(instance);
  // Initialising again discards the old cache with its records, so layer pointers obtained from it
  // are no longer valid.
  if (st->layer_cache) db_layer_cache_free(instance);
  // Without catalogue services the cache could never be filled: leave it out, so that
  // every lookup answers "no cache" instead of calling into a missing back-end.
  if (!st->backend) return 0;
  auto* c = static_cast<LAYER_CACHE*>(std::calloc(1, sizeof(LAYER_CACHE)));
  if (!c) return QO_OUT_OF_MEMORY;
  // Attached to the instance before the arrays exist, so that db_layer_cache_free can find it if
  // resize fails.
  st->layer_cache = c;
  st->layer_buffer_alloc = st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  int32_t capacity = requested_slots > LAYER_CACHE_MIN_SLOTS ? requested_slots : LAYER_CACHE_MIN_SLOTS;
  // What was allocated before a failure stays for db_layer_cache_free.
  return resize(c, capacity);
}

void db_layer_cache_free(DB_INSTANCE* instance) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c) return;
  // Goes up to capacity, not in_use, because removing the last layer lowers in_use but keeps its
  // record. records itself is null if the first allocation failed.
  for (int32_t i = 0; c->records && i < c->capacity; ++i) free_record(c->records[i]);
  std::free(c->records);
  std::free(c->stamps);
  std::free(c->keys);
  std::free(c);
  common_state(instance)->layer_cache = nullptr;
}

// Ends a bulk load in any case, and cuts a cache that has grown past LAYER_CACHE_TRIM_SLOTS back
// to that size. Pointers to records in the dropped slots become invalid.
void db_layer_cache_trim(DB_INSTANCE* instance) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c) return;
  c->bulk = 0;
  if (c->in_use <= LAYER_CACHE_TRIM_SLOTS) return;
  for (int32_t i = LAYER_CACHE_TRIM_SLOTS; i < c->capacity; ++i) {
    free_record(c->records[i]);
    c->records[i] = nullptr;
  }
  // The arrays keep their allocated size; only the stated capacity falls. A later resize sets the
  // entries from this point on afresh.
  c->in_use = c->capacity = LAYER_CACHE_TRIM_SLOTS;
}

// Removing a layer that is not cached is a success and changes nothing.
int db_layer_cache_remove(DB_INSTANCE* instance, int32_t layer_id) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return 0;
  for (int32_t i = 0; i < c->in_use; ++i) {
    QO_LAYER* rec = c->records[i];
    if (rec->layer_id != layer_id) continue;
    // The reference objects stay with the slot, so they are reset here; otherwise the next layer
    // could inherit values from this one.
    if (rec->coordref) KxsCoordRefReset(rec->coordref);
    if (rec->secondary_coordref) KxsCoordRefReset(rec->secondary_coordref);
    // Must come before clear_slot, which wipes the names that identify the table.
    forget_whole_table(instance, i);
    clear_slot(rec);
    c->stamps[i] = 0;
    // Only a slot at the end shortens the range in use. One in the middle stays inside it, empty,
    // until layer_cache_add fills it.
    if (i == c->in_use - 1) --c->in_use;
    break;
  }
  return 0;
}

// Nothing is read here. The flag makes slot_current fail, so the next lookup outside a bulk load
// reads the layer again, and refresh_slot then clears the flag.
void db_layer_cache_mark_changed(DB_INSTANCE* instance, int32_t layer_id) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return;
  // Every session's slot of the layer: they all hold the row as it was.
  for (int32_t i = 0; i < c->in_use; ++i)
    if (c->records[i]->layer_id == layer_id) c->keys[i].changed = 1;
}

// Empties the slots but keeps their records and the arrays for reuse; db_layer_cache_free is what
// releases them.
void db_layer_cache_clear(DB_INSTANCE* instance) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return;
  for (int32_t i = 0; i < c->in_use; ++i) db_layer_cache_remove(instance, c->records[i]->layer_id);
}

LAYER_CACHE* db_get_layer_cache_handle(DB_INSTANCE* instance) { return cache_of(instance); }

int32_t db_layer_cache_capacity(DB_INSTANCE* instance) {
  LAYER_CACHE* c = cache_of(instance);
  return c ? c->capacity : 0;
}

int32_t db_layer_cache_in_use(DB_INSTANCE* instance) {
  LAYER_CACHE* c = cache_of(instance);
  return c ? c->in_use : 0;
}

void db_layer_cache_end_bulk(DB_INSTANCE* instance) {
  if (LAYER_CACHE* c = cache_of(instance)) c->bulk = 0;
}

// Without a stamp hook the current time in seconds serves as the stamp, so a cached layer counts
// as current only within the second in which it was stamped.
int64_t db_layer_get_TLM(DB_INSTANCE* instance, int32_t layer_id) {
  const DB_INSTANCE_HOOKS& h = common_state(instance)->hooks;
  if (h.layer_stamp_hook) return h.layer_stamp_hook(h.server_context, layer_id);
  return static_cast<int64_t>(std::time(nullptr));
}

int db_layer_cache_store(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* row,
                         QO_LAYER** out, int32_t mode) {
  if (!out || !row) return QO_INVALID_POINTER;
  *out = nullptr;
  if (mode == LAYER_STORE_ADD) return layer_cache_add(instance, stream, row, nullptr, out);
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return QO_FAILURE;
  int32_t slot = find_row(instance, row, true);
  // A refresh that finds no slot succeeds with *out null. db_layer_cache_read_by_id turns that
  // into QO_LAYER_NOEXIST.
  if (slot < 0) return 0;
  if (int rc = refresh_slot(instance, slot, row)) return rc;
  *out = c->records[slot];
  return 0;
}

int db_layer_cache_add_for_stream(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* row,
                                  int16_t* counter) {
  QO_LAYER* rec = nullptr;
  int rc = layer_cache_add(instance, stream, row, counter, &rec);
  // The stream gets the address of the cached record, not a copy, so it sees later refreshes in
  // place.
  if (rc == 0 && stream) db_stream_set_layer(stream, rec);
  return rc;
}

int db_layer_cache_add_bulk(DB_INSTANCE* instance, const QO_LAYER* row, int16_t* counter) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records) return QO_FAILURE;
  // Stays set after this call until db_layer_cache_end_bulk or db_layer_cache_trim clears it; up
  // to then lookups do not check stamps.
  c->bulk = 1;
  QO_LAYER* rec = nullptr;
  return layer_cache_add(instance, nullptr, row, counter, &rec);
}

// Answers 1 only for a layer already in the cache, under any session, so 0 does not prove that the
// column holds no shapes. Nothing is read from the server.
int db_layer_cache_has_column(DB_INSTANCE* instance, const VYRWCHAR* database,
                              const VYRWCHAR* owner, const VYRWCHAR* table,
                              const VYRWCHAR* column) {
  LAYER_CACHE* c = cache_of(instance);
  if (!c || !c->records || !column) return 0;
  BackendServices* be = common_state(instance)->backend;
  std::u16string col;
  // Only the column is brought to the back-end's case here. A name too long to fold cannot be in
  // the cache and gives 0.
  if (fold_name(instance, column, layer_dialect(be).cache_lower_case, &col) != 0) return 0;
  for (int32_t i = 0; i < c->in_use; ++i) {
    const QO_LAYER* r = c->records[i];
    if (r->layer_id == QO_LAYER_ID_EMPTY) continue;
    // A null or empty database name matches layers of any database.
    if (database && database[0] && !be->compare_names(r->database_name, database)) continue;
    if (be->compare_names(r->owner, owner ? owner : u"") &&
        be->compare_names(r->table_name, table ? table : u"") &&
        be->compare_names(r->spatial_column, col.c_str()))
      return 1;
  }
  return 0;
}

int db_layer_cache_has_column(DB_INSTANCE* instance, const VYRWCHAR* database,
                              const VYRWCHAR* owner, const VYRWCHAR* table,
                              const DB_COLUMN_DEF* column) {
  return column ? db_layer_cache_has_column(instance, database, owner, table, column->name) : 0;
}

int db_layer_cache_read_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id,
                              int32_t mode) {
  BackendServices* be = common_state(instance)->backend;
  LayerSelect sel;
  layer_sql_by_id(layer_dialect(be), layer_tables(be, instance), layer_id,
                  mode == LAYER_STORE_REFRESH, &sel);
  QO_LAYER* rec = nullptr;
  int rc = be->read_layer(instance, stream, sel.sql.c_str(), &rec, &sel.params, mode, true);
  if (rc) return rc;
  // A row that matches no slot (the id now belongs to another table) is not ours.
  if (!rec) return QO_LAYER_NOEXIST;
  // A refresh keeps the old privileges, so they are determined again after each read.
  return set_record_access(instance, stream, rec);
}

// The pointer is cleared, so a second call on the same row does nothing. The instance may be null;
// it only carries the allocation flag.
void db_layer_free_coordref(DB_INSTANCE* instance, QO_LAYER* row) {
  if (!row) return;
  db_coordref_free_with_text(row->coordref);
  row->coordref = nullptr;
  if (instance) common_state(instance)->layer_coordref_alloc = 0;
}

void db_layer_free_secondary_coordref(DB_INSTANCE* instance, QO_LAYER* row) {
  if (!row) return;
  db_coordref_free_with_text(row->secondary_coordref);
  row->secondary_coordref = nullptr;
  if (instance) common_state(instance)->layer_sec_coordref_alloc = 0;
}

// Compares three pairs exactly, unit by unit, with no case folding. Two null names are equal,
// while a null and an empty name are not.
int db_table_name_equal(const VYRWCHAR* name1, const VYRWCHAR* name2, const VYRWCHAR* database1,
                        const VYRWCHAR* name3, const VYRWCHAR* name4, const VYRWCHAR* database2) {
  auto eq = [](const VYRWCHAR* a, const VYRWCHAR* b) {
    if (!a || !b) return a == b;
    return std::u16string_view(a) == std::u16string_view(b);
  };
  return eq(name1, name3) && eq(name2, name4) && eq(database1, database2) ? 1 : 0;
}

// Keeps the pointer only. The stream does not own the record, which has to outlive its use there.
void db_stream_set_layer(DB_STREAM* stream, QO_LAYER* layer) {
  if (stream) common_state(stream)->layer = layer;
}

QO_LAYER* db_stream_get_layer(DB_STREAM* stream) {
  return stream ? common_state(stream)->layer : nullptr;
}

namespace vyr::common {

// Body of both exports: the cached record, or (view) a copy into the caller's record.
int layer_get_info_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id,
                         QO_LAYER** cached, QO_LAYER* view) {
  // One of cached and view must be given, and cached takes precedence. A cached pointer belongs to
  // the cache and must not be freed by the caller.
  if (!instance) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(instance);
  CommonInstanceState* st = common_state(instance);
  LAYER_CACHE* c = st->layer_cache;
  if (!c || !c->records) return QO_FAILURE;
  BackendServices* be = st->backend;
  int32_t slot = find_by_id(instance, layer_id);
  if (slot >= 0) {
    // Renews a stale slot in place first, so the record read on the next line is up to date for
    // either kind of caller.
    if (int rc = revalidate_by_id(instance, stream, slot)) return rc;
    QO_LAYER* rec = c->records[slot];
    if (cached) {
      *cached = rec;
      return 0;
    }
    return copy_layer_to_caller(instance, rec, view);
  }
  LayerSelect sel;
  layer_sql_by_id(layer_dialect(be), layer_tables(be, instance), layer_id, false, &sel);
  if (cached) {
    QO_LAYER* rec = nullptr;
    int rc = be->read_layer(instance, stream, sel.sql.c_str(), &rec, &sel.params, LAYER_STORE_ADD, true);
    if (rc) return rc;
    if (!rec) return QO_LAYER_NOEXIST;
    *cached = rec;
    return 0;
  }
  // The back-end reads straight into the caller's record, so its coordinate references have to
  // exist beforehand.
  if (int rc = ensure_caller_coordrefs(view)) return rc;
  QO_LAYER* target = view;
  return be->read_layer(instance, stream, sel.sql.c_str(), &target, &sel.params, LAYER_STORE_ADD, false);
}

}  // namespace vyr::common

// Creates only what is missing, so a record can be passed in again and again. If the second
// creation fails, the first reference stays with the view, and its owner releases it.
int vyr::common::ensure_caller_coordrefs(QO_LAYER* view) {
  if (!view->coordref)
    if (int rc = db_coordref_create_with_text(&view->coordref, LAYER_COORDREF_TEXT_BYTES)) return rc;
  if (!view->secondary_coordref)
    if (int rc = db_coordref_create_with_text(&view->secondary_coordref, LAYER_COORDREF_TEXT_BYTES))
      return rc;
  return 0;
}

int vyr::common::copy_layer_to_caller(DB_INSTANCE* instance, const QO_LAYER* rec, QO_LAYER* view) {
  if (int rc = ensure_caller_coordrefs(view)) return rc;
  // Copies the plain fields while the view keeps its own references; their contents follow
  // separately, so caller and cache share no buffers.
  db_layer_assign_keeping_coordrefs(view, *rec);
  KxCoordRef* cr = view->coordref;
  KxCoordRef* cr2 = view->secondary_coordref;
  db_coordref_copy(cr, rec->coordref, true);
  BackendServices* be = common_state(instance)->backend;
  // The numbers of the secondary reference are copied either way. If its state is empty the text
  // is not, and the view's text stays as it was.
  if (layer_dialect(be).has_secondary && rec->secondary_coordref)
    db_coordref_copy(cr2, rec->secondary_coordref,
                     !(rec->secondary_coordref->state_flags & KX_CR_STATE_EMPTY));
  return 0;
}
