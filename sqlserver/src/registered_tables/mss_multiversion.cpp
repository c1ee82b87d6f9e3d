// Versioning of a registered table switched on and off: its adds table a<n> (every row
// version a state wrote) and deletes table d<n> (which row a state deleted), their keys
// and indexes by the table's DBTUNE keyword, the base table's indexes, check
// constraints and grants copied, the layer, raster and XML side objects prepared, and
// the admin user's rights. Switching on is all or nothing: any failure leaves neither
// companion table and puts back the triggers it took away.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_maintenance.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_spatial_index.h"
#include "raster/mss_raster_column.h"
#include "raster/mss_raster_store.h"
#include "registered_tables/mss_companions.h"
#include "schema/mss_column_list.h"
#include "schema/mss_dependents.h"
#include "schema/mss_index_copies.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_index.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/versioning/deletes_table.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/versioned_writers.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "xml/mss_xml_cleanup.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kRegNativeXml = 0x400000;  // a column of the DBMS's own xml type
constexpr int32_t kLayerBinary = 0x1000000, kLayerBinaryWkb = 0x2000000;
// The mask from which complete_writers_delta_grants takes the rights a writer already holds.
constexpr int32_t kPrivAllFour = vyr::common::kVersionedWriterPrivileges;

using XmlColumn = REG_XML_COLUMN;

// What one switch works on, read once.
struct Mv {
  DB_INSTANCE* inst;
  DB_REGINFO* reg;
  bool allow_unique;
  // Chooses where missing writer rights are made up. When set, the business table's grants are
  // widened before they are copied to the companions. Otherwise just the companions receive the
  // difference.
  bool widen_grants;
  // business and deletes_full are qualified names, while adds and deletes are bare. Registration
  // 57 gives id "57", adds "a57" and deletes "d57".
  Text owner, table, business, rowid, adds, deletes, deletes_full, id;
  DB_DBTUNE_KEYWORD* k = nullptr;  // the registration's keyword, null without one
  // Stays null until read_layer runs, and afterwards too for a table without a layer. native(),
  // binary() and cad_side_table() are then all false.
  QO_LAYER* layer = nullptr;
  bool base_spatial_index = false;  // the base table of a native layer has one already
  bool has_raster = false;
  QO_RASTERCOLUMN raster{};
  int32_t raster_kind = 0;

  bool native() const { return layer && (layer->eflags & kLayerNativeStorage); }
  bool binary() const { return layer && !native(); }
  bool cad_side_table() const {
    return native() && (layer->eflags & kLayerCad) && !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
  }
  Text text(int32_t id) const { return db_keyword_text(k, id); }
  int number(int32_t id) const { return vyr::common::db_dbtune_param_get_int(k, id); }
};

// A keyword's clause, checked before it goes into DDL.
int clause(const Mv& m, int32_t id, Text* out) {
  *out = m.k ? m.text(id) : Text();
  // Without a keyword the text is empty, so callers test for an empty clause rather than for a
  // missing keyword.
  return db_dbtune_check_clause(*out);
}

// ",<column>" of a partition parameter naming a column of the table that is not in the
// index yet; empty otherwise. The name goes into DDL: it must be an identifier.
int extra_column(const Mv& m, int32_t id, const Text& table, std::initializer_list<Text> lists, Text* out) {
  out->clear();
  if (!m.k) return 0;
  std::vector<Text> l(lists);
  if (int rc = db_dbtune_get_extra_index_column(m.inst, m.k, id, table, l.data(), int32_t(l.size()), out)) return rc;
  // The text starts with a comma, which the check must skip: ",REGION" is tested as "REGION".
  if (!out->empty() && db_check_table_name(m.inst, out->c_str() + 1) != 0) return QO_INVALID_NAME;
  return 0;
}

int run(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql, true, 1); }

// A drop after a failure keeps the failure's DBMS error.
void drop_keeping_error(DB_INSTANCE* inst, const Text& table) {
  const DB_XERR kept = inst->common.xerr;
  DB_table_drop(inst, table.c_str());
  inst->common.xerr = kept;
}

int xml_columns(Mv& m, std::vector<XmlColumn>* out) {
  return db_registration_xml_columns(m.inst, m.reg->registration_id, out);
}

// Tables with an identity column cannot be versioned: the adds table holds many
// versions of one row id.
int identity_check(Mv& m) {
  // A query that fails gives the same answer as a table with an identity column, so versioning
  // does not start on a table whose state could not be read.
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 400}};
  int rc = db_cursor_prepare(st, m.inst, u"select OBJECTPROPERTY(OBJECT_ID(?),'TableHasIdentity')", one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, m.business);
  if (rc == 0) rc = st.execute();
  int64_t value = 0;
  bool null = false;
  if (rc == 0) rc = db_cursor_int64(st, 1, &null, &value);
  return rc != 0 || value == 1 ? QO_INVALID_COLUMN_TYPE : 0;
}

using Writer = vyr::common::VersionedWriter;

// Grants each writer on both companions what it lacks of the four rights. The subtraction clears
// bits correctly only while w.held is a subset of kPrivAllFour. The writer's grant option is
// carried over, so a writer who could pass rights on can do so here too.
int complete_writers_delta_grants(Mv& m, const std::vector<Writer>& writers) {
  for (const Writer& w : writers)
    for (const Text* t : {&m.adds, &m.deletes})
      if (int rc = db_table_grant(m.inst, t->c_str(), kPrivAllFour - w.held, w.with_grant_option, w.grantee.c_str()))
        return rc;
  return 0;
}

// Gives the admin owner the four data rights on one table. It logs a failure and also returns it,
// because the callers differ: some stop the switch, others just note it.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const Text& table) {
  const int rc = db_grant_revoke(inst, u"SELECT,DELETE,UPDATE,INSERT", table, db_admin_owner(inst), true, false);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_grant_all_privileges_to_vyr Execute error (%d).\n", rc);
  return rc;
}

