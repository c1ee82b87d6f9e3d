// Metadata rows of the admin schema's METADATA table, read through the common row
// reader: one row by id (a missing id an empty record), or a scan kept per connection
// over every row, one object's rows (its names bound) or the rows of a caller's
// condition, checked as one parenthesised fragment.
#include <memory>
#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "stream/ora_metadata_rows.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

// Oracle keeps no database part of an object.
constexpr char16_t kMetadataColumns[] =
    u"SELECT record_id, object_name, NULL, object_owner, object_type, class_name, property, prop_value, description, "
    u"creation_date FROM ";

const vyr::common::MetadataRowPolicy kMetadataPolicy{true, true};

int metadata_by_id(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  auto c = std::make_unique<OraCursor>();
  int rc = c->prepare(inst, nullptr,
                      kMetadataColumns + db_make_metadata_table_name(inst) + u" WHERE record_id = :record_id");
  if (rc == 0) rc = c->setInt(1, 0, record_id);
  if (rc == 0) rc = c->execute();
  *out = std::move(c);
  return rc;
}

void scan_release(DB_INSTANCE* inst) {
  delete inst->metadata_scan;
  inst->metadata_scan = nullptr;
}

int metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                  const VYRWCHAR* object_name) {
  if (first) {
    scan_release(inst);
    std::u16string condition;
    if (int rc = vyr::common::db_sql_edit_where(filter, &condition)) return rc;
    auto c = std::make_unique<OraCursor>();
    std::u16string sql = kMetadataColumns + db_make_metadata_table_name(inst);
    OraTableName object;
    const bool by_object = condition.empty() && object_name && *object_name;
    if (by_object) {
      if (int rc = db_parse_table_name(object_name, db_connected_user(inst), &object)) return rc;
      sql += u" WHERE object_name = :object_name AND object_owner = :object_owner";
    } else if (!condition.empty()) {
      sql += u" WHERE (" + condition + u")";
    }
    int rc = c->prepare(inst, nullptr, sql + u" ORDER BY record_id");
    if (rc == 0 && by_object) rc = c->setWString(1, 0, object.table.c_str());
    if (rc == 0 && by_object) rc = c->setWString(2, 0, object.owner.c_str());
    if (rc == 0) rc = c->execute();
    if (rc != 0) return rc;
    inst->metadata_scan = c.release();
  } else {
    if (!inst->metadata_scan) return QO_NO_MORE_ROWS;
    if (int rc = inst->metadata_scan->fetch()) {
      scan_release(inst);
      return rc;
    }
  }
  vyr::common::db_metadata_read_row(*inst->metadata_scan, record, kMetadataPolicy);
  return 0;
}

}  // namespace

namespace vyr::ora {
void db_metadata_scan_free(DB_INSTANCE* inst) {
  if (inst) scan_release(inst);
}
}  // namespace vyr::ora

extern "C" {

int DB_metadata_get_info_by_id(DB_INSTANCE* inst, int32_t record_id, DB_METADATA_RECORD* record) {
  return vyr::common::db_metadata_export_get_by_id(metadata_by_id, kMetadataPolicy, inst, record_id, record);
}

int DB_metadata_first(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                      const VYRWCHAR* object_name) {
  return vyr::common::db_metadata_export_scan(metadata_scan, inst, 1, record, filter, object_name);
}

int DB_metadata_next(DB_INSTANCE* inst, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                     const VYRWCHAR* object_name) {
  return vyr::common::db_metadata_export_scan(metadata_scan, inst, 0, record, filter, object_name);
}

}  // extern "C"
