// A table as the DBMS describes it, for clients that copy or inspect tables outside the
// registrations: columns with types, defaults, serial and unique flags, privileges and
// the primary key; and, for a spatial column, its shape type, srid, coordinate reference
// and extent. Names are bound or checked and quoted, never pasted.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tables/pg_column_types.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "layers/pg_describe_hooks.h"
#include "layers/pg_layers.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "registry/pg_registration.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "spatial_ref/pg_spatial_ref_info.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/table_metadata.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/common/shape_type_answers.h"

using namespace vyr::pg;

namespace {

// Bits of the caller's mask. 12, for example, asks for defaults and primary key (4 + 8); 0x10 asks
// for everything, including the unique flags, which have no bit of their own.
constexpr int32_t kMaskPrivileges = 2, kMaskDefaults = 4, kMaskPrimaryKey = 8, kMaskAll = 0x10;
// Size of a coordinate system's text buffer, used both for the allocation and as the limit for the
// conversion; the two must stay equal.
constexpr size_t kMetadataSrtextBytes = 1024;

// Looks at the start of the text alone: nextval('roads_id_seq'::regclass) matches, while an
// expression such as 1 + nextval(...) does not.
bool is_nextval(const std::u16string& text) {
  std::u16string t = db_lower(text);
  return t.rfind(u"nextval(", 0) == 0;
}

// Columns of the table from pg_attribute with their spatial kind and shape flags.
int describe_columns(DB_INSTANCE* inst, const PgTableRef& t, std::vector<DB_COLUMN_METADATA>* out) {
  // Builds one entry for each column that has a client type, in table order. The spatial questions
  // run on cursors of their own while this one stays open between fetches. The entries carry no
  // default text yet; column_defaults fills that in later.
  out->clear();
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, u"SELECT a.attname, a.atttypid, pg_catalog.format_type(a.atttypid, a.atttypmod), cast(a.attnotnull AS INTEGER) "
      u"FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
      u"JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE c.relname = $1 AND n.nspname = $2 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum", t);
  // The query joins the table with its columns, so no row can also mean a table whose columns have
  // been dropped. Both cases are reported as a missing table.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  // The helpers below take one table name and parse it again, so it is given with its owner to
  // keep them from falling back to a default.
  const std::u16string qualified = t.owner + u"." + t.table;
  // rc carries the loop: it is 0 while a row is current, and the fetch sits in the loop header so
  // that the continue statements below still move on to the next row.
  for (int i = 0; rc == 0; ++i, rc = cur.fetch()) {
    VYRWCHAR col[PG_OBJECT_NAME_LEN] = {}, type[PG_OBJECT_NAME_LEN] = {};
    int ind = 0, tind = 0;
    int64_t oid = 0;
    int32_t notnull = 0;
    cur.getWString(1, &ind, col, PG_OBJECT_NAME_LEN);
    // Refused and not shortened, since a cut name would no longer identify the column.
    if (wlen(col) >= DB_METADATA_NAME_LEN - 1) return QO_NAME_TOO_LONG;
    cur.getInt64(2, &ind, &oid);
    cur.getWString(3, &tind, type, PG_OBJECT_NAME_LEN);
    cur.getInt(4, &ind, &notnull);
    if (wcasecmp(col, u"kwx_geomattr_data") == 0) continue;  // the engine's own, never the client's
    DB_COLUMN_DEF d{};
    if (int c = db_column_def_from_pg_type(inst, col, oid, tind ? u"" : type, !notnull, &d, nullptr)) {
      log_print(inst, 0, "DB_table_describe::Error converting column %d\n", i);
      return c;
    }
    // A column whose type has no client counterpart is left out of the description without an
    // error, so the entries can be fewer than the table's columns.
    if (d.type <= 0) continue;
    DB_COLUMN_METADATA m{};
    wcopy(m.name, DB_METADATA_NAME_LEN, col);
    m.nullable = d.nullable;
    m.column_type = d.type;
    // Size and digits are passed on for the types from DB_CT_SMALLINT to DB_CT_STRING and for
    // 64-bit integers, and are set to 0 for others. The test relies on the numeric order of the
    // type constants, so a new constant inside that range is included as well.
    const bool sized = (d.type >= DB_CT_SMALLINT && d.type <= DB_CT_STRING) || d.type == DB_CT_INT64;
    m.size = sized ? d.size : 0;
    m.decimal_digits = sized ? d.decimal_digits : 0;
    m.has_decimals = m.decimal_digits > 0 ? 1 : 0;
    int32_t kind = 0;
    if (int k = db_table_spatial_column_kind(inst, qualified.c_str(), col, &kind)) return k;
    m.spatial_kind = kind;
    // The shape flags come from two questions: z and m from the dimensions, then the type bits,
    // which are ORed in. A line column with measures ends up with PG_LAYER_HAS_M | PG_LAYER_LINE.
    if (kind == PG_KIND_ST_GEOMETRY || kind == PG_KIND_POSTGIS) {
      int32_t xy = 0, z = 0, mm = 0, flags = 0;
      if (int k = db_geometry_get_dimensions(inst, qualified.c_str(), col, kind, &xy, &z, &mm)) return k;
      m.shape_flags = (z ? PG_LAYER_HAS_Z : 0) | (mm ? PG_LAYER_HAS_M : 0);
      if (int k = db_column_get_shape_flags(inst, qualified.c_str(), col, kind, &flags)) return k;
      m.shape_flags |= flags;
    }
    out->push_back(m);
  }
  // The loop ends normally on QO_NO_MORE_ROWS; another code is a fetch that failed, and a partly
  // read list must not pass as complete.
  if (rc != QO_NO_MORE_ROWS) return rc;
  // An empty list is turned into an error, so callers that get 0 can allocate and copy without
  // dealing with a size of zero.
  return out->empty() ? QO_TABLE_NOEXIST : 0;
}

