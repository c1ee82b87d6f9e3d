// The column registry of registered tables for a CLI back-end: one row per column with
// the client type, size, digits, flags and the id of the layer or raster column behind
// it; its writers through the installed procedures, its read, and its repair from the
// DBMS's own description of the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// A registry row with the object id the exchanged record does not carry.
struct ColumnRow {
  DB_COLUMN_REGINFO c;
  int32_t object_id;
};

// Which of size, digits and object id a writer binds as NULL for a client type.
enum class ColumnWriter { kProcedureInsert, kDirectInsert, kUpdate };
struct ColumnNulls {
  bool size, digits, object_id;
};
ColumnNulls db_column_registry_nulls(ColumnWriter writer, int32_t type);
// A UUID row described as the text the DBMS keeps it in stays a UUID (a keeps_type rule).
bool db_column_registry_keeps_uuid(int32_t row_type, int32_t described_type);

// What differs per DBMS.
struct ColumnRegistryPolicy {
  // Qualified names of the table registry and of the column registry.
  std::u16string (*registry_table)(DB_INSTANCE* inst);
  std::u16string (*column_registry_table)(DB_INSTANCE* inst);
  // The call of an installed procedure of the admin schema with `params` markers, and
  // the names of the registry's insert, update and delete procedures.
  std::u16string (*call_text)(DB_INSTANCE* inst, const char16_t* procedure, int params);
  const char16_t* insert_procedure;
  const char16_t* update_procedure;
  const char16_t* delete_procedure;
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  std::u16string (*admin_owner)(DB_INSTANCE* inst);
  // Besides a table's owner and the admin, the user who may write every table's rows.
  const char16_t* database_owner;
  // The bare database, owner and table of a (qualified) table name.
  int (*split_table_name)(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* database, std::u16string* owner,
                          std::u16string* bare);
  // The cursor role the registry's read runs on.
  int32_t (*read_role)(DB_INSTANCE* inst);
  // The columns of a registered table as the DBMS's catalogue describes them (malloc'd).
  int (*describe)(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                  DB_COLUMN_DEF** defs);
  // The registration of a (qualified) table when the server has no cache of them.
  int (*registration_by_name)(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
  int (*commit)(DB_INSTANCE* inst);
  void (*rollback)(DB_INSTANCE* inst);
  // Layer masks: a shape kept in a native type of the DBMS, a layer whose table has a
  // geometry attribute column the list leaves out.
  int32_t layer_native_storage;
  int32_t layer_geometry_attributes;
  // Where a DBMS writes and reads the rows its own way (null: the procedures above and
  // the shared read): one row inserted, updated or deleted inside the caller's unit of
  // work, and the read's text (the three bound names last).
  int (*row_insert)(DB_INSTANCE* inst, const ColumnRow& row) = nullptr;
  int (*row_update)(DB_INSTANCE* inst, const ColumnRow& row) = nullptr;
  int (*row_delete)(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& row) = nullptr;
  std::u16string (*read_text)(DB_INSTANCE* inst) = nullptr;
  // The repair's own rules of a DBMS (null: none): a described column it leaves out, a
  // row type it keeps whatever the description says, and the corrections it makes after
  // the shared ones (setting *changed to write the row).
  bool (*skips_column)(const DB_REGINFO& reg, const DB_COLUMN_DEF& described) = nullptr;
  bool (*keeps_type)(int32_t row_type, int32_t described_type) = nullptr;
  void (*corrects_row)(const DB_COLUMN_DEF& described, const DB_COLUMN_REGINFO* given, ColumnRow* row,
                       bool* changed) = nullptr;
  // After any row was written (null: nothing more than the descriptions dropped).
  void (*rows_changed)(DB_INSTANCE* inst, int32_t registration_id) = nullptr;
  // A DBMS whose writer procedures answer their code in one row (0 for success, any
  // other code a failure: -51): the writers read it after each call.
  bool procedures_answer_row = false;
  // Which of size, digits and object id the writers bind as NULL (null: the rules of
  // db_column_registry_nulls).
  ColumnNulls (*nulls)(ColumnWriter writer, int32_t type) = nullptr;
};

// Inserts through the installed procedure and commits after the last row; with check the
// database must be the current one (-162) and the user the owner, the admin or the
// database owner (-25). Each table must be registered (-220). A failure rolls the unit
// of work back: no row of the call stays.
int db_column_registry_insert_list(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow* rows,
                                   int32_t count, bool check);
int db_column_registry_update_row(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const ColumnRow& row);
// The rows of [[database.]owner.]table.
int db_column_registry_read(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                            std::vector<ColumnRow>* rows);
// Layer id of a SHAPE row, raster-column id of a RASTER row, with their flags and an
// empty description taken from them; 0 for other types.
int db_column_set_object_id(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, ColumnRow* row);
// Brings the rows in line with the table as the DBMS describes it (inserting, correcting
// and deleting rows); *changed tells whether anything was written. The description is
// handed out (malloc'd) when defs is given.
int db_column_registry_sync(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                            const DB_COLUMN_REGINFO* given, std::vector<ColumnRow>* rows, int32_t* changed,
                            int16_t* def_count, DB_COLUMN_DEF** defs);

// The exports' bodies.
int db_column_registry_def_insert(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries,
                                  int16_t count);
int db_registered_column_metadata_view(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* view,
                                       const DB_COLUMN_REGINFO* columns, int16_t count);
int db_column_registry_def_direct_insert(const ColumnRegistryPolicy& p, DB_INSTANCE* inst,
                                         const DB_COLUMN_REGINFO* entries, int32_t count);
int db_column_registry_def_update(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry);
int db_column_registry_def_delete(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry);
int db_registered_column_metadata_create(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                         const DB_COLUMN_DEF* columns, int16_t count);
int db_registered_column_metadata_update(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                         const DB_COLUMN_REGINFO* column);
int db_registered_columns_get_list(const ColumnRegistryPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table,
                                   DB_COLUMN_REGINFO** list, int16_t* count);

}  // namespace vyr::cli
