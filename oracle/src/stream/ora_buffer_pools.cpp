/*
 * Lends buffer sets from the instance's three pools (attribute rows, feature arrays, spatial index
 * rows) to its streams. A set is free while its holder is null; taking one sets the holder and the
 * stream's slot, and releasing one clears them but keeps the memory for the next stream. A pool
 * grows by one entry when no free one fits. Streams get or attach sets before fetching and release
 * them afterwards, the attribute set through a call of its own. A cached spatial cursor can also
 * bring its sets along, and is told when it must use others.
 */
#include "stream/ora_buffer_pools.h"

#include <new>

#include "stream/ora_feature_fetch.h"
#include "stream/ora_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// The stream's ATTRBUFSIZE and rows per array operation.
int32_t attr_setting(const DB_STREAM* s) { return s->settings.attrbufsize; }
// At least 1, because it sizes the arrays and caps the rows of a fetch.
int32_t array_size(const DB_STREAM* s) { return s->settings.maxarraysize > 0 ? s->settings.maxarraysize : 1; }

bool free_entry(const DB_STREAM* holder) { return holder == nullptr; }

// A stream holds one set of a kind: the one it had goes back when it takes another.
template <typename Entry>
void hold(DB_STREAM* s, Entry*& slot, Entry* taken) {
  // The old set is freed only if this stream still holds it; one that has passed to another stream
  // keeps its new holder.
  if (slot && slot != taken && slot->holder == s) slot->holder = nullptr;
  taken->holder = s;
  slot = taken;
}

// Taking another feature set, the stream's arrays lent from the one it had go back with it.
void hold_feature(DB_STREAM* s, OraFeatureEntry* taken) {
  // This must run before hold overwrites the slot, which is the way to the old entry. Arrays that
  // are not the old entry's stay with the stream.
  OraFeatureEntry* had = s->fetch.feature_entry;
  if (had && had != taken && had->arrays && s->sql_text.features == had->arrays.get()) {
    db_feature_arrays_clear(had->arrays.get());
    s->sql_text.features = nullptr;
  }
  hold(s, s->fetch.feature_entry, taken);
}

// Takes the first free entry that is large enough. With free buffers of 4000 and 9000 bytes and
// 8000 wanted, it skips the first, which is not enlarged, and takes the second. The stream's
// present set is not free, so a repeated call moves the stream to another entry and gives the old
// one back.
int32_t take_attribute(OraCursorCaches* c, DB_STREAM* s) {
  const int32_t wanted = attr_setting(s);
  OraAttrEntry* taken = nullptr;
  for (auto& e : c->attr_pool) {
    if (!free_entry(e->holder)) continue;
    if (e->size == 0 && wanted > 0) {
      // The head entry is built for the first stream that asks.
      e->buffer.reset(new (std::nothrow) uint8_t[size_t(wanted)]);
      if (!e->buffer) return QO_OUT_OF_MEMORY;
      // Set after the allocation succeeded, so a failed one leaves size 0 and the next stream
      // tries again.
      e->size = wanted;
      c->pool_state = (c->pool_state & ~0x2) | 0x20;
    }
    if (e->size >= wanted) {
      taken = e.get();
      break;
    }
  }
  if (!taken) {
    auto e = std::make_unique<OraAttrEntry>();
    e->buffer.reset(new (std::nothrow) uint8_t[size_t(wanted > 0 ? wanted : 1)]);
    if (!e->buffer) return QO_OUT_OF_MEMORY;
    e->size = wanted;
    taken = e.get();
    c->attr_pool.push_back(std::move(e));
  }
  hold(s, s->fetch.attr_entry, taken);
  // These two repeat what the entry holds and must change whenever the entry does.
  s->fetch.attr_buffer = taken->buffer.get();
  s->fetch.attr_size = taken->size;
  return 0;
}

// Builds an entry's arrays in full; a failure leaves it unbuilt and not lent.
int32_t build_feature(OraFeatureEntry* e, const DB_STREAM* s) {
  try {
    // 64 bytes a row: an array size of 100 gives 6400 bytes.
    e->rows.assign(size_t(array_size(s)) * 64, 0);
  } catch (const std::bad_alloc&) {
    e->rows.clear();
    return QO_OUT_OF_MEMORY;
  }
  e->row_size = 64;
  e->built = true;
  return 0;
}

int32_t take_feature(OraCursorCaches* c, DB_STREAM* s) {
  OraFeatureEntry* taken = nullptr;
  for (auto& e : c->feature_pool)
    if (free_entry(e->holder)) {
      taken = e.get();
      break;
    }
  if (!taken) {
    c->feature_pool.push_back(std::make_unique<OraFeatureEntry>());
    taken = c->feature_pool.back().get();
  }
  if (!taken->built) {
    // A new entry is already in the pool here. If the build fails it stays there, free and
    // unbuilt, for a later stream to build.
    if (int32_t rc = build_feature(taken, s)) return rc;
    c->pool_state |= 0xC0;
  }
  hold_feature(s, taken);
  return 0;
}

