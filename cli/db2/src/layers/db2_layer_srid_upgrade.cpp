// The spatial-reference upgrade of a layer on DB2. The shapes of a Spatial Extender
// column carry their reference's srid and the column is registered under one reference,
// so the move is a migration: unregister, transform every shape, register again. Until the
// column is registered under the new reference, any failure undoes what the upgrade did
// around the data: the slice not yet committed is rolled back, the column registered
// again under the reference it had, the adds table's check constraints and the indexes
// made again. Shapes of slices already committed stay moved; the next run selects only the
// rows still in another reference, so it goes on where this one stopped. The slices'
// commits would end a client's transaction: inside one the upgrade is refused.
#include "layers/db2_layer_srid_upgrade.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_attrs.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_registration_lookup.h"
#include "spatial_ref/db2_spatial_refs.h"
#include "stream/db2_layer_query.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_layer_index_metadata.h"
#include "tables/db2_table_create.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/srid_transform.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kLoadOnly = 0x100000;
constexpr size_t kTypeNameChars = 40;

Text num(int64_t n) { return vyr::core::widen(std::to_string(n)); }

const vyr::cli::SridTransformPolicy& transform_policy() {
  static const vyr::cli::SridTransformPolicy p{&db2_primary_calls(), db_instance_set_cursor_xerr};
  return p;
}

// A type name of dotted ordinary parts: it is written into the update's cast.
bool type_name_ok(const Text& type) {
  if (type.empty()) return false;
  for (size_t at = 0;;) {
    const size_t dot = type.find(u'.', at);
    if (!db_ordinary_identifier(std::u16string_view(type).substr(at, dot == Text::npos ? Text::npos : dot - at)))
      return false;
    if (dot == Text::npos) return true;
    at = dot + 1;
  }
}

// The Spatial Extender's type of the column, as the driver describes the prepared select.
int column_type_name(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column, Text* type) {
  vyr::odbc::CliCursor st;
  if (st.prepare(inst, nullptr, u"SELECT " + column + u" FROM " + owner + u"." + table, vyr::odbc::kCursorPrimary) != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  SQLWCHAR name[kTypeNameChars + 1] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(st.resultColumnAttribute(1, driver::kColUdtTypeName, name, SQLSMALLINT(sizeof name - sizeof(SQLWCHAR)),
                                              &length, nullptr))) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *type = vyr::core::wstr(reinterpret_cast<const char16_t*>(name));
  while (!type->empty() && type->back() == u' ') type->pop_back();
  return type_name_ok(*type) ? 0 : int(QO_INVALID_SPATIAL_COLUMN);
}

// The srid the Spatial Extender has the column registered under (0: none).
int registered_srid(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* srid) {
  *srid = 0;
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst,
                     u"SELECT srs_id FROM DB2GSE.ST_GEOMETRY_COLUMNS WHERE table_schema = ? AND table_name = ? AND "
                     u"column_name = ?",
                     params, false);
  if (rc == 0) rc = c.set_text(st, 1, db_unquote_identifier(vyr::core::wstr(layer.owner)));
  if (rc == 0) rc = c.set_text(st, 2, db_unquote_identifier(vyr::core::wstr(layer.table_name)));
  if (rc == 0) rc = c.set_text(st, 3, db_unquote_identifier(vyr::core::wstr(layer.spatial_column)));
  if (rc == 0) rc = st.execute();
  int64_t value = 0;
  bool null = false;
  if (rc == 0) rc = c.int64(st, 1, &null, &value);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *srid = null ? 0 : int32_t(value);
  return 0;
}

