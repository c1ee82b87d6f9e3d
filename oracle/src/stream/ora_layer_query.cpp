#include "stream/ora_layer_query.h"

#include <cstdlib>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_identifiers.h"
#include "stream/ora_archive_difference_sql.h"
#include "stream/ora_codecs.h"
#include "stream/ora_describe.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_query_registrations.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_select_list.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace vyr::ora {

namespace {
// A set-up that kept LONG RAW columns of a state's tables for the derived tables to
// leave out: the read is built once more (never an export's answer).
constexpr int32_t kLongRawLearned = 1;
}  // namespace

namespace {

constexpr int32_t kQueryLayerLogFile = 0x4;
constexpr int32_t kQueryStandaloneLog = 0x10;
bool query_binary_layer(const QO_LAYER* layer) { return layer && (layer->eflags & kQueryBinaryStorage); }
// An SDO_GEOMETRY layer, or a topology layer whose column is read as SDO_GEOMETRY.
bool query_sdo_layer(const QO_LAYER* layer) {
  return layer && (layer->eflags & (kQuerySdoGeometry | kQueryTopology));
}

constexpr int32_t kQueryLogByOwnColumn = 0x80;
constexpr int32_t kQueryLayerLog = 0x4;

bool names_query_table(DB_INSTANCE* inst, const DB_QUERYINFO* q, std::u16string_view owner, std::u16string_view table) {
  for (int32_t i = 0; i < q->table_count; ++i)
    if (db_equal_table_names(inst, db_query_bare_table(q->tables[i]), owner, table)) return true;
  return false;
}

// ORA-04063: the ST_Geometry type's body is invalid, the type schema newer than the data.
constexpr int32_t kStgeomTypeInvalid = 4063;

int32_t stgeom_schema_mismatch(DB_STREAM* s) {
  DB_XERR& x = s->common.instance->common.xerr;
  x.code = QO_STGEOM_SCHEMA_MISMATCH;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN,
                   u"\nST_GEOMETRY Type Schema mismatch - ORA-4063.\nST_GEOMETRY schema more recent than data "
                   u"schema.\n\nAttention 9.2 Beta Users, ST_GEOMETRY schema updated for Beta II.\n\n");
  s->common.xerr = x;
  return QO_STGEOM_SCHEMA_MISMATCH;
}

// A join side the client wrote as text: the describe cache has no key for it.
bool joins_by_text(const DB_QUERYINFO* q) {
  for (int32_t i = 0; i < q->join_count && q->joins; ++i)
    if (q->joins[i].left_kind == DB_JOIN_ITEM_LITERAL || q->joins[i].right_kind == DB_JOIN_ITEM_LITERAL) return true;
  return false;
}

bool word_char(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$' ||
         c == u'#' || c == u'"';
}

bool names_qualifier(std::u16string_view text, std::u16string_view qualifier) {
  if (qualifier.empty()) return false;
  const std::u16string dotted = std::u16string(qualifier) + u".";
  for (size_t i = 0; i + dotted.size() <= text.size(); ++i)
    if (vyr::core::wequal_nocase(text.substr(i, dotted.size()), dotted) &&
        (i == 0 || !word_char(text[i - 1])))
      return true;
  return false;
}

// A binary layer's shape column holds the feature id, fetched as an integer: the entry
// stands for it where the select list placed the layer's shape, and for no other.
bool binary_shape_served(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || !(l->eflags & kQueryBinaryStorage) || e->shape_column != s->query.shape_column) return false;
  if (e->bind_types[e->shape_column] != SQLT_INT) return false;
  for (int32_t k = e->shape_column + 1; k < e->columns_described; ++k)
    if (e->columns[k].type == DB_CT_SHAPE) return false;
  return true;
}

// The entry's shape column is where the select list placed the layer's shape, bound as
// `bind` (any kind when negative), and no other column of the entry is a shape.
bool entry_shape_at_streams(const DB_STREAM* s, const DESC_CACHE_ENTRY* e, int32_t bind) {
  if (e->shape_column != s->query.shape_column || e->columns[e->shape_column].type != DB_CT_SHAPE) return false;
  if (bind >= 0 && e->bind_types[e->shape_column] != bind) return false;
  for (int32_t k = 0; k < e->columns_described; ++k)
    if (k != e->shape_column && e->columns[k].type == DB_CT_SHAPE) return false;
  return true;
}

// An ST_Geometry layer's shape column read through the value's attributes: the select
// list writes a constant in its place and the attributes behind the client's columns,
// whose types the value's type fixes. A value fetched whole is described by the DBMS.
bool stgeom_shape_served(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id == -1 || !(l->eflags & kQueryStGeometry) || !s->fetch.st_shape || s->fetch.st_whole_object)
    return false;
  return s->sql_text.layout.count(OraSelectItem::Reader) == kStgeomReaderItems && entry_shape_at_streams(s, e, -1);
}

// An ST_Geometry layer's shape column fetched whole (the WHERE text names it): the
// select list reads the object where the entry has it, then its points; both of types
// the value's type fixes.
bool stgeom_whole_served(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id == -1 || !(l->eflags & kQueryStGeometry) || !s->fetch.st_shape || !s->fetch.st_whole_object)
    return false;
  return s->sql_text.layout.count(OraSelectItem::Reader) == 1 && entry_shape_at_streams(s, e, SQLT_NTY);
}

// An SDO_GEOMETRY layer's shape column, read as its object: the object's type is the
// storage kind's, its size the entry's.
bool sdo_shape_served(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id == -1 || !(l->eflags & kQuerySdoGeometry) || (l->eflags & kQueryTopology)) return false;
  return entry_shape_at_streams(s, e, SQLT_NTY);
}

// The name the DBMS gives a select item that is an expression: its text, unquoted parts
// in upper case. Empty past 30 characters, where releases cut such names differently.
std::u16string expression_column_name(std::u16string_view item) {
  if (item.empty() || item.size() > 30) return {};
  std::u16string name(item);
  bool quoted = false;
  for (char16_t& c : name) {
    if (c == u'"') quoted = !quoted;
    else if (!quoted && c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return name;
}

// A topology layer's shape column read through its get_geometry(): an SDO_GEOMETRY
// object the DBMS names by the item's text; the entry gives the column's place and size.
bool topo_shape_served(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id == -1 || !(l->eflags & kQueryTopology)) return false;
  return entry_shape_at_streams(s, e, SQLT_NTY) && !expression_column_name(db_topo_shape_item(s, q)).empty();
}

// The engine's items on the layer's table name it as the FROM list does (a topology
// layer's "tg", the client's alias), which the cache's describe does not know: it is
// given the same columns on the table's own name.
std::vector<std::u16string> items_on_layer_table(const DB_STREAM* s, const DB_QUERYINFO* q,
                                                 const std::vector<std::u16string>& items) {
  std::vector<std::u16string> out = items;
  const QO_LAYER* l = s->common.layer;
  if (!l || s->sql_text.versioned || q->table_count < 1 || !q->tables) return out;
  const std::u16string named = db_stream_layer_qualifier(s) + u".";
  for (std::u16string& item : out)
    if (item.size() > named.size() && vyr::core::wequal_nocase(std::u16string_view(item).substr(0, named.size()), named))
      item = std::u16string(l->owner) + u"." + l->table_name + u"." + item.substr(named.size());
  return out;
}

// A "*" over an SDO_GEOMETRY or ST_Geometry layer's table reads the shape column as its
// object where the entry has it, as the DBMS's describe finds it.
bool star_shape_served(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  const QO_LAYER* l = s->common.layer;
  if (!l || l->layer_id == -1 || !(l->eflags & (kQuerySdoGeometry | kQueryStGeometry)) ||
      (l->eflags & kQueryTopology) || !db_query_has_star(q) || s->query.shape_column >= 0)
    return false;
  // A state's derived table holds an ST_Geometry value taken apart, not the object the
  // entry describes, unless the WHERE text keeps it whole.
  if ((l->eflags & kQueryStGeometry) && s->sql_text.versioned && !s->sql_text.versioned->whole_objects)
    return false;
  if (e->shape_column < 0 || e->columns[e->shape_column].type != DB_CT_SHAPE || e->bind_types[e->shape_column] != SQLT_NTY)
    return false;
  for (int32_t k = 0; k < e->columns_described; ++k)
    if (k != e->shape_column && e->columns[k].type == DB_CT_SHAPE) return false;
  return true;
}

// A "*" in a state reads each versioned table's derived table, whose columns are the
// ones the state select lists for it (every column when it lists none). The entry holds
// the table's own columns in definition order, so a list must be those.
bool star_state_columns_served(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v) return true;
  for (size_t i = 0; i < v->entries.size() && i < v->entry_columns.size(); ++i) {
    const std::vector<std::u16string>& listed = v->entry_columns[i];
    if (v->entries[i].registration_id == 0 || listed.empty()) continue;
    // Among several tables the entry's columns are not told apart by table.
    if (q->table_count != 1 || listed.size() != size_t(e->columns_described)) return false;
    for (size_t k = 0; k < listed.size(); ++k)
      if (db_compare_names(s->common.instance, listed[k].c_str(), e->columns[k].name) != 0) return false;
  }
  return true;
}

