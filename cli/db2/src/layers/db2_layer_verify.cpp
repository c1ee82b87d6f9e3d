// A layer's table and spatial column checked before the layer is made: the table the
// user's own and no view's surprise, its spatial column a nullable Spatial Extender
// column whose type fits the layer's shapes (or added where the table has none), and the
// srid, extent and spatial reference its shapes have already.
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_catalogue_queries.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_verify.h"
#include "layers/db2_spatial_index.h"
#include "statement/db2_describe.h"
#include "statement/db2_single_values.h"
#include "tables/db2_rowid_fill.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/reginfo.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/cli/stream/spatial_types.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_spatial_index.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/shape/layer.h"

namespace vyr::db2 {

// The asked index kind that stands for a grid; its three cell sizes have to pass
// MUB_verify_grid_sizes.
constexpr int32_t kGridIndex = 1;

namespace {

using Text = std::u16string;

// Shape bits read the same way in a column type's flags and in a layer's eflags, so the two can be
// tested against each other; kOnView is set only on a layer.
constexpr int32_t kPoints = 0x2, kLines = 0x4, kSimpleLines = 0x8, kAreas = 0x10,
                  kMultipart = 0x40000, kOnView = 0x20000000;


// Only ASCII letters are raised; any other character stays as it is.
Text upper_name(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

// A statement prepared on the primary connection's raw calls, its columns readable.
struct Prepared {
  vyr::odbc::CliCursor st;
  SQLRETURN r = SQL_SUCCESS;
  // Filled only when a step fails. After a success it is still zeroed, so its SQLSTATE reads as
  // empty.
  DB_CLI_ERROR record{};
};
// Returns nothing: the outcome stays in p->r and p->record. Callers do not execute the statement;
// they use the SQLSTATE to tell a missing column (42S22) from a missing table (42S02), or describe
// the columns of one that prepared.
void prepare_raw(DB_INSTANCE* inst, const Text& sql, Prepared* p) {
  p->r = p->st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(p->r)) p->r = p->st.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(p->r)) db_cli_get_diag_record(&p->record, inst, p->st.statement(), p->r);
}

// The spatial column selected from the table, both as DB2 takes them.
int column_select(const QO_LAYER& l, Text* sql) {
  const Text column = db_delimited_identifier(vyr::core::wstr(l.spatial_column));
  const Text owner = db_delimited_identifier(vyr::core::wstr(l.owner));
  const Text table = db_delimited_identifier(vyr::core::wstr(l.table_name));
  // A blank owner is allowed and leaves the table unqualified; an owner that is given but cannot
  // be delimited is refused rather than dropped, which would select from another schema's table.
  if (column.empty() || table.empty() || (l.owner[0] && owner.empty())) return QO_INVALID_NAME;
  *sql = u"SELECT " + column + u" FROM " + (l.owner[0] ? owner + u"." : Text()) + table;
  return 0;
}

}  // namespace

// Whether a column of the type's shape flags may hold the layer's shapes: a collection or
// a geometry of any kind always; a single kind when the layer allows it, a multipart one
// only with multipart shapes.
bool db_column_type_fits(int32_t type_flags, int32_t eflags) {
  // 0x40016 is the multipart, area, line and point bits together, so such a column takes every
  // kind, as does one with no bits at all.
  if (type_flags == 0 || type_flags == 0x40016) return true;
  const bool kind = ((type_flags & kPoints) && (eflags & kPoints)) ||
                    ((type_flags & kLines) && (eflags & (kLines | kSimpleLines))) ||
                    ((type_flags & kAreas) && (eflags & kAreas));
  // A column of 0x40010 (multipart areas) fits a layer of 0x40010 but not one of 0x10: the kind
  // matches, yet the layer lacks the multipart bit.
  return kind && (!(type_flags & kMultipart) || (eflags & kMultipart));
}

