// How the Informix back-end names its objects: database, colon, owner, period, name. The
// engine's tables and routines belong to "vyr" in the connection's current database;
// every text that names one is written through these builders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ifx_instance.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/common/backend.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

// The engine's administrator, who owns its tables and may act on every user's log files.
std::u16string db_admin_name();
// A table of the engine's: "<current database>:vyr.<table>".
std::u16string db_make_system_table_name(const DB_INSTANCE* inst, std::u16string_view table);
// A routine or other object of the engine's: "<current database>:vyr.<name>" in the
// database form, else "vyr.<name>".
std::u16string db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name, bool database_form);

// An object of registration (or XML column) n named by `stem` ("i", "vyr_xml_doc", ...):
// "<database>:<owner>.<stem>n" with both, the bare name with a database and no owner,
// "<owner>.<stem>n" with an owner alone, else the bare name.
std::u16string db_make_registration_object_name(std::u16string_view stem, int64_t n, const VYRWCHAR* database,
                                                const VYRWCHAR* owner);
// A routine of registration n ("_get_ids", "_return_ids"): prefixed "<database>:<owner>."
// with a database, "<owner>." with an owner alone.
std::u16string db_make_registration_routine_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t n,
                                                 std::u16string_view suffix);
// The adds ('a') or deletes ('d') table of registration n, the owner in single quotes (a
// quote inside it doubled): the registration's own database and owner when the
// instance's hook knows it, else those given, the current database standing in for an
// empty one.
std::u16string db_make_delta_table_name(const DB_INSTANCE* inst, char16_t letter, int64_t n,
                                        const VYRWCHAR* database, const VYRWCHAR* owner);

// The row-id sequence of registration n: "'<owner>'.r<n>" (a quote inside the owner
// doubled), the bare name without an owner.
std::u16string db_make_rowid_sequence_name(int64_t n, const VYRWCHAR* owner);

// The copy of an index on an adds table: the name cut to 28 characters and "_a".
std::u16string db_make_adds_index_name(std::u16string_view index);
// The copy of an index on the history table of registration n: "H<n>_" and the name,
// cut to 30 characters.
std::u16string db_make_history_index_name(std::u16string_view index, int64_t n);

// The tables of raster column n ("vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"):
// "<database>:<owner>.<stem>n" of the raster column the instance finds, the bare name
// when it finds none.
std::u16string db_make_raster_side_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t n,
                                              std::u16string_view stem);
// The stem of a raster column's side table: "vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_".
std::u16string_view db_raster_side_stem(vyr::cli::RasterSideTable which);
// A side table ("vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_") of the raster column at
// hand, "<database>:<owner>.<stem>n" from its catalogue row.
std::u16string db_make_raster_side_table_name_for_column(const QO_RASTERCOLUMN& column, std::u16string_view stem);
// The blocks table of the raster column at hand, and its unique key.
std::u16string db_make_raster_block_table_name_for_column(const QO_RASTERCOLUMN& column);
std::u16string db_make_raster_blocks_uk_name(int32_t n);

// A table name's owner (the text before its last period, else `user` where given, else
// the connected user) and its bare name.
void db_split_table_name(const DB_INSTANCE* inst, const VYRWCHAR* user, std::u16string_view table,
                         std::u16string* owner, std::u16string* bare);

// "[database:][owner.]table": the current database and the owner given (else the
// connected user) stand in for missing parts. No case is changed.
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        vyr::common::ObjectName* out);

// A name pasted into a text: letters, digits, "_", "$" and the separators `extra` only,
// so that no caller's text changes what the statement does.
bool db_plain_name(std::u16string_view name, std::u16string_view extra = u"");

// `text` in the quote character, that character inside it doubled.
std::u16string db_quote(std::u16string_view text, char16_t quote);

// Whether `given` ("[database:][[owner.]table.]column", or an expression) names the column
// of database.owner.table: an undelimited part compares without case, a delimited one
// exactly; a part the name leaves out matches.
bool db_equal_column_names(const VYRWCHAR* given, const VYRWCHAR* database, const VYRWCHAR* owner,
                           const VYRWCHAR* table, const VYRWCHAR* column);

}  // namespace vyr::informix