// Defaults as the server prints them (pg_get_expr of the stored expression).
int column_defaults(DB_INSTANCE* inst, const PgTableRef& t, DB_COLUMN_METADATA* cols, int32_t count) {
  // The pointers are reset without being freed, so the array passed in must not own any default
  // texts yet.
  for (int32_t i = 0; i < count; ++i) cols[i].default_text = nullptr;
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, u"SELECT a.attname, pg_catalog.pg_get_expr(d.adbin, d.adrelid)::varchar "
                             u"FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute a "
                             u"ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                             u"JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                             u"JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             u"WHERE c.relname = $1 AND n.nspname = $2 AND a.atthasdef AND a.attnum > 0 "
                             u"AND NOT a.attisdropped ORDER BY a.attnum", t);
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN);
    int32_t len = 0;
    // Default expressions have no fixed length, so the buffer is sized for each row. A null or
    // empty value gives length 0 and a buffer for the terminator alone.
    cur.getLength(2, &ind, &len);
    std::vector<VYRWCHAR> text(size_t(len > 0 ? len : 0) + 1);
    cur.getWString(2, &ind, text.data(), text.size());
    for (int32_t i = 0; i < count; ++i) {
      // Matching goes by name and not by position, because columns without a client type are
      // missing from the array.
      if (wcasecmp(cols[i].name, name) != 0) continue;
      // Names are compared without regard to case, so "Id" and "id" in one table both match an
      // entry; freeing first keeps the earlier text from leaking.
      std::free(cols[i].default_text);
      cols[i].default_text = db_wdup(text.data());
      if (!cols[i].default_text) return QO_OUT_OF_MEMORY;
      // Two conditions make a column serial: the type is DB_CT_INTEGER and the default starts with
      // nextval(. A 64-bit column fed by a sequence keeps its default text but is not marked.
      cols[i].serial = cols[i].column_type == DB_CT_INTEGER && is_nextval(text.data()) ? 1 : 0;
      cols[i].suppress_default = 0;
    }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int primary_key(DB_INSTANCE* inst, const PgTableRef& t, DB_TABLE_METADATA* md) {
  // The fields are cleared first, so a table without a primary key returns 0 with an empty
  // constraint name and no columns.
  md->pk_constraint[0] = 0;
  md->pk_column_count = 0;
  md->pk_columns = nullptr;
  DBCursor cur;
  // conkey holds the column numbers in key order, and WITH ORDINALITY keeps that position for the
  // sort. PRIMARY KEY (b, a) is therefore listed as b, a, even if a comes first in the table.
  int rc = db_table_catalog_query(inst, cur, u"SELECT a.attname, con.conname FROM pg_catalog.pg_constraint con "
                             u"JOIN pg_catalog.pg_class c ON c.oid = con.conrelid "
                             u"JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             u"CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY k(attnum, pos) "
                             u"JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
                             u"WHERE con.contype = 'p' AND c.relname = $1 AND n.nspname = $2 ORDER BY k.pos", t);
  std::vector<std::u16string> names;
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR col[PG_OBJECT_NAME_LEN] = {}, con[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, col, PG_OBJECT_NAME_LEN);
    cur.getWString(2, &ind, con, PG_OBJECT_NAME_LEN);
    names.push_back(col);
    // Each row repeats the same constraint name, as a table has at most one primary key.
    wcopy(md->pk_constraint, DB_METADATA_TABLE_LEN, con);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (names.empty()) return 0;
  // One zeroed block of fixed-size names, which then belongs to md. The names are collected in a
  // vector first because their number is not known until the cursor ends.
  auto* list = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
      std::calloc(names.size(), sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
  if (!list) {
    // Clears the constraint name too, so that no key is reported without its columns.
    md->pk_constraint[0] = 0;
    return QO_OUT_OF_MEMORY;
  }
  for (size_t i = 0; i < names.size(); ++i) wcopy(list[i], DB_METADATA_NAME_LEN, names[i].c_str());
  md->pk_columns = list;
  md->pk_column_count = int32_t(names.size());
  return 0;
}

// Columns that alone make up a unique index.
int unique_columns(DB_INSTANCE* inst, const PgTableRef& t, DB_COLUMN_METADATA* cols, int32_t count) {
  // The flags start at 0 here, so the result does not depend on what the array held before.
  for (int32_t i = 0; i < count; ++i) cols[i].unique = 0;
  DBCursor cur;
  // indkey counts from 0, so indkey[0] is the index's first and, with indnatts = 1, sole column. A
  // unique index over (a, b) marks neither column. For an index on an expression indkey[0] is 0,
  // which the join matches to no column.
  int rc = db_table_catalog_query(inst, cur, u"SELECT a.attname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = "
                             u"i.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             u"JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] "
                             u"WHERE i.indisunique AND i.indnatts = 1 AND c.relname = $1 AND n.nspname = $2", t);
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR col[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, col, PG_OBJECT_NAME_LEN);
    for (int32_t i = 0; i < count; ++i)
      if (wcasecmp(cols[i].name, col) == 0) cols[i].unique = 1;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int is_view(DB_INSTANCE* inst, const PgTableRef& t, int32_t* view) {
  *view = 0;
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, u"SELECT c.relkind::varchar FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                             u"ON n.oid = c.relnamespace WHERE c.relname = $1 AND n.nspname = $2", t);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  char kind[8] = {};
  int ind = 0;
  // relkind is 'v' for a view and 'm' for a materialized view; both count as views here, while
  // tables, partitioned tables and foreign tables do not.
  cur.getString(1, &ind, kind, sizeof kind);
  *view = kind[0] == 'v' || kind[0] == 'm' ? 1 : 0;
  return 0;
}

// Collects the whole description into md. It may fail after md already owns memory; the cleanup is
// left to DB_table_get_dbms_metadata, which releases md on each failure.
int dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                  DB_TABLE_METADATA* md) {
  PgTableRef t;
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, name[PG_TABLE_PART_LEN] = {};
  const std::u16string current = db_current_user(inst);
  // The user argument serves as the default owner in the name and, further down, as the user whose
  // rights are judged.
  const VYRWCHAR* default_owner = user && *user ? user : current.c_str();
  if (int rc = db_parse_table_name(inst, table, default_owner, db, owner, name)) return rc;
  // The name is put together again with an explicit owner, so that later look-ups do not replace a
  // missing one by a default of their own.
  const std::u16string full = std::u16string(owner[0] ? owner : default_owner) + u"." + name;
  if (int rc = db_table_ref(inst, full.c_str(), &t)) return rc;
  // A connection sees one database. A name that gives another is refused, because the catalogue
  // queries would otherwise describe a table of the same name in this one.
  if (db[0] && db_lower(db) != db_lower(db_current_database(inst))) return QO_INVALID_DATABASE;
  std::vector<DB_COLUMN_METADATA> cols;
  if (int rc = describe_columns(inst, t, &cols)) return rc;
  int32_t view = 0;
  if (int rc = is_view(inst, t, &view)) return rc;
  std::u16string database = db_current_database(inst);
  wcopy(md->database_name, DB_METADATA_NAME_LEN, database.c_str());
  wcopy(md->owner, DB_METADATA_NAME_LEN, t.owner.c_str());
  wcopy(md->table_name, DB_METADATA_TABLE_LEN, t.table.c_str());
  md->is_view = view;
  // Stored in md at once, before the steps that can still fail, so that a release of md finds the
  // array. describe_columns does not return an empty list, so the size is not zero.
  md->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(cols.size(), sizeof(DB_COLUMN_METADATA)));
  if (!md->columns) return QO_OUT_OF_MEMORY;
  // A flat copy is enough: the entries hold no default texts at this point, so no pointer ends up
  // with two owners.
  std::memcpy(md->columns, cols.data(), cols.size() * sizeof(DB_COLUMN_METADATA));
  md->column_count = int32_t(cols.size());
  md->privileges = 0;
  DB_REGINFO reg{};
  // A failed look-up just means "not registered" here. The error details it may have left are
  // therefore cleared on the next line, so they do not show up as the result of a successful call.
  md->registered = db_registry_get_by_name(inst, full.c_str(), &reg) == 0 ? 1 : 0;
  vyr_xerr_clear(&inst->common.xerr);
  if (mask & (kMaskPrivileges | kMaskAll)) {
    // The owner and a superuser hold all rights without asking the server. For someone else the
    // granted rights are read, and a missing permission means a value of 0 and not a failed call.
    const bool others = db_lower(default_owner) != t.owner && !inst->superuser;
    if (others) {
      int32_t bits = 0;
      int rc = db_get_access_info_table(inst, nullptr, full.c_str(), &bits);
      if (rc != 0 && rc != QO_NO_PERMISSIONS) return rc;
      md->privileges = rc == 0 ? bits : 0;
    } else {
      md->privileges = PG_PRIV_ALL;
    }
  }
  // Runs on md's own array, so that default texts allocated before a failure are reachable when md
  // is released.
  if (mask & (kMaskDefaults | kMaskAll))
    if (int rc = column_defaults(inst, t, md->columns, md->column_count)) return rc;
  if (mask & (kMaskPrimaryKey | kMaskAll))
    if (int rc = primary_key(inst, t, md)) return rc;
  if (mask & kMaskAll)
    if (int rc = unique_columns(inst, t, md->columns, md->column_count)) return rc;
  return 0;
}

