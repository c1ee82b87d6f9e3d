// Updates through a stream on Informix: the rows a where text selects set to one row of
// the caller's values at a time, the statement prepared once and run again for each row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_archive_edits.h"
#include "stream/ifx_long_values.h"
#include "stream/ifx_query_sql.h"
#include "stream/ifx_update_xml.h"
#include "vyr/cli/versioning/state_updates.h"
#include "vyr/column_def.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// The family's update in a state with the row's new shape as the layer's constructor
// takes it: its transfer form and its annotation text.
struct IfxStateUpdateContext : vyr::cli::StateUpdateContext {
  std::vector<unsigned char> shape_value;
  bool shape_null = true;
  std::u16string anno;
  // The update's XML columns (null: none among them) and their registration.
  std::unique_ptr<XmlWrites> xml;
  DB_REGINFO xml_registration{};
};

struct UpdateState {
  std::u16string table;
  std::vector<std::u16string> columns;
  std::u16string where;  // the client's condition, "" for none
  std::vector<DB_COLUMN_DEF> defs;
  bool buffers_set = false;
  // Prepared at the first execution that needs it: [1] writes the shape, [0] leaves it
  // as it is (a NULL shape value, or no shape column).
  std::unique_ptr<vyr::odbc::CliCursor> statement[2];
  QueryText text[2];
  int32_t shape_index = -1;  // the SHAPE column, -1 none
  QO_LAYER layer{};          // its layer (a copy; the references are the layer cache's)
  MarkerValues values;  // bound while the statement runs
  // A table archived in place: its current rows alone change, each archived first.
  bool archiving = false;
  DB_REGINFO registration{};
  std::unique_ptr<ArchiveRun> archive;  // prepared at the first execution
  LongWriters writers;                  // the long columns' objects
  // One row by its id: the given one, or (-1) each row's last value.
  bool by_row = false;
  int64_t row_id = -1;
  std::u16string rowid_column;
  // A table without registration: its key (any type) is bound as the row's last value.
  bool key_as_value = false;
  // An update in a version's state: the family's context, from its set-up on.
  std::unique_ptr<IfxStateUpdateContext> in_state;
  // The documents of its XML columns (null: none among its columns).
  std::unique_ptr<UpdateXml> xml;
};

// "UPDATE <table> SET <column> = ?, ... [WHERE (<condition>)]", each column's marker
// taking its value in column order, the condition's markers the stream's parameters; an
// archived table's current-row condition last.
// The SHAPE column, with `with_shape`, is written by the layer's constructor over two
// markers (the transfer form, the annotation text); without, it is left out.
int db_stream_make_update_where_sql(const UpdateState& u, bool with_shape, QueryText* out);
// "UPDATE /*+AVOID_FULL(<table>)*/ <table> SET ... WHERE <row id> = ?": the row id's
// marker after the columns', an archived table's current-row condition last.
int db_stream_make_update_rowid_sql(const UpdateState& u, bool with_shape, QueryText* out);

// What the stream's update selects: its condition ("" for every row), its one row's
// "<row id> = <id>"; -1008 when each row's values name their row, -10 without an update.
int db_update_stream_condition(DB_STREAM* stream, std::u16string* condition);
// The table the stream's update writes (the stream's own when the update names none).
std::u16string db_update_stream_table(const DB_STREAM* stream);
// The versioned read of one column of the rows the update in a state selects (the row
// id's value bound when given), on `cursor`; -10 without an update in a state.
int db_update_state_read_prepare(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor);

}  // namespace vyr::informix
