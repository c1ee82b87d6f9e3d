// A registered table made multiversioned and back: its adds table A<n> (the table's
// columns with their Oracle types, plus the state that wrote each row version) and its
// deletes table D<n>, their keys and indexes with the DBTUNE keyword's storage, the
// table's indexes, defaults, checks and grants copied, and the admin schema's rights.
// Shapes kept in the table itself get the adds table's spatial metadata and domain index.
// Switching on is all or nothing for the two tables; a failure keeps its first error.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "catalog/ora_table_stats.h"
#include "layers/ora_layer_grants.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_orphans.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_metadata.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_vya.h"
#include "stream/ora_describe.h"
#include "stream/ora_raster_kind.h"
#include "tables/ora_index_copies.h"
#include "tables/ora_table_create.h"
#include "tables/ora_table_indexes.h"
#include "tables/ora_table_privileges.h"
#include "tables/ora_table_support.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/versioned_writers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// What one switch works on, read once.
struct Mv {
  DB_INSTANCE* inst;
  DB_REGINFO* reg;
  bool allow_unique;
  bool widen_grants;
  Text owner, table, business, rowid, id, adds, deletes, admin;
  QO_LAYER* layer = nullptr;
  int32_t storage = 0;        // the layer's geometry storage kind
  bool adds_metadata = false;  // the adds table's Oracle Spatial metadata row was written
  DB_DBTUNE_KEYWORD* k = nullptr;
  bool raster = false;     // the table has a raster column, read into `raster_column`
  bool st_raster = false;  // kept in ST_Raster values
  QO_RASTERCOLUMN raster_column{};

  Text param(int32_t p) const {
    const VYRWCHAR* v = k ? vyr::common::db_dbtune_param_get_string(k, p) : nullptr;
    return v ? Text(v) : Text();
  }
};

// DDL with its failure as a product code: 942 -37, 1031 -25, another -51, the
// statement's error kept in the instance.
int mv_ddl(DB_INSTANCE* inst, const Text& sql) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  return ora == 0 ? 0 : ora == 942 ? QO_TABLE_NOEXIST : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

// A clean-up drop keeps the failure that asked for it.
void mv_drop_keeping_error(DB_INSTANCE* inst, const Text& table) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"DROP TABLE " + table).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

// The adds table dropped again, its Oracle Spatial metadata row first so that the drop's
// commit takes the delete with it; the failure that asked for it is kept.
void mv_drop_adds(Mv& m) {
  if (m.adds_metadata) {
    const DB_XERR kept = m.inst->common.xerr;
    db_sqltype_delete_sdo_geom_metadata(m.inst, (u"A" + m.id).c_str(), m.layer->spatial_column,
                                        m.inst->dbms_release);
    m.inst->common.xerr = kept;
    m.adds_metadata = false;
  }
  mv_drop_keeping_error(m.inst, m.adds);
}

int S_grant_all_privileges_to_vyr(Mv& m, const Text& table) {
  const int32_t ora = db_execute_immediate(
      m.inst, (u"GRANT SELECT,DELETE,UPDATE,INSERT ON " + table + u" TO " + m.admin).c_str(), 0, kExecEndsTransaction);
  if (ora == 0 || ora == 1749) return 0;  // the admin schema's own table
  MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "S_grant_all_privileges_to_vyr Execute Immedediate error (%d).\n",
                   ora);
  return ora == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

using MvWriter = vyr::common::VersionedWriter;

int mv_stats(Mv& m, const Text& bare) {
  const int ora = db_table_gather_stats(m.inst, m.owner, bare);
  return ora == 0 ? 0 : ora == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

// The index of a failed step and its statement, logged the way both tables log them.
int mv_logged(Mv& m, int rc, const char* fn, const Text& what, const Text& sql, bool constraint = false) {
  if (rc != 0)
    MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR,
                     constraint ? "%s Execute Error (%d) creating constraint %U\nSQL stmt <%U>\n"
                                : "%s Execute Error (%d) creating index %U\nSQL stmt <%U>\n",
                     fn, rc, what.c_str(), sql.c_str());
  return rc;
}

