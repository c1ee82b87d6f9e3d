// The raster-column catalogue: RASTER_COLUMNS rows written through rastercolumns_util
// inside the caller's transaction, read by id or name through the connection's
// raster-column cache, listed for the columns the user may read, and the ids of the
// view columns made on a base column.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_block_binds.h"
#include "layers/ora_layer_grants.h"
#include "layers/ora_spatial_refs.h"
#include "raster_store/ora_raster_column.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/id_lists.h"
#include "vyr/common/raster_column_select.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using vyr::common::kCursorNull;

// One bound serves two units: read_row reads the reference text into kRefText wide characters and
// writes the narrowed text into kRefText bytes. It is also the step between texts in get_list's
// block.
constexpr size_t kRefText = RASTERCOLUMN_TEXT_BYTES;
constexpr int32_t kListRows = 100;

// The package's message names the operation: "Error executing <admin>.rastercolumns_util.<op>".
int run_block(DB_INSTANCE* inst, const Text& block, const BlockBinds& b, const char* operation) {
  // The message is built before the run because db_package_run takes it beside the binds, so a
  // failure can be tied to the operation named by the caller.
  const std::string message =
      "Error executing " + vyr::core::narrow(inst->admin_schema) + ".rastercolumns_util." + operation;
  return db_package_run(inst, block, b.list(), message.c_str());
}

// Builds a block that declares a package record r, runs the assignments in fields, then makes the
// call on r. The fields text must end each assignment with a semicolon and a space, because the
// call is appended straight after it.
Text record_block(DB_INSTANCE* inst, const Text& fields, const char16_t* call) {
  const Text& a = inst->admin_schema;
  return db_package_block(a, u"DECLARE r " + a + u".rastercolumns_util.rastercolumn_record_t; ",
                          fields + a + u".rastercolumns_util." + call);
}

// A null pointer becomes an empty string, so records with unset text can be bound without a check
// at each call.
Text wtext(const VYRWCHAR* s) { return s ? Text(s) : Text(); }

// A failed column read and a database NULL are treated alike: both give if_null and set was_null.
// The value is fetched as 64 bits and cut to 32.
int32_t read_int(OraCursor& c, int col, int32_t if_null, bool* was_null = nullptr) {
  int ind = 0;
  int64_t v = 0;
  const bool null = c.getInt64(col, &ind, &v) != 0 || ind == kCursorNull;
  if (was_null) *was_null = null;
  return null ? if_null : int32_t(v);
}

// NULL and a failed read both give 0.0, so a caller that must tell a missing value from zero needs
// another column to decide it, as read_row does with the srid.
double read_double(OraCursor& c, int col) {
  int ind = 0;
  double v = 0;
  if (c.getDouble(col, &ind, &v) != 0 || ind == kCursorNull) return 0.0;
  return v;
}

// The buffer needs room for at least one character, since NULL or a failed read stores just the
// terminator. Old contents therefore do not show through for a NULL column.
void read_text(OraCursor& c, int col, VYRWCHAR* to, size_t units) {
  int ind = 0;
  if (c.getWString(col, &ind, to, units) != 0 || ind == kCursorNull) to[0] = 0;
}

// The current user's privileges on the column's table: 30 for its owner; a failed
// permission query is -51 only when the DBMS failed, no privileges otherwise.
int permissions_of(DB_INSTANCE* inst, QO_RASTERCOLUMN* r) {
  const Text owner = wtext(r->owner);
  // The comparison is exact, case included. An owner is given all privileges without a query.
  if (owner == db_connected_user(inst)) {
    r->permissions = kPrivAll;
    return 0;
  }
  int32_t mask = 0;
  // Both parts are quoted so that the names are taken exactly as the catalogue stores them,
  // including lower case or special characters.
  const Text table = db_quote_identifier(owner) + u"." + db_quote_identifier(wtext(r->table_name));
  const int rc = DB_table_get_permissions(inst, nullptr, table.c_str(), &mask);
  if (rc == QO_DB_IO_ERROR) return rc;
  r->permissions = rc == 0 ? mask : 0;
  return 0;
}

