// A scripted case whose export writes a report: the report goes to a temporary file
// the case reads back.
#pragma once

#include <cstdio>
#include <string>

#include "../mss_scripted.h"

namespace msstest {

class ScriptedWithReport : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    report_ = std::tmpfile();
  }
  void TearDown() override {
    Scripted::TearDown();
    if (report_) std::fclose(report_);
  }
  std::string report_text() {
    std::fflush(report_);
    std::rewind(report_);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, report_)) > 0) out.append(buf, n);
    return out;
  }
  FILE* report_ = nullptr;
};

}  // namespace msstest
