// The catalogue tables of the admin schema: their DDL by the storage rule, and the two
// probes their exists tests share.
#pragma once

#include <initializer_list>
#include <string>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"
#include "vyr/dbtune_records.h"

namespace vyr::ora {

enum OraCatalogueTable : int {
  kCatLayers,
  kCatSpatialRefs,
  kCatGeometryColumns,
  kCatMetadata,
  kCatRasterColumns,
  kCatTableRegistry,
  kCatColumnRegistry,
  kCatLocators,
  kCatDbtune,
  kCatServerConfig,
  kCatInstances,
  kCatRelease,
  kCatalogueTableCount
};

// The CREATE TABLE of one catalogue table: DBTUNE's clauses when the keyword was read
// and the text is given, else the built-in ones.
std::u16string db_catalogue_table_ddl(DB_INSTANCE* inst, OraCatalogueTable table, const DB_SYSTAB_STORAGE_CONFIG* st);

// Oracle's number of the record's last failure.
int32_t db_catalogue_error_code(DB_VYA* vya);
// <admin schema>.<name>.
std::u16string db_catalogue_admin_named(DB_INSTANCE* inst, const char16_t* name);
// DDL; ORA-955 is -62, a failure's statement goes to the log.
int32_t db_catalogue_ddl(DB_INSTANCE* inst, const std::u16string& sql);
// A statement committed on success (grants, copies).
int32_t db_catalogue_commit(DB_INSTANCE* inst, const std::u16string& sql);
// SELECT on the table to PUBLIC, never more.
int32_t db_catalogue_grant(DB_INSTANCE* inst, OraCatalogueTable table);
// DBTUNE's texts go into the DDL as they stand: -66 for anything but one piece of SQL.
int32_t db_catalogue_clauses_check(const DB_SYSTAB_STORAGE_CONFIG* st, std::initializer_list<int> slots = {
                                                                          DB_SYSTAB_B_STORAGE, DB_SYSTAB_B_INDEX_USER});
// The DDL, then the grant; the first failure.
int32_t db_catalogue_create(DB_INSTANCE* inst, OraCatalogueTable table, const DB_SYSTAB_STORAGE_CONFIG* st);
// Drops a table the caller made, keeping the error of the step that failed.
void db_catalogue_drop_made(DB_INSTANCE* inst, const std::u16string& table);
// An older table of another name moved into the current one: probed by old_column, the
// current one made, filled and the old dropped. The probe's answer when there is none.
int32_t db_catalogue_migrate(DB_INSTANCE* inst, OraCatalogueTable table, const char16_t* old, const char16_t* old_column);

// SELECT <columns> FROM <table> executed for no rows: 0, -37 (ORA-942), -38 (ORA-904),
// else the mapped failure.
int32_t db_table_probe(DB_INSTANCE* inst, const std::u16string& columns, const std::u16string& table);
// The same, described only: ORA-8002 counts as there; any other failure is -51.
int32_t db_table_describe_probe(DB_INSTANCE* inst, const std::u16string& columns, const std::u16string& table);

}  // namespace vyr::ora