// One row into the record: the coordinate reference filled when the record has one
// (*has_ref false and the pointer left for the caller to clear when the row has no srid).
int read_row(DB_INSTANCE* inst, OraCursor& c, QO_RASTERCOLUMN* r, bool* has_ref) {
  // Positions count from 1 in the order of kRasterColumnSelectList, so a change to that list must
  // be matched here. Every statement passed to this function has to start with
  // db_raster_catalogue_select.
  r->rastercolumn_id = read_int(c, 1, 0);
  read_text(c, 2, r->description, QO_RASTERCOLUMN_DESCRIPTION_LEN);
  read_text(c, 3, r->database_name, QO_RASTERCOLUMN_NAME_LEN);
  read_text(c, 4, r->owner, QO_RASTERCOLUMN_NAME_LEN);
  read_text(c, 5, r->table_name, QO_RASTERCOLUMN_TABLE_LEN);
  read_text(c, 6, r->column_name, QO_RASTERCOLUMN_NAME_LEN);
  r->cdate = read_int(c, 7, 0);
  read_text(c, 8, r->config_keyword, QO_RASTERCOLUMN_NAME_LEN);
  // A NULL minimum id reads as 1, while the other integers fall back to 0.
  r->minimum_id = read_int(c, 9, 1);
  r->base_rastercolumn_id = read_int(c, 10, 0);
  r->rastercolumn_mask = read_int(c, 11, 0);
  bool no_srid = true;
  // The srid is read ahead of its position because it decides whether columns 12 to 19 and 21 to
  // 23 are read at all.
  const int32_t srid = read_int(c, 20, 0, &no_srid);
  *has_ref = !no_srid;
  // A record without a coordref object skips the reference, but has_ref still reports that the row
  // has one.
  if (KxCoordRef* ref = r->coordref; ref && !no_srid) {
    ref->falsex = read_double(c, 12);
    ref->falsey = read_double(c, 13);
    ref->xyunits = read_double(c, 14);
    ref->falsez = read_double(c, 15);
    ref->zunits = read_double(c, 16);
    ref->falsem = read_double(c, 17);
    ref->munits = read_double(c, 18);
    std::vector<VYRWCHAR> text(kRefText, 0);
    read_text(c, 19, text.data(), kRefText);
    // The narrowed text is cut at kRefText - 1 bytes and terminated, so a description pointer must
    // have kRefText bytes behind it. A null description is allowed and skips the text.
    if (ref->description) std::snprintf(ref->description, kRefText, "%s", vyr::core::narrow(text.data()).c_str());
    ref->srid = srid;
    ref->xy_cluster_tol = read_double(c, 21);
    ref->z_cluster_tol = read_double(c, 22);
    ref->m_cluster_tol = read_double(c, 23);
    // Just the two state bits change: EMPTY goes off and ACTIVE goes on, and the other flags keep
    // their values.
    ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  }
  // This comes last because the check needs the owner and table name read from columns 4 and 5.
  return permissions_of(inst, r);
}

