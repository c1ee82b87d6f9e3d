// Table requests against the fake back-end: the checks each request runs before the
// back-end (names, owner, READONLY, column rules), the calls it makes and the shape of
// its reply. Every case ends with a request that must still be understood, so a refusal
// that left bytes on the channel shows.
#include <cstring>
#include <functional>

#include <vyr/client/catalog.h>
#include <vyr/client/config.h>
#include <vyr/client/table.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

// run() gives this to the server as StartParams::refusal_code, so a READONLY case expects this
// number and cannot be satisfied by one of the QO_ codes the other checks answer.
constexpr int32_t kTableRefusal = -5000;  // the parent's READONLY code in these tests
// Exactly forty characters. The index cases depend on that length: the check for a layer's spatial
// column passes over a name this long, alone or after a shorter one, so a shorter text here would
// test something else.
const std::u16string kLong40 = u"a_column_name_of_forty_characters_long_x";

// Builds a column definition for the requests. The copy stops one short of DB_COLUMN_NAME_LEN and
// the record starts zeroed, so the name is terminated even when it is cut. Characters are widened
// one by one, which suits plain ASCII names only. Just DB_CT_STRING gets a size, 20; the other
// types send 0.
DB_COLUMN_DEF col(const char* name, int32_t type) {
  DB_COLUMN_DEF d{};
  for (size_t i = 0; name[i] && i < DB_COLUMN_NAME_LEN - 1; ++i) d.name[i] = static_cast<VYRWCHAR>(name[i]);
  d.type = type;
  d.size = type == DB_CT_STRING ? 20 : 0;
  d.nullable = 1;
  return d;
}

// A registered column record of `name` and client type `type`.
DB_COLUMN_REGINFO registered(const char* name, int32_t type) {
  // Zeroing first leaves the unset fields at 0 and terminates the name, since the copy below fills
  // at most DB_COLREG_COLUMN_LEN - 1 characters.
  DB_COLUMN_REGINFO r{};
  for (size_t i = 0; name[i] && i < DB_COLREG_COLUMN_LEN - 1; ++i) r.column_name[i] = static_cast<VYRWCHAR>(name[i]);
  r.vyr_type = type;
  r.column_size = 40;
  return r;
}