// Creates d<n>, its primary key, the index on DELETED_AT and the admin grant. Once the table
// exists, a failure drops it again before returning, so the caller has nothing to remove.
int S_create_deletes_table(Mv& m) {
  DB_COLUMN_DEF cols[3];
  vyr::cli::db_deletes_table_columns(m.reg->object_flags, cols);
  Text storage;
  // The text is only checked here, because the table maker is given the keyword's name instead.
  // Checking first means that a bad clause fails while there is still no table to drop.
  if (int rc = clause(m, kD_STORAGE, &storage)) return rc;
  if (int rc = DB_table_create(m.inst, m.deletes_full.c_str(), 3, cols, m.reg->config_keyword, DB_TABLE_KIND_DELETES))
    return rc;
  const Text& d = m.deletes;
  // The key leads with the state, so it cannot serve a search by DELETED_AT alone. The second
  // index, d<n>_idx2, covers that.
  const Text key_columns = u"VYR_STATE_ID, VYR_DELETES_ROW_ID, DELETED_AT";
  Text sql = u"alter table " + d + u" ADD CONSTRAINT " + d + u"_pk PRIMARY KEY  ";
  int rc = 0;
  Text index_all, index_deleted, partition;
  if (m.k) {
    if (rc == 0) rc = clause(m, kD_INDEX_ALL, &index_all);
    // The clause is read and checked on Azure as well, and then replaced by a blank. A malformed
    // clause therefore fails on either platform.
    if (rc == 0 && m.inst->azure) index_all = u" ";
    // The statement is put together even after a clause failed, but the test of rc below keeps it
    // from running. With registration 57 the constraint is named d57_pk.
    sql += m.number(kD_CLUSTER_ALL) > 0 ? u" CLUSTERED (" + key_columns + u") " + index_all
                                        : u" NONCLUSTERED (" + key_columns + u") " + index_all + u" ";
  } else {
    sql += u" NONCLUSTERED (" + key_columns + u") ";
  }
  if (rc == 0) rc = run(m.inst, sql);
  if (rc == 0 && m.k) {
    rc = extra_column(m, kD_PARTITION_DELETED_AT, d, {u"DELETED_AT"}, &partition);
    if (rc == 0) rc = clause(m, kD_INDEX_DELETED_AT, &index_deleted);
    if (rc == 0) {
      // SQL Server allows one clustered index per table. A keyword that sets both kD_CLUSTER_ALL
      // and kD_CLUSTER_DELETED_AT above 0 makes this statement fail, and the deletes table is
      // dropped again.
      sql = (m.number(kD_CLUSTER_DELETED_AT) > 0 ? u"CREATE clustered INDEX " : u"CREATE INDEX ") + d + u"_idx2 on " +
            d + u" (DELETED_AT" + partition + u")";
      if (!index_deleted.empty()) sql += u"  " + index_deleted;
      rc = run(m.inst, sql);
    }
  } else if (rc == 0) {
    rc = run(m.inst, u"CREATE INDEX " + d + u"_idx2 on " + d + u" (DELETED_AT)");
  }
  if (rc == 0) rc = S_grant_all_privileges_to_vyr(m.inst, m.deletes_full);
  if (rc != 0) drop_keeping_error(m.inst, m.deletes_full);
  return rc;
}

// The base table's indexes that the adds table must not copy.
int excluded_indexes(Mv& m, const std::vector<XmlColumn>& xml, std::vector<Text>* out) {
  const bool native_xml = m.reg->object_flags & kRegNativeXml;
  // The row-id index goes by one of two names. For registration 57 it is "R57_pk" with a native
  // layer, or with a native XML column and a keyword. In the other cases the name comes from
  // db_make_rowid_index_name.
  const Text rowid_index = m.native() || (m.k && native_xml) ? u"R" + m.id + u"_pk"
                                                             : db_make_rowid_index_name(m.reg->registration_id, nullptr);
  if (int rc = db_companion_engine_indexes(m.inst, m.business, rowid_index, m.reg->rowid_column, out)) return rc;
  std::vector<int32_t> xml_ids;
  // Without a registration keyword the XML columns' id indexes are not put on the exclusion list.
  if (m.k)
    for (const XmlColumn& x : xml) xml_ids.push_back(x.id);
  db_companion_column_indexes(xml_ids, m.has_raster ? m.raster.rastercolumn_id : 0, out);
  // Spatial indexes are left out of the general copy because S_create_adds_table has the adds
  // table's own one made as a later step.
  if (m.native()) {
    std::vector<SPATIAL_INDEX_ROW> rows;
    if (int rc = S_get_spatial_indexes(m.inst, m.business, &rows)) return rc;
    for (const SPATIAL_INDEX_ROW& r : rows) out->push_back(r.index_name);
    // Read again near the end of S_create_adds_table, so this function must run before the native
    // spatial index is made.
    m.base_spatial_index = !rows.empty();
  }
  // Native XML indexes are excluded here and rebuilt on the adds table from their own
  // descriptions, after the general copy.
  return native_xml ? db_companion_native_xml_indexes(m.inst, m.business, out) : 0;
}

