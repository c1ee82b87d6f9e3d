// XPath query compiler of XML-column searches: parses an XPath-like expression into a
// tree of path and predicate nodes and turns it into an SQL condition or a log file of
// matching document ids. The tree is read by each back-end's SQL and log-file writers.
#pragma once

#include <cstdint>
#include "vyr/types.h"
#include "vyr/common/state.h"

struct DB_REGINFO;

#define XPATH_PATH_LEN 512     // path text: 511 characters and the terminator
#define XPATH_LOGNAME_LEN 226  // log-file name: 225 characters and the terminator

enum XPathConnector : int32_t { XPATH_NONE = 0, XPATH_AND = 1, XPATH_OR = 2 };

enum XPathOperator : int32_t {
  XPATH_OP_EXISTS = 0,
  XPATH_OP_EQ = 3,
  XPATH_OP_NE = 4,
  XPATH_OP_LE = 5,
  XPATH_OP_LT = 6,
  XPATH_OP_GE = 7,
  XPATH_OP_GT = 8,
  XPATH_OP_CONTAINS = 9,
};

enum XPathValueKind : int32_t {
  XPATH_VALUE_NONE = 0,
  XPATH_VALUE_NUMBER = 1,  // compared with the tag's numeric value
  XPATH_VALUE_TEXT = 2,    // searched in the tag's full text
  XPATH_VALUE_STRING = 3,  // compared with the tag's string value
};

// One operand inside [ ]. Names have been checked with the tag-path rule and numbers
// read completely; values are raw text that writers must bind or quote.
typedef struct XPATH_PRED {
  int32_t group;              // stands for the parenthesised chain in `child`
  struct XPATH_PRED* child;
  struct XPATH_PRED* next;
  int32_t connector;          // to `next`
  VYRWCHAR path[XPATH_PATH_LEN];  // element path the predicate belongs to
  VYRWCHAR* tag;              // name as written (the alias number for location terms)
  int32_t attribute;          // name written after '@'
  int32_t op;
  VYRWCHAR* value;            // quotes removed, a final L of a number removed
  int32_t value_kind;
  int32_t location;           // location_alias term
  VYRWCHAR logfile[XPATH_LOGNAME_LEN];
} XPATH_PRED;

// One operand of the top-level expression.
typedef struct XPATH_NODE {
  int32_t group;
  int32_t location;
  VYRWCHAR path[XPATH_PATH_LEN];
  XPATH_PRED* preds;
  struct XPATH_NODE* next;
  struct XPATH_NODE* child;
  int32_t connector;
  VYRWCHAR logfile[XPATH_LOGNAME_LEN];
} XPATH_NODE;

typedef struct XPATH_COMPILE_CONTEXT {
  DB_INSTANCE* instance;
  const DB_REGINFO* registration;  // owner of the index tables
  int32_t column_id;
  int32_t index_id;                // 0 when the column has no XML index
  XPATH_NODE* root;
  DB_XERR error;                   // detail code in dbms_code
  int32_t no_error_yet;
  int32_t all_paths_star;          // every path so far is //*
} XPATH_COMPILE_CONTEXT;

// The SQL text of a comparison operator ("=", "!=", "<=", "<", ">=", ">"); null for the
// others.
const char16_t* db_xpath_operator_text(int32_t op);

// Full tag path of a predicate: element path + "/" + name, or + "/@" + name.
int db_xpath_pred_tag_path(const XPATH_PRED* pred, VYRWCHAR* out, int32_t capacity);

// Parses `text` into ctx->root. 0, or the error with ctx->error filled.
int db_xpath_parse(XPATH_COMPILE_CONTEXT* ctx, const VYRWCHAR* text);
void db_xpath_free_tree(XPATH_NODE* root);

// Compiles an XPath search on an XML column. With the SQL route `sql` receives
// " <doc_table>.VYR_XML_ID IN (...)" and the log-file outputs are empty; with the
// log-file route `sql` is empty and the outputs name the log file of matching ids.
int db_xpath_compile_query(DB_STREAM* stream, DB_INSTANCE* instance, const DB_REGINFO* registration,
                           int32_t column_id, int32_t index_id, const VYRWCHAR* xpath,
                           VYRWCHAR* logfile_name, int64_t* logfile_id, const VYRWCHAR* doc_table,
                           SQL_STRING* sql);

// Whether USEXPATHLOGFILE is set (read once); tests may force the answer (-1 restores).
bool db_xpath_use_logfile_env();
void db_xpath_force_logfile_env(int value);
