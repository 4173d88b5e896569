#include "key_room.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

#include "ravlo/thread_safety.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RAVLO_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define RAVLO_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define RAVLO_POISON(at, bytes) ((void)(at), (void)(bytes))
#define RAVLO_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace ORSDK2015 {
namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

// A block is aligned to its size, so that a room finds its block from its address.
constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
constexpr std::size_t kRoomAlignment = 64;
constexpr std::size_t kPageBytes = 4096;
// Blocks kept ready: one more than were taken in the last second, so that
// recording that fills blocks fast finds one ready; none once nothing was
// taken for a while, so that an idle host holds no memory it does not use.
constexpr std::size_t kMostReady = 32;
constexpr std::size_t kSpareReady = 2;  // kept beyond that before any is unmapped
constexpr auto kDemandWindow = std::chrono::seconds(1);
constexpr auto kIdleRelease = std::chrono::seconds(30);
constexpr auto kProvisionerNap = std::chrono::seconds(1);
// Threads that map blocks: memory that the system hands out for the first
// time can come at a few hundred MB/s a thread, slower than a dense take
// replayed faster than real time asks for it.
constexpr int kProvisioners = 3;

// At the start of every block.
struct alignas(kRoomAlignment) Block {
  // Rooms given out and not back, plus one while the block is the current one.
  std::atomic<std::size_t> live{0};
  Block* next = nullptr;  // in the ready list
};
constexpr std::size_t kFirstRoom = sizeof(Block);

std::size_t RoundUp(std::size_t bytes) { return (bytes + kRoomAlignment - 1) & ~(kRoomAlignment - 1); }

Block* BlockOf(void* room) {
  return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(room) & ~std::uintptr_t{kBlockBytes - 1});
}

// Maps a block aligned to its size, asks for huge pages and touches every page.
Block* MapBlock() {
  void* const raw = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + kBlockBytes - 1) & ~std::uintptr_t{kBlockBytes - 1};
  const std::uintptr_t end = start + 2 * kBlockBytes;
  if (base > start) munmap(raw, base - start);
  if (end > base + kBlockBytes) munmap(reinterpret_cast<void*>(base + kBlockBytes), end - (base + kBlockBytes));
  char* const bytes = reinterpret_cast<char*>(base);
  // A hint only: without huge pages the block still works, on small pages.
  madvise(bytes, kBlockBytes, MADV_HUGEPAGE);
  for (std::size_t at = 0; at < kBlockBytes; at += kPageBytes) static_cast<volatile char*>(bytes)[at] = 0;
  RAVLO_POISON(bytes + kFirstRoom, kBlockBytes - kFirstRoom);
  return new (bytes) Block;
}

void UnmapBlock(Block* block) {
  block->~Block();
  RAVLO_UNPOISON(block, kBlockBytes);
  munmap(block, kBlockBytes);
}

class KeyRooms {
 public:
  void* Take(std::size_t bytes, bool mayMap) EXCLUDES(mMutex) {
    bytes = RoundUp(bytes);
    if (bytes == 0 || bytes > kBlockBytes - kFirstRoom) return nullptr;
    {
      ravlo::MutexLock lock(mMutex);
      StartProvisioner();
      if (void* room = Cut(bytes)) return room;
      if (!mayMap) {
        ++mRoomsFromHeap;
        return nullptr;
      }
    }
    Block* const mapped = MapBlock();
    ravlo::MutexLock lock(mMutex);
    if (!mapped) {
      ++mRoomsFromHeap;
      return nullptr;
    }
    AddMapped(mapped);
    return Cut(bytes);
  }

  void Give(void* room, std::size_t bytes) EXCLUDES(mMutex) {
    RAVLO_POISON(room, RoundUp(bytes));
    mRoomsGivenBack.fetch_add(1, std::memory_order_relaxed);
    Block* const block = BlockOf(room);
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ravlo::MutexLock lock(mMutex);
    Recycle(block);
  }

  void KeepOneReady() EXCLUDES(mMutex) {
    ravlo::MutexLock lock(mMutex);
    mFloor = 1;
    StartProvisioner();
    mWork.NotifyOne();
  }

  host::KeyRoomFigures Figures() EXCLUDES(mMutex) {
    ravlo::MutexLock lock(mMutex);
    return {mBlocksMapped,
            mBlocksHeld,
            mReadyCount,
            mBlocksCut,
            mBlocksRecycled,
            mRoomsTaken,
            mRoomsGivenBack.load(std::memory_order_relaxed),
            mRoomsFromHeap};
  }

 private:
  // A room from the current block, or from the next ready one; null when none is ready.
  void* Cut(std::size_t bytes) REQUIRES(mMutex) {
    if (!mCurrent || mUsed + bytes > kBlockBytes) {
      Block* const next = mReady;
      if (!next) {
        mWork.NotifyOne();
        return nullptr;
      }
      mReady = next->next;
      --mReadyCount;
      mTakenAt[mTakenCount++ % mTakenAt.size()] = Clock::now();
      Retire(mCurrent);
      ++mBlocksCut;
      mCurrent = next;
      mUsed = kFirstRoom;
      next->live.store(1, std::memory_order_relaxed);
      // Once a block: the provisioner weighs the demand again.
      mWork.NotifyOne();
    }
    char* const room = reinterpret_cast<char*>(mCurrent) + mUsed;
    mUsed += bytes;
    mCurrent->live.fetch_add(1, std::memory_order_relaxed);
    ++mRoomsTaken;
    RAVLO_UNPOISON(room, bytes);
    return room;
  }

