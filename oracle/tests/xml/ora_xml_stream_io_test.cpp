// The XML document I/O record of a stream over the scripted client: the storage kind of a
// document table, the fetch slots, where an XML column sits among the stream's columns,
// a fetched row's document as the client gets it (from its slot, or read again by ROWID
// when longer), a row's document ids and the integer columns that are XML columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "stream/ora_stream.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_doc_write.h"
#include "xml/ora_xml_query_sql.h"
#include "xml/ora_xml_stream_io.h"
#include "xml/ora_xml_tag_rows.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::stream_io_test {

using namespace testing;

int32_t docs_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t.size() < 4 || t.substr(t.size() - 4) != u"DOCS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 7;
  out->object_flags = DB_REG_XML;
  vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(out->table_name, QO_LAYER_TABLE_LEN, u"DOCS");
  return 0;
}

// The XML stamp stands still: the cached entries need no revalidation.
int64_t still_stamp(void*) { return 5; }

class OraXmlStreamIoTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    inst.common.hooks.registration_by_name_hook = docs_registered;
    inst.common.hooks.xml_stamp_get = still_stamp;
    stream.common.instance = &inst;
  }
  void TearDown() override {
    db_xml_free_stream_io(io);
    OraXmlTest::TearDown();
  }
  // A record with one XML column of the given flags at stream position 2.
  OraXmlIoColumn& column(int32_t xflags, int32_t kind, int32_t rows = 2) {
    io = new OraXmlStreamIo;
    io->columns.emplace_back();
    OraXmlIoColumn& c = io->columns.back();
    vyr::core::wcopy(c.entry.owner, 32, u"SCOTT");
    vyr::core::wcopy(c.entry.table_name, 160, u"DOCS");
    vyr::core::wcopy(c.entry.column_name, 32, u"BODY");
    c.entry.column_id = 3;
    c.entry.xflags = DB_XML_DOC_TABLE | xflags;
    c.position = 2;
    c.storage_kind = kind;
    EXPECT_EQ(db_xml_size_fetch_slots(io, rows), 0);
    return c;
  }
  void put(OraXmlIoColumn& c, int32_t row, const std::string& bytes, int32_t id, uint16_t rcode = 0) {
    const size_t slot = size_t(db_xml_fetch_slot_size(c.entry));
    std::memcpy(c.fetch_buffer.data() + size_t(row) * slot, bytes.data(), std::min(bytes.size(), slot));
    c.lengths[size_t(row)] = uint16_t(std::min(bytes.size(), slot));
    c.return_codes[size_t(row)] = rcode;
    c.ids[size_t(row)] = id;
    c.rowids[size_t(row)] = u"AAAR3sAAEAAAACXAA" + std::u16string(1, char16_t(u'A' + row));
  }
  static std::string plain(const OraXmlDocValue& v) {
    int32_t length = 0;
    bool uncompressed = false;
    EXPECT_TRUE(vyr::core::xml_doc_header_read(v.data, v.length + vyr::core::kXmlDocHeaderSize, &length, &uncompressed));
    EXPECT_TRUE(uncompressed);
    EXPECT_EQ(length, v.length);
    return std::string(reinterpret_cast<const char*>(v.data) + vyr::core::kXmlDocHeaderSize, size_t(v.length));
  }
  DB_STREAM stream{};
  OraXmlStreamIo* io = nullptr;
};