// A binary layer's shape index on the adds table, clustered on the spatial column.
int adds_shape_index(Mv& m) {
  const Text index = u"a" + vyr::common::db_decimal(m.layer->layer_id) + u"_ix1_a";
  // An index already standing under this name, "a12_ix1_a" for layer 12, is removed before the new
  // one is made. The two codes let through mean that there was nothing to remove. The drop happens
  // even when no new index is wanted.
  int rc = run(m.inst, u"DROP INDEX " + index + u" ON " + m.adds);
  if (rc != 0 && rc != QO_TABLE_NOEXIST && rc != QO_INDEX_NOEXIST) return rc;
  const Text shape = vyr::core::wstr(m.layer->spatial_column);
  const Text on = vyr::core::wstr(m.layer->owner) + u"." + m.adds;
  // A first grid size of -1 means that the layer has no grid. The index is then made only on
  // Azure, and there only if the registration has no keyword or kA_CLUSTER_SHAPE is exactly 1.
  const bool grid = m.layer->gsize1 != -1;
  Text sql;
  bool wanted = grid;
  if (!m.k) {
    sql = u"CREATE CLUSTERED INDEX " + index + u" ON " + on + u" (" + shape + u") ";
    wanted = wanted || m.inst->azure;
  } else {
    Text partition, storage;
    if ((rc = extra_column(m, kA_PARTITION_SHAPE, m.adds, {shape}, &partition)) != 0) return rc;
    if ((rc = clause(m, kA_INDEX_SHAPE, &storage)) != 0) return rc;
    const int cluster = m.number(kA_CLUSTER_SHAPE);
    sql = (cluster != 0 ? u"CREATE CLUSTERED INDEX " : u"CREATE  INDEX ") + index + u" ON " + on + u" (" + shape +
          partition + u") ";
    // The storage clause was checked above on either platform, but it is left out of the statement
    // on Azure.
    if (!m.inst->azure && !storage.empty()) sql += u"  " + storage + u" ";
    wanted = wanted || (m.inst->azure && cluster == 1);
  }
  return wanted ? run(m.inst, sql) : 0;
}

// Ties each XML column of the adds table to its document table, so a row version cannot name a
// document that does not exist. It then indexes those columns that have a keyword of their own.
// The column names go into the DDL unquoted, which relies on the identifier check in
// db_registration_xml_columns.
int adds_xml_objects(Mv& m, const std::vector<XmlColumn>& xml) {
  for (const XmlColumn& x : xml) {
    const Text doc = db_make_xml_doc_table_name(x.id, m.reg->database_name, m.reg->owner);
    if (int rc =
            run(m.inst, u"ALTER TABLE " + m.adds + u" ADD CONSTRAINT vyr_xmlid_afk" + vyr::common::db_decimal(x.id) +
                            u" FOREIGN KEY (" + x.name + u")   REFERENCES " + doc + u" (vyr_xml_id)"))
      return rc;
    if (x.keyword.empty()) continue;
    DB_DBTUNE_KEYWORD* own = nullptr;
    if (int rc = db_load_keyword(m.inst, x.keyword.c_str(), true, &own)) return rc;
    if (!own) continue;
    // A copy of the switch's data with just the keyword exchanged. The helpers then read the XML
    // column's settings instead of the registration's, and m keeps its own keyword for later
    // steps.
    Mv with_own = m;
    with_own.k = own;
    Text partition, storage;
    if (int rc = extra_column(with_own, kA_PARTITION_XML, m.adds, {x.name}, &partition)) return rc;
    if (int rc = clause(with_own, kA_INDEX_XML, &storage)) return rc;
    if (m.inst->azure) storage = u" ";
    const Text kind = with_own.number(kA_CLUSTER_XML) != 0 ? u"CLUSTERED" : u" ";
    if (int rc = run(m.inst, u"CREATE " + kind + u" INDEX vyr_xmlid_aix" + vyr::common::db_decimal(x.id) + u" ON " +
                                 m.owner + u"." + m.adds + u" (" + x.name + partition + u") " + storage))
      return rc;
  }
  return 0;
}

// Prepares the raster column on the adds table. The ST raster kind gets user triggers and no
// index. The other kinds get an index named by the raster column's id, such as vyr_rix_9_a for
// column 9.
int adds_raster_objects(Mv& m) {
  // The triggers' maker qualifies the table by the column's owner: it takes the bare name.
  if (m.raster_kind == kRasterKindStRaster) return db_rastercolumn_create_user_trigger(m.inst, &m.raster, m.adds.c_str());
  DB_DBTUNE_KEYWORD* own = nullptr;
  // A raster column without a keyword is no error: own stays null and the index is made without
  // CLUSTERED and without a storage clause. A keyword that is named but not found does end the
  // switch.
  if (m.raster.config_keyword[0]) {
    const int rc = db_load_keyword(m.inst, m.raster.config_keyword, true, &own);
    if (rc == QO_DBTUNE_KEYWORD_NOTFOUND) return QO_KEYWORD_NO_ROWS;
    if (rc != 0) return rc;
  }
  Mv with_own = m;
  with_own.k = own;
  const Text column = vyr::core::wstr(m.raster.column_name);
  // The name comes from the raster record, which prepare does not check, and it goes into the DDL
  // unquoted.
  if (db_check_table_name(m.inst, column.c_str()) != 0) return QO_INVALID_NAME;
  Text partition, storage;
  if (int rc = extra_column(with_own, kA_PARTITION_RASTER, m.adds, {column}, &partition)) return rc;
  if (int rc = clause(with_own, kA_INDEX_RASTER, &storage)) return rc;
  if (m.inst->azure) storage = u" ";
  // own is tested first so that no setting is read from a missing keyword.
  const Text kind = own && with_own.number(kA_CLUSTER_RASTER) != 0 ? u"CLUSTERED" : u" ";
  return run(m.inst, u"CREATE " + kind + u" INDEX vyr_rix_" + vyr::common::db_decimal(m.raster.rastercolumn_id) +
                         u"_a ON " + m.owner + u"." + m.adds + u" (" + column + partition + u") " + storage);
}