int register_committed(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t srid) {
  if (int rc = db_sp_gselayers_def_insert(inst, &layer, srid)) return rc;
  return db2_primary_calls().commit(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
}

// What the upgrade has undone so far around the data, and what it must make again.
struct Undo {
  int32_t old_srid = 0;         // the registration the column had (0: none)
  bool unregistered = false;    // this run took the column's registration away
  bool constraints_gone = false;
  bool indexes_gone = false;
};

// The column registered again as it was, the adds table's constraints and the indexes made
// again; the failure that led here keeps its extended error and is the answer.
int restore(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg, const Text& adds, const Undo& u,
            int failure) {
  VyrErrlog* log = inst->common.log;
  const DB_XERR kept = inst->common.xerr;
  const Text table = vyr::core::wstr(layer.table_name);
  (void)db2_primary_calls().rollback(inst);
  if (u.unregistered && u.old_srid > 0)
    if (int rc = register_committed(inst, layer, u.old_srid))
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to register spatial column for table %U with SRID %d again, error = %d.\n",
                       table.c_str(), int(u.old_srid), rc);
  if (u.constraints_gone) {
    const Text owner = vyr::core::wstr(layer.owner);
    if (int rc = db_table_copy_check_constraints(inst, (owner + u"." + table).c_str(), (owner + u"." + adds).c_str()))
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to add constraints back to table %U, error = %d.\n", adds.c_str(), rc);
  }
  if (u.indexes_gone) {
    if (int rc = DB_layer_enable_attr_indices(inst, &layer))
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to re-enable spatial index of table %U, error = %d.\n", table.c_str(), rc);
    if (reg.object_flags & DB_REG_MULTIVERSION)
      if (int rc = DB_layer_enable_adds_indices(inst, &layer, reg.registration_id))
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to re-enable spatial index of table %U, error = %d.\n", adds.c_str(),
                         rc);
  }
  inst->common.xerr = kept;
  return failure;
}

}  // namespace

int db_table_drop_check_constraints(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  const Text o = db_delimited_identifier(owner), t = db_delimited_identifier(table);
  if (o.empty() || t.empty()) return QO_INVALID_NAME;
  const vyr::cli::PrimaryCalls& c = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, kCheckNamesQuery, params, false);
  if (rc == 0) rc = c.set_text(st, 1, db_unquote_identifier(owner));
  if (rc == 0) rc = c.set_text(st, 2, db_unquote_identifier(table));
  if (rc == 0) rc = st.execute();
  // The names are read first: each ALTER commits on the same connection.
  std::vector<Text> names;
  for (; rc == 0; rc = st.fetch()) {
    bool null = false;
    Text name;
    if ((rc = c.text(st, 1, &null, &name)) != 0) break;
    if (!null) names.push_back(name);
  }
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  for (const Text& name : names) {
    const Text constraint = db_delimited_identifier(name);
    if (constraint.empty()) return QO_INVALID_NAME;
    if (int rc2 = db_execute_ddlsql(inst, u"ALTER TABLE " + o + u"." + t + u" DROP CONSTRAINT " + constraint + u" ", true, 3))
      return rc2;
  }
  return 0;
}

int db_table_transform_srid(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& select_column,
                            const Text& column, const Text& type, int32_t srid) {
  int32_t interval = 0;
  if (int rc = DB_trans_get_autocommit(inst, &interval)) return rc;
  const Text name = owner + u"." + table, target = num(srid);
  return vyr::cli::db_positioned_srid_transform(
      inst,
      u"SELECT " + select_column + u" FROM " + name + u" WHERE DB2GSE.ST_SRID(" + column + u") != " + target +
          u" FOR UPDATE OF " + column + u" ",
      [&](const Text& cursor) {
        return u"UPDATE " + name + u" SET " + column + u" = TREAT(DB2GSE.ST_Transform(" + column + u"," + target +
               u") AS " + type + u") WHERE CURRENT OF " + cursor;
      },
      table, interval, transform_policy());
}

