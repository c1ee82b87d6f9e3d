// DBTUNE rows of a CLI build: the row writer (insert procedure, update procedure for a
// row that is there already), the built-in keywords completed with the parameters each
// must carry, the keyword and row listings, a keyword read into its record, a load of
// keyword records and the table's migration loop. The build keeps its parameter table,
// its built-in keywords, its SQL texts and the adjustments it makes after a read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/dbtune_keyword_write.h"
#include "vyr/dbtune_records.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

using DbtuneBuiltinKeyword = vyr::common::DbtuneBuiltinKeyword;

// What a build knows of DBTUNE: its parameters by id (ids 0 .. count - 1), which of
// them are obsolete, and its built-in keywords in the order they are written.
struct DbtuneFacts {
  const DbtuneParamDef* (*params)();
  int32_t count;
  bool (*obsolete)(int32_t id);
  const std::vector<DbtuneBuiltinKeyword>& (*builtins)();
};

// The rows of a DBTUNE write, through the insert procedure and, for a row that is there
// already, the update procedure. A row that fails both is copied into the error record
// and printed, and the unit of work is rolled back (the extended error kept).
class DbtuneRowWriter {
 public:
  DbtuneRowWriter(DB_INSTANCE* inst, const PrimaryCalls& calls) : inst_(inst), calls_(calls) {}
  // Prepares both calls (three text markers: keyword, parameter, value); a failure
  // prints the given line.
  int prepare(std::u16string_view insert_call, std::u16string_view update_call, const char* failure);
  int write(const std::u16string& keyword, const std::u16string& name, const std::u16string& value,
            DBTUNE_ERROR_INFO* error);
  DB_INSTANCE* instance() const { return inst_; }
  // How a build reads what its insert or update call answered: `executed` is the
  // execution's code; 0 for a written row, else the failure's code with the extended
  // error set. Without one the execution's code is the answer (no row counting as
  // success). A build whose calls answer a result code and a message after their three
  // inputs (markers 4 and 5, the message `message_len` characters) gives that length; 0
  // binds the three inputs alone. Set before prepare.
  using CallAnswer = int (*)(DB_INSTANCE* inst, vyr::odbc::CliCursor& call, int executed, bool update);
  void set_call_answer(CallAnswer answer, int32_t message_len) {
    answer_ = answer;
    message_len_ = message_len;
  }

 private:
  int run(vyr::odbc::CliCursor& call, bool update);
  DB_INSTANCE* inst_;
  const PrimaryCalls& calls_;
  vyr::odbc::CliCursor insert_, update_;
  CallAnswer answer_ = nullptr;
  int32_t message_len_ = 0;
};

// How a build's insert and update calls answer (null: by their statement alone).
struct DbtuneCallAnswer {
  DbtuneRowWriter::CallAnswer answer;
  int32_t message_len;
};

// A build's own refusal of a parameter's text, beyond the shared refusal of a clause
// text that would end its DDL, for the texts its DDL takes.
using DbtuneParamRefusal = bool (*)(const DbtuneParamDef& param, std::u16string_view value);

// One row of the table's three columns (keyword, parameter name, configuration string).
struct DbtuneRow {
  std::u16string keyword, name, value;
};

// Every row of a prepared three-column statement, run here; a NULL value is empty.
int dbtune_read_rows(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, std::vector<DbtuneRow>* rows);

// The rows of an executed keyword read (`read` is the execution's answer) into a fresh
// record: the requested keyword's own values, the fallback keyword's as defaults. Rows of
// parameters the build does not know are passed over; *set_by_row gets the ids a row
// set. The record's name is the fallback's when no row of the keyword itself came.
int dbtune_read_keyword_rows(const PrimaryCalls& calls, const DbtuneFacts& facts, vyr::odbc::CliCursor& rows,
                             int read, const std::u16string& requested, const std::u16string& fallback,
                             DB_DBTUNE_KEYWORD* out, std::set<int32_t>* set_by_row);

// The texts of a keyword read: the count of a keyword's rows and the rows of a keyword
// and its fallback, each binding the keyword names as text markers.
struct DbtuneReadSql {
  std::u16string count_keyword;      // one marker: the keyword
  std::u16string keyword_and_fallback;  // two markers: the keyword, the fallback
};