// Builds a<n> in a fixed order: the table and its key, the state index, the admin grant, the
// copied indexes, then the layer, XML and raster objects and the check constraints.
// excluded_indexes must run before the copy, since it names what the later steps make themselves.
// A failure after the table exists drops the table.
int S_create_adds_table(Mv& m) {
  const bool native_xml = m.reg->object_flags & kRegNativeXml;
  // Read only when a keyword shapes the key.
  bool clustered = m.k ? m.number(kA_CLUSTER_ROWID) > 0 : true;
  if (m.native()) clustered = true;
  Text columns;
  bool large = false;
  int32_t count = 0;
  if (int rc = db_table_build_column_list(m.inst, m.reg, &columns, &large, &count, nullptr)) return rc;
  // The state id is appended straight after the column list, so that list must end with its own
  // separator. The key is the row id and the state together: row 7 written in states 3 and 5 is
  // stored as (7,3) and (7,5).
  Text sql = u"CREATE TABLE " + m.adds + u" (" + columns + u"VYR_STATE_ID BIGINT NOT NULL, CONSTRAINT " + m.adds +
             u"_rowid_ix1 PRIMARY KEY ";
  if (m.k) {
    Text partition, index_rowid, storage;
    // The partition column is looked up in the business table because the adds table does not
    // exist yet. The lookups after the create use the adds table.
    if (int rc = extra_column(m, kA_PARTITION_ROWID, m.business, {m.rowid, u"VYR_STATE_ID"}, &partition)) return rc;
    if (int rc = clause(m, kA_INDEX_ROWID, &index_rowid)) return rc;
    if (int rc = clause(m, kA_STORAGE, &storage)) return rc;
    // A native layer or a native XML column overrides the keyword's choice. SQL Server builds
    // spatial and XML indexes only on a table with a clustered primary key.
    sql += (clustered || native_xml ? u" CLUSTERED (" : u" NONCLUSTERED (") + m.rowid + u", VYR_STATE_ID" + partition +
           u")";
    // Placed before the closing bracket, this clause belongs to the key constraint. The storage
    // clause comes after the bracket and belongs to the table.
    if (!index_rowid.empty()) sql += u" " + index_rowid + u" ";
    sql += u")";
    if (!storage.empty()) sql += u" " + storage;
  } else {
    sql += u" NONCLUSTERED (" + m.rowid + u", VYR_STATE_ID) )";
  }
  // Until this succeeds there is nothing to clean up, so failures return at once. From here on
  // they are carried in rc to the drop at the end.
  if (int rc = run(m.inst, sql)) return rc;

  int rc = 0;
  int32_t level = 0;
  db_get_server_version_level(m.inst, &level);
  // Moves large values off the data pages, if the keyword asks for it, the server is new enough
  // and the table has such a column.
  if (m.k && level > 1 && m.number(kA_OUT_OF_ROW) > 0 && large) {
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 160}};
    rc = db_cursor_prepare(st, m.inst, u"sp_tableoption ?,'large value types out of row','1' ", one);
    if (rc == 0) rc = db_cursor_set_text(st, 1, m.adds);
    if (rc == 0) rc = st.execute();
    // The procedure returns no result set, so having no rows counts as success.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  if (rc == 0) {
    if (!m.k) {
      sql = u"CREATE INDEX " + m.adds + u"_state_ix2 ON " + m.adds + u" (VYR_STATE_ID) ";
    } else {
      Text partition, storage;
      rc = extra_column(m, kA_PARTITION_STATEID, m.adds, {u"VYR_STATE_ID"}, &partition);
      if (rc == 0) rc = clause(m, kA_INDEX_STATEID, &storage);
      // The primary key leads with the row id, so finding the rows of one state needs this index.
      // If the key is already clustered, a kA_CLUSTER_STATEID of 1 or more asks for a second
      // clustered index, which SQL Server refuses, and the switch fails.
      sql = (m.number(kA_CLUSTER_STATEID) >= 1 ? u"CREATE CLUSTERED INDEX " : u"CREATE INDEX ") + m.adds +
            u"_state_ix2 ON " + m.adds + u" (VYR_STATE_ID" + partition + u") ";
      if (!storage.empty()) sql += u"  " + storage + u" ";
    }
    if (rc == 0) rc = run(m.inst, sql);
    if (rc == QO_TABLE_NOEXIST) rc = 0;
  }
  if (rc == 0) rc = S_grant_all_privileges_to_vyr(m.inst, m.adds);
  std::vector<XmlColumn> xml;
  // Without the XML flag the list stays empty, and the XML steps below then have nothing to do.
  if (rc == 0 && (m.reg->object_flags & DB_REG_XML)) rc = xml_columns(m, &xml);
  std::vector<Text> excluded, allowed;
  if (rc == 0) rc = excluded_indexes(m, xml, &excluded);
  if (rc == 0 && m.layer) {
    // For layer 12 the list holds "a12_ix1" if the layer has a grid, and "a12_fk1" either way.
    if (m.layer->gsize1 != -1) allowed.push_back(u"a" + vyr::common::db_decimal(m.layer->layer_id) + u"_ix1");
    allowed.push_back(u"a" + vyr::common::db_decimal(m.layer->layer_id) + u"_fk1");
  }
  // Only the caller's leave copies a unique index: a multiversioned view gives none.
  const bool allow_unique = m.allow_unique;
  if (rc == 0)
    rc = db_table_duplicate_indexes(m.inst, m.business.c_str(), m.adds.c_str(), excluded, allow_unique, allowed,
                                    m.reg->config_keyword, 1);
  // Comes after the general copy because it drops and remakes an index by name.
  if (rc == 0 && m.binary() && !native_xml) rc = adds_shape_index(m);
  if (rc == 0) rc = adds_xml_objects(m, xml);
  if (rc == 0 && native_xml) {
    std::vector<DB_NATIVE_XMLINDEX_INFO> xi;
    rc = db_table_get_xml_indexes(m.inst, m.business.c_str(), &xi);
    if (rc == 0) rc = db_table_create_xml_indexes(m.inst, m.adds, xi, 1);
  }
  if (rc == 0 && m.has_raster) rc = adds_raster_objects(m);
  if (rc == 0) rc = db_table_duplicate_check_constraints(m.inst, m.table.c_str(), m.adds, u"A", nullptr);
  if (rc == 0 && m.native()) {
    // The registration is marked versioned only after this call: the index maker is told so.
    DB_REGINFO versioned = *m.reg;
    // The flag is set on a copy, so the caller's registration is unchanged if this or a later step
    // fails.
    versioned.object_flags |= DB_REG_MULTIVERSION;
    rc = db_layer_create_native_spatial_index(m.inst, m.layer, &versioned, m.base_spatial_index);
  }
  if (rc == 0 && m.inst->azure && !m.layer && !native_xml && !m.has_raster)
    rc = db_table_duplicate_clustered_index(m.inst, m.reg, m.adds, 1);
  // Removes the adds table only. The deletes table, made earlier, is dropped by enable.
  if (rc != 0) drop_keeping_error(m.inst, m.adds);
  return rc;
}