// A read of one row on a copy of the caller's record: the cache gets the whole column
// (a local coordinate reference lent when the caller has none); the caller's record
// changes only when the read succeeds.
int read_one(DB_INSTANCE* inst, OraCursor& c, QO_RASTERCOLUMN* out, int64_t stamp) {
  // A successful execute() already stands on the first row, so no fetch() follows. Having no row
  // at this point means that the catalogue has no such column.
  int rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_NO_RASTER_COLUMN;
  if (rc != 0) return rc;
  // The copy is shallow: if the caller supplied a coordref, the copy points at that same object
  // and read_row fills it in place.
  QO_RASTERCOLUMN copy = *out;
  KxCoordRef lent{};
  char lent_text[kRefText] = {};
  // A caller without a coordref still causes the reference to be read, into an object on this
  // stack frame, so that the cached record is complete for a later caller who wants it.
  const bool lend = copy.coordref == nullptr;
  if (lend) {
    lent.description = lent_text;
    copy.coordref = &lent;
  }
  bool has_ref = false;
  if ((rc = read_row(inst, c, &copy, &has_ref)) != 0) return rc;
  // This null also reaches the caller's record. A caller that allocated its KxCoordRef must keep
  // its own pointer to it, or lose it when the column has no srid.
  if (!has_ref) copy.coordref = nullptr;
  // The add must come before the lent pointer is taken off, otherwise the cache would receive a
  // record without its spatial reference.
  if (db_rastercolumn_cache_add(inst, &copy, stamp) != 0) return QO_OUT_OF_MEMORY;
  // The lent object dies with this frame, so its address must not leave in the caller's record.
  if (lend) copy.coordref = nullptr;
  *out = copy;
  return 0;
}

int get_by_id(DB_INSTANCE* inst, int32_t id, QO_RASTERCOLUMN* out) {
  if (!out) return QO_INVALID_POINTER;
  int64_t stamp = 0;
  // A hit answers without a statement. On a miss, the stamp obtained here, before the query runs,
  // goes through read_one to the cache add.
  if (db_rastercolumn_cache_find(inst, id, nullptr, nullptr, nullptr, nullptr, out, &stamp) == 0) return 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     db_raster_catalogue_select(inst) + u" b ON a.srid = b.srid WHERE rastercolumn_id = :rastercolumn_id");
  if (rc == 0) rc = c.setInt(1, 0, id);
  if (rc == 0) rc = read_one(inst, c, out, stamp);
  return rc;
}

int get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, QO_RASTERCOLUMN* out) {
  // A null column is accepted and means whichever raster column the table has. The query then has
  // no column condition and no ordering, so read_one takes the first row returned.
  if (!table || !table[0] || !out) return QO_INVALID_POINTER;
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  // The names are compared as bound values with the stored text, not parsed as identifiers, so
  // quotes left on them would prevent a match.
  const Text owner = db_strip_identifier_quotes(name.owner), bare = db_strip_identifier_quotes(name.table);
  Text col;
  if (column) {
    // The name is cut to the record's length less its terminator, then ASCII a to z are raised by
    // subtracting 32: r (114) becomes R (82). Other characters stay as they are.
    col = Text(column).substr(0, QO_RASTERCOLUMN_NAME_LEN - 1);
    for (char16_t& ch : col)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
  }
  int64_t stamp = 0;
  if (db_rastercolumn_cache_find(inst, 0, u"", owner.c_str(), bare.c_str(), column ? col.c_str() : nullptr, out,
                                 &stamp) == 0)
    return 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     db_raster_catalogue_select(inst) + u" b ON a.srid = b.srid WHERE owner = :owner AND table_name = "
                                                        u":table_name" +
                         (column ? u" AND raster_column = :raster_column" : u""));
  if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, bare.c_str());
  // The third placeholder is in the statement only when a column was given, so the bind depends on
  // the same condition.
  if (rc == 0 && column) rc = c.setWString(3, 0, col.c_str());
  if (rc == 0) rc = read_one(inst, c, out, stamp);
  return rc;
}

// One block of n records, then n coordinate references, then n texts; a record
// without a spatial reference keeps a null pointer.
struct ListEntry {
  // In use, record.coordref and ref.description point into the entry itself. Copying the entry
  // into a vector, or growing that vector, leaves those pointers on the old place, so get_list
  // rebuilds both from ref, text and has_ref.
  QO_RASTERCOLUMN record{};
  KxCoordRef ref{};
  char text[kRefText] = {};
  bool has_ref = false;
};

