// Layer-cache internals shared by the cache and the lookups by name.
#pragma once

#include <cstdint>
#include <string>
#include "vyr/common/layer_cache.h"

struct KxCoordRef;

struct LayerCacheKey {
  uint32_t session;     // session id under which the slot was filled
  uint32_t privileges;  // privilege bits of that session
  uint32_t whole_table; // 1: every layer of the slot's table is cached beside it
  uint32_t changed;     // 1: this connection rewrote the row; read it again whatever the stamp
};

struct LAYER_CACHE {
  int32_t in_use;        // high-water mark of used slots
  QO_LAYER** records;    // one preallocated record per slot; records never move
  int32_t capacity;
  uint32_t* stamps;      // low 32 bits of the layer stamp when the slot was filled
  LayerCacheKey* keys;
  int32_t bulk;          // 1 while every layer is being loaded at once
};

namespace vyr::common {

LAYER_CACHE* cache_of(DB_INSTANCE* instance);
void db_coordref_copy(KxCoordRef* dst, const KxCoordRef* src, bool copy_text);
int32_t find_by_id(DB_INSTANCE* instance, int32_t layer_id);
int revalidate_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t slot);
// The slot may be served as it stands: not marked changed, and its stamp still the layer's.
bool slot_current(DB_INSTANCE* instance, int32_t slot);
// Forgets that the slot's table has every layer cached (a layer came or went).
void forget_whole_table(DB_INSTANCE* instance, int32_t slot);
int db_layer_set_access(DB_INSTANCE* instance, DB_STREAM* stream, const QO_LAYER* layer,
                        int32_t* bits);
int set_record_access(DB_INSTANCE* instance, DB_STREAM* stream, QO_LAYER* rec);
int ensure_caller_coordrefs(QO_LAYER* view);
int copy_layer_to_caller(DB_INSTANCE* instance, const QO_LAYER* rec, QO_LAYER* view);
// Name copied and case-folded (lower or upper) with the connection's locale; names of
// 259 units or more are refused (-66).
int fold_name(DB_INSTANCE* instance, const VYRWCHAR* name, bool lower, std::u16string* out);
// Bodies of the layer-lookup exports (layer_exports.cpp). By id: the cached record in
// `cached`, or a copy into the caller's `view`.
int layer_get_info_by_id(DB_INSTANCE* instance, DB_STREAM* stream, int32_t layer_id, QO_LAYER** cached,
                         QO_LAYER* view);
int lookup_by_table_name(DB_INSTANCE* instance, DB_STREAM* stream, const VYRWCHAR* table,
                         const VYRWCHAR* column, const VYRWCHAR* default_owner, QO_LAYER** out);

}  // namespace vyr::common
