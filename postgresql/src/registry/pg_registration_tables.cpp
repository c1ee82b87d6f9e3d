// Work over every registered table: the column registry filled from the tables as the
// DBMS describes them, and the tables a statistics run covers for each registration.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

std::string narrow(const VYRWCHAR* w) {
  std::string s;
  s = vyr::core::narrow(w);
  return s;
}

std::string qualified(const DB_REGINFO& r) {
  // The parts are quoted one by one, so that the dot between them stays a separator even if a name
  // contains one.
  return db_quote_identifier(narrow(r.owner)) + "." + db_quote_identifier(narrow(r.table_name));
}

// One row of the column registry.
struct ColumnRow {
  std::u16string name;
  int32_t type = 0, size = 0, digits = 0, flags = 0;
  // insert_rows writes object_id as null unless this is set; an empty description is written as
  // null too.
  bool has_object = false;
  int32_t object_id = 0;
  std::u16string description;
};

// A single-row lookup on the secondary connection with bound texts: the first column
// as an integer, the second as text. -4 when there is no row.
int lookup(DB_INSTANCE* inst, const std::string& sql, const std::vector<std::u16string>& args, int32_t* id,
           std::u16string* text) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  // Each argument is bound as a text of 160, one definition per placeholder, so args must follow
  // the $1, $2 order of the statement.
  std::vector<PgParamDef> defs(args.size(), PgParamDef{PG_CT_NSTRING, 160});
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < args.size(); ++i) rc = cur.setWString(int(i) + 1, 0, args[i].c_str());
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0) {
    int ind = 0;
    VYRWCHAR buf[256] = {};
    // The outputs are written only when a row was read; otherwise the caller's values stay as they
    // were.
    cur.getInt(1, &ind, id);
    cur.getWString(2, &ind, buf, 256);
    *text = buf;
  }
  cur.close();
  db_trans_commit_secondary(inst);
  return rc;
}

// Names of the columns that are NOT NULL, and of the XML columns of a registration.
int name_set(DB_INSTANCE* inst, const std::string& sql, const std::vector<std::u16string>& args, int32_t id,
             std::vector<std::u16string>* out) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  // Empty args select the other form of the call, in which $1 is the integer id. When args are
  // given, id is ignored.
  std::vector<PgParamDef> defs(args.empty() ? 1 : args.size(), PgParamDef{PG_CT_NSTRING, 160});
  if (args.empty()) defs[0] = PgParamDef{PG_CT_INTEGER, 4};
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(defs.size()), defs.data());
  if (args.empty() && rc == 0) rc = cur.setInt(1, 0, id);
  for (size_t i = 0; rc == 0 && i < args.size(); ++i) rc = cur.setWString(int(i) + 1, 0, args[i].c_str());
  for (rc = rc == 0 ? cur.execute() : rc; rc == 0; rc = cur.fetch()) {
    int ind = 0;
    VYRWCHAR buf[PG_COLUMN_PART_LEN] = {};
    cur.getWString(1, &ind, buf, PG_COLUMN_PART_LEN);
    out->push_back(buf);
  }
  cur.close();
  db_trans_commit_secondary(inst);
  // An empty result is a success here, unlike in lookup, which reports a missing row to its
  // caller.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

