/*
 * Builds, drops and proves the Oracle objects that hang on a layer's storage tables: the indexes
 * of F<n> and S<n> and the key pair between F<n> and the business table. Every routine composes
 * its statement as text from checked names, runs it at once and sorts the outcome by Oracle error
 * number, so that an object already there or already gone need not be a failure. Other failures
 * are logged and mostly end in a rollback that keeps the error record held by the instance. The
 * extern "C" entries at the end find the cached layer, and for creations its storage keyword,
 * before calling the same routines. The key routines rely on order: exceptions table, primary key,
 * foreign key, then disabling and removal of the key's index.
 */
#include "layers/ora_layer_indexes.h"

#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// An exact, case-sensitive comparison: a user name differing only in case counts as another owner
// and gets qualified names.
bool other_owner(const DB_INSTANCE* inst, const QO_LAYER& layer) { return inst->current_user != Text(layer.owner); }

// Used where the caller expects certain failures: the returned value is compared with Oracle
// numbers such as 955, 1418, 2260, 2275 and 2441.
int index_silent(DB_INSTANCE* inst, const Text& sql, int32_t kind = kExecEndsTransaction) {
  return db_execute_immediate(inst, sql.c_str(), 0, kind);
}
// Used where any failure is a real one: callers test the result only for zero and otherwise pass
// it to the log.
int index_reporting(DB_INSTANCE* inst, const Text& sql) {
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

// A failure naming its object: the name appended to the extended error, the open
// transaction rolled back (its own error kept).
int named_failure(DB_INSTANCE* inst, const Text& name, int rc) {
  db_instance_xerr_append_name(inst, name.c_str());
  // A copy by value, since the rollback works on the same instance and may write its own outcome
  // into the record.
  const DB_XERR kept = inst->common.xerr;
  db_rollback_work(inst);
  inst->common.xerr = kept;
  return rc;
}

// A null record and an absent parameter both give empty text, so the statement simply ends without
// a storage clause and Oracle's defaults apply.
Text param_text(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v ? Text(v) : Text();
}

// The drops of one table's indexes in order; ORA-1418 is an index already gone.
int drop_indexes(DB_INSTANCE* inst, const Text* names, int count, const char* who) {
  for (int i = 0; i < count; ++i) {
    // Checked just before it is joined into the statement. A bad name ends the loop without a
    // rollback, and indexes dropped in earlier rounds stay dropped, because Oracle commits each
    // DDL statement.
    if (int rc = db_ddl_name_check(names[i])) return rc;
    const int ora = index_silent(inst, u"DROP INDEX " + names[i]);
    if (ora == 0 || ora == 1418) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s ExImmed Error (%d)\n", who, ora);
    const DB_XERR kept = inst->common.xerr;
    db_rollback_work(inst);
    inst->common.xerr = kept;
    return QO_FAILURE;
  }
  return 0;
}

// Always qualified, even for the connected user's own layer, so the violations land in the layer
// owner's table.
Text exceptions_table(const QO_LAYER& layer) { return Text(layer.owner) + u".VYR_EXCEPTIONS"; }

// The key's index takes the same storage parameter as the F<n>_UK1 index, which later replaces it
// on the FID column.
Text using_index(const DB_DBTUNE_KEYWORD* k) {
  const Text fid = param_text(k, kF_INDEX_FID);
  return fid.empty() ? Text() : u" USING INDEX " + fid;
}

// For layer 12 of the connected user GIS, without a keyword, this gives ALTER TABLE F12 ADD
// CONSTRAINT F12_PK PRIMARY KEY (FID) EXCEPTIONS INTO GIS.VYR_EXCEPTIONS. The constraint name is
// never qualified: a constraint belongs to the schema of its table. The exceptions table must
// exist before the statement runs.
Text add_primary_text(const DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  return u"ALTER TABLE " + db_layer_feature_table(inst, layer) + u" ADD CONSTRAINT F" +
         vyr::common::db_decimal(layer.layer_id) + u"_PK PRIMARY KEY (FID) " + using_index(k) + u" EXCEPTIONS INTO " +
         exceptions_table(layer);
}

// Every name the key statements write.
int key_names_check(const DB_INSTANCE* inst, const QO_LAYER& layer) {
  // The business table is checked in the form db_layer_make_table_name gives it, although the
  // foreign key statements write the bare name when the user owns the layer.
  for (const Text& n : {db_layer_feature_table(inst, layer), exceptions_table(layer), Text(layer.spatial_column),
                        db_layer_make_table_name(layer)})
    if (int rc = db_ddl_name_check(n)) return rc;
  return 0;
}

}  // namespace

