// The automatic log file of a query written as SQL text: the text names no tables, so
// the log file's table (or its layer) becomes the stream's, and the id of each row comes
// from a described column, the statement not being written again. What differs per
// DBMS (how names parse and compare, the adds table, which layers and column types key
// the rows) is the back-end's SqlTextLogPolicy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::common {

// A table name's parts.
struct SqlTextTable {
  std::u16string database, owner, table;
};

class SqlTextLogPolicy {
 public:
  virtual ~SqlTextLogPolicy() = default;
  // 0 when two names are the same name to the DBMS.
  virtual int compare_names(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) const = 0;
  // [[database.]owner.]table; a missing owner is `user`.
  virtual int parse_table_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user,
                               SqlTextTable* out) const = 0;
  // The connection's user, the owner of unqualified names.
  virtual std::u16string current_user(DB_INSTANCE* inst) const = 0;
  // The adds table of a multiversioned registration of `owner`'s, as parse_table_name reads it.
  virtual std::u16string adds_table_name(DB_INSTANCE* inst, int64_t registration, const SqlTextTable& owner) const = 0;
  // Whether a layer's rows are keyed by the row-id column (its shapes carry no feature id).
  virtual bool keyed_by_rowid(const QO_LAYER& layer) const = 0;
  // Whether a described column of this type can hold the id the log file takes.
  virtual bool id_column_type(int32_t type) const = 0;
};

// What the stream takes from the log file's table: its layer (and the layer's names),
// or the table's names, or nothing (the stream reads the registration's adds table).
struct SqlTextLogTable {
  QO_LAYER* layer = nullptr;
  bool take_names = false;
  SqlTextTable names;
};

// The layer of a log file's table (null when the table is no layer): read by the
// table's name for a log file keyed by a column, by the layer id for a layer's.
int log_file_layer(DB_INSTANCE* inst, DB_STREAM* stream, const DB_LOGFILE_INFO& log, const VYRWCHAR* user,
                   QO_LAYER** layer);

// The log file's table against the table the stream's text reads (`current`, empty
// when it reads none known, and `stream_layer`): the log file's layer must be the
// stream's table, when it has one; a table of no layer must be the stream's table or
// the adds table of the log file's registration. 0 and *out; -24 otherwise; the error
// of a name parse or layer look-up.
int sql_text_log_table(DB_INSTANCE* inst, DB_STREAM* stream, const QO_LAYER* stream_layer, const DB_LOGFILE_INFO& log,
                       const SqlTextTable& current, const SqlTextLogPolicy& policy, SqlTextLogTable* out);

// The open log file `log_file` as the rows of the text are keyed: a layer whose rows
// the row-id column keys turns the layer's log file into a row-id one. *column is the
// first described column of an id type named like the log file's own column (its
// row-id column for a row-id one), -1 when none is or the rows are keyed by a feature
// id. 0, or the error of the log-file or layer look-up.
int sql_text_log_key(DB_INSTANCE* inst, DB_STREAM* stream, int32_t log_file, const DB_COLUMN_DEF* columns, int16_t count,
                     const SqlTextLogPolicy& policy, DB_LOGFILE_INFO* log, int16_t* column);

}  // namespace vyr::common
