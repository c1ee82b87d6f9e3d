// What Informix's catalogue tells of a table for the client's description of it: its
// columns' identity and default texts, its primary key, its single-column unique
// indexes, and the privileges a user holds on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/tables/table_privileges.h"

namespace vyr::informix {

// A column's catalogue row: its type and length codes and its default's kind and
// stored text ("" kind for no default).
struct CatalogColumn {
  std::u16string name;
  int32_t coltype = 0;
  int32_t collength = 0;
  std::u16string default_kind;
  std::u16string default_text;
};
// 1 for a SERIAL, SERIAL8 or BIGSERIAL column.
int32_t db_column_is_identity(int32_t coltype);
// The type a catalogue's code and length name as DDL writes it; empty for a type that
// has no such name here.
std::u16string db_column_type_name(int32_t coltype, int32_t collength);
// The default as DDL writes it; empty for none.
std::u16string db_column_default_text(const CatalogColumn& c);

// The key's columns by their place: the sixteen parts of the key's index (a column
// number each, negative for descending) and the numbers of the columns the rows name.
struct KeyColumn {
  std::u16string name;
  int32_t colno = 0;
};
// The key's width (its last part that is not 0) and its columns in key order; a column
// the parts do not name is left out.
std::vector<std::u16string> db_key_columns_in_order(const int32_t (&parts)[16], const std::vector<KeyColumn>& rows);

// The mask a tabauth text gives: 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE.
int32_t db_tabauth_mask(std::u16string_view tabauth);

// The privileges `user` holds on owner's table, directly, through PUBLIC or a role, or as
// the database administrator (30); 30 for its owner, -37 when the owner has no such
// table.
// With a database, that database's catalogue is read.
int db_table_permissions(DB_INSTANCE* inst, std::u16string_view user, std::u16string_view owner,
                         std::u16string_view table, int32_t* mask, std::u16string_view database = u"");
// The SELECT and UPDATE bits of the column grants that reach `user` on owner's table
// (directly, through PUBLIC or a role) added to *bits; with a database, that database's
// catalogue. 0, or the driver's failure with its error as the extended error.
int db_get_column_privileges(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                             std::u16string_view user, int32_t* bits, std::u16string_view database = u"");

}  // namespace vyr::informix

namespace vyr::informix {

// The ten privileges of a tabauth text's first positions (empty for none) and whether
// each is held with grant option; a null text gives none. -66 without outputs.
int db_tabauth_to_privileges(const VYRWCHAR* tabauth, std::u16string (*names)[10], int32_t (*grantable)[10]);
// 30 when the user (null: the connected one), public or one of the user's roles is a
// DBA, else 0.
int db_user_is_dba(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* mask);
// GRANT of the mask's privileges (as given) on the table to one grantee name or PUBLIC;
// -66 for another grantee or no privilege, -105 when the DBMS refuses it.
int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, bool with_grant_option,
                          const VYRWCHAR* grantee);
// REVOKE of the mask's privileges (as given) on the table from one grantee name or
// PUBLIC; -66 for another grantee or table name, -105 when the DBMS refuses it.
int db_table_revoke_mask(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee);
// REVOKE of a table's privileges as DB_table_revoke_access runs it.
const vyr::cli::TableRevokePolicy& db_table_revoke_policy();
// 1 while a user transaction is open on the primary connection.
int db_trans_user_active(const DB_INSTANCE* inst);

}  // namespace vyr::informix
