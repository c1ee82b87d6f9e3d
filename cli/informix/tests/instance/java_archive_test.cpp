// The Java archive: where the client finds it, the copy on the DBMS host (its folder, a
// name of this run, the copy read back and compared before anything registers it), the
// registration (replace, else install) and the two Java routines.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_routine_texts.h"
#include "instance/ifx_java_archive.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_java_archive_client_path;

// The host's platform is read from its DUMPDIR setting: a value holding a slash answers 1 and any
// other 0, which expect_copy turns into /tmp/ or $TEMP/.
constexpr const char* kPlatform =
    " SELECT CASE         WHEN INSTR(cf_effective, '/') > 0         THEN 1 /* Unix */         ELSE 0 /* Windows */  "
    "       END  FROM sysmaster:informix.sysconfig  WHERE cf_name = 'DUMPDIR' ";
constexpr const char* kCopy = "SELECT LOToFile(FileToBLOB(?,'client'),?,'server') FROM sysmaster:informix.sysdual";
constexpr const char* kReadBack = "SELECT FileToBLOB(?,'server') FROM sysmaster:informix.sysdual";
constexpr const char* kReplace = "{ CALL sqlj.replace_jar(?,?) }";
constexpr const char* kInstall = "{ CALL sqlj.install_jar(?,?, 0) }";
const std::string kJarBytes = std::string("PK\x03\x04", 4) + "classes of the archive";

// Each test scripts the statements it expects, in order, on odbc_ and then calls the archive code.
// The client's file is a real one below the test's own folder, so path and permission checks run
// against the file system, while the DBMS host exists just as scripted answers.
class InformixJavaArchive : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // Both variables would change the outcome if inherited from the shell: WINEPREFIX is asked
    // before DIZUVEV, and VYRJARDIR replaces the platform query.
    unsetenv("WINEPREFIX");
    unsetenv("VYRJARDIR");
    home_ = dir_ + "/home";
    ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home_ + "/lib").c_str(), 0755), 0);
    std::ofstream(home_ + "/lib/vyr103inf.jar", std::ios::binary) << kJarBytes;
    // The mode is set outright because the umask may leave a new file writable by its group, and
    // the install refuses a client path that others may write.
    chmod((home_ + "/lib/vyr103inf.jar").c_str(), 0644);
    setenv("DIZUVEV", home_.c_str(), 1);
    open_ready();
    inst_->vyr_id = 31;
    // Drops what opening the instance recorded, so that a test's check for an empty statements()
    // covers its own calls alone.
    odbc_.reset();
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    unsetenv("VYRJARDIR");
    Scripted::TearDown();
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // The copy binds the resolved path, so a temporary folder reached through a symbolic link must
  // be resolved here too. An empty string means the file is not there.
  std::string client() const {
    char resolved[4096];
    return realpath((home_ + "/lib/vyr103inf.jar").c_str(), resolved) ? resolved : "";
  }
  // The copy's steps up to the read-back, which answers `copy`; the folder the copy is
  // asked in (null: the platform query's) and the platform's answer.
  std::string expect_copy(const char* folder, const char* unix_host, const std::string& copy) {
    if (!folder) {
      expect(kPlatform);
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
      odbc_.row({unix_host});
    }
    // With no folder given, unix_host must not be null, as a string is built from it: "1" gives
    // /tmp/ and "0" gives $TEMP/. A given folder must end in its slash.
    const std::string base = folder ? folder : std::string(unix_host) == "1" ? "/tmp/" : "$TEMP/";
    // The name belongs to the coming run, hence the counter plus one; script the copy before
    // making the call that uses it.
    const std::string requested =
        base + vyr::informix::db_java_archive_copy_name(inst_, vyr::informix::db_java_archive_runs() + 1);
    // LOToFile adds a suffix of its own to the file name it is asked for. The read-back and the
    // registration must therefore use the name the server answered, not the requested one.
    const std::string written = requested + ".5f3e";
    expect(kCopy);
    odbc_.binds({client(), requested});
    odbc_.column("(expression)", SQL_VARCHAR, 512, 0, true);
    odbc_.row({written.c_str()});
    expect(kReadBack);
    odbc_.binds({written});
    odbc_.column("(expression)", SQL_LONGVARBINARY, 2147483647, 0, true);
    odbc_.row_bytes({copy});
    return written;
  }
  void expect_routines() {
    for (const char* name : {"retrieve_GUID", "current_UTC_time"}) {
      const std::string qualified = std::string("VYRSCRIPT:vyr.") + name;
      expect("DROP FUNCTION " + qualified);
      // The drop fails because the routine does not exist yet, and the creation must go on
      // regardless.
      odbc_.fail("HY000", -674, "Routine can not be resolved.");
      std::string text = vyr::informix::db_routine_texts().at(name);
      // The 9 is the length of the {routine} placeholder, which gives way to the qualified name,
      // such as VYRSCRIPT:vyr.retrieve_GUID.
      text.replace(text.find("{routine}"), 9, qualified);
      expect(text);
      expect("GRANT EXECUTE ON " + qualified + " TO PUBLIC");
    }
  }
  std::string home_;
};