// Looks the table up in the catalogue by upper-cased owner and name and takes a type starting with
// V as a view. No row means there is no such table, which is reported apart from a failed query.
int db_is_layer_a_view(DB_INSTANCE* inst, const QO_LAYER& l, bool* view) {
  *view = false;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 160}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kTableTypeQuery, params, false);
  if (rc == 0) rc = st.setWString(1, 0, upper_name(vyr::core::wstr(l.owner)).c_str());
  if (rc == 0) rc = st.setWString(2, 0, upper_name(vyr::core::wstr(l.table_name)).c_str());
  if (rc == 0) rc = st.execute();
  Text type;
  bool null = false;
  if (rc == 0) rc = calls.text(st, 1, &null, &type);
  // Tested before the general failure, since an empty result carries no database error worth
  // recording.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_layer_a_view() error (%d).\n", rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *view = !type.empty() && type[0] == u'V';
  return 0;
}

// Judges the column from its description in a prepared SELECT, so no row is fetched and an empty
// table can be checked too.
int db_layer_check_column_type(DB_INSTANCE* inst, const QO_LAYER& l) {
  Text sql;
  if (int rc = column_select(l, &sql)) return rc;
  Prepared p;
  prepare_raw(inst, sql, &p);
  if (!SQL_SUCCEEDED(p.r)) {
    db_cli_set_instance_xerr(inst, p.record);
    return QO_DB_IO_ERROR;
  }
  int32_t flags = 0;
  if (int rc = db_get_spatial_col_eflags(inst, &p.st, 1, &flags)) return rc;
  return db_column_type_fits(flags, l.eflags) ? 0 : int(QO_INVALID_SHAPE_TYPE);
}

// Takes the layer's srid, extent and reference from the shapes already in the column. The layer is
// written only after both queries and the type check have succeeded, so an error leaves it as it
// was. Having nothing to read is a success.
int db_layer_read_column_extent(DB_INSTANCE* inst, QO_LAYER* l) {
  if (!l->spatial_column[0] || !l->owner[0] || !l->table_name[0]) return 0;
  const Text column = db_delimited_identifier(vyr::core::wstr(l->spatial_column));
  const Text owner = db_delimited_identifier(vyr::core::wstr(l->owner));
  const Text table = db_delimited_identifier(vyr::core::wstr(l->table_name));
  if (column.empty() || owner.empty() || table.empty()) return QO_INVALID_NAME;
  Text items;
  // The order fixes the result columns: the srid is column 1 and the eight bounds are columns 2 to
  // 9, which land in v[0] to v[7]. The z bounds are therefore v[4] and v[6], and the m bounds v[5]
  // and v[7].
  const char16_t* parts[][2] = {{u"max", u"ST_Srid"}, {u"min", u"ST_MinX"}, {u"min", u"ST_MinY"},
                                {u"max", u"ST_MaxX"}, {u"max", u"ST_MaxY"}, {u"min", u"ST_MinZ"},
                                {u"min", u"ST_MinM"}, {u"max", u"ST_MaxZ"}, {u"max", u"ST_MaxM"}};
  for (size_t i = 0; i < 9; ++i)
    items += Text(i ? (i == 5 ? u"," : u", ") : u"") + parts[i][0] + u"(DB2GSE." + parts[i][1] + u"(" + column + u"))";
  const Text sql = u"select " + items + u" from " + owner + u"." + table + u" where " + column + u" is not null";
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, {}, false);
  if (rc == 0) rc = st.execute();
  // No row is let through here and ends as a success below, as there is nothing to take over.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    const std::string state = st.lastError().sqlstate;
    // A column that is no geometry, or of a type without these functions: nothing read.
    if (state == "42S22" || state == "42884") return 0;
    db_instance_set_cursor_xerr(inst, st.lastError());
    return rc;
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  int64_t srid = 0;
  bool null = false;
  // An aggregate over no rows still yields one row, of NULLs, so a column without shapes shows up
  // as a null srid. With several srids present, the largest is used.
  calls.int64(st, 1, &null, &srid);
  if (null || srid < 1) return 0;  // no shape, or none in a reference system
  double v[8] = {};
  bool nulls[8] = {};
  for (int i = 0; i < 8; ++i) calls.real(st, i + 2, &nulls[i], &v[i]);
  st.close();
  // Reached only when the column holds shapes with a srid; an empty column returns above without
  // its type being compared.
  if ((rc = db_layer_check_column_type(inst, *l)) != 0) return rc;
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor sr;
  rc = calls.prepare(sr,
                     inst,
                     u"select x_offset, y_offset, x_scale, z_offset, z_scale, m_offset, m_scale, definition from " +
                         db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) +
                         u" sr where sr.srs_id = ?",
                     std::span(&param, 1), false);
  // The cast is on a value already known to be 1 or more; the srid is bound as a four-byte integer
  // to match the parameter declared above.
  if (rc == 0) rc = sr.setInt(1, 0, int32_t(srid));
  if (rc == 0) rc = sr.execute();
  double o[7] = {};
  Text definition;
  for (int i = 0; rc == 0 && i < 7; ++i) rc = calls.real(sr, i + 1, &null, &o[i]);
  if (rc == 0) rc = calls.text(sr, 8, &null, &definition);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, sr.lastError());
    // Shapes naming a srid without a row in the reference table are a case of their own, not a
    // database error.
    return rc == QO_NO_MORE_ROWS ? int(QO_SRID_UNKNOWN) : rc;
  }
  l->minx = v[0], l->miny = v[1], l->maxx = v[2], l->maxy = v[3];
  // A range is taken only when both its ends are there. Shapes without z or m give NULLs, and the
  // layer then keeps the range it came with.
  if (!nulls[4] && !nulls[6]) l->minz = v[4], l->maxz = v[6];
  if (!nulls[5] && !nulls[7]) l->minm = v[5], l->maxm = v[7];
  // A layer may come without a coordinate reference; its extent is still filled, and the offsets,
  // scales and srid are dropped.
  if (KxCoordRef* ref = l->coordref) {
    ref->falsex = o[0], ref->falsey = o[1], ref->xyunits = o[2];
    ref->falsez = o[3], ref->zunits = o[4], ref->falsem = o[5], ref->munits = o[6];
    ref->srid = int32_t(srid);
    // The description buffer must hold 1024 bytes; a longer definition is cut to 1023 characters
    // and its terminator.
    if (ref->description) std::snprintf(ref->description, 1024, "%s", vyr::core::narrow(definition).c_str());
  }
  return 0;
}

