// Exports of the column registry: the row writers, the rows of a newly registered table
// or view, a table's registered columns, and a change of one column's definition with
// its DDL on the table and its adds table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tables/pg_table_catalog.h"
#include "registry/pg_column_registry.h"
#include "tables/pg_column_types.h"
#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "registry/pg_registered_table.h"
#include "vyr/common/registry_stamp.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "registry/pg_deletes_probe.h"
#include "vyr/backend_api.h"
#include "vyr/common/id_lists.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Returns the name in lower case. A null pointer counts as an empty name, and the result ends at
// the first zero, so the padding added below never reaches the caller.
std::u16string lowered_export_name(DB_INSTANCE* inst, const VYRWCHAR* s, size_t cap) {
  std::u16string b(s ? s : u"");
  // The string is brought to exactly cap units before it is lowered in place: a shorter name is
  // filled up with zeros, a longer one is cut.
  b.resize(cap);
  db_wstr_to_lower(inst, b.data(), int(cap));
  return std::u16string(b.c_str());
}

// A failed lookup of the current user counts as not being the admin, so the caller refuses instead
// of going on with an empty name.
bool registry_is_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[PG_USER_LEN] = {};
  return DB_instance_get_current_user(inst, user) == 0 && DB_instance_user_is_vyr_admin(inst, user);
}

// Returns 0 for the admin and for the owner, compared without regard to case. A failed user lookup
// comes back with its own code, so callers must treat every non-zero result as no right to write,
// not just QO_NO_PERMISSIONS.
int owner_or_admin(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  VYRWCHAR user[PG_USER_LEN] = {};
  int rc = DB_instance_get_current_user(inst, user);
  if (rc != 0) return rc;
  if (DB_instance_user_is_vyr_admin(inst, user)) return 0;
  return wcasecmp(user, owner) == 0 ? 0 : QO_NO_PERMISSIONS;
}

// Turns the caller's records into entries with their object ids. On an error the vector may hold
// the entries made so far, so callers drop it and return the code.
int to_entries(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* list, int32_t count, std::vector<PgColumnEntry>* out) {
  for (int32_t i = 0; i < count; ++i) {
    PgColumnEntry e = {list[i], 0};
    // The lookup works on the copy, so the caller's const record stays as it was. QO_LAYER_NOEXIST
    // is an ordinary answer here, and the entry is kept all the same.
    int rc = db_column_registry_set_object_id(inst, &e.c, &e.object_id);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    out->push_back(e);
  }
  return 0;
}

std::string q(const std::u16string& s) { return db_quote_ident(s); }