Text db_layer_feature_table(const DB_INSTANCE* inst, const QO_LAYER& layer) {
  return db_make_feature_table_name_for_layer(&layer, other_owner(inst, layer));
}

// Layer 12 gives S12 for its owner and GIS.S12 for another user when GIS owns it. Index names are
// made by adding a suffix to this text, so they carry the same qualifier and stay in the owner's
// schema.
Text db_layer_spix_table(const DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text s = u"S" + vyr::common::db_decimal(layer.layer_id);
  return other_owner(inst, layer) ? Text(layer.owner) + u"." + s : s;
}

void db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, Text* out) {
  if (!inst || !out) return;
  QO_LAYER* layer = nullptr;
  int32_t kind = 0;
  if (DB_layer_get_info(inst, stream, layer_id, &layer) != 0 || !layer) {
    *out = u"S" + vyr::common::db_decimal(layer_id);
    return;
  }
  // A failed lookup is not reported: kind 0 has no storage bit set, so the name ends up empty.
  if (db_layer_get_storage_type(inst, stream, layer_id, &kind) != 0) kind = 0;
  // A bit test, because several kinds count as binary; the other storages are compared for
  // equality.
  if (kind & kStorageBinaryKinds) {
    *out = Text(layer->owner) + u".S" + vyr::common::db_decimal(layer_id);
  } else if (kind == kStorageStGeometry) {
    Text name;
    if (db_stgeom_get_spix_table_name(inst, layer->owner, layer->table_name, &name) != 0) name.clear();
    *out = name;
  } else if (kind == kStorageSdoGeometry) {
    // The lookup works on a copy of the caller's text, so whatever it writes before failing never
    // reaches the caller.
    Text name = *out;
    const int32_t rc = db_get_sdo_index_table_name(inst, layer->owner, layer->table_name, layer->spatial_column, &name);
    if (rc != 0) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "ERROR getting spatial index table.\nError: %d\nDBMS error code: %d\n%U\n%U\n", rc,
                       x.dbms_code, x.message, x.text);
      return;
    }
    *out = name;
  } else {
    out->clear();
  }
}

int db_layer_drop_feat_indices(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text f = db_layer_feature_table(inst, layer);
  // All three are tried even for a layer with points, which is given only _UK1 on creation; the
  // two missing ones answer 1418 and are passed over.
  const Text names[] = {f + u"_UK1", f + u"_AREA_IX2", f + u"_LEN_IX3"};
  return drop_indexes(inst, names, 3, "DB_layer_disable_feat_indices");
}

int db_layer_drop_spix_indices(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text s = db_layer_spix_table(inst, layer);
  // Unquoted names are folded to upper case by Oracle, so S12_ix1 here is the index reported as
  // S12_IX1 when its creation fails.
  const Text names[] = {s + u"_ix1", s + u"_ix2"};
  return drop_indexes(inst, names, 2, "DB_layer_disable_spix_indices");
}

