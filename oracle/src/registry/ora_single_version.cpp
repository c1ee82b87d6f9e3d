// The single version a multiversioned table keeps when it stops being one: the base
// rows the surviving state's lineage deleted go, the lineage's live adds rows come in.
// Values are written into the texts; nothing is committed here, and only a failed copy
// of LONG RAW values rolls back: the caller ends the transaction.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

struct Names {
  std::u16string business, adds, deletes, rowid;
};

}  // namespace

using namespace vyr::ora;

extern "C" {

int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, int64_t lineage) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    for (const VYRWCHAR* part : {r->owner, r->table_name, r->rowid_column})
      if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
    const Names n{std::u16string(r->owner) + u"." + r->table_name, db_make_adds_table_name(r->registration_id, r->owner),
                  db_make_deletes_table_name(r->registration_id, r->owner), r->rowid_column};
    const std::u16string admin = inst->admin_schema, lin = vyr::common::db_decimal(lineage),
                         st = vyr::common::db_decimal(state);
    const auto judged = [&](int32_t ora) -> int {
      if (ora == 0 || ora == 1406) return 0;
      if (ora == 942) return QO_TABLE_NOEXIST;
      if (ora == 1403) return QO_STATE_NOEXIST;
      return ora < 0 ? ora : QO_DB_IO_ERROR;
    };
    // A LONG RAW value cannot go through INSERT ... SELECT: a placeholder goes in with
    // the row (NULL, or HEXTORAW('00') for a NOT NULL column), the value after.
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, n.adds.c_str(), nullptr, &count, &defs)) return rc;
    std::u16string list, long_raw;
    int rc = 0;
    for (int16_t i = 0; i < count; ++i) {
      const std::u16string name = defs[i].name;
      if (vyr::core::wequal_nocase(name, u"VYR_STATE_ID")) continue;
      std::u16string item = u"a." + name;
      if (long_raw.empty() && defs[i].type == DB_CT_BLOB && S_column_is_long_raw(inst, n.business.c_str(), defs[i].name)) {
        long_raw = name;
        item = defs[i].nullable ? u"NULL" : u"HEXTORAW('00')";
      }
      list += (list.empty() ? u"" : u", ") + item;
    }
    std::free(defs);
    const std::u16string remove =
        u"Delete from " + n.business + u" b  where b." + n.rowid + u"  IN (select d.vyr_deletes_row_id FROM " + n.deletes +
        u" d  where deleted_at IN  (Select l.lineage_id from " + admin + u".state_lineages l  where l.lineage_name = " +
        lin + u" and l.lineage_id <= " + st + u" )) ";
    if ((rc = judged(db_execute_immediate(inst, remove.c_str(), 0, kExecDefault)))) return rc;
    const std::u16string insert =
        u"Insert into " + n.business + u" (Select " + list + u" FROM " + n.adds + u" a  Where a.VYR_State_ID IN (Select "
        u"Lineage_ID From " + admin + u".State_Lineages Where Lineage_name = " + lin + u" And Lineage_id <= " + st +
        u" ) AND  (a." + n.rowid + u",a.vyr_state_id) NOT IN (Select d.vyr_deletes_row_id, d.vyr_state_id FROM " +
        n.deletes + u" d WHERE d.DELETED_AT IN (SELECT lineage_id FROM " + admin + u".state_lineages WHERE lineage_name = " +
        lin + u" AND lineage_id <= " + st + u"))) ";
    if ((rc = judged(db_execute_immediate(inst, insert.c_str(), 0, kExecDefault))) || long_raw.empty()) return rc;
    // The values, row by row; a failure here rolls back.
    const std::u16string select =
        u"Select a." + long_raw + u", a." + n.rowid + u" From " + n.adds + u" a  Where a.VYR_State_ID IN (Select "
        u"Lineage_ID From " + admin + u".State_Lineages Where Lineage_name = " + lin + u" And Lineage_id <= " + st +
        u" ) AND  (a." + n.rowid + u", a.vyr_state_id) NOT IN (Select d.vyr_deletes_row_id, d.vyr_state_id FROM " +
        n.deletes + u" d WHERE d.DELETED_AT IN (SELECT lineage_id FROM " + admin + u".state_lineages WHERE lineage_name = " +
        lin + u" AND lineage_id <= " + st + u"))";
    rc = db_long_raw_copy_rows(inst, select, [&](int64_t row_id, std::vector<uint8_t>& value) {
      return db_long_raw_update(inst,
                                u"Update " + n.business + u" SET " + long_raw + u" = :1 WHERE " + n.rowid + u" = " +
                                    vyr::common::db_decimal(row_id),
                                value);
    });
    if (rc) db_rollback_work(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
