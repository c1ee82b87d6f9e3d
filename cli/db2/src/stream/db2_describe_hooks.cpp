/*
 * Answers the common describe cache's questions from the server's column records, fixed tables and
 * the instance's hooks. Column records come through db_desc_get_table_columns, which both the
 * check of a cached entry against a query and the marking of a join's row id build on. Row-id work
 * also asks registration_by_name_hook, so a table's registration and its column records must agree
 * on names. Results are plain status codes, and their meaning differs between functions: -1 can
 * mean "not mine", while db_desc_entry_matches_query answers 1 or 0.
 */
#include "stream/db2_describe_hooks.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/db2_describe_types.h"
#include "catalog/db2_names.h"
#include "vyr/backend/layers.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/backend_api.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "statement/db2_describe.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Fits db_column_buffer_layout to the policy's callback: the layout gives a 16-bit bind type,
// widened here. On an error *bind_type is left as it was, so callers must look at the return value
// first.
int buffer_type(int32_t client_type, int32_t size, int32_t, int32_t* buffer_size, int32_t* bind_type) {
  int16_t type = 0;
  if (int rc = db_column_buffer_layout(client_type, size, buffer_size, &type)) return rc;
  *bind_type = type;
  return 0;
}

// DB2 describes its structured types as binary columns: the marking has none of its own.
const vyr::cli::DescribePolicy kDescribe{buffer_type, 0};

// The fixed description of one function's result, copied field by field into a DescColumn.
// ST_MinX, for example, is a double of size 19 in an 8-byte buffer with bind type 8, not nullable;
// the Z and M bounds have the same layout but may be NULL.
struct ShapeFunction {
  const char16_t* name;
  int32_t type, size, buffer_length, buffer_type, nullable;
};
// In index order; the first that matches the item's start wins.
const ShapeFunction kShapeFunctions[] = {
    {u"DB2GSE.VyrNumPoints", DB_CT_INTEGER, 10, 4, 4, 0},  {u"DB2GSE.VyrGeomType", DB_CT_INTEGER, 10, 4, 4, 0},
    {u"DB2GSE.ST_MinX", DB_CT_DOUBLE, 19, 8, 8, 0},        {u"DB2GSE.ST_MaxX", DB_CT_DOUBLE, 19, 8, 8, 0},
    {u"DB2GSE.ST_MinY", DB_CT_DOUBLE, 19, 8, 8, 0},        {u"DB2GSE.ST_MaxY", DB_CT_DOUBLE, 19, 8, 8, 0},
    {u"DB2GSE.ST_MinZ", DB_CT_DOUBLE, 19, 8, 8, 1},        {u"DB2GSE.ST_MaxZ", DB_CT_DOUBLE, 19, 8, 8, 1},
    {u"DB2GSE.ST_MinM", DB_CT_DOUBLE, 19, 8, 8, 1},        {u"DB2GSE.ST_MaxM", DB_CT_DOUBLE, 19, 8, 8, 1},
    {u"DB2GSE.ST_Area", DB_CT_DOUBLE, 19, 8, 8, 1},        {u"DB2GSE.VyrLength", DB_CT_DOUBLE, 19, 8, 8, 1},
    {u"DB2GSE.VyrAnnotation", DB_CT_NSTRING, 256, 256, 1, 1},
};

// A null pointer counts as blank, so a query without a where text and one holding only spaces,
// tabs or line ends are treated alike.
bool blank(const VYRWCHAR* t) {
  for (; t && *t; ++t)
    if (*t != u' ' && *t != u'\t' && *t != u'\n' && *t != u'\r') return false;
  return true;
}

// ASCII letters, digits and four signs only; any other character ends a name for names_qualifier.
bool name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@';
}

// Whether the text names `name` as a qualifier ("SHAPE.ST_Area()"), outside literals.
bool names_qualifier(std::u16string_view text, std::u16string_view name) {
  // An empty name would otherwise match at a bare dot.
  if (name.empty()) return false;
  bool literal = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote inside a literal flips the flag twice, so the scan is still inside the
    // literal after it.
    if (text[i] == u'\'') literal = !literal;
    // The length test comes first: it keeps the look at the following character inside the text.
    // For "SHAPE.ST_Area()" and the name SHAPE, i = 0 finds the dot at position 5.
    if (literal || i + name.size() >= text.size() || text[i + name.size()] != u'.') continue;
    // The match must start a name of its own: MYSHAPE.X fails because a name character precedes
    // SHAPE, and T.SHAPE.X because a dot does.
    if (i > 0 && (name_char(text[i - 1]) || text[i - 1] == u'.')) continue;
    if (vyr::core::wequal_nocase(text.substr(i, name.size()), name)) return true;
  }
  return false;
}

}  // namespace

