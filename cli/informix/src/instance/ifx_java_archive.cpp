// The Java archive's way from the client to the DBMS: found and checked on the client,
// copied under a name of this run into a folder of the DBMS host, read back and compared
// there, and only then registered, so that no file anyone else could have put in its
// place runs inside the DBMS. Every path is a bound value.
#include "instance/ifx_java_archive.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_texts.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/java_archive.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

constexpr int kJavaArchiveRelease = 103;
constexpr const char* kArchiveId = "VYR_JAR";
constexpr const char* kClientFolder = "brisko/server/";
// The longest file name the DBMS answers for its copy.
constexpr size_t kServerPathLen = 512;

std::atomic<uint64_t> runs{0};

// The folder of the DBMS host the copy goes to: VYRJARDIR, else the host's temporary
// folder. -66 for a folder given with a ".." part.
int server_folder(DB_INSTANCE* inst, std::string* folder) {
  const char* given = std::getenv("VYRJARDIR");
  if (given && given[0]) {
    const std::string f(given);
    if (f == ".." || f.find("/../") != std::string::npos || f.rfind("../", 0) == 0 ||
        (f.size() >= 3 && f.compare(f.size() - 3, 3, "/..") == 0))
      return QO_INVALID_PARAM_VALUE;
    *folder = f.back() == '/' ? f : f + "/";
    return 0;
  }
  // The configured dump folder tells the host's platform: a "/" in it is a Unix host.
  int32_t unix_host = 0;
  const int rc = db_fetch_int(inst,
                              u" SELECT CASE         WHEN INSTR(cf_effective, '/') > 0         THEN 1 /* Unix */ "
                              u"        ELSE 0 /* Windows */         END  FROM sysmaster:informix.sysconfig  WHERE "
                              u"cf_name = 'DUMPDIR' ",
                              &unix_host);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING: Attempt to determine OS platform failed with error code (%d).\n", rc);
    return rc;
  }
  *folder = unix_host ? "/tmp/" : "$TEMP/";
  return 0;
}

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The copy on the DBMS host as the DBMS reads it, compared with the client's bytes.
int copy_matches(DB_INSTANCE* inst, const std::string& server, const std::string& expected) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_STRING, int32_t(server.size() + 1)}};
  int rc = st.prepareWithParams(inst, nullptr, u"SELECT FileToBLOB(?,'server') FROM sysmaster:informix.sysdual", params);
  if (rc == 0) rc = st.setString(1, 0, server.c_str());
  if (rc == 0) rc = st.executeQuery();
  std::string copy;
  int ind = 0;
  for (int32_t got = 1; rc == 0 && got > 0;) {
    unsigned char buffer[65536];
    rc = st.getBlobSegment(1, int32_t(sizeof buffer), &ind, &got, buffer);
    if (rc == 0 && ind != 0) break;
    copy.append(reinterpret_cast<const char*>(buffer), size_t(got));
  }
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, st.lastError());
    return rc;
  }
  return ind == 0 && copy.size() == expected.size() && copy == expected ? 0 : QO_FAILURE;
}

}  // namespace

// The connection's id tells the runs of one database apart, the process and its count of
// runs the runs of one connection.
std::string db_java_archive_copy_name(const DB_INSTANCE* inst, uint64_t run) {
  return "vyr" + std::to_string(kJavaArchiveRelease) + "inf_" + std::to_string(inst->vyr_id) + "_" +
         std::to_string(getpid()) + "_" + std::to_string(run) + ".jar";
}

uint64_t db_java_archive_runs() { return runs.load(); }

std::string db_java_archive_file() { return "vyr" + std::to_string(kJavaArchiveRelease) + "inf.jar"; }

const std::vector<const char*>& db_java_routine_names() {
  static const std::vector<const char*> names = {"retrieve_GUID", "current_UTC_time"};
  return names;
}

int db_java_archive_client_path(DB_INSTANCE* inst, std::string* path) {
  if (const char* wine = std::getenv("WINEPREFIX")) {
    const std::string prefix(wine);
    const size_t at = prefix.find(kClientFolder);
    if (at == std::string::npos) return QO_FAILURE;
    *path = prefix.substr(0, at + std::char_traits<char>::length(kClientFolder)) + "lib/" + db_java_archive_file();
    return 0;
  }
  const char* home = std::getenv("DIZUVEV");
  if (!home || !home[0]) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING: Attempt to get value of environment variable %s failed.\n", "DIZUVEV");
    return QO_NO_HOME;
  }
  std::string base(home);
  if (base.back() != '/') base += '/';
  *path = base + "lib/" + db_java_archive_file();
  return 0;
}

