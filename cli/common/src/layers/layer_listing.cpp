// The layer listing: read whole at its start, handed out one record per call.
#include "vyr/cli/layers/layer_listing.h"

#include <algorithm>
#include <new>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_listing_rows.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kListRefTextBytes = kLayerRefTextBytes;

// An order of names: with case exactly when the DBMS compares with case.
int compare_part(bool case_sensitive, const VYRWCHAR* a, const VYRWCHAR* b) {
  return case_sensitive ? vyr::core::wstr(a).compare(vyr::core::wstr(b)) : MUB_wstrcasecmp(a, b);
}

// Compares database, then owner, then table. The sort and the binary search below both rest on
// this order, so a change here or in the case setting must reach both.
int compare_table(bool cs, const VYRWCHAR* db, const VYRWCHAR* owner, const VYRWCHAR* table, const QO_LAYER& l) {
  if (int c = compare_part(cs, db, l.database_name)) return c;
  if (int c = compare_part(cs, owner, l.owner)) return c;
  return compare_part(cs, table, l.table_name);
}

int read_all(const LayerListingPolicy& p, DB_INSTANCE* inst, LAYER_LISTING* l) {
  return vyr::common::db_layer_listing_read_rows(
      inst, l->cursor, [&](QO_LAYER* row) { return p.fetch_row(inst, &l->cursor, row); }, true, &l->records);
}

// The record into the caller's, which keeps (or gets) its own coordinate references.
int copy_out(DB_INSTANCE* inst, const QO_LAYER& r, QO_LAYER* out) {
  CommonInstanceState* st = ::common_state(inst);
  // The flags in the instance state record that a reference was created here, so the ensure
  // functions reuse it instead of creating another.
  if (!out->coordref) {
    if (int rc = db_coordref_create_with_text(&out->coordref, kListRefTextBytes)) return rc;
    st->layer_coordref_alloc = 1;
  }
  if (r.secondary_coordref && !out->secondary_coordref) {
    if (int rc = db_coordref_create_with_text(&out->secondary_coordref, kListRefTextBytes)) return rc;
    st->layer_sec_coordref_alloc = 1;
  }
  // The whole-struct assignment would replace the caller's reference pointers with the listing's
  // own, so they are held here and put back after it.
  KxCoordRef* cr = out->coordref;
  KxCoordRef* cr2 = out->secondary_coordref;
  *out = r;
  out->coordref = cr;
  out->secondary_coordref = cr2;
  // A layer without a secondary reference leaves the caller's one marked empty.
  if (!r.secondary_coordref && cr2) cr2->state_flags |= KX_CR_STATE_EMPTY;
  // Only the local pointer is cleared, to skip the copy below; the caller's record keeps its
  // reference for a later layer that has one.
  if (!r.secondary_coordref) cr2 = nullptr;
  int rc = db_layer_copy_coordref(r.coordref, cr);
  if (rc == 0 && cr2) rc = db_layer_copy_coordref(r.secondary_coordref, cr2);
  return rc;
}

}  // namespace

// Needs the records in the order of db_layer_listing_sort, as it looks for the table by binary
// search. The mask is ORed in, so several calls for one table add up, and a table that is not in
// the listing changes nothing.
void db_layer_listing_set_privileges(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                     const VYRWCHAR* table, int32_t mask, LAYER_LISTING* list) {
  const bool cs = DB_dbms_is_case_sensitive(inst) == 1;
  auto& r = list->records;
  size_t lo = 0, hi = r.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = compare_table(cs, database, owner, table, r[mid]);
    // The search may land anywhere inside a run of equal records, so it first steps back to the
    // start of the run and then goes forward over all of it.
    if (c == 0) {
      // Every layer of the table (a table may hold several spatial columns).
      size_t first = mid;
      while (first > 0 && compare_table(cs, database, owner, table, r[first - 1]) == 0) --first;
      for (size_t i = first; i < r.size() && compare_table(cs, database, owner, table, r[i]) == 0; ++i)
        r[i].privileges |= mask;
      return;
    }
    if (c < 0) hi = mid; else lo = mid + 1;
  }
}

void db_layer_listing_sort(DB_INSTANCE* inst, LAYER_LISTING* list) {
  const bool cs = DB_dbms_is_case_sensitive(inst) == 1;
  // Layers of the same table compare equal, and the stable sort keeps them in the order they were
  // fetched.
  std::stable_sort(list->records.begin(), list->records.end(), [&](const QO_LAYER& a, const QO_LAYER& b) {
    return compare_table(cs, a.database_name, a.owner, a.table_name, b) < 0;
  });
}

// Accepts a null instance or an absent listing. The rows are released before the object that holds
// them, and the state's pointer is cleared so that a second call does nothing.
void db_layer_listing_free(DB_INSTANCE* inst) {
  CommonInstanceState* st = inst ? ::common_state(inst) : nullptr;
  if (!st || !st->layer_listing) return;
  LAYER_LISTING* l = st->layer_listing;
  vyr::common::db_layer_listing_free_rows(&l->records);
  delete l;
  st->layer_listing = nullptr;
}

// With a sql text it drops any earlier listing, reads all rows, closes the cursor and goes on to
// return the first record. With a null sql it returns the next record of the stored listing.
int db_layer_listing_next(const LayerListingPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  CommonInstanceState* st = ::common_state(inst);
  if (sql) {
    db_layer_listing_free(inst);
    LAYER_LISTING* l = new (std::nothrow) LAYER_LISTING;
    if (!l) return QO_OUT_OF_MEMORY;
    // Stored before the open, so that the failure path below can release it through
    // db_layer_listing_free.
    st->layer_listing = l;
    int rc = p.open(inst, sql, &l->cursor);
    if (rc == 0) rc = read_all(p, inst, l);
    // QO_NO_MORE_ROWS is the normal end of reading. Privileges are fetched only when there are
    // records to carry them; an empty listing becomes 0 here and ends below as QO_NO_MORE_ROWS.
    if (rc == QO_NO_MORE_ROWS) rc = l->records.empty() ? 0 : p.privileges(inst);
    if (rc != 0) {
      db_layer_listing_free(inst);
      return rc == KX_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    }
    l->cursor.close();
    l->loaded = 1;
  }
  LAYER_LISTING* l = st->layer_listing;
  if (!l || !l->loaded || l->next >= l->records.size()) {
    db_layer_listing_free(inst);
    return QO_NO_MORE_ROWS;
  }
  // The position moves on before the copy and the privilege checks, so a record refused with
  // QO_NO_PERMISSIONS is passed over by the next call.
  const QO_LAYER& r = l->records[l->next++];
  if (int rc = copy_out(inst, r, out)) {
    db_layer_listing_free(inst);
    return rc;
  }
  if (out->eflags & QO_LAYER_SELECT_ONLY) out->privileges &= QO_PRIV_SELECT;
  // Roles are looked up only for a record that does not already have the full set.
  if (out->privileges == p.all_privileges) return 0;
  int32_t roles = 0;
  if (int rc = p.role_privileges(inst, *out, &roles)) return rc;
  out->privileges |= roles;
  return out->privileges ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::cli