// Without column_defs_hook there are no server records to read, and -1 tells the caller so before
// the shared lookup runs.
int db_desc_get_table_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) {
  if (!inst->common.hooks.column_defs_hook) return -1;
  return vyr::cli::db_desc_column_lookup(kDescribe, inst, table, out);
}

// Compares only the start of the item, so the schema prefix must be written and leading blanks
// make it no match. The returned value indexes kShapeFunctions directly; reordering that table
// changes the indexes callers see.
int db_desc_is_shape_function(const VYRWCHAR* item) {
  if (!item) return -1;
  const std::u16string_view text(item);
  for (size_t i = 0; i < std::size(kShapeFunctions); ++i) {
    const std::u16string_view name(kShapeFunctions[i].name);
    if (text.size() >= name.size() && vyr::core::wequal_nocase(text.substr(0, name.size()), name)) return int(i);
  }
  return -1;
}

// The column's name is the whole item as written: "DB2GSE.ST_Area(SHAPE)" becomes a nullable
// double of that name with an 8-byte buffer. For any other item `out` is not touched.
int db_desc_shape_function_column(const VYRWCHAR* item, vyr::common::DescColumn* out) {
  const int index = db_desc_is_shape_function(item);
  if (index < 0) return -1;
  const ShapeFunction& f = kShapeFunctions[index];
  *out = vyr::common::DescColumn{};
  out->name = vyr::core::wstr(item);
  out->type = f.type;
  out->size = f.size;
  out->decimal_digits = 0;
  out->nullable = f.nullable;
  out->rowid_kind = 3;
  out->bind_size = f.buffer_length;
  out->bind_type = f.buffer_type;
  return 0;
}

// Looks at the first table only. Missing arguments, a query without tables and a failed column
// lookup all answer 0, so the cached entry is not used when in doubt.
int db_desc_entry_matches_query(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) {
  if (!query || !entry || query->table_count < 1) return 0;
  std::vector<vyr::common::DescColumn> records;
  if (db_desc_get_table_columns(inst, query->tables[0], &records) != 0) return 0;
  // The last shape column among the table's records.
  Text shape;
  for (const vyr::common::DescColumn& r : records)
    if (r.type == DB_CT_SHAPE) shape = r.name;
  const bool has_where = !blank(query->where);
  // Three answers: -1 when the table has no shape column, 1 when the where text uses that column
  // as a qualifier, 0 otherwise. With a shape column SHAPE, "SHAPE.ST_Area() > 5" gives 1 and "ID
  // = 5" gives 0.
  const int named = shape.empty() ? -1 : has_where && names_qualifier(vyr::core::wstr(query->where), shape) ? 1 : 0;
  return ::db_desc_entry_serves_where(entry, has_where, named);
}

// For the item QO_ROW_ID and a layer GIS.ROADS registered with the row-id column FID, the result
// is "GIS.ROADS.FID QO_ROW_ID ". The alias keeps the column under the name the caller asked for.
// Since 0 is also returned for other items, callers tell the cases apart by whether `out` is
// empty.
int db_desc_expand_rowid_pseudo_column(DB_INSTANCE* inst, const DESC_QUERY* query, const VYRWCHAR* item, Text* out) {
  out->clear();
  if (!item) return 0;
  ColumnName parts;
  db_parse_column_name(inst, vyr::core::wstr(item), vyr::core::wstr(inst->current_user), false, &parts);
  if (MUB_wstrcasecmp(parts.column.c_str(), u"QO_ROW_ID") != 0) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  for (int32_t t = 0; query && t < query->table_count; ++t) {
    QO_LAYER* layer = nullptr;
    // A table that is no layer, or whose lookup fails, is passed over; the next one may still be
    // the layer.
    if (DB_layer_get_info_by_table_name(inst, nullptr, query->tables[t], nullptr, inst->current_user, &layer) != 0 ||
        !layer)
      continue;
    const Text table = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
    DB_REGINFO reg{};
    if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    // Once a layer is found its registration decides: a failure here is returned, and later tables
    // are not tried.
    if (int rc = h.registration_by_name_hook(h.server_context, table.c_str(), &reg)) return rc;
    *out = table + u"." + vyr::core::wstr(reg.rowid_column) + u" " + parts.column + u" ";
    return 0;
  }
  // A layer lookup that found nothing is no error of the describe.
  vyr_xerr_clear(&inst->common.xerr);
  return QO_NO_OUTPUT_BUFFER;
}