bool contains(const std::vector<std::u16string>& v, const std::u16string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

// The rows of one registered table, from its description.
int describe_rows(DB_INSTANCE* inst, const DB_REGINFO& r, std::vector<ColumnRow>* rows) {
  DBCursor cur;
  // The false condition returns no rows but still yields the column definitions. The statement
  // fails when the table is absent or not readable, which is the case the message below explains.
  std::u16string sql = from_utf8("SELECT * FROM " + qualified(r) + " WHERE 1 = 0");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = cur.getColumnDefs(&n, &defs, nullptr, nullptr);
  cur.close();
  if (rc != 0) {
    std::string name = qualified(r);
    log_print(inst, 0,
              "Table %s either does not exist or cannot be accessed by the VYR user account.\nIf the table "
              "exists, grant select privileges on the table to the VYR user.\nIf the table does not exist, "
              "either recreate it or remove the references from VYR.TABLE_REGISTRY using the vyrtable -o delete "
              "administration tool.\nThe upgrade process can not continue until you have resolved this "
              "problem.\n",
              name.c_str());
    return rc;
  }
  std::vector<std::u16string> not_null, xml;
  rc = name_set(inst,
                "SELECT a.attname::text FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
                "a.attrelid JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace WHERE s.nspname = $1 AND "
                "c.relname = $2 AND a.attnum > 0 AND a.attnotnull",
                {r.owner, r.table_name}, 0, &not_null);
  if (rc == 0 && (r.object_flags & DB_REG_XML))
    rc = name_set(inst, "SELECT lower(column_name) FROM " + db_systab_name(inst, "vyr_xml_columns") +
                            " WHERE registration_id = $1",
                  {}, r.registration_id, &xml);
  // The loop condition carries the error: a failed lookup stops the loop after the current column,
  // and control still reaches the free of defs. Rows gathered up to then stay in the vector, so a
  // caller must not use them when the result is non-zero.
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    ColumnRow row;
    row.name = defs[i].name;
    row.type = defs[i].type;
    row.size = defs[i].size;
    row.digits = defs[i].decimal_digits;
    // The flags add up over the following tests: a nullable shape column that is not the row id
    // ends with 0x10004, and a managed row id column that is NOT NULL and of a plain type ends
    // with 3.
    if (!contains(not_null, row.name)) row.flags |= 4;
    if ((r.object_flags & DB_REG_ROWID_COLUMN) && row.name == r.rowid_column)
      row.flags |= (r.object_flags & DB_REG_ROWID_MANAGED) ? 3 : 1;
    // The type is replaced before the branches below test it, so a column listed in
    // vyr_xml_columns reaches the XML branch whatever type the description gave.
    if (contains(xml, row.name)) row.type = PG_CT_XML;
    if (row.type == PG_CT_SHAPE) {
      row.flags |= 0x10000;
      row.has_object = true;
      rc = lookup(inst,
                  "SELECT layer_id, description FROM " + db_systab_name(inst, "vyr_layers") +
                      " WHERE schema = $1 AND table_name = $2 AND spatial_column = $3",
                  {r.owner, r.table_name, row.name}, &row.object_id, &row.description);
      if (rc == QO_NO_MORE_ROWS) rc = QO_LAYER_NOEXIST;  // a shape column without its layer
    } else if (row.type == PG_CT_RASTER) {
      std::u16string mask_text;
      int32_t mask = 0;
      rc = lookup(inst,
                  "SELECT rastercolumn_id, description FROM " + db_systab_name(inst, "vyr_raster_columns") +
                      " WHERE schema = $1 AND table_name = $2 AND raster_column = $3",
                  {r.owner, r.table_name, row.name}, &row.object_id, &row.description);
      // lookup returns a single integer, so the mask takes a second query; the empty literal fills
      // the text column that lookup also reads.
      if (rc == 0)
        rc = lookup(inst,
                    "SELECT rastercolumn_mask, '' FROM " + db_systab_name(inst, "vyr_raster_columns") +
                        " WHERE schema = $1 AND table_name = $2 AND raster_column = $3",
                    {r.owner, r.table_name, row.name}, &mask, &mask_text);
      if (rc == QO_NO_MORE_ROWS) rc = QO_NO_RASTER_COLUMN;
      row.has_object = true;
      // Both mask bits must be set for the first flag: 0x30000 gives 0x10000000, while 0x10000 or
      // 0 gives 0x80000.
      row.flags |= (mask & 0x30000) == 0x30000 ? 0x10000000 : 0x80000;
    } else if (row.type == PG_CT_XML) {
      row.flags |= 0x100000;
    }
    rows->push_back(row);
  }
  std::free(defs);
  return rc;
}

// Plain inserts of a table's rows, committed together.
int insert_rows(DB_INSTANCE* inst, const DB_REGINFO& r, const std::vector<ColumnRow>& rows) {
  static const PgParamDef defs[10] = {{PG_CT_NSTRING, 32}, {PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32},
                                      {PG_CT_NSTRING, 32}, {PG_CT_INTEGER, 4},   {PG_CT_INTEGER, 4},
                                      {PG_CT_INTEGER, 4},  {PG_CT_NSTRING, 65},  {PG_CT_INTEGER, 4},
                                      {PG_CT_INTEGER, 4}};
  DBCursor cur;
  // Without a savepoint, a failed insert leaves the PostgreSQL transaction aborted, so the
  // rollback below takes back all the rows of this table and not just the one that failed.
  cur.disableSavepoint();
  std::u16string sql = from_utf8("INSERT INTO " + db_systab_name(inst, "vyr_column_registry") +
                                 " (database_name, table_name, schema, column_name, vyr_type, column_size, "
                                 "decimal_digits, description, object_flags, object_id) VALUES ($1, $2, $3, $4, $5, "
                                 "$6, $7, $8, $9, $10)");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 10, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_column_registry_direct_insert parse error.\n");
    return rc;
  }
  for (const ColumnRow& row : rows) {
    cur.setWString(1, 0, r.database_name);
    cur.setWString(2, 0, r.table_name);
    cur.setWString(3, 0, r.owner);
    cur.setWString(4, 0, row.name.c_str());
    cur.setInt(5, 0, row.type);
    cur.setInt(6, 0, row.size);
    cur.setInt(7, 0, row.digits);
    cur.setWString(8, row.description.empty(), row.description.c_str());
    cur.setInt(9, 0, row.flags);
    cur.setInt(10, !row.has_object, row.object_id);
    if ((rc = cur.execute()) != 0) break;
  }
  cur.close();
  if (rc != 0) {
    db_trans_rollback(inst);
    return rc;
  }
  return db_trans_commit(inst);
}

}  // namespace

