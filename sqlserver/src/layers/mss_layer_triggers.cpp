// A binary layer's business table kept in step with its feature and spatial-index
// tables: the two user triggers (made, dropped, switched, made again for every layer by
// an upgrade), the views of a layer defined on a view of a base layer, and grants and
// revokes repeated on the storage tables.
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/layer_views_drop.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Each name is completed with an underscore and the layer id, so layer 12 has sp_col_ins_12 and
// sc_del_casc_12. Creating, dropping and switching build the name the same way; a changed prefix
// would leave triggers already in a database out of reach of the drop.
constexpr const char16_t* kInsertTrigger = u"sp_col_ins";
constexpr const char16_t* kDeleteTrigger = u"sc_del_casc";

bool is_history(const DB_REGINFO& r) { return (r.object_flags & DB_REG_HISTORY) != 0; }

// The registration of the layer's business table through the server; none is no failure.
int layer_registration(DB_INSTANCE* inst, const QO_LAYER& l, DB_REGINFO* reg, bool* found) {
  *found = false;
  // The lookup goes through a hook of the server. With no hook set, the table counts as
  // unregistered, and so as having no history.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return 0;
  const Text name = db_make_layer_user_table_name(l);
  const int rc = h.registration_by_name_hook(h.server_context, name.c_str(), reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  *found = true;
  return 0;
}

// Chooses the type of the trigger variable that holds a shape id. BIGINT needs both a release
// above 103001 and int64types set to 1; without a server configuration the answer is INTEGER.
bool wide_ids(const DB_INSTANCE* inst) {
  return inst->admin_release > 103001 && inst->server_config && inst->server_config->int64types == 1;
}

// Runs a trigger text the builder holds, committed.
int run_text(DB_INSTANCE* inst, SQL_STRING* s) {
  // A builder with no text is taken as a failed allocation.
  if (!s->text) return QO_OUT_OF_MEMORY;
  return db_execute_immediate(inst, s->text, true, 1);
}

// Makes the insert trigger first, then the one for delete and update, each as a statement of its
// own. If the second fails, the first stays. For a history table the insert trigger is left out
// and the second one gets extra conditions.
int create_triggers(DB_INSTANCE* inst, const QO_LAYER& l) {
  DB_REGINFO reg{};
  bool registered = false;
  if (int rc = layer_registration(inst, l, &reg, &registered)) return rc;
  const bool history = registered && is_history(reg);
  const Text id = vyr::common::db_decimal(l.layer_id);
  const Text owner = db_bracket_identifier(vyr::core::wstr(l.owner));
  const Text table = db_bracket_identifier(vyr::core::wstr(l.table_name));
  const Text column = db_bracket_identifier(vyr::core::wstr(l.spatial_column));
  const Text feature = db_layer_storage_sql(l, u'f'), spix = db_layer_storage_sql(l, u's');
  const Text id_type = wide_ids(inst) ? u"BIGINT" : u"INTEGER";
  const char16_t* c = column.c_str();
  const char16_t* t = table.c_str();
  const char16_t* f = feature.c_str();
  const char16_t* sp = spix.c_str();

  // The guard below holds a pointer to this builder, so whichever text it contains is freed on
  // every return.
  SQL_STRING s;
  db_sql_string_init(&s);
  s.pretty = db_sql_string_pretty_default();
  struct Freed {
    SQL_STRING* s;
    ~Freed() { db_sql_string_free(s); }
  } freed{&s};
  int rc = 0;
  if (!history) {
    // The trigger runs when the new row is already in the table, so a row inserted with an unused
    // id matches itself and counts 1. If another row already carries that id the count is 2 and
    // the error is raised. A null shape matches nothing and counts 0.
    rc = db_sql_string_append_list_w(
        &s, {u"CREATE TRIGGER ", kInsertTrigger, u"_", id.c_str(), u" \n", u" on ", owner.c_str(), u".", t,
             u" for insert \n", u" as if @@rowcount = 0 \n", u" return \n", u" if (select count_big(*) from ", t,
             u" , inserted where ", t, u".", c, u" = inserted.", c, u") > 1 \n",
             u" RAISERROR ('Duplicate key in Shape column.',16,-1) \n", u" return"});
    if (rc == 0) rc = run_text(inst, &s);
    if (rc != 0) return rc;
    // SQL Server takes everything after CREATE TRIGGER in a batch as the trigger's body, so the
    // second trigger needs an empty builder and a batch of its own.
    db_sql_string_free(&s);
    db_sql_string_init(&s);
    s.pretty = db_sql_string_pretty_default();
  }
  // Rows of a history table can share a shape id, so a feature row must outlive the deletion of
  // one of them. The deleted rows have already left the table when the trigger runs: with two rows
  // on shape 7, deleting one keeps f.fid 7, and deleting the other removes it.
  auto spare_fid = [&] {
    return history ? db_sql_string_append_list_w(&s, {u" AND f.fid NOT IN (SELECT ", c, u" FROM ", t, u") "}) : 0;
  };
  // The same condition for the spatial-index table, whose id column is sp_fid.
  auto spare_sp_fid = [&] {
    return history ? db_sql_string_append_list_w(&s, {u" AND s.sp_fid NOT IN (SELECT ", c, u" FROM ", t, u") "}) : 0;
  };
  // The trigger saves @@rowcount before SET NOCOUNT ON, because that statement resets it to 0; a
  // statement that touched no row ends there. UPDATE(column) is true when the column stands in the
  // SET list, whether or not its value changes, and false for a DELETE, which therefore falls
  // through to the last part. Setting the shape to NULL removes the storage rows of the old id.
  rc = db_sql_string_append_list_w(
      &s, {u"CREATE TRIGGER ", kDeleteTrigger, u"_", id.c_str(), u" \n", u"on ", owner.c_str(), u".", t,
           u" for delete, update \n ", u"as \n", u"begin \n", u"declare @rowcount int \n",
           u"select @rowcount = @@rowcount \n", u"if @rowcount = 0 \n", u"return \n", u" SET NOCOUNT ON \n",
           u"if update(", c, u")  \n", u"begin \n", u"declare @shape_id ", id_type.c_str(), u" \n",
           u"select @shape_id = ", c, u" from inserted \n", u"if (@shape_id IS NULL) \n", u"begin \n", u"delete ", f,
           u" from deleted d, ", f, u" f where d.", c, u" = f.fid "});
  if (rc == 0) rc = spare_fid();
  if (rc == 0)
    rc = db_sql_string_append_list_w(&s, {u"\n delete ", sp, u" from deleted d, ", sp, u" s where d.", c,
                                          u" = s.sp_fid "});
  if (rc == 0) rc = spare_sp_fid();
  if (rc == 0) rc = db_sql_string_append(&s, "\n end ");
  // A shape id may be cleared or filled in but not exchanged. Old 7 and new NULL took the branch
  // above; old 7 and new 9 raises the error and rolls back; old NULL and new 9 passes, because
  // null ids are left out of the count.
  if (rc == 0)
    rc = db_sql_string_append_list_w(
        &s, {u" \n ", u"else if (select count_big(*) from deleted where ", c, u" is not null and ", c,
             u" != @shape_id) > 0\n", u"begin \n", u"  RAISERROR ('Cannot update spatial column value.',16,-1) \n",
             u"  ROLLBACK\n", u"end\n"});
  // Rows in inserted mean an update that left the spatial column alone, and its shapes must stay.
  // Only a real DELETE gets past this test to the two deletes that follow.
  if (rc == 0)
    rc = db_sql_string_append_list_w(&s, {u"return \n", u"end      \n", u"if (select count_big(*) from inserted) > 0  \n",
                                          u"return \n", u"delete ", f, u" from deleted d, ", f, u" f  where d.", c,
                                          u" = f.fid "});
  if (rc == 0) rc = spare_fid();
  if (rc == 0)
    rc = db_sql_string_append_list_w(&s, {u"\n delete ", sp, u" from deleted d, ", sp, u" s  where d.", c,
                                          u" = s.sp_fid "});
  if (rc == 0) rc = spare_sp_fid();
  if (rc == 0) rc = db_sql_string_append(&s, " end ");
  if (rc != 0) return rc;
  return run_text(inst, &s);
}

// Finds the layer by id and drops both triggers. A layer or table that no longer exists, and a
// native layer, which has no such triggers, count as success, so the call can be repeated.
int drop_triggers(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* l = nullptr;
  int rc = DB_layer_get_info(inst, nullptr, layer_id, &l);
  if (rc == QO_TABLE_NOEXIST || rc == QO_LAYER_NOEXIST || (rc == 0 && !l)) return 0;
  if (rc != 0) return rc;
  if (db_layer_is_native(*l)) return 0;
  const Text owner = db_bracket_identifier(vyr::core::wstr(l->owner));
  for (const char16_t* prefix : {kDeleteTrigger, kInsertTrigger}) {
    rc = db_execute_immediate(inst, u"DROP TRIGGER " + owner + u"." + prefix + u"_" + vyr::common::db_decimal(layer_id),
                              false, 1);
    // A trigger that is not there is passed over. This is the normal case for the insert trigger
    // of a history table, which was not made.
    if (rc == 0 || rc == QO_TABLE_NOEXIST) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_drop_user_trigger Execute Error (%d).\n", rc);
    // The DBMS code is kept in the instance's error record, since the caller gets just the general
    // I/O error.
    inst->common.xerr.dbms_code = rc;
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// Switches one trigger with a statement such as ALTER TABLE ... DISABLE TRIGGER sc_del_casc_12.
// The storage of the layer is not looked at here, so a caller that may hold a native layer has to
// test that first, as switch_triggers does.
int switch_trigger(DB_INSTANCE* inst, const char16_t* prefix, int32_t layer_id, bool enable) {
  QO_LAYER* l = nullptr;
  int rc = db_layer_cached(inst, layer_id, &l);
  if (rc != 0) return rc;
  rc = db_execute_immediate(inst,
                            u"ALTER TABLE " + db_layer_business_sql(*l) + (enable ? u" ENABLE" : u" DISABLE") +
                                u" TRIGGER " + prefix + u"_" + vyr::common::db_decimal(layer_id),
                            true, 1);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     enable ? "db_enable_user_trigger Execute Error (%d).\n" : "db_disable_user_trigger Execute Error (%d).\n",
                     rc);
  return rc;
}

int switch_triggers(DB_INSTANCE* inst, int32_t layer_id, bool enable) {
  QO_LAYER* l = nullptr;
  int rc = db_layer_cached(inst, layer_id, &l);
  if (rc != 0) return rc;
  if (db_layer_is_native(*l)) return 0;
  DB_REGINFO reg{};
  bool registered = false;
  if ((rc = layer_registration(inst, *l, &reg, &registered)) != 0) return rc;
  // A history table has no insert trigger, and naming it in ALTER TABLE would fail. When this
  // first switch fails the delete trigger is left as it was.
  if (!(registered && is_history(reg)) && (rc = switch_trigger(inst, kInsertTrigger, layer_id, enable)) != 0) return rc;
  return switch_trigger(inst, kDeleteTrigger, layer_id, enable);
}

// The current database again after a walk that moved.
struct DatabaseKept {
  DB_INSTANCE* inst;
  VYRWCHAR name[QO_LAYER_NAME_LEN + 1] = {};
  // If the current database cannot be read the name stays empty, and the destructor then leaves
  // the connection where it is.
  explicit DatabaseKept(DB_INSTANCE* i) : inst(i) { DB_database_get_current(inst, name); }
  bool moved() {
    VYRWCHAR now[QO_LAYER_NAME_LEN + 1] = {};
    DB_database_get_current(inst, now);
    return db_compare_names(inst, now, name) != 0;
  }
  ~DatabaseKept() {
    // The database is changed back only if the walk ended somewhere else, which saves a statement
    // when the layers were all in the starting database.
    if (name[0] && moved()) DB_database_use(inst, name);
  }
};

// Walks the table registrations and makes the triggers of each qualifying layer again, moving to
// the layer's database as needed. A failure to move, to find a layer or to create its triggers
// stops the walk and is returned; a failed drop is just logged. The starting database comes back
// on every return because its guard is declared first.
int upgrade_triggers(DB_INSTANCE* inst) {
  DatabaseKept kept(inst);
  if (int rc = DB_check_special_privileges(inst, 1)) return rc;
  int rc = 0;
  VyrErrlog* log = inst->common.log;
  // The scan takes 1 for its first call and 0 for the following ones; -1 after the loop closes it.
  // Skipped rows use continue, so they also go on with 0.
  for (int32_t start = 1;; start = 0) {
    DB_REGINFO reg{};
    rc = DB_registration_scan(inst, start, &reg);
    if (rc == QO_NO_MORE_ROWS) {
      rc = 0;
      break;
    }
    if (rc != 0) break;
    // Multiversioned tables and views are passed over, as are registrations that are not layers.
    if ((reg.object_flags & (DB_REG_MULTIVERSION | DB_REG_VIEW)) || !(reg.object_flags & DB_REG_LAYER)) continue;
    VYRWCHAR now[QO_LAYER_NAME_LEN + 1] = {};
    DB_database_get_current(inst, now);
    // A registration without a database name is looked up in whichever database the walk is in at
    // that moment.
    if (reg.database_name[0] && db_compare_names(inst, now, reg.database_name) != 0 &&
        (rc = DB_database_use(inst, reg.database_name)) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "FAILED to switch to database %U during trigger upgrade of layers.           Check "
                       "vyr_table_registry for invalid databases.\n",
                       reg.database_name);
      break;
    }
    QO_LAYER* layer = nullptr;
    rc = DB_layer_get_info_by_table_name(inst, nullptr, reg.table_name, nullptr, reg.owner, &layer);
    // Success without a record becomes an error code here, so that both cases share the log line
    // and the stop below.
    if (rc == 0 && !layer) rc = QO_LAYER_NOEXIST;
    if (rc != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "FAILED to get layer info for %U.%U.%U during trigger upgrade of layers.        Check "
                       "vyr_layers for invalid layer.\n",
                       reg.database_name, reg.owner, reg.table_name);
      break;
    }
    const QO_LAYER copy = *layer;  // the cache may move while the triggers are made
    // Not fatal: if the old trigger was absent the create still works, and if it is still in place
    // the create fails on the name and ends the walk with its own message.
    if (drop_triggers(inst, copy.layer_id) != 0)
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Warning: failed to drop trigger for %U.%U.%U during trigger          upgrade of layers.\n",
                       reg.database_name, reg.owner, reg.table_name);
    // For a native layer this returns 0 without making anything, so such layers pass through the
    // walk unchanged.
    if ((rc = DB_layer_create_user_trigger(inst, &copy)) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "FAILED to create trigger for %U.%U.%U during trigger upgrade        of layers. (%d)\n",
                       reg.database_name, reg.owner, reg.table_name, rc);
      break;
    }
  }
  // The scan ends here whatever stopped it.
  DB_registration_scan(inst, -1, nullptr);
  return rc;
}