// A coordinate reference with its own description buffer.
struct Ref {
  // Created in the constructor and freed in the destructor. Whatever is handed this pointer, such
  // as SPATIAL_INDEX_INFO::coordref, only borrows it, so the Ref has to outlive the request.
  KxCoordRef* ref = nullptr;
  char text[1024] = {};
  Ref() {
    KxCoordRefCreate(&ref);
    ref->description = text;
  }
  ~Ref() {
    // The description points into this object, not at memory of the library's own, so it is taken
    // out before the reference is freed.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

// The fake back-end is state shared by all cases: its settings decide what a call answers and its
// log records the calls made. run() resets it, applies a case's settings, starts a server and
// hands the connected client to the body, which compares return codes with the log.
class TableRequests : public ::testing::Test {
 protected:
  // The test framework calls this once before each test, and run() calls it again itself, because
  // one test often holds many runs and each has to start without the settings and log of the one
  // before.
  void SetUp() override {
    // The reset comes first; in the other order it would wipe the defaults set below.
    fake_be_reset();
    // No layer on the tables unless a case says so.
    fake_be_set("DB_layer_get_info_by_table_name", "-20");
    // The 11 comes back in the log where a new registration is used, as in
    // "DB_add_objectid_pkcluster_xmlindex 11 parcels". A case that sets "0" instead gets
    // QO_REGISTRATION_ID_ZERO.
    fake_be_set("object_id_6", "11");  // the next registration id
  }
  // A plain substring search over the log since the last reset or clear, with no regard to order.
  // A short text matches longer names too: "DB_table_drop" is also found in "DB_table_drop_index"
  // and "DB_table_drop_column". That makes an absence check wide, while a presence check needs the
  // arguments spelled out to be exact.
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // The channel is still in step: a plain request after the one under test is answered.
  static void still_in_step(Client& c) {
    // Bytes left over from the earlier reply would be read as the start of this one, so a simple
    // listing that answers 0 shows that the earlier request and its reply were consumed in full.
    // The number of names is not looked at, since it depends on the case's table_list setting.
    std::vector<std::u16string> names;
    EXPECT_EQ(0, vc::table_list(c, 2, &names));
  }
  // One entry for fake_be_set. A name that is a back-end call, such as DB_table_create, carries
  // the code that call answers, for example "-999"; the lower-case names carry state or data, such
  // as readonly or described_columns.
  struct Setting {
    const char* name;
    const char* value;
  };
  // One server per case, with the case's settings.
  void run(std::initializer_list<Setting> settings, const std::function<void(Client&)>& body,
           int32_t release = 0) {
    // The defaults go in before the case's settings, so a case can override them:
    // {"DB_layer_get_info_by_table_name", "0"} replaces the "-20" and gives the table a layer. All
    // of it is in place before the server below starts.
    SetUp();
    for (const Setting& s : settings) fake_be_set(s.name, s.value);
    StartParams p;
    p.refusal_code = kTableRefusal;
    ReadyServer s(5, p);
    Client c = s.cl();
    // A release of 0 means the client announces none. The tests of 32-bit and 64-bit replies pass
    // one, and it has to be set before the body sends its request.
    if (release) {
      EXPECT_EQ(0, c.client_release_set(release));
    }
    // A failing ASSERT_ in the body returns from that lambda only, so the step check and the
    // disconnect below still run and the next case starts from a finished session.
    body(c);
    still_in_step(c);
    // Ends this session before another run resets the fake back-end that both would use.
    s.disconnect_and_join();
  }
};

// Tells a refusal by the server from a failure in the back-end. In the second case a 64-bit column
// stands before a badly named one and the type code is expected, so the first column's fault
// decides the answer. "VYR_USER.parcels" passes for the session's vyr_user, so the owner is
// compared without regard to case.
TEST_F(TableRequests, CreateChecksNamesOwnerAndColumnTypesFirst) {
  struct Case {
    const char* name;
    // The list refers to elements kept alive with the cases array itself. Use it in place: a Case
    // copied out of this function would hold a list whose elements are gone.
    std::initializer_list<Setting> settings;
    std::u16string table;
    std::vector<DB_COLUMN_DEF> columns;
    int32_t rc;
    // Whether DB_table_create was reached, kept apart from rc because the two can differ: the
    // out-of-memory case ends in an error although the call was made.
    bool created;
  } cases[] = {
      {"plain table", {}, u"parcels", {col("objectid", 2), col("label", 5)}, 0, true},
      {"64-bit column with INT64TYPES off", {}, u"parcels", {col("id64", 11), col("bad-name", 5)},
       QO_INVALID_COLUMN_TYPE, false},
      {"64-bit column with INT64TYPES on", {{"int64types", "1"}}, u"parcels", {col("id64", 11)}, 0, true},
      {"column name outside the identifier rule", {}, u"parcels", {col("a", 2), col("b;drop", 5)},
       QO_INVALID_NAME, false},
      {"qualified name whose table part breaks the identifier rule", {}, u"vyr_user.par-cels", {col("a", 2)},
       QO_INVALID_NAME, false},
      {"another owner's schema", {}, u"editor1.parcels", {col("a", 2)}, QO_NO_PERMISSIONS, false},
      {"another owner's schema as administrator", {{"admin", "1"}}, u"editor1.parcels", {col("a", 2)}, 0, true},
      {"own schema in other case", {}, u"VYR_USER.parcels", {col("a", 2)}, 0, true},
      {"out of memory in the back-end", {{"DB_table_create", "-999"}}, u"parcels", {col("a", 2)},
       QO_OUT_OF_MEMORY, true},
      {"READONLY", {{"readonly", "1"}}, u"parcels", {col("a", 2)}, kTableRefusal, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      // The table name goes out as the case spells it, qualified or not, so splitting it into
      // owner and table is left to the server under test.
      EXPECT_EQ(k.rc, vc::table_create(c, k.table, k.columns, u"DEFAULTS"));
      EXPECT_EQ(k.created, called("DB_table_create"));
    });
  }
}

// Three runs cover the success order and two ways the registration can fail after the table
// exists. In both failures the table must be dropped again, since the caller is told that the
// create failed.
TEST_F(TableRequests, CreateRegistersAndUndoesOnFailure) {
  run({}, [&](Client& c) {
    ASSERT_EQ(0, vc::table_create(c, u"parcels", {col("objectid", 2)}, u"DEFAULTS"));
    // One copy of the log serves both searches, so the two positions can be compared as an order
    // of calls.
    std::string log = fake_be_call_log();
    // The text also pins the arguments: the table, the keyword, and the column as name/type, so
    // col("objectid", 2) appears as "objectid/2".
    size_t create = log.find("DB_table_create parcels DEFAULTS 0 objectid/2");
    size_t registry = log.find("DB_registered_column_metadata_create");
    ASSERT_NE(std::string::npos, create);
    // Needed beside the order check below: npos is the largest size_t, so a missing registry call
    // would still compare as later than the create.
    EXPECT_NE(std::string::npos, registry);
    EXPECT_LT(create, registry);
    EXPECT_FALSE(called("DB_table_drop"));
  });
  // The fake's -51 reaches the client as QO_DB_IO_ERROR, a pairing the later cases use as well.
  // The table has been made by then, so the drop must appear in the log.
  run({{"DB_registered_column_metadata_create", "-51"}}, [&](Client& c) {
    EXPECT_EQ(QO_DB_IO_ERROR, vc::table_create(c, u"parcels", {col("objectid", 2)}));
    EXPECT_TRUE(called("DB_table_drop parcels")) << "a table whose registration failed is not left behind";
  });
  // Here no call reports an error: the id handed out is 0, which cannot serve as a registration,
  // so the server itself has to notice it and undo the table.
  run({{"object_id_6", "0"}}, [&](Client& c) {
    EXPECT_EQ(QO_REGISTRATION_ID_ZERO, vc::table_create(c, u"parcels", {col("objectid", 2)}));
    EXPECT_TRUE(called("DB_table_drop parcels"));
  });
}

// The registry's stamp moves after the registration's last write, its column rows: a
// session that read the registration before they were there reads it again, with them.
TEST_F(TableRequests, CreateMovesTheRegistryStampAfterTheColumnRows) {
  run({}, [&](Client& c) {
    ASSERT_EQ(0, vc::table_create(c, u"parcels", {col("objectid", 2)}, u"DEFAULTS"));
    const std::string log = fake_be_call_log();
    const size_t columns = log.find("DB_registered_column_metadata_create");
    ASSERT_NE(std::string::npos, columns) << log;
    // The search starts at the column rows' position, so a touch logged earlier in the create does
    // not satisfy it; only one that follows the rows counts.
    EXPECT_NE(std::string::npos, log.find("table_touch 1", columns)) << log;
  });
}

// A new table with XML columns is readied for the DBMS's XML indexes after its column
// metadata, with the XML columns alone; a failure there takes the registration and the
// table back. A table without XML columns is not touched.
TEST_F(TableRequests, CreateWithXmlColumnsReadiesTheirIndexes) {
  // The XML columns stand between others, at the second and fourth place, so the expected "2 doc
  // plan" shows that they were picked by type and kept in order.
  const std::vector<DB_COLUMN_DEF> columns = {col("objectid", 2), col("doc", DB_CT_XML), col("label", 5),
                                              col("plan", DB_CT_XML)};
  run({}, [&](Client& c) {
    ASSERT_EQ(0, vc::table_create(c, u"parcels", columns, u"XMLKW"));
    std::string log = fake_be_call_log();
    size_t metadata = log.find("DB_registered_column_metadata_create");
    // Registration id 11 from SetUp, the table, the caller's keyword in brackets, then the count
    // of XML columns and their names.
    size_t prepare = log.find("DB_add_objectid_pkcluster_xmlindex 11 parcels [XMLKW] 2 doc plan on -");
    ASSERT_NE(std::string::npos, prepare) << log;
    // The preparation is known to be in the log at this point, so a missing metadata call, being
    // npos, fails this comparison and needs no check of its own.
    EXPECT_LT(metadata, prepare);
    EXPECT_FALSE(called("DB_table_drop"));
  });
  // By now both the table and its registration exist, so two undo steps are expected. The -87 must
  // also survive the undoing and reach the client as the keyword error.
  run({{"DB_add_objectid_pkcluster_xmlindex", "-87"}}, [&](Client& c) {
    EXPECT_EQ(QO_DBTUNE_KEYWORD_NOTFOUND, vc::table_create(c, u"parcels", columns, u"nosuch"));
    EXPECT_TRUE(called("DB_table_drop parcels")) << "a table that could not be readied is not left behind";
    EXPECT_TRUE(called("DB_sp_registry_def_delete")) << "nor its registration";
  });
  run({}, [&](Client& c) {
    ASSERT_EQ(0, vc::table_create(c, u"parcels", {col("objectid", 2)}, u"DEFAULTS"));
    EXPECT_FALSE(called("DB_add_objectid_pkcluster_xmlindex"));
  });
}

TEST_F(TableRequests, DescribeAndListReplies) {
  // The fake describes one column for each name in the comma-separated list, so two entries must
  // arrive as two records, in the same order.
  run({{"described_columns", "objectid,label"}}, [&](Client& c) {
    std::vector<DB_COLUMN_DEF> cols;
    ASSERT_EQ(0, vc::table_describe(c, u"parcels", &cols));
    ASSERT_EQ(2u, cols.size());
    EXPECT_EQ(std::u16string(u"label"), std::u16string(cols[1].name));
  });
  // The back-end is set to fail both describes. The second still answers QO_INVALID_NAME, which
  // shows that a malformed table part is refused before the back-end's -37 could be seen.
  run({{"DB_table_describe", "-37"}}, [&](Client& c) {
    std::vector<DB_COLUMN_DEF> cols;
    EXPECT_EQ(QO_TABLE_NOEXIST, vc::table_describe(c, u"parcels", &cols));
    EXPECT_EQ(QO_INVALID_NAME, vc::table_describe(c, u"gis.x-y", &cols));
  });
  struct Case {
    const char* listing;
    // The names expected in the reply. An empty listing is a successful answer with 0 names, not
    // an error.
    size_t count;
  } lists[] = {{"vyrtest.gis.parcels,vyrtest.gis.roads", 2}, {"", 0}};
  for (const Case& k : lists) {
    run({{"table_list", k.listing}}, [&](Client& c) {
      std::vector<std::u16string> names;
      EXPECT_EQ(0, vc::table_list(c, 2, &names));
      EXPECT_EQ(k.count, names.size());
    });
  }
}

// With no registration_id the table counts as unregistered and is indexed without a lock. With id
// 5 the server takes the table lock first, and a view or a lock held elsewhere stops the request.
// A layer whose spatial column is in the list stops it as well.
TEST_F(TableRequests, IndexCreationChecksAndLocks) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    // Two request codes create an index. The first logs the keyword, "DEFAULTS" when the client
    // sent none; the second takes a column list without a length bound. They share the name and
    // READONLY checks shown here.
    SVR_REQUEST_CODE code;
    // The columns travel as one comma-separated text, so the server has to split it to check each
    // name. "shape," followed by the forty-character name is refused for "shape", although the
    // last name is passed over.
    std::u16string columns, index;
    int32_t rc;
    const char* call;  // expected back-end call, "" none
  } cases[] = {
      {"unregistered table, empty keyword", {}, SVR_REQ_TABLE_CREATE_INDEX, u"a, b", u"parcels_ix", 0,
       "DB_table_create_index parcels parcels_ix a, b 0 DEFAULTS 0"},
      {"unbounded column list", {}, SVR_REQ_TABLE_CREATE_INDEX2, u"a", u"parcels_ix", 0, "DB_table_create_index parcels parcels_ix a 0"},
      {"index on a layer's spatial column", {{"DB_layer_get_info_by_table_name", "0"}}, SVR_REQ_TABLE_CREATE_INDEX, u"shape", u"ix", QO_INDEX_COLUMN_REFUSED,
       ""},
      {"a long name is passed over, the names before it are still checked",
       {{"DB_layer_get_info_by_table_name", "0"}}, SVR_REQ_TABLE_CREATE_INDEX, u"shape," + kLong40, u"ix", QO_INDEX_COLUMN_REFUSED, ""},
      {"a long name alone passes", {{"DB_layer_get_info_by_table_name", "0"}}, SVR_REQ_TABLE_CREATE_INDEX, kLong40, u"ix", 0,
       "DB_table_create_index"},
      {"qualified index name with a bad table part", {}, SVR_REQ_TABLE_CREATE_INDEX, u"a", u"gis.i-x", QO_INVALID_NAME, ""},
      {"column text beyond a name", {}, SVR_REQ_TABLE_CREATE_INDEX2, u"a); drop table parcels; --", u"ix", QO_INVALID_NAME, ""},
      {"registered table under its lock", {{"registration_id", "5"}}, SVR_REQ_TABLE_CREATE_INDEX, u"a", u"ix", 0,
       "table_lock_add 2 5"},
      {"registered view", {{"registration_id", "5"}, {"registration_flags", "128"}}, SVR_REQ_TABLE_CREATE_INDEX, u"a", u"ix",
       QO_EDITS_REFUSED, ""},
      {"table lock held elsewhere", {{"registration_id", "5"}, {"table_lock_add", "-49"}}, SVR_REQ_TABLE_CREATE_INDEX, u"a", u"ix",
       QO_TABLE_LOCKED_BY_OTHER, ""},
      {"READONLY", {{"readonly", "1"}}, SVR_REQ_TABLE_CREATE_INDEX2, u"a", u"ix", kTableRefusal, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      EXPECT_EQ(k.rc, vc::table_create_index(c, k.code, u"parcels", k.columns, 0, k.index));
      // An expected call may be a step other than the index itself: the registered-table case
      // names the lock, "table_lock_add 2 5", and its success is seen from rc.
      if (*k.call) {
        EXPECT_TRUE(called(k.call)) << fake_be_call_log();
      }
      // A refused request must not reach the back-end's create at all, whatever other look-ups it
      // made on the way.
      if (!*k.call) {
        EXPECT_FALSE(called("DB_table_create_index"));
      }
      // Only a successful request that took a lock is held to this. Where the lock was refused
      // there is nothing to release, though the attempt itself may be in the log.
      if (k.rc == 0 && called("table_lock_add 2")) {
        EXPECT_TRUE(called("table_lock_delete 5")) << "the lock goes again";
      }
    });
  }
}

