// Failure counting and reporting for the Windows test programs that run under Wine.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Collects failed expectations; each is printed at once with its context (UTF-8).
class CCheck {
 public:
  void Context(std::string context) { m_strContext = std::move(context); }

  bool True(bool bCondition, std::string_view what) {
    if (!bCondition) Fail(std::string(what));
    return bCondition;
  }

  template <class T>
  bool Equal(const T& actual, const T& expected, std::string_view what) {
    if (actual == expected) return true;
    Fail(std::string(what) + ": got [" + Show(actual) + "], want [" + Show(expected) + "]");
    return false;
  }

  int ExitCode() const {
    std::printf("%d failure(s)\n", m_nFailures);
    return m_nFailures == 0 ? 0 : 1;
  }

 private:
  void Fail(const std::string& message) {
    ++m_nFailures;
    std::fprintf(stderr, "FAIL %s: %s\n", m_strContext.c_str(), message.c_str());
  }
  // Control characters shown escaped, so that "\r\n" line ends can be told apart.
  static std::string Show(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\r')
        out += "\\r";
      else if (c == '\n')
        out += "\\n";
      else
        out += c;
    }
    return out;
  }
  template <class T>
  static std::string Show(const T& value) {
    return std::to_string(value);
  }

  std::string m_strContext;
  int m_nFailures = 0;
};
