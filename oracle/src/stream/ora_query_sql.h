// Pieces of a layer query's SELECT: the client's WHERE text checked, parenthesised and
// split from a trailing ORDER BY, the engine's own conditions ANDed after it (log file,
// keyset, row locks, archive moment, shape types), the join kinds, and table qualifiers
// of versioned tables rewritten to their aliases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ora_instance.h"
#include "stream/ora_query_info.h"

namespace vyr::ora {

// A query table as the client wrote it, without an alias after a blank.
std::u16string db_query_bare_table(const VYRWCHAR* table);
// The alias the client gave a query table after a blank, empty when none.
std::u16string db_query_table_alias(const VYRWCHAR* table);

// The client's WHERE text after blanks and one leading "where ", and a trailing ORDER BY
// part split off when no quote or parenthesis follows its last " ORDER BY ". The text
// must be one balanced fragment (common's fragment check): -42 otherwise.
struct OraWhereParts {
  std::u16string condition;  // empty when the client gave none
  std::u16string order_by;   // "ORDER BY ..." or empty
};
int32_t db_query_split_where(const char16_t* client, OraWhereParts* out);

// " WHERE (<client>) AND <c1> AND <c2> ... [ORDER BY ...]": the client's condition in
// parentheses first, then the engine's conditions, the split ORDER BY last. Empty when
// there is nothing.
std::u16string S_build_where_clause(const OraWhereParts& client, const std::vector<std::u16string>& conditions);

// The shape-type condition on "<column>.ENTITY": flags 0x2, 0x4, 0x8, 0x10 give the
// codes 1, 2, 4, 8, each followed by the code + 256 unless the flags have 0x40000.
// Empty without any of them.
std::u16string S_entity_condition(std::u16string_view entity_column, int32_t flags);
// The shape-type filter of a layer whose spatial column is `spatial_column` ("<alias or
// table>.<column>"): its condition on "<spatial_column>.ENTITY", parenthesised, joins
// the engine's conditions, so that it holds for the client's whole condition and stays
// before a split ORDER BY. No layer (an empty column), no flags or no shape type among
// them: nothing is added.
void S_add_entity_filter(std::u16string_view spatial_column, int32_t flags, std::vector<std::u16string>* conditions);

// The log file's rows: "(SELECT DISTINCT vyr_row_id FROM <data> WHERE
// <data>.logfile_data_id = :lf_data_id ) LF_, " (without the data-id condition for a
// standalone log file), and the condition joining LF_ to the row id.
std::u16string db_query_log_from(std::u16string_view data_table, bool by_data_id);
std::u16string db_query_log_condition(std::u16string_view row_id_column);
// The keyset's rows: "(SELECT DISTINCT <key> FROM <keysets> WHERE keyset_id =
// :keyset_id) KS," and "(KS.<key> = <column>)".
std::u16string db_query_keyset_from(std::u16string_view key_column, std::u16string_view keyset_table);
std::u16string db_query_keyset_condition(std::u16string_view key_column, std::u16string_view column);
// The row-lock filter of lock flags 0x20 (rows the user locked), 0x40 (rows others
// locked) and 0x80 (rows nobody locked), the user bound as :lock_user; empty when none
// or all three are asked for.
std::u16string db_query_row_lock_condition(int32_t flags, std::u16string_view lock_table,
                                           std::u16string_view row_id_column);
// Appends " INNER <hint> JOIN ", " LEFT OUTER <hint> JOIN "... for join kinds 1 to 4,
// " CROSS JOIN " for 5; nothing for another kind.
void S_append_join_kind(int32_t kind, std::u16string_view hint, std::u16string* sql);

// How one statement writes the items of its join list: a table item or a literal (its
// kind, DB_JOIN_ITEM_*), `left` for a join's left side; and, when set, how it rewrites
// an ON condition (a state's read names its tables by their aliases).
struct OraJoinListWriter {
  std::function<int32_t(int32_t kind, const std::u16string& item, bool left, std::u16string* sql)> item;
  std::function<int32_t(std::u16string* condition)> condition;
  std::u16string_view separator = u",";  // between the joins of the list
};

// The one join walk of every FROM list written from the query's joins: per join its left
// side (after the separator from the second join on; a join without a left side goes on
// joining the one before it), its keyword ("," for a join of no kind), its right side and,
// but for a cross join or none, " " and its ON condition. Literals, hints and conditions
// must each be one balanced fragment: -42 otherwise (the writer checks its table names);
// the writer's failures as they come.
int32_t S_make_join_list(const std::vector<OraQueryJoin>& joins, const OraJoinListWriter& writer,
                         std::u16string* sql);

// A versioned table of the read and the alias its rows take.
struct OraVersionedTable {
  std::u16string table;  // as the query writes it: [owner.]table
  std::u16string alias;  // V__<registration id>
};
// Qualifiers "<owner>.<table>." and "<table>." of the versioned tables become
// "<alias>." in the text (case-insensitive). A qualifier counts only at the start of a
// name: not after a dot ("x.t.b" stays), a quote or a name character, nor inside a quoted
// text; a table-only qualifier two versioned tables share is left alone. -12.
int32_t db_sql_qualify_versioned_tables(std::u16string_view default_owner, const std::vector<OraVersionedTable>& tables,
                                        std::u16string* text);
// The position of the first "<owner>." in the text (case-insensitive), -1 for none.
int64_t db_sql_find_owner_prefix(std::u16string_view owner, std::u16string_view sql);

}  // namespace vyr::ora