// The outputs are cleared before any work, so a failure or an empty result leaves a null list and
// a count of 0. The list comes from one calloc, so one free of the first record releases records,
// references and texts together.
int get_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  if (!list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, db_raster_catalogue_select(inst) + u" b ON a.srid = b.srid ORDER BY rastercolumn_id");
  if (rc == 0) rc = c.execute();
  std::vector<ListEntry> kept;
  // push_back can throw while the vector grows. Catching it here turns it into a return code
  // instead of an exception passing through the C export.
  try {
    ListEntry e;
    for (; rc == 0; rc = c.fetch()) {
      // The reset keeps values of the previous row out of this one. It also clears both inner
      // pointers, which is why they are set again for each row.
      e = ListEntry{};
      e.ref.description = e.text;
      e.record.coordref = &e.ref;
      if ((rc = read_row(inst, c, &e.record, &e.has_ref)) != 0) return rc;
      // The privileges were set by read_row. Columns without select are dropped here, so count can
      // be smaller than the number of catalogue rows.
      if (e.record.permissions & kPrivSelect) kept.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Running out of rows is the normal end of the loop; any other code is a failed prepare, execute
  // or fetch.
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (kept.empty()) return 0;
  const size_t n = kept.size();
  // For n = 2 the block holds records 0 and 1, then references 0 and 1, then two texts of kRefText
  // bytes, with text 1 starting at texts + kRefText. The texts come last because bytes need no
  // alignment. The zero fill leaves unused references and texts empty.
  auto* block =
      static_cast<unsigned char*>(std::calloc(1, n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef) + kRefText)));
  if (!block) return QO_OUT_OF_MEMORY;
  auto* records = reinterpret_cast<QO_RASTERCOLUMN*>(block);
  auto* refs = reinterpret_cast<KxCoordRef*>(block + n * sizeof(QO_RASTERCOLUMN));
  char* texts = reinterpret_cast<char*>(block + n * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef)));
  for (size_t i = 0; i < n; ++i) {
    records[i] = kept[i].record;
    // The copied pointer refers to the staging entry, which is gone once this function returns, so
    // it is cleared first and set again only for a record that has a reference.
    records[i].coordref = nullptr;
    if (!kept[i].has_ref) continue;
    refs[i] = kept[i].ref;
    refs[i].description = texts + i * kRefText;
    std::memcpy(refs[i].description, kept[i].text, kRefText);
    records[i].coordref = &refs[i];
  }
  *list = records;
  *count = int32_t(n);
  return 0;
}

// Unlike get_list, this applies no privilege filter, and without an ORDER BY the ids come in no
// fixed order.
int get_view_ids(DB_INSTANCE* inst, int32_t base_id, int32_t* count, int32_t** ids) {
  if (!count || !ids) return QO_INVALID_POINTER;
  *count = 0;
  *ids = nullptr;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT rastercolumn_id FROM " + db_make_rastercolumns_table_name(inst) +
                         u" WHERE base_rastercolumn_id = :base_id");
  if (rc == 0) rc = c.setInt(1, 0, base_id);
  if (rc == 0) rc = c.execute();
  std::vector<int32_t> found;
  for (; rc == 0; rc = c.fetch()) found.push_back(read_int(c, 1, 0));
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The argument order changes here: the helper takes ids before count, while this function takes
  // count before ids.
  return vyr::common::db_hand_out_list(found, ids, count);
}

