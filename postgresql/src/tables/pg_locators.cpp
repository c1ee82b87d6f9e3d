// Locators: named objects of the catalogue whose properties are metadata rows of object
// type 2. Locator rows change only through the installed functions, which check that the
// caller owns the locator.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/id_lists.h"
#include "vyr/core/errlog.h"
#include "vyr/core/memory.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

constexpr int kNoMetadataRows = QO_NO_STATISTICS;  // -267: no metadata row matched
// Table rows and locator rows share the metadata table, and these values keep them apart when a
// table and a locator have the same name and owner.
constexpr int kTableObject = 1;
constexpr int kLocatorObject = 2;
// A table is tied to a locator by a metadata row with this class and property, whose value is the
// locator id written as decimal text. The queries below splice both strings in unescaped, so they
// must stay free of single quotes.
const char* kInternalClass = "VYR internal";
const char* kLocatorProperty = "Locator ID";

std::string locators(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_locators"); }
std::string metadata(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_metadata"); }

// Pairs are buffered because the number of properties is known only once the last row of a locator
// has been read, and the output arrays are allocated in one go for that number.
struct Pair {
  std::u16string name, value;
};

// Turns the gathered pairs into the two parallel arrays of the entry, where index i of both
// belongs to one property. The buffer is left empty on success and on failure, so the list reader
// can reuse it for the next locator. Without pairs the entry keeps null arrays and a count of 0.
int take_properties(DB_LOCATOR_INFO* entry, std::vector<Pair>* gathered) {
  entry->property_count = 0;
  entry->property_names = entry->property_values = nullptr;
  if (gathered->empty()) return 0;
  int32_t n = int32_t(gathered->size());
  if (MUB_allocate_wstring_array(&entry->property_names, n, DB_LOCATOR_PROPERTY_LEN) != 0 ||
      MUB_allocate_wstring_array(&entry->property_values, n, DB_LOCATOR_VALUE_LEN) != 0) {
    // When the second allocation fails the names already exist, so they are freed here. Resetting
    // the pointer keeps a later free_list from freeing them twice.
    std::free(entry->property_names);
    entry->property_names = nullptr;
    gathered->clear();
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < n; ++i) {
    wcopy(entry->property_names[i], DB_LOCATOR_PROPERTY_LEN, (*gathered)[i].name.c_str());
    wcopy(entry->property_values[i], DB_LOCATOR_VALUE_LEN, (*gathered)[i].value.c_str());
  }
  // The count is set only after both arrays are filled, so a failed call leaves it at 0.
  entry->property_count = n;
  gathered->clear();
  return 0;
}

// Reads the locator columns of the current row; the property pair is added when present.
void read_row(DBCursor& cur, DB_LOCATOR_INFO* l, std::vector<Pair>* gathered) {
  int ind = 0;
  cur.getInt(1, &ind, &l->locator_id);
  cur.getWString(2, &ind, l->name, DB_LOCATOR_NAME_LEN);
  cur.getWString(3, &ind, l->owner, DB_LOCATOR_NAME_LEN);
  cur.getWString(4, &ind, l->category, DB_LOCATOR_NAME_LEN);
  cur.getInt(5, &ind, &l->type);
  // A NULL description becomes empty text: the field is cleared before the read, and again if the
  // indicator reports NULL.
  l->description[0] = 0;
  cur.getWString(6, &ind, l->description, DB_LOCATOR_DESC_LEN);
  if (ind) l->description[0] = 0;
  VYRWCHAR prop[DB_LOCATOR_PROPERTY_LEN] = {}, value[DB_LOCATOR_VALUE_LEN] = {};
  int pind = 0, vind = 0;
  cur.getWString(7, &pind, prop, DB_LOCATOR_PROPERTY_LEN);
  cur.getWString(8, &vind, value, DB_LOCATOR_VALUE_LEN);
  // The LEFT JOIN gives a locator without metadata one row whose property is NULL, and such a row
  // adds no pair. A property whose value is NULL is kept with empty text.
  if (!pind && prop[0]) gathered->push_back({prop, vind ? u"" : value});
}

std::string join_query(DB_INSTANCE* inst) {
  // The property kind is part of the join, so a table's rows of the same name and
  // owner do not hide the locator.
  return "SELECT locator_id, name, owner, category, type, l.description, property, prop_value FROM " +
         locators(inst) + " l LEFT JOIN " + metadata(inst) +
         " m ON l.name = m.object_name AND l.owner = m.object_owner AND m.object_type = " +
         std::to_string(kLocatorObject);
}

// Binds the values as text to $1, $2 and so on, in vector order. A result of 0 means that the
// first row is already current, which is why the callers read a row before they fetch;
// QO_NO_MORE_ROWS means that nothing matched.
int run_bound(DBCursor& cur, DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& p) {
  // The extra element keeps the array non-empty when there are no parameters.
  std::vector<PgParamDef> defs(p.size() + 1, PgParamDef{PG_CT_NSTRING, 160});
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), int(p.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < p.size(); ++i) rc = cur.setWString(int(i + 1), 0, p[i].c_str());
  if (rc == 0) rc = cur.execute();
  return rc;
}

// Each string array is released with a single free. Entries whose properties were not yet attached
// hold null pointers, which free accepts.
void free_list(DB_LOCATOR_INFO* list, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    std::free(list[i].property_names);
    std::free(list[i].property_values);
  }
  std::free(list);
}

}  // namespace