int S_transfer_jar_to_server(DB_INSTANCE* inst, const std::string& jar, const std::string& client,
                             std::string* server) {
  DB_instance_clear_xerr(inst);
  std::string bytes;
  if (!read_file(client, &bytes)) return QO_FAILURE;
  std::string folder;
  if (int rc = server_folder(inst, &folder)) return rc;
  const std::string requested = folder + db_java_archive_copy_name(inst, ++runs);
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_STRING, int32_t(client.size() + 1)},
                                             {DB_CT_STRING, int32_t(requested.size() + 1)}};
  int rc = st.prepareWithParams(
      inst, nullptr, u"SELECT LOToFile(FileToBLOB(?,'client'),?,'server') FROM sysmaster:informix.sysdual", params);
  if (rc == 0) rc = st.setString(1, 0, client.c_str());
  if (rc == 0) rc = st.setString(2, 0, requested.c_str());
  const bool prepared = rc == 0;
  if (rc == 0) rc = st.executeQuery();
  char written[kServerPathLen + 1] = {};
  int ind = 0;
  if (rc == 0) rc = st.getString(1, &ind, written, sizeof written);
  if (rc == 0 && (ind != 0 || !written[0])) rc = QO_NO_MORE_ROWS;
  if (rc != 0) {
    if (prepared)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "WARNING: Attempt to transfer JAR file %s to DBMS file system failed with error code (%d).\n",
                       jar.c_str(), rc);
    db_cli_set_instance_xerr(inst, st.lastError());
    return rc;
  }
  st.close();
  // What the DBMS host holds now is what the DBMS will load: it must be the client's file.
  if ((rc = copy_matches(inst, written, bytes)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "WARNING: The copy of JAR file %s on the DBMS host differs from the client's (%d).\n", jar.c_str(),
                     rc);
    return rc;
  }
  *server = written;
  return 0;
}

int S_install_jar(DB_INSTANCE* inst) {
  const std::string jar = db_java_archive_file();
  std::string candidate, client;
  if (int rc = db_java_archive_client_path(inst, &candidate)) return rc;
  // The DBMS runs the classes with its own rights: a file others could replace is never
  // sent.
  if (!vyr::cli::db_java_archive_at(candidate, &client)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: Could not access JAR file %s.\n", jar.c_str());
    return QO_NO_HOME;
  }
  if (vyr::cli::db_java_archive_others_may_write(client)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: JAR file %s is in a folder others may write.\n",
                     client.c_str());
    return QO_FAILURE;
  }
  std::string server;
  if (int rc = S_transfer_jar_to_server(inst, jar, client, &server)) return rc;
  const vyr::cli::JavaArchivePolicy policy{jar.c_str(), kArchiveId, u"{ CALL sqlj.replace_jar(?,?) }",
                                           u"{ CALL sqlj.install_jar(?,?, 0) }", nullptr};
  return vyr::cli::db_java_archive_register(inst, policy, "file:" + server);
}

int S_create_java_functions(DB_INSTANCE* inst, std::vector<std::u16string>* created) {
  if (S_install_jar(inst) != 0) return QO_SUCCESS_WITH_INFO;
  std::vector<std::u16string> made;
  for (const char* name : db_java_routine_names()) {
    const std::u16string qualified = db_make_vyr_object_name(inst, vyr::core::widen(name), true);
    db_execute_ddlsql(inst, u"DROP FUNCTION " + qualified, false, kKeepOpen);
    const auto found = db_routine_texts().find(name);
    int rc = QO_INVALID_PARAM_VALUE;
    if (found != db_routine_texts().end()) {
      std::u16string text = vyr::core::widen(found->second);
      vyr::common::sql_resource_fill(&text, u"routine", qualified);
      rc = db_execute_ddlsql(inst, text, false, kCommitDdl);
    }
    if (rc == 0) rc = grant_execute(inst, qualified);
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      for (const std::u16string& m : made) db_execute_ddlsql(inst, u"DROP FUNCTION " + m, kRecord, kCommit);
      inst->common.xerr = kept;
      return rc;
    }
    made.push_back(qualified);
  }
  created->insert(created->end(), made.begin(), made.end());
  return 0;
}

}  // namespace vyr::informix