int insert_def(DB_INSTANCE* inst, const QO_RASTERCOLUMN* r) {
  if (!r) return QO_INVALID_POINTER;
  int32_t srid = 0;
  // The reference is resolved first because the new row stores its srid. If this fails, no
  // catalogue row is written.
  if (r->coordref)
    if (int rc = db_srid_find_or_create(inst, r->coordref, &srid, -1, nullptr)) return rc;
  // The engine's dates are the DBMS's clock.
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  BlockBinds b;
  b.integer("rastercolumn_id", r->rastercolumn_id);
  b.text("description", wtext(r->description), true);
  // The record's own database_name is not passed on.
  b.text("database_name", Text(), true);
  b.text("owner", wtext(r->owner), false);
  b.text("table_name", wtext(r->table_name), false);
  b.text("raster_column", wtext(r->column_name), false);
  // The catalogue keeps 32-bit seconds, so only the low half of the 64-bit time is kept:
  // 1700000000 passes unchanged, while values above 2147483647 turn negative.
  b.integer("cdate", int32_t(now & 0xffffffff));
  b.text("config_keyword", wtext(r->config_keyword), true);
  b.integer("minimum_id", r->minimum_id);
  b.integer("base_id", r->base_rastercolumn_id);
  b.integer("rmask", r->rastercolumn_mask);
  // Without a coordref the srid is still 0, and the last argument is true so that this 0 is not
  // taken for a real reference.
  b.integer("srid", srid, r->coordref == nullptr);
  // The placeholders in this text must agree with the bind names above. Two differ from their
  // record fields: base_id fills base_rastercolumn_id and rmask fills rastercolumn_mask.
  return run_block(inst,
                   record_block(inst,
                                u"r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                                u"r.database_name := :database_name; r.owner := :owner; r.table_name := :table_name; "
                                u"r.raster_column := :raster_column; r.cdate := :cdate; r.config_keyword := "
                                u":config_keyword; r.minimum_id := :minimum_id; r.base_rastercolumn_id := :base_id; "
                                u"r.rastercolumn_mask := :rmask; r.srid := :srid; ",
                                u"insert_rastercolumn (r);"),
                   b, "dbRasterColumn::insertDef()");
}

// Whether a layer or another raster column uses the column's srid too.
int spatial_reference_shared(DB_INSTANCE* inst, int32_t id, bool* shared) {
  const Text rc_table = db_make_rastercolumns_table_name(inst), layers = db_make_layer_table_name(inst);
  const Text own_srid = u"(SELECT srid FROM " + rc_table + u" WHERE rastercolumn_id = :rastercolumn_id)";
  OraCursor c;
  // The first half pairs raster columns of this srid with layers using it as srid, the second with
  // layers using it as secondary_srid. COUNT(DISTINCT) ignores NULLs and counts a layer matched
  // both ways once. The column itself counts 1, so alone it gives 1 + 0 = 1, not shared; with one
  // layer it gives 1 + 1 = 2, shared. A column without a srid matches nothing and gives 0.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(DISTINCT rastercolumn_id) + COUNT(DISTINCT layer_id) FROM (SELECT "
                     u"a.rastercolumn_id, b.layer_id FROM " +
                         rc_table + u" a LEFT OUTER JOIN " + layers + u" b ON a.srid = b.srid WHERE a.srid = " +
                         own_srid + u" UNION SELECT a.rastercolumn_id, b.layer_id FROM " + rc_table +
                         u" a FULL OUTER JOIN " + layers + u" b ON a.srid = b.secondary_srid WHERE a.srid = " +
                         own_srid + u")");
  if (rc == 0) rc = c.setInt(1, 0, id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  *shared = read_int(c, 1, 0) > 1;
  return 0;
}