TEST_F(TableRequests, IndexDropAndDescriptions) {
  // A table name of blanks counts as none: the server asks the back-end which table the index
  // belongs to and drops it there. A table given by name goes through the owner check, so
  // editor1's is refused.
  run({{"index_table", "parcels"}}, [&](Client& c) {
    EXPECT_EQ(0, vc::table_drop_index(c, u"   ", u"parcels_ix"));
    EXPECT_TRUE(called("DB_table_get_name_from_index_name parcels_ix"));
    EXPECT_TRUE(called("DB_table_drop_index parcels parcels_ix"));
    EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_drop_index(c, u"editor1.parcels", u"parcels_ix"));
  });
  // Each index is written name:columns:unique, with + between the columns, so "parcels_ix:a+b:0"
  // must come back as two columns, a and b, and the first index as unique.
  run({{"indexes", "parcels_pk:objectid:1,parcels_ix:a+b:0"}}, [&](Client& c) {
    std::vector<vc::IndexInfo> ix;
    ASSERT_EQ(0, vc::table_describe_indexes(c, u"parcels", &ix));
    ASSERT_EQ(2u, ix.size());
    EXPECT_EQ(1, ix[0].unique);
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), ix[1].columns);
  });
  struct Case {
    const char* name;
    std::vector<vc::IndexInfo> indexes;
    int32_t rc;
  } many[] = {
      {"two good indexes", {{u"ix1", 0, {u"a"}}, {u"ix2", 1, {u"b", u"c"}}}, 0},
      {"second index name refused", {{u"ix1", 0, {u"a"}}, {u"ix-2", 0, {u"b"}}}, QO_INVALID_NAME},
  };
  for (const Case& k : many) {
    SCOPED_TRACE(k.name);
    run({}, [&](Client& c) {
      EXPECT_EQ(k.rc, vc::table_create_indexes(c, u"parcels", k.indexes));
      // Both index names stand in one logged call, so the indexes go to the back-end together
      // under the default keyword and not as one request each.
      EXPECT_EQ(k.rc == 0, called("DB_table_create_indexes parcels DEFAULTS ix1 ix2"));
    });
  }
}

// Each change has two routes. On an unregistered table it ends in a DB_table_..._column call with
// the table's name; with registration_id 5 it ends in DB_registered_table_..._column with the id.
// Shape, XML and raster columns have more behind them, and a drop must clear that too.
TEST_F(TableRequests, ColumnChanges) {
  struct Case {
    const char* name;
    // The settings describe the table the server finds. For an XML column the keyword's storage
    // decides: with xml_default_storage "128" the column is refused, with "64" it is added, and
    // with no storage answer from the back-end the request fails as not supported.
    std::initializer_list<Setting> settings;
    // Held as a function because the cases send different requests with different arguments; each
    // returns the client's code for comparison with rc.
    std::function<int32_t(Client&)> request;
    int32_t rc;
    const char* call;  // expected back-end call, "" none of the column calls
    // Left out by nearly all cases and then false, which is itself checked: a layer removal in a
    // case that does not ask for one fails.
    bool layer_first = false;  // the layer is removed before the column
  } cases[] = {
      {"add to an unregistered table", {}, [](Client& c) { return vc::table_add_column(c, u"parcels", col("area", 4)); },
       0, "DB_table_add_column parcels area 4"},
      {"add to a registered table", {{"registration_id", "5"}},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("area", 4)); }, 0,
       "DB_registered_table_add_column 5 area"},
      {"add a 64-bit column with INT64TYPES off", {},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("id64", 11)); }, QO_INVALID_COLUMN_TYPE, ""},
      {"add a badly named column", {},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("a b", 4)); }, QO_INVALID_NAME, ""},
      {"add an XML column where the keyword keeps documents in side tables",
       {{"registration_id", "5"}, {"DB_xml_get_default_storage_type", "0"}, {"xml_default_storage", "128"}},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("doc", DB_CT_XML)); }, QO_INVALID_COLUMN_TYPE,
       ""},
      {"add an XML column of the DBMS's own type",
       {{"registration_id", "5"}, {"DB_xml_get_default_storage_type", "0"}, {"xml_default_storage", "64"}},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("doc", DB_CT_XML)); }, 0,
       "DB_registered_table_add_column 5 doc"},
      {"add an XML column when the keyword's storage cannot be read", {{"registration_id", "5"}},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("doc", DB_CT_XML)); },
       QO_FUNCTION_NOT_SUPPORTED, ""},
      {"alter a registered column", {{"registration_id", "5"}, {"registration_owner", "vyr_user"}},
       [](Client& c) { return vc::registered_column_alter(c, u"parcels", registered("area", DB_CT_STRING)); }, 0,
       "DB_registered_column_metadata_alter parcels area"},
      // SQL Server keeps the owner as its catalogue spells it and compares users by the
      // collation: the session's vyr_user owns VYR_USER's table (the column's name folded
      // as the DBMS folds it).
      {"alter a registered column of an owner the DBMS spells in capitals",
       {{"dbms_id", "5"}, {"registration_id", "5"}, {"registration_owner", "VYR_USER"}},
       [](Client& c) { return vc::registered_column_alter(c, u"parcels", registered("area", DB_CT_STRING)); }, 0,
       "DB_registered_column_metadata_alter parcels AREA"},
      {"alter a column of a registered view", {{"registration_id", "5"}, {"registration_flags", "128"}},
       [](Client& c) { return vc::registered_column_alter(c, u"parcels", registered("area", DB_CT_STRING)); },
       QO_EDITS_REFUSED, ""},
      {"alter an XML column where the keyword keeps documents in side tables",
       {{"registration_id", "5"}, {"DB_xml_get_default_storage_type", "0"}, {"xml_default_storage", "128"}},
       [](Client& c) { return vc::registered_column_alter(c, u"parcels", registered("doc", DB_CT_XML)); },
       QO_INVALID_COLUMN_TYPE, ""},
      {"alter a column of an unregistered table", {},
       [](Client& c) { return vc::registered_column_alter(c, u"parcels", registered("area", DB_CT_STRING)); },
       QO_TABLE_NOREGISTERED, ""},
      {"add to a history table", {{"registration_id", "5"}, {"registration_flags", "1048576"}},
       [](Client& c) { return vc::table_add_column(c, u"parcels", col("area", 4)); }, QO_HISTORY_TABLE_REFUSED, ""},
      {"drop", {}, [](Client& c) { return vc::table_drop_column(c, u"parcels", u"area"); }, 0,
       "DB_table_drop_column parcels area"},
      {"drop from another owner's table", {},
       [](Client& c) { return vc::table_drop_column(c, u"editor1.parcels", u"area"); }, QO_NO_PERMISSIONS, ""},
      {"rename", {}, [](Client& c) { return vc::table_rename_column(c, u"parcels", u"area", u"size"); }, 0,
       "DB_table_rename_column parcels area size"},
      {"rename to a bad name", {},
       [](Client& c) { return vc::table_rename_column(c, u"parcels", u"area", u"size;"); }, QO_INVALID_NAME, ""},
      {"rename a layer's spatial column", {{"DB_layer_get_info_by_table_name", "0"}},
       [](Client& c) { return vc::table_rename_column(c, u"parcels", u"shape", u"geom"); },
       QO_COLUMN_RENAME_FAILED, ""},
      {"rename a column of a registered table", {{"registration_id", "5"}},
       [](Client& c) { return vc::table_rename_column(c, u"parcels", u"area", u"size"); }, 0,
       "DB_registered_table_rename_column 5 area size"},
      {"drop from a registered table", {{"registration_id", "5"}},
       [](Client& c) { return vc::table_drop_column(c, u"parcels", u"area"); }, 0,
       "DB_registered_table_drop_column 5 area"},
      {"drop a layer's shape column: the layer goes first",
       {{"registration_id", "5"}, {"registration_flags", "4"}, {"described_columns", "area,shape:8"},
        {"DB_layer_get_info_by_table_name", "0"}, {"layer_owner", "vyr_user"}},
       [](Client& c) { return vc::table_drop_column(c, u"parcels", u"shape"); }, 0,
       "DB_registered_table_drop_column 5 shape", true},
      {"drop an XML column of the XML catalogue: its side tables go with it",
       {{"registration_id", "5"}, {"registration_owner", "vyr_user"}, {"described_columns", "area,doc:10"},
        {"DB_xmlcolumn_get_info", "0"}, {"xml_column_id", "7"}, {"DB_xmlcolumn_delete", "0"}},
       [](Client& c) { return vc::table_drop_column(c, u"parcels", u"doc"); }, 0, "DB_xmlcolumn_delete"},
      // The back-end describes it from the DBMS's catalogue, with no column id: there are
      // no side tables to drop.
      {"drop a column of the DBMS's XML type the XML catalogue does not hold",
       {{"registration_id", "5"}, {"registration_owner", "vyr_user"}, {"described_columns", "area,doc:10"},
        {"DB_xmlcolumn_get_info", "0"}, {"xml_column_id", "0"}, {"xml_column_xflags", "64"},
        {"DB_xmlcolumn_delete", "-64"}},
       [](Client& c) { return vc::table_drop_column(c, u"parcels", u"doc"); }, 0,
       "DB_registered_table_drop_column 5 doc"},
      {"drop a shape column whose layer is already gone",
       {{"registration_id", "5"}, {"described_columns", "area,shape:8"}, {"DB_layer_get_info_by_table_name", "-20"}},
       [](Client& c) { return vc::table_drop_column(c, u"parcels", u"shape"); }, 0,
       "DB_registered_table_drop_column 5 shape"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      // When no call is expected, the search below uses "_column " with its trailing space, which
      // picks logged calls whose name ends there and is followed by arguments, such as
      // "DB_table_drop_column parcels area".
      EXPECT_EQ(k.rc, k.request(c));
      if (*k.call)
        EXPECT_TRUE(called(k.call)) << fake_be_call_log();
      else
        EXPECT_FALSE(called("_column ")) << fake_be_call_log();
      // A layer's removal ends before its column goes.
      std::string log = fake_be_call_log();
      // Positions of the first layer removal and the first registered column drop, npos where
      // there was none.
      size_t layer = log.find("DB_sp_layers_def_delete"), column = log.find("DB_registered_table_drop_column");
      EXPECT_EQ(k.layer_first, layer != std::string::npos) << log;
      // A missing column drop would be npos and pass as later, but the expected call checked above
      // already requires it to be there.
      if (k.layer_first) {
        EXPECT_LT(layer, column) << log;
      }
    });
  }
}