// The parts of a name, with full() to give owner.table back to functions that take a single
// string. The owner must be filled by then, or the text would begin with a dot.
struct Parts {
  VYRWCHAR db[PG_DB_PART_LEN] = {};
  VYRWCHAR owner[PG_OWNER_PART_LEN] = {};
  VYRWCHAR table[PG_TABLE_PART_LEN] = {};
  std::u16string full() const { return std::u16string(owner) + u"." + table; }
};

// Applies the same default as dbms_metadata: the given user, or the connected one if user is null
// or empty.
int split_metadata_name(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* name, Parts* p) {
  const std::u16string current = db_current_user(inst);
  int rc = db_parse_table_name(inst, name, user && *user ? user : current.c_str(), p->db, p->owner, p->table);
  // Fills in an owner the parser left empty, which Parts::full relies on.
  if (rc == 0 && !p->owner[0]) wcopy(p->owner, PG_OWNER_PART_LEN, user && *user ? user : current.c_str());
  return rc;
}

// Index order is minimum x, minimum y, maximum x, maximum y, as in the envelope the extent
// function returns. The values stay in place for a table without shapes.
void set_empty_envelope(double* env) {
  env[0] = env[1] = PG_EMPTY_MIN;
  env[2] = env[3] = PG_EMPTY_MAX;
}

