// A table re-created on Informix from another table's DBMS metadata: its columns through
// the one type map, its defaults, identity, key and unique columns, and its spatial
// columns registered in geometry_columns, a spatial reference made when none matches. The
// table is this call's and holds nothing yet: a later step's failure drops it again.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_coordref.h"
#include "catalog/ifx_describe.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_maintenance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/server_config.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Bits of a column's shape_flags; they decide the coordinate dimension written to
// geometry_columns.
constexpr int32_t kHasZ = 0x10000, kHasM = 0x80000;
// Column type of a source column that has no counterpart here; such a column is left out of the
// new table.
constexpr int32_t kUnmapped = 99;
// The answer of the spatial reference lookup that leads to creating one; other non-zero codes are
// errors.
constexpr int32_t kNoSrid = -255;
// Lengths in characters, used both to refuse longer values and to size the bound parameters, so
// the two uses must stay equal.
constexpr int32_t kTextLimit = 2048, kAuthNameLimit = 256;

// The typed ST_ client type the shape flags select (one kind; several are ST_Geometry).
int32_t typed_shape_type(int32_t flags) { return vyr::cli::db_layer_flags_to_column_type(flags); }

// A prepared statement of bound values on the primary connection, left open.
struct Bound {
  vyr::odbc::CliCursor st;
  int rc = 0;
  Bound(DB_INSTANCE* inst, const Text& sql, std::vector<vyr::common::CursorParam> params) {
    // A constructor returns no code, so the result of the prepare is kept in rc, which callers
    // take over before they bind anything.
    rc = ifx_primary_calls().prepare(st, inst, sql, params, true);
  }
};

// types and kept run in step, one entry per created column, while kept[i] indexes the source's
// columns. With source columns 0, 1 and 2 of which 1 is unmapped, kept is {0, 2} and types[1]
// belongs to md.columns[2].
int db_table_set_column_defaults(DB_INSTANCE* inst, const Text& table, const DB_TABLE_METADATA& md, const std::vector<Text>& types,
                 const std::vector<int32_t>& kept) {
  for (size_t i = 0; i < kept.size(); ++i) {
    const DB_COLUMN_METADATA& c = md.columns[kept[i]];
    if (!c.default_text || !c.default_text[0] || c.suppress_default) continue;
    // Informix's MODIFY replaces the column's whole definition, so the statement repeats the type
    // and NOT NULL beside the default; leaving out NOT NULL would make the column nullable.
    const Text text = vyr::core::wstr(c.default_text);
    const Text column = vyr::core::wstr(c.name);
    // A default is one expression of the source's catalogue; anything more stays out.
    int rc = vyr::common::db_sql_fragment_check(text) == 0
                 ? db_execute_ddlsql(inst,
                                     u" ALTER TABLE " + table + u" MODIFY ( " + column + u" " + types[i] + u" DEFAULT " +
                                         text + (c.nullable != 1 ? u"  NOT NULL " : u" ") + u" ) ",
                                     true, 3)
                 : QO_INVALID_PARAM_VALUE;
    // A refused or failed default is logged and the loop goes on: the table is kept without it.
    if (rc != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "WARNING: non-fatal error setting default value for table %U, column %U.\n", table.c_str(),
                       column.c_str());
  }
  return 0;
}

// The key columns come as a separate list of names, so each is checked here before it enters the
// statement. Columns "id" and "part" with the constraint name "pk1" give PRIMARY KEY ( id , part )
// CONSTRAINT pk1; Informix takes the name after the columns. Without a name the clause is left off
// and the DBMS picks one.
int db_table_add_primary_key(DB_INSTANCE* inst, const Text& table, const DB_TABLE_METADATA& md) {
  if (md.pk_column_count < 1) return 0;
  Text sql = u" ALTER TABLE " + table + u"  ADD CONSTRAINT  PRIMARY KEY ( ";
  for (int32_t i = 0; i < md.pk_column_count; ++i) {
    const Text column = vyr::core::wstr(md.pk_columns[i]);
    if (!db_ddl_identifier_ok(column)) return QO_INVALID_NAME;
    sql += (i ? u" , " : u" ") + column;
  }
  const Text name = vyr::core::wstr(md.pk_constraint);
  if (!name.empty() && !db_ddl_identifier_ok(name)) return QO_INVALID_NAME;
  sql += name.empty() ? Text(u" )") : u" ) CONSTRAINT " + name;
  return db_execute_ddlsql(inst, sql, true, 3);
}

