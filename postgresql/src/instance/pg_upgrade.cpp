// The instance upgrade driver (SM_convert hands the PostgreSQL work to it) and two
// helpers of SQL texts.
#include "instance/pg_upgrade.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "raster_store/pg_raster_store.h"
#include "registry/pg_registration.h"
#include "statement/pg_trans.h"
#include "stream/pg_stream.h"
#include "tables/pg_side_tables.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "xml/pg_xml.h"

namespace vyr::pg {

namespace {

// Registration flag of a table whose multiversioned view belongs to the old layout.
constexpr int32_t kRegOldMvView = 0x40000;

// A null string becomes an empty one, so the results can go to the log's %s after c_str().
std::string u8s(const VYRWCHAR* s) { return db_utf8(s ? s : u""); }

// What the pass over side tables found and did.
struct SideTablePass {
  std::vector<std::string> left;  // tables the caller may not alter
  // Counts one for each XML side table, plus whatever the raster helper reports for a column;
  // added to only after the commit went through.
  int32_t changed = 0;
};

// Each change commits on its own, so that a later failure keeps it; a pass that changes
// nothing ends no transaction.
int commit_or_rollback(DB_INSTANCE* inst, int rc, bool changed) {
  // The result of the rollback is not looked at: the caller gets the error that caused it.
  if (rc != 0) {
    db_trans_rollback(inst);
    return rc;
  }
  // A failed commit comes back as the error of the change itself.
  return changed ? db_trans_commit(inst) : 0;
}

// Works through two side tables per XML column, one transaction per table. The first error ends
// the pass, while tables committed before it keep their new policies.
int secure_xml_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, SideTablePass* pass) {
  std::vector<DB_XMLCOLUMN_INFO> columns;
  if (int rc = db_xml_columns_of(inst, reg, &columns)) return rc;
  // PostgreSQL folds unquoted names to lower case, so the owner is lowered before it serves as the
  // schema in the state lookup.
  const std::string schema = db_utf8(db_lower(reg.owner));
  for (const DB_XMLCOLUMN_INFO& x : columns) {
    const std::string n = std::to_string(x.column_id);
    // Two spellings of one table: the bare name for the state lookup, the qualified one for SQL
    // and the log. Column id 7 gives the bare names vyr_xml_doc7 and vyr_xml_idx7.
    const struct {
      std::string name, table;  // the catalogue's name, the quoted and qualified one
    } sides[] = {{"vyr_xml_doc" + n, db_xml_doc_table_name(reg, x.column_id)},
                 {"vyr_xml_idx" + n, db_xml_idx_table_name(reg, x.column_id)}};
    for (const auto& [name, table] : sides) {
      SideTableState state = SideTableState::absent;
      bool view = false;
      if (int rc = db_side_table_state(inst, schema, name, &state, &view)) return rc;
      // Tables already current are passed over, so a rerun changes and commits nothing here.
      if (view || state == SideTableState::absent || state == SideTableState::current) continue;
      if (state == SideTableState::not_alterable) {
        pass->left.push_back(table);
        continue;
      }
      // Dropping and creating the policies share one commit. If the creation fails, the rollback
      // brings the dropped policies back and the table is not left without any.
      int rc = db_side_table_drop_policies(inst, table);
      if (rc == 0) rc = db_xml_side_table_policies(inst, reg, x.column_id, table);
      if ((rc = commit_or_rollback(inst, rc, true)) != 0) return rc;
      ++pass->changed;
    }
  }
  return 0;
}

// Reads every raster column into a map first, then handles the columns in id order. The map is
// needed because a column's base is looked up by id and may belong to another owner.
int secure_raster_tables(DB_INSTANCE* inst, int32_t whole_instance, const VYRWCHAR* user, SideTablePass* pass) {
  // The catalogue's rows as they are: the side tables' names need no more of a column.
  std::map<int32_t, QO_RASTERCOLUMN> columns;
  {
    // The inner block ends the cursor before the loop below starts to commit and roll back.
    DBCursor cur;
    const std::u16string sql = from_utf8("SELECT rastercolumn_id, owner, rastercolumn_mask, base_rastercolumn_id FROM " +
                                         db_systab_name(inst, "vyr_raster_columns") + " ORDER BY rastercolumn_id");
    int rc = cur.prepareAndExecute(inst, nullptr, sql.c_str(), 100);
    // The body reads columns before the first fetch(), so a successful execute has to stand on the
    // first row already.
    for (; rc == 0; rc = cur.fetch()) {
      QO_RASTERCOLUMN c{};
      int ind = 0;
      cur.getInt(1, &ind, &c.rastercolumn_id);
      cur.getWString(2, &ind, c.owner, QO_RASTERCOLUMN_NAME_LEN);
      cur.getInt(3, &ind, &c.rastercolumn_mask);
      cur.getInt(4, &ind, &c.base_rastercolumn_id);
      // The indicator is shared by all four reads and tested only here, so it speaks for the base
      // id alone: null is stored as 0.
      if (ind) c.base_rastercolumn_id = 0;
      columns[c.rastercolumn_id] = c;
    }
    // Running out of rows is the normal end, also for an empty table; any other code is a real
    // failure of the execute or a fetch.
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const auto& [id, column] : columns) {
    // Other owners are filtered here and not in the SELECT, so that their columns stay in the map
    // as possible bases.
    if (!whole_instance && db_compare_names(inst, column.owner, user) != 0) continue;
    const auto base = columns.find(column.base_rastercolumn_id);
    if ((column.rastercolumn_mask & QO_RASTERCOLUMN_OF_VIEW) && base == columns.end()) continue;  // nothing to read
    int32_t changed = 0;
    // The helper appends tables it may not alter straight to the shared list. The count is local
    // to this column, because it decides whether there is anything to commit.
    int rc = db_rastercolumn_secure_side_tables(inst, &column, base == columns.end() ? nullptr : &base->second,
                                                &pass->left, &changed);
    if ((rc = commit_or_rollback(inst, rc, changed > 0)) != 0) return rc;
    pass->changed += changed;
  }
  return 0;
}

// Columns an older release made: their raster and XML side tables get the row policies,
// a view's raster side views become read-only. Only a table's owner may change them on
// PostgreSQL, so a table the caller may not alter (another user's, for the admin) is
// logged and stays as it is for its owner's schema upgrade; it does not stop this one.
int upgrade_side_tables(DB_INSTANCE* inst, int32_t whole_instance, const VYRWCHAR* user, VYR_ERRLOG* log) {
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Checking the side tables of raster and XML columns.\n");
  SideTablePass pass;
  // The whole scan first: the changes commit as they go.
  std::vector<DB_REGINFO> registrations;
  DB_REGINFO r{};
  // 1 starts the scan and 0 continues it; the same record is refilled each time, so the loop
  // stores a copy of every registration it keeps.
  int rc = DB_registration_scan(inst, 1, &r);
  for (; rc == 0; rc = DB_registration_scan(inst, 0, &r))
    if (whole_instance || db_compare_names(inst, r.owner, user) == 0) registrations.push_back(r);
  // The end of the scan counts as success; any other code skips both passes and reaches the error
  // message below.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  for (size_t i = 0; rc == 0 && i < registrations.size(); ++i) rc = secure_xml_tables(inst, registrations[i], &pass);
  if (rc == 0) rc = secure_raster_tables(inst, whole_instance, user, &pass);
  if (rc != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in adding row policies to side tables.\n", rc);
    return rc;
  }
  for (const std::string& table : pass.left)
    MUB_print_vyrerr(log, VYR_LOG_INFO,
                     "Side table %s stays as an older release made it: only its owner may change it, by the "
                     "owner's schema upgrade.\n",
                     table.c_str());
  MUB_print_vyrerr(log, VYR_LOG_INFO, "%d side tables and views of raster and XML columns brought up to date.\n",
                   pass.changed);
  return 0;
}

}  // namespace

