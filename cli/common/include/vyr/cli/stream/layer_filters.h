// The layer of a CLI build's stream and of its spatial filters: the layer's names become
// the stream's, a layer serves the stream's layer query only when one of its tables is the
// layer's, every filter naming a table must be on the stream's layer, and the described
// column that is the layer's shape is marked. The build's name rules are handed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"

struct DESC_CACHE_ENTRY;

namespace vyr::cli {

struct LayerFilterPolicy {
  StreamRecord* (*record)(DB_STREAM* stream);
  // 0 when the DBMS takes the two names for one.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // A written table name's owner and table (`default_owner` when it names none); a
  // column name's parts (empty where it names none). Non-zero when the name does not parse.
  int (*parse_table)(const std::u16string& name, const std::u16string& default_owner, std::u16string* owner,
                     std::u16string* table);
  int (*parse_column)(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* database, std::u16string* owner,
                      std::u16string* table, std::u16string* column);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // The layer's feature table as SQL names it.
  std::u16string (*feature_table)(const QO_LAYER& layer);
  // The layer keeps its shapes in the business table; a filter envelope on it searches a
  // grid index of its own.
  bool (*native_layer)(const QO_LAYER& layer);
  bool (*grid_searched)(const QO_LAYER& layer);
  // The tables of the stream's layer query as written (null without one).
  const std::vector<std::u16string>* (*query_tables)(DB_STREAM* stream);
  // For a build whose stream keeps a copy of its layer's record: whether two records are
  // one layer. Null: only the same record is.
  bool (*same_layer)(const QO_LAYER& a, const QO_LAYER& b) = nullptr;
};

// Whether the query names the layer's table (a lone table's alias cut off).
bool db_layer_serves_tables(const LayerFilterPolicy& policy, DB_INSTANCE* inst,
                            const std::vector<std::u16string>& tables, const QO_LAYER* layer, const std::u16string& user);
// The layer's database, owner, table, spatial column and feature table become the
// stream's names.
void db_stream_set_layer_names(const LayerFilterPolicy& policy, DB_STREAM* stream, const QO_LAYER* layer);
// Whether the layer serves the stream's layer query: 0, or -24.
int db_stream_check_layer(const LayerFilterPolicy& policy, DB_STREAM* stream, const QO_LAYER* layer);
// Every filter naming a table must be on the stream's layer (which a first filter gives a
// stream without one): 0, -24, -17 or the failed look-up's code.
int db_stream_check_filter_layers(const LayerFilterPolicy& policy, DB_STREAM* stream, int16_t count,
                                  QO_FILTER* filters);
// Marks the described column of a layer query that is the layer's shape, once per cached
// description (`entry` may be null).
int db_stream_mark_column_roles(const LayerFilterPolicy& policy, DB_STREAM* stream, int16_t count, void** values,
                                DESC_CACHE_ENTRY* entry, DB_COLUMN_DEF* defs);
// DB_stream_set_spatial_constraints once the filters' layers are checked: the filters and
// their envelope become the stream's, a grid search asked for where the layer has one.
void db_stream_take_spatial_constraints(const LayerFilterPolicy& policy, DB_STREAM* stream, int16_t count,
                                        QO_FILTER* filters, const int64_t* envelope, int32_t option);

}  // namespace vyr::cli