namespace {

// The spatial column added to one table: the Spatial Extender type the layer's one kind
// of shape names, else ST_Geometry; one there already is kept.
int add_spatial_column(DB_INSTANCE* inst, const QO_LAYER& l, const Text& table, const Text& column) {
  const char16_t* type = vyr::cli::db_layer_flags_to_spatial_type(l.eflags);
  const int rc = db_execute_ddlsql(inst, u"ALTER TABLE " + table + u" ADD  " + column + u" DB2GSE." + type, false, 1);
  // The column being there already counts as success, so the adds table can be handled whether or
  // not it has the column.
  if (rc == 0 || rc == QO_ALREADY_REGISTERED) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_alter_table() Error executing SQL (%d).\n", rc);
  // A table that is not there stays -37: it is no want of privilege.
  if (rc == QO_TABLE_NOEXIST) return rc;
  // The caller gets only the general I/O error, so the statement's own code is kept in the
  // extended error.
  inst->common.xerr.dbms_code = rc;
  return QO_DB_IO_ERROR;
}

constexpr int32_t kGeomInline = 24;  // the keyword's column option of an added spatial column

// The registration takes the layer's table; a row-id column whose smallest id is below 1
// is numbered afresh from the registration's first id.
int finish_registration(DB_INSTANCE* inst, const QO_LAYER& l, DB_REGINFO* reg, const Text& table) {
  // The names are copied first because the renumbering below finds the table through the
  // registration.
  if (!reg) return 0;
  vyr::core::wcopy(reg->database_name, DB_REGINFO_NAME_LEN, vyr::core::wstr(l.database_name));
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, vyr::core::wstr(l.owner));
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, vyr::core::wstr(l.table_name));
  if (!reg->rowid_column[0]) return 0;
  const Text column = db_delimited_identifier(vyr::core::wstr(reg->rowid_column));
  if (column.empty()) return QO_INVALID_NAME;
  const Text min_sql = u"SELECT MIN(" + column + u") FROM " + table;
  // Starts at 1 so that a query that brings back no row leaves the numbering alone.
  int64_t minimum = 1;
  const int rc = db_fetch_int64(inst, min_sql, &minimum);
  if (rc != 0 && rc != kDb2NoRow && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "FAILED to get minimum row_id_column value from table %U.\nSQL:%U\nError: %d\n", table.c_str(),
                     min_sql.c_str(), rc);
    return rc;
  }
  // A smallest id of 1 or 7 is kept; 0 or -3 has the whole column numbered again.
  if (minimum >= 1) return 0;
  // Works on a copy, so the raised first id does not show up in the caller's registration.
  DB_REGINFO numbered = *reg;
  if (numbered.minimum_id < 1) numbered.minimum_id = 1;
  return db_table_fill_rowid_column(inst, &numbered);
}

}  // namespace

