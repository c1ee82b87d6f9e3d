/*
 * Hands the shared CLI archive steps the Informix side of copying XML documents and raster rows:
 * how tables are named, how names are compared, how DDL is run and how errors are recorded. The
 * moves and the first fill of a history both pass this one table along with their instance.
 */
#include "archive/ifx_history_copies.h"

#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/core/wstring.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;
using vyr::cli::RasterSideTable;

// Informix's identifiers are plain names of up to 128 characters.
constexpr size_t kNameLen = 128;

// Turns an empty name into null, so a record without a database or owner gives the name builder
// one form of "absent".
const VYRWCHAR* given(const VYRWCHAR* name) { return name && name[0] ? name : nullptr; }

}  // namespace

// Names reach the texts only as plain names; the tables in their database and owner.
const vyr::cli::HistoryCopyNames& ifx_history_copy_names() {
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference. The entries are matched by position, and neighbouring lambdas share a signature:
  // two swapped ones would still compile.
  static const vyr::cli::HistoryCopyNames names{
      [](std::u16string_view name) { return db_plain_name(name) ? Text(name) : Text(); },
      [](const Text& a, const Text& b) { return vyr::core::wequal_nocase(a, b); },
      [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"vyr_xml_columns"); },
      [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"vyr_xml_index_tags"); },
      kNameLen,
      [](int32_t n, const DB_REGINFO& reg) {
        return db_make_registration_object_name(u"vyr_xml_doc", n, given(reg.database_name), given(reg.owner));
      },
      [](int32_t n, const DB_REGINFO& reg) {
        return db_make_registration_object_name(u"vyr_xml_idx", n, given(reg.database_name), given(reg.owner));
      },
      [](const QO_RASTERCOLUMN& column, RasterSideTable which) {
        return db_make_registration_object_name(db_raster_side_stem(which), column.rastercolumn_id,
                                                given(column.database_name), given(column.owner));
      },
      db_cli_set_instance_xerr,
      [](DB_INSTANCE* inst, const Text& sql) { return db_execute_ddlsql(inst, sql, true, kKeepOpen); },
      kNoRowTouched,
  };
  return names;
}

}  // namespace vyr::informix