// The shape column's object as the DBMS describes it: the entry gives its name and size,
// the layer's storage its type (ST_Geometry of the type owner, else SDO_GEOMETRY).
DB_VYA_COLUMN object_shape_item(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  DB_VYA_COLUMN item{};
  item.type = SQLT_NTY;
  item.size = uint16_t(e->bind_sizes[e->shape_column]);
  item.nullable = 1;
  vyr::core::wcopy(item.name, 32, e->columns[e->shape_column].name);
  item.name_length = uint32_t(2 * std::char_traits<char16_t>::length(item.name));
  if (s->common.layer->eflags & kQueryStGeometry) {
    vyr::core::wcopy(item.type_name, 32, u"ST_GEOMETRY");
    vyr::core::wcopy(item.type_schema, 32, db_stgeom_type_owner(s->common.instance).c_str());
  } else {
    vyr::core::wcopy(item.type_name, 32, u"SDO_GEOMETRY");
    vyr::core::wcopy(item.type_schema, 32, u"MDSYS");
  }
  return item;
}

// A GeoRaster or ST_Raster column the stream resolved is read as its object where the
// entry has it: the entry holds an object column there, and the raster column's storage
// fixes its type. In a "*" the column is the one table's.
bool raster_object_served(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  const int32_t c = e->raster_column;
  if (c < 0 || c >= e->columns_described || s->raster.column_id <= 0) return false;
  if (e->columns[c].type != DB_CT_RASTER || e->bind_types[c] != SQLT_NTY) return false;
  return db_query_has_star(q) ? q->table_count == 1 : s->raster.position == c;
}

// The raster column's object as the DBMS describes it: the entry gives its name, size and
// nullability; the storage its type (the type the fetch defines it with).
DB_VYA_COLUMN raster_object_item(const DB_STREAM* s, const DESC_CACHE_ENTRY* e) {
  const int32_t c = e->raster_column;
  DB_VYA_COLUMN item{};
  item.type = SQLT_NTY;
  item.size = uint16_t(e->bind_sizes[c]);
  item.nullable = e->columns[c].nullable ? 1 : 0;
  vyr::core::wcopy(item.name, 32, e->columns[c].name);
  item.name_length = uint32_t(2 * std::char_traits<char16_t>::length(item.name));
  if (s->raster.kind == kRasterGeoRaster) {
    vyr::core::wcopy(item.type_name, 32, u"SDO_GEORASTER");
    vyr::core::wcopy(item.type_schema, 32, u"MDSYS");
  } else {
    vyr::core::wcopy(item.type_name, 32, u"ST_RASTER");
    vyr::core::wcopy(item.type_schema, 32, u"VYR");
  }
  return item;
}

// An item the DBMS describes as a NUMBER of no precision and scale: the constant 0 and
// each numeric attribute of an ST_Geometry value.
DB_VYA_COLUMN number_item(const char16_t* name) {
  DB_VYA_COLUMN item{};
  item.type = SQLT_NUM;
  item.size = 22;
  item.scale = -127;
  item.nullable = 1;
  vyr::core::wcopy(item.name, 32, name);
  item.name_length = uint32_t(2 * std::char_traits<char16_t>::length(item.name));
  return item;
}

// An ST_Geometry value's points item, a BLOB.
int32_t S_describe_stgeom_points_item(DB_INSTANCE* inst, OraDescribed* out) {
  DB_VYA_COLUMN points{};
  points.type = SQLT_BLOB;
  points.size = 4000;
  points.nullable = 1;
  vyr::core::wcopy(points.name, 32, u"POINTS");
  points.name_length = 12;
  return db_describe_append_item(inst, points, out);
}

// The reader items of an ST_Geometry value, in the select list's order: the points BLOB,
// then numpts, entity and the envelope.
int32_t S_describe_stgeom_reader_items(DB_INSTANCE* inst, OraDescribed* out) {
  if (int32_t rc = S_describe_stgeom_points_item(inst, out)) return rc;
  for (const char16_t* name : {u"NUMPTS", u"ENTITY", u"MINX", u"MINY", u"MAXX", u"MAXY"})
    if (int32_t rc = db_describe_append_item(inst, number_item(name), out)) return rc;
  return 0;
}

// Whether a table of the query is registered with native XML columns: the server's
// records do not tell their XMLTYPE values from the engine's document ids.
bool native_xml_table(const DB_STREAM* s, const DB_QUERYINFO* q) {
  DB_INSTANCE* inst = s->common.instance;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return true;
  for (int32_t i = 0; i < q->table_count && q->tables; ++i) {
    OraTableName name;
    if (db_parse_table_name(db_query_bare_table(q->tables[i]), db_connected_user(inst), &name) != 0) return true;
    const std::u16string table = db_strip_identifier_quotes(name.owner) + u"." + db_strip_identifier_quotes(name.table);
    DB_REGINFO reg{};
    if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) == 0 &&
        (reg.object_flags & DB_REG_NATIVE_XML))
      return true;
  }
  return false;
}

// The walk of xml_columns_served below.
bool S_xml_columns_marked(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  const int32_t n = e->columns_described;
  std::vector<char> xml(size_t(n > 0 ? n : 0), 0);
  for (int32_t k = 0; k < e->xml_count; ++k) {
    const int32_t c = e->xml_columns[k];
    if (c < 0 || c >= n) return false;
    if (e->bind_types[c] != SQLT_NTY && e->bind_types[c] != SQLT_INT) return false;
    xml[size_t(c)] = e->bind_types[c] == SQLT_INT;
  }
  std::vector<const VYRWCHAR*> asked(xml.size(), nullptr);
  bool engine_xml = false;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t type = e->columns[c].type;
    if (xml[size_t(c)] || type == DB_CT_INTEGER || type == DB_CT_INT64) asked[size_t(c)] = e->columns[c].name;
    engine_xml = engine_xml || xml[size_t(c)];
  }
  std::vector<char> marked;
  if (db_xml_stream_marked_columns(s, asked, &marked) != 0) return false;
  for (int32_t c = 0; c < n; ++c)
    if (xml[size_t(c)] && !marked[size_t(c)]) return false;
  return !engine_xml || !native_xml_table(s, q);
}

// The entry's XML columns: an XMLTYPE column is defined as its object; an engine's XML
// column holds its documents' ids, fetched as the integers they are, when the describe's
// marking takes it for one of the stream's XML columns. The marking walks the integer
// columns in select order and takes each of the stream's XML columns once, so a column
// named twice, or after a namesake of another table, is an XML column once.
bool xml_columns_served(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e) {
  if (e->xml_count <= 0 || !e->xml_columns) return true;
  try {
    return S_xml_columns_marked(s, q, e);
  } catch (const std::bad_alloc&) {
    return false;  // described by the DBMS
  }
}