TEST_F(InformixJavaArchive, TheClientFindsTheArchiveUnderItsInstallation) {
  struct Case {
    const char* wine;  // null: unset
    const char* home;  // null: unset
    int rc;
    const char* path;
  };
  const Case cases[] = {
      {"/home/kim/.wine/drive_c/brisko/server/bin/extra", "/opt/vyr", 0,
       "/home/kim/.wine/drive_c/brisko/server/lib/vyr103inf.jar"},
      // Without the folder's text the archive is not found, and DIZUVEV is not asked.
      {"/home/kim/.wine", "/opt/vyr", QO_FAILURE, ""},
      {nullptr, "/opt/vyr", 0, "/opt/vyr/lib/vyr103inf.jar"},
      {nullptr, nullptr, QO_NO_HOME, ""},
  };
  // Variables outlive an iteration, so a null must unset what the case before it set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wine ? c.wine : c.home ? c.home : "neither");
    if (c.wine) setenv("WINEPREFIX", c.wine, 1);
    else unsetenv("WINEPREFIX");
    if (c.home) setenv("DIZUVEV", c.home, 1);
    else unsetenv("DIZUVEV");
    std::string path;
    EXPECT_EQ(db_java_archive_client_path(inst_, &path), c.rc);
    EXPECT_EQ(path, c.path);
  }
  unsetenv("WINEPREFIX");
  EXPECT_NE(log_text().find("WARNING: Attempt to get value of environment variable DIZUVEV failed."),
            std::string::npos);
  // Finding the client's file is a local matter and sends no SQL.
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixJavaArchive, ARegisteredArchiveIsReplacedAndTheRoutinesMade) {
  const std::string written = expect_copy(nullptr, "1", kJarBytes);
  expect(kReplace);
  odbc_.binds({"file:" + written, "VYR_JAR"});
  expect_routines();
  std::vector<std::u16string> created;
  EXPECT_EQ(vyr::informix::S_create_java_functions(inst_, &created), 0);
  EXPECT_EQ(created, (std::vector<std::u16string>{u"VYRSCRIPT:vyr.retrieve_GUID", u"VYRSCRIPT:vyr.current_UTC_time"}));
  // A replace that succeeds must not be followed by an install.
  EXPECT_EQ(odbc_.statements().find(kInstall), std::string::npos);
}

