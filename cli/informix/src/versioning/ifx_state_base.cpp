// A lineage segment merged into the base table on Informix: the base rows the segment
// replaced or deleted go, the segment's surviving versions come in, its delta rows go
// and the delete entries left for its versions name the base; one unit of work on the
// primary connection, committed by its last statement or rolled back at the first
// failure. The rasters and documents of the rows that go are collected into temporary
// log files first; those no row refers to any more are deleted once the merge stands.
#include "versioning/ifx_state_base.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "versioning/ifx_lineage_texts.h"
#include "versioning/ifx_removed_objects.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U merge_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// The segment as the server hands it in: this back-end's lineage text (written afresh
// from its numbers) or a list of ids (written again from them); the lineage selection
// then is the lineage rows of those ids.
int segment_texts(DB_INSTANCE* inst, const VYRWCHAR* text, U* list, U* lineage) {
  LineageTextValues v;
  if (db_lineage_text_read(inst, text, &v) == 0) {
    VYRWCHAR* made = nullptr;
    LineageBounds b{v.name, v.upper, v.lower, v.has_lower, v.inclusive};
    if (int rc = db_lineage_text(inst, b, &made)) return rc;
    *list = *lineage = made;
    std::free(made);
    return 0;
  }
  std::vector<int64_t> ids;
  if (vyr::common::db_state_ids_parse(text, &ids) != 0 || ids.empty()) return QO_SQL_SYNTAX_ERROR;
  list->clear();
  for (int64_t id : ids) *list += (list->empty() ? U() : U(u",")) + merge_num(id);
  *lineage = u"SELECT l.lineage_id FROM " + db_make_system_table_name(inst, u"state_lineages") +
             u" l WHERE l.lineage_id IN (" + *list + u")";
  return 0;
}

// A failed step: printed, rolled back (the extended error kept), -37 and -25 as they
// are, any other failure -51 with the DBMS's code in the extended error.
int merge_failed(DB_INSTANCE* inst, const U& base, int64_t state, int rc, const char* what) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_registered_table_make_state_base (%U,%U) Execute Immediate error (%d).\n", base.c_str(),
                   merge_num(state).c_str(), rc);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", what);
  DB_XERR kept = inst->common.xerr;
  cli_profile().rollback_primary(inst);
  inst->common.xerr = kept;
  return rc == QO_TABLE_NOEXIST || rc == QO_NO_PERMISSIONS ? rc : QO_DB_IO_ERROR;
}

}  // namespace

int db_state_base_statements(DB_INSTANCE* inst, const DB_REGINFO& r, int64_t state, const VYRWCHAR* merged,
                             const std::u16string& columns, std::vector<std::u16string>* out) {
  U list, lineage;
  if (int rc = segment_texts(inst, merged, &list, &lineage)) return rc;
  VYRWCHAR base_name[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 4] = {};
  if (int rc = DB_table_make_name(r.database_name, r.owner, r.table_name, base_name)) return rc;
  const U base = base_name, rowid = r.rowid_column, state_text = merge_num(state);
  const U adds = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  const U deletes = db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
  *out = {
      u"DELETE FROM " + base + u" WHERE " + rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + deletes +
          u" WHERE DELETED_AT IN (" + list + u"))",
      u"INSERT INTO " + base + u" SELECT " + columns + u" FROM " + adds + u" a WHERE a.VYR_STATE_ID IN (" + list +
          u") AND NOT EXISTS (SELECT * FROM " + deletes + u" d WHERE a." + rowid +
          u" = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID AND EXISTS(" + lineage +
          u" AND d.DELETED_AT=l.lineage_id))",
      u"DELETE FROM " + adds + u" WHERE vyr_state_id IN (" + lineage + u") OR vyr_state_id = " + state_text,
      u"DELETE FROM " + deletes + u" WHERE  deleted_at IN (" + lineage + u") OR deleted_at = " + state_text,
      u"UPDATE " + deletes + u" SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + list + u")",
      base,
      adds,
      deletes,
      list,
  };
  return 0;
}

}  // namespace vyr::informix

