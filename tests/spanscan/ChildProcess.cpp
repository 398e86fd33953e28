// Runs a program with its standard output and error on pipes (POSIX).
#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Reads what is there from fd into text; false at the end of the stream.
bool ReadAvailable(int fd, std::string& text) {
  char chunk[1 << 16];
  // Zero bytes (the end) and -1 (an error) both come back as false, so a caller's loop stops on
  // either.
  const ssize_t got = read(fd, chunk, sizeof chunk);
  if (got > 0) text.append(chunk, static_cast<size_t>(got));
  return got > 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  int in[2];
  int out[2];
  int err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // The child does not exist yet, so nothing drains the pipe: a write larger than its buffer would
  // block here forever.
  if (input.size() > 65536 || write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("input larger than a pipe holds");
  }
  // Closed before the fork so that the child inherits no write end of its own input; with one left
  // open it would never see the end.
  close(in[1]);
  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails. 127 is the shells' status for a command not found, and _exit skips
    // the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or Finish would wait for an end of stream
  // that never comes.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  m_outFd = out[0];
  m_errFd = err[0];
}

ChildProcess::~ChildProcess() {
  // Finish sets m_pid to -1, so a child already waited for is not killed or reaped again.
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    Finish();
  }
}

void ChildProcess::ReadOutputUntil(size_t bytes) {
  while (m_result.out.size() < bytes && ReadAvailable(m_outFd, m_result.out)) {
  }
}

void ChildProcess::Signal(int signal) const { kill(m_pid, signal); }

ChildResult ChildProcess::Finish() {
  // Both pipes at once, so that a child blocked on a full one never stalls us on the other.
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  std::string* texts[2] = {&m_result.out, &m_result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the read
      // then finds the end.
      if (fds[i].fd >= 0 && fds[i].revents != 0 && !ReadAvailable(fds[i].fd, *texts[i])) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  if (WIFEXITED(status)) m_result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) m_result.signal = WTERMSIG(status);
  return m_result;
}

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  return ChildProcess(program, args, input).Finish();
}