// Gives the registration a row-id column from the table's own integer columns. It must run before
// finish_registration, which checks the ids of the column named here.
int db_sqltype_find_rowid_column(DB_INSTANCE* inst, const QO_LAYER& l, DB_REGINFO* reg) {
  // Flags of zero are taken as a registration not yet loaded, so the hook is asked first. A table
  // that is not registered is no error, and neither is an instance without the hook.
  if (reg->object_flags == 0) {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    const Text name = vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name);
    const int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, name.c_str(), reg)
                                                  : int(QO_TABLE_NOREGISTERED);
    if (found != 0 && found != QO_TABLE_NOREGISTERED) return found;
  }
  // Either bit says a row-id column is settled: 0x1 goes with a column named in the registration,
  // 0x2 with one the engine added.
  if (reg->object_flags & 0x3) return 0;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 160}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kIntegerColumnsQuery, params, false);
  if (rc == 0) rc = st.setWString(1, 0, l.owner);
  if (rc == 0) rc = st.setWString(2, 0, l.table_name);
  if (rc == 0) rc = st.execute();
  Text column;
  bool null = false;
  if (rc == 0) rc = calls.text(st, 1, &null, &column);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_find_rowid_column:: ODBC Exec/Fetc error (%d).\n", rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return rc;
  }
  st.close();
  // The first NOT NULL integer the catalogue names; none leaves the registration as it was.
  if (rc == 0 && !column.empty()) {
    vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, column);
    reg->object_flags |= 0x1;
  }
  // The catalogue read opened a unit of work. It is ended here unless the client has its own
  // transaction, which a commit would end early.
  if (inst->user_transaction) return 0;
  return calls.commit(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
}

// Gives the table, and the adds table of a versioned one, an OBJECTID integer column and records
// it as the row id. An existing OBJECTID is accepted. Nothing is done when the stored or the
// passed registration already has a row-id column.
int db_table_add_objectid_column(DB_INSTANCE* inst, const QO_LAYER& l, const Text& table, const Text& adds,
                                 DB_REGINFO* reg, int32_t* added) {
  if (added) *added = 0;
  // The stored registration is read into a separate record, so changes the caller has made in *reg
  // and not yet saved are not overwritten.
  DB_REGINFO known{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text name = vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name);
  const int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, name.c_str(), &known)
                                                : int(QO_TABLE_NOREGISTERED);
  if (found != 0 && found != QO_TABLE_NOREGISTERED) return found;
  if ((found == 0 && (known.object_flags & 0x3)) || (reg->object_flags & 0x1)) return 0;
  // Without an adds table name, only the base table is altered, even for a versioned registration.
  const bool to_adds = (reg->object_flags & DB_REG_MULTIVERSION) && !adds.empty();
  // The view reads the table's columns as they were: it would have to be made again.
  if (to_adds && (reg->object_flags & DB_REG_HAS_MV_VIEW)) return QO_FUNCTION_NOT_SUPPORTED;
  DB_COLUMN_DEF def{};
  vyr::core::wcopy(def.name, sizeof def.name / sizeof def.name[0], u"OBJECTID");
  def.type = DB_CT_INTEGER;
  int rc = DB_table_add_column(inst, table.c_str(), &def, reg);
  // Separates a column made now from one found in place: only a new one sets 0x2, and only a new
  // one may replace a row-id name the registration already holds.
  const bool made = rc == 0;
  if (made) reg->object_flags |= 0x2;
  else if (rc != QO_COLUMN_EXISTS) return rc;
  if (to_adds)
    if (int failed = DB_table_add_column(inst, adds.c_str(), &def, reg)) return failed;
  if (made || !reg->rowid_column[0]) {
    vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg->object_flags |= 0x1;
  }
  if (added) *added = 1;
  // A registration with an id has a stored row, which must follow the change; one without an id
  // keeps it only in *reg.
  return reg->registration_id > 0 ? DB_sp_registry_def_update(inst, reg) : 0;
}

