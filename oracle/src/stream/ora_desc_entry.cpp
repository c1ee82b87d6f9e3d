/*
 * Fills, reads and frees the Oracle record of a describe-cache entry, and rewrites the select
 * items and FROM text of a query that touches layer tables. The query functions share one path:
 * query_table turns a written table into registered owner and table names, then Records or
 * layer_of asks the server hooks about them. Marking passes the flags it finds to
 * db_desc_entry_add_column, which creates the record behind kind_lists on first use;
 * db_desc_entry_free_dbms deletes it. Results travel as return codes, and functions that build
 * strings or lists turn bad_alloc into one.
 */
#include "stream/ora_desc_entry.h"

#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_query_support.h"
#include "stream/ora_select_list.h"
#include "vyr/common/layer_cache.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// The cast holds because db_desc_entry_add_column stores exactly this type in kind_lists; before
// the first add the result is null.
OraDescEntryColumns* record_of(DESC_CACHE_ENTRY* e) { return static_cast<OraDescEntryColumns*>(e->kind_lists); }

// The server's records of one table, given back through its release hook.
struct Records {
  DB_INSTANCE* inst;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  explicit Records(DB_INSTANCE* i) : inst(i) {}
  // A copy would hand the same list to the release hook a second time.
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  ~Records() {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (list && h.column_defs_release) h.column_defs_release(count, list);
  }
  // Call it once per object: a second read would replace list, and the destructor releases only
  // the list it finds there.
  int32_t read(const VYRWCHAR* table) { return db_get_table_column_defs_hook(inst, table, &list, &count); }
};

bool same(std::u16string_view a, std::u16string_view b) { return vyr::core::wequal_nocase(a, b); }

size_t find_nocase(std::u16string_view text, std::u16string_view word, size_t from = 0) {
  // Adding to i, rather than subtracting the sizes, keeps the unsigned arithmetic from wrapping
  // when the word is longer than the text. Searching "A FROM B" for " FROM " gives 1.
  for (size_t i = from; i + word.size() <= text.size(); ++i)
    if (same(text.substr(i, word.size()), word)) return i;
  return U::npos;
}

// A table of the query: owner and table as registered, and the alias a join gives it.
struct QueryTable {
  U owner, table, alias;
};

// Splits a table as the query writes it. With the connected user as default owner, "GIS.ROADS R"
// gives owner GIS, table ROADS and alias R; without a second word the alias stays empty.
int32_t query_table(const VYRWCHAR* written, const U& user, QueryTable* out) {
  const U text = written ? written : u"";
  const U bare = db_query_bare_table(written);
  OraTableName name;
  if (int32_t rc = db_parse_table_name(bare, user, &name)) return rc;
  out->owner = db_strip_identifier_quotes(name.owner);
  out->table = db_strip_identifier_quotes(name.table);
  out->alias.clear();
  // The search starts behind the bare name, so a blank inside that name does not start the alias.
  const size_t blank = text.find(u' ', bare.size());
  if (blank != U::npos) {
    const size_t from = text.find_first_not_of(u' ', blank);
    if (from != U::npos) out->alias = text.substr(from);
  }
  return 0;
}

// Whether a select item's table part names the query's table (by alias, or by table and
// owner); an unqualified item may stand for any table.
bool item_names_table(const OraColumnName& item, const QueryTable& t) {
  if (item.table.empty()) return true;
  const U table = db_strip_identifier_quotes(item.table);
  // An alias has no owner, so an item with an owner part can match only through the table name.
  // For GIS.ROADS R, both R.ID and GIS.ROADS.ID match, while GIS.R.ID does not.
  if (!t.alias.empty() && item.owner.empty() && same(table, t.alias)) return true;
  return same(table, t.table) && (item.owner.empty() || same(db_strip_identifier_quotes(item.owner), t.owner));
}

// Only these external types can lead to a mark, so a column of another type costs no server read.
bool marked_type(int32_t oracle_type) {
  return oracle_type == SQLT_INT || oracle_type == SQLT_LBI || oracle_type == SQLT_NTY ||
         oracle_type == SQLT_CLOB || oracle_type == SQLT_BLOB;
}

// The layer of a query table the server registers as one, with its registration; null
// for any other table.
const QO_LAYER* layer_of(DB_INSTANCE* inst, const QueryTable& t, const U& user, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return nullptr;
  const U qualified = t.owner + u"." + t.table;
  *reg = DB_REGINFO{};
  // A failing hook looks the same to the callers as an unregistered table: they go on to the next
  // one.
  if (h.registration_by_name_hook(h.server_context, qualified.c_str(), reg) != 0) return nullptr;
  // The flag is tested before the layer lookup, so a registered table that is no layer ends here.
  if (!(reg->object_flags & DB_REG_LAYER)) return nullptr;
  QO_LAYER* layer = nullptr;
  if (DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, user.c_str(), &layer) != 0) return nullptr;
  return layer;
}

}  // namespace