int state_foreign_key(Mv& m, const Text& table, const Text& name, const char16_t* column, const char* fn) {
  const Text sql = u"ALTER TABLE " + table + u" ADD CONSTRAINT " + name + u" FOREIGN KEY (" + column +
                   u") REFERENCES " + m.admin + u".STATES (state_id)";
  return mv_logged(m, mv_ddl(m.inst, sql), fn, name, sql, true);
}

// The table's own single-column index on the row-id column (the last one), not copied.
int db_get_rowid_index_name(Mv& m, Text* out) {
  out->clear();
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  const int rc = DB_table_describe_indexes(m.inst, m.business.c_str(), &count, &list);
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    if (list[i].column_count == 1 && vyr::core::wequal_nocase(Text(list[i].column_names[0]), m.rowid))
      *out = list[i].index_name;
  db_index_list_free(list, count);
  return rc;
}

// The table's columns as a copy repeats them (db_table_copy_columns), and VYR_STATE_ID
// appended.
int describe_for_adds(Mv& m, std::vector<DB_COLUMN_DEF>* cols, std::vector<DB_VYA_COLUMN>* described) {
  if (int rc = db_table_copy_columns(m.inst, m.business, m.rowid, cols, described)) return rc;
  DB_COLUMN_DEF state{};
  vyr::core::wcopy(state.name, DB_COLUMN_NAME_LEN, u"VYR_STATE_ID");
  state.type = DB_CT_INTEGER;
  state.size = 38;
  state.nullable = 0;
  cols->push_back(state);
  DB_VYA_COLUMN number{};
  number.type = 2;
  number.precision = 38;
  described->push_back(number);
  return 0;
}

// The adds table's index on the raster column (not unique: versions of a row share their
// raster), with the raster column's keyword's storage or, without one, the registration's
// (never whichever keyword this conversion loaded last); an ST_Raster column's values also
// get their trigger on the adds table.
int adds_raster_index(Mv& m) {
  if (!m.raster) return 0;
  const QO_RASTERCOLUMN& r = m.raster_column;
  if (int rc = db_table_load_keyword(m.inst, r.config_keyword[0] ? r.config_keyword : m.reg->config_keyword, &m.k))
    return rc;
  const Text column = r.column_name;
  if (db_ddl_name_check(column) != 0) return QO_INVALID_NAME;
  const Text index = u"vyr_rix_" + vyr::common::db_decimal(r.rastercolumn_id) + u"_a";
  const Text sql = u"CREATE INDEX " + index + u" on " + m.adds + u" (" + column +
                   (m.st_raster ? u".raster_id" : u"") + u") " + m.param(kA_INDEX_RASTER);
  if (int rc = mv_logged(m, mv_ddl(m.inst, sql), "S_create_adds_table", index, sql)) return rc;
  if (!m.st_raster) return 0;
  if (!m.inst->raster_user_trigger) return QO_OPERATION_NOT_AVAILABLE;
  return m.inst->raster_user_trigger(m.inst, &r, m.adds.c_str());
}