// Expects the FID column to be free of other indexes: Oracle refuses a second index on the same
// column list, so F<n>_PK must be gone before F<n>_UK1 is created.
int db_layer_create_feat_indices(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  const Text f = db_layer_feature_table(inst, layer);
  if (int rc = db_ddl_name_check(f)) return rc;
  const struct {
    Text name, sql;
  } steps[] = {
      {f + u"_UK1", u"CREATE UNIQUE INDEX " + f + u"_UK1 ON " + f + u" (FID) " + param_text(k, kF_INDEX_FID)},
      {f + u"_AREA_IX2", u"CREATE INDEX " + f + u"_AREA_IX2 ON " + f + u" (AREA) " + param_text(k, kF_INDEX_AREA)},
      {f + u"_LEN_IX3", u"CREATE INDEX " + f + u"_LEN_IX3 ON " + f + u" (LEN) " + param_text(k, kF_INDEX_LEN)},
  };
  // A layer with points has only the id index.
  const int count = (layer.eflags & kLayerAcceptsPoints) ? 1 : 3;
  // The first failure ends the loop. The rollback in named_failure cannot undo indexes made in
  // earlier rounds, since DDL commits itself; a caller that wants to repeat the run has to drop
  // them first.
  for (int i = 0; i < count; ++i) {
    const int rc = index_reporting(inst, steps[i].sql);
    if (rc == 0) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_enable_feat_indices ExImmed Error (%d)\nSQL stmt <%U>\n",
                     rc, steps[i].sql.c_str());
    return named_failure(inst, steps[i].name, QO_DB_IO_ERROR);
  }
  return 0;
}

// The first index leads with the grid cell (gx, gy) and also carries the envelope and the feature
// id, so a search by cell can read them from the index alone. The second leads with sp_fid, to
// find the grid rows of one feature. Being unique, the first also refuses two identical rows for
// the same feature and cell.
int db_layer_create_spix_indices(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  const Text s = db_layer_spix_table(inst, layer);
  if (int rc = db_ddl_name_check(s)) return rc;
  const struct {
    Text name, sql;
    // Each format must take the table name, the error code and the statement in that order,
    // because the loop passes the same three arguments to both.
    const char* message;
  } steps[] = {
      {s + u"_IX1",
       u"CREATE UNIQUE INDEX " + s + u"_ix1 on " + s + u" (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) " +
           param_text(k, kS_INDEX_ALL),
       "DB_layer_enable_spix_indices ExImmed Error creating %U_ix1(%d)\nSQL stmt <%U>\n"},
      {s + u"_IX2", u"CREATE INDEX " + s + u"_ix2 on " + s + u" (sp_fid) " + param_text(k, kS_INDEX_SP_FID),
       "DB_layer_enable_spix_indices ExImmed Error creating %U_IX2(%d)\nSQL stmt <%U>\n"},
  };
  for (const auto& step : steps) {
    const int rc = index_reporting(inst, step.sql);
    if (rc == 0) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, step.message, s.c_str(), rc, step.sql.c_str());
    return named_failure(inst, step.name, QO_DB_IO_ERROR);
  }
  return 0;
}

// Has to run before any statement with EXCEPTIONS INTO for this owner. Emptying an existing table
// matters as much as making it: rows left from an earlier run would look like violations of the
// present one.
int S_create_Exceptions_table(DB_INSTANCE* inst, const Text& owner) {
  const Text table = owner + u".VYR_EXCEPTIONS";
  if (int rc = db_ddl_name_check(table)) return rc;
  const int ora = index_silent(inst,
                               u"CREATE TABLE " + table +
                                   u" (row_id rowid, owner NVARCHAR2(30),                         table_name "
                                   u"NVARCHAR2(30), constraint_temp NVARCHAR2(30))                         STORAGE "
                                   u"(initial 10K next 10K minextents 2 maxextents 249)",
                               kExecCommit);
  if (ora == 0) return 0;
  // 955 says that the name is already used by an object in that schema.
  if (ora == 955) {
    // There already: emptied, the owner's own table and not whichever one the session
    // would find first.
    return index_silent(inst, u"DELETE FROM " + table, kExecDefault) == 0 ? 0 : QO_DB_IO_ERROR;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_Exceptions_table Error(%d).\n", ora);
  return QO_DB_IO_ERROR;
}

// May be repeated on a layer proved before: the key is then found disabled, ADD answers 2260 or
// 2275, and the enabling routine takes over. The exceptions table is created or emptied first
// because the ALTER names it.
int S_add_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  if (int rc = key_names_check(inst, layer)) return rc;
  if (int rc = S_create_Exceptions_table(inst, layer.owner)) return rc;
  const Text sql = add_primary_text(inst, layer, k);
  const int ora = index_silent(inst, sql);
  if (ora == 0) return 0;
  // 2260: a primary key is there; 2275: the constraint is. Either is enabled again.
  if (ora == 2260 || ora == 2275) return S_enable_primary_constraint(inst, layer, k);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_add_primary_constraint() ExImmed Error (%d)\nSQL stmt <%U>\n",
                   ora, sql.c_str());
  return named_failure(inst, db_layer_feature_table(inst, layer) + u"_PK", QO_DB_IO_ERROR);
}

