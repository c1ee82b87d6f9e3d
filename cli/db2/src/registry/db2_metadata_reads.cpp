// The metadata table's reads through the CLI family's (vyr/cli/catalog/metadata_reads.h):
// DB2 keeps a name part in upper case unless it is delimited.
#include "registry/db2_metadata_reads.h"

#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/cli/catalog/metadata_reads.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

Text fold(const Text& part) {
  if (!part.empty() && part.front() == u'"') return part;
  Text out = part;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// Creation dates are 32-bit seconds since 1970; a missing id is the product's not-found
// code, not the statement layer's "no data".
const vyr::cli::MetadataReadPolicy kReads{
    [](const DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kMetadata); },
    fold,
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
    [](DB_INSTANCE* inst) { return &inst->metadata_cursor; },
    db_instance_set_cursor_xerr,
    {true},
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); },
};

int S_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                    const VYRWCHAR* object_name) {
  return vyr::cli::db_metadata_read_scan(kReads, inst, first, record, filter, object_name);
}

// A statement of its own: a scan in progress goes on.
int S_metadata_get_info(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  return vyr::cli::db_metadata_read_by_id(kReads, inst, record_id, out);
}

}  // namespace

const vyr::cli::MetadataReadPolicy& db_metadata_read_policy() { return kReads; }

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{S_metadata_get_info, kReads.row, S_metadata_scan};
  return table;
}

}  // namespace vyr::db2
