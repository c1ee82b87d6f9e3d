/*
 * Creates, drops, enables and disables the row trigger that keeps a binary layer's feature and
 * grid tables in step with its business table. Functions that get just a layer id find the owner
 * through the layer cache, and names are checked before they go into the SQL. Creation takes its
 * text from db_cascade_trigger_text; the other statements meet in run_trigger_ddl, which lets a
 * missing trigger pass.
 */
#include "layers/ora_layer_trigger.h"

#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// A trigger statement, silently as DDL; ORA-4080 (no such trigger) is no failure.
int run_trigger_ddl(DB_INSTANCE* inst, const Text& sql, const char* who) {
  const int ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  // A missing trigger counts as done, so a drop can be repeated, and a history table's layer,
  // which gets no trigger, can go through the same calls.
  if (ora == 0 || ora == 4080) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute Error (%d).\n", who, ora);
  inst->common.xerr.code = QO_DB_IO_ERROR;
  inst->common.xerr.dbms_code = ora;
  return QO_DB_IO_ERROR;
}

// Owner GIS and layer 12 give GIS.SPCOL_DEL_CASCADE_12 with the cascade stem.
// db_cascade_trigger_text spells that stem out itself, so the two must stay alike; otherwise a
// drop would miss the trigger and still return 0.
Text trigger_name(std::u16string_view owner, std::u16string_view stem, int32_t layer_id) {
  return Text(owner) + u"." + Text(stem) + u"_" + vyr::common::db_decimal(layer_id);
}

int layer_owner(DB_INSTANCE* inst, int32_t layer_id, Text* owner) {
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  *owner = layer->owner;
  return 0;
}

}  // namespace

Text db_cascade_trigger_text(const QO_LAYER& layer, std::u16string_view f, std::u16string_view s) {
  const Text column(layer.spatial_column), owner(layer.owner), table(layer.table_name);
  const Text o = u":old." + column, w = u":new." + column;
  // Used by both the delete and the set-to-NULL branch. An old value of NULL matches nothing in
  // SQL, so deleting a row without a shape removes no feature or cells.
  const Text d = u"DELETE FROM " + Text(f) + u" WHERE " + Text(f) + u".fid = " + o + u";\n    DELETE FROM " + Text(s) +
                 u" WHERE " + Text(s) + u".sp_fid = " + o + u"\n;";
  // The remark inside the DECLARE part runs to the end of its line, so the line break after it
  // must stay, or the exception's declaration would become part of the remark.
  Text t = u"CREATE OR REPLACE TRIGGER " + owner + u".SPCOL_DEL_CASCADE_" + vyr::common::db_decimal(layer.layer_id) +
           u"\n           AFTER DELETE OR UPDATE OF " + column + u" ON " + owner + u"." + table +
           u"\n           FOR EACH ROW\n           \n           DECLARE\n             -- Wendal 9.2 --\n"
           u"             inv_spatial_col1 EXCEPTION;\n           BEGIN\n           IF DELETING THEN\n           " +
           d + u"\n           END IF;";
  t += u"\n          IF UPDATING AND (" + w + u" IS NULL AND " + o + u" IS NOT NULL) THEN\n          " + d +
       u"\n          END IF;\n";
  // A change from 5 to 7 raises the exception and fails the statement with ORA-20013. From 5 to 5
  // nothing happens, and NULL to 5 passes as a first shape. From 5 to NULL this comparison is
  // itself NULL, so that case belongs to the branch above.
  t += u"\n           IF UPDATING AND (" + w + u" != " + o + u" AND " + o +
       u" IS NOT NULL) THEN\n             RAISE inv_spatial_col1;\n           END IF;\n";
  t += u"\n          EXCEPTION\n            WHEN inv_spatial_col1 THEN\n            raise_application_error (-20013,"
       u"'Invalid VYR spatial column UPDATE. Cannot update spatial column value '||TO_CHAR(" +
       w + u")||' to non-NULL value.');END;";
  return t;
}

int db_drop_user_trigger(DB_INSTANCE* inst, std::u16string_view owner, int32_t layer_id) {
  const Text name = trigger_name(owner, kCascadeTriggerStem, layer_id);
  if (int rc = db_ddl_name_check(name)) return rc;
  return run_trigger_ddl(inst, u"DROP TRIGGER " + name, "DB_layer_drop_user_trigger");
}

int db_alter_user_trigger(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view stem, int32_t layer_id,
                          bool enable) {
  const Text name = trigger_name(owner, stem, layer_id);
  if (int rc = db_ddl_name_check(name)) return rc;
  return run_trigger_ddl(inst, u"ALTER TRIGGER " + name + (enable ? u" ENABLE" : u" DISABLE"),
                         enable ? "db_enable_user_trigger" : "db_disable_user_trigger");
}

// Truncation calls this before it sets the spatial column to NULL; the shape tables are empty by
// then, and the trigger would run two useless deletes for each row.
int db_disable_user_trigger(DB_INSTANCE* inst, const VYRWCHAR* stem, int32_t layer_id) {
  if (!inst || !stem) return QO_INVALID_POINTER;
  Text owner;
  if (int rc = layer_owner(inst, layer_id, &owner)) return rc;
  return db_alter_user_trigger(inst, owner, stem, layer_id, false);
}

int db_enable_user_trigger(DB_INSTANCE* inst, const VYRWCHAR* stem, int32_t layer_id) {
  if (!inst || !stem) return QO_INVALID_POINTER;
  Text owner;
  if (int rc = layer_owner(inst, layer_id, &owner)) return rc;
  return db_alter_user_trigger(inst, owner, stem, layer_id, true);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_create_user_trigger(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    // A history table's rows are never deleted by the engine's edits: no trigger.
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    // A failed lookup does not stop the creation; the trigger is skipped just for a registration
    // that is found and marked as history.
    if (hooks.registration_by_name_hook) {
      DB_REGINFO reg{};
      const Text table = db_layer_make_table_name(*layer);
      if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) == 0 &&
          (reg.object_flags & DB_REG_HISTORY))
        return 0;
    }
    // The trigger is created in the layer owner's schema. Plain table names resolve there when the
    // owner is the connected user; otherwise the owner is put in front.
    const bool other_owner = inst->current_user != Text(layer->owner);
    const Text f = db_make_feature_table_name_for_layer(layer, other_owner);
    const Text s = other_owner ? Text(layer->owner) + u".S" + vyr::common::db_decimal(layer->layer_id)
                               : u"S" + vyr::common::db_decimal(layer->layer_id);
    for (const Text& name : {f, s, db_layer_make_table_name(*layer), Text(layer->spatial_column)})
      if (int rc = db_ddl_name_check(name)) return rc;
    const Text sql = db_cascade_trigger_text(*layer, f, s);
    return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_drop_user_trigger(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    Text owner;
    // The layer must still be known to the cache lookup at this point. A caller that already holds
    // the owner can use db_drop_user_trigger, which needs no layer record.
    if (int rc = layer_owner(inst, layer_id, &owner)) return rc;
    return db_drop_user_trigger(inst, owner, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
