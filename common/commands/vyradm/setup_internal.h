// Shared frame of the set-up driver and the administration entry points: one Run per
// call holds the connection, the settings, the messages and the process state to restore.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/progress.h"
#include "vyr/common/setup.h"
#include "vyr/core/wstring.h"

namespace vyr::setup {

// Names that reach SQL or the DBMS from the caller: letters, digits, '_' and '$', not
// starting with a digit, at most 32 characters.
bool valid_identifier(const std::u16string& name);

using vyr::core::narrow;
using vyr::core::widen;
using vyr::core::wstr;

FILE* console_in();
FILE* console_out();

// Saves the working directory and DIZUVEV when a call starts and puts both back when it
// ends; also keeps administration calls of one process from running at once. Progress
// of the back-end's long steps goes to the console meanwhile.
class ProcessStateGuard {
 public:
  ProcessStateGuard();
  ~ProcessStateGuard();
  ProcessStateGuard(const ProcessStateGuard&) = delete;
  ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
  std::string cwd_;
  bool had_home_ = false;
  std::string home_;
  vyr::common::StreamProgress progress_{console_out};
  vyr::common::ScopedProgressSink progress_scope_{&progress_};
};

// Home and service of the installation (0, -95 or -106); fills home_out / service_out.
int db_setup_environment(const VYRWCHAR* home, const VYRWCHAR* service, std::string* home_out,
                         std::string* service_out);

// Which of the back-end's open facts a set-up entry takes (BackendFacts::setup_open_flag).
enum class OpenRule { kDriver, kAdminPlain, kReleaseOrStgeom };

struct Run {
  Run(VYR_ERRLOG* log, VYRWCHAR** message_out) : log(log), message_out(message_out) {}
  ~Run();

  VYR_ERRLOG* log;
  VYRWCHAR** message_out;
  DB_INSTANCE* inst = nullptr;
  int32_t dbms = 0;
  std::u16string schema, database, user, password, hooks_text;
  std::string home, service;
  DB_INSTANCE_HOOKS hooks{};
  DB_SERVER_CONFIG cfg{};
  RELEASE_RECORD release{};  // as stored in the instance
  std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> storage;
  bool force_release_update = true;
  // Configuration tables this run made, the only ones its failure paths drop.
  bool made_server_config = false;
  bool made_dbtune = false;

  // Printing: each line of the formatted text becomes one line at the error target.
  void error(const char* fmt, ...);
  void warn(const char* fmt, ...);
  void progress(const char* fmt, ...);  // console output
  // "Error: <catalogue text> (code).\n" then "Error: <text>\n", with the DBMS texts for -51.
  void report_code(int code, const char* text);
  // The DBMS code and texts of the connection's extended error, when there are any.
  void report_xerr();
  void set_message(const std::u16string& text);
  // A step failure: the long message, the short form "<name> : Error (code)" as message out.
  int step_fail(int result, const std::u16string& name, int code, const char* fmt, ...);

  // What the set-up needs to know of the DBMS (asked instead of its id).
  const vyr::common::BackendFacts& facts() const { return vyr::common::backend_facts(); }
  std::u16string table_label(const char* lower) const;  // "states" -> "vyr_states" ...
  std::u16string config_table(bool dbtune) const;       // qualified, for clean-up
  void drop_config_tables(bool server_config, bool dbtune);

  int alloc_storage();
  void read_storage();
  int connect(OpenRule rule);
  void close();
};

int db_setup_server_config_read(Run& r, bool quiet);
int db_setup_lock(Run& r, bool upgrade);
int db_setup_install(Run& r);
int db_setup_upgrade(Run& r);
int db_setup_st_geometry_install(Run& r);
int db_setup_st_geometry_upgrade(Run& r, bool drop);
int db_setup_st_raster_install(Run& r);
int db_setup_st_raster_upgrade(Run& r, bool drop);
// "ERROR setting up st_geometry type." with the reason (freed here) and the DBMS texts.
void report_stgeom_failure(Run& r, VYRWCHAR* reason);
// Fills a release record of this library (10.3, 103006, low 93001, DBMS revision text).
void library_release(RELEASE_RECORD* rel);
// Oracle privileges named in the messages of a refused install or upgrade.
enum class GrantList { kInstallAdmin, kInstallUser, kUpgradeAdmin, kUpgradeUser, kConvert };
// The GRANT lines of the list that the back-end's facts name (none without lists).
std::u16string grant_lines(GrantList list, const std::u16string& user);
// Reads one answer line; true for Y or y.
bool confirm();

}  // namespace vyr::setup