// BLOB, CLOB and a national CLOB are the three kinds; any other type of XML_DOC, and a
// table without one, is -53; a table that cannot be described is -51.
TEST_F(OraXmlStreamIoTest, StorageKindOfTheDocumentColumn) {
  struct Case {
    const char* what;
    const char* column;
    int type;
    int form;
    int32_t rc, kind;
  } cases[] = {
      {"blob", "XML_DOC", SQLT_BLOB, 1, 0, kXmlKindBlob},
      {"clob", "XML_DOC", SQLT_CLOB, 1, 0, kXmlKindClob},
      {"nclob", "XML_DOC", SQLT_CLOB, SQLCS_NCHAR, 0, kXmlKindNclob},
      {"long raw", "XML_DOC", SQLT_LBI, 0, QO_INVALID_COLUMN_TYPE, kXmlKindUnknown},
      {"no document column", "XML_DOC_VAL", SQLT_CLOB, 1, QO_INVALID_COLUMN_TYPE, kXmlKindUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.discard();
    script.describe_object("SCOTT.VYR_XML_DOC3", OCI_PTYPE_TABLE, 9003);
    script.describe_column("VYR_XML_ID", SQLT_NUM, 22, 38, 0, false);
    script.describe_column(c.column, c.type, 4000);
    script.describe_column_form(c.form);
    int32_t kind = -7;
    EXPECT_EQ(db_xml_get_doc_storage_kind(&inst, u"SCOTT", u"VYR_XML_DOC3", &kind), c.rc);
    EXPECT_EQ(kind, c.kind);
    next();
  }
  script.discard();
  int32_t kind = -7;
  EXPECT_EQ(db_xml_get_doc_storage_kind(&inst, u"SCOTT", u"VYR_XML_DOC4", &kind), QO_DB_IO_ERROR);
  EXPECT_EQ(kind, kXmlKindUnknown);
}

// Rows of wide uncompressed text take twice the slot; every other column 10,240 bytes.
TEST_F(OraXmlStreamIoTest, FetchSlotsBySizeOfTheirColumn) {
  struct Case {
    int32_t xflags, slot;
  } cases[] = {{0, 10240},
               {DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, 10240},
               {DB_XML_UNCOMPRESSED | DB_XML_DOC_TEXT, 10240},
               {DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, 20480},
               {DB_XML_DOC_WIDE, 10240}};
  for (const Case& c : cases) {
    XMLCOLUMN_CACHE_ENTRY e{};
    e.xflags = c.xflags;
    EXPECT_EQ(db_xml_fetch_slot_size(e), c.slot) << c.xflags;
  }
  OraXmlIoColumn& c = column(DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, kXmlKindNclob, 5);
  EXPECT_EQ(c.fetch_buffer.size(), 5u * 20480u);
  EXPECT_EQ(c.ids, std::vector<int32_t>(5, -1));
  EXPECT_EQ(db_xml_size_fetch_slots(io, 0), QO_INVALID_PARAM_VALUE);
}

// The column compared exactly; a qualified name's table and owner (the current user
// when only the table is given) must be the column's too.
TEST_F(OraXmlStreamIoTest, ColumnPositionByItsQualifiedName) {
  struct Case {
    const char16_t* name;
    int32_t found;
  } cases[] = {{u"BODY", 1},         {u"DOCS.BODY", 1},       {u"SCOTT.DOCS.BODY", 1}, {u"docs.BODY", 1},
               {u"body", 0},         {u"ROADS.BODY", 0},      {u"GIS.DOCS.BODY", 0},   {u"NOTES", 0},
               {u"SCOTT.ROADS.BODY", 0}};
  column(0, kXmlKindBlob);
  for (const Case& c : cases) {
    io->columns[0].position = -1;
    EXPECT_EQ(db_xml_set_column_position(&stream, io, c.name, 6), c.found) << vyr::core::narrow(c.name);
    EXPECT_EQ(io->columns[0].position, c.found ? 6 : -1);
  }
  inst.current_user = u"GIS";
  EXPECT_EQ(db_xml_set_column_position(&stream, io, u"DOCS.BODY", 6), 0);
  EXPECT_EQ(script.statements(), "");
}

// A compressed document goes out as stored; an uncompressed one behind a header whose
// plain bit is set; a stream column that is no XML column is -343.
TEST_F(OraXmlStreamIoTest, FetchedDocumentsFromTheirSlots) {
  OraXmlIoColumn& c = column(0, kXmlKindBlob);
  std::string stored(vyr::core::kXmlDocHeaderSize, '\0');
  stored += "compressed";
  // A document filling its slot exactly is not read again.
  const std::string full(10240, 'x');
  put(c, 0, stored, 41);
  put(c, 1, full, 42);
  OraXmlDocValue v;
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 0, &v), 0);
  EXPECT_EQ(v.doc_id, 41);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data), size_t(v.length)), stored);
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 1, &v), 0);
  EXPECT_EQ(v.length, 10240);
  EXPECT_EQ(db_xml_fetch_column_doc(&stream, io, 1, 0, &v), QO_NOT_XML_COLUMN);
  EXPECT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 2, &v), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");

  io->columns[0].entry.xflags |= DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA;
  put(c, 0, "<a>1</a>", 43);
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 0, &v), 0);
  EXPECT_EQ(v.doc_id, 43);
  EXPECT_EQ(plain(v), "<a>1</a>");
}