// A keyword read into its record: the "_ARCHIVE" form for an archiving table when it has
// rows (a keyword of 24 or more units is never suffixed), then its rows and the fallback
// keyword's. An empty keyword reads the fallback alone.
int dbtune_read_keyword(DB_INSTANCE* inst, const PrimaryCalls& calls, const DbtuneFacts& facts,
                        const DbtuneReadSql& sql, int64_t object_flags, const VYRWCHAR* keyword,
                        const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out, std::set<int32_t>* set_by_row);

// The parameter id of a name (any case), -1 for none.
int dbtune_param_id(const DbtuneFacts& facts, const std::u16string& name);

// The names of the parameters that are not obsolete, the text ones before the numeric
// ones, each in id order: allocated copies in an array of `count` entries.
int dbtune_parameter_names(const DbtuneFacts& facts, VYRWCHAR*** names, int32_t* count);

// The keyword names a prepared one-column statement gives, as allocated copies.
int dbtune_keyword_names(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, VYRWCHAR*** keywords,
                         int32_t* count);

// The rows a prepared three-column statement gives as keyword-info records: consecutive
// rows of one keyword (any case) make one record. The records are sized by the rows
// read, so a keyword added between two reads can never overrun the list.
int dbtune_keyword_list(const PrimaryCalls& calls, vyr::odbc::CliCursor& stmt, DBTUNE_KEYWORD_INFO*** out,
                        int32_t* out_count);

// After a load's own keywords: every built-in keyword the list holds gets the parameters
// it must carry and lacks, and every one it does not hold is written with its defaults.
int dbtune_complete_builtin_keywords(const DbtuneFacts& facts, DbtuneRowWriter& writer,
                                     DBTUNE_KEYWORD_INFO* const* records, int32_t count, DBTUNE_ERROR_INFO* error);

// The migration's completion over the table's rows (ordered by keyword): a built-in
// keyword met gets its missing parameters when the next keyword starts, and one without
// any row is written in full.
int dbtune_complete_table_keywords(const DbtuneFacts& facts, DbtuneRowWriter& writer,
                                   const std::vector<DbtuneRow>& rows, DBTUNE_ERROR_INFO* error);

// The first clause text of the records that would end its DDL, refused by name (the
// error record names it): QO_INVALID_PARAM_VALUE, or 0 when there is none.
int dbtune_refuse_ddl_ending(DB_INSTANCE* inst, const DbtuneFacts& facts, DBTUNE_KEYWORD_INFO* const* records,
                             int32_t count, DBTUNE_ERROR_INFO* error, DbtuneParamRefusal refuses = nullptr);

// The rows of keyword records written through a writer of the two calls given (names
// this build does not know left out), after a refusal by name of any clause text that
// would end its DDL; without no_templates the built-in keywords are completed too. The
// caller ends the unit of work.
int dbtune_insert(DB_INSTANCE* inst, const PrimaryCalls& calls, const DbtuneFacts& facts,
                  std::u16string_view insert_call, std::u16string_view update_call, DBTUNE_KEYWORD_INFO** records,
                  int32_t count, int32_t no_templates, DBTUNE_ERROR_INFO* error,
                  const DbtuneCallAnswer* answer = nullptr, DbtuneParamRefusal refuses = nullptr);

// What a build's system tables' storage record is read with: the parameter id of each of
// its texts (DB_SYSTAB_STORAGE_TEXTS of them, -1 for a text DBTUNE does not fill), what
// a missing DBTUNE table answers when the installation has no home to read its file from,
// and the build's own change of a record it read (null: none).
struct DbtuneSystemStorage {
  const int32_t* slots;
  int no_home_answer;
  void (*adjust)(DB_INSTANCE* inst, DB_SYSTAB_STORAGE_CONFIG* config);
};

// The record of a keyword (cleared first): its own values from DBTUNE when the table is
// there (state filled only when the keyword has rows of its own), else the installation's
// dbtune file ("etc/dbtune.vyr"), then the build's change. A failed probe or keyword read
// is returned at once, unchanged.
int dbtune_system_storage_read(DB_INSTANCE* inst, const DbtuneSystemStorage& policy, const VYRWCHAR* keyword,
                               DB_SYSTAB_STORAGE_CONFIG* config);

}  // namespace vyr::cli
