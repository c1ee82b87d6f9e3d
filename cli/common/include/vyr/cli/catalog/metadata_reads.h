// The metadata table's reads for a CLI back-end, as common's exports take them
// (vyr/common/metadata_rows.h): one row by its record id on a statement of its own, and
// the scan of DB_metadata_first / DB_metadata_next on the statement the instance keeps
// (one scan a connection). A client's condition is checked as one expression and put in
// parentheses; an object name's parts are bound values, never pasted.
#pragma once

#include <memory>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/metadata_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct MetadataReadPolicy {
  // The metadata table's name.
  std::u16string (*table)(const DB_INSTANCE* inst);
  // A name part as the catalogue keeps it.
  std::u16string (*fold)(const std::u16string& part);
  // The owner of a name given without one.
  std::u16string (*current_user)(const DB_INSTANCE* inst);
  // Where the instance keeps the scan's statement.
  vyr::odbc::CliCursor** (*scan_cursor)(DB_INSTANCE* inst);
  // A failed statement's diagnostics as the instance's extended error.
  void (*set_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
  // How a fetched row is read.
  vyr::common::MetadataRowPolicy row;
  // The database a registration without one is in.
  std::u16string (*current_database)(const DB_INSTANCE* inst) = nullptr;
};

// The back-end's MetadataSelect and MetadataScan over the policy.
int db_metadata_read_by_id(const MetadataReadPolicy& p, DB_INSTANCE* inst, int32_t record_id,
                           std::unique_ptr<vyr::common::Cursor>* out);
int db_metadata_read_scan(const MetadataReadPolicy& p, DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record,
                          const VYRWCHAR* filter, const VYRWCHAR* object_name);
// The locator ids a registered table keeps in its metadata rows ("Locator ID" of the
// engine's class), the table's names bound as values; the caller frees the list.
int db_registered_table_get_locator(const MetadataReadPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    int32_t** ids, int32_t* count);

}  // namespace vyr::cli
