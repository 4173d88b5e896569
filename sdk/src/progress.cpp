/*
 * Reports a progress display to the runtime as a stream of records. Construction adds an opened
 * record, each property write adds one with the new value, and destruction adds the closed record,
 * all under one id. Without a current runtime the properties still keep their values, but nothing
 * is recorded.
 */
#include "fbsdk/fbprogress.h"
#include "fbsdk/host/access.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace detail {

class ProgressState {
 public:
  using Kind = host::ProgressRecord::Kind;

  // The runtime is looked up once and held by a shared pointer, so the closing record reaches the
  // same runtime as the opening one. mRuntime must stay declared before mId, whose initialiser
  // uses it.
  ProgressState() : mRuntime(RuntimeState::Current()), mId(mRuntime ? mRuntime->NextProgressId() : 0) {
    Record(Kind::kOpened, std::string(), 0);
  }
  ~ProgressState() { Record(Kind::kClosed, std::string(), 0); }

  // Every write is shown, even one that repeats the value.
  template <class T>
  class Shown final : public FBPropertyAccessor<T> {
   public:
    Shown(ProgressState& state, Kind kind) : mState(state), mKind(kind) {}
    T Get() const override {
      ravlo::MutexLock lock(mMutex);
      return mValue;
    }
    bool Set(const T& value) override {
      {
        // The lock covers the value only and is released before the runtime is called.
        ravlo::MutexLock lock(mMutex);
        mValue = value;
      }
      // Texts travel in the record's text with percent 0; a percentage travels as the number with
      // an empty text.
      if constexpr (std::is_same_v<T, FBString>) {
        mState.Record(mKind, value.AsStdString(), 0);
      } else {
        mState.Record(mKind, std::string(), value);
      }
      return true;
    }

   private:
    ProgressState& mState;
    const Kind mKind;
    mutable ravlo::Mutex mMutex;
    T mValue GUARDED_BY(mMutex){};
  };

  bool CancelRequested() const { return mRuntime && mRuntime->IsCancelRequested(); }

  Shown<FBString> caption{*this, Kind::kCaption};
  Shown<FBString> text{*this, Kind::kText};
  Shown<int> percent{*this, Kind::kPercent};

 private:
  void Record(Kind kind, std::string value, int percentValue) {
    if (!mRuntime) return;
    host::ProgressRecord record;
    record.progressId = mId;
    record.kind = kind;
    record.text = std::move(value);
    record.percent = percentValue;
    mRuntime->AddProgressRecord(std::move(record));
  }

  const std::shared_ptr<RuntimeState> mRuntime;
  const int mId;
};

}  // namespace detail

FBProgress::FBProgress()
    : mState(std::make_unique<detail::ProgressState>()),
      Caption(nullptr, "Caption"),
      Text(nullptr, "Text"),
      Percent(nullptr, "Percent") {
  host::Access::SetAccessor(Caption, &mState->caption);
  host::Access::SetAccessor(Text, &mState->text);
  host::Access::SetAccessor(Percent, &mState->percent);
}

FBProgress::~FBProgress() = default;

bool FBProgress::UserRequestCancell() const { return mState->CancelRequested(); }

}  // namespace ORSDK2015
