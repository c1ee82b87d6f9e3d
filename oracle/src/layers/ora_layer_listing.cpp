// The layer listing behind DB_layer_first and DB_layer_next: the first call reads every
// layer in layer-id order and the user's privileges on all of them with one query, then
// each call hands out one layer; the end frees the listing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_privileges.h"
#include "layers/ora_layer_read.h"
#include "statement/ora_cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

// The open listing of a connection (CommonInstanceState::layer_listing).
struct LAYER_LISTING {
  // Set once the rows are read, sorted and given their privileges. db_layer_next hands out nothing
  // from a listing without it.
  int32_t all_read = 0;
  size_t next = 0;
  std::vector<QO_LAYER> rows;  // each with coordinate references of its own, by layer id
};

namespace vyr::ora {

namespace {

using Text = std::u16string;
using vyr::common::kCursorNull;

constexpr int32_t kListRefTextBytes = 1024;

// Used when the instance has no system tables: one row for each geometry column in Oracle's
// dictionary. The sql given to db_layer_next then serves only as the sign to start a new listing.
const char16_t kCatalogAll[] =
    u"SELECT owner,table_name,column_name,data_type,data_type_owner FROM all_tab_columns WHERE ((data_type = "
    u"'SDO_GEOMETRY' AND data_type_owner = 'MDSYS' AND owner <> 'MDSYS') OR (data_type = 'ST_GEOMETRY' AND "
    u"data_type_owner <> 'MDSYS')) ";

LAYER_LISTING* listing(DB_INSTANCE* inst) { return inst->common.layer_listing; }

// The rows hold their references as bare pointers, so this runs once for each row, just before the
// listing is deleted.
void free_row_refs(QO_LAYER* l) {
  db_coordref_free_with_text(l->coordref);
  db_coordref_free_with_text(l->secondary_coordref);
  l->coordref = l->secondary_coordref = nullptr;
}

// Reads every row of the listing's query through the single-row reader's record form.
int read_all(DB_INSTANCE* inst, const Text& sql, LAYER_LISTING* list) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // Negative codes are folded into QO_DB_IO_ERROR, except a lost connection, which callers must be
  // able to tell apart. Positive codes pass unchanged.
  if (rc != 0) return rc < 0 && rc != QO_DB_CONNECTION_LOST ? QO_DB_IO_ERROR : rc;
  rc = c.execute();
  // A row is read straight after execute, before the first fetch, so execute already answers for
  // the first row. QO_NO_MORE_ROWS is the normal way out, also for an empty result.
  for (; rc == 0; rc = c.fetch()) {
    // Each row gets references of its own: read it as a single read into the listing.
    QO_LAYER row{};
    if (int e = db_coordref_create_with_text(&row.coordref, kListRefTextBytes)) return e;
    // The row joins the list before it is read, so that db_layer_list_free also reaches its
    // reference when the reading fails.
    list->rows.push_back(row);
    if (int e = db_layer_read_cursor_row(inst, c, &list->rows.back())) return e;
  }
  if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  return 0;
}

}  // namespace

