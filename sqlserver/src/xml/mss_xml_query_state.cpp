// SQL Server's names and name rules for the XML state of a layer query
// (vyr/cli/xml/xml_query_state.h), and the stream record that holds the state.
#include <sql.h>

#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_stream.h"
#include "stream/mss_stream_xml.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_cleanup.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

namespace {

// Matched by position with the members of XmlQueryPolicy, so an entry may not be moved or left
// out. Lambdas without captures keep the table free of state; what a call needs comes in through
// the instance, stream or registration.
const vyr::cli::XmlQueryPolicy kXmlQueryPolicy = {
    [](DB_INSTANCE* inst) { return db_make_xmlcolumns_table_name(inst); },
    [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b); },
    [](DB_INSTANCE* inst, const std::u16string& name, const DB_REGINFO& reg) {
      // The registration's database, owner and table are compared as separate parts, so the name
      // may be written in any form db_equal_table_names accepts.
      return db_equal_table_names(inst, name, vyr::core::wstr(reg.database_name), vyr::core::wstr(reg.owner),
                                  vyr::core::wstr(reg.table_name));
    },
    db_current_user_name,
    [](DB_INSTANCE* inst, std::u16string_view name, std::u16string_view owner, bool want_database,
       vyr::cli::XmlColumnNameParts* out) {
      ColumnNameParts p;
      // The parts are copied out whatever the result, so the caller has to check rc before using
      // them.
      const int rc = db_parse_column_name(inst, name, owner, want_database, &p);
      *out = {p.database, p.owner, p.table, p.column};
      return rc;
    },
    db_xml_doc_table,
    [](DB_STREAM* s) -> vyr::cli::StreamXml* { return db_stream_xml(s); },
    db_xml_stream_free,
    [](DB_STREAM* s) -> vyr::cli::StreamXml* {
      // An allocation failure gives null instead of an exception, and the caller must test for it.
      // The release function is set only with a state to release, so the stream can free it
      // without knowing its type.
      s->xml = new (std::nothrow) MssStreamXml();
      if (s->xml) s->xml_release = &db_xml_stream_free;
      return s->xml;
    },
    // A document id is an integer in the DBMS; its own XML type is not.
    [](DB_STREAM* s, int16_t position) {
      // The tests run left to right: the array must exist and the position lie within 0 to
      // described_count - 1 before the type is read. When either fails the answer is false, so the
      // column is not taken for a native XML value.
      return s->column_sql_types && position >= 0 && position < s->described_count &&
             s->column_sql_types[position] != SQL_INTEGER;
    },
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::u16string* out) {
      // The log table function is optional on an instance, so it is checked before the call. The
      // cast keeps both returns of type int, as the lambda's deduced return type requires.
      if (!inst->log_data_table) return int(QO_LOGS_NOT_ENABLED);
      *out = inst->log_data_table(inst, log);
      return 0;
    },
    [](const DB_REGINFO& reg, int32_t id) {
      // Column id 7 gives vyr_xml_idx7 under the registration's qualification, the same name the
      // re-indexing writes to.
      return db_xml_qualified(reg, u"vyr_xml_idx" + vyr::core::widen(std::to_string(id)));
    },
    // A column name's last part without brackets or quotes.
    [](const VYRWCHAR* name) {
      std::u16string s = vyr::core::wstr(name);
      // For "t.[doc]" the last dot leaves "[doc]", which then loses its brackets and becomes doc.
      // Without a dot the whole name is kept.
      const size_t dot = s.rfind(u'.');
      if (dot != std::u16string::npos) s = s.substr(dot + 1);
      // The length test comes first because front and back need a non-empty string, and a lone
      // quotation mark would otherwise match as both opening and closing mark.
      if (s.size() >= 2 && ((s.front() == u'[' && s.back() == u']') || (s.front() == u'"' && s.back() == u'"')))
        s = s.substr(1, s.size() - 2);
      return s;
    },
    [](const std::u16string& name) { return db_bracket_identifier(name); },
    [](const DB_REGINFO& reg) { return db_xml_qualified(reg, vyr::core::wstr(reg.table_name)); },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<std::u16string>* names) {
      // Names read before a failure are still appended, so the list is complete only when rc is 0.
      // Existing entries of the caller's list are kept.
      std::vector<XmlColumnRef> refs;
      const int rc = db_xml_registration_columns(inst, reg, &refs);
      for (const XmlColumnRef& ref : refs) names->push_back(ref.name);
      return rc;
    },
};

}  // namespace

// Hands out the one constant table, so other code can call the shared functions with the same
// rules as the wrappers below.
const vyr::cli::XmlQueryPolicy& db_xml_query_policy() { return kXmlQueryPolicy; }

// Sets up the XML state on the stream through the policy, which allocates it and registers its
// release. The other stream functions here read that state.
int db_xml_query_state_init(DB_STREAM* s, const MssXmlQueryDescription& query) {
  return vyr::cli::xml_query_state_init(kXmlQueryPolicy, s, query);
}

int db_xml_compile_xpath_columns(DB_STREAM* s, const std::vector<MssXmlQueryXpath>& entries) {
  return vyr::cli::xml_compile_xpath_columns(kXmlQueryPolicy, s, entries);
}

int db_stream_is_xml_column(DB_STREAM* s, const DB_COLUMN_DEF& column, int16_t position) {
  return vyr::cli::xml_stream_is_xml_column(kXmlQueryPolicy, s, column, position);
}

int db_xml_fetch_query_value(DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t position, int16_t column,
                             DB_BLOB_VALUE* value, int* null) {
  return vyr::cli::xml_fetch_query_value(kXmlQueryPolicy, s, cursor, position, column, value, null);
}

// The only wrapper that passes no policy: reading a native value from the cursor needs no names or
// name rules.
int db_xml_read_native_value(DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t column, int* null,
                             DB_BLOB_VALUE* value) {
  return vyr::cli::xml_read_native_value(s, cursor, column, null, value);
}

// Works from an instance and a registration, so unlike its neighbours it can be used without a
// stream.
int db_xml_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs) {
  return vyr::cli::xml_mark_xml_columns(kXmlQueryPolicy, inst, registration, count, defs);
}

int db_xml_query_restrictions(DB_STREAM* s, std::vector<MssXmlRestriction>* out) {
  return vyr::cli::xml_query_restrictions(kXmlQueryPolicy, s, out);
}

// Lets stream code reach the XML functions through pointers instead of calling them directly. The
// pointers are matched by position with MssStreamXmlHooks, and the table lives for the whole
// program, so the reference may be kept.
const MssStreamXmlHooks& db_xml_stream_hooks() {
  static const MssStreamXmlHooks hooks{&db_xml_query_state_init, &db_stream_is_xml_column, &db_xml_fetch_query_value,
                                       &db_xml_mark_xml_columns, &db_xml_query_restrictions};
  return hooks;
}

}  // namespace vyr::sqlserver
