// The set-up driver's install against the SQL Server build through the scripted driver:
// every step's statements in order from an empty database (the transcript in
// data/setup_install.script), then a second run over the answers of the installed
// instance (data/setup_rerun.script) that writes nothing. The install's home has no
// dbtune.vyr, so the install writes DBTUNE's built-in keywords with their defaults; the
// rerun reads those rows back and finds nothing to complete.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr_test_paths.h"
#include "procedure_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/common/setup.h"

namespace {

using msstest::Scripted;

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) out.push_back(part);
  if (!text.empty() && text.back() == by) out.push_back("");
  return out;
}

// The stored procedures' transcript of the installer's own tests, for an instance of
// the admin database gisdb and owner vyr.
void expect_procedures(vyr::odbc::ScriptedOdbc& odbc, bool single_database) {
  auto inst = std::make_unique<DB_INSTANCE>();
  vyr::core::wcopy(inst->admin_database, MSS_NAME_LEN, u"gisdb");
  vyr::core::wcopy(inst->admin_schema, MSS_NAME_LEN, u"vyr");
  inst->single_database = single_database ? 1 : 0;
  msstest::script_run(odbc, inst.get(), -1);
}

// One line a step: "E <statement>" expected next; of that statement "R <v>|<v>..." a
// row ("~" is NULL), "C <name>|<sql type>|<size>[|<digits>]" a described column,
// "F <state>|<native>|<message>" its failure at execute, "P ..." at prepare, "N <rows>"
// its row count (0: it touches no row), "O <n>|<value>" an output parameter, "B <v>|<v>..."
// the values one execution binds ("~" is NULL, "<out>" an output marker); "I [single
// database]" every stored procedure's drop, create and grant; "D" the DBTUNE rows given
// (the install's, ordered by keyword) as its rows; "#" starts a comment.
bool load_script(vyr::odbc::ScriptedOdbc& odbc, const std::string& path, std::string* why,
                 std::set<std::string>* touching_no_row = nullptr,
                 const std::vector<std::vector<std::string>>* dbtune_rows = nullptr) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::string line;
  int n = 0;
  std::string last;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    const char kind = line[0];
    const std::string rest = line.size() > 2 ? line.substr(2) : "";
    const std::vector<std::string> f = split(rest, '|');
    switch (kind) {
      case 'E':
        odbc.expect(rest.c_str());
        last = rest;
        break;
      case 'R': {
        std::vector<const char*> values;
        for (const std::string& v : f) values.push_back(v == "~" ? nullptr : v.c_str());
        odbc.row(values);
        break;
      }
      case 'C':
        odbc.column(f.at(0).c_str(), std::atoi(f.at(1).c_str()), std::atol(f.at(2).c_str()),
                    f.size() > 3 ? std::atoi(f[3].c_str()) : 0, true);
        break;
      case 'F': odbc.fail(f.at(0).c_str(), std::atoi(f.at(1).c_str()), f.at(2).c_str()); break;
      case 'P': odbc.fail_prepare(f.at(0).c_str(), std::atoi(f.at(1).c_str()), f.at(2).c_str()); break;
      case 'N':
        odbc.row_count(std::atol(rest.c_str()));
        if (touching_no_row && std::atol(rest.c_str()) == 0) touching_no_row->insert(last);
        break;
      case 'O': odbc.output(std::atoi(f.at(0).c_str()), f.at(1).c_str()); break;
      case 'B': {
        std::vector<std::string> values;
        for (const std::string& v : f) values.push_back(v == "~" ? "<null>" : v);
        odbc.binds(values);
        break;
      }
      case 'I': expect_procedures(odbc, rest == "single database"); break;
      case 'D':
        if (!dbtune_rows) {
          *why = path + ":" + std::to_string(n) + ": no DBTUNE rows to give";
          return false;
        }
        for (const std::vector<std::string>& r : *dbtune_rows) odbc.row({r[0].c_str(), r[1].c_str(), r[2].c_str()});
        break;
      default:
        *why = path + ":" + std::to_string(n) + ": unknown step";
        return false;
    }
  }
  return true;
}