// The query must return the record id as its first column. When it matches nothing the result is
// kNoMetadataRows rather than 0, and callers that accept an empty match have to test for it.
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query, int param_count,
                                const std::u16string* params) {
  // The ids are collected in full before the first delete, and the inner block ends the cursor's
  // life, so no row is being fetched while rows are removed.
  std::vector<int32_t> ids;
  {
    DBCursor cur;
    std::vector<PgParamDef> defs(size_t(param_count > 0 ? param_count : 1), PgParamDef{PG_CT_NSTRING, 160});
    int rc = cur.prepareWithParams(inst, nullptr, query.c_str(), param_count, defs.data());
    for (int i = 0; rc == 0 && i < param_count; ++i) rc = cur.setWString(i + 1, 0, params[i].c_str());
    if (rc == 0) rc = cur.execute();
    if (rc == QO_NO_MORE_ROWS) return kNoMetadataRows;
    for (; rc == 0; rc = cur.fetch()) {
      int32_t id = 0;
      int ind = 0;
      cur.getInt(1, &ind, &id);
      if (!ind) ids.push_back(id);
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  // Deletes go out in groups of at most 10. With 23 ids, i takes the values 0, 10 and 20 and n is
  // 10, 10 and 3. The first group that fails ends the loop with its code.
  for (size_t i = 0; i < ids.size(); i += 10) {
    int n = int(ids.size() - i < 10 ? ids.size() - i : 10);
    if (int rc = DB_sp_metadata_def_delete(inst, n, ids.data() + i)) return rc;
  }
  return 0;
}

// The join returns one row per property, so the loop rewrites the same locator columns on each row
// while the pairs pile up. The query must therefore select a single locator; rows of several would
// be merged into one entry.
int db_locator_read(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& params,
                    DB_LOCATOR_INFO* out) {
  // Clearing first gives the caller null arrays and empty names even when the locator is not
  // found.
  std::memset(out, 0, sizeof *out);
  DBCursor cur;
  int rc = run_bound(cur, inst, sql, params);
  if (rc == QO_NO_MORE_ROWS) return QO_LOCATOR_NOEXIST;
  std::vector<Pair> gathered;
  for (; rc == 0; rc = cur.fetch()) read_row(cur, out, &gathered);
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  return take_properties(out, &gathered);
}

// Shared by insert and update. An update first removes the stored property rows, then the
// installed function changes the locator, and last the properties in names and values are written
// as new metadata rows. The order matters because the removal looks up the locator's stored name,
// which the function may change.
int db_locator_def_execute(DB_INSTANCE* inst, const char* statement, const DB_LOCATOR_INFO* l,
                           const int32_t* record_ids, const VYRWCHAR* const* names, const VYRWCHAR* const* values,
                           int insert) {
  vyr_xerr_clear(&inst->common.xerr);
  // The owner is folded to lower case and cut to leave room for the terminator.
  // DB_locator_get_info treats its owner the same way, so both arrive at the same key.
  std::u16string owner = db_lower(l->owner);
  if (owner.size() >= DB_LOCATOR_NAME_LEN) owner.resize(DB_LOCATOR_NAME_LEN - 1);
  if (!insert) {
    // The name is looked up by locator id instead of being taken from l->name, so an update that
    // renames the locator still finds the rows filed under the old name.
    std::u16string q = from_utf8("SELECT record_id FROM " + metadata(inst) + " WHERE object_type = " +
                                 std::to_string(kLocatorObject) + " AND object_name = (SELECT name FROM " +
                                 locators(inst) + " WHERE locator_id = $1::integer) AND object_owner = $2");
    std::u16string params[2] = {from_utf8(std::to_string(l->locator_id)), owner};
    int rc = db_metadata_delete_by_query(inst, q, 2, params);
    // A locator without properties has nothing to delete here.
    if (rc != 0 && rc != kNoMetadataRows) {
      MUB_print_vyrerr(inst->common.log, 0, "S_execute_procedure metadata_delete_by_query error.\n");
      return rc;
    }
  }
  // An update uses the first five definitions; the sixth, the owner, is bound only for an insert.
  // Their order must match the setter calls below.
  static const PgParamDef defs[6] = {{PG_CT_INTEGER, 4},  {PG_CT_NSTRING, 32}, {PG_CT_INTEGER, 4},
                                     {PG_CT_NSTRING, 64}, {PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 32}};
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, statement, fn);
  std::u16string sql = u" SELECT " + std::u16string(fn) +
                       (insert ? u" ($1, $2, $3, $4, $5, $6 ) " : u" ( $1, $2, $3, $4, $5 ) ");
  DBCursor cur;
  cur.enableSavepoint();
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), insert ? 6 : 5, defs);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "S_execute_procedure parse error.\n");
    return rc;
  }
  rc = cur.setInt(1, 0, l->locator_id);
  if (rc == 0) rc = cur.setWString(2, 0, l->category);
  if (rc == 0) rc = cur.setInt(3, 0, l->type);
  // The table keeps the description NOT NULL: an empty one is stored as empty text.
  if (rc == 0) rc = cur.setWString(4, 0, l->description);
  if (rc == 0) rc = cur.setWString(5, 0, l->name);
  if (rc == 0 && insert) rc = cur.setWString(6, 0, owner.c_str());
  if (rc == 0) rc = cur.execute();
  cur.close();
  if (rc != 0) {
    // The installed function reports a duplicate through the error text, so the SQLSTATE is
    // searched for there; 23505 is PostgreSQL's unique violation. Both text fields are joined so
    // that a match in either one counts.
    std::u16string t = std::u16string(inst->common.xerr.text) + inst->common.xerr.message;
    if (t.find(u"40002") != std::u16string::npos || t.find(u"23505") != std::u16string::npos)
      return QO_LOCATOR_EXISTS;
    return rc;
  }
  // No metadata insert follows for a locator without properties, so the change has to be committed
  // here.
  if (l->property_count <= 0) return db_trans_commit(inst);
  std::vector<DB_METADATA_RECORD> rows(size_t(l->property_count));
  for (int32_t i = 0; i < l->property_count; ++i) {
    DB_METADATA_RECORD& m = rows[size_t(i)];
    // Zeroing lets a missing name or value entry, or a null array, end up as empty text instead of
    // stray bytes.
    std::memset(&m, 0, sizeof m);
    // Without caller-supplied ids the record id is 0 for each row; with them, record_ids must hold
    // property_count entries, parallel to names and values.
    m.record_id = record_ids ? record_ids[i] : 0;
    wcopy(m.object_name, DB_METADATA_OBJECT_LEN, l->name);
    wcopy(m.object_owner, DB_METADATA_PART_LEN, owner.c_str());
    m.object_type = kLocatorObject;
    wcopy(m.class_name, DB_METADATA_PART_LEN, from_utf8(kInternalClass).c_str());
    if (names && names[i]) wcopy(m.property, DB_METADATA_PART_LEN, names[i]);
    if (values && values[i]) wcopy(m.prop_value, DB_METADATA_VALUE_LEN, values[i]);
  }
  DB_METADATA_RECORD* first = rows.data();
  rc = DB_sp_metadata_def_insert(inst, &first, l->property_count);
  if (rc != 0) {
    // The locator change is still pending at this point, so it is rolled back rather than left for
    // a later commit without its properties.
    db_trans_rollback(inst);
    return rc;
  }
  return 0;  // the insert committed
}