// The grants of the caller's view copied onto one made view; a failure drops the views made.
int make_views(DB_INSTANCE* inst, const std::vector<std::pair<Text, Text>>& views, const VYRWCHAR* grant_source) {
  std::vector<Text> made;
  auto undo = [&] {
    // The drops can overwrite the error record, so the one that describes the original failure is
    // put aside and restored.
    const DB_XERR kept = inst->common.xerr;
    for (const Text& v : made) DB_view_drop(inst, v.c_str());
    inst->common.xerr = kept;
  };
  for (const auto& [view, source] : views) {
    // The view's name is the engine's own (f<n>, s<n>, VYR_GEOMETRY<n>).
    const int rc = db_execute_immediate(inst, u"CREATE VIEW " + view + u" AS SELECT * FROM " + source, true, 1);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_layer_view(%U) Error(%d).\n", view.c_str(),
                       inst->common.xerr.dbms_code);
      undo();
      return rc;
    }
    // A view is noted after its creation succeeded. The undo therefore cannot drop a view of the
    // same name that was there before this call.
    made.push_back(view);
  }
  // A null or empty source means there are no grants to copy. Otherwise the views made go into one
  // call, and if it fails they are all dropped again.
  if (grant_source && grant_source[0]) {
    if (int rc = db_table_copy_grants(inst, inst->current_user, grant_source, made, true, 0)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_create_layer_views, Error (%d), unable to duplicate %U's grants\n", rc, grant_source);
      undo();
      return rc;
    }
  }
  return 0;
}