int S_create_adds_table(Mv& m) {
  std::vector<DB_COLUMN_DEF> cols;
  std::vector<DB_VYA_COLUMN> described;
  if (int rc = describe_for_adds(m, &cols, &described)) return rc;
  if (int rc = DB_table_create_using_dbmstypes(m.inst, m.adds.c_str(), int32_t(cols.size()), cols.data(),
                                               m.reg->config_keyword, DB_TABLE_KIND_ADDS, described.data()))
    return rc;
  // The adds table's shapes are the layer's: the same dimensions and srid. A layer
  // without a metadata row of its own has none to copy.
  if (m.storage == kStorageSdoGeometry) {
    const int rc = db_sqltype_add_delta_metadata(m.inst, m.reg, (u"A" + m.id).c_str(), m.inst->dbms_release);
    if (rc != 0 && rc != QO_NO_METADATA) {
      mv_drop_keeping_error(m.inst, m.adds);
      return rc;
    }
    if (rc == QO_NO_METADATA) vyr_xerr_clear(&m.inst->common.xerr);
    m.adds_metadata = rc == 0;
  }
  const char* fn = "S_create_adds_table";
  auto step = [&]() -> int {
    if (int rc = db_table_load_keyword(m.inst, m.reg->config_keyword, &m.k)) return rc;
    const Text index = u"A" + m.id + u"_stateid_ix1";
    Text sql = u"CREATE INDEX " + index + u" on " + m.adds + u" (VYR_STATE_ID) " + m.param(kA_INDEX_ROWID);
    if (int rc = mv_logged(m, mv_ddl(m.inst, sql), fn, index, sql)) return rc;
    const Text pk_storage = m.param(kA_INDEX_STATEID);
    sql = u"ALTER TABLE " + m.adds + u" ADD CONSTRAINT A" + m.id + u"_PK PRIMARY KEY (" + m.rowid + u",VYR_STATE_ID)";
    if (!pk_storage.empty()) sql += u" USING INDEX " + pk_storage;
    if (int rc = mv_logged(m, mv_ddl(m.inst, sql), fn, index, sql)) return rc;
    if (m.inst->delta_ri)
      if (int rc = state_foreign_key(m, m.adds, u"A" + m.id + u"_STATES_FK", u"VYR_STATE_ID", fn)) return rc;
    return 0;
  };
  auto copies = [&]() -> int {
    Text rowid_index;
    if (int rc = db_get_rowid_index_name(m, &rowid_index)) return rc;
    const Text spatial = m.layer ? u"A" + vyr::common::db_decimal(m.layer->layer_id) + u"_IX1" : Text();
    // The raster column's own index is made for the adds table below.
    const Text raster_index =
        m.raster ? u"vyr_rix_" + vyr::common::db_decimal(m.raster_column.rastercolumn_id) : Text();
    std::vector<const VYRWCHAR*> skip;
    if (!rowid_index.empty()) skip.push_back(rowid_index.c_str());
    if (!raster_index.empty()) skip.push_back(raster_index.c_str());
    const VYRWCHAR* allowed[] = {spatial.c_str()};
    OraIndexCopyRules rules;
    rules.skip = skip.data();
    rules.skip_count = int32_t(skip.size());
    rules.allow_unique = m.allow_unique ? 1 : 0;
    rules.allowed = allowed;
    rules.allowed_count = spatial.empty() ? 0 : 1;
    if (int rc = db_table_duplicate_indexes(m.inst, m.reg, m.table.c_str(), (u"A" + m.id).c_str(), rules,
                                            m.reg->config_keyword, kIndexCopyAdds))
      return rc;
    if (int rc = db_table_copy_column_defaults(m.inst, m.table.c_str(), m.adds.c_str())) return rc;
    if (int rc = adds_raster_index(m)) return rc;
    if (int rc = db_table_copy_check_constraints(m.inst, m.table.c_str(), m.adds.c_str())) return rc;
    return mv_stats(m, u"A" + m.id);
  };
  int rc = step();
  if (rc == 0) rc = S_grant_all_privileges_to_vyr(m, m.adds);
  if (rc == 0) rc = db_table_copy_grants(m.inst, m.table.c_str(), m.adds, true);
  if (rc == 0) rc = copies();
  if (rc != 0) mv_drop_adds(m);
  return rc;
}

int S_create_deletes_table(Mv& m) {
  DB_COLUMN_DEF cols[3] = {};
  const char16_t* names[3] = {u"DELETED_AT", u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID"};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(cols[i].name, DB_COLUMN_NAME_LEN, names[i]);
    cols[i].type = DB_CT_INTEGER;
    cols[i].size = 38;
    cols[i].nullable = 0;
  }
  if (int rc = DB_table_create(m.inst, m.deletes.c_str(), 3, cols, m.reg->config_keyword, DB_TABLE_KIND_DELETES))
    return rc;
  const char* fn = "S_create_deletes_table";
  auto steps = [&]() -> int {
    if (int rc = db_table_load_keyword(m.inst, m.reg->config_keyword, &m.k)) return rc;
    const Text index = u"D" + m.id + u"_idx1", storage = m.param(kD_INDEX_STATE_ROWID);
    Text sql = u"CREATE INDEX " + index + u" on " + m.deletes + u" (VYR_DELETES_ROW_ID,VYR_STATE_ID) " + storage;
    if (int rc = mv_logged(m, mv_ddl(m.inst, sql), fn, index, sql)) return rc;
    // The one parameter serves both indexes.
    sql = u"ALTER TABLE " + m.deletes + u" ADD CONSTRAINT D" + m.id +
          u"_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID)";
    if (!storage.empty()) sql += u" USING INDEX " + storage;
    if (int rc = mv_logged(m, mv_ddl(m.inst, sql), fn, index, sql)) return rc;
    if (m.inst->delta_ri) {
      if (int rc = state_foreign_key(m, m.deletes, u"D" + m.id + u"_STATES_FK1", u"DELETED_AT", fn)) return rc;
      if (int rc = state_foreign_key(m, m.deletes, u"D" + m.id + u"_STATES_FK2", u"VYR_STATE_ID", fn)) return rc;
    }
    if (int rc = S_grant_all_privileges_to_vyr(m, m.deletes)) return rc;
    if (int rc = db_table_copy_grants(m.inst, m.table.c_str(), m.deletes, true)) return rc;
    return mv_stats(m, u"D" + m.id);
  };
  const int rc = steps();
  if (rc != 0) mv_drop_keeping_error(m.inst, m.deletes);
  return rc;
}