// Makes sure the table has the layer's spatial column. If it is there, only the row id is looked
// after; if not, the column goes into the base table and a versioned table's adds table, then
// OBJECTID is added, the inline option set and the row ids checked.
int db_alter_table(DB_INSTANCE* inst, const QO_LAYER& l, DB_REGINFO* reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(l.owner));
  const Text bare = db_delimited_identifier(vyr::core::wstr(l.table_name));
  const Text column = db_delimited_identifier(vyr::core::wstr(l.spatial_column));
  if (owner.empty() || bare.empty() || column.empty()) return QO_INVALID_NAME;
  const Text table = owner + u"." + bare;
  Text inline_storage;
  // The keyword is resolved before any ALTER, so an unknown or refused one leaves the table
  // unchanged.
  if (l.layer_config[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg ? reg->object_flags : 0, l.layer_config, &k)) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    for (char16_t c : vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kGeomInline)))
      if (c != u' ' && c != u'\t') inline_storage += c;
    // The option text becomes part of an ALTER statement, so text that would end that statement is
    // refused.
    if (vyr::common::db_dbtune_clause_ends_ddl(inline_storage)) return QO_INVALID_PARAM_VALUE;
  }
  Prepared probe;
  // Only prepared, never run: whether the column exists is read from the prepare's SQLSTATE, and
  // no rows are counted.
  prepare_raw(inst, u"SELECT COUNT(*) FROM " + table + u" WHERE " + column + u" IS NOT NULL", &probe);
  if (SQL_SUCCEEDED(probe.r)) {
    // The column is there: the table may have a row-id column already.
    if (!reg) return 0;
    if (int rc = db_sqltype_find_rowid_column(inst, l, reg)) return rc;
    return finish_registration(inst, l, reg, table);
  }
  const std::string state = vyr::core::narrow(probe.record.sqlstate);
  if (state == "42S02") return QO_TABLE_NOEXIST;
  // Only a missing column (42S22) goes on to the ALTERs. Any other failure says nothing about the
  // column and is returned with its diagnostics.
  if (state != "42S22") {
    db_cli_set_instance_xerr(inst, probe.record);
    return QO_DB_IO_ERROR;
  }
  // 0x8 marks a table with an adds table, which needs the same spatial column and inline option as
  // the base table.
  const bool versioned = reg && (reg->object_flags & 0x8);
  const Text adds = versioned ? db_make_adds_table_name(inst, reg->registration_id, vyr::core::wstr(l.database_name),
                                                        vyr::core::wstr(l.owner))
                              : Text();
  if (int rc = add_spatial_column(inst, l, table, column)) return rc;
  if (versioned)
    if (int rc = add_spatial_column(inst, l, adds, column)) return rc;
  if (reg)
    if (int rc = db_table_add_objectid_column(inst, l, table, adds, reg, nullptr)) return rc;
  if (!inline_storage.empty())
    for (const Text& t : versioned ? std::vector<Text>{table, adds} : std::vector<Text>{table}) {
      const int rc =
          db_execute_ddlsql(inst, u"ALTER TABLE " + t + u" ALTER " + column + u" SET " + inline_storage, false, 1);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_alter_table() Error executing SQL (%d).\n", rc);
        inst->common.xerr.dbms_code = rc;
        return QO_DB_IO_ERROR;
      }
    }
  // Comes last because OBJECTID may just have become the row-id column whose smallest id is
  // checked.
  return finish_registration(inst, l, reg, table);
}

