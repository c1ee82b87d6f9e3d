// Raster-column cache: a used list of current entries and a free list of emptied ones.
#include "vyr/common/raster_cache.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "layer_cache_internal.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

struct RASTERCOLUMN_CACHE_ENTRY {
  QO_RASTERCOLUMN record;  // its coordref points at `coordref` below (or is null)
  KxCoordRef coordref;
  char text[RASTERCOLUMN_TEXT_BYTES];
  int64_t stamp;
  RASTERCOLUMN_CACHE_ENTRY* next;
};

struct RASTERCOLUMN_CACHE {
  RASTERCOLUMN_CACHE_ENTRY* used;
  RASTERCOLUMN_CACHE_ENTRY* free;
};

namespace {

RASTERCOLUMN_CACHE* cache(DB_INSTANCE* instance, bool create) {
  CommonInstanceState* st = common_state(instance);
  if (!st->raster_cache && create)
    st->raster_cache = static_cast<RASTERCOLUMN_CACHE*>(std::calloc(1, sizeof(RASTERCOLUMN_CACHE)));
  return st->raster_cache;
}

// Copies a reference without its system objects; the text goes to `text`.
void copy_coordref(KxCoordRef* dst, const KxCoordRef* src, char* text) {
  char* keep = text;
  vyr::common::db_coordref_copy(dst, src, false);
  dst->coordsys = nullptr;
  dst->vertcs = nullptr;
  dst->description = keep;
  size_t n = 0;
  if (src->description)
    for (; n + 1 < RASTERCOLUMN_TEXT_BYTES && src->description[n]; ++n) keep[n] = src->description[n];
  keep[n] = 0;
}

void free_raster_entries(RASTERCOLUMN_CACHE_ENTRY* e) {
  while (e) {
    RASTERCOLUMN_CACHE_ENTRY* next = e->next;
    std::free(e);
    e = next;
  }
}

bool names_column(DB_INSTANCE* instance, const RASTERCOLUMN_CACHE_ENTRY* e, const VYRWCHAR* column) {
  const QO_RASTERCOLUMN& r = e->record;
  return common_state(instance)->backend->equal_column_names(instance, column, r.database_name, r.owner,
                                                             r.table_name, r.column_name);
}

}  // namespace

int64_t db_rastercolumn_get_TLM(DB_INSTANCE* instance) {
  const DB_INSTANCE_HOOKS& h = common_state(instance)->hooks;
  if (h.rastercolumn_stamp_get) return h.rastercolumn_stamp_get(h.server_context);
  return static_cast<int64_t>(std::time(nullptr));
}

RASTERCOLUMN_CACHE_ENTRY* db_get_rastercolumn_cache_handle(DB_INSTANCE* instance) {
  RASTERCOLUMN_CACHE* c = cache(instance, false);
  return c ? c->used : nullptr;
}

RASTERCOLUMN_CACHE_ENTRY* db_get_rastercolumn_cache_free_handle(DB_INSTANCE* instance) {
  RASTERCOLUMN_CACHE* c = cache(instance, false);
  return c ? c->free : nullptr;
}

const QO_RASTERCOLUMN* db_rastercolumn_cache_entry_record(const RASTERCOLUMN_CACHE_ENTRY* entry) {
  return entry ? &entry->record : nullptr;
}

const RASTERCOLUMN_CACHE_ENTRY* db_rastercolumn_cache_entry_next(const RASTERCOLUMN_CACHE_ENTRY* entry) {
  return entry ? entry->next : nullptr;
}