// Whether the set-up may take its select list from the describe cache's entry without a
// DBMS describe: the entry must name every item the statement reads and say how it is
// fetched. XML searches add tables and conditions only, the select list is the entry's.
// An archive difference, an object raster column but the stream's own, a native XML
// column the server's records describe and a shape column the select list reads
// otherwise than the entry describes it are described by the DBMS. A state's read takes
// the entry too: its derived tables carry the base tables' columns. Items or conditions
// qualified by a binary layer's spatial column read its feature table, which is joined
// at once.
bool entry_serves(const DB_STREAM* s, const DB_QUERYINFO* q, const DESC_CACHE_ENTRY* e, bool* feature_join) {
  *feature_join = false;
  if (!e || !e->columns || !e->bind_types) return false;
  if (q->query_kind == DB_QUERY_KIND_ARCHIVE_DIFFERENCES) return false;
  // A raster column of block tables holds the raster's id, which the entry describes as
  // the DBMS does once marked; a GeoRaster or ST_Raster value is its object.
  if (e->raster_column >= 0) {
    const bool object = s->raster.kind == kRasterGeoRaster || s->raster.kind == kRasterStRaster;
    if (object ? !raster_object_served(s, q, e) : e->bind_types[e->raster_column] != SQLT_INT) return false;
  }
  if (!xml_columns_served(s, q, e)) return false;
  if (e->flags & DESC_LAYER_COLUMN) return false;
  if (e->shape_column >= 0 && !binary_shape_served(s, e) && !stgeom_shape_served(s, e) &&
      !stgeom_whole_served(s, e) && !sdo_shape_served(s, e) && !star_shape_served(s, q, e) &&
      !topo_shape_served(s, q, e))
    return false;
  const QO_LAYER* l = s->common.layer;
  if (l && (l->eflags & kQueryBinaryStorage)) {
    const std::u16string_view feature(l->spatial_column);
    for (int32_t k = 0; k < q->column_count && q->columns; ++k)
      *feature_join = *feature_join || (q->columns[k] && names_qualifier(q->columns[k], feature));
    *feature_join = *feature_join || (q->where && names_qualifier(q->where, feature)) ||
                    (q->postfix && names_qualifier(q->postfix, feature));
  }
  return true;
}

// A query without a layer reads no shape column (ST_Geometry, SDO_GEOMETRY, topology),
// nor an object column the engine has no reader for; raster and XML columns it reads.
int32_t S_check_query_spatial_columns(const OraDescribed& described) {
  for (size_t k = 0; k < described.columns.size(); ++k) {
    const std::u16string& type = described.object_types[k];
    if (type.empty() || described.columns[k].type == DB_CT_XML) continue;
    const size_t dot = type.rfind(u'.');
    const std::u16string name = dot == std::u16string::npos ? type : type.substr(dot + 1);
    if (name == u"SDO_GEORASTER" || name == u"ST_RASTER") continue;
    return QO_UNSUPPORTED_OBJECT_COLUMN;
  }
  return 0;
}

// A table the client names in the construct or a join: a table name under the identifier
// rule, and after a blank at most one plain alias. -322 otherwise.
int32_t S_check_from_table(DB_INSTANCE* inst, std::u16string_view table) {
  const size_t blank = table.find(u' ');
  OraTableName name;
  if (int rc = db_parse_table_name(table.substr(0, blank), db_connected_user(inst), &name)) return rc;
  if (blank == std::u16string_view::npos) return 0;
  const std::u16string_view alias = table.substr(table.find_first_not_of(u' ', blank) == std::u16string_view::npos
                                                     ? table.size()
                                                     : table.find_first_not_of(u' ', blank));
  if (alias.empty() || alias.find_first_of(u". ") != std::u16string_view::npos) return QO_INVALID_NAME;
  return db_parse_table_name(alias, db_connected_user(inst), &name);
}

// The FROM list of join definitions: each left side, its join kind, the right side and,
// but for a cross join, the ON condition as the client gave it. The query's tables are
// the definitions' table items in order (as the server hands them on): a versioned one
// is its state's derived table, and the ON texts name it by its alias.
int32_t S_add_join_tables(DB_STREAM* s, const QO_LAYER* layer, const DB_QUERYINFO* q, std::u16string* text) {
  DB_INSTANCE* inst = s->common.instance;
  int32_t table_index = 0;
  OraJoinListWriter writer;
  writer.separator = u", ";
  writer.item = [&](int32_t kind, const std::u16string& item, bool, std::u16string* sql) -> int32_t {
    if (kind == DB_JOIN_ITEM_LITERAL) {
      *sql += item;
      return 0;
    }
    if (int rc = S_check_from_table(inst, item.c_str())) return rc;
    const std::u16string* derived = db_stream_versioned_from(s, table_index++);
    *sql += derived ? *derived : S_add_from_table(inst, layer, item.c_str(), s->query.layer_named_by_table != 0);
    return 0;
  };
  writer.condition = [s](std::u16string* condition) { return db_stream_versioned_qualify(s, condition); };
  if (int32_t rc = S_make_join_list(vyr::common::db_query_joins(q), writer, text)) return rc;
  while (!text->empty() && text->back() == u' ') text->pop_back();
  return 0;
}

// The FROM list after the log file's and keyset's rows: the join definitions, or each
// table of the query (a versioned one as its state's derived table).
int32_t S_build_from_clause(DB_STREAM* s, const QO_LAYER* layer, const DB_QUERYINFO* q, std::u16string* text) {
  if (q->join_count > 0 && q->joins) return S_add_join_tables(s, layer, q, text);
  DB_INSTANCE* inst = s->common.instance;
  for (int32_t i = 0; i < q->table_count; ++i) {
    if (int rc = S_check_from_table(inst, q->tables[i] ? q->tables[i] : u"")) return rc;
    const std::u16string* derived = db_stream_versioned_from(s, i);
    *text += (i ? u", " : u"") +
             (derived ? *derived : S_add_from_table(inst, layer, q->tables[i], s->query.layer_named_by_table != 0));
  }
  return 0;
}

// A binary layer's feature table under the spatial column's name, joined to the business
// table's feature id (as the query names that table); rows without a shape stay.
void S_add_feature_table_join(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* q, std::u16string* text,
                              std::vector<std::u16string>* conditions) {
  const std::u16string alias(layer->spatial_column);
  std::u16string business = db_query_layer_qualifier(layer);
  for (int32_t i = 0; i < q->table_count; ++i)
    if (db_equal_table_names(inst, db_query_bare_table(q->tables[i]), layer->owner, layer->table_name))
      business = db_query_table_qualifier(inst, layer, q->tables[i]);
  const std::u16string feature_table = db_make_feature_table_name_for_layer(layer, true) + u" " + alias;
  const std::u16string business_column = business + u"." + alias;
  if (q->join_count > 0 && q->joins) {
    // Oracle takes no (+) beside ANSI joins: one more of them.
    *text += u" LEFT OUTER JOIN " + feature_table + u" ON " + alias + u".FID = " + business_column;
  } else {
    *text += u", " + feature_table;
    conditions->push_back(alias + u".FID(+) = " + business_column);
  }
}