// Changes the key of a layer's CAD side table between GEOMETRY_ID alone (off) and GEOMETRY_ID with
// VYR_STATE_ID (on), adding or dropping the state column with it. enable also calls it with 0 to
// reverse its own change when a later step fails.
int S_rewrite_cad_table(DB_INSTANCE* inst, int32_t on, const QO_LAYER* layer, const DB_REGINFO* reg) {
  (void)reg;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_load_keyword(inst, layer->layer_config, false, &k)) return rc;
  Text pk = k ? db_keyword_text(k, kGEOMTAB_PK) : Text();
  if (int rc = db_dbtune_check_clause(pk)) return rc;
  const Text id = vyr::common::db_decimal(layer->layer_id);
  const Text cad = u"VYR_GEOMETRY" + id;
  // The leading # makes it a temporary table of the session: layer 12 uses #VYR_GEOMETRY12_tmp for
  // VYR_GEOMETRY12.
  const Text temp = u"#" + cad + u"_tmp";
  const bool azure = inst->azure != 0;
  auto exec = [&](const Text& sql) { return db_execute_immediate(inst, sql, true, 1); };
  // Both forms of the key carry the same constraint name, so the one drop_key statement removes
  // either.
  auto key_on = [&](const Text& columns) {
    Text key = u"ALTER TABLE " + cad + u" ADD CONSTRAINT geom" + id + u"_idx PRIMARY KEY CLUSTERED (" + columns + u")";
    if (!pk.empty()) key += u" " + pk;
    return key;
  };
  // Each change commits on its own, so a failure undoes the changes made so far, newest
  // first, until the table stands as it was (its key, its state column and that
  // column's default). On Azure the rows wait in a temporary table while the key
  // changes: they go back into the side table whatever happens after it was emptied, or
  // they would be lost with the session. The first failure is the answer.
  const Text add_state = u"ALTER TABLE " + cad + u" ADD VYR_STATE_ID BIGINT NOT NULL CONSTRAINT geomdef" + id + u" DEFAULT 0";
  const Text drop_default = u"ALTER TABLE " + cad + u" DROP CONSTRAINT geomdef" + id;
  const Text drop_state = u"ALTER TABLE " + cad + u" DROP COLUMN VYR_STATE_ID";
  const Text drop_key = u"ALTER TABLE " + cad + u" DROP CONSTRAINT geom" + id + u"_idx";
  bool emptied = false;
  std::vector<Text> undo;  // what puts each change back, the newest last
  // Ends the rewrite on success as well as on failure. With rc 0 it skips the undo list but still
  // returns the waiting rows on Azure, and the result of that insert becomes the answer.
  auto put_back = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    if (rc != 0)
      for (auto it = undo.rbegin(); it != undo.rend(); ++it) exec(*it);
    int back = 0;
    if (emptied) {
      // Runs after the undo list, when the table has its final shape. The statement names no
      // state, so where VYR_STATE_ID exists its default gives the rows state 0.
      back = exec(u"INSERT INTO " + cad + u" (GEOMETRY_ID, CAD) SELECT GEOMETRY_ID, CAD FROM " + temp);
      exec(u"DROP TABLE " + temp);
    }
    if (rc != 0) {
      inst->common.xerr = kept;
      return rc;
    }
    return back;
  };
  if (azure) {
    // A temporary table is visible only to the session that made it, so the statements that fill
    // and read it must run on this same connection.
    if (int rc = db_execute_on(inst, inst->primary,
                               u"CREATE TABLE " + temp + u" (GEOMETRY_ID BIGINT NOT NULL, CAD VARBINARY(max))", true))
      return rc;
    Text fill = u"INSERT INTO " + temp + u"(GEOMETRY_ID, CAD) SELECT GEOMETRY_ID, CAD FROM " + cad + u" ";
    // When switching off, only the rows of state 0 are kept. The truncate below then removes the
    // rest, which is why the later DELETE is needed only off Azure.
    if (!on) fill += u"WHERE VYR_STATE_ID = 0";
    // The side table is still unchanged here, and also if the truncate fails, so these returns do
    // not go through put_back.
    if (int rc = exec(fill)) return rc;
    if (int rc = exec(u"TRUNCATE TABLE " + cad + u" ")) return rc;
    emptied = true;
  }
  if (on) {
    // The default gives existing rows state 0, so ids that were unique alone stay unique in the
    // wider key.
    if (int rc = exec(add_state)) return put_back(rc);
    // The list is run from its end, so the default goes before the column. SQL Server refuses to
    // drop a column that still has a default constraint.
    undo.insert(undo.end(), {drop_state, drop_default});
    if (int rc = exec(drop_key)) return put_back(rc);
    undo.push_back(key_on(u"GEOMETRY_ID"));
    // If this fails, the undo runs in this order: the key on GEOMETRY_ID, the drop of the default,
    // the drop of the state column.
    if (int rc = exec(key_on(u"GEOMETRY_ID, VYR_STATE_ID"))) return put_back(rc);
  } else {
    // The key must go first, because a column that is part of a key cannot be dropped.
    if (int rc = exec(drop_key)) return put_back(rc);
    undo.push_back(key_on(u"GEOMETRY_ID, VYR_STATE_ID"));
    if (int rc = exec(drop_default)) return put_back(rc);
    undo.push_back(u"ALTER TABLE " + cad + u" ADD CONSTRAINT geomdef" + id + u" DEFAULT 0 FOR VYR_STATE_ID");
    // The rows of other states belong to the versions already dropped.
    if (!azure)
      if (int rc = exec(u"DELETE FROM " + cad + u" WHERE VYR_STATE_ID != 0")) return put_back(rc);
    if (int rc = exec(drop_state)) return put_back(rc);
    // Every row left is of state 0: the column comes back as it was, default and all.
    undo.back() = add_state;
    // If this fails, add_state brings back the column with its default, and then the two-column
    // key is made again.
    if (int rc = exec(key_on(u"GEOMETRY_ID"))) return put_back(rc);
  }
  return put_back(0);
}