int db_column_registry_fill(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_REGINFO r;
  int rc = DB_registration_scan(inst, 1, &r);
  for (; rc == 0; rc = DB_registration_scan(inst, 0, &r)) {
    std::vector<ColumnRow> rows;
    int drc = describe_rows(inst, r, &rows);
    // Each table is committed by itself, so if the third one fails, the rows of the first two stay
    // in the column registry. A table is inserted only once all its columns have been described.
    if (drc == 0) drc = insert_rows(inst, r, rows);
    if (drc != 0) {
      db_registration_scans_free(inst);  // no scan is left half read
      db_trans_rollback_secondary(inst);
      return drc;
    }
  }
  // Running out of registrations is the normal end, so an empty registry succeeds without writing
  // a row.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_registered_tables_each(DB_INSTANCE* inst, const std::function<int(const std::string&)>& each) {
  if (!inst) return QO_INVALID_POINTER;
  // The names first: the statistics statements end transactions a scan would need.
  std::vector<std::string> tables;
  std::vector<DB_REGINFO> regs;
  DB_REGINFO r;
  int rc = DB_registration_scan(inst, 1, &r);
  for (; rc == 0; rc = DB_registration_scan(inst, 0, &r)) {
    // Views enter neither list, so no raster or XML side tables are collected for them either.
    if (r.object_flags & DB_REG_VIEW) continue;
    tables.push_back(qualified(r));
    regs.push_back(r);
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    // The made names are used as they come, without further quoting. A name that cannot be built
    // is passed over and not treated as an error, and the deletes name is tried only after the
    // adds name succeeded.
    if ((r.object_flags & DB_REG_MULTIVERSION) &&
        db_make_adds_table_name(inst, r.registration_id, r.owner, name) == 0) {
      tables.push_back(narrow(name));
      if (db_make_deletes_table_name(inst, r.registration_id, r.owner, name) == 0) tables.push_back(narrow(name));
    }
  }
  // A scan that breaks off returns before the callback has run at all, so the work never starts on
  // a partial list.
  if (rc != QO_NO_MORE_ROWS) return rc;
  // Side tables of raster and XML columns.
  for (const DB_REGINFO& g : regs) {
    std::string owner = db_quote_identifier(narrow(g.owner));
    std::vector<std::u16string> ids;
    if (g.object_flags & DB_REG_RASTER) {
      if ((rc = name_set(inst, "SELECT rastercolumn_id::text FROM " + db_systab_name(inst, "vyr_raster_columns") +
                                   " WHERE schema = $1 AND table_name = $2",
                         {g.owner, g.table_name}, 0, &ids)) != 0)
        return rc;
      for (const auto& id : ids)
        for (const char* kind : {".vyr_bnd_", ".vyr_blk_"}) tables.push_back(owner + kind + narrow(id.c_str()));
    }
    // name_set appends to its output, so without this the raster ids would be taken for XML column
    // ids as well.
    ids.clear();
    if (g.object_flags & DB_REG_XML) {
      if ((rc = name_set(inst, "SELECT column_id::text FROM " + db_systab_name(inst, "vyr_xml_columns") +
                                   " WHERE registration_id = $1",
                         {}, g.registration_id, &ids)) != 0)
        return rc;
      for (const auto& id : ids)
        for (const char* kind : {".vyr_xml_doc", ".vyr_xml_idx"}) tables.push_back(owner + kind + narrow(id.c_str()));
    }
  }
  // The collected names were not checked against the catalog, so QO_TABLE_NOEXIST from the
  // callback is passed over. Any other non-zero code stops the run and is returned, leaving the
  // remaining tables unvisited.
  for (const std::string& t : tables)
    if ((rc = each(t)) != 0 && rc != QO_TABLE_NOEXIST) return rc;
  return 0;
}

}  // namespace vyr::pg
