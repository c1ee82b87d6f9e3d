// The metadata table's reads through the CLI family's: a name's parts keep their case, as
// the locator reads keep them.
#include "catalog/ifx_metadata_reads.h"

#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/cli/catalog/metadata_reads.h"
#include "vyr/core/wstring.h"

namespace vyr::informix {

namespace {

// Creation dates are 32-bit seconds since 1970; a missing id is the product's not-found
// code.
const vyr::cli::MetadataReadPolicy kReads{
    [](const DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"metadata"); },
    [](const std::u16string& part) { return part; },
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
    [](DB_INSTANCE* inst) { return &inst->metadata_cursor; },
    db_cli_set_instance_xerr,
    {true},
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_database); },
};

int scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
         const VYRWCHAR* object_name) {
  return vyr::cli::db_metadata_read_scan(kReads, inst, first, record, filter, object_name);
}

int select_record(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  return vyr::cli::db_metadata_read_by_id(kReads, inst, record_id, out);
}

}  // namespace

const vyr::cli::MetadataReadPolicy& db_metadata_read_policy() { return kReads; }

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{select_record, kReads.row, scan};
  return table;
}

}  // namespace vyr::informix
