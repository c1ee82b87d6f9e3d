// Rows moved between states of one multiversioned table: a source's changes written
// again as changes of a new state, the statements plain SQL over the delta tables.
#include "vyr/cli/versioning/state_moves.h"

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

// A statement of groups, one blank after each: groups that end and begin without one
// stay apart (whitespace only differs from a line break there).
U lines(std::initializer_list<U> groups) {
  U out;
  for (const U& g : groups) out += g + u" ";
  return out;
}

}  // namespace

// Every column of a table in order; -37 and the like as the describe gives them.
int db_table_column_names(DB_INSTANCE* inst, const U& table, const DB_REGINFO& r, std::vector<U>* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, table.c_str(), &r, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i) out->push_back(vyr::core::wstr(defs[i].name));
  std::free(defs);
  return rc;
}

std::vector<U> db_merge_statements(const DeltaNames& n, const U& columns, int64_t target, const U& tl,
                                   const U& ss, const U& bl, const U& geometry) {
  const U x = vyr::common::db_decimal(target), rid = n.rowid;
  // Only the sources' own edits: a copy another version's save kept there (and the row it
  // hid there) is no change of theirs, and taken over it would undo that save in the target.
  vyr::common::KeptCopyNames kept;
  kept.adds = n.adds;
  kept.deletes = n.deletes;
  kept.rowid = rid;
  vyr::common::KeptCopyNames kept_cad = kept;
  kept_cad.rowid = u"GEOMETRY_ID";
  std::vector<U> statements;
  statements.push_back(
      lines({u"INSERT INTO " + n.adds + u" (" + columns + u"VYR_STATE_ID) ", u"SELECT " + columns + x + u" ",
              u"FROM " + n.adds + u" a LEFT JOIN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID ",
              u"FROM " + n.deletes + u" ", u"WHERE DELETED_AT IN (" + ss + u")) d ",
              u"ON (a." + rid + u" = d.VYR_DELETES_ROW_ID ) ", u"AND a.VYR_STATE_ID = d.VYR_STATE_ID",
              u"WHERE a.VYR_STATE_ID IN ( " + ss + u" ) AND d.VYR_STATE_ID IS NULL AND " +
                  vyr::common::db_kept_own_edit(kept, u"a")}));
  if (!geometry.empty()) {
    statements.push_back(
        lines({u"INSERT INTO " + geometry + u" (GEOMETRY_ID,CAD,VYR_STATE_ID) ", u"SELECT GEOMETRY_ID,CAD," + x + u" ",
                u"FROM " + geometry + u" g LEFT JOIN (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID ",
                u"FROM " + n.deletes + u" ", u"WHERE DELETED_AT IN (" + ss + u")) d ",
                u"ON (g.GEOMETRY_ID = d.VYR_DELETES_ROW_ID ) ", u"AND g.VYR_STATE_ID = d.VYR_STATE_ID",
                u"WHERE g.VYR_STATE_ID IN ( " + ss + u" ) AND d.VYR_STATE_ID IS NULL AND " +
                    vyr::common::db_kept_own_edit(kept_cad, u"g")}));
  }
  statements.push_back(
      lines({u"INSERT INTO " + n.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) ",
              u"SELECT a.VYR_STATE_ID, d.VYR_DELETES_ROW_ID," + x + u" ",
              u"FROM (SELECT a2." + rid + u",a2.VYR_STATE_ID ",
              u"FROM " + n.adds + u" a2 LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID ",
              u"FROM " + n.deletes + u" WHERE DELETED_AT IN( " + tl + u" )) d2 ",
              u"ON (a2." + rid + u" = d2.VYR_DELETES_ROW_ID) AND (a2.VYR_STATE_ID = d2.VYR_STATE_ID) ",
              u" WHERE a2.VYR_STATE_ID IN (" + bl + u") AND ",
              u" d2.VYR_STATE_ID IS NULL UNION ALL SELECT b." + rid + u",0 FROM " + n.business + u" b ",
              u" LEFT JOIN (SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM " + n.deletes,
              u" WHERE DELETED_AT IN (" + tl + u")) d3 ",
              u"ON b." + rid + u" = d3.VYR_DELETES_ROW_ID WHERE d3.VYR_STATE_ID IS NULL) a,",
              u" (SELECT DISTINCT e.VYR_DELETES_ROW_ID FROM " + n.deletes + u" e",
              u" WHERE e.DELETED_AT IN( " + ss + u" ) AND " + vyr::common::db_kept_own_delete(kept, u"e") +
                  u") d WHERE a." + rid + u" = d.VYR_DELETES_ROW_ID"}));
  return statements;
}

// The three lists are read as numbers. A failing statement ends it and rolls back, so
// the caller never keeps half of a merge; success commits once at the end.
int db_registered_table_copy_changes(const CopyChangesPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* r,
                                     int64_t target, const VYRWCHAR* target_lineage, const VYRWCHAR* sources,
                                     const VYRWCHAR* base_lineage) {
  if (!inst || !r || !target_lineage || !sources || !base_lineage) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  try {
    std::vector<int64_t> t, s, b;
    int rc = db_delta_parse_state_list(target_lineage, &t);
    if (rc == 0) rc = db_delta_parse_state_list(sources, &s);
    if (rc == 0) rc = db_delta_parse_state_list(base_lineage, &b);
    if (rc != 0) return rc;
    const U tl = db_delta_state_list_text(t), ss = db_delta_state_list_text(s), bl = db_delta_state_list_text(b);
    DeltaNames n;
    const QO_LAYER* layer = nullptr;
    if ((rc = p.names_and_layer(inst, *r, &n, &layer)) != 0) return rc;
    std::vector<U> names;
    if ((rc = db_table_column_names(inst, n.lookup, *r, &names)) != 0) return rc;
    U columns;
    for (const U& c : names) columns += p.column_name(c.c_str()) + u",";
    const U x = vyr::common::db_decimal(target);
    const U geometry = p.cad_table(layer);
    const std::vector<U> texts = db_merge_statements(n, columns, target, tl, ss, bl, geometry);
    struct Statement {
      U sql;
      const U* table;
    };
    std::vector<Statement> statements = {{texts[0], &n.adds}};
    if (!geometry.empty()) statements.push_back({texts[1], &geometry});
    statements.push_back({texts.back(), &n.deletes});
    for (const Statement& st : statements) {
      if ((rc = p.execute(inst, st.sql)) != 0) {
        MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_registered_table_copy_changes (%U,%U) Execute error (%d).\n",
                         st.table->c_str(), x.c_str(), rc);
        MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "SQL:\n%U\n", st.sql.c_str());
        {
          KeptError keep(inst);
          p.rollback(inst);
        }
        return rc;
      }
    }
    return p.commit_or_restart(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
