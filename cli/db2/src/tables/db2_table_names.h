// A client's name as it may stand in a DB2 statement: each part an ordinary identifier
// (delimited when it must be) or a well-formed delimited one.
#pragma once

#include <string>
#include <string_view>

namespace vyr::db2 {

// A part as DB2 takes it: a quoted part as given when it is a well-formed delimited
// identifier, an ordinary one delimited when it must be; empty when it is no name.
std::u16string db_statement_part(const std::u16string& part);
// Whether a table name written by the client may go into a statement as it is: one to
// three parts, each an ordinary identifier that needs no quotes or a well-formed
// delimited one.
bool db_table_name_as_given(std::u16string_view name);

}  // namespace vyr::db2
