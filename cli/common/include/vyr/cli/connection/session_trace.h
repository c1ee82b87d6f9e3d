// What the session traces of the CLI builds run alike: a trace table made, or the one an
// earlier run left emptied, with the trace aborted (and said so) when neither works; and
// the client's pseudo statements that start and stop the statement texts. The tables'
// texts, how a build empties them and what a start or a stop does are the build's.
#pragma once

#include <string>
#include <string_view>

struct DB_INSTANCE;

namespace vyr::cli {

// How a build makes and empties its trace tables.
class TraceTables {
 public:
  virtual ~TraceTables() = default;
  // Runs the CREATE TABLE text: 0, QO_OBJECT_EXISTS when the table is there, else the
  // failure with the extended error set.
  virtual int create(std::u16string_view ddl) = 0;
  // Empties the table an earlier run left: 0 or the failure with the extended error set.
  virtual int empty(std::u16string_view ddl, const std::u16string& name) = 0;
};
// False (logged with the DBMS's code and message, the trace aborted) when the table can be
// neither made nor emptied.
bool db_trace_table_make(DB_INSTANCE* inst, TraceTables& tables, std::u16string_view ddl, const std::u16string& name);

// What a start and a stop do, and the text the caller runs instead.
class TraceCommands {
 public:
  virtual ~TraceCommands() = default;
  virtual void start(const std::u16string& tag) = 0;
  virtual int stop() = 0;
  virtual std::u16string_view replacement() const = 0;
};
// "VYRSESSIONTRACE ON [tag]" (the tag what follows the keyword and one character, cut to
// its width) starts, "VYRSESSIONTRACE OFF" stops, found anywhere in the text in any case;
// both then replace the text. Any other text is left alone. 0 or the stop's failure.
int db_session_trace_command_run(TraceCommands& commands, std::u16string* text);

}  // namespace vyr::cli