// The query's XML record, when it searches XML columns or reads a registered table with
// XML columns; an earlier operation's record ends.
int32_t S_init_query_xml(DB_STREAM* s, const DB_QUERYINFO* q) {
  DB_INSTANCE* inst = s->common.instance;
  if (s->xml_io && inst->xml_stream_close) inst->xml_stream_close(s);
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  // XPath searches on a table with XMLTYPE columns are XMLEXISTS conditions of the query;
  // the others, and every log-file and property search, are the engine's to join or refuse.
  std::vector<std::pair<std::u16string, std::u16string>> native;
  std::vector<DB_XPATH_SEARCH> rest;
  for (int32_t i = 0; i < q->xpath_count && q->xpath_searches; ++i) {
    const DB_XPATH_SEARCH& x = q->xpath_searches[i];
    OraTableName name;
    DB_REGINFO reg{};
    if (x.table && x.column && x.xpath && hooks.registration_by_name_hook &&
        db_parse_table_name(db_query_bare_table(x.table), db_connected_user(inst), &name) == 0) {
      const std::u16string owner = db_strip_identifier_quotes(name.owner), bare = db_strip_identifier_quotes(name.table);
      const std::u16string table = owner + u"." + bare;
      if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) == 0 &&
          (reg.object_flags & DB_REG_NATIVE_XML)) {
        // The condition names the column bare: a table outside the query would have it
        // read another table's column of that name.
        bool queried = false;
        for (int32_t t = 0; !queried && t < q->table_count && q->tables; ++t)
          queried = q->tables[t] && db_equal_table_names(inst, db_query_bare_table(q->tables[t]), owner, bare);
        if (!queried) return QO_XML_TABLE_NOT_IN_QUERY;
        native.emplace_back(x.column, x.xpath);
        continue;
      }
    }
    rest.push_back(x);
  }
  if (int rc = db_xml_native_query_init(s, native)) return rc;
  DB_QUERYINFO engine = *q;
  engine.xpath_count = int32_t(rest.size());
  engine.xpath_searches = rest.empty() ? nullptr : rest.data();
  q = &engine;
  if (!inst->xml_query_init) return 0;
  bool xml = q->xpath_count > 0 || q->xml_log_count > 0 || q->property_count > 0;
  for (int32_t i = 0; !xml && i < q->table_count && q->column_count > 0 && hooks.registration_by_name_hook; ++i) {
    OraTableName name;
    if (db_parse_table_name(db_query_bare_table(q->tables[i]), db_connected_user(inst), &name) != 0) continue;
    const std::u16string table = db_strip_identifier_quotes(name.owner) + u"." + db_strip_identifier_quotes(name.table);
    DB_REGINFO reg{};
    if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) == 0)
      xml = (reg.object_flags & DB_REG_XML) != 0;
  }
  if (!xml) return 0;
  int32_t found = 0;
  return inst->xml_query_init(s, q, &found);
}

}  // namespace

namespace {

// The versions of the last archive classification's rows (the instance's lists), read
// from the one table of the query through the difference query; the client's condition
// narrows them. A spatial filter is not applied to this kind of query.
int32_t S_archive_difference_query(DB_STREAM* s, const DB_QUERYINFO* q, const std::u16string& select_text,
                                   std::u16string* sql) {
  DB_INSTANCE* inst = s->common.instance;
  if (q->table_count != 1 || (q->join_count > 0 && q->joins)) return QO_INVALID_PARAM_VALUE;
  OraTableName name;
  if (int rc = db_parse_table_name(db_query_bare_table(q->tables[0]), db_connected_user(inst), &name)) return rc;
  const std::u16string table = name.owner + u"." + name.table;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  DB_REGINFO reg{};
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  if (int rc = hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg)) return rc;
  if (!(reg.object_flags & DB_REG_ARCHIVING) || (reg.object_flags & DB_REG_MULTIVERSION)) return QO_NOT_ARCHIVED;
  OraWhereParts client;
  if (int rc = db_query_split_where(q->where, &client)) return rc;
  OraDifferenceQuery d;
  d.select_list = select_text.substr(select_text.rfind(u"SELECT ", 0) == 0 ? 7 : 0);
  d.table = table;
  d.name = name.table;
  d.rowid = reg.rowid_column;
  d.admin = inst->admin_schema;
  d.where = client.condition;
  if (int rc = db_archive_difference_sql(inst, d, sql)) return rc;
  s->sql_text.difference_bound = 1;
  return 0;
}

// In a state's read of one versioned table the derived table holds an ST_Geometry shape
// taken apart: a by clause that starts with the shape's AREA or LEN orders by the
// derived table's st_area$ or st_len$ column. A shape fetched whole keeps its object
// and the reference as written. False when nothing was rewritten.
bool S_stgeom_order_by_area_len(const DB_STREAM* s, const QO_LAYER* layer, std::u16string* by) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || v->tables.size() != 1 || s->fetch.st_whole_object) return false;
  static const std::pair<std::u16string_view, std::u16string_view> kAttributes[] = {{u"AREA", u"ST_AREA$"},
                                                                                   {u"LEN", u"ST_LEN$"}};
  for (const auto& [attribute, column] : kAttributes) {
    const std::u16string head = u"ORDER BY " + std::u16string(layer->spatial_column) + u"." + std::u16string(attribute);
    if (by->size() < head.size() || !vyr::core::wequal_nocase(std::u16string_view(*by).substr(0, head.size()), head))
      continue;
    size_t rest = head.size();
    // "ORDER BY SHAPE.LENGTH" names another column; a blank after the name is the one
    // the new name brings, a comma stays.
    if (rest < by->size()) {
      const char16_t next = (*by)[rest];
      if (db_is_name_char(next)) continue;
      if (next == u' ') ++rest;
    }
    *by = u"ORDER BY " + v->tables[0].alias + u"." + std::u16string(column) + u" " + by->substr(rest);
    return true;
  }
  return false;
}

}  // namespace