// Settles the table's full name and owner, loads its registration, then checks the spatial column
// or adds it. The layer's names are replaced by the parsed ones along the way, and the later steps
// build their SQL from those.
int db_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  const Text me = vyr::core::wstr(inst->current_user);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(layer->table_name), me, true, &name)) return rc;
  // Only the connected user's own tables pass; the comparison is exact, with no folding of case
  // here.
  if (name.owner != me) return QO_NOT_OWNER;
  // The caller may pass no registration, but the steps below need one to read and fill, so a local
  // one stands in and is dropped at the end.
  DB_REGINFO scratch{};
  DB_REGINFO* reg = registration ? registration : &scratch;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text qualified = name.owner + u"." + name.table;
  int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, qualified.c_str(), reg)
                                          : int(QO_TABLE_NOREGISTERED);
  if (found != 0 && found != QO_TABLE_NOREGISTERED) return found;
  // Cleared so that old contents of the caller's record are not taken for this table's flags and
  // row id.
  if (found != 0) *reg = DB_REGINFO{};
  vyr::core::wcopy(layer->database_name, QO_LAYER_NAME_LEN, name.database);
  // A table named like its spatial column cannot be told from it in DB2's functions.
  Text column = upper_name(vyr::core::wstr(layer->spatial_column));
  // Cut to the column width before comparing, so a longer name is matched by the part that fits.
  if (column.size() > kColumnWidth) column.resize(kColumnWidth);
  if (name.table == column) return QO_INVALID_SPATIAL_COLUMN_NAME;
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, name.table);
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, name.owner);
  bool view = false;
  if (int rc = db_is_layer_a_view(inst, *layer, &view)) return rc;
  // The flag is only ever added: a layer that arrives with it keeps it even if the table is no
  // view. It also keeps OBJECTID from being added below.
  if (view) layer->eflags |= kOnView;
  Text sql;
  if (int rc = column_select(*layer, &sql)) return rc;
  // A bad column is kept here instead of being returned at once, so the commit that ends the
  // catalogue reads still runs.
  int result = 0;
  {
    Prepared p;
    prepare_raw(inst, sql, &p);
    const std::string state = vyr::core::narrow(p.record.sqlstate);
    // A missing column is not an error: it is added. A column added this way skips the checks in
    // the last branch, which are for columns that were there before.
    if (!SQL_SUCCEEDED(p.r) && state == "42S22") {
      if (int rc = db_alter_table(inst, *layer, reg)) return rc;
    } else if (!SQL_SUCCEEDED(p.r) && state == "42S02") {
      return QO_TABLE_NOEXIST;
    } else if (!SQL_SUCCEEDED(p.r)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_verify_table() Execute Error (%d)\n", int(p.r));
      db_cli_set_instance_xerr(inst, p.record);
      return QO_DB_IO_ERROR;
    } else {
      int32_t kind = 0, nullable = 0;
      if (int rc = db_verify_spatial_col(inst, &p.st, 1, &kind, &nullable)) return rc;
      // The kind is judged before nullability, so a column failing both is reported for its kind.
      if (kind != 1) result = QO_INVALID_COLUMN_KIND;
      else if (!nullable) result = QO_COLUMN_NOT_NULLABLE;
    }
  }
  // A registered table without a row-id column gets the engine's.
  if (result == 0 && found == 0 && !view && !(reg->object_flags & 0x1))
    result = db_table_add_objectid_column(inst, *layer, qualified, Text(), reg, nullptr);
  // The catalogue reads end the default unit of work; a client's transaction stays open.
  if (!inst->user_transaction && db2_primary_calls().commit(inst) != 0 && result == 0) return QO_DB_IO_ERROR;
  // A failed commit is reported only when the checks passed; otherwise the reason the table was
  // refused is what the caller gets.
  return result;
}

}  // namespace vyr::db2