// Allocates the text buffer if the reference has none yet. One that the caller supplies is used as
// it is and must hold kMetadataSrtextBytes bytes, because the conversion is told that size.
int coordref_text(KxCoordRef* ref) {
  if (ref->description) return 0;
  ref->description = static_cast<char*>(std::calloc(kMetadataSrtextBytes, 1));
  return ref->description ? 0 : QO_OUT_OF_MEMORY;
}

// The coordinate reference of a PostGIS srid, with its text; the default one without a srid.
int postgis_coordref(int32_t pg_srid, KxCoordRef* ref) {
  // Shapes without a reference carry srid 0 in PostGIS, so 0 and the -1 used by coordref_from_data
  // both lead to the default reference.
  if (pg_srid <= 0) return db_coordref_set_default(ref);
  // The deleter frees the coordinate system on each of the returns below.
  std::unique_ptr<RqObject, void (*)(RqObject*)> cs(rq_factory_coordsys(pg_srid), rq_coordsys_del);
  if (!cs) return QO_COORDSYS_UNKNOWN;
  if (int t = coordref_text(ref)) return t;
  // A negative result is treated as an unknown system, which also covers a text that could not be
  // written in full if the library reports it that way.
  if (rq_coordsys_to_string(cs.get(), ref->description, kMetadataSrtextBytes) < 0) return QO_COORDSYS_UNKNOWN;
  if (int d = MUB_coordref_get_default_offsets_units(pg_srid, PG_LAYER_HAS_Z | PG_LAYER_HAS_M, ref)) return d;
  // Set last, so the srid is not entered when one of the steps above has failed.
  ref->srid = pg_srid;
  return 0;
}