// The registration's names checked; layers read; the kinds not built here refused
// before anything is sent.
int mv_prepare(Mv& m) {
  for (const VYRWCHAR* part : {m.reg->owner, m.reg->table_name, m.reg->rowid_column})
    if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
  m.owner = m.reg->owner;
  m.table = m.reg->table_name;
  m.rowid = m.reg->rowid_column;
  m.id = vyr::common::db_decimal(m.reg->registration_id);
  m.business = m.owner + u"." + m.table;
  m.adds = db_make_adds_table_name(m.reg->registration_id, m.reg->owner);
  m.deletes = db_make_deletes_table_name(m.reg->registration_id, m.reg->owner);
  m.admin = m.inst->admin_schema;
  // An XML column's rows hold document ids, which the adds table takes like any number.
  if (m.reg->object_flags & DB_REG_RASTER) {
    if (int rc = DB_rastercolumn_get_info_by_name(m.inst, nullptr, m.business.c_str(), nullptr, m.reg->owner,
                                                  &m.raster_column))
      return rc;
    m.raster = true;
    const int32_t kind = db_raster_storage_kind(m.raster_column);
    // A GeoRaster column goes the block tables' way: its index on the column, the
    // business table's trigger dropped, the raster tables' grants tried and passed over.
    m.st_raster = kind == kRasterStRaster;
  }
  if (!(m.reg->object_flags & DB_REG_LAYER)) return 0;
  if (int rc = DB_layer_get_info_by_table_name(m.inst, nullptr, m.business.c_str(), nullptr, m.reg->owner, &m.layer))
    return rc;
  if (!m.layer) return QO_OPERATION_NOT_AVAILABLE;
  m.storage = db_storage_kind_of(m.layer->eflags);
  if (!(m.storage & (kStorageBinaryKinds | kStorageSdoGeometry | kStorageStGeometry)))
    return QO_OPERATION_NOT_AVAILABLE;
  return 0;
}

// Statistics of a binary layer's feature and spatial-index tables, each only when never
// gathered: 0, or the first failure.
int db_layer_analyze_tables(DB_INSTANCE* inst, const QO_LAYER& layer) {
  for (const Text& t : {db_layer_feature_table(inst, layer), db_layer_spix_table(inst, layer)}) {
    OraTableName name;
    if (int rc = db_parse_table_name(t, Text(layer.owner), &name)) return rc;
    if (int rc = db_table_analyze_if_needed(inst, name.owner, name.table)) return rc;
  }
  return 0;
}

// A binary layer's storage tables for the admin schema, logged and passed over when a
// grant fails, then their statistics.
void layer_storage_rights(Mv& m) {
  for (const Text& t : {db_layer_spix_table(m.inst, *m.layer), db_layer_feature_table(m.inst, *m.layer)})
    if (S_grant_all_privileges_to_vyr(m, t) != 0)
      MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n", t.c_str());
  if (db_layer_analyze_tables(m.inst, *m.layer) != 0)
    MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to ANALYZE VYR layer %U.\n", m.table.c_str());
}

// An SDO_GEOMETRY layer's index tables for the admin schema: the layer's own and the one
// Oracle Spatial made for the adds table's index. Logged and passed over when they fail.
void sdo_index_rights(Mv& m) {
  auto grant = [&](const Text& t) {
    if (S_grant_all_privileges_to_vyr(m, t) != 0)
      MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n", t.c_str());
  };
  grant(db_layer_spix_table(m.inst, *m.layer));
  Name index_table;
  const DB_XERR kept = m.inst->common.xerr;
  if (db_get_sdo_index_table_name(m.inst, m.owner, u"A" + m.id, m.layer->spatial_column, &index_table) == 0 &&
      !index_table.empty())
    grant(index_table);
  else
    m.inst->common.xerr = kept;
}