extern "C" {

int DB_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  // Cleared first, so an extended error found afterwards belongs to this call.
  db_instance_xerr_clear(inst);
  try {
    return db_layer_verify_table(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Marks the layer as stored in a geometry type, checks the index it asks for, then fills its
// extent and reference from shapes already in the column. It changes the layer even where a later
// check fails.
int DB_layer_verify(DB_INSTANCE* inst, QO_LAYER* layer) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    layer->eflags |= QO_STORAGE_GEOMETRY_TYPE;
    vyr::common::AskedSpatialIndex asked;
    if (int rc = vyr::common::db_layer_asked_spatial_index(layer, &asked)) return rc;
    // A layer with bit 0x20 skips the index checks and keeps its grid sizes, but its extent is
    // still read.
    if (!(layer->eflags & 0x20)) {
      if (asked.kind == kGridIndex) {
        if (int rc = MUB_verify_grid_sizes(layer->coordref, layer->gsize1, layer->gsize2, layer->gsize3)) return rc;
      } else if (asked.kind >= -4 && asked.kind <= -2) {
        // Kinds -4 to -2 use no grid, so the sizes are normalised to -1, 0, 0. Kinds 0 and -1
        // leave them as given, and anything else, such as 2 or -5, is refused.
        layer->gsize1 = -1;
        layer->gsize2 = layer->gsize3 = 0;
      } else if (asked.kind != 0 && asked.kind != -1) {
        return QO_INVALID_GRID_SIZE;
      }
    }
    return db_layer_read_column_extent(inst, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}


// Accepts the same index kinds as DB_layer_verify but leaves the grid sizes alone and needs no
// connection. The asked index is worked out first, so its errors are reported whatever the layer's
// storage.
int DB_layer_verify_spatial_index_parameters(QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  vyr::common::AskedSpatialIndex asked;
  if (int rc = vyr::common::db_layer_asked_spatial_index(layer, &asked)) return rc;
  if (!(layer->eflags & QO_STORAGE_GEOMETRY_TYPE)) return 0;
  if (asked.kind == vyr::db2::kGridIndex)
    return MUB_verify_grid_sizes(layer->coordref, layer->gsize1, layer->gsize2, layer->gsize3);
  // Kinds -4 to 0 pass; 2 or -5 does not. Kind 1 has already returned with the result of the grid
  // check.
  return asked.kind <= 0 && asked.kind >= -4 ? 0 : int(QO_INVALID_SPATIAL_INDEX);
}

// Alters the table first and then makes the spatial index, which needs the column in place. If the
// index fails, the error is returned and the added column is not taken out again.
int DB_layer_alter_user_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    if (int rc = db_alter_table(inst, *layer, registration)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_alter_user_table() Error altering table (%d)\n", rc);
      return rc;
    }
    // Load-only, or no spatial index asked for: the column is all.
    if ((layer->eflags & 0x100000) || layer->gsize1 == -1) return 0;
    // Sizes measured from the shapes; with none to measure there is no index to make.
    if (layer->gsize1 == 0) {
      double sizes[3] = {};
      const int rc = db_layer_grid_sizes(inst, layer, sizes);
      if (rc == QO_NO_SPATIAL_COLUMN) return 0;
      if (rc != 0) return rc;
      // Stored in the layer because the index is created from it; the caller sees the measured
      // sizes as well.
      layer->gsize1 = sizes[0], layer->gsize2 = sizes[1], layer->gsize3 = sizes[2];
    }
    const int rc = DB_sqltype_create_index(inst, layer);
    // An index that already exists is a success, so the call can be repeated on a table altered
    // before.
    if (rc == 0 || rc == QO_INDEX_EXISTS) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_alter_user_table() Error creating index (%d).\n", rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
