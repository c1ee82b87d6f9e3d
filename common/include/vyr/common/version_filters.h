// The one generator of versioned reads: the derived table that stands for a versioned
// table in a query, over its base, adds and deletes tables, for every filter kind.
//
// A kind is a step list written as text, and each back-end gives its own lists (their
// SQL differs between DBMSs) with the pieces only it can write: select lists, log-file,
// keyset, XML and spatial joins, bound markers. The generator reads the lists, tests
// their conditions, places names and lineage texts, counts lineage copies and logs the
// result; nothing here runs SQL.
//
// Steps: any text is appended as it stands; "|" ends a group (a line end when the text
// is pretty-printed); "{...}" is one of
//   {T} {A} {D} {SL} {r} {alias}    the table, its adds and deletes tables, the lineage
//                                   table, the row-id column and the entry's alias;
//   {L} {LD} {LS} {LX} {LP}         the state select's lineage texts (source, difference,
//                                   source part, difference part, past part); null is "";
//   {W L}                           a lineage text's condition, after its "WHERE ";
//   {+L}                            one copy of a lineage text placed (the back-end
//                                   counts it);
//   {?c} ... {:} ... {/}            a condition and its other branch (nested freely);
//                                   {?!c} tests the opposite. S and DS: the source or
//                                   difference state is not the base state; L, LD, LS,
//                                   LX, LP: that text is there; any other name the
//                                   back-end answers;
//   {name arg}                      a piece the back-end writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vyr/types.h>

#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"

struct DB_STATE_SELECT;

namespace vyr::common {

struct VersionFilterKind {
  int32_t kind;
  const char* steps;
  // The log line of a generated text ("%U" the text; with `log_length` "%d" its length
  // first); null logs nothing.
  const char* log_format;
  bool log_length;
};

// What a back-end writes itself and how it reads the step lists.
class VersionFilterPieces {
 public:
  virtual ~VersionFilterPieces() = default;
  // A piece of a step list: 0, or the code that ends the generation.
  virtual int piece(std::string_view name, std::string_view arg, SQL_STRING* s) = 0;
  // A condition the generator does not know itself.
  virtual bool condition(std::string_view name) = 0;
  // One copy of lineage text `text` placed in the statement.
  virtual void count(const VYRWCHAR* text) = 0;
};

struct VersionFilterPolicy {
  const VersionFilterKind* kinds;
  size_t kind_count;
  // An empty lineage part counts as missing, as a null one does.
  bool empty_part_is_missing;
  // The log line shows the whole text the generator appended to, not only its own part.
  bool log_whole_text;
};

// The names a generated text places, as the back-end spells them.
struct VersionFilterNames {
  const VYRWCHAR* table;
  const VYRWCHAR* adds;
  const VYRWCHAR* deletes;
  const VYRWCHAR* lineages;
  const VYRWCHAR* rowid;
  const VYRWCHAR* alias;
};

// Whether the policy has a step list for `kind`.
bool db_version_filter_known(const VersionFilterPolicy& policy, int32_t kind);

// Appends the derived table of `select`'s filter kind to `s`: 0, -66 for a kind without
// a step list, or the first failure of an append or a piece (the text written so far
// stays). The line is logged to `log` after success.
int db_version_filter_write(const VersionFilterPolicy& policy, VersionFilterPieces& pieces,
                            const VersionFilterNames& names, const DB_STATE_SELECT& select, SQL_STRING* s,
                            VYR_ERRLOG* log);

}  // namespace vyr::common
