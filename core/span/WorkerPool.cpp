// The worker threads of one brute-force scan.
#include "span/WorkerPool.h"

#include <algorithm>
#include <system_error>

#include "BruteForce.h"

namespace span {

namespace {
constexpr auto kHookInterval = std::chrono::milliseconds(20);
}

size_t WorkerPool::ThreadsFor(unsigned threads, size_t work) {
  return threads != 0 ? threads : std::clamp<size_t>(work >> 18, 1, UsableCpuCount());
}

WorkerPool::WorkerPool(unsigned threads, size_t work, Interrupt interrupt) : m_interrupt(std::move(interrupt)) {
  const size_t wanted = ThreadsFor(threads, work);
  m_workers.reserve(wanted - 1);
  for (size_t t = 1; t < wanted; ++t) {
    try {
      m_workers.emplace_back([this, t] { WorkerLoop(t); });
    } catch (const std::system_error&) {
      break;  // the threads already started do the work
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock lock(m_mutex);
    m_jobChanged.wait(lock, [&] { return m_jobDone; });
    m_ending = true;
  }
  m_wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void WorkerPool::WorkerLoop(size_t thread) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [&] { return m_ending || m_generation != seen || (thread == 1 && m_jobPosted); });
      if (m_ending) return;
      if (thread == 1 && m_jobPosted) {
        // The background job: its phases are driven from here.
        m_jobPosted = false;
        lock.unlock();
        std::exception_ptr error;
        try {
          m_job();
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        m_jobError = error;
        m_jobDone = true;
        seen = m_generation;
        m_jobChanged.notify_all();
        continue;
      }
      seen = m_generation;
      ++m_busy;
    }
    TakeChunks(thread);
    {
      std::lock_guard lock(m_mutex);
      --m_busy;
    }
    m_idle.notify_all();
  }
}

void WorkerPool::StartBackground(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_job = std::move(job);
    m_jobDone = false;
    m_jobPosted = true;
    m_jobError = nullptr;
  }
  m_wake.notify_all();
}

void WorkerPool::FinishBackground() {
  std::exception_ptr error;
  {
    std::unique_lock lock(m_mutex);
    m_jobChanged.wait(lock, [&] { return m_jobDone; });
    error = m_jobError;
    m_jobError = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void WorkerPool::TakeChunks(size_t thread) {
  while (!m_stop.load(std::memory_order_relaxed)) {
    const size_t chunk = m_next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= m_chunks) return;
    m_fn(m_task, chunk, thread);
    m_finished.fetch_add(1, std::memory_order_release);
  }
}

bool WorkerPool::AskHook(double done) {
  if (!m_interrupt && !m_watch) return false;
  const Clock::time_point now = Clock::now();
  if (now - m_lastAsked < kHookInterval) return false;
  m_lastAsked = now;
  // Pipelined blocks write one block's matches (its share) while the next resolves (a later one): the hook sees
  // the furthest share yet, never one that goes back.
  m_dDoneShown = done = std::max(done, m_dDoneShown);
  if (m_interrupt && m_interrupt(done) && m_onInterrupt && m_onInterrupt()) return true;
  return m_watch && m_watch();
}

void WorkerPool::Tick(double step) {
  if (OnCaller() && AskHook(m_outerBegin + (m_outerEnd - m_outerBegin) * step)) throw Abandoned{};
}

void WorkerPool::Run(size_t chunks, TaskFn fn, void* task, bool asked) {
  if (chunks == 0) return;
  // The calling thread drives its phases as thread 0, a background job's worker as thread 1.
  const size_t self = OnCaller() ? 0 : 1;
  {
    // A worker late for the last phase may still be leaving it.
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_busy == 0; });
    m_fn = fn;
    m_task = task;
    m_chunks = chunks;
    m_next.store(0, std::memory_order_relaxed);
    m_finished.store(0, std::memory_order_relaxed);
    m_stop.store(false, std::memory_order_relaxed);
    ++m_generation;
  }
  m_wake.notify_all();
  // The hook, which a background job's phases and unasked ones never ask.
  auto ask = [&] {
    if (self != 0 || !asked) return false;
    const double share = static_cast<double>(m_finished.load(std::memory_order_relaxed)) / static_cast<double>(chunks);
    return AskHook(m_phaseBegin + (m_phaseEnd - m_phaseBegin) * share);
  };
  bool abandoned = false;
  // The calling thread works too, and asks the hook between its chunks.
  while (!abandoned) {
    const size_t chunk = m_next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunks) break;
    fn(task, chunk, self);
    m_finished.fetch_add(1, std::memory_order_release);
    abandoned = ask();
  }
  if (abandoned) m_stop.store(true, std::memory_order_relaxed);
  // Then waits for the workers' last chunks, still asking. Every worker has left the phase
  // (or never entered it) once m_busy is 0 and the generation was seen.
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_idle.wait_for(lock, kHookInterval, [&] { return m_busy == 0 && m_finished.load() >= chunks; });
    if (m_busy == 0 && (m_finished.load() >= chunks || m_stop.load())) break;
    if (abandoned) continue;
    lock.unlock();
    abandoned = ask();
    if (abandoned) m_stop.store(true, std::memory_order_relaxed);
    lock.lock();
  }
  if (abandoned) throw Abandoned{};
}

}  // namespace span