// Walks the described columns, and for each integer one looks through the query's tables for a
// registered row id of the same owner, table and name.
int db_desc_mark_join_rowid(DB_INSTANCE* inst, const DESC_QUERY* query, DESC_CACHE_ENTRY* entry) {
  if (!query || !entry || !entry->columns || !entry->bind_types) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text user = vyr::core::wstr(inst->current_user);
  for (int32_t i = 0; i < entry->columns_described; ++i) {
    if (entry->bind_types[i] != 4) continue;  // row ids are 32-bit integers
    // Select item i can stand for described column i only when both lists have the same length.
    // The test runs only once an integer column is met, so a join without one returns 0 whatever
    // the counts.
    if (query->column_count != entry->select_count || i >= query->column_count) return -1;
    ColumnName item;
    db_parse_column_name(inst, vyr::core::wstr(query->columns[i]), user, false, &item);
    for (int32_t t = 0; t < query->table_count; ++t) {
      // In a keyset join the table without a registration is left out, because a failing
      // registration lookup below would end the whole marking.
      if ((entry->flags & DESC_KEYSET_JOIN) && t == entry->unregistered_table) continue;
      std::vector<vyr::common::DescColumn> records;
      if (int rc = db_desc_get_table_columns(inst, query->tables[t], &records)) return rc;
      Text owner = item.owner, table = item.table;
      // A bare column name is tried as a column of each table in turn, taking that table's owner
      // and name. A name qualified by table alone borrows the owner of the table's first record.
      if (table.empty()) {
        TableName listed;
        if (int rc = db_parse_table_name(inst, vyr::core::wstr(query->tables[t]), user, false, &listed)) return rc;
        owner = listed.owner;
        table = listed.table;
      } else if (item.owner.empty() && !records.empty()) {
        owner = records.front().owner;
      }
      DB_REGINFO reg{};
      if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
      if (int rc = h.registration_by_name_hook(h.server_context, query->tables[t], &reg)) return rc;
      for (const vyr::common::DescColumn& r : records) {
        if (!(r.flags & DB_COLREG_ROWID) || MUB_wstrcasecmp(r.owner.c_str(), owner.c_str()) != 0 ||
            MUB_wstrcasecmp(r.table.c_str(), table.c_str()) != 0 ||
            MUB_wstrcasecmp(r.name.c_str(), item.column.c_str()) != 0)
          continue;
        // The kind combines the registration's object flags with the column's managed bit. The
        // loops do not stop at a match, so when several columns match, the entry's rowid_column is
        // the last one.
        entry->columns[i].rowid_kind = vyr::cli::db_rowid_kind(reg.object_flags, r.flags & DB_COLREG_ROWID_MANAGED);
        entry->rowid_column = i;
      }
    }
  }
  return 0;
}

// The buffer length and type come back separately from the definition, and become bind_size and
// bind_type.
int db_desc_pseudo_column(DB_INSTANCE* inst, const VYRWCHAR* name, vyr::common::DescColumn* out) {
  DB_COLUMN_DEF def{};
  int32_t length = 0;
  int16_t type = 0;
  if (!db_describe_pseudo_column(inst, name, &def, &length, &type)) return 1;
  *out = vyr::common::DescColumn{};
  out->name = vyr::core::wstr(def.name);
  out->type = def.type;
  out->size = def.size;
  out->nullable = def.nullable;
  out->rowid_kind = def.rowid_kind;
  out->bind_size = length;
  out->bind_type = type;
  return 0;
}

}  // namespace vyr::db2
