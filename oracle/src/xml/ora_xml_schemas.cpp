// XML schemas of the DBMS, registered, evolved, described and deleted as local schemas
// of the current user through DBMS_XMLSCHEMA; after an evolution or a deletion the
// hidden binary copies the DBMS leaves behind are purged. Every value (the URL, the
// documents, a schema id read back) is bound, never written into a block.
#include <string>
#include <vector>

#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend/xml.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

using namespace vyr::ora;

namespace {

using Text = std::u16string;

// The blocks' VARCHAR2 variables hold a URL of at most this many characters.
constexpr size_t kSchemaUrlUnits = 767;
// Closes each block built here: a PL/SQL error is caught and handed back in :sql_code and
// :error_string instead of being raised. The callers' bind lists leave these two out, so a block
// has to go through db_xml_procedure_run.
constexpr char16_t kCatch[] = u" EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// A purge that finds nothing to do answers this.
constexpr int32_t kPurgeNothing = 100;

// Null text or a length of 0 or less gives an empty string, which DB_xmlschema_update takes as "no
// style sheet".
Text widen(const char* text, int32_t length) {
  return length > 0 && text ? vyr::core::widen(std::string(text, size_t(length))) : Text();
}

// The bind points into the caller's string, which must stay alive and unchanged until the block
// has run. SQLT_STR data includes its terminator: "abc" is bound as (3 + 1) * 2 = 8 bytes.
OraPackageBind text_bind(const char* name, Text& value, int16_t* ind = nullptr) {
  return {name, value.data(), int32_t((value.size() + 1) * 2), SQLT_STR, ind};
}
// A document goes as a long value, its UTF-16 bytes.
OraPackageBind long_bind(const char* name, Text& value, int16_t* ind = nullptr) {
  // The terminator is not counted, unlike in text_bind: "abc" goes as 6 bytes. Counted here, it
  // would become part of the document.
  return {name, value.data(), int32_t(value.size() * 2), SQLT_LNG, ind};
}

// One copy purged by the id the DBMS gave, bound rather than written into the block.
int32_t S_xmlschema_purge(DB_INSTANCE* inst, Text id) {
  const Text block = Text(u"DECLARE BEGIN DBMS_XMLSCHEMA.PURGESCHEMA(:schema_id);") + kCatch;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "<< S_xmlschema_purge: %U >> \n", block.c_str());
  // `id` is this function's own copy, which gives the bind a writable buffer.
  const OraPackageBind binds[] = {text_bind(":schema_id", id)};
  return db_xml_procedure_run(inst, block, binds, "DBMS_XMLSCHEMA.PURGESCHEMA", inst->admin_schema, kPurgeNothing);
}

// The current user's schema of that URL in ALL_XML_SCHEMAS: 0, -485 without one.
int32_t S_xmlschema_fetch(DB_INSTANCE* inst, const Text& url) {
  const Text owner = inst->current_user;
  OraCursor c;
  // The existence of a row is all that counts; the selected columns are not read. Both sides are
  // upper-cased, so the URL matches whatever its case, while db_xml_schema_purge compares it
  // exactly.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT owner, schema_url, local, hier_type, binary, hidden FROM ALL_XML_SCHEMAS WHERE "
                     u"UPPER(schema_url) = UPPER(:url) AND UPPER(owner) = UPPER(:owner)");
  if (rc == 0) rc = c.setWString(1, 0, url.c_str());
  if (rc == 0) rc = c.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = c.execute();
  // execute already reports that there is no first row, so no separate fetch is needed to tell.
  if (rc == QO_NO_MORE_ROWS) return QO_XML_SCHEMA_NOEXIST;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// The hidden binary copies of the current user's schema of that URL, each purged by its id.
int32_t db_xml_schema_purge(DB_INSTANCE* inst, const Text& url) {
  const Text sql =
      u"SELECT SCHEMA_ID FROM ALL_XML_SCHEMAS WHERE OWNER = :owner AND SCHEMA_URL = :url AND HIDDEN = 'YES' AND "
      u"BINARY = 'YES'";
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "<< db_xml_schema_purge: %U >> \n", sql.c_str());
  vyr_xerr_clear(&inst->common.xerr);
  // The ids are collected first and the cursor ends with the inner scope, so the query on the
  // catalog view is over before the purges change what it reads.
  std::vector<Text> ids;
  {
    OraCursor c;
    const Text owner = inst->current_user;
    int rc = c.prepare(inst, nullptr, sql);
    if (rc == 0) rc = c.setWString(1, 0, owner.c_str());
    if (rc == 0) rc = c.setWString(2, 0, url.c_str());
    if (rc == 0) rc = c.execute();
    // execute has placed the cursor on the first row, so a row is read before the next fetch.
    // QO_NO_MORE_ROWS is the normal end.
    while (rc == 0) {
      VYRWCHAR id[34] = {};
      int ind = 0;
      if ((rc = c.getWString(1, &ind, id, 34)) != 0) break;
      ids.emplace_back(id);
      rc = c.fetch();
    }
    // A schema without hidden copies also passes here: execute answers QO_NO_MORE_ROWS, the list
    // stays empty and the result is 0.
    if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  }
  // The first failure ends the loop and leaves the remaining copies in place.
  for (Text& id : ids)
    if (int32_t rc = S_xmlschema_purge(inst, id)) return rc;
  return 0;
}

}  // namespace