// Finds the column's srid and fills the reference in the way its kind needs. A column that is not
// spatial, or whose srid is unknown, returns 0 and leaves ref as the caller passed it.
int coordref_from_data(DB_INSTANCE* inst, const Parts& p, const VYRWCHAR* column, int32_t kind, KxCoordRef* ref) {
  const std::u16string col = db_lower(column);
  int32_t type = 0, srid = PG_SRID_NONE;
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return 0;
  if (int rc = db_column_get_geometry_type_srid(inst, p.owner, p.table, col.c_str(), kind, &type, &srid)) return rc;
  if (srid == PG_SRID_NOT_KNOWN || srid == PG_SRID_NONE) return 0;
  if (kind == PG_KIND_ST_GEOMETRY) {
    // The engine's spatial reference of that srid, with its text and coordinate system.
    int rc = db_spatial_ref_cache_get(inst, srid, ref);
    // The srid is entered after the cache has filled the reference, and only if it succeeded.
    if (rc == 0) ref->srid = srid;
    return rc;
  }
  int32_t pg_srid = -1;
  int rc = db_layer_get_postgis_srid(inst, p.owner, p.table, col.c_str(), &pg_srid);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  // The srid from the PostGIS look-up is preferred. If that has no row or says -1, the one found
  // before is used: a found srid of 4326 then gives 4326. Without a positive value it stays at -1,
  // and postgis_coordref answers with the default reference.
  if (rc == QO_NO_MORE_ROWS || pg_srid == -1) pg_srid = srid > 0 ? srid : -1;
  return postgis_coordref(pg_srid, ref);
}

}  // namespace

