// XML workers against the fake back-end: the read-only rule on every write, and the
// schema checks made before the back-end is asked.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include "fake_backend.h"
#include "fake_shared_state.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"
#include "xml/svr_xml.h"

namespace {

// A value for the handle's read_only_code that the tests can tell from the workers' other answers.
constexpr int32_t kXmlReadOnlyCode = -5001;

struct XmlConn {
  DB_INSTANCE inst{};
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  XmlConn() {
    // The reset also empties the call log, so each new connection starts with a log of its own
    // calls only.
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    h->instance = &inst;
    h->connection_id = 7;
    h->registry_present = 1;
    h->read_only_code = kXmlReadOnlyCode;
    std::memcpy(h->user_name, u"editor1", sizeof u"editor1");
    EXPECT_EQ(0, fake_sm_open(&h->sm_handle));
    EXPECT_EQ(0, registration_cache_init(h, &h->reg_cache));
  }
  // Releases in reverse order of setup; the handle goes last because the cache and the shared
  // state are read from it.
  ~XmlConn() {
    registration_cache_free(h->reg_cache);
    SM_server_close(h->sm_handle, 1);
    std::free(h);
  }
  static std::string log() { return fake_be_call_log(); }
};

TEST(XmlWorkers, EveryWriteIsRefusedOnAReadOnlyConnectionBeforeTheBackEnd) {
  // The document is 12 characters long, the length passed below; the terminating zero is not
  // counted.
  const char doc[] = "<xs:schema/>";
  // Only a name and a type are filled in, the rest stays zero. The refusal has to come whatever
  // the structure holds.
  DB_XMLINDEX_INFO index{};
  std::memcpy(index.index_name, u"docs_ix", sizeof u"docs_ix");
  index.index_type = DB_XML_INDEX_OWN;
  DB_XMLCOLUMN_INFO column{};
  std::memcpy(column.table_name, u"docs", sizeof u"docs");
  std::memcpy(column.column_name, u"body", sizeof u"body");
  DB_COLUMN_REGINFO registered{};
  struct Case {
    const char* name;
    // The handle is a parameter because each case runs on a fresh connection. The structures are
    // captured by reference and outlive the loop.
    std::function<int32_t(SVR_HANDLE*)> write;
  } cases[] = {
      {"index create", [&](SVR_HANDLE* h) { return xmlindex_create(h, &index); }},
      {"index alter", [&](SVR_HANDLE* h) { return xmlindex_alter(h, &index); }},
      {"index delete", [&](SVR_HANDLE* h) { return xmlindex_delete(h, u"docs_ix"); }},
      {"text index update", [&](SVR_HANDLE* h) { return xmlindex_update_text_index(h, u"docs", u"body"); }},
      {"column create", [&](SVR_HANDLE* h) { return xmlcolumn_create(h, &column, nullptr); }},
      {"column alter", [&](SVR_HANDLE* h) { return xmlcolumn_alter(h, &column, nullptr); }},
      {"column delete", [&](SVR_HANDLE* h) { return xmlcolumn_delete(h, u"docs", u"body"); }},
      {"column storage", [&](SVR_HANDLE* h) { return xmlcolumn_set_storage(h, u"docs", &registered); }},
      {"schema create", [&](SVR_HANDLE* h) { return xmlschema_create(h, u"http://x/s.xsd", doc, 12); }},
      {"schema update", [&](SVR_HANDLE* h) { return xmlschema_update(h, u"http://x/s.xsd", doc, 12, "", 0, 0); }},
      {"schema delete", [&](SVR_HANDLE* h) { return xmlschema_delete(h, u"http://x/s.xsd", 0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XmlConn c;
    // Turned on after setup, so the fixture opens the shared state and the cache as a writable
    // connection.
    c.h->read_only = 1;
    EXPECT_EQ(kXmlReadOnlyCode, k.write(c.h));
    // The common prefix covers index, column and schema calls in one search.
    EXPECT_EQ(std::string::npos, XmlConn::log().find("DB_xml")) << XmlConn::log();
    // The refusal must also come before a transaction is started, otherwise one would be opened
    // for a write that can't happen.
    EXPECT_EQ(std::string::npos, XmlConn::log().find("DB_trans_def_start")) << XmlConn::log();
  }
}

TEST(XmlWorkers, SchemaArgumentsAreCheckedBeforeTheBackEnd) {
  const char doc[] = "<xs:schema/>";
  // A missing document is tried in two forms: a valid pointer with length 0 on create, and a null
  // pointer with length 0 on update. Both must give QO_XML_SCHEMA_NO_DOCUMENT.
  struct Case {
    const char* name;
    std::function<int32_t(SVR_HANDLE*)> call;
    int32_t code;
  } cases[] = {
      {"create without document", [&](SVR_HANDLE* h) { return xmlschema_create(h, u"http://x/s.xsd", doc, 0); },
       QO_XML_SCHEMA_NO_DOCUMENT},
      {"create without location", [&](SVR_HANDLE* h) { return xmlschema_create(h, u"", doc, 12); },
       QO_INVALID_PARAM_VALUE},
      {"update without document", [&](SVR_HANDLE* h) { return xmlschema_update(h, u"http://x/s.xsd", nullptr, 0, "", 0, 0); },
       QO_XML_SCHEMA_NO_DOCUMENT},
      {"delete without location", [&](SVR_HANDLE* h) { return xmlschema_delete(h, u"", 0); }, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    XmlConn c;
    EXPECT_EQ(k.code, k.call(c.h));
    // The error code alone wouldn't show who refused the request; an empty search result shows
    // that the worker did so itself.
    EXPECT_EQ(std::string::npos, XmlConn::log().find("DB_xmlschema")) << XmlConn::log();
  }
  // The counterpart to the refusals: with a location and a document the same create must pass the
  // checks. A new connection clears the log of the last case.
  XmlConn c;
  // This code is the fake back-end's answer, so here an error is the expected outcome, and the
  // logged call below confirms where it came from.
  EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, xmlschema_create(c.h, u"http://x/s.xsd", doc, 12));
  EXPECT_NE(std::string::npos, XmlConn::log().find("DB_xmlschema_create")) << "a sound request reaches the back-end";
}

}  // namespace