  // The block is no longer cut: it is ready again once its rooms are back.
  void Retire(Block* block) REQUIRES(mMutex) {
    if (block && block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) Recycle(block);
  }

  void Recycle(Block* block) REQUIRES(mMutex) {
    ++mBlocksRecycled;
    PushReady(block);
    if (mReadyCount > mWanted + kSpareReady) mWork.NotifyOne();
  }

  void AddMapped(Block* block) REQUIRES(mMutex) {
    ++mBlocksMapped;
    ++mBlocksHeld;
    PushReady(block);
  }

  void PushReady(Block* block) REQUIRES(mMutex) {
    block->next = mReady;
    mReady = block;
    ++mReadyCount;
  }

  std::size_t WantedNow(Clock::time_point now) const REQUIRES(mMutex) {
    if (mTakenCount == 0) return mFloor;
    const Clock::time_point last = mTakenAt[(mTakenCount - 1) % mTakenAt.size()];
    if (now - last > kIdleRelease) return mFloor;
    std::size_t recent = 0;
    const std::size_t known = std::min<std::size_t>(mTakenCount, mTakenAt.size());
    for (std::size_t i = 0; i < known; ++i) recent += now - mTakenAt[i] <= kDemandWindow ? 1 : 0;
    return std::max(mFloor, std::min(kMostReady, recent + 1));
  }

  void StartProvisioner() REQUIRES(mMutex) {
    if (mProvisioning) return;
    mProvisioning = true;
    // They live as long as the process, as the rooms do.
    for (int i = 0; i < kProvisioners; ++i) std::thread([this] { Provide(); }).detach();
  }

  // Keeps the ready blocks at what recording wants: maps and touches them
  // ahead of need, with the other provisioners while far behind, and unmaps
  // those that idle.
  void Provide() EXCLUDES(mMutex) {
    // Woken by the recording thread, it would otherwise often be put on that
    // thread's core and take it over while it touches a block.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    mMutex.lock();
    for (;;) {
      mWanted = WantedNow(Clock::now());
      const std::size_t keep = mWanted <= mFloor ? mWanted : mWanted + kSpareReady;
      if (mReadyCount + mMapping < mWanted) {
        ++mMapping;
        if (mReadyCount + mMapping < mWanted) mWork.NotifyOne();
        mMutex.unlock();
        Block* const mapped = MapBlock();
        mMutex.lock();
        --mMapping;
        if (!mapped) {
          mWork.WaitFor(mMutex, kProvisionerNap);
          continue;
        }
        AddMapped(mapped);
      } else if (mReadyCount > keep) {
        Block* const spare = mReady;
        mReady = spare->next;
        --mReadyCount;
        --mBlocksHeld;
        mMutex.unlock();
        UnmapBlock(spare);
        mMutex.lock();
      } else {
        mWork.WaitFor(mMutex, kProvisionerNap);
      }
    }
  }

  ravlo::Mutex mMutex;
  ravlo::CondVar mWork;
  Block* mCurrent GUARDED_BY(mMutex) = nullptr;
  std::size_t mUsed GUARDED_BY(mMutex) = 0;
  Block* mReady GUARDED_BY(mMutex) = nullptr;
  std::size_t mReadyCount GUARDED_BY(mMutex) = 0;
  std::size_t mWanted GUARDED_BY(mMutex) = 0;
  std::size_t mMapping GUARDED_BY(mMutex) = 0;  // blocks that provisioners are touching now
  std::size_t mFloor GUARDED_BY(mMutex) = 0;    // ready even when nothing records
  std::array<Clock::time_point, kMostReady> mTakenAt GUARDED_BY(mMutex){};
  std::uint64_t mTakenCount GUARDED_BY(mMutex) = 0;
  bool mProvisioning GUARDED_BY(mMutex) = false;
  std::uint64_t mBlocksMapped GUARDED_BY(mMutex) = 0;
  std::uint64_t mBlocksHeld GUARDED_BY(mMutex) = 0;
  std::uint64_t mBlocksCut GUARDED_BY(mMutex) = 0;
  std::uint64_t mBlocksRecycled GUARDED_BY(mMutex) = 0;
  std::uint64_t mRoomsTaken GUARDED_BY(mMutex) = 0;
  std::uint64_t mRoomsFromHeap GUARDED_BY(mMutex) = 0;
  std::atomic<std::uint64_t> mRoomsGivenBack{0};
};

// Never destroyed: rooms may be given back by destructors that run at exit.
KeyRooms& Rooms() {
  static KeyRooms* const rooms = new KeyRooms;
  return *rooms;
}

}  // namespace

void* TakeKeyRoom(std::size_t bytes, bool mayMap) { return Rooms().Take(bytes, mayMap); }

void GiveKeyRoom(void* room, std::size_t bytes) { Rooms().Give(room, bytes); }

}  // namespace detail

void host::KeepKeyRoomReady() { detail::Rooms().KeepOneReady(); }

host::KeyRoomFigures host::GetKeyRoomFigures() { return detail::Rooms().Figures(); }

}  // namespace ORSDK2015