// The registration's names and side records; -162 another database.
int prepare(Mv& m, bool on) {
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(m.inst, current);
  // An empty database name passes as the current database.
  if (m.reg->database_name[0] && db_compare_names(m.inst, current, m.reg->database_name) != 0)
    return QO_INVALID_DATABASE;
  // These names are joined into DDL without quotes, so each must be present and a plain identifier
  // before any statement is built.
  for (const VYRWCHAR* part : {m.reg->owner, m.reg->table_name, m.reg->rowid_column})
    if (!part[0] || db_check_table_name(m.inst, part) != 0) return QO_INVALID_NAME;
  if (m.reg->database_name[0] && db_check_table_name(m.inst, m.reg->database_name) != 0) return QO_INVALID_NAME;
  m.owner = vyr::core::wstr(m.reg->owner);
  m.table = vyr::core::wstr(m.reg->table_name);
  m.rowid = vyr::core::wstr(m.reg->rowid_column);
  m.id = vyr::common::db_decimal(m.reg->registration_id);
  m.business = db_make_table_name(m.reg->database_name, m.owner, m.table);
  m.adds = u"a" + m.id;
  m.deletes = u"d" + m.id;
  m.deletes_full = db_make_deletes_table_name(m.inst, m.reg->registration_id, m.reg->database_name, m.reg->owner);
  if (m.reg->object_flags & DB_REG_RASTER) {
    if (int rc = DB_rastercolumn_get_info_by_name(m.inst, nullptr, m.business.c_str(), nullptr, m.reg->owner, &m.raster))
      return rc;
    m.has_raster = true;
    // The storage kind sits in the bits from 16 up: a masked value of 0x20000 gives kind 2.
    m.raster_kind = (m.raster.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) >> 16;
  }
  (void)on;
  return 0;
}

int read_layer(Mv& m) {
  // A table without the layer flag is a success that leaves m.layer null.
  if (!(m.reg->object_flags & DB_REG_LAYER)) return 0;
  return DB_layer_get_info_by_table_name(m.inst, nullptr, m.business.c_str(), nullptr, m.reg->owner, &m.layer);
}

int grant_or_log(Mv& m, const Text& table) {
  const int rc = S_grant_all_privileges_to_vyr(m.inst, table);
  if (rc != 0) MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR, "Unable to grant all rights for user VYR on %U.\n", table.c_str());
  return rc;
}

int raster_grants(Mv& m) {
  // Room for the four table kinds. The fixed order below decides the sequence of grants, and a
  // table that this raster kind does not use is passed over.
  RasterTable tables[4];
  const int n = db_raster_tables_of_kind(m.raster_kind, tables);
  static const RasterTable order[4] = {RasterTable::raster, RasterTable::band, RasterTable::block, RasterTable::aux};
  int rc = 0;
  for (RasterTable want : order) {
    bool used = false;
    for (int i = 0; i < n; ++i) used = used || tables[i] == want;
    if (!used) continue;
    const Text t = db_raster_qualified(vyr::core::wstr(m.raster.database_name), vyr::core::wstr(m.raster.owner),
                                       db_raster_table_bare(want, m.raster.rastercolumn_id));
    rc = S_grant_all_privileges_to_vyr(m.inst, t);
    if (rc != 0)
      MUB_print_vyrerr(m.inst->common.log, VYR_LOG_DIAG, "Unable to grant all rights for user VYR on %U.\n", t.c_str());
  }
  return rc;
}