int db_layer_table_privileges(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits) {
  if (!inst || !table || !bits) return QO_INVALID_POINTER;
  LAYER_LISTING* list = listing(inst);
  // Without an open listing, or with an empty one, the privileges are queried for this one table.
  if (!list || list->rows.empty()) return db_get_access_info_table(inst, stream, table, bits);
  *bits = 0;
  OraTableName name;
  int32_t global = 0;
  bool answered = false;
  // Some tables are settled without looking at grants. For the others, global holds bits that are
  // added to whatever the listing says.
  if (int rc = db_table_privileges_without_grants(inst, table, &name, &global, &answered)) return rc;
  if (answered) {
    *bits = kAllPrivileges;
    return 0;
  }
  // The listing's rows answer: a feature table F<id> by its layer, any other by name.
  int32_t found = 0;
  const Text& t = name.table;
  // F12 is looked up as layer 12, while F alone or F1A is looked up by table name and owner.
  const bool feature_table = t.size() > 1 && (t[0] == u'F' || t[0] == u'f') &&
                             std::all_of(t.begin() + 1, t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  // Fewer than 12 characters leaves at most ten digits, which std::stoll can hold without
  // throwing. A longer number becomes -1 instead of being converted.
  const int64_t feature_layer = feature_table && t.size() < 12 ? std::stoll(vyr::core::narrow(t.substr(1))) : -1;
  for (const QO_LAYER& l : list->rows) {
    const bool match = feature_table ? l.layer_id == feature_layer
                                     : db_compare_names(inst, l.table_name, t.c_str()) == 0 &&
                                           db_compare_names(inst, l.owner, name.owner.c_str()) == 0;
    if (match) {
      found = l.privileges;
      break;
    }
  }
  *bits = found | global;
  return *bits ? 0 : QO_NO_PERMISSIONS;
}

void db_layer_list_free(DB_INSTANCE* inst) {
  if (!inst || !listing(inst)) return;
  for (QO_LAYER& l : listing(inst)->rows) free_row_refs(&l);
  delete listing(inst);
  inst->common.layer_listing = nullptr;
}

// The cheap answers come first: full global privileges settle every row, and ownership settles the
// user's own rows. The grants are queried only when a row of another owner remains.
int db_listing_set_privileges(DB_INSTANCE* inst) {
  LAYER_LISTING* list = listing(inst);
  if (!list) return 0;
  int32_t global = 0;
  if (int rc = db_get_global_privileges(inst, &global)) return rc;
  if (global == kAllPrivileges) {
    for (QO_LAYER& l : list->rows) l.privileges = global;
    return 0;
  }
  const Text user = db_connected_user(inst);
  bool all_own = true;
  for (QO_LAYER& l : list->rows) {
    if (db_compare_names(inst, l.owner, user.c_str()) == 0) l.privileges = kAllPrivileges;
    else all_own = false;
  }
  if (all_own) return 0;
  // Each privilege has its own power of two, so SELECT and UPDATE sum to 1 + 4 = 5. The inner
  // DISTINCT matters: SELECT granted by two grantors would otherwise add up to 2, the value of
  // INSERT.
  const Text sql =
      inst->system_tables
          ? u"SELECT sum(priv),layer_id FROM   (SELECT DISTINCT a.owner,a.table_name,sum(decode(privilege,'SELECT',1, "
            u"'INSERT',2,'UPDATE',4,'DELETE',8,NULL)) priv,l.layer_id FROM  (SELECT DISTINCT owner,table_name,privilege "
            u"FROM   all_tab_privs_recd) a," +
                db_make_layer_table_name(inst) +
                u" l WHERE a.owner = REPLACE (l.owner,'\"') AND a.table_name = l.table_name AND a.privilege IN "
                u"('SELECT','UPDATE','INSERT','DELETE') GROUP BY (a.owner,a.table_name,l.layer_id)) GROUP BY "
                u"owner,table_name,priv,layer_id ORDER BY layer_id"
          : Text(u"SELECT SUM (priv), owner, table_name FROM (SELECT DISTINCT atp.owner,atp.table_name,SUM(DECODE "
                 u"(privilege, 'SELECT',1,'INSERT', 2,'UPDATE',4,'DELETE', 8,NULL)) priv FROM (SELECT DISTINCT "
                 u"owner,table_name,privilege FROM  all_tab_privs_recd) atp, all_tab_columns atc WHERE   atp.owner = "
                 u"atc.owner AND atp.table_name = atc.table_name AND atp.privilege IN ('SELECT', 'UPDATE', 'INSERT', "
                 u"'DELETE') AND ((atc.data_type = 'SDO_GEOMETRY' AND atc.data_type_owner = 'MDSYS' AND  atc.owner "
                 u"<> 'MDSYS') OR (atc.data_type = 'ST_GEOMETRY' AND atc.data_type_owner <> 'MDSYS')) GROUP BY "
                 u"(atp.owner, atp.table_name)) GROUP BY   owner, table_name, priv");
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    int ind = 0;
    int64_t sum = 0;
    c.getInt64(1, &ind, &sum);
    const int32_t bits = ind == kCursorNull ? 0 : db_privilege_sum_bits(sum);
    if (inst->system_tables) {
      int32_t id = 0;
      c.getInt(2, &ind, &id);
      // The binary search relies on the sort by layer id in db_layer_next.
      auto it = std::lower_bound(list->rows.begin(), list->rows.end(), id,
                                 [](const QO_LAYER& l, int32_t v) { return l.layer_id < v; });
      // A grant for a layer that is not in the listing is noted and skipped; the continue still
      // fetches the next row.
      if (it == list->rows.end() || it->layer_id != id) {
        std::fprintf(stderr, "** Unable to find permissions match for layer %d\n", id);
        continue;
      }
      it->privileges |= bits;
    } else {
      VYRWCHAR owner[QO_LAYER_NAME_LEN] = {}, table[QO_LAYER_TABLE_LEN] = {};
      c.getWString(2, &ind, owner, QO_LAYER_NAME_LEN);
      c.getWString(3, &ind, table, QO_LAYER_TABLE_LEN);
      // No break here: a table with two geometry columns has two rows in the listing, and both get
      // the grant.
      for (QO_LAYER& l : list->rows)
        if (db_compare_names(inst, l.owner, owner) == 0 && db_compare_names(inst, l.table_name, table) == 0)
          l.privileges |= bits;
    }
  }
  if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;  // the DBMS error is the instance's
  return 0;
}