int db_layer_upgrade_spatial_ref(DB_INSTANCE* inst, QO_LAYER* layer, int32_t* srid, bool* moved) {
  *srid = 0;
  *moved = false;
  VyrErrlog* log = inst->common.log;
  const Text table_name = vyr::core::wstr(layer->table_name);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrading spatial reference for layer '%U'.\n", table_name.c_str());
  // The move commits slice by slice: a client's transaction is the client's to end.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  const Text owner = db_delimited_identifier(vyr::core::wstr(layer->owner));
  const Text table = db_delimited_identifier(table_name);
  const Text column = db_delimited_identifier(vyr::core::wstr(layer->spatial_column));
  if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_NAME;
  DB_REGINFO reg{};
  const Text qualified = vyr::core::wstr(layer->owner) + u"." + table_name;
  if (int rc = db_registration_get_by_name(inst, qualified.c_str(), &reg)) return rc;
  const Text rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  const bool versioned = (reg.object_flags & DB_REG_MULTIVERSION) != 0;
  const Text adds = u"A" + num(reg.registration_id);
  Text type;
  if (int rc = column_type_name(inst, owner, table, column, &type)) return rc;
  Undo undo;
  if (int rc = registered_srid(inst, *layer, &undo.old_srid)) return rc;
  int32_t target = 0;
  if (int rc = db_sp_spatial_ref_def_insert(inst, layer->coordref, &target)) return rc;

  int rc = db_sp_gselayers_def_delete(inst, layer->owner, layer->table_name, layer->spatial_column);
  if (rc != 0 && rc != QO_LAYER_NOEXIST) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to unregister spatial column for table %U, error = %d.\n",
                     table_name.c_str(), rc);
    return rc;
  }
  undo.unregistered = rc == 0;
  if (versioned) {
    undo.constraints_gone = true;  // some may be gone when a later one fails
    if ((rc = db_table_drop_check_constraints(inst, vyr::core::wstr(layer->owner), adds)) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to drop constraints from table %U, error = %d.\n", adds.c_str(), rc);
      return restore(inst, *layer, reg, adds, undo, rc);
    }
  }
  const bool normal_io = !(layer->eflags & kLoadOnly);
  if (normal_io) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Layer is in NORMAL_IO mode ... disabling spatial indexes.\n");
    if ((rc = db_layer_store_spatial_index_metadata(inst, *layer)) != 0) return restore(inst, *layer, reg, adds, undo, rc);
    undo.indexes_gone = true;
    if ((rc = DB_layer_disable_attr_indices(inst, layer->layer_id)) != 0 ||
        (versioned && (rc = DB_layer_disable_adds_indices(inst, layer->layer_id, reg.registration_id)) != 0))
      return restore(inst, *layer, reg, adds, undo, rc);
  }

  const Text tables[2] = {table, adds};
  for (int i = 0; i < (versioned ? 2 : 1); ++i) {
    const Text shown = i == 0 ? table_name : adds;
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Transforming geometries in table '%U' to SRID %d.\n", shown.c_str(), int(target));
    if ((rc = db_table_transform_srid(inst, owner, tables[i], rowid, column, type, target)) != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to transform geometries in table %U, error = %d.\n", shown.c_str(), rc);
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(inst->common.xerr.dbms_code),
                       inst->common.xerr.message, inst->common.xerr.text);
      return restore(inst, *layer, reg, adds, undo, rc);
    }
  }
  if ((rc = register_committed(inst, *layer, target)) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to re-register spatial column for table %U, error = %d.\n",
                     table_name.c_str(), rc);
    return restore(inst, *layer, reg, adds, undo, rc);
  }
  *srid = target;
  *moved = true;

  // The shapes are in the new reference now: every step that makes the table whole again
  // runs, the first failure is the answer.
  int first = 0;
  DB_XERR first_error{};
  const auto step = [&](int result) {
    if (result != 0 && first == 0) {
      first = result;
      first_error = inst->common.xerr;
    }
    return result;
  };
  if (versioned) {
    const Text from = vyr::core::wstr(layer->owner) + u"." + table_name, to = vyr::core::wstr(layer->owner) + u"." + adds;
    if (int r = step(db_table_copy_check_constraints(inst, from.c_str(), to.c_str())))
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to add constraints back to table %U, error = %d.\n", adds.c_str(), r);
  }
  if (normal_io) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Layer is in NORMAL_IO mode ... re-enabling spatial indexes.\n");
    step(DB_layer_enable_attr_indices(inst, layer));
    if (versioned) step(DB_layer_enable_adds_indices(inst, layer, reg.registration_id));
  }
  step(db_table_analyze(inst, layer->owner, layer->table_name));
  if (versioned) step(db_table_analyze(inst, layer->owner, adds.c_str()));
  if (first != 0) {
    inst->common.xerr = first_error;
    return first;
  }
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Successfully upgraded spatial reference for layer '%U'.\n", table_name.c_str());
  return 0;
}

}  // namespace vyr::db2
