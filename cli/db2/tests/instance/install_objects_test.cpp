// The session global variables (read by all, written through the engine only) and the
// Java archive found in a temporary installation folder: replaced and refreshed, or
// installed; a missing file, a folder others may write and a refused install.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_install_objects.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Gives each test an installation folder of its own and points DIZUVEV at it, so the archive
// search depends on what the test has placed there.
class Db2InstallObjects : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    // mkdtemp writes the folder's name over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char tmpl[] = "/tmp/vyrdb2home_XXXXXX";
    home_ = mkdtemp(tmpl) ? tmpl : "";
    ASSERT_FALSE(home_.empty());
    setenv("DIZUVEV", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::system(("rm -rf " + home_).c_str());
    // The override replaces the base's TearDown, so the base's part has to be called by name. It
    // comes last, after the variable and the folder are gone.
    Db2OpenTest::TearDown();
  }
  // The archive fixture under lib/ (any bytes: DB2 reads it, the back-end only names it).
  std::string place_archive(const char* folder = "lib") {
    const std::string dir = home_ + "/" + folder;
    std::system(("mkdir -p " + dir).c_str());
    const std::string path = dir + "/vyr103db2.jar";
    std::ofstream(path) << "PK fixture";
    // The mode is set outright, because the umask would otherwise decide it and the install
    // refuses an archive others may write.
    chmod(path.c_str(), 0644);
    return path;
  }
  std::string home_;
};

TEST_F(Db2InstallObjects, TheGlobalVariablesAreReadableByAllAndAnExistingOneIsLeft) {
  db2test::expect_global_variables(scripted_db2(), "G_PROTECTED");
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(vyr::db2::db_create_global_variables(inst_), 0);
  // The empty remainder of the log means neither a commit nor a rollback: the variables belong to
  // the caller's unit of work.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
}

TEST_F(Db2InstallObjects, AnInstalledArchiveIsReplacedAndItsClassesRefreshed) {
  const std::string path = place_archive();
  // The expected URL is built from the resolved path, so the test also holds where the temporary
  // folder is reached through a symbolic link.
  char real[PATH_MAX];
  ASSERT_NE(realpath(path.c_str(), real), nullptr);
  const std::string url = std::string("file:") + real;
  // Replacing is tried first. When it succeeds the classes are refreshed and install_jar is not
  // called.
  scripted_db2().expect("CALL sqlj.replace_jar(?, ?)");
  scripted_db2().binds({url, "VYR_JAR"});
  scripted_db2().expect("CALL sqlj.refresh_classes()");
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), 0);
}

TEST_F(Db2InstallObjects, ANewArchiveIsInstalledFromTheResourcesFolderAndARefusalIsItsCode) {
  // Nothing is placed under lib this time, so the archive has to be found in the second folder.
  const std::string path = place_archive("Resources/DatabaseSupport/DB2");
  char real[PATH_MAX];
  ASSERT_NE(realpath(path.c_str(), real), nullptr);
  const std::string url = std::string("file:") + real;
  scripted_db2().expect("CALL sqlj.replace_jar(?, ?)");
  scripted_db2().binds({url, "VYR_JAR"});
  // The refused replace leads to install_jar with the same URL and name, and no refresh is
  // expected after it. In the second round install_jar fails too, and that failure is what the
  // caller gets.
  scripted_db2().fail("46002", -20201, "VYR_JAR does not exist");
  scripted_db2().expect("CALL sqlj.install_jar(?, ?, 0)");
  scripted_db2().binds({url, "VYR_JAR"});
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), 0);
  scripted_db2().expect("CALL sqlj.replace_jar(?, ?)");
  scripted_db2().binds({url, "VYR_JAR"});
  scripted_db2().fail("46002", -20201, "VYR_JAR does not exist");
  scripted_db2().expect("CALL sqlj.install_jar(?, ?, 0)");
  scripted_db2().binds({url, "VYR_JAR"});
  scripted_db2().fail("38000", -1019, "install refused");
  EXPECT_NE(vyr::db2::db_install_java_archive(inst_), 0);
}

TEST_F(Db2InstallObjects, AMissingHomeOrFileOrAnOpenFolderInstallsNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), QO_FAILURE) << "no archive in either folder";
  const std::string path = place_archive();
  chmod((home_ + "/lib").c_str(), 0777);
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), QO_FAILURE) << "a folder others may write";
  // The folder is closed again before the file is opened up, so the next refusal can come from the
  // file's mode alone.
  chmod((home_ + "/lib").c_str(), 0755);
  chmod(path.c_str(), 0666);
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), QO_FAILURE) << "a file others may write";
  unsetenv("DIZUVEV");
  EXPECT_EQ(vyr::db2::db_install_java_archive(inst_), QO_NO_HOME);
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
}

}  // namespace
