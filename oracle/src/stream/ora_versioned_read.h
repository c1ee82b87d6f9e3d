// A layer query read in a state: each versioned table of the query stands in the FROM
// list as the derived table of the state's rows, the query's own texts name it by its
// alias, and the state's lineage is bound at each execution, so one statement serves
// every state the stream follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_number.h"
#include "stream/ora_query_sql.h"
#include "stream/ora_stream.h"

namespace vyr::ora {

// The lineage values a versioned read's text binds by name.
enum OraLineageBind : int32_t {
  kBindSourceLineage = 1,    // :source_lineage_name and :source_state_id
  kBindDifferenceLineage = 2,  // :diff_lineage_name and :diff_state_id
  kBindSourceAncestor = 4,   // :source_common_ancestor
  kBindDifferenceAncestor = 8,  // :diff_common_ancestor
  // :state_id1 .. 3 and :lineage_name1 .. 3, all the state's: a window-filtered read of
  // an SDO_GEOMETRY or ST_Geometry layer's table names them in each branch.
  kBindStateLineage = 16,
};

struct OraStreamVersioned {
  std::vector<std::u16string> from;       // per query table: its derived table, empty when read as it is
  std::vector<OraVersionedTable> tables;  // the versioned ones with their aliases
  int32_t binds = 0;                      // OraLineageBind bits
  // The layer's ST_Geometry values kept whole as objects in its derived table (the WHERE
  // text names the column), not taken apart.
  bool whole_objects = false;
  std::vector<std::u16string> query_tables;  // the query's tables, for a difference read's follow
  uint8_t lineage_name[kOraNumberBytes] = {};
  uint8_t state_id[kOraNumberBytes] = {};
  // A difference read's pair, as set up or last followed, and its values.
  int64_t pair[4] = {};  // state, lineage, difference state, difference lineage
  uint8_t diff_lineage_name[kOraNumberBytes] = {};
  uint8_t diff_state_id[kOraNumberBytes] = {};
  uint8_t source_ancestor[kOraNumberBytes] = {};
  uint8_t diff_ancestor[kOraNumberBytes] = {};
  // What a spatial search asks again of the layer's table: the kind, the entries with
  // their column lists, and the layer's entry (-1 when its table is not read in a state).
  int32_t filter_type = 0;
  int32_t layer_index = -1;
  std::vector<DB_STATE_SELECT_TABLE> entries;
  std::vector<std::vector<std::u16string>> entry_columns;
  std::vector<std::vector<const VYRWCHAR*>> entry_column_names;
  // The query's statement as built: written again, its derived tables replaced, when the
  // stream moves to a pair whose texts differ.
  std::u16string statement;
};

// The derived table of each of the query's tables a state select reads through a
// version (empty for the others), ending with its alias, through the instance's
// generator (`layer`: the layer whose table it may be); the lineage values they bind
// (OraLineageBind bits) and, with `tables`, the versioned tables with their aliases.
// -1008 without the generator.
int32_t db_versioned_derived_tables(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* query,
                                    const DB_STATE_SELECT* select, std::vector<std::u16string>* from,
                                    int32_t* binds, std::vector<OraVersionedTable>* tables,
                                    bool whole_objects = false);
// The lineage values of the select (and the instance's common ancestors) as the texts
// bind them; v->binds says which.
void db_versioned_lineage_values(DB_INSTANCE* inst, const DB_STATE_SELECT& select, OraStreamVersioned* v);
// Binds them by name; a name the text lacks is passed over. 0, or -51 with *error.
int32_t db_versioned_bind_lineage(DB_VYA* vya, OraStreamVersioned& v, DB_OCI_ERROR* error);
// Each of them `bits` asks for, with its marker name, to `bind` (value of
// kOraNumberBytes), in the order the table gives; the first failure ends it.
template <typename Bind>
int32_t db_versioned_each_lineage(OraStreamVersioned& v, int32_t bits, Bind&& bind) {
  const struct {
    int32_t bit;
    const char* name;
    uint8_t* value;
  } binds[] = {{kBindSourceLineage, ":source_lineage_name", v.lineage_name},
               {kBindSourceLineage, ":source_state_id", v.state_id},
               {kBindDifferenceLineage, ":diff_lineage_name", v.diff_lineage_name},
               {kBindDifferenceLineage, ":diff_state_id", v.diff_state_id},
               {kBindSourceAncestor, ":source_common_ancestor", v.source_ancestor},
               {kBindDifferenceAncestor, ":diff_common_ancestor", v.diff_ancestor},
               {kBindStateLineage, ":state_id1", v.state_id},
               {kBindStateLineage, ":lineage_name1", v.lineage_name},
               {kBindStateLineage, ":state_id2", v.state_id},
               {kBindStateLineage, ":lineage_name2", v.lineage_name},
               {kBindStateLineage, ":state_id3", v.state_id},
               {kBindStateLineage, ":lineage_name3", v.lineage_name}};
  for (const auto& b : binds)
    if (bits & b.bit)
      if (int32_t rc = bind(b.name, b.value)) return rc;
  return 0;
}
// The values the read's own text binds.
template <typename Bind>
int32_t db_versioned_each_lineage(OraStreamVersioned& v, Bind&& bind) {
  return db_versioned_each_lineage(v, v.binds, bind);
}

// The derived tables of the query's versioned tables (entries of the state select with
// a registration id), through the instance's generator. No versioned table: nothing
// kept. -1008 without the generator. A query of join definitions has their table items
// as its tables, in order.
int32_t db_stream_versioned_setup(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* select);
// Qualifiers of the versioned tables in `text` become their aliases; outside a state, a
// topology layer's one table's become "tg", the name its FROM list gives it.
int32_t db_stream_versioned_qualify(DB_STREAM* stream, std::u16string* text);
// The derived table standing for query table `index`, or null.
const std::u16string* db_stream_versioned_from(const DB_STREAM* stream, int32_t index);
// The state the stream reads now (the server moves a stream along its version): the
// same texts are bound anew; a pair whose texts differ (another kind, a part there or
// not, a base state on either side) has its statement written again with the pair's
// derived tables and prepared anew, so that the next execution reads what the pair
// holds. -1008 when the statement was not kept.
int32_t db_stream_versioned_follow(DB_STREAM* stream, const DB_STATE_SELECT* select);
// The query's statement as built, for a later follow.
void db_stream_versioned_keep_statement(DB_STREAM* stream, const std::u16string& sql);
// Binds the state's lineage to the query's statement; a text that does not bind it is
// left alone.
int32_t S_bind_state_select(DB_STREAM* stream, DB_VYA* vya);
int32_t db_stream_versioned_bind_count(const DB_STREAM* stream);
// Whether a spatial search can read the layer's table in the state: the standard view
// (kinds 2 and 3) of a versioned layer table joins the grid index's candidates.
bool db_stream_versioned_searches(const DB_STREAM* stream);
// The FROM items of that search, in the query's order: the layer's table as the state's
// rows joined to the candidates of the window (grid->markers the cell placeholders),
// the other versioned tables as their derived tables, the rest by name; the layer
// entry's alias and the versioned aliases. -1008 when the search cannot read it.
int32_t S_add_versioned_tables(DB_STREAM* stream, OraGridJoin* grid, std::vector<std::u16string>* from,
                               std::u16string* layer_alias, std::vector<std::u16string>* aliases);
void db_stream_versioned_free(DB_STREAM* stream);

}  // namespace vyr::ora
