// The worker threads of one brute-force scan, and what the calling thread does while they work.
//
// A phase is a list of chunks, each run once by whichever thread takes it next; the calling
// thread takes chunks too and, between them (or while it waits for the last ones), asks the
// interrupt hook how things stand, about every 20 ms. The chunks are small enough (a few ms
// each on one core) that this stays prompt with a single thread.
// A background job runs its phases on the workers alone, one of them driving them as the
// calling thread would (without the hook), while the calling thread does work of its own: a
// scan resolves its next block of starts so while it writes the lines of the last one.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace span {

// Thrown out of a phase when the scan has been ended at a cancel poll before its join was done.
struct Abandoned {};

class WorkerPool {
 public:
  // Asked on the calling thread with the share of the scan's work done (0..1); true: the user
  // wants the scan to stop.
  using Interrupt = std::function<bool(double done)>;
  // Run on the calling thread when the hook has answered true; returns true when the scan ends.
  using OnInterrupt = std::function<bool()>;

  // threads: how many threads work, the calling one included; 0 means one per CPU the process
  // may use (UsableCpuCount), but no more than one per 256 KiB of work (on a small scan, waking
  // more costs more than they do).
  // Starts the others now, so a phase allocates nothing; fewer start when the system
  // refuses more.
  WorkerPool(unsigned threads, size_t work, Interrupt interrupt);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that work, the calling one included.
  size_t Threads() const { return m_workers.size() + 1; }
  // The threads a pool of threads threads for work bytes of work sets out to start.
  static size_t ThreadsFor(unsigned threads, size_t work);

  // What runs when the hook answers true (nothing, when unset).
  void SetOnInterrupt(OnInterrupt onInterrupt) { m_onInterrupt = std::move(onInterrupt); }
  // Asked on the calling thread when the hook is, after it; true ends the phase as the
  // handler's true does (empty: none).
  void SetWatch(std::function<bool()> watch) { m_watch = std::move(watch); }
  // The share of the work that the next phase begins and ends at. The calling thread's alone:
  // a background job's phases leave the shares as they are.
  void SetPhase(double begin, double end) {
    if (!OnCaller()) return;
    m_outerBegin = m_phaseBegin = begin;
    m_outerEnd = m_phaseEnd = end;
  }
  // A step of that phase: from .. to of it (0 <= from <= to <= 1).
  void NarrowPhase(double from, double to) {
    if (!OnCaller()) return;
    m_phaseBegin = m_outerBegin + (m_outerEnd - m_outerBegin) * from;
    m_phaseEnd = m_outerBegin + (m_outerEnd - m_outerBegin) * to;
  }

  // Starts job on a worker, which runs its phases (For) with the other workers, while the
  // calling thread goes on; the calling thread starts no phase until FinishBackground. There
  // must be a worker (Threads() > 1).
  void StartBackground(std::function<void()> job);
  // Waits for the job started last to end; rethrows what it threw.
  void FinishBackground();

  // task(chunk, thread) for chunk = 0 .. chunks - 1, each once, thread < Threads() naming the
  // thread that runs it (0: the calling one), so per-thread buffers need no lock. Returns when
  // all have run; throws Abandoned, once the chunks under way have ended, when the
  // interrupt's handler ends the scan.
  template <class Task>
  void For(size_t chunks, Task&& task) {
    Run(
        chunks, [](void* t, size_t chunk, size_t thread) { (*static_cast<Task*>(t))(chunk, thread); }, &task, true);
  }

  // As For, the hook never asked: work that is not to be stopped (handing memory back).
  template <class Task>
  void ForUnasked(size_t chunks, Task&& task) {
    Run(
        chunks, [](void* t, size_t chunk, size_t thread) { (*static_cast<Task*>(t))(chunk, thread); }, &task, false);
  }

  // task(k0, k1) for the ranges of chunk positions (the last one maybe shorter) that make up
  // 0 .. n - 1, as For runs its chunks.
  template <class Task>
  void ForRanges(size_t n, size_t chunk, Task&& task) {
    For((n + chunk - 1) / chunk, [&](size_t c, size_t) { task(c * chunk, std::min(n, (c + 1) * chunk)); });
  }

  // Between phases, on the calling thread: asks the hook when it is due, with the share of the
  // work at step (0..1) of the phase last set, and hands a true answer to the handler. Throws
  // Abandoned as For does.
  void Tick(double step);

 private:
  using Clock = std::chrono::steady_clock;
  using TaskFn = void (*)(void*, size_t, size_t);

  void Run(size_t chunks, TaskFn fn, void* task, bool asked);
  void WorkerLoop(size_t thread);
  // Runs chunks from the shared counter until none is left or the phase is stopped.
  void TakeChunks(size_t thread);
  // Asks the hook if it is due; true when the scan is to end.
  bool AskHook(double done);
  bool OnCaller() const { return std::this_thread::get_id() == m_caller; }

  Interrupt m_interrupt;
  OnInterrupt m_onInterrupt;
  std::function<bool()> m_watch;
  double m_outerBegin = 0;
  double m_outerEnd = 1;
  double m_phaseBegin = 0;
  double m_phaseEnd = 1;
  Clock::time_point m_lastAsked = Clock::now();
  double m_dDoneShown = 0;  // the furthest share the hook has been given

  std::thread::id m_caller = std::this_thread::get_id();
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_wake;  // a phase has begun, or the pool is ending
  std::condition_variable m_idle;  // a worker has left the phase
  uint64_t m_generation = 0;       // phases begun
  bool m_ending = false;
  size_t m_busy = 0;  // workers inside the current phase

  TaskFn m_fn = nullptr;
  void* m_task = nullptr;
  size_t m_chunks = 0;
  std::atomic<size_t> m_next{0};
  std::atomic<size_t> m_finished{0};
  std::atomic<bool> m_stop{false};

  // The background job, which worker 1 runs: posted, then running, then done.
  std::function<void()> m_job;
  bool m_jobPosted = false;
  bool m_jobDone = true;
  std::exception_ptr m_jobError;
  std::condition_variable m_jobChanged;
};

}  // namespace span