// Tries the existing key first and only then drops it and adds it again. Only the second statement
// has EXCEPTIONS INTO, so duplicate feature ids are recorded by the second attempt. This routine
// does not create the exceptions table itself; S_add_primary_constraint has done so before calling
// it.
int S_enable_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  if (int rc = key_names_check(inst, layer)) return rc;
  const Text id = vyr::common::db_decimal(layer.layer_id);
  if (index_reporting(inst, u"ALTER TABLE " + db_layer_feature_table(inst, layer) + u" ENABLE CONSTRAINT F" + id +
                                u"_PK " + using_index(k)) == 0)
    return 0;
  // A key that cannot be enabled is made anew.
  db_drop_primary_constraint(inst, layer);
  // The result of the drop is not looked at: if the old key is still there, this ADD fails and
  // reports it.
  const int rc = index_reporting(inst, add_primary_text(inst, layer, k));
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_enable_primary_constraint() ExImmed Error (%d)\n", rc);
  return named_failure(inst, u"F" + id + u"_PK", QO_DB_IO_ERROR);
}

// CASCADE also drops foreign keys that refer to this one, A<n>_FK1 among them, and without it
// Oracle would refuse the drop while they exist. In db_layer_prove_keys this does no harm, as the
// foreign key is added afterwards.
int db_drop_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text f = db_layer_feature_table(inst, layer);
  if (int rc = db_ddl_name_check(f)) return rc;
  const int ora = index_silent(inst, u"ALTER TABLE " + f + u" DROP PRIMARY KEY CASCADE");
  if (ora == 0 || ora == 2441) return 0;  // 2441: no primary key to drop
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_drop_primary_constraint() ExImmed Error (%d)\n", ora);
  return named_failure(inst, f + u"_PK", QO_DB_IO_ERROR);
}

int S_disable_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text f = db_layer_feature_table(inst, layer);
  if (int rc = db_ddl_name_check(f)) return rc;
  // CASCADE disables A<n>_FK1 with it.
  const int rc = index_reporting(inst, u"ALTER TABLE " + f + u" DISABLE PRIMARY KEY CASCADE");
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_disable_primary_constraint() ExImmed Error (%d)\n", rc);
  return named_failure(inst, f + u"_PK", QO_DB_IO_ERROR);
}

// Disabling a key normally removes the unique index Oracle made for it, so this catches one that
// stayed. It must not survive, or F<n>_UK1 could not be created on the same column. A name that
// fails its check skips the statement.
int S_drop_primary_index(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text f = db_layer_feature_table(inst, layer);
  if (db_ddl_name_check(f) == 0) index_reporting(inst, u"DROP INDEX " + f + u"_PK");
  return 0;
}

// REFERENCES without a column list means the primary key of the feature table, so that key must be
// in place first. Existing rows are checked as the constraint is added: a business row whose
// spatial column holds an id missing from F<n> fails it and is recorded, while a null passes.
int S_add_foreign_key_constraint(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (int rc = key_names_check(inst, layer)) return rc;
  const Text id = vyr::common::db_decimal(layer.layer_id);
  // The business table qualified like the feature table, so another owner's layer
  // never alters a table of the connected user's.
  const Text business = other_owner(inst, layer) ? db_layer_make_table_name(layer) : Text(layer.table_name);
  // For layer 12 on GIS.PARCELS, run by GIS: ALTER TABLE PARCELS ADD CONSTRAINT A12_FK1 FOREIGN
  // KEY (SHAPE) REFERENCES F12 EXCEPTIONS INTO GIS.VYR_EXCEPTIONS.
  const int ora = index_silent(inst, u"ALTER TABLE " + business + u" ADD CONSTRAINT A" + id + u"_FK1 FOREIGN KEY (" +
                                         Text(layer.spatial_column) + u") REFERENCES " +
                                         db_layer_feature_table(inst, layer) + u" EXCEPTIONS INTO " +
                                         exceptions_table(layer));
  if (ora == 0) return 0;
  // The constraint is left over, disabled, from an earlier proof; enabling it checks the present
  // rows again.
  if (ora == 2275) return S_enable_foreign_constraint(inst, layer);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_add_foreign_key_constraint() ExImmed Error (%d)\n", ora);
  return named_failure(inst, u"A" + id + u"_FK1", QO_DB_IO_ERROR);
}

