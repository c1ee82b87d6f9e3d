// The fixture of the statement folder's tests: an instance connected over the scripted
// Oracle client.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../ora_grammar_check.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

using vyr::oci::ScriptedOci;

inline std::u16string w(const char* s) { return vyr::core::widen(s); }

// The texts a case sends as a DBMS would refuse them, not checked with the grammar.
inline std::set<std::string>& not_oracle() {
  static std::set<std::string> texts;
  return texts;
}

// The texts a case built without sending them (a statement's text handed to a caller):
// checked with the grammar when the case ends, as those it sent are.
inline std::vector<std::string>& case_texts() {
  static std::vector<std::string> texts;
  return texts;
}

// The texts, one a line, less those not_oracle() holds.
inline std::string texts_to_check(const std::string& texts, const std::vector<std::string>& built = {}) {
  std::string out;
  std::stringstream lines(texts);
  for (std::string line; std::getline(lines, line);)
    if (!not_oracle().count(line)) out += line + "\n";
  for (const std::string& t : built) out += t + "\n";
  return out;
}

// Every text a case sent through the scripted client or built, checked with the grammar
// when the case ends: a text it refuses fails the case that sent it. (The listener runs
// before the case's result is printed, so the failure is the case's.) What was sent
// outside any case, by a suite's set-up, is checked at the program's end.
class OracleGrammarCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    outside_ += texts_to_check(ScriptedOci().seen_statements_since(&checked_));
    case_texts().clear();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { check_case(); }
  // The texts since the case started, or since the last check: each checked once.
  void check_case() {
    const std::string texts = texts_to_check(ScriptedOci().seen_statements_since(&checked_), case_texts());
    case_texts().clear();
    std::string why;
    if (!texts.empty()) {
      EXPECT_TRUE(oracle_grammar_accepts(texts, &why)) << why;
    }
  }
  void check_outside() {
    const std::string texts = outside_ + texts_to_check(ScriptedOci().seen_statements_since(&checked_));
    outside_.clear();
    std::string why;
    if (!texts.empty()) {
      EXPECT_TRUE(oracle_grammar_accepts(texts, &why)) << "sent outside any case: " << why;
    }
  }

 private:
  size_t checked_ = 0;
  std::string outside_;
};

// The check of what was sent outside any case, at the program's end.
class OracleGrammarCheckOutsideCases : public ::testing::Environment {
 public:
  explicit OracleGrammarCheckOutsideCases(OracleGrammarCheck* check) : check_(check) {}
  void TearDown() override { check_->check_outside(); }

 private:
  OracleGrammarCheck* check_;
};

// gtest owns both (the listener list deletes the listener at the program's end).
inline OracleGrammarCheck* const grammar_check = [] {
  auto* check = new OracleGrammarCheck;
  ::testing::UnitTest::GetInstance()->listeners().Append(check);
  ::testing::AddGlobalTestEnvironment(new OracleGrammarCheckOutsideCases(check));
  return check;
}();

// An instance whose own session is begun over the scripted client, its log in a file,
// and a statement record initialised on it.
class OraInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    vyr_xerr_clear(&inst.common.xerr);
    ASSERT_EQ(OCIEnvNlsCreate(&inst.own.environment, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_UTF16ID, OCI_UTF16ID),
              OCI_SUCCESS);
    auto alloc = [&](void* h, ub4 type) { return OCIHandleAlloc(inst.own.environment, static_cast<void**>(h), type, 0, nullptr); };
    ASSERT_EQ(alloc(&inst.own.error, OCI_HTYPE_ERROR), OCI_SUCCESS);
    ASSERT_EQ(alloc(&inst.own.server, OCI_HTYPE_SERVER), OCI_SUCCESS);
    ASSERT_EQ(alloc(&inst.own.service, OCI_HTYPE_SVCCTX), OCI_SUCCESS);
    ASSERT_EQ(alloc(&inst.own.session, OCI_HTYPE_SESSION), OCI_SUCCESS);
    ASSERT_EQ(OCIServerAttach(inst.own.server, inst.own.error, nullptr, 0, OCI_DEFAULT), OCI_SUCCESS);
    OCIAttrSet(inst.own.service, OCI_HTYPE_SVCCTX, inst.own.server, 0, OCI_ATTR_SERVER, inst.own.error);
    std::u16string user = w("vyr");
    OCIAttrSet(inst.own.session, OCI_HTYPE_SESSION, user.data(), ub4(user.size() * 2), OCI_ATTR_USERNAME,
               inst.own.error);
    ASSERT_EQ(OCISessionBegin(inst.own.service, inst.own.error, inst.own.session, OCI_CRED_RDBMS, OCI_DEFAULT),
              OCI_SUCCESS);
    log_path = ::testing::TempDir() + "ora_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(log_path.c_str());
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
    inst.error_output = inst.common.log;
    db_vya_init(&inst, &vya);
  }
  void TearDown() override {
    db_vya_free(&vya);
    OCISessionEnd(inst.own.service, inst.own.error, inst.own.session, OCI_DEFAULT);
    OCIServerDetach(inst.own.server, inst.own.error, OCI_DEFAULT);
    OCIHandleFree(inst.own.session, OCI_HTYPE_SESSION);
    OCIHandleFree(inst.own.service, OCI_HTYPE_SVCCTX);
    OCIHandleFree(inst.own.server, OCI_HTYPE_SERVER);
    OCIHandleFree(inst.own.error, OCI_HTYPE_ERROR);
    OCIHandleFree(inst.own.environment, OCI_HTYPE_ENV);
    MUB_errlog_close(inst.common.log);
    std::remove(log_path.c_str());
    EXPECT_EQ(script.counts().handles, 0) << "handles left";
    script.reset();
  }
  std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int32_t prepare(const char* sql) { return db_vya_prepare_stmt(&vya, w(sql).c_str()); }

  ScriptedOci script;
  DB_INSTANCE inst;
  DB_VYA vya;
  std::string log_path;
};

}  // namespace vyr::ora::testing