// First come the checks and reads, then the two companions, then the grants and side objects, and
// the commit last. The helpers that make the companions clean up after themselves. The undo below
// covers what comes after both exist.
int enable(Mv& m) {
  VYRWCHAR user[MSS_NAME_LEN] = {};
  DB_instance_get_current_user(m.inst, user);
  // The switch may be turned on only by the table's owner, as the bare companion names need the
  // connected user's own schema.
  if (db_compare_names(m.inst, user, m.reg->owner) != 0) return QO_NOT_OWNER;
  if (int rc = identity_check(m)) return rc;
  if (m.reg->config_keyword[0])
    if (int rc = db_load_keyword(m.inst, m.reg->config_keyword, true, &m.k)) return rc;
  std::vector<Writer> writers;
  // The writers' missing rights are read before any grant is changed, so the list describes the
  // state before the switch.
  if (int rc = vyr::common::db_versioned_writers_missing(m.inst, *m.reg, &writers)) return rc;
  if (m.widen_grants)
    if (int rc = vyr::common::db_versioned_writers_widen_base(m.inst, *m.reg, m.business, writers)) return rc;
  // Must come before the adds table, whose key, indexes and exclusions depend on the layer's
  // storage.
  if (int rc = read_layer(m)) return rc;
  if (int rc = S_create_deletes_table(m)) return rc;
  if (int rc = S_create_adds_table(m)) {
    drop_keeping_error(m.inst, m.deletes_full);
    return rc;
  }
  const Text adds_full = db_make_adds_table_name(m.inst, m.reg->registration_id, m.reg->database_name, m.reg->owner);
  // From here a failure removes both companions and puts back what was taken away; the
  // CAD side table's key only when it was changed (its old key would go otherwise).
  bool layer_trigger_dropped = false, raster_trigger_dropped = false, cad_rewritten = false;
  // Each flag is set only after its step succeeded, so nothing is restored that was not taken
  // away. The DBMS error is saved first because the repair statements may overwrite it.
  auto undo = [&](int rc) {
    const DB_XERR kept = m.inst->common.xerr;
    if (layer_trigger_dropped) DB_layer_create_user_trigger(m.inst, m.layer);
    if (raster_trigger_dropped) DB_rastercolumn_create_user_trigger(m.inst, &m.raster);
    if (cad_rewritten) S_rewrite_cad_table(m.inst, 0, m.layer, m.reg);
    DB_table_drop(m.inst, adds_full.c_str());
    DB_table_drop(m.inst, m.deletes_full.c_str());
    m.inst->common.xerr = kept;
    return rc;
  };
  if (int rc = db_table_copy_grants(m.inst, m.reg->owner, m.reg->table_name, {m.adds, m.deletes}, false, 0))
    return undo(rc);
  // With widened grants the copy above has already given the companions the full rights. Otherwise
  // the difference is granted here.
  if (!m.widen_grants)
    if (int rc = complete_writers_delta_grants(m, writers)) return undo(rc);
  if (int rc = S_grant_all_privileges_to_vyr(m.inst, m.business)) return undo(rc);
  if (m.binary()) {
    if (int rc = DB_layer_drop_user_trigger(m.inst, m.layer->layer_id)) return undo(rc);
    layer_trigger_dropped = true;
    // A failed grant on this table is only logged, while one on the feature table ends the switch.
    grant_or_log(m, db_make_spix_table_name_for_layer(m.layer, true));
    if (int rc = grant_or_log(m, db_make_feature_table_name_for_layer(m.layer, true))) return undo(rc);
  } else if (m.cad_side_table()) {
    if (int rc = S_rewrite_cad_table(m.inst, 1, m.layer, m.reg)) return undo(rc);
    // Set only on success, because S_rewrite_cad_table undoes its own partial changes.
    cad_rewritten = true;
    if (int rc = grant_or_log(m, db_make_geometry_table_name(m.layer->layer_id, m.layer->database_name, m.layer->owner)))
      return undo(rc);
  }
  if (m.has_raster) {
    if (m.raster_kind != kRasterKindStRaster) {
      // A failure here does not stop the switch. The flag then stays false, so the undo does not
      // create a trigger that was never dropped.
      if (DB_rastercolumn_drop_user_trigger(m.inst, m.raster.rastercolumn_id) != 0)
        MUB_print_vyrerr(m.inst->common.log, VYR_LOG_DIAG, "Unable to drop raster column trigger.\n");
      else
        raster_trigger_dropped = true;
    }
    if (int rc = raster_grants(m)) return undo(rc);
  }
  const Text get = db_make_get_ids_procedure_name(m.reg->database_name, m.reg->owner, m.reg->registration_id);
  const Text give = db_make_return_ids_procedure_name(m.reg->database_name, m.reg->owner, m.reg->registration_id);
  int rc = db_grant_revoke(m.inst, u"EXECUTE", get, db_admin_owner(m.inst), true, false);
  if (rc == 0) rc = db_grant_revoke(m.inst, u"EXECUTE", give, db_admin_owner(m.inst), true, false);
  // Missing id procedures are accepted, and the grant is then simply not made.
  if (rc == QO_TABLE_NOEXIST) rc = 0;
  if (rc != 0) {
    MUB_print_vyrerr(m.inst->common.log, VYR_LOG_ERROR,
                     "Unable to grant execute privilege to user VYR on generator stored procedure.\n");
    return undo(rc);
  }
  return DB_trans_def_commit(m.inst);
}

