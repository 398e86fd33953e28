// Jobs' output in job order: written through for the current job, held for the later ones.
#include "OrderedOutput.h"

// Resets the state that the jobs share under one mutex: a channel and a held text for each job,
// and m_nNext, the job that writes straight through. Channels add to the output or to their held
// text, and Finish moves m_nNext on. The old channels are destroyed here, so no job of an earlier
// run may still use one.
void OrderedOutput::Begin(size_t jobs) {
  const std::lock_guard lock(m_mutex);
  m_channels.clear();
  for (size_t job = 0; job < jobs; ++job) m_channels.emplace_back(*this, job);
  m_held.assign(jobs, {});
  m_done.assign(jobs, false);
  m_nNext = 0;
}

void OrderedOutput::WaitTurn(std::unique_lock<std::mutex>& lock, size_t job, size_t more) {
  // The wait releases the mutex, so the current job can go on writing and finish. By the time it
  // returns, Finish has written this job's held text, and new text follows in order.
  if (job != m_nNext && m_held[job].size() + more > kHoldLimit) m_turn.wait(lock, [&] { return job == m_nNext; });
}

void OrderedOutput::JobChannel::Append(std::string_view text) {
  OrderedOutput& o = m_output;
  std::unique_lock lock(o.m_mutex);
  o.WaitTurn(lock, m_nJob, text.size());
  if (m_nJob == o.m_nNext) {
    o.m_out.Append(text);
    o.m_bFailed.store(o.m_out.Failed(), std::memory_order_relaxed);
  } else {
    o.m_held[m_nJob] += text;
  }
}

void OrderedOutput::JobChannel::AppendLines(std::string_view lines, std::string_view prefix, bool crlf) {
  OrderedOutput& o = m_output;
  std::unique_lock lock(o.m_mutex);
  o.WaitTurn(lock, m_nJob, lines.size());
  if (m_nJob == o.m_nNext) {
    o.m_out.AppendLines(lines, prefix, crlf);
    o.m_bFailed.store(o.m_out.Failed(), std::memory_order_relaxed);
    return;
  }
  std::string& held = o.m_held[m_nJob];
  while (!lines.empty()) {
    const size_t end = lines.find('\n') + 1;
    held += prefix;
    // end counts the "\n", so "ab\r\n" has end 4 and keeps 2 characters. Each line must have its
    // "\n": without one, end is 0 and the loop would not advance.
    held += lines.substr(0, crlf ? end : end - 2);
    if (!crlf) held += '\n';
    lines.remove_prefix(end);
  }
}

void OrderedOutput::Flush() {
  const std::lock_guard lock(m_mutex);
  m_out.Flush();
  m_bFailed.store(m_out.Failed(), std::memory_order_relaxed);
}

void OrderedOutput::Finish(size_t job) {
  const std::lock_guard lock(m_mutex);
  m_done[job] = true;
  while (m_nNext < m_done.size() && m_done[m_nNext]) {
    // Past the last job there is no held text to index. Otherwise the next job's text goes out
    // even if it is unfinished, since it writes straight through from now on.
    if (++m_nNext == m_done.size()) break;
    m_out.Append(m_held[m_nNext]);
    std::string().swap(m_held[m_nNext]);
  }
  m_bFailed.store(m_out.Failed(), std::memory_order_relaxed);
  m_turn.notify_all();
}
