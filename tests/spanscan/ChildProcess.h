// Runs a program with its standard output and error on pipes, for end-to-end tests (POSIX).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildResult {
  int exitCode = -1;  // -1 when it died of a signal
  int signal = 0;     // the signal it died of, or 0
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // input is the child's standard input (at most a pipe's 64 KiB, written before it starts).
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads standard output until at least `bytes` have arrived in all (or it ends).
  void ReadOutputUntil(size_t bytes);
  void Signal(int signal) const;
  pid_t Pid() const { return m_pid; }
  // Reads both streams to their end and waits for the exit.
  ChildResult Finish();

 private:
  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  ChildResult m_result;
};

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});
