// The PostgreSQL answers the common describe cache asks for: how a described column is
// bound, the registered columns of a table (from the server), a SELECT described by the
// DBMS, the engine's pseudo-columns and the shape-attribute function columns.
#include "layers/pg_describe_hooks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "connection/pg_text.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

// Shape flags of a registered column that store the shape as a binary value.
constexpr int32_t kShapeBinaryFlags = 0x10000 | 0x20000 | 0x40000 | 0x200000;
constexpr int32_t kRasterBinaryFlag = 0x10000000;
// Bind size given to binary values whatever the declared column size is.
constexpr int32_t kBinarySize = 60000;
constexpr int32_t kGlobalIdFlag = 0x100;

// One row describes a function result: type, size and nullable go to the client definition,
// bind_size and bind_oid to the binding.
struct FunctionColumn {
  const char16_t* prefix;
  int32_t type, size, nullable, bind_size, bind_oid;
};
// Searched from the top by prefix and the first hit wins, so an entry that is the beginning of
// another one would have to stand after it.
const FunctionColumn kFunctionColumns[] = {
    {u"st_minx", DB_CT_DOUBLE, 0, 0, 8, 701},      {u"st_maxx", DB_CT_DOUBLE, 0, 0, 8, 701},
    {u"st_miny", DB_CT_DOUBLE, 0, 0, 8, 701},      {u"st_maxy", DB_CT_DOUBLE, 0, 0, 8, 701},
    {u"st_minz", DB_CT_DOUBLE, 0, 0, 8, 701},      {u"st_maxz", DB_CT_DOUBLE, 0, 0, 8, 701},
    {u"st_minm", DB_CT_DOUBLE, 0, 0, 8, 701},      {u"st_maxm", DB_CT_DOUBLE, 0, 1, 8, 701},
    {u"st_area", DB_CT_DOUBLE, 0, 1, 8, 701},      {u"st_length", DB_CT_DOUBLE, 0, 1, 8, 701},
    {u"st_numpoints", DB_CT_INTEGER, 0, 1, 4, 23}, {u"st_npoints", DB_CT_INTEGER, 0, 1, 4, 23},
    {u"st_geometrytype", DB_CT_SMALLINT, 0, 1, 2, 21}, {u"geometrytype", DB_CT_SMALLINT, 0, 1, 2, 21},
    {u"VyrAnnotation", DB_CT_STRING, 255, 1, 255, 1043},
};

// Folds only A to Z, which is enough because the prefixes in the table are plain ASCII.
char16_t lower_char(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Only the length of the prefix is compared, so st_area(shape) matches st_area. An item that ends
// early fails at its terminator and is not read beyond it.
bool starts_nocase(const VYRWCHAR* item, const char16_t* prefix) {
  for (; *prefix; ++item, ++prefix)
    if (!*item || lower_char(*item) != lower_char(*prefix)) return false;
  return true;
}

// Returns a pointer into the static table, which the caller must not free, or null for a null or
// unmatched item.
const FunctionColumn* function_column(const VYRWCHAR* item) {
  if (!item) return nullptr;
  // Leading blanks are not part of the name.
  while (*item == u' ') ++item;
  for (const FunctionColumn& f : kFunctionColumns)
    if (starts_nocase(item, f.prefix)) return &f;
  return nullptr;
}

}  // namespace

