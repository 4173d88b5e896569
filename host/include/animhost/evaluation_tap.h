#pragma once
// A look at every evaluation's result from outside the host (the browser view
// is one): the values the evaluation copied into bound models, handed over
// while the pass runs, so that a reader on another thread never takes the
// scene lock and the pass never waits for it.
#include <cstdint>
#include <span>

#include "fbsdk/fbmath.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/runtime.h"

namespace animhost {

// One value the evaluation copies: a device output node into a bound model's
// property.
struct TappedValue {
  enum class Property { kTranslation, kRotation, kOther };
  const ORSDK2015::FBModel* model;
  Property property;  // "Lcl Translation", "Lcl Rotation" or another
};

// Called on the evaluation thread with the scene lock held, in this order
// once per pass; it must not block, and BeginPass must not allocate unless
// the table changed. The scene is the one being evaluated; its models may
// be read.
class EvaluationTap {
 public:
  virtual ~EvaluationTap() = default;
  // Where the pass writes the value of each entry of the table (one vector
  // per entry, in table order), or null to skip the pass at no cost.
  // tableVersion changes whenever the table does.
  virtual ORSDK2015::FBVector3d* BeginPass(ORSDK2015::host::Runtime& runtime, std::span<const TappedValue> table,
                                           std::uint64_t tableVersion) = 0;
  // After the values were written; only when BeginPass answered a place.
  virtual void EndPass(ORSDK2015::FBTime localTime) = 0;
};

}  // namespace animhost