int32_t take_spatial_index(OraCursorCaches* c, DB_STREAM* s) {
  OraSpixEntry* taken = nullptr;
  for (auto& e : c->spix_pool)
    if (free_entry(e->holder)) {
      taken = e.get();
      break;
    }
  if (!taken) {
    c->spix_pool.push_back(std::make_unique<OraSpixEntry>());
    taken = c->spix_pool.back().get();
  }
  if (!taken->buffer) {
    const int32_t bytes = array_size(s) * 64;
    taken->buffer.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!taken->buffer) return QO_OUT_OF_MEMORY;
    taken->size = bytes;
  }
  hold(s, s->fetch.spix_entry, taken);
  return 0;
}

}  // namespace

// Takes the sets in a fixed order and stops at the first failure; sets taken before it stay with
// the stream until they are released. kPoolFeatureAndIndex asks for both a feature and a spatial
// index set.
int32_t db_cache_get_array_buffers(DB_STREAM* s, int32_t kinds) {
  if (!s) return QO_INVALID_POINTER;
  OraCursorCaches* c = db_caches(s->common.instance);
  if (!c) return QO_OUT_OF_MEMORY;
  try {
    if (kinds & kPoolAttribute)
      if (int32_t rc = take_attribute(c, s)) return rc;
    if (kinds & (kPoolFeature | kPoolFeatureAlone | kPoolFeatureAndIndex))
      if (int32_t rc = take_feature(c, s)) return rc;
    if (kinds & (kPoolSpatialIndex | kPoolFeatureAndIndex))
      if (int32_t rc = take_spatial_index(c, s)) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_cache_attach_array_buffers(DB_STREAM* s, int32_t kinds) {
  if (!s) return QO_INVALID_POINTER;
  // A set the stream still names is its own again unless another stream took it since.
  auto again = [s](auto*& entry) {
    if (entry && (entry->holder == nullptr || entry->holder == s)) {
      entry->holder = s;
      return true;
    }
    entry = nullptr;
    return false;
  };
  // Combined kinds are split here, so that only what was lost is taken anew: if
  // kPoolFeatureAndIndex finds its feature set but not its index set, just kPoolSpatialIndex is
  // requested.
  int32_t missing = 0;
  if ((kinds & kPoolAttribute) && !again(s->fetch.attr_entry)) missing |= kPoolAttribute;
  if ((kinds & (kPoolFeature | kPoolFeatureAlone | kPoolFeatureAndIndex)) && !again(s->fetch.feature_entry))
    missing |= kPoolFeature;
  if ((kinds & (kPoolSpatialIndex | kPoolFeatureAndIndex)) && !again(s->fetch.spix_entry))
    missing |= kPoolSpatialIndex;
  return missing ? db_cache_get_array_buffers(s, missing) : 0;
}

// Gives back the feature and spatial index sets; the attribute set stays with the stream until
// db_cache_release_attr_buffer.
void db_cache_release_array_buffers(DB_STREAM* s) {
  if (!s) return;
  // Lent feature arrays go back without their statement, which is bound to them.
  if (OraFeatureArrays* f = s->sql_text.features; f && f->pooled) {
    db_feature_arrays_clear(f);
    s->sql_text.features = nullptr;
  }
  if (s->fetch.feature_entry && s->fetch.feature_entry->holder == s) s->fetch.feature_entry->holder = nullptr;
  if (s->fetch.spix_entry && s->fetch.spix_entry->holder == s) s->fetch.spix_entry->holder = nullptr;
  s->fetch.feature_entry = nullptr;
  s->fetch.spix_entry = nullptr;
}

void db_cache_release_attr_buffer(DB_STREAM* s) {
  if (!s) return;
  if (s->fetch.attr_entry && s->fetch.attr_entry->holder == s) s->fetch.attr_entry->holder = nullptr;
  s->fetch.attr_entry = nullptr;
  // Pointer and size go with the entry, since the next holder may overwrite the buffer.
  s->fetch.attr_buffer = nullptr;
  s->fetch.attr_size = 0;
}

// Builds the head entry in advance without lending it; the stream only supplies the size. The pool
// must already contain its head entry, and a second call changes nothing.
int32_t db_cache_init_attr_buffer_pool(DB_INSTANCE* inst, DB_STREAM* s) {
  OraCursorCaches* c = db_caches(inst);
  if (!c || !s) return c ? QO_INVALID_POINTER : QO_OUT_OF_MEMORY;
  OraAttrEntry* head = c->attr_pool.front().get();
  if (head->size != 0) return 0;
  // Size 0 means not built, so at least one byte is allocated.
  const int32_t wanted = attr_setting(s) > 0 ? attr_setting(s) : 1;
  head->buffer.reset(new (std::nothrow) uint8_t[size_t(wanted)]);
  if (!head->buffer) return QO_OUT_OF_MEMORY;
  head->size = wanted;
  c->pool_state = (c->pool_state & ~0x2) | 0x20;
  return 0;
}

// Each head is tested separately: if the index buffer fails, the feature entry stays built and the
// next call goes on from there.
int32_t db_cache_init_feature_array_pools(DB_INSTANCE* inst, DB_STREAM* s) {
  OraCursorCaches* c = db_caches(inst);
  if (!c || !s) return c ? QO_INVALID_POINTER : QO_OUT_OF_MEMORY;
  OraFeatureEntry* head = c->feature_pool.front().get();
  if (!head->built) {
    if (int32_t rc = build_feature(head, s)) return rc;
    c->pool_state |= 0xC0;
  }
  OraSpixEntry* spix = c->spix_pool.front().get();
  if (!spix->buffer) {
    const int32_t bytes = array_size(s) * 64;
    spix->buffer.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!spix->buffer) return QO_OUT_OF_MEMORY;
    spix->size = bytes;
  }
  return 0;
}

// Gives the stream the sets a cached cursor was using, so that its buffers need not change. A set
// that another stream holds by now is replaced by a newly taken one.
int32_t db_cache_attach_node_buffers(DB_STREAM* s, DB_SPATIAL_CURSOR* node) {
  if (!s || !node) return QO_INVALID_POINTER;
  OraCursorCaches* c = db_caches(s->common.instance);
  if (!c) return QO_OUT_OF_MEMORY;
  try {
    if (s->fetch.uses_attr_buffers && node->attr) {
      if (node->attr->holder && node->attr->holder != s) {
        if (int32_t rc = take_attribute(c, s)) return rc;
        node->attr = s->fetch.attr_entry;
        // Signals that the cursor's buffers are no longer the ones it had.
        node->repoint = 1;
      } else {
        hold(s, s->fetch.attr_entry, node->attr);
        s->fetch.attr_buffer = node->attr->buffer.get();
        s->fetch.attr_size = node->attr->size;
      }
    }
    if (node->feature) {
      if (node->feature->holder && node->feature->holder != s) {
        if (int32_t rc = take_feature(c, s)) return rc;
        node->feature = s->fetch.feature_entry;
        node->repoint = 1;
      } else {
        hold_feature(s, node->feature);
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_cache_attr_layout(DB_STREAM* s, std::vector<OraDefineColumn>* columns, int32_t* row_size) {
  if (!s || !columns) return QO_INVALID_POINTER;
  int32_t row = 0;
  for (OraDefineColumn& c : *columns) {
    // Character sizes become bytes of UTF-16 in the caller's own columns, so running this twice on
    // the same list would double them twice.
    if (c.oracle_type == SQLT_CHR || c.oracle_type == SQLT_STR || c.oracle_type == SQLT_VCS) c.size *= 2;
    // Long, LOB and object columns have buffers of their own.
    if (c.oracle_type == SQLT_LNG || c.oracle_type == SQLT_LBI || c.oracle_type == SQLT_CLOB ||
        c.oracle_type == SQLT_BLOB || c.oracle_type == SQLT_NTY)
      continue;
    // Each column is rounded up to 8 bytes: a text of 10 characters takes 20 bytes and so 24, and
    // a 22-byte column also 24, a row of 48.
    row += (c.size + 7) / 8 * 8;
  }
  // Given out before the check, so the caller learns the size needed even when the buffer is too
  // small.
  if (row_size) *row_size = row;
  const int32_t buffer = s->fetch.attr_size > 0 ? s->fetch.attr_size : attr_setting(s);
  if (buffer < row) {
    VYR_ERRLOG* log = s->common.instance ? s->common.instance->common.log : nullptr;
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Error(QO_ATTRBUFFER_TOO_SMALL): Requested row requires %d bytes, ATTRBUFSIZE is only set to %d "
                     "bytes.\n",
                     row, buffer);
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Error(QO_ATTRBUFFER_TOO_SMALL): Please set the ATTRBUFSIZE value in the server_config "
                     "accordingly.\n");
    return QO_ATTRBUFFER_TOO_SMALL;
  }
  // A 1000-byte buffer holds 20 rows of 48 bytes, and the array size may lower that. A row of 0
  // bytes, when no column uses this buffer, is fetched one at a time, which also avoids dividing
  // by zero.
  int32_t rows = row == 0 ? 1 : buffer / row;
  if (rows > array_size(s)) rows = array_size(s);
  s->fetch.rows_per_fetch = rows;
  return 0;
}

}  // namespace vyr::ora