// Makes one single-column constraint per marked column, going through kept so that columns left
// out of the table are not named. The first failure ends the loop, and the caller then drops the
// table.
int db_table_add_unique_constraints(DB_INSTANCE* inst, const Text& table, const DB_TABLE_METADATA& md,
                           const std::vector<int32_t>& kept) {
  for (int32_t i : kept) {
    if (!md.columns[i].unique) continue;
    const int rc = db_execute_ddlsql(
        inst, u" ALTER TABLE " + table + u" ADD CONSTRAINT UNIQUE ( " + vyr::core::wstr(md.columns[i].name) + u" ) ",
        true, 3);
    if (rc != 0) return rc;
  }
  return 0;
}

// Writes one row of geometry_columns and commits it. The spatial reference is settled before the
// insert is prepared, because db_srid_create runs and commits a transaction of its own.
int db_geocol_register_column(DB_INSTANCE* inst, const Text& owner, const Text& table, const DB_COLUMN_METADATA& c,
                    KxCoordRef* ref) {
  int32_t geometry = 0;
  vyr::cli::db_layer_flags_to_geometry_type(c.shape_flags, &geometry);
  int32_t srid = 0;
  // A missing coordinate reference is an error, not a default: a shape column cannot be registered
  // without one.
  int rc = ref ? DB_connection_get_valid_srid(inst, 0, ref, &srid) : QO_INVALID_POINTER;
  if (rc == kNoSrid) rc = db_srid_create(inst, ref, &srid);
  if (rc != 0) return rc;
  const int32_t z = (c.shape_flags & kHasZ) ? 1 : 0;
  // Two plain coordinates, plus one for Z and one for M: neither gives 2, either alone gives 3,
  // and both give 3 + 1 = 4.
  const int32_t dimension = (c.shape_flags & kHasM) ? 3 + z : 2 + z;
  // The catalogue column is filled by DBINFO, not by a parameter, so the six parameters start at
  // the schema. Their types are listed in the order of the question marks, and the bindings below
  // must keep that order.
  Bound insert(inst,
               u" INSERT INTO " + db_make_system_table_name(inst, u"geometry_columns") +
                   u"  (    f_table_catalog,    f_table_schema,    f_table_name,    f_geometry_column,    "
                   u"geometry_type,    coord_dimension,    srid  )  VALUES (DBINFO('dbname'), ?, ?, ?, ?, ?, ?) ",
               {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 4},
                {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}});
  rc = insert.rc;
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  if (rc == 0) rc = calls.set_text(insert.st, 1, owner);
  if (rc == 0) rc = calls.set_text(insert.st, 2, table);
  if (rc == 0) rc = calls.set_text(insert.st, 3, vyr::core::wstr(c.name));
  // The middle argument is the null indicator; 0 means that the value is present.
  if (rc == 0) rc = insert.st.setInt(4, 0, geometry);
  if (rc == 0) rc = insert.st.setInt(5, 0, dimension);
  if (rc == 0) rc = insert.st.setInt(6, 0, srid);
  int64_t rows = 0;
  if (rc == 0) rc = calls.execute_count(insert.st, &rows);
  // Closed on success and failure alike, and before the commit.
  insert.st.close();
  return rc == 0 ? calls.commit(inst) : rc;
}