// Works in two steps in the caller's transaction: first the row's own fields, then the spatial
// reference. Owner, table and column name are not sent, so a rename has to go through rename_def.
// If the second step fails, the first has already run, and undoing it is up to the caller's
// rollback.
int update_def(DB_INSTANCE* inst, const QO_RASTERCOLUMN* r) {
  if (!r) return QO_INVALID_POINTER;
  const char* op = "dbRasterColumn::updateDef()";
  BlockBinds b;
  b.integer("rastercolumn_id", r->rastercolumn_id);
  b.text("description", wtext(r->description), true);
  b.text("config_keyword", wtext(r->config_keyword), true);
  b.integer("minimum_id", r->minimum_id);
  b.integer("rmask", r->rastercolumn_mask);
  int rc = run_block(inst,
                     record_block(inst,
                                  u"r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                                  u"r.config_keyword := :config_keyword; r.minimum_id := :minimum_id; "
                                  u"r.rastercolumn_mask := :rmask; ",
                                  u"update_rastercolumn (r);"),
                     b, op);
  // A record without a coordref means leave the reference alone, not remove it.
  if (rc != 0 || !r->coordref) return rc;
  bool shared = false;
  if ((rc = spatial_reference_shared(inst, r->rastercolumn_id, &shared)) != 0) return rc;
  const Text& a = inst->admin_schema;
  BlockBinds s;
  s.integer("rastercolumn_id", r->rastercolumn_id);
  // Changing a shared reference in place would also change it for the other layers and raster
  // columns, so this column is pointed at a matching or new srid instead.
  if (shared) {
    int32_t srid = 0;
    if ((rc = db_srid_find_or_create(inst, r->coordref, &srid, -1, nullptr)) != 0) return rc;
    s.integer("srid", srid);
    return run_block(inst,
                     db_package_block(a, u"", a + u".rastercolumns_util.update_rastercolumn_srid (:rastercolumn_id, :srid);"),
                     s, op);
  }
  // With no other user, the existing reference keeps its srid and is rewritten in place. Only its
  // text is sent, and a null description is sent as empty text.
  const char* text = r->coordref->description ? r->coordref->description : "";
  s.text("srtext", vyr::core::widen(text), false);
  return run_block(inst,
                   db_package_block(a, u"", a + u".rastercolumns_util.update_spatial_references (:rastercolumn_id, :srtext);"),
                   s, op);
}

int delete_def(DB_INSTANCE* inst, int32_t id) {
  // The cached record goes before the block runs. If the delete then fails, the only cost is that
  // the next read fetches the row again.
  db_rastercolumn_cache_remove(inst, nullptr, id);
  BlockBinds b;
  b.integer("rastercolumn_id", id);
  const Text& a = inst->admin_schema;
  return run_block(inst, db_package_block(a, u"", a + u".rastercolumns_util.delete_rastercolumn (:rastercolumn_id);"),
                   b, "dbRasterColumn::deleteDef()");
}

int rename_def(DB_INSTANCE* inst, int32_t id, const VYRWCHAR* name) {
  if (!name) return QO_INVALID_POINTER;
  BlockBinds b;
  // The name is sent as given. get_by_name raises a to z to upper case before it compares, but
  // nothing here does.
  b.text("name", wtext(name), false);
  b.integer("id", id);
  const Text& a = inst->admin_schema;
  return run_block(inst, db_package_block(a, u"", a + u".rastercolumns_util.rename_rastercolumn (:name, :id);"), b,
                   "dbRasterColumn::renameDef()");
}

}  // namespace

Text db_raster_catalogue_select(const DB_INSTANCE* inst) {
  // The text stops right after the spatial reference table's name, so each user must append the
  // alias b and the ON condition. The outer join keeps raster columns that have no srid, with NULL
  // in the reference's columns.
  return u"SELECT " + Text(vyr::common::kRasterColumnSelectList) + u" FROM " + db_make_rastercolumns_table_name(inst) +
         u" a LEFT OUTER JOIN " + db_make_srid_table_name(inst);
}

namespace {

Text side_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, RasterTable table) {
  QO_RASTERCOLUMN c{};
  // The lookup goes through the export, so a DBMS failure is logged even though the name is then
  // built without an owner. A cached column costs no query.
  const bool found = DB_rastercolumn_get_info_by_id(inst, stream, id, &c) == 0;
  // The view points into c.owner, so c has to live until the name has been built.
  return db_make_raster_object_name(table, id, found ? std::u16string_view(c.owner) : std::u16string_view());
}

}  // namespace

