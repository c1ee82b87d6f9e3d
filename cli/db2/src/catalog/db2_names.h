// The names of DB2's objects: the engine's system tables, the Spatial Extender's views,
// the objects of one registration, layer or XML column, and the split of the names
// clients give. The names are persisted: each pattern matches its stored objects to the
// character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The engine's schema and the Spatial Extender's: fixed, never taken from the connection.
inline constexpr char16_t kAdminSchema[] = u"VYR";
inline constexpr char16_t kSpatialSchema[] = u"DB2GSE";

// A text with its ASCII letters upper-cased, as DB2 folds an ordinary identifier.
inline std::u16string db_ascii_upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return s;
}

// Widths of the name parts in characters, without the terminator.
constexpr size_t kDatabaseWidth = 32;
constexpr size_t kOwnerWidth = 32;
constexpr size_t kTableWidth = 160;
constexpr size_t kColumnWidth = 32;
constexpr size_t kColumnExpressionWidth = 258;
constexpr size_t kQualifiedWidth = 226;
constexpr size_t kIdentifierWidth = 263;

// The engine's tables and the Spatial Extender's views, each in the current database.
enum class SystemTable {
  kGeometryColumns, kSpatialReferenceSystems, kCoordinateSystems, kSpatialReferenceAux, kMetadata, kLocators,
  kRasterColumns, kLayers, kStates, kStateLineages, kTableRegistry, kMvtablesModified, kVersions, kRelease,
  kDbtune, kLayerLocks, kStateLocks, kTableLocks, kObjectLocks, kProcessInformation, kTablesModified,
  kLineagesModified, kServerConfig, kXmlColumns, kXmlIndexes, kXmlIndexTags, kColumnRegistry, kCompressLog,
  kArchives, kLayerStats,
};
// "<current database>.<schema>.<table>".
std::u16string db_make_system_table_name(const DB_INSTANCE* inst, SystemTable table);
// "VYR.<name>": a procedure or function of the engine's schema.
std::u16string db_make_vyr_object_name(std::u16string_view name);

// The keyset table of the connection: "KEYSET_<vyr id>", qualified by what is given.
std::u16string db_make_keyset_table_name(const DB_INSTANCE* inst, std::u16string_view database,
                                         std::u16string_view owner);
std::u16string db_make_logfiles_table_name(const DB_INSTANCE* inst, std::u16string_view database,
                                           std::u16string_view owner);
std::u16string db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool);
std::u16string db_make_logfile_pool_table_name(const DB_INSTANCE* inst);
std::u16string db_make_trace_session_table_name(const DB_INSTANCE* inst);
std::u16string db_make_sql_trace_table_name(const DB_INSTANCE* inst);

// A registration's adds ('A') and deletes ('D') tables: the registration the server
// knows by id names them where it answers; else the database and owner given.
std::u16string db_make_adds_table_name(DB_INSTANCE* inst, int64_t registration, std::u16string_view database,
                                       std::u16string_view owner);
std::u16string db_make_deletes_table_name(DB_INSTANCE* inst, int64_t registration, std::u16string_view database,
                                          std::u16string_view owner);
std::u16string db_make_adds_uk_name(int64_t registration, std::u16string_view owner);
// The index's first 126 characters and "_a"; empty for an empty name.
std::u16string db_make_adds_index_name(std::u16string_view index);
// "D<n>_IDX<k>" for k 1..4, with the owner when there is one.
// "A<n>" with n a decimal number other than 0 (its digits filling the name): the adds
// table of a versioned table, whose geometry column is no layer of its own.
bool db_is_adds_table_name(std::u16string_view name);
std::u16string db_make_deletes_index_name(int64_t registration, std::u16string_view owner, int k);
std::u16string db_make_rowid_index_name(int64_t registration, std::u16string_view owner);
std::u16string db_make_rowid_generator_name(int64_t registration, std::u16string_view database,
                                            std::u16string_view owner);
std::u16string db_make_archive_lock_table_name(int64_t registration, std::u16string_view owner);
// Kinds 0 insert, 1 delete, 2 update; false (nothing written) for another kind.
bool db_make_mv_trigger_name(int64_t registration, int kind, std::u16string* out);
bool db_make_nvv_trigger_name(int64_t registration, int kind, std::u16string* out);
std::u16string db_make_edit_view_name(std::u16string_view table);
std::u16string db_make_history_index_name(std::u16string_view index, int64_t registration);
std::u16string db_make_xml_doc_table_name(int64_t column, std::u16string_view database, std::u16string_view owner);
std::u16string db_make_xml_idx_table_name(int64_t column, std::u16string_view database, std::u16string_view owner);

// A client's table name split (blanks removed): the owner defaults to `default_owner`,
// the database to the current one. Owner and table are upper-cased (an owner in double
// quotes keeps its case); 0, or -66 for a name wider than a qualified name.
struct TableName {
  std::u16string database, owner, table;
};
int db_parse_table_name(const DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                        bool want_database, TableName* out);
struct ColumnName {
  std::u16string database, owner, table, column;
};
void db_parse_column_name(const DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                          bool want_database, ColumnName* out);

// Whether the name holds a '.' outside double quotes (it is qualified already).
bool db_has_period_outside_quotes(std::u16string_view name);
// Whether a name can be written only as a delimited identifier.
bool db_identifier_needs_quotes(std::u16string_view name);
// Removes the enclosing double quotes of a quoted name.
std::u16string db_unquote_identifier(std::u16string_view name);
// 0 when the names denote the same identifier (case-insensitive, the quotes of a name
// that needs them set aside).
int db_compare_names(const VYRWCHAR* a, const VYRWCHAR* b);
// A blank between two characters of a part, outside double quotes ("images x"); blanks
// around the name or its periods are none.
bool db_name_has_inner_blank(std::u16string_view name);
// The name as DB2 takes it in a statement: ordinary names as they are, others delimited
// with '"' doubled; empty for a name with control characters or wider than an identifier.
std::u16string db_delimited_identifier(std::u16string_view name);

}  // namespace vyr::db2
