/*
 * Exercises component properties and the events they raise, first on one thread and then across
 * several. Values go in through assignment, Set, SetString or SetData and come back through Get,
 * AsString or GetData, while a counter registered on OnChange shows which writes fire. The event
 * tests call host::Access::Fire on a bare FBPropertyEvent, so the dispatch rules show without a
 * property in between. The threaded tests check that Remove waits for a running dispatch and that
 * a reader never sees a half-written vector.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "sdk_test_support.h"

using namespace ORSDK2015;
using sdk_test::EventCounter;
using sdk_test::HostTest;

namespace {

using PropertiesTest = HostTest;

TEST_F(PropertiesTest, ChangeEventsFireOnceForEachChange) {
  FBModelNull model("Bob:Hips");
  EventCounter counter;
  model.Show.OnChange.Add(&counter, counter.Handler());
  model.Show.OnChange.Add(&counter, counter.Handler());  // a second Add registers nothing
  EXPECT_EQ(model.Show.OnChange.GetCount(), 1);

  EXPECT_FALSE(model.Show);
  model.Show = true;
  // Stores the value already held, so it must raise no event and the count stays at 1.
  model.Show = true;
  EXPECT_TRUE(model.Show.Get());
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.lastSender, static_cast<IRegister*>(&model));
  EXPECT_EQ(counter.lastType, kFBEventChange);

  model.Show.OnChange.Remove(&counter, counter.Handler());
  model.Show = false;
  EXPECT_EQ(counter.count, 1);
}

TEST_F(PropertiesTest, ReadOnlyPropertiesRefusePlugInWrites) {
  FBAnimationNode node("n", "Lcl Rotation", 7);
  EXPECT_FALSE(node.UserId.Set(9));
  EXPECT_FALSE(node.UserId.SetString("9"));
  EXPECT_EQ(node.UserId, 7);
  // Host access goes past the read-only check that refused Set and SetString above.
  EXPECT_TRUE(host::Access::SetValue(node.UserId, 9));
  EXPECT_EQ(node.UserId, 9);
  EXPECT_TRUE(node.UserId.IsReadOnly());
}

TEST_F(PropertiesTest, TextAndDataOfEachType) {
  FBModelMarker marker("Bob:LFHD");
  FBDevice device("device");

  // Each text must be spelled exactly as AsString prints it, because the loop compares the output
  // with the input.
  struct Case {
    FBProperty* property;
    const char* text;
    FBPropertyType type;
  } cases[] = {
      {&marker.Show, "true", kFBPT_bool},           {&marker.Look, "-3", kFBPT_int},
      {&marker.Name, "LFHD", kFBPT_charptr},        {&marker.Translation, "1.5 -2 250", kFBPT_Vector3D},
      {&marker.Color, "0.3 0.9 1", kFBPT_ColorRGB}, {&device.SamplingPeriod, "0.008", kFBPT_Time},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property->GetName());
    EXPECT_EQ(c.property->GetPropertyType(), c.type);
    EXPECT_TRUE(c.property->SetString(c.text));
    EXPECT_STREQ(c.property->AsString(), c.text);
    if (c.type == kFBPT_charptr) continue;  // any text is a string
    EXPECT_FALSE(c.property->SetString("not a value ~"));
    EXPECT_STREQ(c.property->AsString(), c.text) << "a refused text changed the value";
  }
  // 99999999999 does not fit a 32-bit int and must be refused, not wrapped. The vector text below
  // is refused because it has two numbers for three components.
  EXPECT_FALSE(marker.Look.SetString("99999999999"));
  EXPECT_FALSE(marker.Translation.SetString("1 2"));

  const double values[3] = {4, 5, 6};
  ASSERT_TRUE(marker.Translation.SetData(values));
  double read[3] = {};
  ASSERT_TRUE(marker.Translation.GetData(read, sizeof(read)));
  EXPECT_EQ(FBVector3d(read), FBVector3d(4, 5, 6));
  EXPECT_FALSE(marker.Translation.GetData(read, sizeof(double)));  // too small

  ASSERT_TRUE(device.Status.SetData("Initialized"));
  // Five bytes hold four characters and the terminator. Text that is too long is shortened and
  // still succeeds, unlike the vector read above.
  char text[5];
  ASSERT_TRUE(device.Status.GetData(text, sizeof(text)));
  EXPECT_STREQ(text, "Init");  // cut to fit
  kLongLong ticks = 0;
  ASSERT_TRUE(device.SamplingPeriod.GetData(&ticks, sizeof(ticks)));
  // The period still holds the 0.008 seconds set by the table loop, which is 1/125 of a second.
  EXPECT_EQ(ticks, FBTime::kTicksPerSecond / 125);

  EXPECT_EQ(marker.PropertyFind("Lcl Translation"), &marker.Translation);
  EXPECT_EQ(marker.PropertyFind("Lcl Rotation"), &marker.Rotation);
  EXPECT_EQ(marker.PropertyFind("Nothing"), nullptr);
}

// Removes itself, and adds another handler, from inside a dispatch.
class SelfRemover : public ICallback {
 public:
  explicit SelfRemover(FBPropertyEvent& event) : mEvent(event) {}
  void OnEvent(HISender, HKEvent) {
    ++count;
    // The dispatching thread itself calls Remove here, so Remove must not wait for this dispatch
    // to end, or the test would hang.
    mEvent.Remove(this, static_cast<FBCallback>(&SelfRemover::OnEvent));
    mEvent.Add(&added, added.Handler());
  }
  int count = 0;
  EventCounter added;

 private:
  FBPropertyEvent& mEvent;
};

TEST_F(PropertiesTest, HandlersMayChangeTheEventWhileItFires) {
  FBPropertyEvent event;
  SelfRemover remover(event);
  event.Add(&remover, static_cast<FBCallback>(&SelfRemover::OnEvent));
  host::Access::Fire(event, nullptr, nullptr);
  EXPECT_EQ(remover.count, 1);
  EXPECT_EQ(remover.added.count, 0) << "a handler added during a dispatch waits for the next";
  // Only the added counter is registered by now, so remover.count stays at 1.
  host::Access::Fire(event, nullptr, nullptr);
  EXPECT_EQ(remover.count, 1);
  EXPECT_EQ(remover.added.count, 1);
}

TEST_F(PropertiesTest, DestroyedHandlersAreForgotten) {
  FBPropertyEvent event;
  {
    EventCounter counter;
    event.Add(&counter, counter.Handler());
    EXPECT_EQ(event.GetCount(), 1);
  }
  EXPECT_EQ(event.GetCount(), 0);
  host::Access::Fire(event, nullptr, nullptr);  // would call a dead object if it were still registered
  // The event may also go first.
  EventCounter counter;
  {
    // This event dies with the counter still registered; the counter's own destruction later must
    // not touch it.
    FBPropertyEvent shortLived;
    shortLived.Add(&counter, counter.Handler());
  }
}

// Blocks inside its handler until released.
class SlowHandler : public ICallback {
 public:
  void OnEvent(HISender, HKEvent) {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    // Waiting gives up the mutex, so the test thread can set released. The condition also covers a
    // release that comes before the wait begins.
    changed.wait(lock, [this] { return released; });
    finished = true;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
  // Atomic because the removing thread reads it without the mutex.
  std::atomic<bool> finished{false};
};

TEST_F(PropertiesTest, RemoveWaitsForARunningDispatch) {
  FBPropertyEvent event;
  SlowHandler handler;
  const auto callback = static_cast<FBCallback>(&SlowHandler::OnEvent);
  event.Add(&handler, callback);
  std::thread firing([&] { host::Access::Fire(event, nullptr, nullptr); });
  {
    std::unique_lock<std::mutex> lock(handler.mutex);
    // Remove starts only after the handler has been entered, so the dispatch cannot still be to
    // come.
    ASSERT_TRUE(handler.changed.wait_for(lock, std::chrono::seconds(10), [&] { return handler.entered; }));
  }
  std::thread removing([&] {
    event.Remove(&handler, callback);
    EXPECT_TRUE(handler.finished) << "Remove returned while the handler still ran";
  });
  {
    std::lock_guard<std::mutex> lock(handler.mutex);
    handler.released = true;
  }
  handler.changed.notify_all();
  firing.join();
  removing.join();
  EXPECT_EQ(event.GetCount(), 0);
}

TEST_F(PropertiesTest, ConcurrentWritersNeverTearAValue) {
  FBModelNull model("m");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Equal components expose a torn read: a mix of two writes, such as (5, 5, 6), fails the
    // comparison below.
    for (int i = 0; i < 20000; ++i) model.Translation = FBVector3d(i, i, i);
    stop = true;
  });
  int torn = 0;
  while (!stop) {
    // Copied once, because separate reads of the property could fall on either side of a write.
    const FBVector3d value = model.Translation;
    if (value[0] != value[1] || value[1] != value[2]) ++torn;
    model.Show = !model.Show;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(FBVector3d(model.Translation), FBVector3d(19999, 19999, 19999));
}

}  // namespace