// Drops both companions and then returns the table's side objects to single-version form. A failed
// drop does not stop that work: it is remembered and returned after the commit, unless a later
// step fails first with its own code.
int disable(Mv& m) {
  const Text adds_full = m.owner + u"." + m.adds;
  if (m.has_raster && m.raster_kind == kRasterKindStRaster) {
    // DROP TABLE fires no delete triggers, and for this raster kind adds_raster_objects puts user
    // triggers on the adds table. This separate call therefore has to come before the drop.
    db_table_delete(m.inst, adds_full.c_str());
  }
  // A companion that cannot be dropped is reported; one already gone is not.
  int dropped = DB_table_drop(m.inst, adds_full.c_str());
  // Saved at once because the second drop may overwrite it. If both drops fail, the adds table's
  // code and error are the ones reported.
  const DB_XERR adds_error = m.inst->common.xerr;
  int deletes_dropped = DB_table_drop(m.inst, m.deletes_full.c_str());
  if (dropped == QO_TABLE_NOEXIST) dropped = 0;
  if (deletes_dropped == QO_TABLE_NOEXIST) deletes_dropped = 0;
  const DB_XERR drop_error = dropped != 0 ? adds_error : m.inst->common.xerr;
  const int drop_rc = dropped != 0 ? dropped : deletes_dropped;
  if (int rc = S_registered_table_clear_modified_flags(m.inst, m.reg->registration_id)) return rc;
  if (m.reg->imv_view_name[0])
    if (int rc = DB_registered_table_delete_imv_view(m.inst, m.reg)) return rc;
  int rc = read_layer(m);
  // A registration flagged for a layer that is gone can still be switched off. With a null layer
  // the table is handled as one without a layer.
  if (rc == QO_LAYER_NOEXIST) {
    rc = 0;
    m.layer = nullptr;
  }
  if (rc != 0) return rc;
  if (m.binary()) {
    DB_REGINFO single = *m.reg;
    // The cleanup is told that the table has a single version, through a copy that leaves the
    // caller's registration as it was.
    single.object_flags &= ~DB_REG_MULTIVERSION;
    const int orphans = db_layer_delete_orphan_shapes(m.inst, m.layer, &single, nullptr, -1);
    if (orphans == QO_TABLE_NOEXIST) return orphans;
    // The trigger that enable dropped is made again even if the orphan cleanup failed, except when
    // a table was missing. The cleanup's failure is still the one returned first.
    const int trigger = DB_layer_create_user_trigger(m.inst, m.layer);
    if (orphans != 0) return orphans;
    if (trigger != 0) return trigger;
  } else if (m.cad_side_table()) {
    if ((rc = S_rewrite_cad_table(m.inst, 0, m.layer, m.reg)) != 0) return rc;
  }
  // The ST raster kind is left out because enable did not drop its trigger on the business table.
  if (m.has_raster && m.raster_kind != kRasterKindStRaster)
    if ((rc = DB_rastercolumn_create_user_trigger(m.inst, &m.raster)) != 0) return rc;
  // Must follow the drop of the adds table: while that table stands, its foreign key holds on to
  // the documents its rows refer to.
  if (m.reg->object_flags & DB_REG_XML)
    if ((rc = db_xml_delete_orphan_docs(m.inst, *m.reg, false)) != 0) return rc;
  // The commit comes before the drop's result is returned, so the cleanup is kept even when a
  // companion could not be dropped.
  if ((rc = DB_trans_def_commit(m.inst)) != 0) return rc;
  if (drop_rc != 0) m.inst->common.xerr = drop_error;
  return drop_rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Entry point for both directions: any nonzero `on` switches versioning on. prepare fills the
// names both paths use and must succeed before either runs. Running out of memory becomes a return
// code, so that exception does not cross the C boundary.
int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* reg, int32_t on, int32_t options) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    Mv m{inst, reg, (options & DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES) != 0,
         (options & DB_MULTIVERSION_WIDEN_WRITER_GRANTS) != 0};
    if (int rc = prepare(m, on != 0)) return rc;
    return on ? enable(m) : disable(m);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace vyr::sqlserver {

int db_companion_engine_indexes(DB_INSTANCE* inst, const Text& business, const Text& rowid_index,
                                const VYRWCHAR* rowid_column, std::vector<Text>* out) {
  // Listed without looking at the catalogue. The scan below may add the same name again.
  out->push_back(rowid_index);
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = db_table_get_index_list(inst, business.c_str(), &count, &list, nullptr)) {
    // A table without indexes is no failure: the result is then just the row-id index.
    if (rc != QO_NO_MORE_ROWS && rc != QO_INDEX_NOEXIST) return rc;
    count = 0;
  }
  // The adds table repeats a row id once per state, so a unique index on that column alone would
  // reject the second version of a row. Unique indexes on several columns are not excluded here.
  for (int32_t i = 0; i < count; ++i)
    if (list[i].unique && list[i].column_count == 1 && db_compare_names(inst, list[i].column_names[0], rowid_column) == 0)
      out->push_back(list[i].index_name);
  // The names were copied into strings above, so the descriptions can be released.
  db_free_index_descriptions(count, list);
  return 0;
}

void db_companion_column_indexes(const std::vector<int32_t>& xml_ids, int32_t raster_id, std::vector<Text>* out) {
  // These are the business table's names. The adds table's own index carries another, so column 5
  // has vyr_xmlid_ix5 there and vyr_xmlid_aix5 on the adds table.
  for (int32_t id : xml_ids) out->push_back(u"vyr_xmlid_ix" + vyr::common::db_decimal(id));
  if (raster_id > 0) out->push_back(u"vyr_rix_" + vyr::common::db_decimal(raster_id));
}

int db_companion_native_xml_indexes(DB_INSTANCE* inst, const Text& business, std::vector<Text>* out) {
  std::vector<DB_NATIVE_XMLINDEX_INFO> xi;
  if (int rc = db_table_get_xml_indexes(inst, business.c_str(), &xi)) return rc;
  for (const DB_NATIVE_XMLINDEX_INFO& x : xi) out->push_back(x.index_name);
  return 0;
}

int db_registration_xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<REG_XML_COLUMN>* out) {
  // Replaces what the list held, unlike the companion index functions, which append.
  out->clear();
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT column_id, column_name, config_keyword FROM " +
                                   db_make_xmlcolumns_table_name(inst) + u" WHERE registration_id = ?",
                               1, pairs, true, kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  // The body reads a row straight after execute(), so its result already tells whether there is a
  // first one. QO_NO_MORE_ROWS ends the loop, whether it comes from execute() or from a later
  // fetch, and it is turned into success below.
  for (rc = rc == 0 ? c.execute() : rc; rc == 0; rc = c.fetch()) {
    REG_XML_COLUMN x;
    VYRWCHAR name[DB_REGINFO_NAME_LEN] = {}, keyword[DB_REGINFO_NAME_LEN] = {};
    int null = 0;
    if ((rc = c.getInt(1, &null, &x.id)) != 0) break;
    if ((rc = c.getWString(2, &null, name, DB_REGINFO_NAME_LEN)) != 0) break;
    if ((rc = c.getWString(3, &null, keyword, DB_REGINFO_NAME_LEN)) != 0) break;
    // At this point null describes the third column only. A column without a keyword gets an empty
    // one, which adds_xml_objects takes as a reason to skip its index.
    if (null) keyword[0] = 0;
    // The name later goes into DDL unquoted. One bad name fails the whole call, though rows read
    // before it stay in the list.
    if (db_check_table_name(inst, name) != 0) return QO_INVALID_NAME;
    x.name = name;
    x.keyword = keyword;
    out->push_back(x);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::sqlserver
