// Layer listing with discovery of spatial tables, and layer and spatial-index statistics.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <vyr/core/wstring.h>
#include <vyr/backend/logfile.h>
#include <vyr/backend/statistics.h>
#include <vyr/errors.h>
#include <vyr/common/layer_cache.h>
#include <vyr/shape/layer.h>

#include "layer/svr_layers.h"
#include "privilege/svr_privileges.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kListTextCap = 1024;
constexpr int32_t kRegHidden = 0x800;         // registrations whose layers are not listed
constexpr int32_t kInfoRegHighPrecision = 0x4000;  // hidden from clients before 64-bit registrations

// The list buffer: a header with the slot count, then the slots' records and texts.
struct ListHeader {
  int32_t slots;
  alignas(16) char pad[12];
};

QO_LAYER* slots_of(ListHeader* head) { return reinterpret_cast<QO_LAYER*>(head + 1); }
ListHeader* header_of(QO_LAYER* list) { return reinterpret_cast<ListHeader*>(list) - 1; }
char* text_of(ListHeader* head, int32_t i) {
  return reinterpret_cast<char*>(slots_of(head) + head->slots) + size_t(i) * kListTextCap;
}

QO_LAYER* list_alloc(int32_t slots) {
  size_t bytes = sizeof(ListHeader) + size_t(slots) * (sizeof(QO_LAYER) + kListTextCap);
  auto* head = static_cast<ListHeader*>(std::calloc(1, bytes));
  if (!head) return nullptr;
  head->slots = slots;
  QO_LAYER* list = slots_of(head);
  for (int32_t i = 0; i < slots; ++i) {
    if (KxCoordRefCreate(&list[i].coordref) != 0) {
      layer_list_free(list, 0);
      return nullptr;
    }
    list[i].coordref->description = text_of(head, i);
  }
  return list;
}

bool layer_names_equal(SVR_HANDLE* h, const VYRWCHAR* a, const VYRWCHAR* b) { return registration_names_equal(h, a, b); }

bool hidden(SVR_HANDLE* h, const QO_LAYER& l, const std::vector<DB_REGINFO>& regs) {
  if (!h->registry_present) return false;
  for (const DB_REGINFO& r : regs)
    if (layer_names_equal(h, l.database_name, r.database_name) && layer_names_equal(h, l.owner, r.owner) &&
        layer_names_equal(h, l.table_name, r.table_name))
      return true;
  return false;
}

int32_t hidden_registrations(SVR_HANDLE* h, std::vector<DB_REGINFO>* out) {
  int32_t masks[2] = {kRegHidden, h->client_release < REG_RELEASE_64BIT_REGISTRATIONS ? kInfoRegHighPrecision : 0};
  for (int32_t mask : masks) {
    if (mask == 0) continue;
    DB_REGINFO* list = nullptr;
    int32_t n = 0;
    int32_t rc = registration_get_masked_list(h->reg_cache, mask, 0, false, &list, &n);
    if (rc != 0) {
      last_xerr_from_instance(h);
      return rc;
    }
    for (int32_t i = 0; i < n; ++i)
      if (list[i].object_flags & mask) out->push_back(list[i]);
    registration_list_free(n, list);
  }
  return 0;
}

// A listed slot keeps its own coordinate reference; the row read copies into it.
int32_t row_read(SVR_HANDLE* h, bool first, QO_LAYER* slot) {
  KxCoordRef* ref = slot->coordref;
  slot->secondary_coordref = nullptr;
  int32_t rc = first ? DB_layer_first(h->instance, slot) : DB_layer_next(h->instance, slot);
  slot->coordref = ref;
  slot->secondary_coordref = nullptr;
  return rc;
}

}  // namespace

void layer_list_free(QO_LAYER* list, int32_t) {
  if (!list) return;
  ListHeader* head = header_of(list);
  for (int32_t i = 0; i < head->slots; ++i)
    if (list[i].coordref) {
      list[i].coordref->description = nullptr;
      KxCoordRefFree(list[i].coordref);
    }
  std::free(head);
}