// Wide text comes back in the encoding its declaration names: a Latin-1 document as
// Latin-1 bytes, one without a declaration as UTF-8; the stored terminator is dropped.
TEST_F(OraXmlStreamIoTest, WideTextGoesBackToItsDeclaredEncoding) {
  OraXmlIoColumn& c = column(DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, kXmlKindNclob);
  auto bytes = [](const std::u16string& s) {
    std::u16string z = s + u'\0';
    return std::string(reinterpret_cast<const char*>(z.data()), z.size() * 2);
  };
  put(c, 0, bytes(u"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00E9</a>"), 5);
  put(c, 1, bytes(u"<a>\u00E9</a>"), 6);
  OraXmlDocValue v;
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 0, &v), 0);
  EXPECT_EQ(plain(v), "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>");
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 1, &v), 0);
  EXPECT_EQ(plain(v), "<a>\xC3\xA9</a>");
}

// A document longer than its slot (return code 1406) is read again by its ROWID in
// pieces of 60,000 bytes, the statement prepared once for the stream; the storage kind
// is described on first need.
TEST_F(OraXmlStreamIoTest, LongDocumentsAreReadAgainByRowid) {
  OraXmlIoColumn& c = column(0, kXmlKindUnknown);
  const std::string big = std::string(vyr::core::kXmlDocHeaderSize, '\1') + std::string(60000 - 8, 'A') +
                          std::string(10001, 'B');
  put(c, 0, big.substr(0, 10240), 8, kXmlTruncated);
  put(c, 1, big.substr(0, 10240), 9, kXmlTruncated);
  script.describe_object("SCOTT.vyr_xml_doc3", OCI_PTYPE_TABLE, 9003);
  script.describe_column("XML_DOC", SQLT_BLOB, 4000);
  const char* kReread = "SELECT SCOTT.vyr_xml_doc3.xml_doc FROM SCOTT.vyr_xml_doc3 WHERE rowid = :row_id";
  // Prepared once: three executions, the third failing.
  script.expect(kReread);
  for (const char* rowid : {"AAAR3sAAEAAAACXAAA", "AAAR3sAAEAAAACXAAB", "AAAR3sAAEAAAACXAAA"})
    script.binds({std::string(":row_id 5/38=") + rowid});
  script.column("XML_DOC", SQLT_LBI, 0);
  script.row({""});
  script.row_bytes(0, big);
  script.pieces({"@1 first 60000", "@1 next 10001", "@1 first 60000", "@1 next 10001"});
  script.fail_execution(3, 1410, "ORA-01410: invalid ROWID");
  OraXmlDocValue v;
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 0, &v), 0);
  EXPECT_EQ(c.storage_kind, kXmlKindBlob);
  EXPECT_EQ(v.doc_id, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data), size_t(v.length)), big);
  ASSERT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 1, &v), 0);
  EXPECT_EQ(v.doc_id, 9);
  EXPECT_EQ(v.length, int32_t(big.size()));
  // A failing re-read is the stream's DBMS error.
  EXPECT_EQ(db_xml_fetch_column_doc(&stream, io, 2, 0, &v), QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 1410);
}

class OraXmlIdsTest : public OraXmlStreamIoTest {
 protected:
  void SetUp() override {
    OraXmlStreamIoTest::SetUp();
    XMLCOLUMN_CACHE_ENTRY* e = nullptr;
    for (const char16_t* name : {u"BODY", u"NOTES"}) {
      ASSERT_EQ(db_xml_cache_store(&inst, u"", u"SCOTT", u"DOCS", name, name[0] == u'B' ? 3 : 4, 0, 7, 1, u"",
                                   DB_XML_DOC_TABLE, &e), 0);
      e->stamp = 5;
    }
  }
};

// One read of the row's document ids, a NULL as -1; a row that is not there is -51 with
// the DBMS error in the stream; a table without XML columns reads nothing.
TEST_F(OraXmlIdsTest, DocumentIdsOfOneRow) {
  const char* kRead = "SELECT NOTES, BODY FROM SCOTT.DOCS WHERE OBJECTID = :row_id";
  auto read = [&](const char* body, const char* notes) {
    script.expect(kRead);
    script.binds({":row_id 3/8=77"});
    script.row({notes, body});
  };
  std::vector<int32_t> ids;
  read("12", nullptr);
  ASSERT_EQ(db_xml_fetch_ids(&stream, u"DOCS", u"OBJECTID", 77, &ids), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{-1, 12}));
  next();

  script.expect(kRead);
  script.binds({":row_id 3/8=77"});
  EXPECT_EQ(db_xml_fetch_ids(&stream, u"DOCS", u"OBJECTID", 77, &ids), QO_DB_IO_ERROR);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(stream.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 1403);
  next();

  EXPECT_EQ(db_xml_fetch_ids(&stream, u"ROADS", u"OBJECTID", 77, &ids), 0);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(script.statements(), "");
}