// The flag becomes 1 when the table has no link to a locator other than locator_id, and stays 0
// when it has one. For a table linked to 5 and 7, asking about 5 finds the row for 7 and gives 0;
// if it is linked to 5 alone, no row is found and the flag is 1. The table and owner must not be
// null, since strings are built from them.
int db_table_has_any_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                             const VYRWCHAR* owner, int32_t locator_id, int32_t* flag) {
  *flag = 0;
  std::u16string sql = from_utf8("SELECT record_id from " + metadata(inst) +
                                 " WHERE object_name = $1 AND object_database = $2 AND object_owner = $3 AND "
                                 "object_type = " + std::to_string(kTableObject) + " AND class_name = '" +
                                 kInternalClass + "' AND property = '" + kLocatorProperty + "' AND prop_value <> '" +
                                 std::to_string(locator_id) + "'");
  DBCursor cur;
  int rc = run_bound(cur, inst, sql, {table, database ? database : u"", owner});
  cur.close();
  // An empty result is the positive answer here, not an error.
  if (rc == QO_NO_MORE_ROWS) {
    *flag = 1;
    return 0;
  }
  return rc;
}

// Lists the registrations of tables that are tied to this locator and to no other. The query finds
// the tables with a link to it, and db_table_has_any_locator then drops those that also use
// another locator.
int db_locator_registrations_only(DB_INSTANCE* inst, int32_t locator_id, int32_t** ids, int32_t* count) {
  *ids = nullptr;
  *count = 0;
  // EXISTS returns a registration once even if several metadata rows link its table to the
  // locator, which a plain join would repeat.
  std::u16string sql = from_utf8(
      "SELECT r.registration_id, r.database_name, r.table_name, r.owner FROM " +
      db_systab_name(inst, "vyr_table_registry") + " r WHERE EXISTS (SELECT * from " + metadata(inst) +
      " WHERE object_type = " + std::to_string(kTableObject) + " AND class_name = '" + kInternalClass +
      "' AND property = '" + kLocatorProperty + "' AND prop_value = '" + std::to_string(locator_id) +
      "' AND r.table_name = object_name AND r.owner = object_owner AND r.database_name = object_database)");
  DBCursor cur;
  int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  std::vector<int32_t> found;
  for (; rc == 0; rc = cur.fetch()) {
    int32_t id = 0;
    VYRWCHAR db[64] = {}, table[DB_METADATA_OBJECT_LEN] = {}, owner[64] = {};
    int ind = 0;
    cur.getInt(1, &ind, &id);
    cur.getWString(2, &ind, db, 64);
    cur.getWString(3, &ind, table, DB_METADATA_OBJECT_LEN);
    cur.getWString(4, &ind, owner, 64);
    int32_t only = 0;
    // This runs a second query while the outer cursor is still part way through its rows, so the
    // outer one is closed by hand before an error is returned.
    int a = db_table_has_any_locator(inst, table, db, owner, locator_id, &only);
    if (a != 0) {
      cur.close();
      return a;
    }
    if (only) found.push_back(id);
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The outputs are filled only here, so an error during the read leaves them null and 0.
  return vyr::common::db_hand_out_list(found, ids, count);
}

// Reads one integer through connection 1 and ends that connection's transaction. The connection
// has to be chosen before the statement runs.
int db_select_int_secondary_commit(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out) {
  if (!inst || !sql || !out) return QO_INVALID_PARAM_VALUE;
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr, sql);
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, out);
  cur.close();
  // The commit is issued even after a failed read, so the transaction on that connection does not
  // stay open. The read's error takes precedence over the commit's.
  int c = db_trans_commit_secondary(inst);
  return rc ? rc : c;
}