// Versions of a row share their raster, so the business table's trigger, which marks a
// raster no row names, goes (an ST_Raster value keeps its own); the raster tables are the
// admin schema's to edit. Logged and passed over when they fail.
void raster_storage_rights(Mv& m) {
  const QO_RASTERCOLUMN& r = m.raster_column;
  VYR_ERRLOG* log = m.inst->common.log;
  if (!m.st_raster) {
    const DB_XERR kept = m.inst->common.xerr;
    if (DB_rastercolumn_drop_user_trigger(m.inst, r.rastercolumn_id) != 0)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Unable to drop raster column trigger.\n");
    m.inst->common.xerr = kept;
  }
  std::vector<RasterTable> tables = {RasterTable::raster, RasterTable::band, RasterTable::blocks, RasterTable::aux};
  if (m.st_raster) tables.erase(tables.begin(), tables.begin() + 2);
  for (RasterTable t : tables) {
    const Text name = db_make_raster_object_name(t, r.rastercolumn_id, r.owner);
    const DB_XERR kept = m.inst->common.xerr;
    if (S_grant_all_privileges_to_vyr(m, name) != 0)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Unable to grant all rights for user VYR on %U.\n", name.c_str());
    OraTableName parts;
    if (db_parse_table_name(name, Text(r.owner), &parts) != 0 ||
        db_table_analyze_if_needed(m.inst, parts.owner, parts.table) != 0)
      MUB_print_vyrerr(log, VYR_LOG_DIAG, "Unable to ANALYZE table %U.\n", name.c_str());
    m.inst->common.xerr = kept;
  }
}

int mv_enable(Mv& m) {
  // The companions' indexes and constraints go in the connected user's schema.
  if (!vyr::core::wequal_nocase(db_connected_user(m.inst), db_strip_identifier_quotes(m.owner))) return QO_NOT_OWNER;
  std::vector<MvWriter> writers;
  if (int rc = vyr::common::db_versioned_writers_missing(m.inst, *m.reg, &writers)) return rc;
  if (m.widen_grants)
    if (int rc = vyr::common::db_versioned_writers_widen_base(m.inst, *m.reg, m.business, writers)) return rc;
  if (int rc = S_create_adds_table(m)) return rc;
  auto undo = [&](int rc) {
    mv_drop_adds(m);
    mv_drop_keeping_error(m.inst, m.deletes);
    return rc;
  };
  if (int rc = S_create_deletes_table(m)) {
    mv_drop_adds(m);
    return rc;
  }
  if (!m.widen_grants)
    for (const MvWriter& w : writers)
      for (const Text* t : {&m.adds, &m.deletes})
        if (int rc = db_grant_privileges(m.inst, t->c_str(), kPrivAll, w.with_grant_option ? 1 : 0, w.grantee.c_str()))
          return undo(rc);
  if (int rc = S_grant_all_privileges_to_vyr(m, m.business)) return undo(rc);
  if (m.storage == kStorageSdoGeometry) {
    sdo_index_rights(m);
  } else if (m.storage & kStorageBinaryKinds) {
    // Versioned deletes keep the shapes an older version still shows.
    if (int rc = DB_layer_drop_user_trigger(m.inst, m.layer->layer_id)) return undo(rc);
    layer_storage_rights(m);
  }
  if (m.raster) raster_storage_rights(m);
  // The table's statistics do not decide the conversion: the companions exist now.
  if (db_table_analyze_if_needed(m.inst, m.owner, m.table) != 0)
    MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to ANALYZE table %U.\n", m.business.c_str());
  return 0;
}

int db_clear_registration_modified(Mv& m) {
  int32_t id = m.reg->registration_id;
  const OraPackageBind binds[] = {{":registration_id", &id, sizeof id, SQLT_INT}};
  const Text block =
      db_package_call_text(m.admin, u"registry_util", u"clear_registration_modified", u":registration_id");
  return db_package_call(m.inst, block, binds, "registry_util", "clear_registration_modified");
}