int32_t layer_list(SVR_HANDLE* h, QO_LAYER** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  int64_t known = 0;
  int32_t rc = DB_instance_get_layer_count(h->instance, &known);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (known <= 0) return 0;
  if (known > INT32_MAX - 1) return QO_OUT_OF_MEMORY;
  const int32_t n = static_cast<int32_t>(known);
  std::vector<DB_REGINFO> regs;
  try {
    if ((rc = hidden_registrations(h, &regs)) != 0) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  QO_LAYER* list = list_alloc(n + 1);
  if (!list) return QO_OUT_OF_MEMORY;

  int32_t kept = 0, seen = 0;
  for (bool first = true; kept <= n; first = false) {
    rc = row_read(h, first, &list[kept]);
    if (rc == QO_NO_MORE_ROWS) break;
    if (rc == QO_NO_PERMISSIONS) {
      ++seen;
      continue;
    }
    if (rc != 0) {
      last_xerr_from_instance(h);
      layer_list_free(list, 0);
      return rc;
    }
    ++seen;
    if (!hidden(h, list[kept], regs) && kept < n) ++kept;
  }

  // Spatial tables the DBMS knows and the engine does not list yet become layers;
  // creating them writes, so a read-only connection only lists.
  if (!h->read_only && seen != n && kept < n) {
    int32_t wanted = n - seen;
    if (wanted > n - kept) wanted = n - kept;
    if (wanted > 0) {
      std::vector<KxCoordRef*> refs;
      std::vector<char*> texts;
      for (int32_t i = kept; i < n; ++i) {
        refs.push_back(list[i].coordref);
        texts.push_back(list[i].coordref->description);
      }
      int32_t m = wanted;
      rc = DB_layer_discover_spatial_tables(h->instance, &list[kept], refs.data(), texts.data(), &m);
      if (rc != 0) {
        last_xerr_from_instance(h);
        layer_list_free(list, 0);
        return rc;
      }
      if (m > wanted) m = wanted;
      for (int32_t i = 0; i < m; ++i) {
        QO_LAYER* found = &list[kept];
        found->coordref = refs[size_t(i)];
        found->secondary_coordref = nullptr;
        found->eflags |= LAYER_EXISTING_STORAGE;
        if (layer_create(h, found, 0, 0) != 0) break;  // the listing still answers
        ++kept;
      }
    }
  }
  *out = list;
  *count = kept;
  return 0;
}

int32_t svr_layer_get_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, DB_LAYER_STATS* stats) {
  std::memset(stats, 0, sizeof *stats);
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) return rc;
  QO_LAYER* layer = nullptr;
  if ((rc = layer_get_by_name(h, table, column, &layer)) != 0) return rc;
  if ((rc = DB_layer_get_stats(h->instance, layer->layer_id, stats)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  if (stats->stats_date == 0) stats->stats_date = layer->cdate;
  return DB_trans_def_commit(h->instance);
}

namespace {

constexpr int64_t kLogTableIsLayer = 0x4;  // registration flag of a layer's table

// The search of a construct as the envelope exports read it.
DB_QUERYINFO search_query(const DB_SQL_CONSTRUCT* search) {
  DB_QUERYINFO q{};
  if (!search) return q;
  q.table_count = search->table_count;
  q.tables = search->tables;
  q.where = search->where;
  return q;
}

}  // namespace

int32_t svr_layer_calculate_envelope(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option,
                                     const DB_SQL_CONSTRUCT* search, double extent[6]) {
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  QO_LAYER* layer = nullptr;
  if ((rc = layer_get_by_name(h, table, column, &layer)) != 0) return rc;
  const DB_QUERYINFO q = search_query(search);
  rc = DB_layer_calculate_envelope(h->instance, layer, &q, nullptr, option, extent, &extent[4], &extent[5]);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_log_get_envelope(SVR_HANDLE* h, const VYRWCHAR* name, const DB_SQL_CONSTRUCT* search,
                             double extent[6]) {
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  DB_LOGFILE_INFO log{};
  QO_LAYER* layer = nullptr;
  rc = DB_log_get_by_name(h->instance, name, &log);
  if (rc == 0) {
    if (log.reginfo.object_flags & kLogTableIsLayer) {
      rc = DB_layer_get_info(h->instance, nullptr, log.layer_id, &layer);
    } else {
      VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
      DB_instance_get_current_user(h->instance, user);
      rc = DB_layer_get_info_by_table_name(h->instance, nullptr, log.table_name, nullptr, user, &layer);
    }
    if (rc == 0 && !layer) rc = QO_LAYER_NOEXIST;
  }
  const DB_QUERYINFO q = search_query(search);
  if (rc == 0) rc = DB_envelope_get_by_logfile(h->instance, layer, &log, &q, nullptr, extent, &extent[4], &extent[5]);
  if (rc == 0) rc = DB_trans_def_commit(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_layer_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mask,
                               int32_t grant_option, const VYRWCHAR* user) {
  if (h->read_only) return h->read_only_code;
  QO_LAYER* layer = nullptr;
  if (int32_t rc = layer_get_by_name(h, table, column, &layer)) return rc;
  return svr_table_grant_access(h, table, mask, static_cast<int16_t>(grant_option != 0), user);
}

int32_t svr_layer_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mask,
                                const VYRWCHAR* user) {
  if (h->read_only) return h->read_only_code;
  QO_LAYER* layer = nullptr;
  if (int32_t rc = layer_get_by_name(h, table, column, &layer)) return rc;
  return svr_table_revoke_access(h, table, mask, user);
}

int32_t svr_layer_get_spatial_index_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                          QO_SI_STATS* stats) {
  std::memset(stats, 0, sizeof *stats);
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) return rc;
  QO_LAYER* layer = nullptr;
  if ((rc = layer_get_by_name(h, table, column, &layer)) != 0) return rc;
  int32_t kind = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  if ((rc = MUB_layerinfo_get_spatial_index(layer, &kind, &p1, &p2, &p3)) != 0) return rc;
  if (kind != 1) return QO_REDUCED_BUILD;  // only a grid index has levels to count
  if ((rc = DB_layer_sp_stats(h->instance, layer, stats)) != 0) {
    if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
    DB_trans_def_rollback(h->instance);
    return rc;
  }
  return DB_trans_def_commit(h->instance);
}