Text db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return side_table_name(inst, stream, id, RasterTable::raster);
}
Text db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return side_table_name(inst, stream, id, RasterTable::band);
}
Text db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return side_table_name(inst, stream, id, RasterTable::aux);
}
Text db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return side_table_name(inst, stream, id, RasterTable::blocks);
}
// The rdt name belongs to the kind called data in RasterTable.
Text db_make_raster_rdt_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return side_table_name(inst, stream, id, RasterTable::data);
}

// Id 12 gives VYR_BLK_12_UK. No owner is included, so no catalogue read is needed.
Text db_make_raster_blocks_uk_name(int32_t id) { return u"VYR_BLK_" + db_raster_number(id) + u"_UK"; }

int db_raster_export_result(DB_INSTANCE* inst, const char* export_name, int rc) {
  // The text comes from the connection's current error record, so this should be called straight
  // after the failing work, before another statement can replace it.
  if (rc == QO_DB_IO_ERROR && inst)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s(): \n%U\n%U.\n", export_name, inst->common.xerr.message,
                     inst->common.xerr.text);
  return rc;
}

int db_rastercolumn_is_georaster(DB_INSTANCE* inst, int32_t id, bool* yes) {
  QO_RASTERCOLUMN c{};
  // Calls get_by_id directly, so a failure is returned without being logged here. In that case
  // *yes keeps its old value.
  const int rc = get_by_id(inst, id, &c);
  if (rc == 0 && yes) *yes = db_raster_storage_kind(c) == kRasterGeoRaster;
  return rc;
}

int db_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* r) {
  if (!inst) return QO_INVALID_POINTER;
  if (!r) return QO_INVALID_POINTER;
  BlockBinds b;
  b.integer("rastercolumn_id", r->rastercolumn_id);
  b.text("description", wtext(r->description), true);
  b.text("raster_column", wtext(r->column_name), false);
  b.integer("rmask", r->rastercolumn_mask);
  // Unlike update_def, this sends the column name and leaves out the keyword and minimum id. The
  // extra argument 1 in the call also sets it apart from the plain update.
  const int rc = run_block(inst,
                           record_block(inst,
                                        u"r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                                        u"r.raster_column := :raster_column; r.rastercolumn_mask := :rmask; ",
                                        u"update_rastercolumn (r, 1);"),
                           b, "dbRasterColumn::updateDefMigration()");
  // A storage move renames the column and changes its kind: the cached record is stale.
  if (rc == 0) db_rastercolumn_cache_remove(inst, nullptr, r->rastercolumn_id);
  return db_raster_export_result(inst, "db_sp_rastercolumn_def_update", rc);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// The exports refuse a null instance themselves because the functions behind them use it at once.
// Other pointers are checked further in, and those codes come back through
// db_raster_export_result.
int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_sp_rastercolumn_def_insert", insert_def(inst, column));
}

int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_sp_rastercolumn_def_update", update_def(inst, column));
}

int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_sp_rastercolumn_def_delete", delete_def(inst, rastercolumn_id));
}

int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_sp_rastercolumn_def_rename", rename_def(inst, rastercolumn_id, new_name));
}

// The record is input as well as output: its coordref must be null or point at a usable KxCoordRef
// before the call, so an uninitialised record must not be passed. The stream is ignored, as the
// read uses a cursor of its own.
int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM*, int32_t rastercolumn_id, QO_RASTERCOLUMN* column) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_rastercolumn_get_info_by_id", get_by_id(inst, rastercolumn_id, column));
}

// The stream and the last name argument are ignored; the table and column alone select the row.
int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* column,
                                     const VYRWCHAR*, QO_RASTERCOLUMN* out) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_rastercolumn_get_info_by_name", get_by_name(inst, table, column, out));
}

int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_rastercolumn_get_info_list", get_list(inst, list, count));
}

int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count, int32_t** ids) {
  if (!inst) return QO_INVALID_POINTER;
  return db_raster_export_result(inst, "DB_view_rastercolumn_get_ids",
                                 get_view_ids(inst, base_rastercolumn_id, count, ids));
}

}  // extern "C"