// Reads the old release without a null check, so the caller must have tested the pointer.
void db_upgrade_print_header(int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  // A rerun on a current instance upgrades nothing: the log says so, as the console does.
  if (old->release >= VYR_RELEASE_NUMBER) {
    MUB_print_vyrerr(log, VYR_LOG_INFO,
                     "Instance already at the current release %d.%d.%d (%d): checking the %s in place.\n",
                     old->major, old->minor, old->bugfix, old->release, whole_instance ? "instance" : "schema");
    return;
  }
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrading instance to vyr %s\n", "10.3");
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Old Release:    %d.%d.%d (%d)\n", old->major, old->minor, old->bugfix,
                   old->release);
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrade Type:   %s\n", whole_instance ? "instance" : "schema");
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrade Start...\n\n");
}

// Runs in a fixed order: permission, side tables, release check, layer cache, registry scan. Side
// table changes are committed on the way and stay even if a later step returns an error.
int db_instance_upgrade(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  if (!inst || !old) return QO_INVALID_POINTER;
  db_upgrade_print_header(whole_instance, old, log);
  VYRWCHAR user[PG_USER_LEN] = {};
  DB_instance_get_current_user(inst, user);
  // Only a run over the whole instance needs the admin. A schema run is held to the user's own
  // objects by the owner comparisons further on.
  if (whole_instance && !DB_instance_user_is_vyr_admin(inst, user)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "User is not vyr admin and attempting to upgrade entire instance.\n");
    return QO_NO_PERMISSIONS;
  }
  // Comes before the release check, so that a rerun on a current instance still brings its side
  // tables up to date.
  if (int rc = upgrade_side_tables(inst, whole_instance, user, log)) return rc;
  // From this release on the views need no look, so neither the layer cache nor the registry scan
  // is started.
  if (old->release >= PG_RELEASE_CURRENT_VIEWS) {
    MUB_print_vyrerr(log, VYR_LOG_INFO,
                     old->release >= VYR_RELEASE_NUMBER ? "Check Finish: nothing to upgrade.\n" : "Upgrade Finish.\n");
    return 0;
  }
  int64_t layers = 0;
  if (int rc = DB_instance_get_layer_count(inst, &layers)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
    return rc;
  }
  // Rounds down to a multiple of 5 and adds 10, which leaves 6 to 10 spare slots: 0 layers give
  // 10, 12 give 20, 15 give 25.
  const int32_t slots = int32_t(layers / 5 * 5 + 10);
  if (int rc = db_layer_cache_init(inst, slots)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to create layer cache for %d layers (rounded up).\n",
                     rc, slots);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Successfully created layer cache for %d layers (rounded up).\n", slots);
  MUB_print_vyrerr(log, VYR_LOG_INFO, "About to start scan of TABLES_REGISTRY.\n");
  const std::string database = u8s(inst->database);
  int views_left = 0;
  DB_REGINFO r{};
  int rc = DB_registration_scan(inst, 1, &r);
  for (; rc == 0; rc = DB_registration_scan(inst, 0, &r)) {
    const std::string owner = u8s(r.owner), table = u8s(r.table_name);
    MUB_print_vyrerr(log, VYR_LOG_INFO, "Scan found %s.%s (%d):\n", owner.c_str(), table.c_str(), r.registration_id);
    if (!whole_instance && db_compare_names(inst, r.owner, user) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_INFO,
                       "Not upgrading %s.%s.%s (%d), not owner and not performing global upgrade.\n",
                       database.c_str(), owner.c_str(), table.c_str(), r.registration_id);
      continue;
    }
    if (!r.imv_view_name[0]) continue;
    const std::string view = u8s(r.imv_view_name);
    MUB_print_vyrerr(log, VYR_LOG_INFO, "Table %s.%s (%d) has multiversioned view %s.%s\n", owner.c_str(),
                     table.c_str(), r.registration_id, owner.c_str(), view.c_str());
    // An old view is logged and counted but does not stop the scan, so the log names every one of
    // them.
    if (r.object_flags & kRegOldMvView) {
      // This back-end does not build the old layout's views again.
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in upgrading MV-view %s.%s\n", QO_OPERATION_NOT_AVAILABLE,
                       owner.c_str(), view.c_str());
      ++views_left;
    }
  }
  MUB_print_vyrerr(log, VYR_LOG_INFO, "Upgrade Finish.\n");
  // A scan error takes precedence over views left behind; those alone make the result
  // QO_OPERATION_NOT_AVAILABLE.
  if (rc != QO_NO_MORE_ROWS) return rc;
  return views_left ? QO_OPERATION_NOT_AVAILABLE : 0;
}

