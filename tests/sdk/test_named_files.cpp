// Readers of named files refuse anything but a regular file, at once, and
// writers leave such a file as it is.
#include <gtest/gtest.h>

#include "fbsdk/host/files.h"
#include "fbsdk/host/plugins.h"
#include "fifo_watchdog.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using sdk_test::FifoWatchdog;
using sdk_test::HostTest;
using sdk_test::IsFifo;

namespace {

using NamedFiles = HostTest;

// Opening a FIFO that has no writer would normally block a reader, so the calls that meet one run
// under the watchdog, whose Run result tells whether they came back in time.
TEST_F(NamedFiles, ReadersRefuseWhatIsNotARegularFileWithoutWaiting) {
  FifoWatchdog fifo(folder.path() / "scene.json");
  struct Case {
    std::filesystem::path path;
    const char* kind;
  } cases[] = {
      {fifo.path(), "a FIFO"},
      {folder.path(), "a folder"},
      {"/dev/null", "a character device"},
  };
  for (const Case& c : cases) {
    host::Status read = host::Status::Ok();
    // The output string starts with a value, to show that a refused read leaves the caller's text
    // alone.
    std::string text = "kept";
    EXPECT_TRUE(fifo.Run([&] { read = host::ReadFile(c.path, 1 << 20, text); })) << "blocked on " << c.path;
    EXPECT_EQ(read.message(), "cannot read " + c.path.string() + ": not a regular file but " + c.kind);
    EXPECT_EQ(text, "kept");
  }
  // Starts as Ok, so the message compared below can only come from the loader.
  host::Status loaded = host::Status::Ok();
  EXPECT_TRUE(fifo.Run([&] { loaded = host::LoadPlugin(fifo.path()); })) << "the plug-in loader blocked";
  EXPECT_EQ(loaded.message(), "cannot load plug-in " + fifo.path().string() + ": not a regular file but a FIFO");

  // A link is judged by what it points to; otherwise a FIFO could be reached through a
  // harmless-looking name.
  const auto link = folder.path() / "link.json";
  std::filesystem::create_symlink(fifo.path(), link);
  host::Status linked = host::Status::Ok();
  std::string text;
  EXPECT_TRUE(fifo.Run([&] { linked = host::ReadFile(link, 1 << 20, text); }));
  EXPECT_NE(linked.message().find("not a regular file but a FIFO"), std::string::npos) << linked.message();
}

TEST_F(NamedFiles, AConfigurationFileThatIsAFifoIsNeitherReadNorReplaced) {
  FifoWatchdog fifo(folder.path() / "Device.txt");
  EXPECT_TRUE(fifo.Run([] {
    FBConfigFile config("@Device.txt");
    EXPECT_STREQ(config.Get("DataStream", "HostPort", "801"), "801");
    // Set reports false since nothing reaches the disk, yet the next Get returns 802 and no longer
    // the default it is given.
    EXPECT_FALSE(config.Set("DataStream", "HostPort", "802")) << "the settings are kept in memory only";
    EXPECT_STREQ(config.Get("DataStream", "HostPort", "801"), "802");
  }));
  EXPECT_TRUE(IsFifo(fifo.path()));
}

TEST_F(NamedFiles, AnAtomicWriteLeavesAFifoOrADeviceAsItIs) {
  FifoWatchdog fifo(folder.path() / "scene.json");
  const host::Status written = host::WriteFileAtomically(fifo.path(), "{}");
  EXPECT_EQ(written.message(), "cannot write " + fifo.path().string() + ": not a regular file but a FIFO");
  EXPECT_TRUE(IsFifo(fifo.path()));
  // The folder holds one entry, the FIFO itself, so a temporary file left beside it would make the
  // count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";
  // Writing an ordinary file in the same folder succeeds, which shows that the refusal concerns
  // the target and not the folder.
  EXPECT_TRUE(host::WriteFileAtomically(folder.path() / "other.json", "{}"));
}

}  // namespace
