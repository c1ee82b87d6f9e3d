// Plug-in streams end to end: a plug-in library installed in the server's home makes a
// query's rows, takes the rows of a query on its way to the client, and takes inserted
// rows, one at a time and in buffers. The plug-in asks its in-process connection for
// the database user, so every row it makes shows that the server's thread answered it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/query.h>

#include "server_e2e_fixture.h"

namespace {

namespace fs = std::filesystem;
using vyr::client::EditValue;
using vyr::client::SsaInput;

class VYR_ON_BED(Plugin) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Plugin)() { need({"DB_stream_init"}); }

  void SetUp() override {
    // The reduced server build loads no plug-in: its request table test covers that.
    DB_SERVER_FACTS facts{};
    if (DB_dbms_get_server_facts(&facts) == 0 && facts.reduced_build)
      GTEST_SKIP() << "the reduced server build refuses plug-in requests (-210)";
    VYR_ON_BED(Server)::SetUp();
  }

  // The test's plug-ins in the server's home, in the folders a plug-in may come from.
  static void install(const ThreadServer& s) {
    const std::string built = vyr_test_path(VYR_TEST_PLUGIN_DIR);
    fs::create_directories(s.home + "/bin");
    fs::create_directories(s.home + "/ssa");
    fs::copy_file(built + "/rowmaker.so", s.home + "/bin/rowmaker.so");
    fs::copy_file(built + "/rowmaker_incomplete.so", s.home + "/ssa/rowmaker_incomplete.so");
  }

  static std::vector<SsaInput> maker_inputs(int32_t count, const std::u16string& prefix, const std::string& file) {
    return {{DB_CT_INTEGER, EditValue::of(count)},
            {DB_CT_STRING, EditValue::of_text(prefix)},
            {DB_CT_STRING, EditValue::of_text(std::u16string(file.begin(), file.end()))}};
  }

  // "id:label" of every row the stream's buffers bring, in order.
  static std::string rows_of(Client& c, int32_t stream, const std::vector<DB_COLUMN_DEF>& defs) {
    std::string out;
    BufferedRows r(c, defs);
    for (int guard = 0; guard < 100; ++guard) {
      vyr::client::FetchedBuffer f;
      EXPECT_EQ(0, r.fetch(c, stream, &f));
      EXPECT_EQ(0, f.error);
      while (r.next_row()) {
        const std::u16string label(static_cast<const VYRWCHAR*>(r.values[1]));
        out += (out.empty() ? "" : ",") + std::to_string(*static_cast<int32_t*>(r.values[0])) + ":" +
               std::string(label.begin(), label.end());
      }
      if (f.last || f.error) break;
    }
    return out;
  }

  // A server as editor1 with the plug-ins installed, its client and a new stream.
  int32_t open_stream(ThreadServer& s) {
    start_as(s, "editor1");
    install(s);
    Client c(s.client());
    int32_t created[5] = {};
    EXPECT_EQ(0, c.stream_create(created));
    return created[0];
  }

  static std::string stream_text(Client& c, int32_t stream) {
    vyr::client::XErr e;
    c.stream_ext_error_get(stream, &e);
    return std::string(e.text.begin(), e.text.end());
  }
};

TEST_F(VYR_ON_BED(Plugin), AQueryPlugInMakesTheRowsAndAsksItsOwnConnection) {
  ThreadServer s;
  const int32_t stream = open_stream(s);
  Client c(s.client());
  std::vector<DB_COLUMN_DEF> defs;
  // Named as on another system: the extension is the platform's.
  ASSERT_EQ(0, vyr::client::stream_ssa_execute(c, stream, 1, maker_inputs(3, u"row", ""), u"rowmaker.DLL", &defs))
      << stream_error(c, stream);
  ASSERT_EQ(2u, defs.size());
  EXPECT_EQ(DB_CT_INTEGER, defs[0].type);
  EXPECT_EQ(DB_CT_STRING, defs[1].type);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_EXECUTE_WITH_SSA, {stream})) << stream_error(c, stream);
  const std::string e1 = user_named("editor1");
  EXPECT_EQ("1:row:" + e1 + ",2:row:" + e1 + ",3:row:" + e1, rows_of(c, stream, defs));

  // The same library again on the stream: loaded once, started anew.
  ASSERT_EQ(0, vyr::client::stream_ssa_execute(c, stream, 1, maker_inputs(1, u"again", ""), u"rowmaker", &defs));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_EXECUTE_WITH_SSA, {stream})) << stream_error(c, stream);
  EXPECT_EQ("1:again:" + e1, rows_of(c, stream, defs));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

VYR_CASE_NEEDS(Plugin, AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient, "DB_stream_prepare_sql",
               "DB_stream_describe_sql", "DB_stream_execute_query", "DB_stream_fetch_row");
