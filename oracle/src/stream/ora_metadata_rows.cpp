// Metadata rows of the admin schema's METADATA table, read through the common row
// reader: one row by id (a missing id an empty record), or a scan kept per connection
// over every row, one object's rows (its names bound) or the rows of a caller's
// condition, checked as one parenthesised fragment.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_package_call.h"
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

// Both ways of reading share this one policy: the scan below passes it to the row reader, and
// db_metadata_table gives the same object to the common code.
const vyr::common::MetadataRowPolicy kMetadataPolicy{true, true};

// Prepares and executes the lookup but reads no row itself; the common code gets the cursor to
// read from. The cursor is handed over on failure too, so the caller owns it whatever the code
// returned.
int S_metadata_get_info(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  auto c = std::make_unique<OraCursor>();
  int rc = c->prepare(inst, nullptr,
                      kMetadataColumns + db_make_metadata_table_name(inst) + u" WHERE record_id = :record_id");
  if (rc == 0) rc = c->setInt(1, 0, record_id);
  if (rc == 0) rc = c->execute();
  *out = std::move(c);
  return rc;
}

// The pointer is cleared along with the delete, so a call that is not a first one sees no scan and
// returns QO_NO_MORE_ROWS. Without an open scan this does nothing, as deleting a null pointer is
// harmless.
void scan_release(DB_INSTANCE* inst) {
  delete inst->metadata_scan;
  inst->metadata_scan = nullptr;
}

// One function serves both the opening and the stepping of the scan. The opening call reads its
// record straight after execute, so execute has to leave the cursor on the first row; only the
// later calls fetch. The filter and the object name matter on the opening call alone.
int S_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
                  const VYRWCHAR* object_name) {
  if (first) {
    // The earlier scan ends before any part of the new one is tried. A refused filter, a bad name
    // or a failed execute therefore leaves no scan open, rather than the old one.
    scan_release(inst);
    std::u16string condition;
    if (int rc = vyr::common::db_sql_edit_where(filter, &condition)) return rc;
    auto c = std::make_unique<OraCursor>();
    std::u16string sql = kMetadataColumns + db_make_metadata_table_name(inst);
    OraTableName object;
    // A condition wins over an object name: the name is looked at only when the edited filter is
    // empty. With neither, the scan runs over the whole table.
    const bool by_object = condition.empty() && object_name && *object_name;
    if (by_object) {
      if (int rc = db_parse_table_name(object_name, db_connected_user(inst), &object)) return rc;
      sql += u" WHERE object_name = :object_name AND object_owner = :object_owner";
    } else if (!condition.empty()) {
      sql += u" WHERE (" + condition + u")";
    }
    int rc = c->prepare(inst, nullptr, sql + u" ORDER BY record_id");
    // Positions 1 and 2 follow the order of :object_name and :object_owner in the text, so the two
    // have to change together.
    if (rc == 0 && by_object) rc = c->setWString(1, 0, object.table.c_str());
    if (rc == 0 && by_object) rc = c->setWString(2, 0, object.owner.c_str());
    if (rc == 0) rc = c->execute();
    // The cursor still belongs to the unique_ptr here and goes with it; the connection takes it
    // over only once execute has succeeded.
    if (rc != 0) return rc;
    inst->metadata_scan = c.release();
  } else {
    if (!inst->metadata_scan) return QO_NO_MORE_ROWS;
    // The end of the rows and a real error both close the scan. The code is returned this once,
    // and a further call gets QO_NO_MORE_ROWS.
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

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{S_metadata_get_info, kMetadataPolicy, S_metadata_scan};
  return table;
}

void db_metadata_scan_free(DB_INSTANCE* inst) {
  if (inst) scan_release(inst);
}
}  // namespace vyr::ora

// Writes go through the admin schema's metadata_util, every value bound (an empty text
// as NULL).
namespace {

// Holds a copy of one text with its NULL indicator for the length of a package call. The binds
// point into this object, so it must outlive the call. The indicator is worked out from the copied
// text, which is why text is declared before ind.
struct MetadataText {
  std::u16string text;
  int16_t ind = 0;
  explicit MetadataText(const VYRWCHAR* s) : text(s ? s : u""), ind(text.empty() ? int16_t(-1) : int16_t(0)) {}
  // The size is in bytes and counts the terminator: "ab" gives (2 + 1) * 2 = 6, and an empty text
  // gives 2.
  int32_t size() const { return int32_t((text.size() + 1) * 2); }
  void* value() { return const_cast<char16_t*>(text.c_str()); }
};

}  // namespace