int db_rastercolumn_cache_add(DB_INSTANCE* instance, const QO_RASTERCOLUMN* record, int64_t stamp) {
  if (!instance || !record) return QO_INVALID_POINTER;
  // An over-long definition would be cut: leave such a column to the DBMS reads.
  if (record->coordref && record->coordref->description &&
      std::strlen(record->coordref->description) >= RASTERCOLUMN_TEXT_BYTES)
    return 0;
  RASTERCOLUMN_CACHE* c = cache(instance, true);
  if (!c) return QO_OUT_OF_MEMORY;
  RASTERCOLUMN_CACHE_ENTRY* e = c->free;
  if (e) {
    c->free = e->next;
    std::memset(e, 0, sizeof(*e));
  } else {
    e = static_cast<RASTERCOLUMN_CACHE_ENTRY*>(std::calloc(1, sizeof(RASTERCOLUMN_CACHE_ENTRY)));
    if (!e) return QO_OUT_OF_MEMORY;
  }
  e->record = *record;
  if (record->coordref) {
    copy_coordref(&e->coordref, record->coordref, e->text);
    e->record.coordref = &e->coordref;
  }
  e->stamp = stamp;
  e->next = c->used;
  c->used = e;
  return 0;
}

int db_rastercolumn_cache_find(DB_INSTANCE* instance, int32_t rastercolumn_id, const VYRWCHAR* database,
                               const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                               QO_RASTERCOLUMN* out, int64_t* stamp) {
  if (!instance) return QO_FAILURE;
  int64_t now = db_rastercolumn_get_TLM(instance);
  if (stamp) *stamp = now;
  RASTERCOLUMN_CACHE* c = cache(instance, false);
  if (!c || !out) return QO_FAILURE;
  for (RASTERCOLUMN_CACHE_ENTRY** link = &c->used; *link; link = &(*link)->next) {
    RASTERCOLUMN_CACHE_ENTRY* e = *link;
    const QO_RASTERCOLUMN& r = e->record;
    bool match = rastercolumn_id > 0
                     ? r.rastercolumn_id == rastercolumn_id
                     : db_table_name_equal(r.owner, r.table_name, r.database_name, owner, table, database) &&
                           (!column || names_column(instance, e, column));
    if (!match) continue;
    if (e->stamp != now) {
      *link = e->next;
      std::memset(e, 0, sizeof(*e));
      e->next = c->free;
      c->free = e;
      return QO_FAILURE;
    }
    if (!out->coordref) {
      *out = r;
      out->coordref = nullptr;
    } else if (!r.coordref) {
      *out = r;
    } else {
      KxCoordRef* mine = out->coordref;
      char* text = mine->description;
      vyr::common::db_coordref_copy(mine, r.coordref, false);
      if (text) std::memcpy(text, e->text, std::strlen(e->text) + 1);
      *out = r;
      out->coordref = mine;
    }
    return 0;
  }
  return QO_FAILURE;
}

void db_rastercolumn_cache_remove(DB_INSTANCE* instance, const QO_RASTERCOLUMN* record,
                                  int32_t rastercolumn_id) {
  RASTERCOLUMN_CACHE* c = instance ? cache(instance, false) : nullptr;
  if (!c) return;
  vyr::common::ObjectName n;
  if (record) {
    vyr::common::BackendServices* be = common_state(instance)->backend;
    std::u16string user = be->current_user(instance);
    if (be->parse_table_name(instance, record->table_name, user.c_str(), &n) != 0) return;
  }
  for (RASTERCOLUMN_CACHE_ENTRY** link = &c->used; *link; link = &(*link)->next) {
    RASTERCOLUMN_CACHE_ENTRY* e = *link;
    const QO_RASTERCOLUMN& r = e->record;
    bool match = record ? db_table_name_equal(r.owner, r.table_name, r.database_name, n.owner.c_str(),
                                              n.table.c_str(), n.database.c_str()) &&
                              names_column(instance, e, record->column_name)
                        : r.rastercolumn_id == rastercolumn_id;
    if (!match) continue;
    *link = e->next;
    std::free(e);
    return;
  }
}

void db_rastercolumn_cache_free(DB_INSTANCE* instance) {
  RASTERCOLUMN_CACHE* c = instance ? cache(instance, false) : nullptr;
  if (!c) return;
  free_raster_entries(c->free);
  free_raster_entries(c->used);
  std::free(c);
  common_state(instance)->raster_cache = nullptr;
}
