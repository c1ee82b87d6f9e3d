// The layer listing behind DB_layer_first and DB_layer_next: every layer read at the
// start, sorted by database, owner and table, each with the current user's privileges
// on its table; then handed out one per call.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "layers/pg_layer_cache.h"
#include "layers/pg_layers.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_listing_rows.h"

// The open listing of a connection (CommonInstanceState::layer_listing).
struct LAYER_LISTING {
  int32_t complete = 0;
  size_t next = 0;
  std::vector<QO_LAYER> records;  // each with coordinate references of its own
  std::vector<int32_t> masks;     // privileges of each record's table
  vyr::pg::DBCursor cursor;
};

namespace vyr::pg {
namespace {

constexpr int kListingBlock = 100;
constexpr int32_t kRefTextBytes = 1024;

const char16_t kDiscoveryAll[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,UDT_NAME,DOMAIN_NAME FROM "
    u"INFORMATION_SCHEMA.COLUMNS WHERE (DATA_TYPE = 'USER-DEFINED' AND (UDT_NAME = 'st_geometry' OR "
    u"UDT_NAME = 'geometry'))";

int compare_nocase(const VYRWCHAR* a, const VYRWCHAR* b) { return MUB_wstrcasecmp(a, b); }

bool before(const QO_LAYER& a, const QO_LAYER& b) {
  if (int c = compare_nocase(a.database_name, b.database_name)) return c < 0;
  if (int c = compare_nocase(a.owner, b.owner)) return c < 0;
  return compare_nocase(a.table_name, b.table_name) < 0;
}

bool same_layer_table(const QO_LAYER& a, const QO_LAYER& b) { return !before(a, b) && !before(b, a); }

// Privileges of every record: the user's own tables of the current database all four;
// any other table what the server answers for the user (grants through roles and PUBLIC
// included). One answer per table.
int compute_privileges(DB_INSTANCE* inst, LAYER_LISTING* l) {
  std::u16string user = db_current_user(inst), database = db_current_database(inst);
  l->masks.assign(l->records.size(), 0);
  for (size_t i = 0; i < l->records.size(); ++i) {
    const QO_LAYER& r = l->records[i];
    if (i > 0 && same_layer_table(r, l->records[i - 1])) {
      l->masks[i] = l->masks[i - 1];
      continue;
    }
    bool current_db = !r.database_name[0] || vyr::core::wequal_nocase(r.database_name, database);
    if (current_db && vyr::core::wequal_nocase(r.owner, user)) {
      l->masks[i] = PG_PRIV_ALL;
      continue;
    }
    if (!current_db) continue;  // nothing of another database can be read from here
    std::u16string name = std::u16string(r.owner) + u"." + r.table_name;
    int32_t mask = 0;
    int rc = db_get_access_info_table(inst, nullptr, name.c_str(), &mask);
    // A table the user may not see, or whose name no statement could use, is listed
    // without privileges.
    if (rc == QO_NO_PERMISSIONS || rc == QO_INVALID_NAME) {
      vyr_xerr_clear(&inst->common.xerr);
      continue;
    }
    if (rc != 0) return rc;
    l->masks[i] = mask;
  }
  return 0;
}

int read_all(DB_INSTANCE* inst, LAYER_LISTING* l) {
  const int rc = vyr::common::db_layer_listing_read_rows(
      inst, l->cursor, [&](QO_LAYER* row) { return db_layer_read_row(inst, &l->cursor, row); }, false, &l->records);
  return rc == KX_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
}

// The record into the caller's, which keeps its own coordinate references.
int copy_out(const QO_LAYER& r, QO_LAYER* out) {
  if (!out->coordref)
    if (int rc = db_coordref_create_with_text(&out->coordref, kRefTextBytes)) return rc;
  db_layer_assign_keeping_coordrefs(out, r);
  KxCoordRef* cr = out->coordref;
  char* text = cr->description;
  if (int32_t rc = KxCoordRefDuplicate(r.coordref, cr)) {
    cr->description = text;
    return MUB_map_shape_error_to_vyr(rc);
  }
  cr->description = text;
  if (text) {
    size_t n = r.coordref->description ? std::strlen(r.coordref->description) : 0;
    if (n >= size_t(kRefTextBytes)) n = kRefTextBytes - 1;
    if (n) std::memcpy(text, r.coordref->description, n);
    text[n] = 0;
  }
  // No secondary reference on this DBMS.
  if (KxCoordRef* cr2 = out->secondary_coordref) cr2->state_flags |= KX_CR_STATE_EMPTY;
  return 0;
}

}  // namespace

void db_layer_listing_free(DB_INSTANCE* inst) {
  if (!inst) return;
  CommonInstanceState* st = common_state(inst);
  LAYER_LISTING* l = st->layer_listing;
  if (!l) return;
  vyr::common::db_layer_listing_free_rows(&l->records);
  delete l;
  st->layer_listing = nullptr;
}

int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  CommonInstanceState* st = common_state(inst);
  if (sql) {
    db_layer_listing_free(inst);
    LAYER_LISTING* l = new (std::nothrow) LAYER_LISTING;
    if (!l) return QO_OUT_OF_MEMORY;
    st->layer_listing = l;
    // Without the engine's tables the catalogue's spatial columns are the layers.
    const VYRWCHAR* text = inst->open.system_tables ? sql : kDiscoveryAll;
    int rc = l->cursor.prepare(inst, nullptr, text);
    if (rc == 0) rc = l->cursor.executeRowset(kListingBlock);
    if (rc == 0) rc = read_all(inst, l);
    if (rc == QO_NO_MORE_ROWS && !l->records.empty()) {
      std::stable_sort(l->records.begin(), l->records.end(), before);
      rc = compute_privileges(inst, l);
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      db_layer_listing_free(inst);
      return rc;
    }
    l->cursor.reset();
    l->complete = 1;
  }
  LAYER_LISTING* l = st->layer_listing;
  if (!l || !l->complete) return QO_NO_MORE_ROWS;
  if (l->next >= l->records.size()) {
    db_layer_listing_free(inst);
    return QO_NO_MORE_ROWS;
  }
  size_t i = l->next++;
  if (int rc = copy_out(l->records[i], layer)) {
    db_layer_listing_free(inst);
    return rc;
  }
  // The listing's own answer per table: a grant on some other table gives nothing here.
  int32_t mask = st->global_privileges | l->masks[i];
  if (layer->eflags & QO_LAYER_SELECT_ONLY) mask &= QO_PRIV_SELECT;
  layer->privileges = mask;
  return mask ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::pg