TEST_F(VYR_ON_BED(Plugin), AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.towns (id integer, name varchar(64));"
                           "INSERT INTO editor1.towns VALUES (1, 'Avon'), (2, 'Brill'), (3, NULL)"));
  ThreadServer s;
  const int32_t stream = open_stream(s);
  Client c(s.client());
  vyr::client::ColumnInfo info;
  ASSERT_EQ(0, vyr::client::stream_prepare_sql(c, stream, u"SELECT id, name FROM editor1.towns ORDER BY id", {},
                                               &info))
      << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_ssa_prepare(c, stream, u"rowmaker", u"double")) << stream_error(c, stream);
  MUB_ROW none{};
  ASSERT_EQ(0, vyr::client::stream_execute(c, stream, &none)) << stream_error(c, stream);
  EXPECT_EQ("1:Avon,1001:Avon,2:Brill,1002:Brill,3:,1003:,-1:rows 3", rows_of(c, stream, info.defs));

  // A text the plug-in refuses: its own words reach the client.
  EXPECT_EQ(QO_PLUGIN_FAILED, vyr::client::stream_ssa_prepare(c, stream, u"rowmaker", u"triple"));
  EXPECT_EQ("unknown text: triple", stream_text(c, stream));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A buffered stream's rows are flushed when it is freed.
VYR_CASE_NEEDS(Plugin, AnInsertPlugInTakesEachRowAloneAndInBuffers, "DB_stream_flush_buffered_inserts");
TEST_F(VYR_ON_BED(Plugin), AnInsertPlugInTakesEachRowAloneAndInBuffers) {
  ThreadServer s;
  const int32_t stream = open_stream(s);
  const std::string file = s.home + "/taken.txt";
  Client c(s.client());
  std::vector<DB_COLUMN_DEF> defs;
  ASSERT_EQ(0, vyr::client::stream_ssa_execute(c, stream, 2, maker_inputs(0, u"", file), u"rowmaker", &defs))
      << stream_error(c, stream);
  ASSERT_EQ(2u, defs.size());
  ASSERT_EQ(0, vyr::client::stream_ssa_insert_row(c, stream, defs, {EditValue::of(7), EditValue::of_text(u"seven")}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vyr::client::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vyr::client::stream_ssa_insert_buffer(
                   c, stream, defs,
                   {{EditValue::of(8), EditValue::of_text(u"eight")}, {EditValue::of(9), EditValue::null_value()}}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_FREE, {stream}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
  EXPECT_EQ("init 0 " + user_named("editor1") + "\nrow 7 seven\nrow 8 eight\nrow 9 <null>\nclose 1\n", read_file(file));
}

TEST_F(VYR_ON_BED(Plugin), LibrariesOutsideTheInstallationOrIncompleteAreRefused) {
  ThreadServer s;
  const int32_t stream = open_stream(s);
  // A library of the right name outside the installation's folders, and a link to it
  // from inside them.
  const std::string outside = s.home + "/elsewhere";
  fs::create_directories(outside);
  fs::copy_file(s.home + "/bin/rowmaker.so", outside + "/loose.so");
  fs::create_symlink(outside + "/loose.so", s.home + "/bin/linked.so");
  Client c(s.client());
  const std::string abs = s.home + "/bin/rowmaker.so";
  struct Case {
    std::u16string library;
    int32_t code;
  };
  const Case cases[] = {
      {u"../bin/rowmaker", QO_PLUGIN_MISSING},
      {std::u16string(abs.begin(), abs.end()), QO_PLUGIN_MISSING},
      {u"bin/rowmaker", QO_PLUGIN_MISSING},
      {u"", QO_PLUGIN_MISSING},
      {u"elsewhere", QO_PLUGIN_MISSING},
      {u"loose", QO_PLUGIN_MISSING},
      {u"linked", QO_PLUGIN_MISSING},
      {u"rowmaker_incomplete", QO_PLUGIN_MISSING},  // no SSA_get_last_error
  };
  std::vector<DB_COLUMN_DEF> defs;
  for (const Case& k : cases) {
    EXPECT_EQ(k.code, vyr::client::stream_ssa_execute(c, stream, 1, maker_inputs(1, u"x", ""), k.library, &defs))
        << std::string(k.library.begin(), k.library.end());
    // Refused: the stream has no plug-in to run.
    EXPECT_EQ(QO_NOT_SET_UP, c.call(SVR_REQ_STREAM_EXECUTE_WITH_SSA, {stream}));
  }
  // The plug-in's own refusal comes back with its text; a kind that is neither query
  // nor insert is refused before any library loads.
  EXPECT_EQ(QO_PLUGIN_FAILED, vyr::client::stream_ssa_execute(c, stream, 1, maker_inputs(-1, u"x", ""), u"rowmaker",
                                                                &defs));
  EXPECT_EQ("a negative row count", stream_text(c, stream));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE,
            vyr::client::stream_ssa_execute(c, stream, 3, maker_inputs(1, u"x", ""), u"rowmaker", &defs));
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_STREAM_EXECUTE_WITH_SSA, {stream + 100}));
  // The session goes on.
  ASSERT_EQ(0, vyr::client::stream_ssa_execute(c, stream, 1, maker_inputs(2, u"ok", ""), u"rowmaker", &defs));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_EXECUTE_WITH_SSA, {stream}));
  EXPECT_EQ("1:ok:" + user_named("editor1") + ",2:ok:" + user_named("editor1"), rows_of(c, stream, defs));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
