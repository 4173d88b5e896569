// Readers of named files refuse anything but a regular file, at once, and
// writers leave such a file as it is; a save changes nothing but the text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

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

// All three kinds go to ReadFile, and the FIFO also goes to LoadPlugin. Each call runs inside
// fifo.Run, whose false result is reported as blocking, because a plain open of a FIFO for reading
// waits until some writer turns up.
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
    // A refused read must leave the caller's string as it was, neither cleared nor partly filled.
    std::string text = "kept";
    EXPECT_TRUE(fifo.Run([&] { read = host::ReadFile(c.path, 1 << 20, text); })) << "blocked on " << c.path;
    EXPECT_EQ(read.message(), "cannot read " + c.path.string() + ": not a regular file but " + c.kind);
    EXPECT_EQ(text, "kept");
  }
  host::Status loaded = host::Status::Ok();
  EXPECT_TRUE(fifo.Run([&] { loaded = host::LoadPlugin(fifo.path()); })) << "the plug-in loader blocked";
  EXPECT_EQ(loaded.message(), "cannot load plug-in " + fifo.path().string() + ": not a regular file but a FIFO");

  // The reader follows the link and judges what lies behind it. Only the phrase is searched for,
  // so the test does not fix which of the two paths the message names.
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
    // The third argument is the default, handed back here because the FIFO is not read. After the
    // Set below, the same call gives 802 in spite of its default of 801, so the value is held by
    // the object although Set returned false.
    EXPECT_STREQ(config.Get("DataStream", "HostPort", "801"), "801");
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
  // The one entry is the FIFO itself; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";
  // The same folder still takes an ordinary file, so the refusal depends on the target alone.
  EXPECT_TRUE(host::WriteFileAtomically(folder.path() / "other.json", "{}"));
}

// What a save replaces stays what it was: its mode, a link and what it
// points at; only temporaries that a killed save of the same file left go.
TEST_F(NamedFiles, AnAtomicWriteKeepsTheModeFollowsALinkAndClearsWhatAKilledWriteLeft) {
  const auto read = [](const std::filesystem::path& path) {
    std::string text;
    EXPECT_TRUE(host::ReadFile(path, 1 << 20, text)) << path;
    return text;
  };
  const auto scene = folder.path() / "scene.json";
  ASSERT_TRUE(host::WriteFileAtomically(scene, "old"));
  // The mode is set by hand between two saves, so the second save has to carry it over instead of
  // giving the file the mode of a new one.
  std::filesystem::permissions(scene, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(host::WriteFileAtomically(scene, "new"));
  EXPECT_EQ(std::filesystem::status(scene).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(read(scene), "new");

  std::filesystem::create_directory(folder.path() / "takes");
  const auto link = folder.path() / "link.json", dangling = folder.path() / "dangling.json";
  // Both targets are relative and resolve against the folder of the link. The second does not
  // exist yet, so writing through it has to create takes/made.json.
  std::filesystem::create_symlink("scene.json", link);
  std::filesystem::create_symlink("takes/made.json", dangling);
  ASSERT_TRUE(host::WriteFileAtomically(link, "through the link"));
  ASSERT_TRUE(host::WriteFileAtomically(dangling, "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(read(scene), "through the link");
  EXPECT_EQ(read(folder.path() / "takes" / "made.json"), "made");

  // A process that has gone, as a save killed with SIGKILL leaves it.
  const pid_t gone = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing buffers copied from
  // the test process.
  if (gone == 0) ::_exit(0);
  // Until waitpid collects it, the exited child stays a zombie and its pid still counts as
  // existing.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const auto temporary = [&](const std::string& of, pid_t pid) {
    const auto path = folder.path() / ("." + of + ".tmp-" + std::to_string(pid) + "-1");
    std::ofstream(path) << "partial";
    return path;
  };
  const auto stale = temporary("scene.json", gone);
  // Each survivor differs from the stale file in one respect: it belongs to another target, its
  // pid is that of the parent process, which still runs, or its suffix holds no pid.
  const std::filesystem::path kept[] = {temporary("other.json", gone), temporary("scene.json", ::getppid()),
                                        folder.path() / ".scene.json.tmp-notes"};
  std::ofstream(kept[2]) << "not ours";
  ASSERT_TRUE(host::WriteFileAtomically(scene, "after the kill"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
