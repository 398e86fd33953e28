// Several jobs' output to one standard output in job order, as it comes: the first unfinished job writes straight
// through, the later ones hold theirs until their turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OutputBuffer.h"

// One job's way to standard output.
class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  virtual void Append(std::string_view text) = 0;
  // Whole lines, each with prefix before it: with crlf as they end, else each ending in "\r\n" with "\n" alone.
  virtual void AppendLines(std::string_view lines, std::string_view prefix, bool crlf) = 0;
  // Standard output could not be written: nothing more arrives, and the job should end.
  virtual bool Failed() const = 0;
};

// So one model's lines stream however many there are. A later job that holds kHoldLimit waits for its turn: with
// every model of the catalogue over 1 MiB of random data, holding all made 24 GiB and more. Jobs must be started
// in order, so that the first unfinished one is always running and a wait ends.
class OrderedOutput {
 public:
  static constexpr size_t kHoldLimit = size_t{64} << 20;

  explicit OrderedOutput(OutputBuffer& out) : m_out(out) {}

  // A run of jobs jobs from now on, numbered from 0.
  void Begin(size_t jobs);
  OutputChannel& Channel(size_t job) { return m_channels[job]; }
  // After the job's last output: the jobs after it that are done, and what the next one holds, follow.
  void Finish(size_t job);
  // What the current job has written so far, out now (before a progress line is drawn).
  void Flush();
  // Asked at every poll of a brute force: no lock.
  bool Failed() const { return m_bFailed.load(std::memory_order_relaxed); }

 private:
  class JobChannel final : public OutputChannel {
   public:
    JobChannel(OrderedOutput& output, size_t job) : m_output(output), m_nJob(job) {}
    void Append(std::string_view text) override;
    void AppendLines(std::string_view lines, std::string_view prefix, bool crlf) override;
    bool Failed() const override { return m_output.Failed(); }

   private:
    OrderedOutput& m_output;
    size_t m_nJob;
  };
  // With the lock held: waits while the job is not the current one and holds too much.
  void WaitTurn(std::unique_lock<std::mutex>& lock, size_t job, size_t more);

  OutputBuffer& m_out;
  mutable std::mutex m_mutex;
  std::condition_variable m_turn;  // the first unfinished job moved on
  std::vector<JobChannel> m_channels;
  std::vector<std::string> m_held;
  std::vector<bool> m_done;
  size_t m_nNext = 0;                  // the first job not yet done
  std::atomic<bool> m_bFailed{false};  // m_out failed, as seen after a write
};