// The DBTUNE rows a run wrote: the executions of the insert call, whose three values are
// a keyword, one of DBTUNE's parameter names and its text.
std::vector<std::vector<std::string>> dbtune_rows_written(const vyr::odbc::ScriptedOdbc& odbc) {
  std::set<std::string> parameters;
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  if (DB_dbtune_get_parameters(nullptr, &names, &count) == 0) {
    for (int32_t i = 0; i < count; ++i) {
      parameters.insert(msstest::N(names[i]));
      std::free(names[i]);
    }
    std::free(names);
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : msstest::bound_values(odbc)) {
    if (line.rfind("1=", 0) != 0) continue;
    const size_t two = line.find(";2="), three = line.find(";3=");
    if (two == std::string::npos || three == std::string::npos || line.back() != ';' ||
        line.find(";4=") != std::string::npos)
      continue;
    std::vector<std::string> r{line.substr(2, two - 2), line.substr(two + 3, three - two - 3),
                               line.substr(three + 3, line.size() - three - 4)};
    if (parameters.count(r[1])) rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  return rows;
}

class MssSetupRoad : public Scripted {
 protected:
  int run_setup() {
    VYRWCHAR* msg = nullptr;
    int rc = DB_wendal_setup(u"host1", u"host1", "sqlserver", u"gisdb", u"", u"vyr", u"secret", nullptr,
                             VYR_SETUP_INSTALL, 0, log_, &msg);
    if (msg) message_ = msstest::N(msg);
    std::free(msg);
    return rc;
  }
  std::string message_;
};

TEST_F(MssSetupRoad, InstallThenARerunThatWritesNothing) {
  std::string why;
  msstest::Session fresh;
  fresh.user = "vyr";
  fresh.admin_schema_found = false;
  expect_session(fresh);
  expect_read_only_check();
  ASSERT_TRUE(load_script(odbc_, vyr_test_path(VYR_ROAD_DATA) + "/setup_install.script", &why)) << why;
  const int installed_rc = run_setup();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".install") << odbc_.statements();
  ASSERT_EQ(installed_rc, 0) << message_ << "\n" << log_text();
  ASSERT_EQ(odbc_.faults(), "") << "the install";
  EXPECT_TRUE(msstest::tsql_grammar_accepts(odbc_.statements(), dir_, &why)) << why;
  // An install writes DBTUNE whole: every built-in keyword, DEFAULTS with its parameters.
  const std::vector<std::vector<std::string>> dbtune = dbtune_rows_written(odbc_);
  std::set<std::string> keywords;
  for (const auto& r : dbtune) keywords.insert(r[0]);
  EXPECT_TRUE(keywords.count("DEFAULTS") && keywords.count("LOGFILE_DEFAULTS") && keywords.count("DATA_DICTIONARY"))
      << dbtune.size() << " rows";
  EXPECT_GT(dbtune.size(), 100u);

  // The rerun finds the release in place: an upgrade that has nothing to do.
  odbc_.reset();
  msstest::Session installed;
  installed.user = "vyr";
  expect_session(installed);
  std::set<std::string> touching_no_row;
  ASSERT_TRUE(load_script(odbc_, vyr_test_path(VYR_ROAD_DATA) + "/setup_rerun.script", &why, &touching_no_row, &dbtune)) << why;
  EXPECT_EQ(run_setup(), 0) << message_ << "\n" << log_text();
  if (const char* dump = std::getenv("VYR_ROAD_DUMP")) std::ofstream(std::string(dump) + ".rerun") << odbc_.statements();
  std::istringstream sent(odbc_.statements());
  for (std::string line; std::getline(sent, line);) {
    std::string head = line.substr(0, line.find(' '));
    for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* change : {"CREATE", "ALTER", "DROP", "GRANT", "REVOKE", "INSERT", "TRUNCATE"})
      EXPECT_NE(head, change) << "the rerun changed something: " << line;
    // A delete or update is there only when it touches no row.
    if (head == "DELETE" || head == "UPDATE") EXPECT_TRUE(touching_no_row.count(line)) << line;
  }
  // Nor does any procedure call write a row: DBTUNE is complete as the install left it.
  EXPECT_TRUE(dbtune_rows_written(odbc_).empty()) << odbc_.params_log();
}

}  // namespace