// The DBMS type of a new size or precision of a column of unchanged client type, with
// the registered size and digits it implies; -56 for what the type cannot take.
int altered_type(int32_t type, int32_t* size, int32_t* digits, std::string* out) {
  // The request is copied first because the cases write through size and digits what the registry
  // is to record, which can differ from what was asked. The type text begins with a space, as it
  // is appended directly after "TYPE".
  const int32_t s = *size, d = *digits;
  switch (type) {
    case DB_CT_SMALLINT:
      // A size up to 5 without decimals is taken, but the registered size becomes 4 whatever was
      // asked: a request for 5 gives SMALLINT and a row with size 4.
      if (s > 5 || d != 0) return QO_NAME_TOO_LONG;
      *out = " SMALLINT";
      *size = 4;
      *digits = 0;
      return 0;
    case DB_CT_INTEGER:
      // Size 0 or 5 to 10, without decimals, and the registered size stays as asked: 10 is taken
      // and kept, 4 is refused.
      if (!((s == 0 || (s >= 5 && s <= 10)) && d == 0)) return QO_NAME_TOO_LONG;
      *out = " INTEGER";
      return 0;
    case DB_CT_FLOAT:
      // The comma expression sets the type and returns 0 in one statement; the same form is used
      // in the cases below.
      if (s == 0 && d == 0) return *out = " REAL", 0;
      // With a size, decimals are required: 6 and 2 give NUMERIC(6,2), while 6 and 0 are refused.
      if (s > 6 || d <= 0) return QO_NAME_TOO_LONG;
      *out = " NUMERIC(" + std::to_string(s) + "," + std::to_string(d) + ")";
      return 0;
    case DB_CT_DOUBLE:
      if (s == 0 && d == 0) return *out = " DOUBLE PRECISION", 0;
      // From size 10 up the digits are not looked at, sizes 7 to 9 need decimals, and smaller ones
      // are refused. So 12 and 0 give NUMERIC(12,0), 8 and 2 give NUMERIC(8,2), but 8 and 0 or 6
      // and 2 fail.
      if ((s < 7 || d <= 0) && s < 10) return QO_NAME_TOO_LONG;
      *out = " NUMERIC(" + std::to_string(s) + "," + std::to_string(d) + ")";
      return 0;
    case DB_CT_INT64:
      if (!((s == 0 || (s >= 10 && s <= 19)) && d == 0)) return QO_NAME_TOO_LONG;
      *out = " BIGINT";
      return 0;
    case DB_CT_STRING:
      // No size means 255, and the registered size is set to 255 too, so that the row agrees with
      // the column.
      if (s == 0 && d == 0) return *out = " VARCHAR(255)", *size = 255, 0;
      if (s == 0) return QO_NAME_TOO_LONG;
      // The longest VARCHAR made here is 10485759. One more gives TEXT, which is registered with
      // size 0 because it has no length limit to record.
      if (s <= 10485759) return *out = " VARCHAR(" + std::to_string(s) + ")", 0;
      *out = " TEXT";
      *size = 0;
      *digits = 0;
      return 0;
    case DB_CT_NSTRING:
      if (s == 0 && d == 0) return *out = " VARCHAR(255)", *size = 255, 0;
      // Unlike DB_CT_STRING there is no change to TEXT: a positive size goes into VARCHAR as given
      // and stays the registered size.
      if (s > 0) return *out = " VARCHAR(" + std::to_string(s) + ")", 0;
      return QO_NAME_TOO_LONG;
    default:
      // Other types have no size or precision that could be altered, so such a request ends here.
      return QO_UNSUPPORTED;
  }
}

// The name is made from the registration id and the lowered owner; the table's own name plays no
// part in it.
std::u16string registration_adds_table(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  VYRWCHAR a[PG_OBJECT_NAME_LEN] = {};
  std::u16string owner = lowered_export_name(inst, reg->owner, DB_REGINFO_NAME_LEN);
  db_make_adds_table_name(inst, reg->registration_id, owner.c_str(), a);
  return a;
}

// PostgreSQL keeps the case of a quoted identifier, so both parts are lowered before quoting;
// otherwise an owner registered in capitals would name another schema.
std::string quoted_reg_table(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return q(lowered_export_name(inst, reg->owner, DB_REGINFO_NAME_LEN)) + "." + q(lowered_export_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN));
}

}  // namespace

extern "C" {

int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (!inst || !entry) return QO_INVALID_POINTER;
  try {
    // An empty database name passes unchecked; a filled one must name the database this connection
    // is on.
    if (entry->database_name[0] && !db_is_current_database(inst, nullptr, entry->database_name))
      return QO_INVALID_DATABASE;
    // The right is judged by the owner written in the record, the same record that then selects
    // the row to delete.
    if (int rc = owner_or_admin(inst, entry->owner)) return rc;
    return db_column_registry_delete_row(inst, *entry);
  } catch (...) {
    // Any exception, not just a failed allocation, is turned into this code, so that none crosses
    // the C interface. The other exports end the same way.
    return QO_OUT_OF_MEMORY;
  }
}