int32_t db_stream_build_query_sql(DB_STREAM* s, const DB_QUERYINFO* q, const DB_LOGFILE_INFO* log, bool feature_join,
                                  std::u16string* sql, std::vector<std::u16string>* hidden_items) {
  try {
    DB_INSTANCE* inst = s->common.instance;
    const QO_LAYER* layer = s->common.layer;
    s->query.layer_named_by_table =
        layer && (layer->eflags & kQueryTopology) && (q->table_count > 1 || (q->join_count > 0 && q->joins)) ? 1 : 0;
    s->query.layer_alias[0] = 0;
    for (int32_t i = 0; layer && i < q->table_count && q->tables; ++i)
      if (db_equal_table_names(inst, db_query_bare_table(q->tables[i]), layer->owner, layer->table_name))
        vyr::core::wcopy(s->query.layer_alias, kQueryAliasUnits, db_query_table_alias(q->tables[i]).c_str());
    // A topology layer's one table named tg in the FROM list hides the table's name.
    s->query.layer_named_tg = layer && (layer->eflags & kQueryTopology) && q->table_count == 1 && q->tables &&
                                      db_equal_table_names(inst, db_query_bare_table(q->tables[0]), layer->owner,
                                                           layer->table_name) &&
                                      db_stream_layer_qualifier(s) == u"tg"
                                  ? 1
                                  : 0;
    OraSelectList list;
    if (int rc = S_build_select_list(s, q, log, &list)) return rc;
    if (hidden_items) *hidden_items = list.hidden;
    // Versioned tables are read through their derived tables, named by their aliases.
    if (int rc = db_stream_versioned_qualify(s, &list.text)) return rc;
    const std::u16string select_text = list.text;
    s->sql_text.difference_bound = 0;
    if (q->query_kind == DB_QUERY_KIND_ARCHIVE_DIFFERENCES) return S_archive_difference_query(s, q, select_text, sql);
    std::u16string text = std::move(list.text);
    s->sql_text.lf_data_id_bound = s->sql_text.keyset_bound = 0;
    text += u" FROM ";
    std::vector<std::u16string> conditions;
    std::u16string log_from;
    if (log) {
      OraTableName data;
      const std::u16string data_owner = log->data_owner[0] ? std::u16string(log->data_owner) : db_connected_user(inst);
      // A log file without a table of its own keeps its ids in its owner's shared one.
      const std::u16string data_table =
          log->data_table[0] || !inst->log_data_table ? std::u16string(log->data_table) : inst->log_data_table(inst, *log);
      if (int rc = db_parse_table_name(data_table.c_str(), data_owner, &data)) return rc;
      const bool by_data_id = !(log->flags & kQueryStandaloneLog) || log->pool_table;
      log_from = db_query_log_from(data.owner + u"." + data.table, by_data_id);
      text += log_from;
      s->sql_text.lf_data_id_bound = by_data_id ? 1 : 0;
      s->sql_text.lf_data_id = log->data_id;
      std::u16string logged;
      if (int rc = db_query_log_qualifier(s, log, &logged)) return rc;
      // A log file keyed by its own column holds that column's values, else row ids.
      const VYRWCHAR* key = (log->flags & kQueryLogByOwnColumn) ? log->column_name : log->reginfo.rowid_column;
      // A binary layer's log file of a table without a row-id column holds feature ids.
      if ((log->flags & kQueryLayerLog) && !key[0] && query_binary_layer(layer)) key = layer->spatial_column;
      conditions.push_back(db_query_log_condition(logged + u"." + std::u16string(key)));
    }
    // Rows the user, others or nobody locked, when the stream's locks are set up.
    s->sql_text.lock_user_bound = 0;
    if (const OraRowLockState* locks = s->row_locks; locks && locks->ready) {
      const std::u16string locked =
          (layer && db_equal_table_names(inst, locks->table, layer->owner, layer->table_name)
               ? db_stream_layer_qualifier(s)
               : locks->table) +
          u"." + locks->rowid_column;
      std::u16string condition = db_query_row_lock_condition(int32_t(locks->flags), locks->lock_table, locked);
      if (!condition.empty()) {
        s->sql_text.lock_user_bound = condition.find(u":lock_user") != std::u16string::npos ? 1 : 0;
        conditions.push_back(std::move(condition));
      }
    }
    // The current rows of a table archived in place: those whose version is still open.
    s->sql_text.max_date_bound = 0;
    if (q->query_kind == DB_QUERY_KIND_ARCHIVE_CURRENT) {
      const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
      const std::u16string table = layer ? std::u16string(layer->owner) + u"." + layer->table_name
                                         : db_query_bare_table(q->tables[0]);
      DB_REGINFO reg{};
      if (hooks.registration_by_name_hook &&
          hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) == 0 &&
          (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION)) {
        struct tm end = {};
        end.tm_year = 9999 - 1900;
        end.tm_mon = 11;
        end.tm_mday = 31;
        end.tm_hour = 23;
        end.tm_min = end.tm_sec = 59;
        db_tm_to_ora_date(&end, s->sql_text.max_date);
        s->sql_text.max_date_bound = 1;
        conditions.push_back(u"kwx_to_date = :max_date");
      }
    }
    if (const DB_KEYSET_RESTRICTION* k = q->keyset) {
      text += db_query_keyset_from(k->value_column, db_make_keyset_table_name(inst, nullptr));
      s->sql_text.keyset_bound = 1;
      s->sql_text.keyset_value = k->keyset_id;
      conditions.push_back(db_query_keyset_condition(k->value_column, k->column));
    }
    if (int rc = S_build_from_clause(s, layer, q, &text)) return rc;
    // Conditions besides the log file's (row locks, archive dates, keysets) keep the
    // query's own statement.
    const bool other_conditions = conditions.size() > (log ? 1u : 0u);
    const size_t before_xml = conditions.size(), before_xml_from = text.size();
    // The document tables and log files the query's XML searches read.
    if (s->xml_io && inst->xml_query_sql) {
      std::vector<std::u16string> tables, names;
      for (int32_t i = 0; i < q->table_count; ++i) {
        tables.push_back(db_query_bare_table(q->tables[i]));
        names.push_back(db_query_table_qualifier(inst, layer, q->tables[i]));
      }
      std::u16string from;
      if (int rc = inst->xml_query_sql(s, tables, names, &from, &conditions)) return rc;
      text += from;
    }
    const bool xml_searched = conditions.size() > before_xml || text.size() > before_xml_from;
    const std::u16string* native_exists = db_xml_native_query_condition(s);
    if (native_exists) conditions.push_back(*native_exists);
    OraWhereParts client;
    if (int rc = db_query_split_where(q->where, &client)) return rc;
    if (feature_join && query_binary_layer(layer)) S_add_feature_table_join(inst, layer, q, &text, &conditions);
    std::u16string where_text = S_build_where_clause(client, conditions);
    if (layer && (layer->eflags & kQueryStGeometry))
      where_text = db_stgeom_qualify_area_len(where_text, db_query_layer_qualifier(layer), layer->spatial_column);
    if (int rc = db_stream_versioned_qualify(s, &where_text)) return rc;
    const size_t before_where = text.size();
    text += where_text;
    std::u16string postfix;
    if (q->postfix && q->postfix[0]) {
      postfix = q->postfix;
      if (int rc = vyr::common::db_sql_fragment_check(postfix)) return rc;
      // "ORDER BY <shape>.AREA" orders by the value's attribute, which Oracle reaches only
      // through the table (or, in a state's read, its derived table's alias).
      if (layer && (layer->eflags & kQueryStGeometry) && !S_stgeom_order_by_area_len(s, layer, &postfix))
        postfix = db_stgeom_qualify_area_len(postfix, db_query_layer_qualifier(layer), layer->spatial_column);
      if (int rc = db_stream_versioned_qualify(s, &postfix)) return rc;
      text += u" " + postfix;
    }
    if (query_binary_layer(layer) || query_sdo_layer(layer) || (layer && (layer->eflags & kQueryStGeometry))) {
      // The grid search and the SDO_GEOMETRY and ST_Geometry window searches carry a query of its tables, the
      // client's condition and an order; anything more keeps the query's own statement. A query of an SDO_GEOMETRY or ST_Geometry layer
      // without the shape is prepared again with it from these parts when filters come.
      const bool ordered = postfix.size() >= 8 && vyr::core::wequal_nocase(std::u16string_view(postfix).substr(0, 8), u"ORDER BY");
      // Every searched kind's search writes the joins itself (a state's read on the
      // state's tables).
      const bool joins = q->join_count > 0 && q->joins;
      const bool searched_kind =
          query_binary_layer(layer) || query_sdo_layer(layer) || (layer->eflags & kQueryStGeometry);
      const bool joins_searched = joins && searched_kind;
      const bool plain = !log && conditions.empty() && !q->keyset && (!joins || joins_searched) && !feature_join &&
                         (postfix.empty() || ordered);
      std::u16string where = S_build_where_clause(client, {});
      if (!where.empty() && where[0] == u' ') where.erase(0, 1);
      if (int rc = db_stream_versioned_qualify(s, &where)) return rc;
      std::vector<std::u16string> tables;
      for (int32_t i = 0; i < q->table_count; ++i) tables.push_back(q->tables[i] ? q->tables[i] : u"");
      if (int rc = db_search_keep_query_parts(s, select_text, where, postfix, tables, plain)) return rc;
      OraSearchState& kept = *s->sql_text.search;
      // Every search carries a log file and the XML searches: their tables and conditions
      // as the query's (in a state's read, the state's rows named by their alias).
      kept.logs_or_xml = !plain && (log || xml_searched) && !other_conditions && !native_exists && !q->keyset &&
                         (!joins || joins_searched) && !feature_join && (postfix.empty() || ordered) && searched_kind;
      if (kept.logs_or_xml) {
        kept.extras_where = S_build_where_clause(client, conditions);
        if (int rc = db_stream_versioned_qualify(s, &kept.extras_where)) return rc;
        if (!kept.extras_where.empty() && kept.extras_where[0] == u' ') kept.extras_where.erase(0, 1);
        kept.logfile_subquery = log_from;
        for (int32_t i = 0; s->xml_io && inst->xml_query_sql && i < q->table_count; ++i) {
          // Each table's document tables, ", a, b" split into their entries.
          std::u16string from;
          std::vector<std::u16string> ignored;
          if (int rc = inst->xml_query_sql(s, {db_query_bare_table(q->tables[i])},
                                           {db_query_table_qualifier(inst, layer, q->tables[i])}, &from, &ignored))
            return rc;
          OraSearchXmlTables docs;
          for (size_t at = 0; at < from.size();) {
            const size_t next = from.find(u", ", at + 2);
            const std::u16string entry = from.substr(at + 2, next == std::u16string::npos ? std::u16string::npos
                                                                                           : next - at - 2);
            if (!entry.empty()) docs.docs.push_back(entry);
            at = next == std::u16string::npos ? from.size() : next;
          }
          kept.xml_tables.push_back(std::move(docs));
        }
      }
      kept.from_text = text.substr(select_text.size());
      // The same text with room for an id list between its conditions and its order.
      OraWhereParts unordered = client;
      unordered.order_by.clear();
      std::u16string where_only = S_build_where_clause(unordered, conditions);
      if (int rc = db_stream_versioned_qualify(s, &where_only)) return rc;
      kept.fid_list_from = text.substr(select_text.size(), before_where - select_text.size()) + where_only;
      kept.fid_list_where = !where_only.empty();
      kept.fid_list_tail.clear();
      if (!client.order_by.empty()) kept.fid_list_tail += u" " + client.order_by;
      if (!postfix.empty()) kept.fid_list_tail += u" " + postfix;
      s->sql_text.search->joins.clear();
      if (joins_searched) {
        s->sql_text.search->joins = vyr::common::db_query_joins(q);
        // In a state's read the ON conditions name the state's aliases, as the query's own.
        for (OraQueryJoin& j : s->sql_text.search->joins)
          if (int rc = db_stream_versioned_qualify(s, &j.condition)) return rc;
      }
    }
    *sql = std::move(text);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The engine's row-id and auto-log items are columns of the query's tables: the cache
// describes them as a select list of their own, which a later set-up finds again. The
// stream keeps the query's entry.
bool items_served(DB_STREAM* s, const DB_QUERYINFO* q, const std::vector<std::u16string>& items, OraDescribed* out) {
  DESC_CACHE_ENTRY* const kept = s->common.desc_entry;
  const std::vector<std::u16string> looked_up = items_on_layer_table(s, q, items);
  std::vector<const VYRWCHAR*> names;
  for (const std::u16string& item : looked_up) names.push_back(item.c_str());
  DB_QUERYINFO listed = *q;
  listed.column_count = int32_t(names.size());
  listed.columns = names.data();
  const int32_t found =
      db_query_lookup_registrations(s, &listed, s->sql_text.versioned ? DESC_OPTION_STATE_ID : 0);
  const DESC_CACHE_ENTRY* e = s->common.desc_entry;
  s->common.desc_entry = kept;
  if (found != 0) {
    // The statement's own describe reports what the DBMS makes of the items.
    vyr_xerr_clear(&s->common.xerr);
    vyr_xerr_clear(&s->common.instance->common.xerr);
    return false;
  }
  bool feature_join = false;
  if (!entry_serves(s, &listed, e, &feature_join) || feature_join) return false;
  return db_describe_from_entry(s, e, listed.column_count, out) == 0;
}

// The select list of the built statement from the stream's describe-cache entry, when the
// entry names every client item of it and the engine's items behind them are row-id and
// auto-log columns (`items`, as the statement writes them) the cache describes too.
bool entry_served(DB_STREAM* s, const DB_QUERYINFO* q, const std::vector<std::u16string>& items, OraDescribed* out,
                  bool* feature_join) {
  const DESC_CACHE_ENTRY* e = s->common.desc_entry;
  if (!entry_serves(s, q, e, feature_join)) return false;
  const OraSelectLayout& layout = s->sql_text.layout;
  // The reader items come first behind the client's columns.
  const bool stgeom = e->shape_column >= 0 && stgeom_shape_served(s, e);
  const bool whole = !stgeom && e->shape_column >= 0 && stgeom_whole_served(s, e);
  const int32_t readers = stgeom ? kStgeomReaderItems : whole ? 1 : 0;
  // An annotation layer's parts column, the row id and the log file's key are columns
  // of the query's tables, which the cache describes too.
  const int32_t listed = layout.count(OraSelectItem::Annotation) + layout.count(OraSelectItem::RowId) +
                         layout.count(OraSelectItem::AutoLog);
  if (layout.hidden() != readers + listed || layout.client_columns != q->column_count ||
      items.size() != size_t(readers + listed))
    return false;
  // A "*" stands for the table's columns, which the entry holds in definition order:
  // the statement reads every column the entry describes.
  const bool star = db_query_has_star(q);
  if (star && !star_state_columns_served(s, q, e)) return false;
  // Over several tables "*" is written bare: the keyset's rows, the XML searches'
  // document tables and a binary layer's feature table in the FROM list add columns the
  // entry does not hold.
  if (star && q->table_count > 1 && (q->keyset || db_xml_stream_joins_tables(s) || *feature_join)) return false;
  OraDescribed behind;
  const std::vector<std::u16string> listed_items(items.begin() + readers, items.end());
  if (listed > 0 && (star || !items_served(s, q, listed_items, &behind))) return false;
  const bool star_object = e->shape_column >= 0 && star_shape_served(s, q, e);
  const bool topo = !star && e->shape_column >= 0 && topo_shape_served(s, q, e);
  const bool object = star_object || whole || topo || (!star && e->shape_column >= 0 && sdo_shape_served(s, e));
  DB_VYA_COLUMN shape_item = stgeom ? number_item(u"0") : object ? object_shape_item(s, e) : DB_VYA_COLUMN{};
  if (topo) {
    const std::u16string name = expression_column_name(db_topo_shape_item(s, q));
    vyr::core::wcopy(shape_item.name, 32, name.c_str());
    shape_item.name_length = uint32_t(2 * name.size());
  }
  const bool raster_object =
      e->raster_column >= 0 && (s->raster.kind == kRasterGeoRaster || s->raster.kind == kRasterStRaster);
  const DB_VYA_COLUMN raster_item = raster_object ? raster_object_item(s, e) : DB_VYA_COLUMN{};
  if (db_describe_from_entry(s, e, star ? e->columns_described : layout.client_columns, out,
                             stgeom || object ? &shape_item : nullptr, raster_object ? &raster_item : nullptr) != 0)
    return false;
  if (stgeom && S_describe_stgeom_reader_items(s->common.instance, out) != 0) return false;
  if (whole && S_describe_stgeom_points_item(s->common.instance, out) != 0) return false;
  if (readers + listed > 0) {
    out->columns.insert(out->columns.end(), behind.columns.begin(), behind.columns.end());
    out->fetch.insert(out->fetch.end(), behind.fetch.begin(), behind.fetch.end());
    out->object_types.insert(out->object_types.end(), behind.object_types.begin(), behind.object_types.end());
    // One geometry kind (none) for each define.
    std::free(s->query.object_column_info);
    s->query.object_column_info = static_cast<int32_t*>(std::calloc(out->columns.size(), sizeof(int32_t)));
    if (!s->query.object_column_info) return false;
  }
  // The object column is the shape, as the DBMS's describe marks it.
  if (object) {
    s->query.object_column_info[e->shape_column] =
        (s->common.layer->eflags & kQueryStGeometry) ? kGeometryStGeometry : kGeometrySdo;
    s->query.shape_column = int16_t(e->shape_column);
  }
  return true;
}

// The LONG RAW columns a cached description holds: the statement is built again with
// their keys (a "*" written as the columns it stands for, as on the described path), the
// keys described as the DBMS describes a ROWID, and prepared again.
int32_t S_check_for_binary_columns(DB_STREAM* s, const DB_QUERYINFO* rebuilt, const DB_LOGFILE_INFO* log,
                                   bool feature_join, OraDescribed* described, std::u16string* sql) {
  if (int rc = db_stream_build_query_sql(s, rebuilt, log, feature_join, sql)) return rc;
  // The keys come after the items the entries described, which the rebuild keeps.
  const OraSelectLayout& layout = s->sql_text.layout;
  const int32_t described_items = layout.count(OraSelectItem::Reader) + layout.count(OraSelectItem::Annotation) +
                                  layout.count(OraSelectItem::RowId) + layout.count(OraSelectItem::AutoLog);
  if (layout.hidden() != described_items + layout.count(OraSelectItem::LongKey) ||
      layout.client_columns != rebuilt->column_count ||
      described->columns.size() != size_t(layout.client_columns + described_items))
    return QO_OPERATION_NOT_AVAILABLE;
  for (int32_t k = 0; k < layout.count(OraSelectItem::LongKey); ++k)
    if (int rc = db_describe_append_rowid(s->common.instance, described)) return rc;
  s->sql_text.placeholders_scanned = 0;
  if (int rc = db_stream_prepare_query_direct(s, sql->c_str(), int32_t(described->columns.size()))) return rc;
  S_long_column_keys(s);
  s->fetch.long_columns = 1;
  return 0;
}

// A state's read of a kind above the standard views (differences and their parts) keeps
// its statement for the registration of its first table; 0 for the others.
int32_t S_state_cursor_registration(const DB_STREAM* s) {
  const OraStreamVersioned* v = s->sql_text.versioned;
  if (!v || v->filter_type <= 3 || v->entries.empty()) return 0;
  return v->entries.front().registration_id;
}

// The set-up over a cached description: the statement is prepared and not described; its
// LONG RAW columns are split as after a describe, their keys described as the DBMS would.
int32_t S_setup_cached_query(DB_STREAM* s, const DB_QUERYINFO* q, const DB_LOGFILE_INFO* log, OraDescribed described,
                             bool feature_join, std::u16string* sql) {
  if (feature_join) {
    if (int rc = db_stream_build_query_sql(s, q, log, true, sql)) return rc;
    s->fetch.feature_table_joined = 1;
  }
  if (int rc = db_stream_prepare_query_direct(s, sql->c_str(), int32_t(described.columns.size()),
                                              S_state_cursor_registration(s)))
    return rc;
  bool longs = false;
  OraExpandedColumns expanded;
  if (int rc = S_split_long_columns(s, q, described, &longs, &expanded)) return rc;
  // As on the described path: a LONG RAW column of a versioned table its registration
  // does not mark is kept by the connection, and the read built again without it.
  if (longs && s->sql_text.versioned) return db_learn_described_long_raw(s) ? kLongRawLearned : QO_OPERATION_NOT_AVAILABLE;
  if (longs)
    if (int rc = S_check_for_binary_columns(s, expanded.used ? &expanded.query : q, log, feature_join, &described, sql))
      return rc;
  s->fetch.query_kind = q->query_kind ? q->query_kind : 1;
  db_stream_versioned_keep_statement(s, *sql);
  s->sql_text.entry_described = new OraDescribed(std::move(described));
  return 0;
}

// The first of the query's tables that is a layer becomes the stream's layer, and its
// table the query table: 0, -25 without the SELECT privilege, -38 when none is a layer.
int32_t S_find_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query) {
  DB_INSTANCE* inst = stream->common.instance;
  for (int32_t i = 0; i < query->table_count; ++i) {
    QO_LAYER* found = nullptr;
    if (DB_layer_get_info_by_table_name(inst, stream, db_query_bare_table(query->tables[i]).c_str(), nullptr,
                                        db_connected_user(inst).c_str(), &found) != 0 || !found)
      continue;
    if (!(found->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
    stream->common.layer = found;
    OraStreamQueryText& q = stream->query;
    vyr::core::wcopy(q.table, QO_LAYER_TABLE_LEN, found->table_name);
    vyr::core::wcopy(q.owner, QO_LAYER_NAME_LEN, found->owner);
    vyr::core::wcopy(q.spatial_column, QO_LAYER_NAME_LEN, found->spatial_column);
    return 0;
  }
  return QO_COLUMN_NOEXIST;
}

// The prepared layer query's select list. A statement with none (-112) is no failure;
// an invalid handle is a DBMS failure (-51), not a code of its own.
int32_t S_describe_sqlstmt(DB_STREAM* stream, OraDescribed* described) {
  DB_INSTANCE* inst = stream->common.instance;
  const int32_t rc = db_describe_select(inst, stream, db_stream_query_statement(stream), described);
  if (rc == QO_NOTHING_TO_DESCRIBE) return 0;
  if (rc == OCI_INVALID_HANDLE) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_describe_sqlstmt:: Invalid OCI handle (%d)\n", rc);
    return QO_DB_IO_ERROR;
  }
  return rc;
}

// The set-up without a cached description: the statement is prepared and described.
// Oracle names an unknown column at the prepare or at the describe.
int32_t S_setup_new_query(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_QUERYINFO* built,
                          OraExpandedColumns* expanded, const DB_LOGFILE_INFO* log, std::u16string* sql) {
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* l = stream->common.layer;
  bool without_layer = l == nullptr;
  OraDescribed described;
  auto prepare_and_describe = [&]() {
    int32_t rc = db_stream_prepare_layer_query(stream, sql->c_str());
    if (rc == 0) rc = S_describe_sqlstmt(stream, &described);
    if (rc == QO_DB_IO_ERROR && l && (l->eflags & kQueryStGeometry) &&
        stream->common.xerr.dbms_code == kStgeomTypeInvalid)
      return stgeom_schema_mismatch(stream);
    if (rc == 0 && without_layer) rc = S_check_query_spatial_columns(described);
    return rc;
  };
  int rc = prepare_and_describe();
  if (rc == QO_COLUMN_NOEXIST && !l) {
    // The unknown column may be the feature table's: a layer among the tables, and
    // the statement is built again.
    const int32_t found = S_find_query_layer(stream, query);
    if (found == QO_NO_PERMISSIONS) return found;
    if (found == 0) {
      l = stream->common.layer;
      without_layer = false;
    }
    vyr_xerr_clear(&inst->common.xerr);
  }
  if (rc == QO_COLUMN_NOEXIST && query_binary_layer(l)) {
    // The query names the feature table by the spatial column: join it and try again.
    if ((rc = db_stream_build_query_sql(stream, built, log, true, sql)) != 0) return rc;
    stream->sql_text.placeholders_scanned = 0;
    vyr_xerr_clear(&stream->common.xerr);
    rc = prepare_and_describe();
    if (rc == 0) stream->fetch.feature_table_joined = 1;
  }
  // The DBMS refuses a LONG RAW column in a state's UNION ALL: the versioned tables'
  // such columns, asked of the catalogue, are kept by the connection and the read built
  // again without them.
  if (rc == QO_DB_IO_ERROR && stream->sql_text.versioned && stream->common.xerr.dbms_code == kOraIllegalLong) {
    const DB_XERR kept = stream->common.xerr;
    int32_t looked = 0;
    if (db_learn_catalogue_long_raw(stream, query, &looked)) return kLongRawLearned;
    // None found, or the lookup failed: the refusal stands with its own error.
    stream->common.xerr = kept;
    return rc;
  }
  if (rc != 0) return rc;
  // LONG RAW values of the client's columns come by their row's key: built again
  // with the keys.
  bool longs = false;
  if (stream->sql_text.long_columns) {
    // A state's read carries its keys from the first build.
    S_long_column_keys(stream);
    stream->fetch.long_columns = 1;
  } else if ((rc = S_split_long_columns(stream, built, described, &longs, expanded)) != 0) {
    return rc;
  }
  if (expanded->used) built = &expanded->query;
  // In a state's read a LONG RAW column of a versioned table the registration does not
  // mark has no key the derived table carries: the connection keeps it, and the read is
  // built again, the derived table leaving it out and carrying each row's key. One of a
  // table read without version stays refused.
  if (longs && stream->sql_text.versioned)
    return db_learn_described_long_raw(stream) ? kLongRawLearned : QO_OPERATION_NOT_AVAILABLE;
  if (longs) {
    if ((rc = db_stream_build_query_sql(stream, built, log, stream->fetch.feature_table_joined != 0, sql)) != 0)
      return rc;
    stream->sql_text.placeholders_scanned = 0;
    if ((rc = prepare_and_describe()) != 0) return rc;
    S_long_column_keys(stream);
    stream->fetch.long_columns = 1;
  }
  stream->fetch.query_kind = query->query_kind ? query->query_kind : 1;
  db_stream_versioned_keep_statement(stream, *sql);
  return 0;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  vyr_xerr_clear(&stream->common.xerr);
  vyr_xerr_clear(&inst->common.xerr);
  if (!query || query->table_count < 1 || !query->tables) return QO_NO_QUERY_INFO;
  // A keyset restricts through the connection's keyset table, which must be made first.
  if (query->keyset && inst->keyset_table.empty()) return QO_NO_KEYSET_TABLE;
  // Versioned reads need the versioning code's generator.
  if (state_select && state_select->filter_type > 1 && !inst->versioned_table_sql) return QO_OPERATION_NOT_AVAILABLE;
  db_long_columns_free(stream->sql_text.long_columns);
  stream->sql_text.long_columns = nullptr;
  stream->fetch.long_columns = 0;
  delete stream->sql_text.entry_described;
  stream->sql_text.entry_described = nullptr;
  try {
    // The layer: the server's, else the one the requested columns name.
    const QO_LAYER* previous = stream->common.layer;
    if (layer) {
      if (previous && previous != layer && previous->layer_id != layer->layer_id) return QO_WRONG_LAYER_OR_TABLE;
      stream->common.layer = const_cast<QO_LAYER*>(layer);
    } else {
      std::vector<std::u16string> tables;
      std::vector<const VYRWCHAR*> names;
      for (int32_t i = 0; i < query->table_count; ++i) tables.push_back(db_query_bare_table(query->tables[i]));
      for (const std::u16string& t : tables) names.push_back(t.c_str());
      const int rc = db_layer_cache_load_tables(inst, stream, query->column_count, query->columns,
                                                int32_t(names.size()), names.data());
      if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
      if (previous && stream->common.layer && stream->common.layer != previous &&
          stream->common.layer->layer_id != previous->layer_id)
        return QO_WRONG_LAYER_OR_TABLE;
      if (!stream->common.layer) stream->common.layer = const_cast<QO_LAYER*>(previous);
    }
    const QO_LAYER* l = stream->common.layer;
    if (l && !names_query_table(inst, query, l->owner, l->table_name)) return QO_WRONG_LAYER_OR_TABLE;
    // The raster column the query names: its tiles and band records are read through it.
    {
      std::vector<std::u16string> tables;
      std::vector<const VYRWCHAR*> names;
      for (int32_t i = 0; i < query->table_count; ++i) tables.push_back(db_query_bare_table(query->tables[i]));
      for (const std::u16string& t : tables) names.push_back(t.c_str());
      if (int rc = db_stream_resolve_raster_column(stream, query->column_count, query->columns, int32_t(names.size()),
                                                   names.data(), QO_PRIV_SELECT))
        return rc;
    }
    if (log) {
      OraTableName logged;
      if (int rc = db_parse_table_name(log->table_name, db_connected_user(inst), &logged)) return rc;
      if (!names_query_table(inst, query, db_strip_identifier_quotes(logged.owner), db_strip_identifier_quotes(logged.table)))
        return QO_WRONG_LAYER_OR_TABLE;
      if ((log->flags & kQueryLayerLogFile) && l && log->layer_id != l->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
    }
    // Row locking asked for needs a registration set up for it.
    if (OraRowLockState* locks = stream->row_locks;
        locks && (locks->flags & (kLockFetched | kUnlockFetched | kFilterOwn | kFilterOthers | kFilterUnlocked))) {
      if (!locks->enabled)
        return locks->registration.registration_id > 0 ? QO_ROW_LOCKING_NOT_ENABLED : QO_TABLE_NOREGISTERED;
      if (int rc = DB_row_lock_init(stream, &locks->registration, 1, 0, kRowLockMaxBatch, 0)) return rc;
    }
    OraStreamQueryText& q = stream->query;
    if (l) {
      if (!(l->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
      vyr::core::wcopy(q.table, QO_LAYER_TABLE_LEN, l->table_name);
      vyr::core::wcopy(q.owner, QO_LAYER_NAME_LEN, l->owner);
      vyr::core::wcopy(q.spatial_column, QO_LAYER_NAME_LEN, l->spatial_column);
    } else if (query->table_count == 1) {
      OraTableName name;
      if (int rc = db_parse_table_name(db_query_bare_table(query->tables[0]), db_connected_user(inst), &name)) return rc;
      vyr::core::wcopy(q.owner, QO_LAYER_NAME_LEN, db_strip_identifier_quotes(name.owner).c_str());
      vyr::core::wcopy(q.table, QO_LAYER_TABLE_LEN, db_strip_identifier_quotes(name.table).c_str());
      q.spatial_column[0] = 0;
    }
    // A state's read: the derived tables of the versioned tables, kept for every build.
    if (int rc = db_stream_versioned_setup(stream, query, state_select)) return rc;
    if (int rc = S_init_query_xml(stream, query)) return rc;
    // The describe cache, unless DISABLEDC is set (or a join side is text) and the layer
    // is not ST_Geometry.
    const bool stgeom = l && (l->eflags & kQueryStGeometry);
    const bool cache_off = (inst->config && inst->config->disabledc) || joins_by_text(query);
    stream->common.desc_entry = nullptr;
    if (!cache_off || stgeom) {
      const int32_t found =
          db_query_lookup_registrations(stream, query, stream->sql_text.versioned ? DESC_OPTION_STATE_ID : 0);
      if (found == QO_DB_IO_ERROR && stgeom && stream->common.xerr.dbms_code == kStgeomTypeInvalid)
        return stgeom_schema_mismatch(stream);
      // The cache describes the items without the feature table: a column it does not
      // know is left to the statement's own describe, which joins that table and retries.
      if (found == QO_COLUMN_NOEXIST) {
        vyr_xerr_clear(&stream->common.xerr);
        vyr_xerr_clear(&inst->common.xerr);
      } else if (found != 0 && found != -1) {
        return found;
      }
    }
    for (int round = 0;; ++round) {
      // LONG RAW values of the state's tables come by each row's own ROWID.
      OraExpandedColumns expanded;
      if (int rc = S_versioned_long_tables(stream, query, &expanded)) return rc;
      // The query as built: the client's, or its "*" written as the columns it stands for.
      const DB_QUERYINFO* built = expanded.used ? &expanded.query : query;
      std::u16string sql;
      std::vector<std::u16string> items;
      if (int rc = db_stream_build_query_sql(stream, built, log, false, &sql, &items)) return rc;
      bool feature_join = false;
      const int32_t rc = [&]() {
        if (OraDescribed cached; !expanded.used && entry_served(stream, built, items, &cached, &feature_join))
          return S_setup_cached_query(stream, built, log, std::move(cached), feature_join, &sql);
        return S_setup_new_query(stream, query, built, &expanded, log, &sql);
      }();
      if (rc != kLongRawLearned) return rc;
      // Once: the derived tables again, now leaving out the LONG RAW columns found.
      if (round > 0) return QO_OPERATION_NOT_AVAILABLE;
      db_long_columns_free(stream->sql_text.long_columns);
      stream->sql_text.long_columns = nullptr;
      stream->fetch.long_columns = 0;
      stream->fetch.feature_table_joined = 0;
      delete stream->sql_text.entry_described;
      stream->sql_text.entry_described = nullptr;
      stream->sql_text.placeholders_scanned = 0;
      if (int r = db_stream_versioned_setup(stream, query, state_select)) return r;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
