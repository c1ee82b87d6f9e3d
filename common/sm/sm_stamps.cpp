// Change stamps of the catalogue tables and of state lineages, and the touches that
// move them.
#include <cstdlib>

#include "sm_internal.h"
#include "vyr/errors.h"

using namespace vyr::sm;

namespace {

bool no_flagging() { return std::getenv("VYRNOFLAGGING") != nullptr; }

// Re-reads the five stamps when the interval has passed, and drops the caches whose
// table moved. A failed read keeps the old stamps and tries again next time.
void refresh(SM_HANDLE* sm) {
  int64_t before[SM_STAMP_COUNT];
  for (int i = 0; i < SM_STAMP_COUNT; ++i) before[i] = sm->stamps[i];
  take_opening_reads(sm);
  int64_t now = now_seconds();
  if (!sm->no_shared_state && !sm->stamp_checks_off && sm->stamp_interval != -1 &&
      now - sm->stamps_read >= sm->stamp_interval && system_tables(sm)) {
    int64_t read[SM_STAMP_COUNT];
    if (store().tables_get_last_modified(sm->instance, read) == 0) {
      for (int i = 0; i < SM_STAMP_COUNT; ++i) sm->stamps[i] = read[i];
      sm->stamps_read = now;
    }
  }
  if (sm->stamps[SM_STAMP_REGISTRY] != before[SM_STAMP_REGISTRY]) sm_registration_cache_empty(sm);
  if (sm->stamps[SM_STAMP_ARCHIVES] != before[SM_STAMP_ARCHIVES]) sm_archive_cache_empty(sm);
}

int64_t stamp_of(SM_HANDLE* sm, int which) {
  if (no_flagging()) return now_seconds();
  try {
    refresh(sm);
  } catch (...) {
  }
  return sm->stamps[which];
}

SmLineageStamp* lineage_entry(SM_HANDLE* sm, int64_t lineage) {
  for (SmLineageStamp* e = sm->lineage_stamps; e; e = e->next)
    if (e->lineage == lineage) return e;
  return nullptr;
}

void lineage_store(SM_HANDLE* sm, int64_t lineage, int64_t stamp, int64_t now) {
  SmLineageStamp* e = lineage_entry(sm, lineage);
  if (!e) {
    e = new SmLineageStamp{lineage, 0, 0, sm->lineage_stamps};
    sm->lineage_stamps = e;
  }
  e->stamp = stamp;
  e->read_at = now;
}

int touch(SM_HANDLE* sm, int which) {
  if (!sm) return QO_INVALID_POINTER;
  take_opening_reads(sm);  // before the touch, which asks for a re-read
  if (no_flagging() || !system_tables(sm)) return 0;
  try {
    int64_t when = 0;
    int rc = store().dbms_current_time(sm->instance, &when);
    if (rc == 0) rc = store().table_touch(sm->instance, which, &when);
    if (rc == 0) sm->stamps_read = 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

void vyr::sm::take_opening_reads(SM_HANDLE* sm) {
  if (sm->opening_taken) return;
  sm->opening_taken = 1;
  try {
    if (sm->no_shared_state || no_flagging() || !system_tables(sm)) return;
    SmOpeningReads r;
    if (store().opening_reads_take(sm->instance, &r) != 0) return;
    // Each is taken only where the handle has not read it itself and checks it against
    // its stamp later; the re-read interval then counts from the open's read.
    const bool checked = !sm->stamp_checks_off && sm->stamp_interval != -1;
    if (r.have_stamps && sm->stamps_read == 0 && checked) {
      for (int i = 0; i < SM_STAMP_COUNT; ++i) sm->stamps[i] = r.stamps[i];
      sm->stamps_read = r.read_at;
    }
    if (!lineage_entry(sm, -1)) lineage_store(sm, -1, r.tree_stamp, r.read_at);
    if (r.have_default && sm->default_state == -1 && !sm->stamp_checks_off && !sm->preloaded) {
      sm->default_state = r.default_state;
      sm->default_stamp = r.tree_stamp;
    }
  } catch (...) {
    // Without them the handle reads for itself.
  }
}

int64_t sm_archive_time_last_modified(SM_HANDLE* sm) { return sm ? stamp_of(sm, SM_STAMP_ARCHIVES) : 0; }

extern "C" {

int64_t SM_layer_get_time_last_modified(SM_HANDLE* sm, int32_t) {
  if (!sm) return 0;
  // Without the engine's tables nothing is shared: every read reports a change.
  if (!system_tables(sm)) return ++sm->stamps[SM_STAMP_LAYERS];
  return stamp_of(sm, SM_STAMP_LAYERS);
}

int64_t SM_rastercolumn_get_time_last_modified(SM_HANDLE* sm) {
  if (!sm) return 0;
  if (!system_tables(sm)) return ++sm->stamps[SM_STAMP_RASTER_COLUMNS];
  return stamp_of(sm, SM_STAMP_RASTER_COLUMNS);
}

int64_t SM_xml_get_time_last_modified(SM_HANDLE* sm) {
  if (!sm) return 0;
  if (!system_tables(sm)) return ++sm->stamps[SM_STAMP_XML_COLUMNS];
  return stamp_of(sm, SM_STAMP_XML_COLUMNS);
}

int64_t SM_registration_time_last_modified(SM_HANDLE* sm, int64_t) {
  return sm ? stamp_of(sm, SM_STAMP_REGISTRY) : 0;
}

int SM_lineage_get_last_modified(SM_HANDLE* sm, int64_t lineage, int64_t* stamp) {
  if (!sm || !stamp) return QO_INVALID_POINTER;
  *stamp = 0;
  take_opening_reads(sm);
  int64_t now = now_seconds();
  if (SmLineageStamp* e = lineage_entry(sm, lineage); e && e->read_at == now) {
    *stamp = e->stamp;
    return 0;
  }
  if (!system_tables(sm)) return QO_TABLE_NOEXIST;
  try {
    int64_t own = 0, tree = 0;
    int rc = store().lineage_time_last_modified_get(sm->instance, lineage, &own, &tree);
    if (rc != 0) return rc;
    if (lineage == -1) own = tree;
    lineage_store(sm, lineage, own, now);
    if (lineage != -1) lineage_store(sm, -1, tree, now);
    *stamp = own;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The lineage's cached stamp is read again on its next use.
int SM_lineage_set_last_modified(SM_HANDLE* sm, int64_t lineage, int64_t when) {
  if (!sm) return QO_INVALID_POINTER;
  take_opening_reads(sm);
  if (!system_tables(sm)) return QO_TABLE_NOEXIST;
  try {
    int rc = store().lineage_time_last_modified_set(sm->instance, lineage, when);
    if (rc != 0) return rc;
    SmLineageStamp* e = lineage_entry(sm, lineage);
    if (e)
      e->read_at = 0;
    else
      lineage_store(sm, lineage, 0, 0);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_default_state_id_set(SM_HANDLE* sm, int64_t state_id) {
  if (!sm) return QO_INVALID_POINTER;
  if (no_flagging()) return 0;
  int64_t when = 0;
  int rc = store().dbms_current_time(sm->instance, &when);
  if (rc == 0) rc = SM_lineage_set_last_modified(sm, -1, when);
  if (rc != 0) return rc;
  sm->default_state = state_id;
  sm->default_stamp = when;
  return 0;
}

int SM_layer_touch(SM_HANDLE* sm, int32_t) { return touch(sm, SM_STAMP_LAYERS); }
int SM_rastercolumn_touch(SM_HANDLE* sm, int32_t) { return touch(sm, SM_STAMP_RASTER_COLUMNS); }

int SM_xml_touch(SM_HANDLE* sm, int32_t) {
  if (!sm) return QO_INVALID_POINTER;
  sm_xml_blocks_empty(sm);
  return touch(sm, SM_STAMP_XML_COLUMNS);
}

int SM_archive_touch(SM_HANDLE* sm) {
  if (!sm) return QO_INVALID_POINTER;
  sm_archive_cache_empty(sm);
  return touch(sm, SM_STAMP_ARCHIVES);
}

int SM_archive_get_time(SM_HANDLE* sm, int64_t* when) {
  if (!sm || !when) return QO_INVALID_POINTER;
  *when = 0;
  take_opening_reads(sm);
  try {
    // The archive time is the DBMS clock even where stamps are not kept.
    int rc = store().dbms_current_time(sm->instance, when);
    if (rc != 0 || no_flagging() || !system_tables(sm)) return rc;
    // The stamp read back may be a later one already stored: the archive time stays the clock.
    int64_t stamp = *when;
    if ((rc = store().table_touch(sm->instance, SM_STAMP_ARCHIVES, &stamp)) == 0) sm->stamps_read = 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int SM_shared_registration_touch(SM_HANDLE* sm, int64_t) {
  if (!sm) return QO_INVALID_POINTER;
  sm_registration_cache_empty(sm);
  return touch(sm, SM_STAMP_REGISTRY);
}

}  // extern "C"