// Builds column definitions from the metadata, creates the bare table, then adds defaults,
// identity, keys and geometry rows by separate statements. Until the create succeeds an error
// simply returns; afterwards errors go through undo, except those of defaults.
int create_from_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const DB_TABLE_METADATA& md, QO_LAYER* layer) {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<int16_t> buffers;
  std::vector<ColumnDefault> defaults;
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < md.column_count; ++i) {
    const DB_COLUMN_METADATA& c = md.columns[i];
    // The skip happens before any of the lists grows, which keeps defs, buffers and kept at the
    // same length and in the same order.
    if (c.column_type == kUnmapped) continue;
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, vyr::core::wstr(c.name));
    // A shape column takes the specific ST_ type that its flags select; other types pass through
    // unchanged.
    d.type = c.column_type == DB_CT_SHAPE ? typed_shape_type(c.shape_flags) : c.column_type;
    d.size = c.size;
    d.decimal_digits = c.decimal_digits;
    d.nullable = c.nullable;
    d.rowid_kind = 3;
    FetchBuffer buffer;
    // 0 stands for a column with no bind type, so that the list still has one entry per column.
    buffers.push_back(db_column_get_bind_type(d, &buffer) == 0 ? buffer.type : int16_t{0});
    defs.push_back(d);
    kept.push_back(i);
  }
  const Text owner = user && user[0] ? vyr::core::wstr(user) : vyr::core::wstr(inst->current_user);
  const Text bare = vyr::core::wstr(md.table_name);
  // The DDL uses the name with its owner, while geometry_columns holds owner and table apart,
  // which is why `bare` is kept.
  const Text table = owner + u"." + bare;
  std::vector<Text> types;
  // The defaults list is passed empty on purpose: they are set later, where one that fails does
  // not cost the table. A failed create returns without the drop, since the name may belong to a
  // table that existed before. Kind 0 is a business table.
  if (int rc = db_table_create_with_defaults(inst, table.c_str(), int32_t(defs.size()), defs.data(), nullptr, 0,
                                             &defaults, buffers.data(), &types))
    return rc;
  // From here the table is this call's own.
  auto undo = [&](int rc) {
    (void)db_execute_ddlsql(inst, u"DROP TABLE " + table, false, kCommitAfter);
    // Hands back the code of the step that failed; the drop's own result is ignored so that it
    // cannot hide the cause.
    return rc;
  };
  db_table_set_column_defaults(inst, table, md, types, kept);
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!md.columns[kept[i]].serial) continue;
    // The server's 64-bit setting picks the wider identity type; with no server configuration it
    // is SERIAL. The numbering starts at 1.
    const Text type = inst->server_config && inst->server_config->int64types ? u"BIGSERIAL" : u"SERIAL";
    if (int rc = db_execute_ddlsql(
            inst, u" ALTER TABLE " + table + u" MODIFY ( " + vyr::core::wstr(defs[i].name) + u" " + type + u"(1) ) ",
            true, 3))
      return undo(rc);
    // Only the first column marked serial becomes the identity; later ones keep their plain type.
    break;
  }
  if (int rc = db_table_add_primary_key(inst, table, md)) return undo(rc);
  if (int rc = db_table_add_unique_constraints(inst, table, md, kept)) return undo(rc);
  // Rows registered under the same name go before the new ones are inserted, so that the table
  // does not end up described twice.
  if (int rc = db_geocol_delete_table(inst, table.c_str())) return undo(rc);
  // A null layer passes a null reference, which the registration refuses. A table with a shape
  // column therefore needs a layer with a coordinate reference, or it is dropped again; one
  // without shape columns does not.
  for (int32_t i : kept)
    if (md.columns[i].column_type == DB_CT_SHAPE)
      if (int rc = db_geocol_register_column(inst, owner, bare, md.columns[i], layer ? layer->coordref : nullptr))
        return undo(rc);
  return 0;
}

}  // namespace

