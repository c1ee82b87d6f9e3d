// A stream's layer and the layers of its filters, checked against the query's tables by
// the build's name rules.
#include "vyr/cli/stream/layer_filters.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// Flag bit in a cache entry's flags, set once the search for the shape column has run for that
// entry, whether or not it found one.
constexpr int32_t kRolesMarked = 0x100;

// The described name names the column of that table (unqualified names do).
bool lf_names_column(const LayerFilterPolicy& P, DB_INSTANCE* inst, const VYRWCHAR* described,
                     const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column) {
  // A described name that cannot be parsed counts as no match, not as an error.
  std::u16string d, o, t, c;
  if (P.parse_column(inst, described, &d, &o, &t, &c) != 0) return false;
  if (P.compare_names(inst, c.c_str(), column) != 0) return false;
  // Without a table part the column name alone decides. With one, the table must match too, while
  // owner and database are compared only when the described name carries them, and the database
  // only when the layer has one as well.
  if (t.empty()) return true;
  if (!d.empty() && database && database[0] && P.compare_names(inst, d.c_str(), database) != 0) return false;
  return P.compare_names(inst, t.c_str(), table) == 0 && (o.empty() || P.compare_names(inst, o.c_str(), owner) == 0);
}

}  // namespace

// True as soon as one table of the query has both the layer's name and its owner, and false for an
// empty list. The layer is dereferenced without a test, so callers rule out null first, as
// db_stream_check_layer does.
bool db_layer_serves_tables(const LayerFilterPolicy& P, DB_INSTANCE* inst, const std::vector<std::u16string>& tables,
                            const QO_LAYER* layer, const std::u16string& user) {
  for (const std::u16string& t : tables) {
    std::u16string name = t, owner, table;
    const size_t blank = name.rfind(u' ');
    // Only a lone table is cut at its last blank, which drops an alias: "ROADS R" becomes "ROADS".
    // In a list of several tables each name is parsed as it stands.
    if (tables.size() == 1 && blank != std::u16string::npos) name = name.substr(0, blank);
    // A name that does not parse is passed over, and another table may still match.
    if (P.parse_table(name, user, &owner, &table) != 0) continue;
    if (P.compare_names(inst, table.c_str(), layer->table_name) == 0 &&
        P.compare_names(inst, owner.c_str(), layer->owner) == 0)
      return true;
  }
  return false;
}

void db_stream_set_layer_names(const LayerFilterPolicy& P, DB_STREAM* stream, const QO_LAYER* l) {
  StreamRecord* s = P.record(stream);
  vyr::core::wcopy(s->table_database, kStreamNameChars, l->database_name);
  vyr::core::wcopy(s->table_owner, kStreamNameChars, l->owner);
  vyr::core::wcopy(s->table_name, kStreamTableChars, l->table_name);
  vyr::core::wcopy(s->spatial_column, kStreamNameChars, l->spatial_column);
  vyr::core::wcopy(s->feature_table_name, kStreamTableChars, P.feature_table(*l));
}

// A null layer is refused even when the stream has no query yet.
int db_stream_check_layer(const LayerFilterPolicy& P, DB_STREAM* s, const QO_LAYER* layer) {
  const std::vector<std::u16string>* tables = P.query_tables(s);
  if (!layer) return QO_WRONG_LAYER_OR_TABLE;
  if (!tables) return 0;  // no query yet: any layer may serve the next
  DB_INSTANCE* inst = P.record(s)->common.instance;
  return db_layer_serves_tables(P, inst, *tables, layer, P.current_user(inst)) ? 0 : QO_WRONG_LAYER_OR_TABLE;
}

