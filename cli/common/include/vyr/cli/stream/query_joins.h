// What a CLI build writes of the client's join description entry besides its tables: the
// join's words with the client's hint between them, and the condition behind its ON. What
// the client writes is checked before it goes in: a hint is words, and the condition is
// one balanced piece without markers (the client's markers are taken in the WHERE text
// only), which the build puts inside parentheses of its own after "ON", so that it cannot
// reach past the join.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/types.h"

namespace vyr::cli {

// " INNER <hint> JOIN " (and the outer kinds' words), " , " for a cross join, "" for no
// kind; -66 for a hint that is not words or a kind the engine does not know.
int db_query_join_words(int32_t join_kind, const VYRWCHAR* hint, std::u16string* out);

// The condition of an entry of `join_kind` without its ON ("" where the kind takes none or
// the client gave none); -66 for a condition that does not start with ON or holds a
// marker, the fragment check's code for one that is not one balanced piece.
int db_query_join_condition(int32_t join_kind, const VYRWCHAR* condition, std::u16string* out);

// The client's prefix of a query's select list (DISTINCT, ALL) goes into the text as it
// stands: 0 for none or words of letters alone, -66 for anything else.
int db_query_select_prefix_check(const VYRWCHAR* prefix);

}  // namespace vyr::cli
