/*
 * Passes its calls on to the runtime that was current when the object was made; without one, Add
 * returns -1 and the other two return false.
 */
#include "fbsdk/fbreferencetime.h"
#include "runtime_state.h"

namespace ORSDK2015 {

FBReferenceTime::FBReferenceTime(HIObject /*object*/) : mRuntime(detail::RuntimeState::Current()) {}

FBReferenceTime::~FBReferenceTime() = default;

// A null name also gives -1 and adds no entry.
int FBReferenceTime::Add(const char* name) { return mRuntime && name ? mRuntime->AddReferenceTime(name) : -1; }

bool FBReferenceTime::Remove(int index) { return mRuntime && mRuntime->RemoveReferenceTime(index); }

bool FBReferenceTime::SetTime(int index, FBTime referenceTime, FBTime systemTime) {
  return mRuntime && mRuntime->SetReferenceTime(index, referenceTime, systemTime);
}

}  // namespace ORSDK2015