extern "C" {

int DB_xmlschema_create(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    Text url = vyr::core::wstr(location);
    // Counted in UTF-16 units before anything is sent to the DBMS: 767 pass, 768 are refused.
    if (url.size() > kSchemaUrlUnits) return QO_XML_SCHEMA_URL_TOO_LONG;
    Text doc = widen(document, length);
    vyr_xerr_clear(&inst->common.xerr);
    // The registration options are fixed text: a local schema with its tables generated, but no
    // object types and no Java beans.
    const Text block =
        u"DECLARE SchemaURL       VARCHAR2(767); SchemaDoc       CLOB; BEGIN DBMS_XMLSCHEMA.registerSchema(schemaurl "
        u"=> :SchemaURL, schemadoc => :SchemaDoc, local     => TRUE, genTypes  => FALSE, genBean   => FALSE, genTables "
        u"=> TRUE, force     => FALSE, options =>  0 );" +
        Text(kCatch);
    const OraPackageBind binds[] = {text_bind(":SchemaURL", url), long_bind(":SchemaDoc", doc)};
    return db_xml_procedure_run(inst, block, binds, "DBMS_XMLSCHEMA.registerSchema", inst->admin_schema);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Evolves the schema with copyEvolve, then purges the hidden copies of the same URL. An error of
// the purge is returned even though the evolution itself has succeeded.
int DB_xmlschema_update(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length,
                        const char* style_sheet, int32_t style_sheet_length, int32_t options) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    Text url = vyr::core::wstr(location);
    if (url.size() > kSchemaUrlUnits) return QO_XML_SCHEMA_URL_TOO_LONG;
    if (!document || length <= 0) return QO_XML_SCHEMA_NO_DOCUMENT;
    Text doc = widen(document, length), sheet = widen(style_sheet, style_sheet_length);
    // Both choices are literals, so the option can be written into the block while the caller's
    // data stays in binds.
    const Text option = (options & 0x200) ? u"DBMS_XMLSCHEMA.COPYEVOLVE_BINARY_XML" : u"0";
    vyr_xerr_clear(&inst->common.xerr);
    Text block;
    // The binds hold pointers into url, doc and later sheet, so none of these strings may change
    // before db_xml_procedure_run returns.
    std::vector<OraPackageBind> binds{text_bind(":SchemaURL", url), long_bind(":NewSchemaDoc", doc)};
    if (sheet.empty()) {
      block = u"DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; BEGIN SchemaURL   "
              u"  := :SchemaURL; NewSchemaDoc  := :NewSchemaDoc; xmlDoc        := XMLType(NewSchemaDoc);"
              u"DBMS_XMLSCHEMA.copyEvolve( schemaurls => xdb$string_list_t(SchemaURL), newschemas => "
              u"XMLSequenceType(xmlDoc), options => " +
              option + u");" + kCatch;
    } else {
      // The style sheet goes to copyEvolve as `transforms`, which it applies to the stored
      // documents so that they fit the new schema.
      block = u"DECLARE SchemaURL       VARCHAR2(767); NewSchemaDoc    CLOB; xmlDoc          XMLType; StyleSheetDoc   "
              u"CLOB ; StyleSheet      XMLType; BEGIN SchemaURL     := :SchemaURL; NewSchemaDoc  := :NewSchemaDoc; "
              u"StyleSheetDoc  := :StyleSheetDoc; xmlDoc        := XMLType(NewSchemaDoc);StyleSheet    := "
              u"XMLType(StyleSheetDoc);DBMS_XMLSCHEMA.copyEvolve( schemaurls => xdb$string_list_t(SchemaURL), "
              u"newschemas => XMLSequenceType(xmlDoc), transforms => XMLSequenceType(StyleSheet), options => " +
              option + u");" + kCatch;
      // Added only with this block, as the other one has no :StyleSheetDoc to bind.
      binds.push_back(long_bind(":StyleSheetDoc", sheet));
    }
    if (int32_t rc = db_xml_procedure_run(inst, block, binds, "DBMS_XMLSCHEMA.copyEvolve", inst->admin_schema))
      return rc;
    return db_xml_schema_purge(inst, url);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The schema must be the current user's; the DBMS keeps the document, which is not
// handed back.
int DB_xmlschema_get_info(DB_INSTANCE* inst, const VYRWCHAR* location, char** document, int32_t* length) {
  if (!inst || !location) return QO_INVALID_POINTER;
  if (document) *document = nullptr;
  if (length) *length = 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return S_xmlschema_fetch(inst, vyr::core::wstr(location));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlschema_delete(DB_INSTANCE* inst, const VYRWCHAR* location, uint32_t options) {
  if (!inst || !location) return QO_INVALID_POINTER;
  try {
    Text url = vyr::core::wstr(location);
    if (url.size() > kSchemaUrlUnits) return QO_XML_SCHEMA_URL_TOO_LONG;
    // The flags are tested in this order and the first one set wins: 0x3000 gives DELETE_RESTRICT,
    // and none of the three gives DELETE_CASCADE.
    const char16_t* option = (options & 0x1000)   ? u"DBMS_XMLSCHEMA.DELETE_RESTRICT"
                             : (options & 0x2000) ? u"DBMS_XMLSCHEMA.DELETE_INVALIDATE"
                             : (options & 0x4000) ? u"DBMS_XMLSCHEMA.DELETE_CASCADE_FORCE"
                                                  : u"DBMS_XMLSCHEMA.DELETE_CASCADE";
    vyr_xerr_clear(&inst->common.xerr);
    const Text block = Text(u"DECLARE BEGIN DBMS_XMLSCHEMA.DELETESCHEMA(:SchemaURL, ") + option + u");" + kCatch;
    const OraPackageBind binds[] = {text_bind(":SchemaURL", url)};
    if (int32_t rc = db_xml_procedure_run(inst, block, binds, "DBMS_XMLSCHEMA.DeleteSchema", inst->admin_schema))
      return rc;
    // Reached only when the deletion succeeded; a purge error is then the result although the
    // schema is already gone.
    return db_xml_schema_purge(inst, url);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
