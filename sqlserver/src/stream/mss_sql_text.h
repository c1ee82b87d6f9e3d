// Generated SQL of the versioned reads, written in groups (the CLI builds' one writer).
#pragma once

#include "vyr/cli/statement/sql_groups.h"

namespace vyr::sqlserver {

using vyr::cli::db_pretty_sql;
using vyr::cli::db_sql_group;
using vyr::cli::db_sql_plain;
using vyr::cli::db_sql_text_start;
using vyr::cli::db_sql_text_take;
using vyr::cli::SqlPiece;

}  // namespace vyr::sqlserver