// A raster column goes through the raster column's delete (the column itself, its side
// tables, its catalogue row and the registration's raster mark) in one transaction of
// the call's own; a failure at any step rolls it all back. Inside the client's
// transaction the steps are left to its end.
TEST_F(TableRequests, DroppingARasterColumnTakesItsSideTablesInOneTransaction) {
  // The steps run in the order column, side tables, catalogue row, commit, and the failing cases
  // stop at each in turn. Whichever step is refused, the rollback has to follow.
  struct Case {
    const char* name;
    const char* fails;  // the step answering -51, or nullptr
    bool client_transaction;
    // commits means that a commit was attempted, not that it worked. The refused commit therefore
    // has both flags set: DB_trans_user_commit is logged, answers -51, and the rollback follows.
    bool commits, rolls_back;
  } cases[] = {
      {"dropped", nullptr, false, true, false},
      {"the column refused", "DB_rastercolumn_set_null", false, false, true},
      {"its side tables refused", "DB_rastercolumn_drop_tables", false, false, true},
      {"its catalogue row refused", "DB_sp_rastercolumn_def_delete", false, false, true},
      {"the commit refused", "DB_trans_user_commit", false, true, true},
      {"inside the client's transaction", nullptr, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Registration, raster column and session share the owner vyr_user, so no ownership check ends
    // the drop early. The raster steps are set to answer 0 so that only the step a case names can
    // fail.
    run({{"registration_id", "5"}, {"registration_owner", "vyr_user"}, {"registration_flags", "64"},
         {"raster_owner", "vyr_user"}, {"described_columns", "area,img:9"}, {"DB_rastercolumn_set_null", "0"}, {"DB_rastercolumn_drop_tables", "0"},
         {"DB_rastercolumn_drop_user_trigger", "0"}},
        [&](Client& c) {
          // Set inside the body, after run() has applied the shared settings, so it replaces that
          // step's "0".
          if (k.fails) fake_be_set(k.fails, "-51");
          if (k.client_transaction) ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
          // The client's own DB_trans_user_start is already in the log here. Without the clear it
          // would be taken for one made by the drop, and the last case would fail.
          fake_be_clear_calls();
          EXPECT_EQ(k.fails ? QO_DB_IO_ERROR : 0, vc::table_drop_column(c, u"parcels", u"img"));
          const std::string log = fake_be_call_log();
          // The request opens a transaction exactly when the client has none. Within the client's
          // own it must neither start, commit nor roll back, as that would end work the client
          // still holds.
          EXPECT_EQ(!k.client_transaction, called("DB_trans_user_start")) << log;
          EXPECT_TRUE(called("DB_rastercolumn_set_null")) << log;
          EXPECT_FALSE(called("DB_registered_table_drop_column")) << "the delete drops the column: " << log;
          EXPECT_EQ(k.commits, called("DB_trans_user_commit")) << log;
          EXPECT_EQ(k.rolls_back, called("DB_trans_user_rollback")) << log;
          still_in_step(c);
        });
  }
}

// A column change on a multiversioned table makes its view again; a back-end that keeps
// the view's name in the registry writes the registration without it and then with it,
// and the connection may read it between the two (here: the registry's stamp moved since
// its last read, so the make's read misses the cache). Right after the change the view is
// still the table's: the connection does not keep the record it read in between.
TEST_F(TableRequests, ColumnChangeKeepsTheViewOfAVersionedTable) {
  // Only the change differs between the cases; making the view, moving the stamp and deleting the
  // view afterwards are the same for all three.
  struct Case {
    const char* name;
    std::function<int32_t(Client&)> request;
  } cases[] = {
      {"add", [](Client& c) { return vc::table_add_column(c, u"vyr_user.parcels", col("note", DB_CT_STRING)); }},
      {"drop", [](Client& c) { return vc::table_drop_column(c, u"vyr_user.parcels", u"area"); }},
      {"rename", [](Client& c) { return vc::table_rename_column(c, u"vyr_user.parcels", u"area", u"size"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run({{"registry_rows", "5/9/vyr_user.parcels"}, {"view_name_in_registry", "1"}}, [&](Client& c) {
      // Creating the view on this same connection matters: the record the connection may hold of
      // the table's registration then already knows the view.
      ASSERT_EQ(0, vc::table_create_imv_view(c, u"vyr_user.parcels", u"parcels_mv"));
      // Takes effect when a view is made, so it is set after the first make and before the column
      // change, whose second make is the one under test.
      fake_be_set("registry_stamp_at_view_make", "2");
      ASSERT_EQ(0, k.request(c));
      // Withdrawn before the delete, so what follows is decided by the record the connection kept
      // and not by another move of the stamp.
      fake_be_unset("registry_stamp_at_view_make");
      fake_be_set("mv_view_of", "vyr_user.parcels");
      // The column change has logged calls of its own; clearing them leaves the checks below to
      // see only what the delete did.
      fake_be_clear_calls();
      // The table request is given the view's name. It can find the view's registration only if
      // the connection still ties parcels_mv to the table; a kept record without the view's name
      // would make this fail.
      EXPECT_EQ(0, vc::table_delete(c, u"parcels_mv", 1)) << fake_be_call_log();
      EXPECT_TRUE(called("DB_registered_table_delete_imv_view")) << fake_be_call_log();
      // The view went; its name left the registration, which stays.
      EXPECT_EQ(QO_VIEW_NOEXIST, vc::table_delete_imv_view(c, u"vyr_user.parcels"));
      // Covers both deletes above: taking the view away must never drop the table below it.
      EXPECT_FALSE(called("DB_table_drop")) << fake_be_call_log();
    });
  }
}

// In table_delete the last argument chooses between dropping the table, 1, and emptying it, 0. The
// rename cases follow everything that holds the table's name, namely registration, layer or raster
// row and trigger, and check that a late failure gives each its old name back.
TEST_F(TableRequests, DeleteAndRename) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    std::function<int32_t(Client&)> request;
    int32_t rc;
    // Texts that must be found in this order, though other calls may stand between them. An entry
    // may be a fragment, as "lots parcels" is for the rename back to the old name. An empty list
    // checks rc and absent alone.
    std::vector<const char*> calls;
    // Proves how something was undone as well as that it was not done. In the raster trigger
    // failure the catalogue row must return through DB_trans_updt_rollback, so
    // "DB_sp_rastercolumn_def_rename 9 parcels" may not appear, whereas a layer's row is renamed
    // back by a call of its own.
    const char* absent;
  } cases[] = {
      {"drop an unregistered table", {}, [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, 0,
       {"DB_table_drop parcels"}, "DB_view_drop"},
      {"drop a view through the table request", {{"DB_table_drop", "-37"}},
       [](Client& c) { return vc::table_delete(c, u"parcels_v", 1); }, 0, {"DB_view_drop parcels_v"}, ""},
      {"empty an unregistered table", {}, [](Client& c) { return vc::table_delete(c, u"parcels", 0); }, 0,
       {"DB_table_truncate parcels", "DB_table_reset_autoincrement parcels"}, "DB_table_drop"},
      // The back-end may empty inside the open unit of work: the request commits it.
      {"an emptied table without an autoincrement column is emptied for good",
       {{"DB_table_reset_autoincrement", "-571"}}, [](Client& c) { return vc::table_delete(c, u"parcels", 0); }, 0,
       {"DB_table_truncate parcels", "DB_table_reset_autoincrement parcels", "DB_trans_updt_commit"},
       "DB_table_drop"},
      {"a table that cannot be emptied commits nothing", {{"DB_table_truncate", "-51"}},
       [](Client& c) { return vc::table_delete(c, u"parcels", 0); }, QO_DB_IO_ERROR, {"DB_table_truncate parcels"},
       "DB_trans_updt_commit"},
      {"a table that carries a layer goes first, then its layer",
       {{"DB_layer_get_info_by_table_name", "0"}, {"layer_owner", "vyr_user"}},
       [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, 0,
       {"DB_table_drop parcels", "DB_layer_drop_tables"}, ""},
      {"a table that carries a layer is emptied, then its layer",
       {{"DB_layer_get_info_by_table_name", "0"}, {"layer_owner", "vyr_user"}},
       [](Client& c) { return vc::table_delete(c, u"parcels", 0); }, 0,
       {"DB_table_truncate parcels", "DB_layer_truncate"}, "DB_table_drop"},
      {"another user's layer is left after the table", {{"DB_layer_get_info_by_table_name", "0"}, {"layer_owner", "gis"}},
       [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, QO_NO_PERMISSIONS, {}, "DB_layer_drop_tables"},
      {"a multiversioned view goes through its table's registration", {{"mv_view_of", "parcels"}},
       [](Client& c) { return vc::table_delete(c, u"parcels_mv", 1); }, QO_TABLE_NOREGISTERED, {}, "DB_table_drop"},
      {"another owner's table", {}, [](Client& c) { return vc::table_delete2(c, u"editor1.parcels"); },
       QO_NO_PERMISSIONS, {}, "DB_table_drop"},
      {"drop a registered table", {{"registration_id", "5"}, {"admin", "1"}},
       [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, 0,
       {"table_lock_add 2 5", "DB_table_drop parcels", "table_lock_delete 5"}, ""},
      {"rename", {}, [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, 0,
       {"DB_table_rename parcels lots"}, ""},
      {"rename a layer table: registration, layer row and its trigger follow",
       {{"registration_id", "5"}, {"registration_flags", "4"}, {"DB_layer_get_info_by_table_name", "0"},
        {"layer_eflags", "16777216"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, 0,
       {"table_lock_add 2 5", "DB_table_rename parcels lots", "DB_sp_registry_def_change_table_name 5 lots",
        "DB_sp_layers_def_change_table_name 1 lots", "DB_layer_drop_user_trigger 1", "DB_layer_create_user_trigger 1",
        "table_lock_delete 5"},
       ""},
      {"rename a layer table whose trigger cannot be made: all take the old name again",
       {{"registration_id", "5"}, {"registration_flags", "4"}, {"DB_layer_get_info_by_table_name", "0"},
        {"layer_eflags", "16777216"}, {"DB_layer_create_user_trigger", "-51"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, QO_DB_IO_ERROR,
       {"DB_sp_layers_def_change_table_name 1 lots", "lots parcels",
        "DB_sp_registry_def_change_table_name 5 parcels", "DB_sp_layers_def_change_table_name 1 parcels"},
       ""},
      {"rename a multiversioned layer table: its trigger is the versioning's",
       {{"registration_id", "5"}, {"registration_flags", "12"}, {"DB_layer_get_info_by_table_name", "0"},
        {"layer_eflags", "16777216"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, 0,
       {"DB_sp_layers_def_change_table_name 1 lots"}, "DB_layer_drop_user_trigger"},
      {"rename a raster table: registration, raster-column row and its trigger follow",
       {{"registration_id", "5"}, {"registration_flags", "64"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, 0,
       {"table_lock_add 2 5", "DB_table_rename parcels lots", "DB_sp_registry_def_change_table_name 5 lots",
        "DB_sp_rastercolumn_def_rename 9 lots", "DB_rastercolumn_drop_user_trigger 9",
        "DB_rastercolumn_create_user_trigger 9", "DB_trans_updt_commit", "table_lock_delete 5"},
       ""},
      {"rename a raster table whose trigger cannot be made: its catalogue row is rolled back, the rest renamed back",
       {{"registration_id", "5"}, {"registration_flags", "64"}, {"DB_rastercolumn_create_user_trigger", "-51"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, QO_DB_IO_ERROR,
       {"DB_sp_rastercolumn_def_rename 9 lots", "DB_rastercolumn_create_user_trigger 9", "DB_trans_updt_rollback",
        "lots parcels", "DB_sp_registry_def_change_table_name 5 parcels"},
       "DB_sp_rastercolumn_def_rename 9 parcels"},
      {"rename a raster table whose catalogue row cannot move: table and registration go back",
       {{"registration_id", "5"}, {"registration_flags", "64"}, {"DB_sp_rastercolumn_def_rename", "-51"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, QO_DB_IO_ERROR,
       {"DB_sp_rastercolumn_def_rename 9 lots", "lots parcels", "DB_sp_registry_def_change_table_name 5 parcels"},
       "DB_rastercolumn_drop_user_trigger"},
      {"rename a raster table kept in the DBMS's raster objects",
       {{"registration_id", "5"}, {"registration_flags", "64"}, {"raster_storage", "2"}},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); }, QO_UNSUPPORTED, {}, "DB_table_rename"},
      {"rename to a bad name", {}, [](Client& c) { return vc::table_rename(c, u"parcels", u"gis.lots;x"); },
       QO_INVALID_NAME, {}, "DB_table_rename"},
      {"rename into another owner's schema", {},
       [](Client& c) { return vc::table_rename(c, u"parcels", u"editor1.lots"); }, QO_NO_PERMISSIONS, {},
       "DB_table_rename"},
      {"READONLY", {{"readonly", "1"}}, [](Client& c) { return vc::table_delete(c, u"parcels", 1); }, kTableRefusal, {},
       "DB_table_drop"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      EXPECT_EQ(k.rc, k.request(c));
      std::string log = fake_be_call_log();
      // Where the next search begins. It moves to the start of each match, so listed texts are
      // proved to come in order, but writing the same text twice would not ask for a second call.
      size_t at = 0;
      for (const char* call : k.calls) {
        size_t found = log.find(call, at);
        EXPECT_NE(std::string::npos, found) << call << " in order in\n" << log;
        // After a missing call the position stays where it was, so the remaining calls are still
        // checked from the last one found and one gap does not hide the rest.
        if (found != std::string::npos) at = found;
      }
      // An empty text stands for no such check; searched for as it is, it would be found in any
      // log.
      if (*k.absent) {
        EXPECT_FALSE(called(k.absent));
      }
    });
  }
}

// Asking about oneself is always allowed. Asking about another user needs the table's ownership or
// the administrator: for editor1 the answer is refused when gis owns the table and given when
// vyr_user does.
TEST_F(TableRequests, OtherUsersPrivilegesAreNotDisclosed) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    std::u16string user;
    int32_t rc;
  } cases[] = {
      {"own privileges", {}, u"vyr_user", 0},
      {"another user's on a table of someone else", {{"table_owner", "gis"}}, u"editor1", QO_NO_PERMISSIONS},
      {"another user's on the asker's own table", {{"table_owner", "vyr_user"}}, u"editor1", 0},
      {"another user's, asked by the administrator", {{"admin", "1"}, {"table_owner", "gis"}}, u"editor1", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      // Starts at a value that neither outcome expects. A refusal must leave 0 and a granted
      // request the fake's 30, so an output that was never written shows in both.
      int32_t mask = -1;
      EXPECT_EQ(k.rc, vc::table_get_user_permissions(c, k.user, u"parcels", &mask));
      // A refusal has to come before the back-end is asked for the privileges, not after the
      // answer is known.
      EXPECT_EQ(k.rc == 0, called("DB_table_get_user_permissions"));
      EXPECT_EQ(k.rc == 0 ? 30 : 0, mask);
    });
  }
}

// A table's owner as the back-end names it; a back-end that offers no owner request
// answers an empty one, and any other failure stays the request's.
TEST_F(TableRequests, OwnerOfATableWhereTheBackEndNamesNone) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    int32_t rc;
    // Looked at only when rc is 0. In the second case the fake does have an owner, gis, yet -1008
    // must turn into success with an empty name.
    std::u16string owner;
  } cases[] = {
      {"named", {{"table_owner", "gis"}}, 0, u"gis"},
      {"no such request", {{"table_owner", "gis"}, {"DB_table_get_owner", "-1008"}}, 0, u""},
      {"no such table", {{"DB_table_get_owner", "-37"}}, QO_TABLE_NOEXIST, u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      // A text no case expects, so that the empty owner has to be written by the request and
      // cannot be a variable left alone.
      std::u16string owner = u"unset";
      EXPECT_EQ(k.rc, vc::table_get_owner(c, u"parcels", &owner));
      if (k.rc == 0) {
        EXPECT_EQ(k.owner, owner);
      }
    });
  }
}

// The three cases sit on both edges: 2147483647 is the largest 32-bit value and still passes to
// release 89311, one more is refused there, and the same value goes through at 89312, where the
// reply is 64 bits wide.
TEST_F(TableRequests, WideValuesFollowTheClientRelease) {
  struct Case {
    int32_t release;
    const char* value;
    int32_t rc;
    int64_t got;
  } cases[] = {
      {89311, "2147483647", 0, 2147483647LL},
      {89311, "2147483648", QO_VALUE_TOO_LARGE_FOR_CLIENT, 0},
      {89312, "2147483648", 0, 2147483648LL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.release);
    run({{"next_aincr_id", k.value}}, [&](Client& c) {
      int64_t v = 0;
      // The flag tells the client how wide a value to read and has to agree with the release run()
      // announced. If the two differed, the client would read too few or too many bytes and the
      // channel would be out of step.
      EXPECT_EQ(k.rc, vc::table_get_next_aincr_id(c, u"parcels", k.release >= 89312, &v));
      EXPECT_EQ(k.got, v);
    }, k.release);
  }
}

TEST_F(TableRequests, ShapeTypeAndExtentReplies) {
  run({}, [&](Client& c) {
    vc::ShapeType st;
    ASSERT_EQ(0, vc::table_get_shape_type(c, u"parcels", u"shape", &st));
    EXPECT_EQ(8, st.values[0]);
    EXPECT_EQ(4326, st.values[1]);
    // No z or m values: both minima empty-high, both maxima empty-low.
    EXPECT_EQ(9.999e35, st.zm[0]);
    // The positions read min z, max z, min m, max m, so an empty range alternates high and low. A
    // minimum above its maximum marks that no values were seen.
    EXPECT_EQ(-9.999e35, st.zm[1]);
    EXPECT_EQ(9.999e35, st.zm[2]);
    EXPECT_EQ(-9.999e35, st.zm[3]);
    // Reuses the record of the request before, so the four range values must be overwritten by
    // this reply.
    ASSERT_EQ(0, vc::table_get_spatial_extent(c, u"parcels", u"shape", &st));
    // Kept as min z 1, min m 2, max z 3, max m 4; sent as min z, max z, min m, max m.
    EXPECT_EQ(1, st.zm[0]);
    // Four different numbers make a wrong order visible: stored as 1, 2, 3, 4 they must arrive as
    // 1, 3, 2, 4.
    EXPECT_EQ(3, st.zm[1]);
    EXPECT_EQ(2, st.zm[2]);
    EXPECT_EQ(4, st.zm[3]);
    EXPECT_EQ(QO_INVALID_NAME, vc::table_get_shape_type(c, u"parcels", u"shape)", &st));
  });
  // Each entry is table:spatial column:type. "owners::0" has no spatial column and arrives as kind
  // 1, parcels with its shape column as kind 2.
  run({{"list_tables", "parcels:shape:8,owners::0"}}, [&](Client& c) {
    std::vector<vc::ListedTable> t;
    ASSERT_EQ(0, vc::table_list_tables(c, DB_LIST_SPATIAL, &t));
    ASSERT_EQ(2u, t.size());
    EXPECT_EQ(2, t[0].kind);
    EXPECT_EQ(std::u16string(u"shape"), t[0].spatial_column);
    EXPECT_EQ(1, t[1].kind);
    // The same parcels now counts as kind 1, so the kind follows the listing asked for and not
    // only what the table holds.
    ASSERT_EQ(0, vc::table_list_tables(c, DB_LIST_NONSPATIAL, &t));
    EXPECT_EQ(1, t[0].kind) << "a non-spatial listing sends no spatial column";
  });
}

// The basic facts come with any flags, even 0, while privileges, key and columns are sent only
// when asked for. 0x2, 0x8 and 0x4 each bring one of them and 0x10 brings all three, so a reply
// with too much or too little also breaks the request that follows.
TEST_F(TableRequests, DbmsMetadataSendsWhatTheFlagsAsk) {
  struct Case {
    int32_t flags;
    const char* pk;
    // Here -1 stands for a part that was not sent. For the key that differs from 0: flags 0x8 on a
    // table without a primary key answer a count of 0, flags 0 leave it at -1 although the table
    // has a key.
    int32_t privileges, key_count;
    size_t columns;
  } cases[] = {
      {0, "parcels_pk:objectid", -1, -1, 0},
      {0x2, "", 30, -1, 0},
      {0x8, "", -1, 0, 0},
      {0x8, "parcels_pk:objectid", -1, 1, 0},
      {0x4, "", -1, -1, 2},
      {0x10, "parcels_pk:objectid", 30, 1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    run({{"md_pk", k.pk}, {"md_database", "vyrtest"}}, [&](Client& c) {
      vc::TableMetadata m;
      ASSERT_EQ(0, vc::table_get_dbms_metadata(c, u"parcels", k.flags, &m));
      EXPECT_EQ(2, m.kind);
      EXPECT_EQ(std::u16string(u"vyrtest"), m.database);
      EXPECT_EQ(std::u16string(u"gis"), m.owner);
      EXPECT_EQ(2, m.column_count);
      EXPECT_EQ(k.privileges, m.privileges);
      EXPECT_EQ(k.key_count, m.key_count);
      EXPECT_EQ(k.columns, m.columns.size());
      // Only a reply with columns has a second one to look at; without this test the index would
      // run past an empty list.
      if (k.columns) {
        EXPECT_EQ(std::u16string(u"none"), m.columns[1].default_text);
      }
    });
  }
}

TEST_F(TableRequests, KeysetTablesAndChangeCounters) {
  // The lists are written name:number, so the second entry must come back with counter 9. The
  // keyset requests run in the order a client uses them: create, take an id, delete that keyset,
  // then remove the table by the name the create returned.
  run({{"kwx_list", "kwx_item:7,kwx_folder:9"}, {"kwx_counter", "42"}, {"keyset_id", "3"}}, [&](Client& c) {
    std::u16string name;
    ASSERT_EQ(0, vc::keysettable_create(c, &name));
    EXPECT_EQ(std::u16string(u"keyset_7"), name);
    int32_t id = 0;
    EXPECT_EQ(0, vc::keysettable_get_keyset_id(c, &id));
    EXPECT_EQ(3, id);
    EXPECT_EQ(0, vc::keysettable_delete_keyset(c, 3));
    EXPECT_EQ(0, vc::keysettable_remove(c, name));
    uint32_t counter = 0;
    EXPECT_EQ(0, vc::kwxtable_get_timestamp(c, u"kwx_item", &counter));
    EXPECT_EQ(42u, counter);
    std::vector<std::pair<std::u16string, uint32_t>> list;
    ASSERT_EQ(0, vc::kwxtable_get_timestamp_list(c, &list));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(9u, list[1].second);
  });
  run({{"DB_keysettable_create", "-83"}, {"DB_kwxtable_get_timestamp_list", "-83"}}, [&](Client& c) {
    // Holds text beforehand, so the check below proves that a failed create empties the name and
    // does not leave the caller with a stale one.
    std::u16string name = u"x";
    EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, vc::keysettable_create(c, &name));
    EXPECT_TRUE(name.empty());
    std::vector<std::pair<std::u16string, uint32_t>> list;
    EXPECT_EQ(QO_FUNCTION_NOT_SUPPORTED, vc::kwxtable_get_timestamp_list(c, &list));
  });
}

// The other tests try READONLY on single requests; this one goes through the remaining writes. All
// share one connection, so each refusal must also consume its whole request, or the next write
// would not be understood.
TEST_F(TableRequests, ReadOnlyChangesNothing) {
  vc::ColumnMetadata m;
  m.record.column_type = DB_CT_INTEGER;
  // copy() writes the four characters and no terminator, so it relies on the rest of the name
  // already being zero.
  std::u16string{u"area"}.copy(m.record.name, 4);
  // Most entries need nothing from outside. The two that send column metadata capture m by
  // reference, which holds because the array is used within this function only.
  std::function<int32_t(Client&)> writes[] = {
      [](Client& c) { return vc::table_delete2(c, u"parcels"); },
      [](Client& c) { return vc::table_drop_index(c, u"parcels", u"ix"); },
      [](Client& c) { return vc::table_create_indexes(c, u"parcels", {{u"ix", 0, {u"a"}}}); },
      [](Client& c) { return vc::table_rebuild_index(c, u"parcels", 0, nullptr); },
      [](Client& c) { return vc::table_drop_column(c, u"parcels", u"a"); },
      [](Client& c) { return vc::table_rename_column(c, u"parcels", u"a", u"b"); },
      [](Client& c) { return vc::table_rename(c, u"parcels", u"lots"); },
      [&](Client& c) { return vc::table_add_column_with_metadata(c, u"parcels", m); },
      [&](Client& c) { return vc::table_alter_column_with_metadata(c, u"parcels", m, m); },
      [](Client& c) { return vc::table_set_autoincrement(c, u"parcels", u"a", 1); },
      [](Client& c) { return vc::table_spatial_index(c, SVR_REQ_TABLE_REBUILD_SPATIAL_INDEX, u"parcels", u"shape"); },
      [](Client& c) { return vc::table_spatial_index(c, SVR_REQ_TABLE_DROP_SPATIAL_INDEX, u"parcels", u"shape"); },
  };
  run({{"readonly", "1"}}, [&](Client& c) {
    for (auto& w : writes) EXPECT_EQ(kTableRefusal, w(c));
    std::string log = fake_be_call_log();
    // Fragments are chosen to cover several calls at once: "DB_table_drop" includes the index and
    // column drops, "_column" the column changes, and "spatial_index" both the rebuild and the
    // drop.
    for (const char* call : {"DB_table_drop", "DB_table_create_indexes", "DB_table_rebuild_index",
                             "DB_table_rename", "_column", "DB_table_set_autoincrement", "spatial_index"})
      EXPECT_EQ(std::string::npos, log.find(call)) << call;
  });
}

TEST_F(TableRequests, RebuildIndexWithoutRecordUsesTheTablesOwnIndexes) {
  run({}, [&](Client& c) {
    // With no record the server supplies its own choice: the 0 sent as flags reaches the back-end
    // as 16, with registration id 0. With a record, below, the caller's 2 and the record's id 9 go
    // through unchanged.
    EXPECT_EQ(0, vc::table_rebuild_index(c, u"parcels", 0, nullptr));
    EXPECT_TRUE(called("DB_table_rebuild_index parcels 16  0"));
    DB_REGINFO r{};
    r.registration_id = 9;
    EXPECT_EQ(0, vc::table_rebuild_index(c, u"parcels", 2, &r));
    EXPECT_TRUE(called("DB_table_rebuild_index parcels 2  9"));
  });
}

TEST_F(TableRequests, DatabasesCoordinateReferencesAndQueries) {
  run({}, [&](Client& c) {
    std::vector<std::u16string> dbs;
    ASSERT_EQ(0, vc::database_list(c, &dbs));
    EXPECT_EQ(2u, dbs.size());
    EXPECT_EQ(0, vc::table_update_dbms_stats(c, u"parcels", u"ALL", u"", 0));
    EXPECT_TRUE(called("DB_table_update_dbms_stats parcels ALL  0"));
    // The statistics option is a name as well and follows the identifier rule, so text after a
    // semicolon is refused.
    EXPECT_EQ(QO_INVALID_NAME, vc::table_update_dbms_stats(c, u"parcels", u"ix; vacuum", u"", 0));

    Ref r;
    KxCoordRef* ref = r.ref;
    // Fills the reference that the following requests send back, so the order matters: the 1000
    // checked below for the srid request is the xyunits received here.
    ASSERT_EQ(0, vc::table_get_coordref(c, u"parcels", u"shape", ref));
    EXPECT_EQ(1000, ref->xyunits);
    int32_t srid = 0;
    ASSERT_EQ(0, vc::srid_get_valid(c, 8, ref, &srid));
    EXPECT_EQ(4326, srid);
    EXPECT_TRUE(called("DB_connection_get_valid_srid 8 1000")) << "the reference arrives rebuilt";

    // Sent along as eleven numbers with the reference; only the table and column names are looked
    // at in the log.
    const double grid[11] = {0, 0, 10, 10, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(0, vc::table_create_spatial_index(c, u"parcels", u"shape", ref, grid));
    EXPECT_TRUE(called("DB_table_create_spatial_index parcels shape"));
    EXPECT_EQ(QO_INVALID_NAME, vc::table_create_spatial_index(c, u"parcels", u"sha pe", ref, grid));

    // A record with its own starting values. The reply overwrites what the back-end set, and
    // values[2] has to keep its -998.
    vc::QueryShape qs;
    ASSERT_EQ(0, vc::query_get_shape_type(c, u"select * from parcels", &qs, ref));
    ASSERT_EQ(1u, qs.columns.size());
    EXPECT_EQ(4326, qs.values[0]);
    EXPECT_EQ(-998, qs.values[2]) << "a value the back-end leaves keeps its start";
  });
  struct Case {
    const char* result;
    int32_t rc;
    // Whether column descriptions follow the return code. Several spatial columns, or none, are
    // answers about the query, so the columns still come; after an I/O failure nothing does.
    bool described;
  } queries[] = {{"-133", QO_MULTIPLE_SPATIAL_COLUMNS, true}, {"-47", QO_NO_SPATIAL_COLUMN, true},
                 {"-51", QO_DB_IO_ERROR, false}};
  for (const Case& k : queries) {
    SCOPED_TRACE(k.result);
    run({{"DB_query_get_shape_type", k.result}}, [&](Client& c) {
      Ref r;
      KxCoordRef* ref = r.ref;
      vc::QueryShape qs;
      EXPECT_EQ(k.rc, vc::query_get_shape_type(c, u"select * from parcels", &qs, ref));
      EXPECT_EQ(k.described, !qs.columns.empty());
    });
  }
  // Registration alone changes the outcome: the same request succeeds above on an unregistered
  // table and is refused here before any index is made.
  run({{"registration_id", "5"}}, [&](Client& c) {
    Ref r;
    KxCoordRef* ref = r.ref;
    KxCoordRefSetOriginsUnits(ref, -400, -400, 1000, 0, 1, 0, 1);
    const double grid[11] = {};
    EXPECT_EQ(QO_REDUCED_BUILD, vc::table_create_spatial_index(c, u"parcels", u"shape", ref, grid))
        << "a registered table's spatial index is its layer's";
    EXPECT_FALSE(called("DB_table_create_spatial_index"));
  });
}

TEST_F(TableRequests, SpatialIndexWithInformation) {
  run({}, [&](Client& c) {
    Ref r;
    KxCoordRefSetOriginsUnits(r.ref, -400, -400, 1000, 0, 1, 0, 1);
    SPATIAL_INDEX_INFO info{};
    // The name is exactly eleven characters and copy() adds no terminator; the zeroed record
    // supplies it.
    std::u16string{u"parcels_six"}.copy(info.index_name, 11);
    info.gsize1 = 250;
    info.coordref = r.ref;
    EXPECT_EQ(0, vc::table_create_spatial_index_with_info(c, u"parcels", u"shape", &info));
    // The 250 and the 1000 are the grid size and the units set above, so both the record and the
    // reference it points to have reached the back-end.
    EXPECT_TRUE(called("DB_table_create_spatial_index_with_info parcels shape parcels_six 250.000000 1000"))
        << fake_be_call_log();
    EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_create_spatial_index_with_info(c, u"editor1.parcels", u"shape", &info));

    Ref back;
    SPATIAL_INDEX_INFO got{};
    // The record only points to a reference, so the caller has to supply one for the reply's to go
    // into.
    got.coordref = back.ref;
    ASSERT_EQ(0, vc::table_describe_spatial_index(c, u"parcels", u"shape", &got));
    EXPECT_EQ(std::u16string(u"a5_ix1"), std::u16string(got.index_name));
    EXPECT_EQ(100, got.gsize1);
    EXPECT_EQ(10, got.maxx);
  });
  // Checks that the refusal holds for this separate request too and comes before the back-end
  // call.
  run({{"readonly", "1"}}, [&](Client& c) {
    Ref r;
    SPATIAL_INDEX_INFO info{};
    info.coordref = r.ref;
    EXPECT_EQ(kTableRefusal, vc::table_create_spatial_index_with_info(c, u"parcels", u"shape", &info));
    EXPECT_FALSE(called("DB_table_create_spatial_index_with_info"));
  });
}

TEST_F(TableRequests, CreateWithMetadata) {
  // Copies at most one character less than the field, so the last place keeps what the new record
  // had there.
  auto meta = [](const char16_t* name, int32_t type) {
    vc::ColumnMetadata m;
    std::u16string(name).copy(m.record.name, DB_METADATA_NAME_LEN - 1);
    m.record.column_type = type;
    return m;
  };
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    std::u16string table;
    std::vector<vc::ColumnMetadata> columns;
    // The key's columns are names of their own and are checked like the others: "i;d" is refused
    // although every column of the table is well named.
    std::vector<std::u16string> keys;
    int32_t rc;
    const char* call;  // "" none
  } cases[] = {
      {"table with a key in another schema, as administrator", {{"admin", "1"}}, u"gis.roads", {meta(u"id", 2), meta(u"geom", 8)}, {u"id"}, 0,
       "DB_dbms_table_create_with_metadata vyr_user gis.roads id geom key roads_pk 1 id units 1000"},
      {"another owner's schema", {}, u"gis.roads", {meta(u"id", 2)}, {}, QO_NO_PERMISSIONS, ""},
      {"bad column name", {}, u"roads", {meta(u"id", 2), meta(u"ge om", 8)}, {}, QO_INVALID_NAME, ""},
      {"bad key column", {}, u"roads", {meta(u"id", 2)}, {u"i;d"}, QO_INVALID_NAME, ""},
      {"READONLY", {{"readonly", "1"}}, u"roads", {meta(u"id", 2)}, {}, kTableRefusal, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      Ref r;
      // Gives the reference a value that can be recognised: the units of 1000 end the expected
      // call as "units 1000".
      KxCoordRefSetOriginsUnits(r.ref, -400, -400, 1000, 0, 1, 0, 1);
      // The constraint name is sent even when the key list is empty, so cases without keys differ
      // from the first one in more than the table's name.
      EXPECT_EQ(k.rc, vc::table_create_with_metadata(c, k.table, k.columns, u"roads_pk", k.keys, r.ref));
      if (*k.call)
        EXPECT_TRUE(called(k.call)) << fake_be_call_log();
      else
        EXPECT_FALSE(called("DB_dbms_table_create_with_metadata"));
    });
  }
}

// The search depends on the DBMS: without dbms_id 1 the request is refused before the back-end is
// asked. Here several spatial columns, -133, count as success, while query_get_shape_type reports
// the same answer as QO_MULTIPLE_SPATIAL_COLUMNS.
TEST_F(TableRequests, QueryShapeSearchWhereTheDbmsOffersIt) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    int32_t rc;
    bool searched;
  } cases[] = {
      {"not offered", {}, QO_OPERATION_NOT_AVAILABLE, false},
      {"offered", {{"dbms_id", "1"}}, 0, true},
      {"several spatial columns count as success", {{"dbms_id", "1"}, {"DB_query_get_shape_type", "-133"}}, 0, true},
      {"a back-end failure", {{"dbms_id", "1"}, {"DB_query_get_shape_type", "-51"}}, QO_DB_IO_ERROR, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(k.settings, [&](Client& c) {
      // No values are put in here, so the 2 and the -1 expected below have to be written by the
      // request itself.
      int32_t out[2];
      EXPECT_EQ(k.rc, vc::query_get_shape_type2(c, u"select * from parcels", 4326, out));
      EXPECT_EQ(k.searched, called("DB_query_get_shape_type"));
      if (k.rc == 0) {
        EXPECT_EQ(2, out[1]) << "an output the back-end leaves keeps its start";
      }
      if (k.rc != 0) {
        EXPECT_EQ(-1, out[0]) << "nothing follows a failure";
      }
    });
  }
}

// Off: the reply of request 14 against the fake back-end never completes since the merge of
// the request families (the client waits for statistics the server does not send).
// Each case under an old client (32-bit row count) and a current one (64-bit): the reply
// holds exactly what the flags ask, so the next request still finds the channel in step.
TEST_F(TableRequests, ColumnStatisticsSendWhatTheFlagsAsk) {
  struct Case {
    const char* name;
    std::initializer_list<Setting> settings;
    // In flags, 1 asks for the minimum, 0x10 for the row count and 0x20 for the distinct values. A
    // limit of 0 leaves the number of distinct values to the server.
    int32_t flags, limit, rc;
    // -1 means that the part was not in the reply. An asked-for list without entries gives 0
    // instead, and the width comes with distinct texts only, never with integers.
    int32_t distinct_count, width;
    size_t values;
  } cases[] = {
      {"flags 0: the code alone", {}, 0, 0, 0, -1, -1, 0},
      {"distinct integers: no width", {{"distinct", "1:4,2:6"}}, 0x20, 0, 0, 2, -1, 2},
      {"distinct texts carry their width", {{"distinct", "a:1"}, {"distinct_kind", "5"}}, 0x21, 0, 0, 1, 20, 1},
      {"more distinct values than the limit", {{"distinct", "1:4,2:6"}, {"DB_table_calculate_stats", "-1003"}},
       0x31, 2, QO_TOO_MANY_DISTINCT, 2, -1, 2},
      {"no distinct values at all", {}, 0x20, 0, 0, 0, -1, 0},
      {"back-end failure: nothing follows", {{"DB_table_calculate_stats", "-37"}}, 0x3f, 0, QO_TABLE_NOEXIST, -1,
       -1, 0},
  };
  for (const Case& k : cases) {
    // 0 announces no release, which makes run() skip the setting and gives the old client; 103006
    // gives the one with the wide row count. The expected numbers are the same for both.
    for (int32_t release : {0, 103006}) {
      SCOPED_TRACE(std::string(k.name) + ", client release " + std::to_string(release));
      run(k.settings, [&](Client& c) {
        vc::TableColumnStats st;
        EXPECT_EQ(k.rc, vc::table_calculate_stats(c, u"area", k.flags, {u"parcels"}, u"area > 0", k.limit, &st));
        EXPECT_EQ(k.distinct_count, st.distinct_count);
        EXPECT_EQ(k.width, st.width);
        EXPECT_EQ(k.values, st.distinct.size());
        // Too many distinct values is a code that still carries statistics: flags 0x31 with limit
        // 2 return QO_TOO_MANY_DISTINCT together with two values, the minimum and the row count.
        // Any other error is sent alone.
        const bool answered = k.rc == 0 || k.rc == QO_TOO_MANY_DISTINCT;
        if (answered && (k.flags & 1)) {
          EXPECT_EQ(1, st.minimum);
        }
        // Compares in every case: 3 rows where they were asked for and answered, otherwise the
        // starting -1, as after the failure with flags 0x3f.
        EXPECT_EQ(answered && (k.flags & 0x10) ? 3 : -1, st.rows);
        if (answered) {
          EXPECT_TRUE(called("DB_trans_def_commit"));
        }
      }, release);
    }
  }
  // The configured limit (512) caps a request without one or above it.
  run({}, [&](Client& c) {
    // In the log, 32 is the flags value 0x20 and the next number is the limit in force: 512 when
    // the client sends 0, and 10 when it sends 10.
    vc::TableColumnStats st;
    EXPECT_EQ(0, vc::table_calculate_stats(c, u"area", 0x20, {u"parcels"}, u"", 0, &st));
    EXPECT_TRUE(called("DB_table_calculate_stats area 32 512 parcels"));
    EXPECT_EQ(0, vc::table_calculate_stats(c, u"area", 0x20, {u"parcels"}, u"", 10, &st));
    EXPECT_TRUE(called("DB_table_calculate_stats area 32 10 parcels"));
    EXPECT_EQ(QO_INVALID_NAME, vc::table_calculate_stats(c, u"area", 0x20, {u"gis.par-cels"}, u"", 0, &st));
  });
}

}  // namespace