// Object ids are found for all the records first, then one prepared statement runs once for each,
// and a single commit follows the last. An error on the way returns before that commit.
int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  // Writes past every rights check: the instance set-up's, so the admin's alone.
  if (!registry_is_admin(inst)) return QO_NO_PERMISSIONS;
  try {
    std::vector<PgColumnEntry> list;
    if (int rc = to_entries(inst, entries, count, &list)) return rc;
    DBCursor cur;
    std::u16string sql = from_utf8("INSERT INTO " + db_systab_name(inst, "vyr_column_registry") +
                                   " (database_name, table_name, schema, column_name, vyr_type, column_size, "
                                   "decimal_digits, description, object_flags, object_id) VALUES "
                                   "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) ");
    // The ten placeholders, the count 10, the parameter definitions and the bind function describe
    // the same columns, so a new column has to be added to all of them.
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 10, kColumnRegistryParams);
    if (rc != 0) {
      log_print(inst, 0, "DB_column_registry_direct_insert parse error.\n");
      return rc;
    }
    for (const PgColumnEntry& e : list) {
      rc = db_column_registry_bind(inst, cur, e, false);
      if (rc == 0) rc = cur.executeDiscard();
      if (rc != 0) return rc;
    }
    cur.close();
    return db_trans_commit(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (!inst || !entry) return QO_INVALID_POINTER;
  try {
    // The same checks as the delete: rows of other users' tables stay theirs.
    if (entry->database_name[0] && !db_is_current_database(inst, nullptr, entry->database_name))
      return QO_INVALID_DATABASE;
    if (int rc = owner_or_admin(inst, entry->owner)) return rc;
    PgColumnEntry e = {*entry, 0};
    // A column without a layer is still updated; only other lookup errors stop the call.
    if (int rc = db_column_registry_set_object_id(inst, &e.c, &e.object_id); rc != 0 && rc != QO_LAYER_NOEXIST)
      return rc;
    return db_column_registry_update_row(inst, e);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The rows go through db_column_registry_insert_rows, which the two metadata functions below also
// use, and not through the admin's direct statement above.
int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  if (!inst || count < 0 || (count > 0 && !entries)) return QO_INVALID_POINTER;
  try {
    std::vector<PgColumnEntry> list;
    if (int rc = to_entries(inst, entries, count, &list)) return rc;
    return db_column_registry_insert_rows(inst, list.data(), int32_t(list.size()), 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The DBMS's description decides which columns get a row. The caller's definitions only correct
// type and size: one that matches no column is ignored, and a column without one is registered as
// the DBMS shows it.
int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* given,
                                         int16_t given_count) {
  if (!inst || !reg || given_count < 0 || (given_count > 0 && !given)) return QO_INVALID_POINTER;
  try {
    std::u16string name = std::u16string(reg->owner) + u"." + std::u16string(reg->table_name);
    int16_t n = 0;
    DB_COLUMN_DEF* d = nullptr;
    // The description is a C allocation freed after the loop, which is why the loop leaves by
    // break and not by return.
    int rc = DB_table_describe_from_dbms(inst, name.c_str(), reg, &n, &d);
    if (rc != 0) return rc;
    std::vector<PgColumnEntry> list;
    for (int16_t i = 0; i < n; ++i) {
      const DB_COLUMN_DEF* g = nullptr;
      // Names are compared without regard to case, and the first matching definition wins.
      for (int16_t k = 0; k < given_count && !g; ++k)
        if (wcasecmp(given[k].name, d[i].name) == 0) g = &given[k];
      PgColumnEntry e = {};
      // A registration without a database name takes the one of the connection.
      wcopy(e.c.database_name, DB_REGINFO_NAME_LEN,
            lowered_export_name(inst, reg->database_name[0] ? reg->database_name : inst->database, DB_REGINFO_NAME_LEN).c_str());
      wcopy(e.c.owner, DB_REGINFO_NAME_LEN, lowered_export_name(inst, reg->owner, DB_REGINFO_NAME_LEN).c_str());
      wcopy(e.c.table_name, DB_REGINFO_TABLE_LEN, lowered_export_name(inst, reg->table_name, DB_REGINFO_TABLE_LEN).c_str());
      wcopy(e.c.column_name, DB_COLREG_COLUMN_LEN, lowered_export_name(inst, d[i].name, DB_COLREG_COLUMN_LEN).c_str());
      e.c.vyr_type = d[i].type;
      e.c.column_size = d[i].size;
      e.c.decimal_digits = d[i].decimal_digits;
      if (g) {
        // The caller's INTEGER that the DBMS shows as a 64-bit number keeps the caller's size.
        if (inst->cfg_int64types && g->type == DB_CT_INTEGER && d[i].type == DB_CT_INT64) e.c.column_size = g->size;
        // The size has been settled from the DBMS's type before the type is replaced. With 64-bit
        // types on, a caller's INTEGER of size 10 shown as DB_CT_INT64 is registered as INTEGER of
        // size 10.
        e.c.vyr_type = g->type;
        // A 64-bit column given without a size is registered with 18, whatever size the DBMS
        // reported.
        if (g->type == DB_CT_INT64 && g->size == 0) e.c.column_size = 18;
      }
      // Only the registration's row-id column takes the row-id flags, and only those the
      // registration itself carries.
      if (wcasecmp(d[i].name, reg->rowid_column) == 0)
        e.c.object_flags |= reg->object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
      // Whether nulls are allowed comes from the table as it stands, not from the caller's
      // definition.
      if (d[i].nullable) e.c.object_flags |= DB_COLREG_NULLABLE;
      // This tests the registered type, so it has to follow the caller's correction above: a
      // column the caller calls XML gets one of the two bits even if the DBMS shows another type.
      if (e.c.vyr_type == DB_CT_XML) e.c.object_flags |= e.c.column_size > 0 ? 0x80 : 0x40;
      rc = db_column_registry_set_object_id(inst, &e.c, &e.object_id);
      if (rc != 0 && rc != QO_LAYER_NOEXIST) break;
      // Clears an accepted QO_LAYER_NOEXIST. Left in place after the last column, it would end the
      // call below before any row was inserted.
      rc = 0;
      list.push_back(e);
    }
    std::free(d);
    if (rc != 0) return rc;
    return db_column_registry_insert_rows(inst, list.data(), int32_t(list.size()), 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  if (!inst || !view || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    DB_REGINFO reg = {};
    // An unregistered view ends the call here, before the records are looked at.
    int rc = db_registry_get_by_name(inst, view, &reg);
    if (rc != 0) return rc;
    std::vector<PgColumnEntry> list;
    // Object ids are looked up under the names in the caller's records, before the loop below
    // replaces them with the view's. Changing the order would look them up under other names.
    if ((rc = to_entries(inst, columns, count, &list)) != 0) return rc;
    // The rows name the registered view, whatever the records say.
    for (PgColumnEntry& e : list) {
      wcopy(e.c.owner, DB_REGINFO_NAME_LEN, reg.owner);
      wcopy(e.c.table_name, DB_REGINFO_TABLE_LEN, reg.table_name);
      wcopy(e.c.database_name, DB_REGINFO_NAME_LEN, reg.database_name);
    }
    return db_column_registry_insert_rows(inst, list.data(), int32_t(list.size()), 1);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Returns the registry rows in the order of the table's own columns. Requests are sent ahead, the
// registry's rows are read, the sync compares them with the table, and the list is built from
// both. The outputs are cleared first, so an early error leaves a null list and a zero count.
int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  if (!inst || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    std::vector<PgColumnEntry> entries;
    DB_REGINFO reg = {};
    // Inside a server the registration comes from its shared cache, which the request
    // that asks for the columns has just filled (a miss reads the registry as below).
    const auto& hooks = inst->common.hooks;
    const bool cached = hooks.registration_by_name_hook && hooks.server_context;
    // The result is only kept here and is returned after the registry read, so an error of that
    // read is reported first. Without the cache the registration is looked up at that later point.
    const int reg_rc = cached ? hooks.registration_by_name_hook(hooks.server_context, table, &reg) : 0;
    // The table's own columns, which the sync below reads on the primary, are asked for
    // first, so that they run while the secondary reads the registry's rows; for a
    // versioned table its deletes table's probe with them, which its read's build asks.
    PgWarmStatement probe("");
    // Without the cache the registration is still blank here, so no probe is sent ahead.
    const bool versioned = cached && reg_rc == 0 && (reg.object_flags & DB_REG_MULTIVERSION);
    // Columns asked for with the registration and still on their way are read first, so
    // that the probe can go in a pipeline of its own.
    if (versioned) db_table_columns_settle_ahead(inst);
    // False when an earlier pipeline is still on its way or a name cannot be made. The columns
    // then go alone, and db_deletes_need_probe later runs its own statement.
    const bool with_probe = versioned && db_deletes_probe_ahead(inst, table, reg, &probe);
    db_table_columns_send_ahead(inst, table, with_probe ? &probe : nullptr);
    // Drops the columns asked for ahead on every way out, errors and exceptions included. Being
    // declared after the probe, it is destroyed first, while the probe statement still exists.
    struct DropAhead {
      DB_INSTANCE* inst;
      ~DropAhead() { db_table_columns_ahead_drop(inst); }
    } drop_ahead{inst};
    int rc = db_column_registry_read(inst, table, &entries);
    if (rc != 0) return rc;
    rc = cached ? reg_rc : db_registry_get_by_name(inst, table, &reg);
    if (rc != 0) return rc;
    int32_t changed = 0;
    int16_t n = 0;
    DB_COLUMN_DEF* d = nullptr;
    // Only the owner or the admin writes the registry's rows; another reader gets them
    // in line with the table without writing (the owner's next read writes them).
    const bool write = owner_or_admin(inst, reg.owner) == 0;
    if ((rc = db_column_registry_sync(inst, &reg, nullptr, table, &entries, &changed, &n, &d, write)) != 0) return rc;
    // Read again only when the sync wrote rows. A reader without the right to write goes on with
    // the entries as the sync left them in memory.
    if (changed && write) rc = db_column_registry_read(inst, table, &entries);
    std::vector<DB_COLUMN_REGINFO> out;
    for (int16_t i = 0; rc == 0 && i < n; ++i) {
      std::string name;
      name = vyr::core::narrow(d[i].name);
      for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      // Each count is the length of its literal, which makes these prefix tests. A
      // kwx_geomattr_data column is hidden in every table; the other three only in an archiving
      // table that is not versioned, so kwx_to_date_2 is listed once the table is versioned.
      bool archive = name.compare(0, 17, "kwx_geomattr_data") == 0 ||
                     ((reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION) &&
                      (name.compare(0, 12, "kwx_from_dat") == 0 || name.compare(0, 11, "kwx_to_date") == 0 ||
                       name.compare(0, 15, "kwx_archive_oid") == 0));
      if (archive) continue;
      const PgColumnEntry* e = nullptr;
      for (const PgColumnEntry& x : entries)
        if (wcasecmp(x.c.column_name, d[i].name) == 0) e = &x;
      // A visible column without a registry row fails the whole call; a list with a gap would look
      // complete to the caller.
      if (!e) rc = QO_FAILURE;
      else out.push_back(e->c);
    }
    std::free(d);
    if (rc != 0) return rc;
    return vyr::common::db_hand_out_list(out, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Changes one column in the table, in the adds table if versioned, and then in the registry. A new
// type drops the column and adds it again; a new size, precision or nullability goes through ALTER
// COLUMN, where every refusal comes before the first DDL.
int DB_registered_column_metadata_alter(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    if (int rc = owner_or_admin(inst, reg->owner)) return rc;
    std::u16string name = std::u16string(reg->owner) + u"." + std::u16string(reg->table_name);
    std::vector<PgColumnEntry> entries;
    int rc = db_column_registry_read(inst, name.c_str(), &entries);
    if (rc != 0) return rc;
    const PgColumnEntry* found = nullptr;
    for (const PgColumnEntry& e : entries)
      if (wcasecmp(e.c.column_name, column->column_name) == 0) found = &e;
    if (!found) return QO_COLUMN_NOEXIST;
    const PgColumnEntry o = *found;
    // The row-id column and a spatial column keep their definitions.
    if ((o.c.object_flags & DB_COLREG_ROWID) || wcasecmp(o.c.column_name, reg->rowid_column) == 0 ||
        o.c.vyr_type == DB_CT_SHAPE)
      return QO_UNSUPPORTED;
    // The record is taken as the complete wanted definition, so a caller must start from the
    // registered one: a flag left out counts as a change. Only the object id comes from the
    // existing row.
    PgColumnEntry nw = {*column, o.object_id};
    if (nw.c.vyr_type == DB_CT_INT64 && o.c.vyr_type != DB_CT_INT64 && !inst->cfg_int64types)
      return QO_INVALID_COLUMN_TYPE;
    const bool versioned = reg->object_flags & DB_REG_MULTIVERSION;
    // Any answer other than 1 counts as having rows, so a failed test leads to the stricter rules.
    const bool empty = db_table_is_empty(inst, name.c_str()) == 1;
    std::u16string adds = versioned ? registration_adds_table(inst, reg) : u"";
    // A table without versioning has no adds table, which counts as empty.
    const bool adds_empty = !versioned || db_table_is_empty(inst, adds.c_str()) == 1;
    const std::string col = q(lowered_export_name(inst, o.c.column_name, DB_COLREG_COLUMN_LEN));
    const std::string base = quoted_reg_table(inst, reg);
    std::string adds_q;
    if (versioned) {
      PgTableRef t;
      if ((rc = db_table_ref(inst, adds.c_str(), &t)) != 0) return rc;
      adds_q = t.quoted();
    }

    if (nw.c.vyr_type != o.c.vyr_type) {
      // Dropping the column would lose its values, so neither table may hold rows.
      if (!empty || !adds_empty) return QO_UNSUPPORTED;
      // An empty table takes the column again with its new definition.
      std::string drop = "ALTER TABLE " + base + " DROP COLUMN " + col;
      if (db_table_ddl(inst, drop, 1) != 0) return QO_UNSUPPORTED;
      if (versioned) db_table_ddl(inst, "ALTER TABLE " + adds_q + " DROP COLUMN " + col, 1);
      DB_COLUMN_DEF def = {};
      wcopy(def.name, DB_COLUMN_NAME_LEN, nw.c.column_name);
      def.type = nw.c.vyr_type;
      def.size = nw.c.column_size;
      def.decimal_digits = nw.c.decimal_digits;
      def.nullable = (nw.c.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
      def.rowid_kind = 3;
      if (DB_registered_table_add_column(inst, reg, &def) != 0) return QO_UNSUPPORTED;
      // The id is looked up again, since the one taken from the old row belonged to a column of
      // another type.
      if ((rc = db_column_registry_set_object_id(inst, &nw.c, &nw.object_id)) != 0 && rc != QO_LAYER_NOEXIST) return rc;
      return vyr::common::db_registered_columns_changed(inst, db_column_registry_update_row(inst, nw));
    }

    const int32_t t = o.c.vyr_type;
    // The range test relies on the numeric type codes from SMALLINT to DOUBLE lying together; the
    // 64-bit type is tested separately.
    const bool numeric = (t >= DB_CT_SMALLINT && t <= DB_CT_DOUBLE) || t == DB_CT_INT64;
    const bool text = t == DB_CT_STRING || t == DB_CT_NSTRING;
    const bool has_rows = !empty;
    // With rows, neither number may shrink: going from 8 and 2 to 10 and 1 is refused although the
    // size grows.
    if (has_rows && numeric && (nw.c.column_size < o.c.column_size || nw.c.decimal_digits < o.c.decimal_digits))
      return QO_UNSUPPORTED;
    // Size 0 is compared as it stands, so asking for the default length on a VARCHAR(100) with
    // rows is refused, though it would mean 255.
    if (has_rows && text && nw.c.column_size < o.c.column_size) return QO_UNSUPPORTED;
    std::string statement;
    if (nw.c.column_size != o.c.column_size || nw.c.decimal_digits != o.c.decimal_digits) {
      // With equal sizes only the decimal digits differ, and those mean nothing for a text column.
      if (text && nw.c.column_size == o.c.column_size) return QO_UNSUPPORTED;
      // Together with the test above this fixes the decimals once there are rows: NUMERIC(8,2) may
      // become NUMERIC(12,2) but not NUMERIC(12,3).
      if (has_rows && (t == DB_CT_FLOAT || t == DB_CT_DOUBLE) && nw.c.decimal_digits != o.c.decimal_digits)
        return QO_UNSUPPORTED;
      std::string type;
      // Size and digits are rewritten to the registered values, and the row saved at the end
      // carries these. A DB_CT_STRING of 20000000 becomes TEXT with size 0.
      if ((rc = altered_type(t, &nw.c.column_size, &nw.c.decimal_digits, &type)) != 0) return rc;
      // The text holds the action without its table, because the same action is run on the adds
      // table.
      statement = " ALTER COLUMN " + col + " TYPE" + type;
    }
    // Exclusive or leaves just the bits that differ. Only nullability and the bits of 0xf00 may
    // change; a difference in any other flag is refused.
    const int32_t flags_changed = nw.c.object_flags ^ o.c.object_flags;
    if (flags_changed & ~(DB_COLREG_NULLABLE | 0xf00)) return QO_UNSUPPORTED;
    const bool to_nullable = (nw.c.object_flags & DB_COLREG_NULLABLE) != 0;
    // The adds table must be empty for NOT NULL. Rows of the base table are left to PostgreSQL,
    // whose SET NOT NULL fails if one holds a null.
    if ((flags_changed & DB_COLREG_NULLABLE) && !to_nullable && !adds_empty) return QO_UNSUPPORTED;
    // A new size and a new nullability are joined by a comma into one ALTER TABLE, so a table
    // takes both or neither.
    if (flags_changed & DB_COLREG_NULLABLE)
      statement += (statement.empty() ? "" : " ,") + std::string(" ALTER COLUMN ") + col +
                   (to_nullable ? " DROP NOT NULL" : " SET NOT NULL");
    if (!statement.empty()) {
      std::string sql = "ALTER TABLE " + base + statement;
      // The adds table is altered only after the base table succeeded, as the second test is not
      // reached otherwise.
      if (db_table_ddl(inst, sql, 1) != 0 ||
          (versioned && db_table_ddl(inst, "ALTER TABLE " + adds_q + statement, 1) != 0)) {
        log_print(inst, 0, "'%s' failed.\n", sql.c_str());
        return QO_DB_IO_ERROR;
      }
    } else if ((o.c.object_flags & 0xf00) || !(nw.c.object_flags & 0xf00)) {
      // Without DDL the row is written only when the 0xf00 bits go from none to some: 0 to 0x100
      // goes on to the update, while 0x100 to 0x200 or an unchanged record ends here with success.
      return 0;  // nothing the registry row would record
    }
    // Other sessions' descriptions of the table's queries hold the column as it was.
    return vyr::common::db_registered_columns_changed(inst, db_column_registry_update_row(inst, nw));
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