extern "C" {

// Sends one package call for each record, as a list holding the single element metadata(1). A
// count of zero or less sends nothing and returns 0.
int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  if (!inst) return QO_INVALID_POINTER;
  if (count > 0 && !records) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string& a = inst->admin_schema;
  // Since the values are bound, the text is the same for each record and is built once, ahead of
  // the loop.
  const std::u16string block = db_package_block(
      a, u"DECLARE metadata  " + a + u".metadata_util.metadata_record_list_t; ",
      u"metadata(1).record_id := :record_id; metadata(1).object_name := :object_name; metadata(1).object_owner := "
      u":object_owner; metadata(1).object_type := :object_type; metadata(1).class_name := :class_name; "
      u"metadata(1).description := :description; metadata(1).property := :property; metadata(1).prop_value := "
      u":prop_value; metadata(1).creation_date := SYSDATE; " +
          a + u".metadata_util.insert_metadata (metadata);");
  for (int32_t i = 0; i < count; ++i) {
    // The records are the caller's array of count records.
    const DB_METADATA_RECORD& r = (*records)[i];
    int32_t id = r.record_id, type = r.object_type;
    MetadataText name(r.object_name), owner(r.object_owner), cls(r.class_name), description(r.description),
        property(r.property), value(r.prop_value);
    // Name and owner go without an indicator; Oracle itself takes an empty character value as
    // NULL.
    const OraPackageBind binds[] = {{":record_id", &id, sizeof id, SQLT_INT},
                                    {":object_name", name.value(), name.size(), SQLT_STR},
                                    {":object_owner", owner.value(), owner.size(), SQLT_STR},
                                    {":object_type", &type, sizeof type, SQLT_INT},
                                    {":class_name", cls.value(), cls.size(), SQLT_STR, &cls.ind},
                                    {":description", description.value(), description.size(), SQLT_STR, &description.ind},
                                    {":property", property.value(), property.size(), SQLT_STR, &property.ind},
                                    {":prop_value", value.value(), value.size(), SQLT_STR, &value.ind}};
    // The first failure ends the call; rows before it stay in the caller's transaction.
    if (int rc = db_package_call(inst, block, binds, "metadata_util", "insert_metadata")) return rc;
  }
  return 0;
}

// The row is found by record_id. The object's name, owner and type are not sent, so changes to
// them in the record have no effect, while the creation date is set to the time of the update.
int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string& a = inst->admin_schema;
  const std::u16string block = db_package_block(
      a, u"DECLARE metadata  " + a + u".metadata_util.metadata_record_t; ",
      u"metadata.record_id := :record_id; metadata.class_name := :class_name; metadata.property := :property; "
      u"metadata.prop_value := :prop_value; metadata.description := :description; metadata.creation_date := "
      u"SYSDATE; " +
          a + u".metadata_util.update_metadata (metadata);");
  int32_t id = r->record_id;
  MetadataText cls(r->class_name), property(r->property), value(r->prop_value), description(r->description);
  const OraPackageBind binds[] = {{":record_id", &id, sizeof id, SQLT_INT},
                                  {":class_name", cls.value(), cls.size(), SQLT_STR, &cls.ind},
                                  {":property", property.value(), property.size(), SQLT_STR, &property.ind},
                                  {":prop_value", value.value(), value.size(), SQLT_STR, &value.ind},
                                  {":description", description.value(), description.size(), SQLT_STR, &description.ind}};
  return db_package_call(inst, block, binds, "metadata_util", "update_metadata");
}

int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst) return QO_INVALID_POINTER;
  // A null array is accepted with a count of 0, which deletes nothing and succeeds; a negative
  // count is refused before the connection's last error is cleared.
  if (count < 0 || (count > 0 && !record_ids)) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&inst->common.xerr);
  if (count == 0) return 0;
  return db_metadata_delete_ids(inst, std::vector<int32_t>(record_ids, record_ids + count));
}

}  // extern "C"

namespace vyr::ora {

int db_metadata_delete_ids(DB_INSTANCE* inst, const std::vector<int32_t>& ids) {
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"metadata_util", u"delete_metadata", u":record_list");
  // The package takes the ids as one PL/SQL table, a block of them at a time.
  constexpr size_t kBlock = 1000;
  // 2,500 ids go as blocks of 1,000, 1,000 and 500, and an empty list makes no call. A failure
  // stops the loop, with the blocks before it already sent.
  for (size_t at = 0; at < ids.size(); at += kBlock) {
    std::vector<int32_t> part(ids.begin() + std::ptrdiff_t(at),
                              ids.begin() + std::ptrdiff_t(std::min(ids.size(), at + kBlock)));
    // The bind keeps a pointer to this count, so it has to live until the call returns. Together
    // with max_array it tells how many elements of the block are filled, 500 in the last block
    // above.
    uint32_t used = uint32_t(part.size());
    OraPackageBind list{":record_list", part.data(), sizeof(int32_t), SQLT_INT};
    list.max_array = used;
    list.current = &used;
    const OraPackageBind binds[] = {list};
    if (int rc = db_package_call(inst, block, binds, "metadata_util", "delete_metadata")) return rc;
  }
  return 0;
}

}  // namespace vyr::ora