namespace ifx = vyr::informix;

extern "C" int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state,
                                                   int32_t, const VYRWCHAR* merged, const VYRWCHAR* discarded) {
  if (!inst || !registration || !merged) return QO_INVALID_POINTER;
  const DB_REGINFO& r = *registration;
  try {
    using ifx::U;
    // The discarded states lie on the segment, whose rows go: their list (an id list or a
    // long list's log-file text) reaches no statement.
    (void)discarded;
    std::vector<U> steps;
    if (int rc = ifx::db_state_base_statements(inst, r, state, merged, U(), &steps)) return rc;
    const U base = steps[5], adds = steps[6], deletes = steps[7], list = steps[8];
    auto run = [&](const U& sql, int32_t kind) {
      const int rc = ifx::db_execute_ddlsql(inst, sql, true, kind);
      return rc == ifx::kNoRowTouched ? 0 : rc;
    };
    auto rolled_back = [&](int rc) {
      DB_XERR kept = inst->common.xerr;
      ifx::cli_profile().rollback_primary(inst);
      inst->common.xerr = kept;
      return rc;
    };
    if (inst->exclusive_locking)
      for (const U* t : {&base, &adds, &deletes})
        ifx::db_execute_ddlsql(inst, u"LOCK TABLE " + *t + u" IN EXCLUSIVE MODE", false, ifx::kKeepOpen);
    // The log files go when these do, after any failure's roll-back, its error kept.
    vyr::cli::DeltaNames names = ifx::ifx_delta_names(inst, r);
    names.business = base;
    ifx::IfxRasterLog rasters(inst, r);
    vyr::cli::XmlLogs documents(ifx::ifx_delta_log_policy(), inst, r);
    int rc = rasters.by_states(names, list, list);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
      return rolled_back(rc);
    }
    if ((rc = documents.by_states(names, list, list)) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_make_state_base: \n\tError adding base table rows to xml logfiles.\n");
      return rolled_back(rc);
    }
    rc = run(steps[0], ifx::kKeepOpen);
    if (rc != 0) return ifx::merge_failed(inst, base, state, rc, "Error when deleting replaced rows from base table.\n");
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if ((rc = DB_table_describe(inst, base.c_str(), &r, &count, &defs)) != 0) {
      std::free(defs);
      return rolled_back(rc);
    }
    U columns;
    for (int16_t i = 0; i < count; ++i) columns += (i ? u",a." : u"a.") + vyr::core::wstr(defs[i].name);
    std::free(defs);
    if ((rc = ifx::db_state_base_statements(inst, r, state, merged, columns, &steps)) != 0) return rolled_back(rc);
    static const char* const kFailures[] = {
        nullptr, "Error when copying rows between states.\n", "Error when deleting unneeded rows from adds table.\n",
        "Error when deleting unneeded rows from deletes table.\n", "Error when updating rows in deletes table.\n"};
    // The last one's commit ends the merge.
    for (size_t i = 1; i < 5; ++i)
      if ((rc = run(steps[i], i == 4 ? ifx::kCommitAfter : ifx::kKeepOpen)) != 0)
        return ifx::merge_failed(inst, steps[5], state, rc, kFailures[i]);
    if (!(r.object_flags & (DB_REG_RASTER | DB_REG_XML))) return 0;
    // The merge stands: the collected rasters and documents no row holds any more go in
    // a unit of their own, rolled back when one of them fails.
    if ((rc = rasters.remove_orphans(names)) != 0) return rolled_back(rc);
    if ((rc = documents.delete_orphans()) != 0) return rolled_back(rc);
    documents.finish();
    if ((rc = ifx::cli_profile().commit_primary(inst)) != 0) return rolled_back(rc);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