// Works out the authority and checks the lengths first, then locks, numbers, inserts and commits
// as one transaction. srid and ref->srid change only after the commit has succeeded.
int db_srid_create(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (!ref || !ref->description) return QO_COORDSYS_UNKNOWN;
  bool auth_null = false;
  Text auth_name;
  int32_t auth_srid = 0;
  if (RqObject* system = rq_coordsys_from_string(ref->description)) {
    auth_srid = rq_factory_code(system);
    if (auth_srid < 1) {
      // A readable system without a positive code has no authority to record: the name and the
      // number both go in as null.
      auth_null = true;
    } else if (RqObject* authority = rq_object_authority(system)) {
      char text[RQ_NAME_MAX] = {};
      if (rq_authority_name(authority, text, sizeof text) >= 0) auth_name = vyr::core::widen(text);
      rq_coordsys_del(authority);
    }
    // The comparison below is exact, so "unknown" in small letters is refused like any other
    // unreadable text.
    rq_coordsys_del(system);
  } else if (std::strcmp(ref->description, "UNKNOWN") == 0) {
    auth_name = u"TULO";
    auth_srid = kAuthSridUnknownSystem;
  } else {
    return QO_COORDSYS_UNKNOWN;
  }
  const Text text = vyr::core::widen(ref->description);
  // Checked before the lock is taken, so an overlong value is refused with no transaction to undo.
  if (auth_name.size() > size_t(kAuthNameLimit) || text.size() > size_t(kTextLimit)) return QO_NAME_TOO_LONG;
  const Text references = db_make_system_table_name(inst, u"spatial_references");
  // MAX + 1 is this connection's alone until its row is committed.
  int rc = db_execute_ddlsql(inst, u"LOCK TABLE " + references + u" IN EXCLUSIVE MODE", true, kKeepOpen);
  int32_t next = 0;
  if (rc == 0) rc = db_fetch_int(inst, u" SELECT MAX(SRID) + 1 FROM " + references + u" ", &next);
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  if (rc != 0) {
    (void)calls.rollback(inst);
    return rc;
  }
  // With a highest SRID of 12 the new one is 13. An empty table has no maximum to add to, and a
  // highest of -1 would give 0; numbering never goes below 1.
  if (next < 1) next = 1;
  // The description column is set to NULL and the text goes to srtext, the last of the eleven
  // parameters.
  Bound insert(inst,
               u" INSERT INTO " + references +
                   u"  (    srid,    description,    auth_name,    auth_srid,    falsex,    falsey,    xyunits,    "
                   u"falsez,    zunits,    falsem,    munits,    srtext  )  VALUES  (?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, "
                   u"?, ?) ",
               {{DB_CT_INTEGER, 4}, {DB_CT_NSTRING, kAuthNameLimit}, {DB_CT_INTEGER, 4}, {DB_CT_DOUBLE, 8},
                {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                {DB_CT_DOUBLE, 8}, {DB_CT_NSTRING, kTextLimit}});
  rc = insert.rc;
  if (rc == 0) rc = insert.st.setInt(1, 0, next);
  if (rc == 0) rc = auth_null ? calls.set_null(insert.st, 2) : calls.set_text(insert.st, 2, auth_name);
  if (rc == 0) rc = insert.st.setInt(3, auth_null ? 1 : 0, auth_srid);
  const double numbers[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  // The array follows the column list from falsex to munits: index 0 binds parameter 4 and index 6
  // binds parameter 10. Changing either order alone would store values in the wrong columns.
  for (int i = 0; rc == 0 && i < 7; ++i) rc = insert.st.setDouble(4 + i, 0, numbers[i]);
  if (rc == 0) rc = calls.set_text(insert.st, 11, text);
  int64_t rows = 0;
  if (rc == 0) rc = calls.execute_count(insert.st, &rows);
  insert.st.close();
  // The flags and cluster tolerances are written only for an instance with system_tables set. The
  // update runs in the insert's transaction, so the row is not committed without them.
  if (rc == 0 && inst->system_tables) {
    Bound update(inst,
                 u" UPDATE " + references +
                     u" SET    object_flags = ?,    xycluster_tol = ?,    zcluster_tol = ?,    mcluster_tol = ?  WHERE "
                     u"srid = ? ",
                 {{DB_CT_INTEGER, 4}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_INTEGER, 4}});
    rc = update.rc;
    if (rc == 0) rc = update.st.setInt(1, 0, ref->object_flags);
    if (rc == 0) rc = update.st.setDouble(2, 0, ref->xy_cluster_tol);
    if (rc == 0) rc = update.st.setDouble(3, 0, ref->z_cluster_tol);
    if (rc == 0) rc = update.st.setDouble(4, 0, ref->m_cluster_tol);
    if (rc == 0) rc = update.st.setInt(5, 0, next);
    if (rc == 0) rc = calls.execute_count(update.st, &rows);
  }
  // Takes back the insert together with a failed update, and releases the lock.
  if (rc != 0) {
    (void)calls.rollback(inst);
    return rc;
  }
  // The commit ends the lock.
  if ((rc = calls.commit(inst)) != 0) return rc;
  *srid = next;
  // The caller's reference takes the new number too, so that it matches the committed row.
  ref->srid = next;
  return 0;
}

}  // namespace vyr::informix

extern "C" int DB_dbms_table_create_with_metadata(DB_INSTANCE* inst, const VYRWCHAR* user,
                                                  const DB_TABLE_METADATA* metadata, QO_LAYER* layer) {
  // A null columns array is accepted when the count is 0. user and layer may be null: the owner is
  // then the current user, and the layer matters only for shape columns.
  if (!inst || !metadata || (metadata->column_count > 0 && !metadata->columns)) return QO_INVALID_POINTER;
  try {
    return vyr::informix::create_from_metadata(inst, user, *metadata, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