// The statement is prepared on connection 1 but not executed, so the caller learns whether the
// server accepts it. The error record is cleared first, so an old message cannot be taken for this
// statement's.
int db_prepare_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql) {
  if (!inst || !sql) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.prepare(inst, nullptr, sql);
  cur.close();
  return rc;
}

// Callers see a permission failure as QO_LOGS_NOT_ENABLED; other codes pass through unchanged.
int db_execute_direct_secondary_mapped(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int commit_mode) {
  int rc = db_execute_direct_secondary(inst, sql, print, commit_mode);
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_sp_vyrlocators_def_insert(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  // Building strings and vectors can throw, and an exception must not cross the C interface, so it
  // becomes a return code here and in the entry points below.
  try {
    return db_locator_def_execute(inst, "VYR_locator_def_insert", locator, record_ids, names, values, 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The property set is replaced, not merged: the stored rows go first and only the ones passed in
// are written again. A property_count of 0 therefore leaves the locator without properties.
int DB_sp_vyrlocators_def_update(DB_INSTANCE* inst, const DB_LOCATOR_INFO* locator, const int32_t* record_ids,
                                 const VYRWCHAR* const* names, const VYRWCHAR* const* values) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  try {
    return db_locator_def_execute(inst, "VYR_locator_def_update", locator, record_ids, names, values, 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Hands back the registrations whose tables used only this locator, then removes its metadata and
// finally the locator itself. The id list stays set when a later step fails, so the caller must
// release it on error too.
int DB_sp_vyrlocators_def_delete(DB_INSTANCE* inst, int32_t locator_id, int32_t** registration_ids,
                                 int32_t* count) {
  if (!inst || !registration_ids || !count) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    // This has to come first, because it reads the link rows that the metadata delete below
    // removes.
    int rc = db_locator_registrations_only(inst, locator_id, registration_ids, count);
    if (rc != 0) return rc;
    std::string id = std::to_string(locator_id);
    // Two kinds of rows are selected: the locator's own properties, matched by its name and owner,
    // and the rows that link tables to its id. The first kind needs the locator row to be present,
    // so the locator is deleted last.
    std::u16string q = from_utf8(
        "SELECT record_id FROM " + metadata(inst) + " WHERE (object_type = " + std::to_string(kLocatorObject) +
        " AND EXISTS    (SELECT * FROM " + locators(inst) + " WHERE locator_id = " + id +
        " AND object_name = name    AND object_owner = owner)) OR (object_type = " + std::to_string(kTableObject) +
        " AND class_name = '" + kInternalClass + "'    AND property = '" + kLocatorProperty + "' AND prop_value = '" +
        id + "')");
    rc = db_metadata_delete_by_query(inst, q, 0, nullptr);
    // A locator without properties or tables still goes.
    if (rc != 0 && rc != kNoMetadataRows) {
      MUB_print_vyrerr(inst->common.log, 0, "DB_sp_vyrlocators_def_delete Metadata Execute error (%d).\n", rc);
      return rc;
    }
    VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
    db_make_vyr_object_name(inst, "VYR_locator_def_delete", fn);
    std::u16string sql = u" SELECT " + std::u16string(fn) + u" ( " + from_utf8(id) + u" ) ";
    rc = db_execute_direct(inst, sql.c_str(), 0, 1);
    if (rc != 0) MUB_print_vyrerr(inst->common.log, 0, "DB_sp_vyrlocators_def_delete Execute error (%d).\n", rc);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The name splits at its last dot: "gis.roads" gives owner "gis" and locator "roads", and "a.b.c"
// gives owner "a.b" and locator "c". Without a dot the current user is the owner. Only the owner
// is folded to lower case; the locator name is compared as given.
int DB_locator_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOCATOR_INFO* locator) {
  if (!inst || !name || !locator) return QO_INVALID_POINTER;
  try {
    std::u16string n(name), owner, loc;
    size_t dot = n.rfind(u'.');
    if (dot == std::u16string::npos) {
      owner = db_current_user(inst);
      loc = n;
    } else {
      owner = n.substr(0, dot);
      loc = n.substr(dot + 1);
    }
    owner = db_lower(owner);
    if (owner.size() >= DB_LOCATOR_NAME_LEN) owner.resize(DB_LOCATOR_NAME_LEN - 1);
    // Sorting by record id gives the properties a stable order.
    std::u16string sql = from_utf8(join_query(inst) + " WHERE l.name = $1 AND l.owner = $2 ORDER BY m.record_id");
    return db_locator_read(inst, sql, {loc, owner}, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_locator_get_info_by_id(DB_INSTANCE* inst, int32_t locator_id, DB_LOCATOR_INFO* locator) {
  if (!inst || !locator) return QO_INVALID_POINTER;
  try {
    // The id is an integer, so its text can go straight into the statement without a parameter.
    std::u16string sql = from_utf8(join_query(inst) + " WHERE locator_id = " + std::to_string(locator_id) +
                                   " ORDER BY m.record_id");
    return db_locator_read(inst, sql, {}, locator);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Builds the list in one pass over the join. A new entry starts when the locator id changes, and
// the previous one then receives its gathered properties. With rows (3, a), (3, b) and (7, none),
// the third row attaches a and b to locator 3, and locator 7 is finished after the loop.
int DB_locator_get_info_list(DB_INSTANCE* inst, const VYRWCHAR* filter, DB_LOCATOR_INFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    std::u16string cond;
    if (int rc = db_client_condition(filter, &cond)) return rc;
    std::string sql = join_query(inst);
    if (!cond.empty()) sql += " WHERE (" + db_utf8(cond) + ")";
    // Grouping compares a row only with the last entry, so the rows of one locator must be
    // adjacent. Without the sort by locator_id a locator could appear twice.
    sql += " ORDER BY locator_id, m.record_id";
    // Prepared, so the text is one statement whatever the condition holds.
    DBCursor cur;
    int rc = run_bound(cur, inst, from_utf8(sql), {});
    if (rc == QO_NO_MORE_ROWS) return 0;
    DB_LOCATOR_INFO* out = nullptr;
    int32_t n = 0, cap = 0;
    std::vector<Pair> gathered;
    for (; rc == 0; rc = cur.fetch()) {
      DB_LOCATOR_INFO row = {};
      std::vector<Pair> pair;
      read_row(cur, &row, &pair);
      // The test for n == 0 must come first, since there is no earlier entry to compare with.
      if (n == 0 || out[n - 1].locator_id != row.locator_id) {
        if (n > 0 && take_properties(&out[n - 1], &gathered) != 0) rc = QO_OUT_OF_MEMORY;
        int32_t k = n + 1;
        // Keeps room ahead of the entry about to be stored. The first entry has k = 1 and
        // allocates 11; at k = 10 the block grows to 20, and at k = 20 to 30, each time before the
        // old space runs out.
        if (rc == 0 && (!out || k % 10 == 0) && k + 10 > cap) {
          // On failure realloc leaves the old block in place, so out is overwritten only on
          // success and can still be freed below.
          auto* grown = static_cast<DB_LOCATOR_INFO*>(std::realloc(out, size_t(k + 10) * sizeof(DB_LOCATOR_INFO)));
          if (!grown) rc = QO_OUT_OF_MEMORY;
          else out = grown, cap = k + 10;
        }
        if (rc != 0) {
          cur.close();
          free_list(out, n);
          return QO_OUT_OF_MEMORY;
        }
        out[n++] = row;
      }
      for (Pair& p : pair) gathered.push_back(p);
    }
    cur.close();
    // No following row triggers this for the last locator, so its properties are attached here.
    if (n > 0 && take_properties(&out[n - 1], &gathered) != 0) {
      free_list(out, n);
      return QO_OUT_OF_MEMORY;
    }
    *list = out;
    *count = n;
    // A fetch that fails part way returns its error together with the entries read so far, so the
    // caller has to release the list in that case as well.
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