// True for a native layer whose CAD data is kept in a separate VYR_GEOMETRY table instead of
// inline. Grants, view creation and view names all ask this one test, so that they agree on which
// tables a layer has.
bool cad_side_table(const QO_LAYER& l, const DB_INSTANCE* inst) {
  return db_layer_is_native(l) && (l.eflags & kLayerCad) && !inst->inline_cad;
}

// The storage tables a grant on the business table is repeated on.
std::vector<Text> storage_tables(const DB_INSTANCE* inst, const QO_LAYER& l) {
  // A binary layer has two storage tables, a native layer with a CAD side table has one.
  if (db_layer_is_binary(l)) return {db_layer_storage_sql(l, u'f'), db_layer_storage_sql(l, u's')};
  if (cad_side_table(l, inst))
    return {db_layer_sql_name(vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner),
                              u"VYR_GEOMETRY" + vyr::common::db_decimal(l.layer_id))};
  // Any other layer keeps its shapes in the business table, and the grant there is enough.
  return {};
}

// Both grant and revoke call this before their first statement, so a call made from the wrong
// database changes nothing.
int check_layer_database(DB_INSTANCE* inst, const QO_LAYER& l) {
  VYRWCHAR now[QO_LAYER_NAME_LEN + 1] = {};
  DB_database_get_current(inst, now);
  return db_compare_names(inst, now, l.database_name) == 0 ? 0 : QO_INVALID_DATABASE;
}

