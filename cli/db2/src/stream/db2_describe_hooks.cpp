#include "stream/db2_describe_hooks.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/db2_describe_types.h"
#include "statement/db2_describe.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

int buffer_type(int32_t client_type, int32_t size, int32_t, int32_t* buffer_size, int32_t* bind_type) {
  int16_t type = 0;
  if (int rc = db_column_buffer_layout(client_type, size, buffer_size, &type)) return rc;
  *bind_type = type;
  return 0;
}

// DB2 describes its structured types as binary columns: the marking has none of its own.
const vyr::cli::DescribePolicy kDescribe{buffer_type, 0};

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

bool blank(const VYRWCHAR* t) {
  for (; t && *t; ++t)
    if (*t != u' ' && *t != u'\t' && *t != u'\n' && *t != u'\r') return false;
  return true;
}

bool name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@';
}

// Whether the text names `name` as a qualifier ("SHAPE.ST_Area()"), outside literals.
bool names_qualifier(std::u16string_view text, std::u16string_view name) {
  if (name.empty()) return false;
  bool literal = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\'') literal = !literal;
    if (literal || i + name.size() >= text.size() || text[i + name.size()] != u'.') continue;
    if (i > 0 && (name_char(text[i - 1]) || text[i - 1] == u'.')) continue;
    if (vyr::core::wequal_nocase(text.substr(i, name.size()), name)) return true;
  }
  return false;
}

}  // namespace

int db_desc_get_table_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) {
  if (!inst->common.hooks.column_defs_hook) return -1;
  return vyr::cli::db_desc_column_lookup(kDescribe, inst, table, out);
}

int db_desc_is_shape_function(const VYRWCHAR* item) {
  if (!item) return -1;
  const std::u16string_view text(item);
  for (size_t i = 0; i < std::size(kShapeFunctions); ++i) {
    const std::u16string_view name(kShapeFunctions[i].name);
    if (text.size() >= name.size() && vyr::core::wequal_nocase(text.substr(0, name.size()), name)) return int(i);
  }
  return -1;
}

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

int db_desc_entry_matches_query(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) {
  if (!query || !entry || query->table_count < 1) return 0;
  std::vector<vyr::common::DescColumn> records;
  if (db_desc_get_table_columns(inst, query->tables[0], &records) != 0) return 0;
  // The last shape column among the table's records.
  Text shape;
  for (const vyr::common::DescColumn& r : records)
    if (r.type == DB_CT_SHAPE) shape = r.name;
  const bool has_where = !blank(query->where);
  const int named = shape.empty() ? -1 : has_where && names_qualifier(vyr::core::wstr(query->where), shape) ? 1 : 0;
  return ::db_desc_entry_serves_where(entry, has_where, named);
}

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