// Integer columns the cache knows as the table's XML columns become XML; other types and
// other names stay, names compared exactly.
TEST_F(OraXmlIdsTest, IntegerColumnsThatAreXmlColumns) {
  DB_COLUMN_DEF defs[4]{};
  const struct {
    const char16_t* name;
    int32_t type, after;
  } cases[] = {{u"BODY", DB_CT_INTEGER, DB_CT_XML},
               {u"NOTES", DB_CT_STRING, DB_CT_STRING},
               {u"body", DB_CT_INTEGER, DB_CT_INTEGER},
               {u"OBJECTID", DB_CT_INTEGER, DB_CT_INTEGER}};
  for (int i = 0; i < 4; ++i) {
    vyr::core::wcopy(defs[i].name, DB_COLUMN_NAME_LEN, cases[i].name);
    defs[i].type = cases[i].type;
    defs[i].size = 10;
  }
  ASSERT_EQ(db_xml_mark_xml_columns(&inst, u"DOCS", 4, defs), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(defs[i].type, cases[i].after) << vyr::core::narrow(cases[i].name);
  EXPECT_EQ(defs[0].size, 0);
  EXPECT_EQ(defs[3].size, 10);
  EXPECT_EQ(script.statements(), "");
}

// With nothing cached, the table's XML columns come from the registry and the XML
// catalogue: the common query's markers go to Oracle as named ones, bound with the
// table's parts, and its rows as texts (an index id NULL).
TEST_F(OraXmlStreamIoTest, XmlColumnsReadFromTheCatalogueWhenNoneIsCached) {
  script.expect(
      "SELECT r.owner, r.table_name,  x.column_name, x.column_id, x.index_id, x.registration_id,  x.minimum_id, "
      "x.config_keyword,x.xflags FROM VYR.table_registry r, VYR.vyr_xml_columns x WHERE r.registration_id = "
      "x.registration_id AND (( r.table_name = :i1 AND r.owner = :i2))");
  script.binds({join({wide(":i1", "DOCS"), wide(":i2", "SCOTT")})});
  script.row({"SCOTT", "DOCS", "BODY", "3", nullptr, "7", "1", "DEFAULTS", "128"});
  DB_COLUMN_DEF defs[2]{};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"BODY");
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"OBJECTID");
  defs[0].type = defs[1].type = DB_CT_INTEGER;
  ASSERT_EQ(db_xml_mark_xml_columns(&inst, u"DOCS", 2, defs), 0);
  EXPECT_EQ(defs[0].type, DB_CT_XML);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  const XMLCOLUMN_CACHE_ENTRY* cached = db_get_xml_cache_handle(&inst);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->column_id, 3);
  EXPECT_EQ(cached->index.index_id, 0);
  EXPECT_EQ(cached->xflags, 128);
  next();
}

}  // namespace vyr::ora::stream_io_test

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::stream_io_init_test {

using namespace testing;
using stream_io_test::OraXmlIdsTest;

// The stream's type-10 columns that the cache knows for the table, each at its stream
// position; a stream without XML columns gets an empty record; a column with a keyword
// and an index takes the keyword's text-index update method.
TEST_F(OraXmlIdsTest, SetUpForInsertsFindsTheStreamsXmlColumns) {
  DB_COLUMN_DEF defs[3]{};
  const struct {
    const char16_t* name;
    int32_t type;
  } cols[] = {{u"OBJECTID", DB_CT_INTEGER}, {u"NOTES", DB_CT_XML}, {u"TITLE", DB_CT_STRING}};
  for (int i = 0; i < 3; ++i) {
    vyr::core::wcopy(defs[i].name, DB_COLUMN_NAME_LEN, cols[i].name);
    defs[i].type = cols[i].type;
  }
  OraXmlStreamIo* x = nullptr;
  ASSERT_EQ(db_xml_stream_io_init(&stream, u"SCOTT", u"DOCS", 3, defs, &x), 0);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->columns.size(), 1u);
  EXPECT_EQ(std::u16string(x->columns[0].entry.column_name), u"NOTES");
  EXPECT_EQ(x->columns[0].position, 1);
  EXPECT_EQ(x->columns[0].entry.column_id, 4);
  EXPECT_EQ(x->columns[0].text_update_method, kXmlTextUpdateNone);
  EXPECT_EQ(x->owner, u"SCOTT");
  db_xml_free_stream_io(x);

  x = nullptr;
  defs[1].type = DB_CT_INTEGER;
  ASSERT_EQ(db_xml_stream_io_init(&stream, u"SCOTT", u"DOCS", 3, defs, &x), 0);
  EXPECT_TRUE(x->columns.empty());
  db_xml_free_stream_io(x);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace vyr::ora::stream_io_init_test

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::query_init_test {

using namespace testing;
using stream_io_test::OraXmlIdsTest;

// A query's XPath predicate on an XML column of one of its tables becomes the SQL over
// the index tables; a column that is no XML column is -343, a table outside the query
// -344; a query without XML columns gets no record; the selected XML columns are the
// record's.
TEST_F(OraXmlIdsTest, QuerySetUpChecksAndCompilesItsPredicates) {
  for (XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(&inst); e; e = e->next) {
    if (std::u16string(e->column_name) != u"BODY") continue;
    static DB_XMLINDEX_TAG tag{};
    vyr::core::wcopy(tag.tag_name, DB_XMLINDEX_TAG_NAME_LEN, u"/memo/n");
    tag.data_type = DB_XML_TAG_NUMBER;
    tag.tag_id = 40;
    e->index.index_id = 4;
    e->index.tag_count = 1;
    e->index.tags = static_cast<DB_XMLINDEX_TAG*>(std::calloc(1, sizeof(DB_XMLINDEX_TAG)));
    e->index.tags[0] = tag;
  }
  const VYRWCHAR* tables[] = {u"DOCS"};
  const VYRWCHAR* columns[] = {u"OBJECTID", u"NOTES"};
  DB_XPATH_SEARCH search{u"DOCS", u"BODY", u"/memo[n = 5]"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = tables, q.column_count = 2, q.columns = columns;
  q.xpath_count = 1, q.xpath_searches = &search;
  OraXmlStreamIo* x = nullptr;
  ASSERT_EQ(db_xml_query_init(&stream, q, &x), 0);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->xpaths.size(), 1u);
  EXPECT_EQ(vyr::core::narrow(x->xpaths[0].sql).find(" SCOTT.vyr_xml_doc3.VYR_XML_ID IN "), 0u)
      << vyr::core::narrow(x->xpaths[0].sql);
  EXPECT_NE(vyr::core::narrow(x->xpaths[0].sql).find("x.double_tag = 5"), std::string::npos);
  EXPECT_TRUE(x->xpaths[0].logfile_name.empty());
  ASSERT_EQ(x->columns.size(), 1u);
  EXPECT_EQ(std::u16string(x->columns[0].entry.column_name), u"NOTES");
  db_xml_free_stream_io(x, &inst);

  struct Case {
    const char16_t* table;
    const char16_t* column;
    int32_t rc;
  } cases[] = {{u"DOCS", u"OBJECTID", QO_NOT_XML_COLUMN}, {u"ROADS", u"BODY", QO_NOT_XML_COLUMN}};
  for (const Case& c : cases) {
    DB_XPATH_SEARCH bad{c.table, c.column, u"/memo[n = 5]"};
    q.xpath_searches = &bad;
    x = nullptr;
    EXPECT_EQ(db_xml_query_init(&stream, q, &x), c.rc) << vyr::core::narrow(c.column);
    EXPECT_EQ(x, nullptr);
  }
  // The column is an XML column, but of a table the query does not read.
  const VYRWCHAR* others[] = {u"ROADS"};
  q.tables = others;
  q.xpath_searches = &search;
  x = nullptr;
  EXPECT_EQ(db_xml_query_init(&stream, q, &x), QO_XML_TABLE_NOT_IN_QUERY);

  DB_QUERYINFO plain{};
  plain.table_count = 1, plain.tables = tables, plain.column_count = 1, plain.columns = columns;
  x = nullptr;
  ASSERT_EQ(db_xml_query_init(&stream, plain, &x), 0);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace vyr::ora::query_init_test

namespace vyr::ora::stream_io_test {

// A query's document is read by its id, the statement prepared once for the stream;
// the client's value is grown to hold the header and the document; a failing read is
// the stream's DBMS error.
TEST_F(OraXmlStreamIoTest, QueryDocumentsAreReadByTheirIds) {
  column(DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, kXmlKindBlob);
  stream.xml_io = io;
  const char* kRead =
      "SELECT SCOTT.vyr_xml_doc3.xml_doc FROM SCOTT.vyr_xml_doc3 WHERE SCOTT.vyr_xml_doc3.VYR_XML_ID = :xml_id";
  script.expect(kRead);
  for (const char* id : {"41", "42", "43"}) script.binds({std::string(":xml_id 3/4=") + id});
  script.column("XML_DOC", SQLT_LBI, 0);
  script.row({""});
  script.row_bytes(0, "<a>1</a>");
  script.pieces({"@1 first 8", "@1 first 8"});
  script.fail_execution(3, 942, "ORA-00942: table or view does not exist");
  DB_BLOB_VALUE value{};
  ASSERT_EQ(db_xml_stream_query_value(&stream, 2, 41, &value), 0);
  ASSERT_EQ(value.length, vyr::core::kXmlDocHeaderSize + 8);
  EXPECT_GE(value.capacity, value.length);
  OraXmlDocValue doc{41, 8, value.data};
  EXPECT_EQ(plain(doc), "<a>1</a>");
  ASSERT_EQ(db_xml_stream_query_value(&stream, 2, 42, &value), 0);
  EXPECT_EQ(value.length, vyr::core::kXmlDocHeaderSize + 8);
  EXPECT_EQ(db_xml_stream_query_value(&stream, 2, 43, &value), QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 942);
  // A stream column that is no XML column of the record.
  EXPECT_EQ(db_xml_stream_query_value(&stream, 1, 41, &value), QO_NOT_XML_COLUMN);
  std::free(value.data);
  stream.xml_io = nullptr;
}

// The searches' document tables and log files follow the query's tables as entries of
// their own; their conditions are one of the query's; selected columns join nothing,
// their documents being read by id.
TEST_F(OraXmlStreamIoTest, QuerySearchesJoinTheirTablesAndConditions) {
  column(0, kXmlKindBlob);
  OraXmlXpathPredicate p;
  p.entry = io->columns[0].entry;
  p.sql = u" SCOTT.vyr_xml_doc3.VYR_XML_ID IN (SELECT 1 FROM DUAL)";
  io->xpaths.push_back(p);
  OraXmlXpathPredicate logged;
  logged.entry = io->columns[0].entry;
  logged.entry.column_id = 4;
  vyr::core::wcopy(logged.entry.column_name, 32, u"NOTES");
  logged.logfile_data_table = u"SCOTT.VYR_LOGFILE_DATA";
  logged.logfile_data_id = 12;
  io->xpaths.push_back(logged);
  stream.xml_io = io;
  std::u16string from;
  std::vector<std::u16string> conditions{u"X = 1"};
  ASSERT_EQ(db_xml_stream_query_sql(&stream, {u"DOCS"}, {u"D"}, &from, &conditions), 0);
  EXPECT_EQ(vyr::core::narrow(from), ", SCOTT.vyr_xml_doc3, SCOTT.VYR_LOGFILE_DATA XLF_4");
  ASSERT_EQ(conditions.size(), 2u);
  EXPECT_EQ(vyr::core::narrow(conditions[1]),
            "SCOTT.vyr_xml_doc3.VYR_XML_ID = D.BODY AND SCOTT.vyr_xml_doc3.VYR_XML_ID IN (SELECT 1 FROM DUAL) AND "
            "D.NOTES = XLF_4.vyr_row_id AND ( XLF_4.logfile_data_id = 12 )");
  // Without searches the query gains nothing.
  io->xpaths.clear();
  from.clear();
  ASSERT_EQ(db_xml_stream_query_sql(&stream, {u"DOCS"}, {u"DOCS"}, &from, &conditions), 0);
  EXPECT_EQ(from, u"");
  EXPECT_EQ(conditions.size(), 2u);
  EXPECT_EQ(script.statements(), "");
  stream.xml_io = nullptr;
}

}  // namespace vyr::ora::stream_io_test