constexpr int32_t kWrite = kPrivUpdate | kPrivInsert | kPrivDelete;

int grant_access(DB_INSTANCE* inst, const QO_LAYER& l, int32_t mask, bool option, const VYRWCHAR* grantee) {
  if (int rc = check_layer_database(inst, l)) return rc;
  // A right to write brings the right to read, on the business table as well as on the storage
  // tables.
  if (mask & kWrite) mask |= kPrivSelect;
  const Text business = db_layer_business_sql(l);
  if (int rc = db_table_grant(inst, business.c_str(), mask, option, grantee)) return rc;
  // This widening must come after the grant on the business table, or the grantee would receive
  // INSERT and DELETE there too. Granting UPDATE alone gives UPDATE and SELECT on the business
  // table, and all four privileges on the storage tables.
  if (mask & kPrivUpdate) mask |= kPrivInsert | kPrivDelete;
  for (const Text& t : storage_tables(inst, l))
    if (int rc = db_table_grant(inst, t.c_str(), mask, option, grantee)) return rc;
  return 0;
}

int revoke_access(DB_INSTANCE* inst, const QO_LAYER& l, int32_t mask, const VYRWCHAR* grantee) {
  if (int rc = check_layer_database(inst, l)) return rc;
  const Text business = db_layer_business_sql(l);
  int32_t held = 0;
  const Text plain = db_make_layer_user_table_name(l);
  // The privileges held are read before anything is revoked, because what the grantee keeps is
  // worked out from them.
  if (int rc = db_table_get_grantee_privileges(inst, grantee, plain.c_str(), &held, true)) return rc;
  if (mask == 0) return 0;
  const int32_t kept = held & ~mask;
  // SELECT stays while any write privilege stays. A grantee with SELECT and INSERT who is to lose
  // SELECT keeps both, the mask becomes 0, and the caller is told that there was nothing to
  // revoke.
  if (kept & kWrite) mask &= ~kPrivSelect;
  if (mask == 0) return QO_NOTHING_TO_REVOKE;
  if (int rc = db_table_revoke(inst, business.c_str(), mask, grantee)) return rc;
  int32_t storage = mask;
  // UPDATE brought INSERT and DELETE onto the storage tables; they go with it unless the
  // grantee holds them on the business table. A grantee keeping UPDATE keeps them.
  if (mask & kPrivUpdate) storage |= (kPrivInsert | kPrivDelete) & ~kept;
  // For example, a grantee with UPDATE and INSERT who loses INSERT loses it on the business table,
  // while the storage mask falls to 0 and the storage tables are left alone. One who loses UPDATE
  // but keeps INSERT loses UPDATE and DELETE on the storage tables.
  if (kept & kPrivUpdate) storage &= ~(kPrivInsert | kPrivDelete);
  if (storage == 0) return 0;
  for (const Text& t : storage_tables(inst, l))
    if (int rc = db_table_revoke(inst, t.c_str(), storage, grantee)) return rc;
  return 0;
}