// Finds the first "owner." in the text regardless of case and returns a pointer into the caller's
// own string, or null. Owner "Gis" in "select * from GIS.roads" gives offset 14.
const VYRWCHAR* db_sql_find_owner_prefix(DB_INSTANCE*, const VYRWCHAR* owner, const VYRWCHAR* sql) {
  if (!owner || !sql) return nullptr;
  std::u16string prefix = db_lower(std::u16string(owner).substr(0, 259)) + u".";
  std::u16string text = db_lower(sql);
  size_t at = text.find(prefix);
  // The offset comes from the lowered copy but is applied to the original, so db_lower must keep
  // the length of the text.
  return at == std::u16string::npos ? nullptr : sql + at;
}

// Takes the first table in the list that resolves to a layer, binds it to the stream and copies
// its names into the stream's record; later tables are not tried.
int db_stream_find_query_layer(DB_STREAM* stream, int32_t count, const VYRWCHAR* const* tables) {
  if (!stream) return QO_INVALID_POINTER;
  // An empty list gives the same code as a list in which no table is a layer.
  if (count <= 0 || !tables) return QO_COLUMN_NOEXIST;
  DB_INSTANCE* inst = stream->common.instance;
  for (int32_t i = 0; i < count; ++i) {
    QO_LAYER* layer = nullptr;
    // A lookup that fails only moves on to the next name; its code is not passed on.
    if (DB_layer_get_info_by_table_name(inst, stream, tables[i], nullptr, stream->rec.user, &layer) != 0 || !layer)
      continue;
    db_stream_set_layer(stream, layer);
    PgStreamRecord& q = stream->rec;
    // Cuts the text to cap - 1 units and copies the terminator with it: with cap 4, "roads" is
    // stored as "roa" and a zero. Needs a non-null source and a cap of at least 1.
    auto copy = [](VYRWCHAR* out, size_t cap, const VYRWCHAR* in) {
      std::u16string s(in);
      s = s.substr(0, cap - 1);
      std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
    };
    copy(q.table, PG_STREAM_TABLE_LEN, layer->table_name);
    copy(q.owner, PG_STREAM_PART_LEN, layer->owner);
    copy(q.database, PG_STREAM_PART_LEN, layer->database_name);
    copy(q.spatial_column_name, PG_STREAM_PART_LEN, layer->spatial_column);
    return 0;
  }
  return QO_COLUMN_NOEXIST;
}

}  // namespace vyr::pg