// A companion locked and dropped; a lock that fails does not stop the drop. A table
// already gone is no failure.
int lock_and_drop(Mv& m, int32_t kind, const Text& table, bool delete_rows = false) {
  const DB_XERR kept = m.inst->common.xerr;
  if (db_registration_lock_table(m.inst, m.reg, kind) != 0) {
    MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to LOCK table %U for drop, continuing.\n",
                     table.c_str());
    m.inst->common.xerr = kept;
  }
  // Deleting an ST_Raster value's row lets its trigger release the value's raster.
  if (delete_rows) {
    const DB_XERR kept2 = m.inst->common.xerr;
    db_table_delete(m.inst, table.c_str());
    m.inst->common.xerr = kept2;
  }
  const int rc = mv_ddl(m.inst, u"DROP TABLE " + table);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int mv_disable(Mv& m) {
  if (!vyr::core::wequal_nocase(db_connected_user(m.inst), db_strip_identifier_quotes(m.owner))) return QO_NOT_OWNER;
  // Best effort: every step is tried, the first failure is the answer.
  int first = 0;
  DB_XERR first_error{};
  auto keep = [&](int rc) {
    if (rc != 0 && first == 0) {
      first = rc;
      first_error = m.inst->common.xerr;
    }
  };
  keep(lock_and_drop(m, 1, m.adds, m.st_raster));
  keep(lock_and_drop(m, 2, m.deletes));
  if (int rc = db_clear_registration_modified(m)) return rc;
  // The adds table's spatial metadata goes with it.
  if (m.storage == kStorageSdoGeometry) {
    // The delete answers Oracle's own code.
    if (int rc = db_sqltype_delete_sdo_geom_metadata(m.inst, (u"A" + m.id).c_str(), m.layer->spatial_column,
                                                     m.inst->dbms_release))
      return rc > 0 ? QO_DB_IO_ERROR : rc;
  } else if (m.storage == kStorageStGeometry) {
    if (int rc = db_stgeom_delete_column_metadata(m.inst, m.owner, u"A" + m.id, m.layer->spatial_column)) return rc;
  } else if (m.layer) {
    const int orphans = db_layer_delete_orphan_shapes(m.inst, *m.layer, 0, nullptr, false);
    if (orphans == QO_TABLE_NOEXIST) return orphans;
    keep(orphans);
    keep(DB_layer_create_user_trigger(m.inst, m.layer));
  }
  // The business table's raster trigger again, now that no version shares a raster.
  if (m.raster && !m.st_raster) keep(DB_rastercolumn_create_user_trigger(m.inst, &m.raster_column));
  // The admin schema's edit rights the conversion gave, on the table and a binary
  // layer's storage tables; SELECT stays, registration grants it on its own. Logged, not
  // failed: the companions are gone already.
  std::vector<Text> granted = {m.business};
  if (m.storage & kStorageBinaryKinds)
    granted.insert(granted.end(), {db_layer_feature_table(m.inst, *m.layer), db_layer_spix_table(m.inst, *m.layer)});
  for (const Text& t : granted) {
    const DB_XERR kept = m.inst->common.xerr;
    const int32_t ora = db_execute_immediate(m.inst, (u"REVOKE DELETE,UPDATE,INSERT ON " + t + u" FROM " + m.admin).c_str(),
                                             0, kExecEndsTransaction);
    if (ora != 0 && ora != 1927)  // 1927: not granted
      MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to revoke the rights of user VYR on %U (%d).\n",
                       t.c_str(), ora);
    m.inst->common.xerr = kept;
  }
  if (m.reg->imv_view_name[0]) {
    const DB_XERR kept = m.inst->common.xerr;
    const int rc = DB_registered_table_delete_imv_view(m.inst, m.reg);
    // A table no longer versioned names no view.
    if (rc == 0) m.reg->imv_view_name[0] = 0;
    if (first == 0) return rc;
    m.inst->common.xerr = kept;
  }
  if (first != 0) m.inst->common.xerr = first_error;
  return first;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* reg, int32_t on, int32_t options) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    Mv m{inst, reg,
         (options & DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES) != 0,
         (options & DB_MULTIVERSION_WIDEN_WRITER_GRANTS) != 0};
    if (int rc = mv_prepare(m)) return rc;
    return on ? mv_enable(m) : mv_disable(m);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