namespace vyr::pg {

// Gives the same column entries as the full metadata call, without defaults, key or unique flags.
// On success the caller owns the array and must release it; on failure count is 0 and the pointer
// null.
int db_table_describe_metadata_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                       DB_COLUMN_METADATA** out) {
  if (!inst || !table || !count || !out) return QO_INVALID_POINTER;
  *count = 0;
  *out = nullptr;
  try {
    PgTableRef t;
    if (int rc = db_table_ref(inst, table, &t)) return rc;
    std::vector<DB_COLUMN_METADATA> cols;
    if (int rc = describe_columns(inst, t, &cols)) return rc;
    *out = static_cast<DB_COLUMN_METADATA*>(std::calloc(cols.size(), sizeof(DB_COLUMN_METADATA)));
    if (!*out) return QO_OUT_OF_MEMORY;
    // The vector's entries own no memory of their own, so copying the bytes hands them over
    // completely.
    std::memcpy(*out, cols.data(), cols.size() * sizeof(DB_COLUMN_METADATA));
    *count = int32_t(cols.size());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The array may be empty, and columns may then be null. Entries are matched by name, so it can
// hold a part of the table's columns; their earlier default_text pointers are overwritten and not
// freed.
int db_table_get_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                 DB_COLUMN_METADATA* columns, int32_t count) {
  if (!inst || !owner || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    PgTableRef t;
    const std::u16string full = std::u16string(owner) + u"." + table;
    if (int rc = db_table_ref(inst, full.c_str(), &t)) return rc;
    return column_defaults(inst, t, columns, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Resets the three primary key fields before the query, without freeing a list that metadata might
// already hold. On success the new list belongs to metadata.
int db_table_get_primary_key(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                             DB_TABLE_METADATA* metadata) {
  if (!inst || !owner || !table || !metadata) return QO_INVALID_POINTER;
  try {
    PgTableRef t;
    const std::u16string full = std::u16string(owner) + u"." + table;
    if (int rc = db_table_ref(inst, full.c_str(), &t)) return rc;
    return primary_key(inst, t, metadata);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_get_coordref_from_data(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    const VYRWCHAR* column, int32_t kind, KxCoordRef* ref) {
  if (!inst || !owner || !table || !column || !ref) return QO_INVALID_POINTER;
  // Fills the parts directly and leaves the database empty, since owner and table arrive
  // separately and need no parsing.
  Parts p;
  wcopy(p.owner, PG_OWNER_PART_LEN, owner);
  wcopy(p.table, PG_TABLE_PART_LEN, table);
  try {
    return coordref_from_data(inst, p, column, kind, ref);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Learns srid and dimensions of a query's shape column from its first non-null shape. defs and
// oids must describe the same n columns, in the order the query returns them. Without a recognised
// shape column the call returns 0 and leaves storage_kind alone.
int db_query_probe_shape(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t n, const DB_COLUMN_DEF* defs,
                         const int64_t* oids, const int32_t*, int32_t* srid, int32_t* coordref_id,
                         int32_t* shape_flags, int32_t* storage_kind, KxCoordRef* ref) {
  if (!inst || !sql || n <= 0 || !defs || !oids || !srid || !coordref_id || !shape_flags || !storage_kind)
    return QO_INVALID_POINTER;
  *srid = 0;
  *coordref_id = PG_SRID_NONE;
  *shape_flags = 0;
  int shape = -1;
  for (int16_t i = 0; i < n; ++i) {
    if (defs[i].type != DB_CT_SHAPE) continue;
    // A zero oid matches nothing, even if the connection's own id for the type is zero too. If
    // several columns match, the last one is probed; DB_query_get_shape_type calls in with exactly
    // one shape column.
    if (oids[i] != 0 && oids[i] == inst->oids.st_geometry) *storage_kind = PG_KIND_ST_GEOMETRY, shape = i;
    else if (oids[i] != 0 && oids[i] == inst->oids.geometry) *storage_kind = PG_KIND_POSTGIS, shape = i;
  }
  if (shape < 0) return 0;
  // The ST_Geometry type library does not run here: its shapes are not read.
  if (*storage_kind != PG_KIND_POSTGIS) return QO_OPERATION_NOT_AVAILABLE;
  try {
    // The caller's query runs as a subquery with columns of our own names: one
    // statement, and no name of it enters the text.
    std::string cols;
    // Names the columns by position. For three columns with the shape in the second, the list is
    // c1,c2,c3 and the probe reads s.c2. This also works when the query returns duplicate or
    // unnamed columns, which could not be addressed by their own names.
    for (int16_t i = 0; i < n; ++i) cols += (i ? ",c" : "c") + std::to_string(i + 1);
    const std::string c = "s.c" + std::to_string(shape + 1);
    std::u16string probe = from_utf8("SELECT ST_SRID(" + c + "), ST_Zmflag(" + c + ") FROM (") + sql +
                           from_utf8(") s(" + cols + ") WHERE " + c + " IS NOT NULL LIMIT 1");
    DBCursor cur;
    int rc = cur.executeImmediate(inst, nullptr, probe.c_str());
    // The outputs keep their starting values: srid 0, PG_SRID_NONE and no flags. storage_kind is
    // already set, because the column's type is known without a shape.
    if (rc == QO_NO_MORE_ROWS) return 0;  // no shape to learn from
    if (rc != 0) return rc;
    int ind = 0;
    int32_t pg_srid = 0, zm = 0;
    cur.getInt(1, &ind, &pg_srid);
    cur.getInt(2, &ind, &zm);
    // The values have been copied, so the cursor is closed before the reference is worked out.
    cur.close();
    *srid = pg_srid;
    *coordref_id = -1;  // the probe's own reference: not one of the engine's
    // ST_Zmflag answers 1 for measures, 2 for z and 3 for both, so 3 has to appear in both tests.
    if (zm == 2 || zm == 3) *shape_flags |= PG_LAYER_HAS_Z;
    if (zm == 1 || zm == 3) *shape_flags |= PG_LAYER_HAS_M;
    return ref ? postgis_coordref(pg_srid, ref) : 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg

extern "C" {

int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t mask,
                               DB_TABLE_METADATA* md) {
  if (!inst || !table || !md) return QO_INVALID_POINTER;
  *md = DB_TABLE_METADATA{};
  try {
    // The metadata is reset to an empty value before this call, so the release on failure meets
    // null pointers for the parts not reached. The caller gets either a complete description or an
    // empty-handed error, and owns the memory in the first case.
    int rc = dbms_metadata(inst, user, table, mask, md);
    if (rc != 0) vyr::common::db_table_metadata_release(md);
    return rc;
  } catch (...) {
    vyr::common::db_table_metadata_release(md);
    return QO_OUT_OF_MEMORY;
  }
}

// Shape type and srid come from the column's data or catalogue, the z and m bits from a second
// question. shape_flags may be null, and that question is then skipped. A column that is not
// spatial returns 0 with type 0 and PG_SRID_NONE, which replaces the starting srid.
int DB_table_get_shape_type(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                            int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                            int32_t* index_dims, double* envelope, double* envelope2) {
  if (!inst || !table || !column || !shape_type || !srid) return QO_INVALID_POINTER;
  *shape_type = 0;
  *srid = PG_SRID_NOT_KNOWN;
  // cs_kind is not worked out on this DBMS.
  vyr::common::db_shape_type_reserved_answers(cs_kind, index_dims, envelope, envelope2);
  try {
    Parts p;
    if (int rc = split_metadata_name(inst, user, table, &p)) return rc;
    int32_t kind = 0;
    if (int rc = db_table_spatial_column_kind(inst, p.full().c_str(), column, &kind)) return rc;
    const std::u16string col = db_lower(column);
    if (int rc = db_column_get_geometry_type_srid(inst, p.owner, p.table, col.c_str(), kind, shape_type, srid))
      return rc;
    // The dimensions are asked for on the two spatial kinds alone; for another column the flags
    // are not written.
    if (!shape_flags || (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS)) return 0;
    return db_geometry_get_zm_flags(inst, p.full().c_str(), col.c_str(), kind, shape_flags);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// An unqualified table name is looked up under user, or under the connected user without one. The
// result follows coordref_from_data: 0 with an untouched ref means that the column has no known
// reference.
int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t, KxCoordRef* ref) {
  if (!inst || !table || !column || !ref) return QO_INVALID_POINTER;
  try {
    Parts p;
    if (int rc = split_metadata_name(inst, user, table, &p)) return rc;
    int32_t kind = 0;
    if (int rc = db_table_spatial_column_kind(inst, p.full().c_str(), column, &kind)) return rc;
    return coordref_from_data(inst, p, column, kind, ref);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// envelope: minimum x and y, maximum x and y; zm: minimum z, minimum m, maximum z, maximum m.
int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t, int32_t, double* envelope, double* zm) {
  if (!inst || !table || !column || !envelope) return QO_INVALID_POINTER;
  // The outputs are set to the empty extent before anything can fail, so they hold defined values
  // after an error as well.
  set_empty_envelope(envelope);
  if (zm) zm[0] = zm[1] = PG_EMPTY_MIN, zm[2] = zm[3] = PG_EMPTY_MAX;
  try {
    Parts p;
    if (int rc = split_metadata_name(inst, user, table, &p)) return rc;
    int32_t kind = 0;
    if (int rc = db_table_spatial_column_kind(inst, p.full().c_str(), column, &kind)) return rc;
    // The ST_Geometry type library does not run here: only PostGIS columns are measured.
    if (kind != PG_KIND_POSTGIS) return kind == PG_KIND_ST_GEOMETRY ? QO_OPERATION_NOT_AVAILABLE : 0;
    PgTableRef t;
    if (int rc = db_table_ref(inst, p.full().c_str(), &t)) return rc;
    const std::u16string col = db_lower(column);
    // The lower-case column name goes into the SQL text, so it is checked before it is quoted.
    if (!db_identifier_ok(col)) return QO_INVALID_NAME;
    const std::string c = db_quote_ident(col);
    // PostGIS's functions by its schema, whatever the search path puts first.
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    const std::string g = db_quote_ident(inst->postgis_schema) + ".";
    // Both subqueries aggregate to exactly one row, so joining them without a condition gives one
    // row, even for an empty table. PostGIS's 3D box reports z as 0 for flat shapes, so hz turns z
    // into null unless some shape really has it. The box holds no measures; those come from the
    // single points of each shape.
    std::u16string sql = from_utf8(
        "SELECT " + g + "ST_XMin(e), " + g + "ST_YMin(e), " + g + "ST_XMax(e), " + g + "ST_YMax(e), CASE WHEN hz THEN " +
        g + "ST_ZMin(e) END, CASE WHEN hz THEN " + g + "ST_ZMax(e) END, mn, mx FROM (SELECT " + g + "ST_3DExtent(" + c +
        ") e, bool_or(" + g + "ST_Zmflag(" + c + ") IN (2, 3)) hz FROM " + t.quoted() + ") a, (SELECT min(" + g +
        "ST_M(p.geom)) mn, max(" + g + "ST_M(p.geom)) mx FROM " + t.quoted() + " s, LATERAL " + g + "ST_DumpPoints(s." +
        c + ") p) b");
    DBCursor cur;
    int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
    if (rc != 0) return rc;
    double v[8] = {};
    int ind[8] = {};
    // Columns in order: minimum x, minimum y, maximum x, maximum y, minimum z, maximum z, minimum
    // m, maximum m.
    for (int i = 0; i < 8; ++i) cur.getDouble(i + 1, &ind[i], &v[i]);
    if (ind[0]) return 0;  // no shapes: the extent stays empty
    envelope[0] = v[0], envelope[1] = v[1], envelope[2] = v[2], envelope[3] = v[3];
    // The query pairs minimum and maximum, while zm lists both minima first, so the values cross
    // over: v[5], the maximum z, goes to zm[2]. A null minimum leaves that dimension empty.
    if (zm && !ind[4]) zm[0] = v[4], zm[2] = v[5];
    if (zm && !ind[6]) zm[1] = v[6], zm[3] = v[7];
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Finds the srid under which the given reference is known for a storage kind. The reference must
// pass the description check first. A failed search is reported as QO_COORDSYS_UNKNOWN whatever
// its own code was, and srid then stays PG_SRID_NONE.
int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = PG_SRID_NONE;
  try {
    if (int rc = db_coordref_check_described(ref)) return rc;
    if (kind == PG_KIND_ST_GEOMETRY) {
      int32_t found = 0;
      if (db_find_srid(inst, ref, QO_STORAGE_STGEOM_TYPE, &found) != 0) return QO_COORDSYS_UNKNOWN;
      *srid = found;
      return 0;
    }
    if (kind == PG_KIND_POSTGIS) {
      int32_t found = 0;
      if (db_coordref_find_postgis_srid(inst, ref, PG_KIND_POSTGIS, &found) != 0) return QO_COORDSYS_UNKNOWN;
      *srid = found;
      return 0;
    }
    // Other kinds have no srid table to search here, so they are an error and not an empty answer.
    return QO_UNSUPPORTED_STORAGE;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Describes the query, insists on exactly one shape column and then probes it. The column
// descriptions pass to the caller with that one column, even if the probe itself fails; in the
// other cases they are freed and defs stays null.
int DB_query_get_shape_type(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** defs, int32_t* srid, int32_t* storage_kind, int32_t* coordref_id,
                            int32_t* shape_flags, KxCoordRef* ref) {
  if (!inst || !sql || !count || !defs || !srid || !storage_kind || !coordref_id || !shape_flags)
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *count = 0;
  *defs = nullptr;
  *srid = 0;
  *storage_kind = 0;
  *coordref_id = PG_SRID_NONE;
  *shape_flags = 0;
  try {
    int16_t n = 0;
    DB_COLUMN_DEF* described = nullptr;
    int32_t* sizes = nullptr;
    int64_t* oids = nullptr;
    if (int rc = db_query_describe(inst, sql, &n, &described, &sizes, &oids)) return rc;
    *count = n;
    int shapes = 0;
    // Counts by client type and not by storage kind, so a shape column of either kind is included.
    for (int16_t i = 0; i < n; ++i) shapes += described[i].type == DB_CT_SHAPE;
    int rc = 0;
    if (shapes == 1) {
      // A sample of the rows is enough to find a shape.
      const std::u16string sample = std::u16string(sql) + u" Limit 100";
      // The types were described from the original text; the limit changes the number of rows and
      // not the columns, so described and oids still fit the sample.
      rc = db_query_probe_shape(inst, sample.c_str(), n, described, oids, sizes, srid, coordref_id, shape_flags,
                                storage_kind, ref);
      *defs = described;
    } else {
      // With no shape column or several there is nothing definite to probe. The reference is set
      // to the default, so that a caller who passed one does not read old contents after the
      // error.
      rc = shapes == 0 ? QO_NO_SPATIAL_COLUMN : QO_MULTIPLE_SPATIAL_COLUMNS;
      if (ref) db_coordref_set_default(ref);
      *coordref_id = PG_SRID_NONE;
      std::free(described);
    }
    // These two arrays served the probe alone and are freed on both branches, after their last
    // use.
    std::free(sizes);
    std::free(oids);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