int16_t db_registered_rowid_kind(int32_t registration_flags, bool managed) {
  const int16_t kind = managed ? 1 : 2;
  // Adding 3 moves 1 to 4 and 2 to 5, so an engine-managed 64-bit id gets 4.
  return (registration_flags & DB_REG_ROWID_INT64) ? int16_t(kind + 3) : kind;
}

const OraDescEntryColumns* db_desc_entry_columns(const DESC_CACHE_ENTRY* entry) {
  return entry ? static_cast<const OraDescEntryColumns*>(entry->kind_lists) : nullptr;
}

int32_t db_desc_entry_add_column(int32_t flags, int32_t position, int32_t value, DESC_CACHE_ENTRY* e) {
  if (!e) return QO_INVALID_POINTER;
  // Returning before the allocation leaves kind_lists null for an entry that has none of these
  // columns.
  if (!(flags & (kDescColumnLongRaw | kDescColumnLobA | kDescColumnLobB | kDescColumnLobC))) return 0;
  try {
    if (!e->kind_lists) e->kind_lists = new OraDescEntryColumns;
    OraDescEntryColumns* r = record_of(e);
    if (flags & kDescColumnLongRaw) {
      // Position and value go in as a pair, so one index in both lists belongs to one column.
      r->long_raw_positions.push_back(position);
      r->long_raw_values.push_back(value);
      // Two int32 values take 8 bytes and a LOB position takes 4: one LONG RAW and two LOB columns
      // add up to 16.
      e->kind_list_size += 8;
      return 0;
    }
    if (flags & kDescColumnLobA) r->lob_a_positions.push_back(position);
    else if (flags & kDescColumnLobB) r->lob_b_positions.push_back(position);
    else r->lob_c_positions.push_back(position);
    e->kind_list_size += 4;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_desc_entry_count_buffers(DB_INSTANCE* inst, const DESC_CACHE_ENTRY* e,
                                    const std::vector<vyr::common::DescColumn>& columns, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  int32_t n = 0;
  for (const vyr::common::DescColumn& c : columns) {
    if (!c.table.empty()) {
      // A column from the server's records: its registry flags say how it is stored.
      const int32_t f = c.flags;
      // The first match counts and the rest are not added: a column with both 0x20000 and 0x100000
      // needs 3, not 5.
      if (f & kDescColumnLongRaw) n += 3;
      else if (f & (kDescColumnLobA | kDescColumnLobB)) n += 1;
      else if (f & kDescColumnShapeSdo) n += 3;
      else if (f & kDescColumnShapeSt) n += 1;
      else if (f & kDescColumnLobC) n += 2;
    } else if (c.bind_type == SQLT_LBI || c.bind_type == SQLT_NTY) {
      // A column described by the DBMS has no table and no registry flags, so its external type
      // decides.
      n += 3;
    } else if (c.bind_type == SQLT_CLOB || c.bind_type == SQLT_BLOB) {
      n += 1;
    }
  }
  // A multiversioned table reads its state through one more column.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Without an entry or the hook the loop does not run, and the count covers the columns alone.
  for (int32_t t = 0; e && h.registration_by_id_hook && t < e->table_count; ++t) {
    if ((e->flags & DESC_KEYSET_JOIN) && t == e->unregistered_table) continue;
    if (e->registration_ids[t] <= 0) continue;
    DB_REGINFO reg{};
    // The caller's count is written only after every table has answered, so a failure leaves it
    // untouched.
    if (int32_t rc = h.registration_by_id_hook(h.server_context, e->registration_ids[t], &reg)) return rc;
    // A registered LONG RAW column and a DBMS-described CLOB in a query on one multiversioned
    // table give 3 + 1 + 1 = 5.
    if (reg.object_flags & DB_REG_MULTIVERSION) ++n;
  }
  *count = n;
  return 0;
}

int32_t db_desc_entry_mark_columns(DB_INSTANCE* inst, const DESC_QUERY* q, DESC_CACHE_ENTRY* e) {
  if (!inst || !q || !e) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 0;
  // A star, or an item a star expands, puts no select item at each position.
  if (e->columns_described != e->select_count || (e->flags & DESC_STAR)) return 0;
  try {
    const U user = db_connected_user(inst);
    std::vector<QueryTable> tables(size_t(q->table_count));
    for (int32_t t = 0; t < q->table_count; ++t)
      if (query_table(q->tables[t], user, &tables[size_t(t)]) != 0) return 0;
    for (int32_t i = 0; i < e->columns_described; ++i) {
      if (!marked_type(e->bind_types[i])) continue;
      // The check sits behind the type test, so a differing select list is reported only when some
      // column could need a mark. It also guards the use of i as an index into the query's
      // columns.
      if (q->column_count != e->select_count) return -1;
      OraColumnName item;
      // An item that does not parse as a column name, such as an expression, stays unmarked.
      if (db_parse_column_name(q->columns[i] ? q->columns[i] : u"", u"", &item) != 0) continue;
      const U column = db_strip_identifier_quotes(item.column);
      bool found = false;
      for (int32_t t = 0; t < q->table_count && !found; ++t) {
        // The table left out of the keyset join is no source of marks, just as it adds no buffer
        // in the count.
        if ((e->flags & DESC_KEYSET_JOIN) && t == e->unregistered_table) continue;
        const QueryTable& qt = tables[size_t(t)];
        if (!item_names_table(item, qt)) continue;
        const U qualified = qt.owner + u"." + qt.table;
        // Scoped to one pass of the loop, so each table's records go back before the next read and
        // on each return.
        Records records(inst);
        if (int32_t rc = records.read(qualified.c_str())) {
          // An unregistered table has no records to match, so the search moves on; any other
          // failure ends the marking.
          if (rc == QO_TABLE_NOREGISTERED) continue;
          return rc;
        }
        DB_REGINFO reg{};
        if (h.registration_by_name_hook)
          if (int32_t rc = h.registration_by_name_hook(h.server_context, qualified.c_str(), &reg)) return rc;
        for (int16_t k = 0; k < records.count && !found; ++k) {
          const DB_COLUMN_REGINFO& r = records.list[k];
          if (!same(r.column_name, column)) continue;
          // The first table with the column wins, which settles an unqualified item that two
          // tables could supply.
          found = true;
          const int32_t type = e->bind_types[i];
          // Other types get a list position only through the 0x100000 flag; an INTEGER row-id
          // column without it is just noted below.
          if (type == SQLT_LBI || type == SQLT_CLOB || type == SQLT_BLOB || (r.object_flags & kDescColumnLobC))
            if (int32_t rc = db_desc_entry_add_column(r.object_flags, i, 0, e)) return rc;
          // Only the first row-id column is noted; later ones leave kind, name and position alone.
          if ((r.object_flags & DB_COLREG_ROWID) && e->rowid_column < 0) {
            e->rowid_column = i;
            e->columns[i].rowid_kind =
                db_registered_rowid_kind(reg.object_flags, r.object_flags & DB_COLREG_ROWID_MANAGED);
            vyr::core::wcopy(e->rowid_name, DESC_ROWID_NAME_LEN, qt.owner + u"." + qt.table + u"." + column);
            e->flags |= DESC_ROWID_NOTED;
          }
          // No such guard here: with several shape columns the last position stays.
          if (type == SQLT_NTY && (r.object_flags & (kDescColumnShapeSt | kDescColumnShapeSdo))) e->shape_column = i;
        }
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_desc_entry_free_dbms(DESC_CACHE_ENTRY* e) {
  if (!e) return;
  delete record_of(e);
  // Clearing the pointer makes a second call do nothing and lets a later add start a new record.
  e->kind_lists = nullptr;
  e->kind_list_size = 0;
}

int32_t db_desc_entry_fits_query(DB_INSTANCE* inst, const DESC_QUERY* q, const DESC_CACHE_ENTRY* e) {
  if (!inst || !q || !e || q->table_count < 1 || !q->tables) return 0;
  try {
    const U user = db_connected_user(inst);
    QueryTable first;
    if (query_table(q->tables[0], user, &first) != 0) return 0;
    const U qualified = first.owner + u"." + first.table;
    Records records(inst);
    if (records.read(qualified.c_str()) != 0) return 0;
    const bool where = q->where && q->where[0];
    // Three states: -1 when the table has no shape column, 0 when it has one the WHERE text does
    // not name as a prefix, 1 when it does. The loop stops at the first shape column.
    int named = -1;
    for (int16_t k = 0; k < records.count && named < 0; ++k)
      if (records.list[k].vyr_type == DB_CT_SHAPE)
        named = where && db_sql_find_owner_prefix(records.list[k].column_name, q->where) >= 0 ? 1 : 0;
    return db_desc_entry_serves_where(e, where, named);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t db_query_resolve_select_item(DB_INSTANCE* inst, const DESC_QUERY* q, const VYRWCHAR* item, U* out) {
  if (!out) return QO_NO_OUTPUT_BUFFER;
  out->clear();
  if (!inst || !q || !item) return 0;
  try {
    OraColumnName parts;
    if (db_parse_column_name(item, u"", &parts) != 0) return 0;
    const U column = db_strip_identifier_quotes(parts.column);
    // Containing the text is enough; the column part need not equal it.
    const bool rowid = find_nocase(column, u"QO_ROW_ID") != U::npos;
    // Only these items are rewritten; any other is described as written.
    if (!rowid && (parts.table.empty() || !db_is_stgeom_attribute(column))) return 0;
    const U user = db_connected_user(inst);
    for (int32_t t = 0; t < q->table_count; ++t) {
      QueryTable qt;
      if (query_table(q->tables[t], user, &qt) != 0) continue;
      if (rowid) {
        if (!item_names_table(parts, qt)) continue;
        DB_REGINFO reg;
        const QO_LAYER* l = layer_of(inst, qt, user, &reg);
        if (!l) continue;
        // The item's own column part is its alias: a qualified alias is no SQL.
        const U id = (l->eflags & (kQuerySdoGeometry | kQueryTopology)) ? U(reg.rowid_column) : U(l->spatial_column);
        *out = qt.owner + u"." + qt.table + u"." + id + u" " + column + u" ";
        return 0;
      }
      // <shape>.AREA, or <table>.<shape>.AREA: the table part is the spatial column.
      if (!parts.owner.empty()) {
        // In a three-part item the parser's owner slot holds the table, so it is compared with
        // table name and alias.
        const U owner = db_strip_identifier_quotes(parts.owner);
        if (!same(owner, qt.table) && !(qt.alias.size() && same(owner, qt.alias))) continue;
      }
      DB_REGINFO reg;
      const QO_LAYER* l = layer_of(inst, qt, user, &reg);
      if (!l || !same(db_strip_identifier_quotes(parts.table), l->spatial_column)) continue;
      // Oracle's SDO_GEOMETRY type has no AREA or LEN attribute to describe, so a constant takes
      // their place.
      if ((l->eflags & kQuerySdoGeometry) && (same(column, u"AREA") || same(column, u"LEN"))) {
        *out = u"0";
        return 0;
      }
      if (l->eflags & kQueryStGeometry) {
        *out = db_stgeom_attribute_item(l, column);
        return 0;
      }
    }
    // An unresolved row id is an error, because QO_ROW_ID cannot be described as written; an
    // unresolved attribute goes through unchanged.
    return rowid ? QO_NO_OUTPUT_BUFFER : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_query_add_layer_tables(DB_INSTANCE* inst, const DESC_QUERY* q, int32_t* index, U* from) {
  if (!inst || !q || !index || !from) return QO_INVALID_POINTER;
  if (*index >= 0 && !from->empty() && from->back() == u',') from->pop_back();
  try {
    const U user = db_connected_user(inst);
    // *index is a cursor: start it at -1 and call again after each 0 to reach the next layer
    // table.
    for (int32_t t = *index + 1; t < q->table_count; ++t) {
      QueryTable qt;
      if (query_table(q->tables[t], user, &qt) != 0) continue;
      DB_REGINFO reg;
      const QO_LAYER* l = layer_of(inst, qt, user, &reg);
      if (!l) continue;
      // For a feature table GIS.F12 and spatial column SHAPE the text gains ",GIS.F12 SHAPE", so
      // that SHAPE.AREA reads as a column of that alias.
      if (!(l->eflags & (kQuerySdoGeometry | kQueryTopology | kQueryStGeometry))) {
        *from += u"," + db_make_feature_table_name_for_layer(l, true) + u" " + U(l->spatial_column);
        *index = t;
        return 0;
      }
      if (!(l->eflags & kQueryStGeometry)) continue;
      // The object's attributes are read on the table's own name as its alias.
      const size_t keyword = find_nocase(*from, u" FROM ");
      if (keyword == U::npos) continue;
      const U written = qt.owner + u"." + qt.table;
      // Searching from the keyword on skips the same name in the select list. "FROM GIS.ROADS"
      // then becomes "FROM GIS.ROADS ROADS".
      const size_t at = find_nocase(*from, written, keyword);
      if (at == U::npos) continue;
      from->insert(at + written.size(), u" " + U(l->table_name));
      *index = t;
      return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