// Needs the primary key enabled and the exceptions table present, both of which
// S_add_primary_constraint has seen to.
int S_enable_foreign_constraint(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (int rc = key_names_check(inst, layer)) return rc;
  const Text id = vyr::common::db_decimal(layer.layer_id);
  const Text business = other_owner(inst, layer) ? db_layer_make_table_name(layer) : Text(layer.table_name);
  const int rc = index_reporting(inst, u"ALTER TABLE " + business + u" ENABLE CONSTRAINT A" + id +
                                           u"_FK1 EXCEPTIONS INTO " + exceptions_table(layer));
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_enable_foreign_constraint() ExImmed Error (%d)\n", rc);
  return named_failure(inst, u"A" + id + u"_FK1", QO_DB_IO_ERROR);
}

// The first failure skips the remaining steps. If the foreign key fails, the primary key therefore
// stays enabled with its index, as the rollback does not undo committed DDL; a later run copes
// with this through the enabling routines.
int db_layer_prove_keys(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  int rc = S_add_primary_constraint(inst, layer, k);
  if (rc == 0) rc = S_add_foreign_key_constraint(inst, layer);
  if (rc == 0) rc = S_disable_primary_constraint(inst, layer);
  if (rc == 0) rc = S_drop_primary_index(inst, layer);
  return rc;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// The cached layer and, when it names one, its keyword's record.
int indexed_layer(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, layer)) return rc;
  // Without a keyword the record stays null, and the creations then run without storage clauses.
  if (!(*layer)->layer_config[0]) return 0;
  return vyr::common::db_dbtune_get_keyword(inst, 0, (*layer)->layer_config, k);
}

// Shared frame of the C entries. With keyword false the DBTUNE record is not read and f receives
// null for it, which is enough for the drops. Running out of memory while the statement texts are
// built becomes a return code here, so that exception does not cross the C boundary.
template <typename F>
int with_layer(DB_INSTANCE* inst, int32_t layer_id, bool keyword, F f) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    DB_DBTUNE_KEYWORD* k = nullptr;
    int rc = keyword ? indexed_layer(inst, layer_id, &layer, &k) : DB_layer_get_info(inst, nullptr, layer_id, &layer);
    if (rc != 0) return rc;
    return f(*layer, k);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" {

int DB_layer_disable_feat_indices(DB_INSTANCE* inst, int32_t layer_id) {
  return with_layer(inst, layer_id, false,
                    [&](const QO_LAYER& l, const DB_DBTUNE_KEYWORD*) { return db_layer_drop_feat_indices(inst, l); });
}

int DB_layer_disable_spix_indices(DB_INSTANCE* inst, int32_t layer_id) {
  return with_layer(inst, layer_id, false,
                    [&](const QO_LAYER& l, const DB_DBTUNE_KEYWORD*) { return db_layer_drop_spix_indices(inst, l); });
}

// The keyword is looked up before anything is created, so a failed lookup leaves the tables as
// they were.
int DB_layer_enable_feat_indices(DB_INSTANCE* inst, int32_t layer_id) {
  return with_layer(inst, layer_id, true, [&](const QO_LAYER& l, const DB_DBTUNE_KEYWORD* k) {
    return db_layer_create_feat_indices(inst, l, k);
  });
}

int DB_layer_enable_spix_indices(DB_INSTANCE* inst, int32_t layer_id) {
  return with_layer(inst, layer_id, true, [&](const QO_LAYER& l, const DB_DBTUNE_KEYWORD* k) {
    return db_layer_create_spix_indices(inst, l, k);
  });
}

}  // extern "C"