// Flags matter only for shape and raster columns. An unknown type leaves both outputs untouched,
// so they may be read only after a return of 0.
int db_desc_column_param_type(int32_t type, int32_t size, int32_t flags, int32_t* bind_size, int32_t* oid) {
  switch (type) {
    case DB_CT_SMALLINT: *bind_size = 2, *oid = 21; return 0;
    case DB_CT_INTEGER:
    case DB_CT_XML: *bind_size = 4, *oid = 23; return 0;
    case DB_CT_FLOAT: *bind_size = 4, *oid = 700; return 0;
    case DB_CT_DOUBLE: *bind_size = 8, *oid = 701; return 0;
    // One more than the declared size: a string column of size 255 binds with 256.
    case DB_CT_STRING:
    case DB_CT_NSTRING: *bind_size = size + 1, *oid = 1043; return 0;
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *bind_size = kBinarySize, *oid = 17; return 0;
    case DB_CT_DATE: *bind_size = 8, *oid = 1114; return 0;
    case DB_CT_SHAPE:
      // Any one of the binary flags is enough. Without them the column binds like an integer
      // column, with 4 bytes.
      if (flags & kShapeBinaryFlags) *bind_size = kBinarySize, *oid = 17;
      else *bind_size = 4, *oid = 23;
      return 0;
    case DB_CT_RASTER:
      if (flags & kRasterBinaryFlag) *bind_size = kBinarySize, *oid = 17;
      else *bind_size = 4, *oid = 23;
      return 0;
    case DB_CT_INT64: *bind_size = 8, *oid = 20; return 0;
    case DB_CT_UUID: *bind_size = 41, *oid = 1043; return 0;
    default: return QO_INVALID_COLUMN_TYPE;
  }
}

int db_desc_extra_column_count(int32_t* count) {
  *count = 0;
  return 0;
}

int db_desc_is_function_column(const VYRWCHAR* item) { return function_column(item) ? 1 : 0; }

int db_desc_function_column(const VYRWCHAR* item, vyr::common::DescColumn* out) {
  const FunctionColumn* f = function_column(item);
  if (!f) return QO_FAILURE;
  *out = vyr::common::DescColumn{};
  // The name keeps the item as written, with its arguments and leading blanks; those are skipped
  // only for the search.
  out->name = item;
  out->type = f->type;
  out->size = f->size;
  out->nullable = f->nullable;
  out->rowid_kind = 3;
  out->bind_size = f->bind_size;
  out->bind_type = f->bind_oid;
  return 0;
}

int db_desc_pseudo_column(const VYRWCHAR* item, vyr::common::DescColumn* out) {
  if (wcasecmp(item, u"QO_ROW_ID") != 0 && wcasecmp(item, u"VYR_STATE_ID") != 0) return 0;
  *out = vyr::common::db_rowid_column_desc(item, 0, 23);  // 23: int4
  return 0;
}

// Asks the server through the instance's hooks and copies each record. On any error out is left
// empty, so a caller never sees part of a column list.
int db_desc_registered_columns(DB_INSTANCE* inst, const VYRWCHAR* table,
                               std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Without a hook or server context the table counts as unregistered, an answer that lets
  // DB_table_get_column_defs go on to describe the columns through the DBMS.
  if (!h.column_defs_hook || !h.server_context) return QO_TABLE_NOREGISTERED;
  DB_COLUMN_REGINFO* recs = nullptr;
  int16_t n = 0;
  int rc = h.column_defs_hook(h.server_context, table, &recs, &n);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < n && rc == 0; ++i) {
    const DB_COLUMN_REGINFO& r = recs[i];
    vyr::common::DescColumn d;
    d.name = r.column_name;
    d.database = r.database_name;
    d.owner = r.owner;
    d.table = r.table_name;
    d.type = r.vyr_type;
    d.size = r.column_size;
    d.decimal_digits = int16_t(r.decimal_digits);
    d.nullable = (r.object_flags & DB_COLREG_NULLABLE) ? 1 : 0;
    bool rowid = r.object_flags & DB_COLREG_ROWID;
    // Row-id kinds are 1 for a managed row id, 2 for one that is not managed and 3 for an ordinary
    // column.
    d.rowid_kind = rowid ? ((r.object_flags & DB_COLREG_ROWID_MANAGED) ? 1 : 2) : 3;
    d.flags = rowid ? DESC_COLUMN_ROWID : 0;
    // A type that cannot be bound ends the loop. Its half-filled column is still appended, and the
    // clear at the end removes it.
    rc = db_desc_column_param_type(r.vyr_type, r.column_size, r.object_flags, &d.bind_size, &d.bind_type);
    out->push_back(std::move(d));
  }
  // The records belong to the server side and go back through its own release hook, also after a
  // failed conversion.
  if (recs && h.column_defs_release) h.column_defs_release(n, recs);
  // An empty answer means the same to callers as a table that is not registered.
  if (rc == 0 && out->empty()) rc = QO_TABLE_NOREGISTERED;
  if (rc != 0) out->clear();
  return rc;
}