// A call with sql starts a new listing and hands out its first layer too; a call with null sql
// goes on from there.
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (sql) {
    // A listing that was not read to its end is dropped before the new one takes its place.
    db_layer_list_free(inst);
    auto* list = new (std::nothrow) LAYER_LISTING;
    if (!list) return QO_OUT_OF_MEMORY;
    // Attached before the rows are read, so that the failure path below can free it through the
    // instance.
    inst->common.layer_listing = list;
    const Text text = inst->system_tables ? Text(sql) : Text(kCatalogAll);
    int rc = read_all(inst, text, list);
    if (rc == 0) {
      // Rows come in layer-id order from the engine's tables; the privilege search needs it.
      std::stable_sort(list->rows.begin(), list->rows.end(),
                       [](const QO_LAYER& a, const QO_LAYER& b) { return a.layer_id < b.layer_id; });
      rc = db_listing_set_privileges(inst);
    }
    if (rc != 0) {
      db_layer_list_free(inst);
      return rc;
    }
    list->all_read = 1;
  }
  LAYER_LISTING* list = listing(inst);
  if (!list || !list->all_read) return QO_NO_MORE_ROWS;
  // The end frees the listing, so a further call with null sql finds none and gives the same
  // answer.
  if (list->next >= list->rows.size()) {
    db_layer_list_free(inst);
    return QO_NO_MORE_ROWS;
  }
  // The position moves on before the row is copied, so a failure below, or QO_NO_PERMISSIONS, does
  // not bring the same layer back on the next call.
  const QO_LAYER& row = list->rows[list->next++];
  // The caller's record keeps its references, made for it when it has none.
  KxCoordRef* cr = out->coordref;
  KxCoordRef* cr2 = out->secondary_coordref;
  if (!cr)
    if (int rc = db_coordref_create_with_text(&cr, kListRefTextBytes)) return rc;
  const bool secondary = row.secondary_coordref && !(row.secondary_coordref->state_flags & KX_CR_STATE_EMPTY);
  if (secondary && !cr2)
    if (int rc = db_coordref_create_with_text(&cr2, kListRefTextBytes)) return rc;
  *out = row;
  // The assignment above put the listing's own pointers into the record. They must be replaced, or
  // the caller would hold references that are freed with the listing.
  out->coordref = cr;
  out->secondary_coordref = cr2;
  if (int rc = db_layer_copy_coordref(row.coordref, cr)) return rc;
  if (secondary)
    if (int rc = db_layer_copy_coordref(row.secondary_coordref, cr2)) return rc;
  int32_t global = 0;
  db_get_global_privileges(inst, &global);
  int32_t bits = row.privileges | global;
  // The mask comes after the global bits are added, so even a user with all privileges is left
  // with SELECT at most on such a layer.
  if (row.eflags & QO_LAYER_SELECT_ONLY) bits &= QO_PRIV_SELECT;
  out->privileges = bits;
  // The record is already filled when QO_NO_PERMISSIONS is returned, so the caller can still see
  // which layer it concerns.
  return bits ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::ora