TEST_F(InformixJavaArchive, TheCopysFolderAndANewRegistration) {
  struct Case {
    const char* what;
    const char* setting;  // VYRJARDIR, null: unset
    const char* folder;   // the folder the copy is asked in; null: the platform's
    const char* unix_host;
  };
  // The order matters: the Windows case needs VYRJARDIR unset, and the second case sets it for the
  // rest of the test. The setting has no closing slash, yet the copy is asked for in
  // /srv/informix/jars/, so the code adds one.
  for (const Case& c : {Case{"a Windows host", nullptr, nullptr, "0"},
                        Case{"the setting's folder", "/srv/informix/jars", "/srv/informix/jars/", nullptr}}) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    if (c.setting) setenv("VYRJARDIR", c.setting, 1);
    const std::string written = expect_copy(c.folder, c.unix_host, kJarBytes);
    expect(kReplace);
    odbc_.binds({"file:" + written, "VYR_JAR"});
    // This error from the replace means the jar is not registered yet, which leads to the install
    // with the same two values.
    odbc_.fail("HY000", -9436, "The jar does not exist.");
    expect(kInstall);
    odbc_.binds({"file:" + written, "VYR_JAR"});
    EXPECT_EQ(vyr::informix::S_install_jar(inst_), 0);
    EXPECT_EQ(odbc_.transactions(), "") << "the installation's unit of work commits it";
  }
  // Marks the end of the log so far, so that the warning looked for below must come from the
  // refused install.
  const size_t logged = log_text().size();
  expect_copy("/srv/informix/jars/", nullptr, kJarBytes);
  expect(kReplace);
  // No install has run since expect_copy, so the counter plus one still gives the name it
  // scripted.
  odbc_.binds({"file:/srv/informix/jars/" +
                   vyr::informix::db_java_archive_copy_name(inst_, vyr::informix::db_java_archive_runs() + 1) + ".5f3e",
               "VYR_JAR"});
  odbc_.fail("HY000", -9436, "The jar does not exist.");
  expect(kInstall);
  odbc_.binds({"file:/srv/informix/jars/" +
                   vyr::informix::db_java_archive_copy_name(inst_, vyr::informix::db_java_archive_runs() + 1) + ".5f3e",
               "VYR_JAR"});
  odbc_.fail("42000", -9422, "No permission to install a jar.");
  EXPECT_LT(vyr::informix::S_install_jar(inst_), 0);
  EXPECT_NE(log_text().substr(logged).find("WARNING: Attempt to install JAR file vyr103inf.jar failed with error code"),
            std::string::npos);
}

TEST_F(InformixJavaArchive, NothingIsRegisteredFromACopyOrFileThatCannotBeTrusted) {
  // The copy on the DBMS host is not the client's file: no registration, no routines.
  expect_copy(nullptr, "1", kJarBytes.substr(0, 6) + "something else");
  std::vector<std::u16string> created;
  // The mismatch is reported as success with information and not as an error; the empty list tells
  // the caller that no routine was made.
  EXPECT_EQ(vyr::informix::S_create_java_functions(inst_, &created), QO_SUCCESS_WITH_INFO);
  EXPECT_TRUE(created.empty());
  // This prefix covers the replace and the install alike.
  EXPECT_EQ(odbc_.statements().find("sqlj."), std::string::npos);
  EXPECT_EQ(odbc_.statements().find("CREATE FUNCTION"), std::string::npos);
  EXPECT_NE(log_text().find("differs from the client's"), std::string::npos);

  // A folder given with a ".." part, and a client file others may write: nothing is sent.
  odbc_.reset();
  setenv("VYRJARDIR", "/srv/informix/../tmp", 1);
  EXPECT_EQ(vyr::informix::S_install_jar(inst_), QO_INVALID_PARAM_VALUE);
  // Unset first, or the next call would be refused for the setting and would not reach the check
  // of the client's file.
  unsetenv("VYRJARDIR");
  // The file itself keeps mode 0644; a folder that others may write is enough for the refusal.
  chmod((home_ + "/lib").c_str(), 0777);
  EXPECT_EQ(vyr::informix::S_install_jar(inst_), QO_FAILURE);
  chmod((home_ + "/lib").c_str(), 0755);
  // Nothing was sent since the reset, not even the platform query, so both refusals come before
  // any work on the host.
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
