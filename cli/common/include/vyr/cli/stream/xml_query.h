// What a CLI build's layer query asks of its XML columns: the XPath, property and log-file
// restrictions written with the query, the restricted columns as the statement applies
// them, and what the query's XML state is made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// An XML column of a query constrained by an XPath expression.
struct XmlQueryXpath {
  std::u16string table, column, expression;
};
// An XML column of a query whose documents must have this doc_property.
struct XmlQueryProperty {
  std::u16string table, column;
  int32_t value = 0;
};
// An XML column of a query restricted to the documents a client's log file lists.
struct XmlQueryLog {
  std::u16string table, column, logfile;
};
// A restricted XML column as the statement applies it: the table it restricts, the
// column and its document table, and either the compiled XPath condition, a log file of
// document ids (by its data id), or a document property.
struct XmlRestriction {
  std::u16string database, owner, table, column, doc_table;
  int32_t column_id = 0;
  enum Kind { kXpath, kLogFile, kProperty } kind = kXpath;
  std::u16string condition;  // kXpath: the condition the compiler wrote
  DB_LOGFILE_INFO log{};     // kLogFile: the log file of the matching documents
  std::u16string log_table;  // and its data table as SQL names it
  int32_t property = 0;      // kProperty
  bool in_version = false;   // the table is read in a version: its derived table applies it
};
// What the XML state of a layer query is made from: the query's tables and selected
// columns as written, the tables' registrations when the caller read them already (one
// per table, id 0 for a table that is not registered), and the XPath and property
// conditions on its XML columns.
struct XmlQueryDescription {
  std::vector<std::u16string> tables, columns;
  std::vector<DB_REGINFO> registrations;
  std::vector<XmlQueryXpath> xpaths;
  std::vector<XmlQueryProperty> properties;
  std::vector<XmlQueryLog> logs;
};

}  // namespace vyr::cli