// Prepares the text without executing it. The arrays handed out on success are the caller's to
// release with free, and a caller that needs only the definitions passes null for sizes and oids.
int db_query_describe(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** defs,
                      int32_t** sizes, int64_t** oids) {
  DBCursor cur;
  int rc = cur.prepare(inst, nullptr, sql);
  // A prepare that found no rows still described the text.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  return cur.getColumnDefs(count, defs, sizes, oids);
}

int db_desc_describe_select(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  int64_t* oids = nullptr;
  int rc = db_query_describe(inst, sql, &n, &defs, &sizes, &oids);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < n; ++i) {
    vyr::common::DescColumn d;
    d.name = defs[i].name;
    d.type = defs[i].type;
    d.size = defs[i].size;
    d.decimal_digits = int16_t(defs[i].decimal_digits);
    d.nullable = defs[i].nullable;
    // A kind of 0 means the describe did not set one, and it becomes 3, an ordinary column.
    d.rowid_kind = defs[i].rowid_kind ? defs[i].rowid_kind : 3;
    d.bind_size = sizes[i];
    d.bind_type = int32_t(oids[i]);
    out->push_back(std::move(d));
  }
  std::free(defs);
  std::free(sizes);
  std::free(oids);
  return 0;
}

// Ties a select item to a registered row-id column and notes the first match in the entry. Finding
// none is no error: the result is 0 as well and rowid_column stays negative.
int db_desc_find_row_id_column(DB_INSTANCE* inst, DESC_CACHE_ENTRY* e) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Already noted from the registry, or nothing to tie the items to.
  if (!e || e->rowid_column >= 0 || !h.registration_by_id_hook || !h.server_context) return 0;
  // A star or an expanded list does not line up item by item with the described columns.
  if (e->select_count != e->columns_described) return 0;
  for (int32_t i = 0; i < e->columns_described; ++i) {
    // 23 is the oid that integer columns bind with. Testing it first saves the name parsing and
    // server lookups for items that cannot match.
    if (e->bind_types[i] != 23) continue;
    VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {},
             column[PG_COLUMN_PART_LEN] = {};
    // An item that is no plain column name (an expression) is no row-id column.
    if (db_parse_column_name(inst, e->select_names[i], nullptr, db, owner, table, column, PG_COLUMN_PART_LEN) != 0)
      continue;
    for (int32_t t = 0; t < e->table_count; ++t) {
      // In a keyset join this table has no registration to look up.
      if ((e->flags & DESC_KEYSET_JOIN) && t == e->unregistered_table) continue;
      DB_REGINFO reg;
      std::memset(&reg, 0, sizeof reg);
      // A table whose registration cannot be read is passed over, while a failure to read its
      // columns just below ends the search with that error.
      if (h.registration_by_id_hook(h.server_context, e->registration_ids[t], &reg) != 0) continue;
      std::u16string name = std::u16string(reg.owner) + u"." + reg.table_name;
      std::vector<vyr::common::DescColumn> regs;
      if (int rc = db_desc_registered_columns(inst, name.c_str(), &regs)) return rc;
      const bool qualified = table[0] != 0;
      for (const auto& r : regs) {
        if (!(r.flags & DESC_COLUMN_ROWID) || wcasecmp(r.name.c_str(), column) != 0) continue;
        // A qualified item must match the table, and the owner too if one was written. An
        // unqualified name goes to the first table in list order that has a row-id column of that
        // name.
        if (qualified && (wcasecmp(r.table.c_str(), table) != 0 || (owner[0] && wcasecmp(r.owner.c_str(), owner) != 0)))
          continue;
        // Whether the row id is managed comes from the table's registration here, not from the
        // column record.
        e->columns[i].rowid_kind = (reg.object_flags & DB_REG_ROWID_MANAGED) ? 1 : 2;
        e->rowid_column = i;
        wcopy(e->rowid_name, DESC_ROWID_NAME_LEN, (r.owner + u"." + r.table + u"." + r.name).c_str());
        e->flags |= DESC_ROWID_NOTED;
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace vyr::pg