// The views a layer's creation made: the CAD side table's, or the feature and grid
// tables', under the layer's owner.
int layer_views(DB_INSTANCE* inst, const QO_LAYER& l, std::vector<Text>* names) {
  const Text id = vyr::common::db_decimal(l.layer_id);
  const Text owner = vyr::core::wstr(l.owner);
  std::vector<Text> views;
  if (cad_side_table(l, inst))
    views = {u"VYR_GEOMETRY" + id};
  else
    views = {u"f" + id, u"s" + id};
  // The names are returned with the owner in brackets, as [owner].[f12], so the drop does not
  // depend on the default schema of the connected user.
  for (const Text& v : views) names->push_back(db_bracket_identifier(owner) + u"." + db_bracket_identifier(v));
  return 0;
}

// Gives the shared drop routine its SQL Server parts: how to find the layer, how to name its views
// and how to drop one view.
constexpr vyr::common::LayerViewsDropPolicy kViewsDrop{db_layer_cached, layer_views, DB_view_drop, nullptr};

}  // namespace

int db_disable_user_trigger(DB_INSTANCE* inst, const char16_t* prefix, int32_t layer_id) {
  return switch_trigger(inst, prefix, layer_id, false);
}
int db_enable_user_trigger(DB_INSTANCE* inst, const char16_t* prefix, int32_t layer_id) {
  return switch_trigger(inst, prefix, layer_id, true);
}
int db_layer_disable_user_triggers(DB_INSTANCE* inst, int32_t layer_id) { return switch_triggers(inst, layer_id, false); }
int db_layer_enable_user_triggers(DB_INSTANCE* inst, int32_t layer_id) { return switch_triggers(inst, layer_id, true); }

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Just the id is read from the caller's record; owner, table and column come from the cached
// layer. Native layers need no triggers and succeed, and storage that is neither native nor binary
// is refused.
int DB_layer_create_user_trigger(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  // Exceptions end here, as in the other functions with C linkage, and become an error code.
  try {
    QO_LAYER* l = nullptr;
    if (int rc = db_layer_cached(inst, layer->layer_id, &l)) return rc;
    if (db_layer_is_native(*l)) return 0;
    if (!db_layer_is_binary(*l)) return QO_UNSUPPORTED_STORAGE;
    // A copy, because looking up the registration may move the cache that the pointer leads into.
    const QO_LAYER copy = *l;
    return create_triggers(inst, copy);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_drop_user_trigger(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return drop_triggers(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_upgrade_user_triggers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return upgrade_triggers(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_create_views(DB_INSTANCE* inst, int32_t view_layer_id, const VYRWCHAR* grant_source, int32_t,
                          int32_t base_layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* base = nullptr;
    if (int rc = db_layer_cached(inst, base_layer_id, &base)) return rc;
    // The views carry the id of the view layer and read the tables of the base layer: for view
    // layer 20 on base layer 7, view f20 selects from the feature table of layer 7.
    const Text id = vyr::common::db_decimal(view_layer_id);
    if (db_layer_is_binary(*base))
      return make_views(inst, {{u"f" + id, db_layer_storage_sql(*base, u'f')}, {u"s" + id, db_layer_storage_sql(*base, u's')}},
                        grant_source);
    if (cad_side_table(*base, inst))
      return make_views(inst,
                        {{u"VYR_GEOMETRY" + id,
                          db_layer_sql_name(vyr::core::wstr(base->database_name), vyr::core::wstr(base->owner),
                                            u"VYR_GEOMETRY" + vyr::common::db_decimal(base_layer_id))}},
                        grant_source);
    // A native base layer without a side table has no storage tables, so there is no view to make.
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_drop_views(DB_INSTANCE* inst, int32_t layer_id) {
  return vyr::common::db_layer_drop_views(inst, layer_id, kViewsDrop);
}

int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                          const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    return grant_access(inst, *layer, mask, grant_option != 0, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_revoke_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, const VYRWCHAR* grantee) {
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  try {
    return revoke_access(inst, *layer, mask, grantee);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