// The first filter that names a table gives a stream without a layer its layer, and each later one
// must resolve to that layer. Filters are taken in array order, and a layer set by an early filter
// stays on the stream when a later one fails.
int db_stream_check_filter_layers(const LayerFilterPolicy& P, DB_STREAM* stream, int16_t count, QO_FILTER* filters) {
  StreamRecord* s = P.record(stream);
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string user = P.current_user(inst);
  for (int16_t i = 0; i < count; ++i) {
    // A filter without a table name applies to the stream's layer; whether there is one is tested
    // after the loop, since a later filter may still supply it.
    if (!filters[i].table[0]) continue;
    QO_LAYER* l = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, filters[i].table, filters[i].column, user.c_str(), &l))
      return rc;
    // The layer is checked against the query's tables before it is stored, so a refused layer
    // leaves the stream's layer and names unchanged.
    if (!s->common.layer) {
      if (int rc = db_stream_check_layer(P, stream, l)) return rc;
      s->common.layer = l;
      db_stream_set_layer_names(P, stream, l);
    } else if (s->common.layer != l && !(P.same_layer && P.same_layer(*s->common.layer, *l))) {
      // Two different pointers can still stand for one layer, so this is reached only when the
      // policy has no same_layer test or that test says no.
      return QO_WRONG_LAYER_OR_TABLE;
    }
  }
  if (count > 0 && !s->common.layer) return QO_FILTER_WITHOUT_LAYER;
  return 0;
}

// Finds the result column that holds the layer's spatial column, retypes it as a shape and puts
// the layer's pointer in its values slot. The outcome is kept in the cache entry, so the
// comparison of names runs once per entry.
int db_stream_mark_column_roles(const LayerFilterPolicy& P, DB_STREAM* stream, int16_t count, void** values,
                                DESC_CACHE_ENTRY* entry, DB_COLUMN_DEF* defs) {
  StreamRecord* s = P.record(stream);
  if (entry && (entry->flags & kRolesMarked)) {
    // A negative shape_column records that the search found nothing; the stream's own field is
    // then left as it was.
    if (entry->shape_column >= 0) {
      s->shape_column = int16_t(entry->shape_column);
      if (values && entry->shape_column < count) values[entry->shape_column] = s->common.layer;
    }
    return 0;
  }
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = s->common.layer;
  for (int16_t i = 0; l && defs && i < count; ++i) {
    DB_COLUMN_DEF& d = defs[i];
    // The statement layer reports the DBMS's own shape values as binary.
    const bool native_value = d.type == DB_CT_BLOB && P.native_layer(*l);
    // Names are compared only for integer and shape columns, and for binary ones when the policy
    // says the layer is native.
    if (d.type != DB_CT_INTEGER && d.type != DB_CT_SHAPE && !native_value) continue;
    if (!lf_names_column(P, inst, d.name, l->database_name, l->owner, l->table_name, l->spatial_column)) continue;
    d.type = DB_CT_SHAPE;
    d.size = 0;
    d.decimal_digits = 0;
    s->shape_column = i;
    if (entry) {
      entry->shape_column = i;
      // The cached column is retyped along with the caller's definition so that both describe the
      // same kind of value.
      if (entry->columns) entry->columns[i].type = DB_CT_SHAPE;
    }
    if (values) values[i] = s->common.layer;
    // At most one column takes the shape role: the first that matches.
    break;
  }
  // Set even when no column matched, so the next call with this entry returns early.
  if (entry) entry->flags |= kRolesMarked;
  return 0;
}

// Keeps the caller's filter array by pointer, not by copy, so the array must outlive the stream's
// use of it.
void db_stream_take_spatial_constraints(const LayerFilterPolicy& P, DB_STREAM* stream, int16_t count,
                                        QO_FILTER* filters, const int64_t* envelope, int32_t option) {
  StreamRecord* s = P.record(stream);
  s->filter_count = count;
  s->filters = count > 0 ? filters : nullptr;
  s->filter_option = option;
  const QO_LAYER* l = s->common.layer;
  // The envelope is ordered low x, low y, high x, high y. Equal bounds pass, so a single point
  // such as 5, 5, 5, 5 is a valid envelope.
  if (envelope && envelope[0] <= envelope[2] && envelope[1] <= envelope[3]) {
    s->grid_search = l && P.grid_searched(*l) ? 1 : 0;
    std::memcpy(s->filter_envelope, envelope, sizeof s->filter_envelope);
  } else {
    s->grid_search = 0;
    // The lows are set above the highs, so this stored envelope would itself fail the test above
    // and cannot be mistaken for a real one.
    s->filter_envelope[0] = s->filter_envelope[1] = std::numeric_limits<int64_t>::max();
    s->filter_envelope[2] = s->filter_envelope[3] = 0;
  }
}

}  // namespace vyr::cli
