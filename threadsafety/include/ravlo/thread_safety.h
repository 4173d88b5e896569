#pragma once
// The locking rules written where the compiler can check them: which mutex
// guards a member (GUARDED_BY), which a function needs held (REQUIRES) or must
// not hold (EXCLUDES), which it takes and gives back (ACQUIRE, RELEASE).
// Clang's thread-safety analysis (-Wthread-safety, the Clang build in CI)
// checks every use; with other compilers the annotations are nothing.
//
// The standard library's mutexes carry no annotations, so guarded state uses
// ravlo::Mutex and ravlo::MutexLock, which are std::mutex and a scoped lock
// that the analysis understands, and ravlo::CondVar to wait on such a mutex.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define RAVLO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define RAVLO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) RAVLO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY RAVLO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) RAVLO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) RAVLO_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) RAVLO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) RAVLO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) RAVLO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) RAVLO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) RAVLO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS RAVLO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace ravlo {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mMutex.lock(); }
  void unlock() RELEASE() { mMutex.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mMutex.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mMutex;
};

// Holds the mutex from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mMutex(mutex) { mMutex.lock(); }
  ~MutexLock() RELEASE() { mMutex.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mMutex;
};

// A condition variable on a ravlo::Mutex that the caller holds. The waits
// take no predicate, since the analysis cannot see that a predicate runs
// under the lock: the caller loops on its condition, which it reads with the
// lock held, as in `while (!mReady) mChanged.Wait(mMutex);`. A wait may wake
// without a notification.
class CondVar {
 public:
  void NotifyOne() { mCondition.notify_one(); }
  void NotifyAll() { mCondition.notify_all(); }

  void Wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mMutex, std::adopt_lock);
    mCondition.wait(lock);
    lock.release();
  }
  // False once the time is up.
  template <class Rep, class Period>
  bool WaitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mMutex, std::adopt_lock);
    const bool notified = mCondition.wait_for(lock, timeout) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }
  template <class Clock, class Duration>
  bool WaitUntil(Mutex& mutex, std::chrono::time_point<Clock, Duration> deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mMutex, std::adopt_lock);
    const bool notified = mCondition.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return notified;
  }

 private:
  std::condition_variable mCondition;
};

}  // namespace ravlo
