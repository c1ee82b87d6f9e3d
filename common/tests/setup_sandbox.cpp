// The set-up tests' view of the fake back-end and their sandbox.
#include "setup_sandbox.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fake_records.h"
#include "vyr/common/setup.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace setupfake {

const std::vector<std::string> kAllObjects = {
    "registry", "csys",       "spatial_ref",  "geocol",     "layers",          "states",
    "versions", "modified",   "lineages",     "rascol",     "metadata",        "locators",
    "xmltags",  "column_registry", "archives", "instances", "layer_stats",     "logfile_pool",
    "functions", "procedures", "server_config", "dbtune",   "release",         "shared_memory",
    "stgeom"};

namespace {
constexpr const char* kRevisionText = "Vyr 10.3 on the fake back-end";
}  // namespace

void reset(int32_t dbms) {
  fake_be_reset();
  fake_be_set_int("dbms_id", dbms);
  fake_be_set("release", "none");
  fake_be_set_int("process_count", 1);
  fake_be_set("current_user", "vyr");
  fake_be_set_int("admin", 1);
  fake_be_set("rev_suffix", "10.3.0");
  fake_be_set("rev_date", "fake");
  fake_be_set("rev_build", "test");
  fake_be_set("revision", kRevisionText);
}

void installed(int32_t release, int32_t dbms) {
  reset(dbms);
  for (const std::string& k : kAllObjects) set_object(k);
  fake_be_set_int("release", release);
  fake_be_set_int("release_low", 93001);
  fake_be_set("release_desc", kRevisionText);
  fake_be_set_int("maxblobsize", 1000000);
  fake_be_set_int("connections", 48);
}

DB_INSTANCE* instance(VYR_ERRLOG* log) {
  static DB_INSTANCE inst;
  inst = DB_INSTANCE{};
  inst.common.log = log;
  return &inst;
}

bool has_object(const std::string& key) { return fake_be_is_set(("object." + key).c_str()) != 0; }
void set_object(const std::string& key, int exists_answer) { fake_be_set_int(("object." + key).c_str(), exists_answer); }
void drop_object(const std::string& key) { fake_be_unset(("object." + key).c_str()); }
int64_t number(const char* name) { return std::strtoll(fake_be_text(name).c_str(), nullptr, 10); }

std::vector<std::string> calls() { return fake_be_call_lines(); }

std::vector<std::string> calls_matching(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& c : calls())
    for (const char* p : prefixes)
      if (c.rfind(p, 0) == 0) {
        out.push_back(c);
        break;
      }
  return out;
}

bool called(const std::string& name) {
  for (const std::string& c : calls())
    if (c.substr(0, c.find(' ')) == name) return true;
  return false;
}

Sandbox::Sandbox() {
  char dir[] = "/tmp/vyrsetupXXXXXX";
  if (mkdtemp(dir)) home_ = dir;
  std::filesystem::create_directories(home_ + "/etc");
  if (const char* tmp = std::getenv("VYRTMP")) {
    had_tmp_ = true;
    previous_tmp_ = tmp;
  }
  setenv("VYRTMP", home_.c_str(), 1);
  whome_ = vyr::core::utf8_to_utf16(home_);
  MUB_errlog_open_path((home_ + "/test.log").c_str(), "a+", &log_);
  in_ = std::tmpfile();
  out_ = std::tmpfile();
  vyradm_set_console(in_, out_);
}

Sandbox::~Sandbox() {
  vyradm_set_console(nullptr, nullptr);
  if (had_tmp_)
    setenv("VYRTMP", previous_tmp_.c_str(), 1);
  else
    unsetenv("VYRTMP");
  MUB_errlog_close(log_);
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

namespace {
std::string read_all(FILE* f) {
  std::string s;
  std::fflush(f);
  long pos = std::ftell(f);
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fseek(f, pos, SEEK_SET);
  return s;
}
}  // namespace

std::string Sandbox::log_text() const {
  std::ifstream f(home_ + "/test.log");
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Sandbox::console_text() const { return read_all(out_); }

void Sandbox::answer(const std::string& line) {
  std::fclose(in_);
  in_ = std::tmpfile();
  std::fputs(line.c_str(), in_);
  std::rewind(in_);
  vyradm_set_console(in_, out_);
}

}  // namespace setupfake
