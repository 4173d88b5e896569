/*
 * Checks FBConfigFile through files on disk: what each Set leaves in the text, what Get returns
 * for missing or malformed entries, and which names and values are refused. A name with a leading
 * @ lands in the runtime's config folder, so the tests can compare the written text with the
 * expected text. The last test drives host::ConfigDocument in memory, without a runtime. Where
 * messages are expected, stderr is captured around the calls that print them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "fbsdk/host/config_document.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using namespace std::string_literals;
using sdk_test::HostTest;
using sdk_test::ReadText;
using sdk_test::WriteText;

namespace {

using ConfigTest = HostTest;

TEST_F(ConfigTest, EverySetIsInTheFileAtOnce) {
  const auto path = folder.path() / "RavloOpticalDevice.txt";
  {
    FBConfigFile config("@RavloOpticalDevice.txt", false, false);
    EXPECT_EQ(std::filesystem::path(config.GetPath()), path);
    EXPECT_STREQ(config.Get("DataStream", "HostAddress", "localhost"), "localhost");
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading writes nothing";
    // Setting a value equal to the default still creates the entry, although Get would have
    // returned localhost without it.
    EXPECT_TRUE(config.Set("DataStream", "HostAddress", "localhost", nullptr));
    EXPECT_EQ(ReadText(path), "[DataStream]\nHostAddress=localhost\n");
    EXPECT_TRUE(config.Set("DataStream", "HostPort", "801", "server port"));
    EXPECT_TRUE(config.Set("DataStream", "HostAddress", "mocap-server", nullptr));
    // The changed HostAddress is rewritten in its old place, ahead of HostPort, and the text
    // passed as the fourth argument stands as a comment line above its entry.
    EXPECT_EQ(ReadText(path), "[DataStream]\nHostAddress=mocap-server\n; server port\nHostPort=801\n");
    // A value read from the file may be written back to the same key.
    EXPECT_TRUE(config.Set("DataStream", "HostPort", config.Get("DataStream", "HostPort", "0"), nullptr));
    EXPECT_STREQ(config.Get("DataStream", "HostPort", "0"), "801");
  }
  FBConfigFile reopened("@RavloOpticalDevice.txt");
  EXPECT_STREQ(reopened.Get("DataStream", "HostAddress", ""), "mocap-server");
  EXPECT_STREQ(reopened.Get("DataStream", "Missing", "100"), "100");
  // A null default comes back as null, which lets a caller tell a missing key from an empty value.
  EXPECT_EQ(reopened.Get("Other", "HostAddress", nullptr), nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path(), path) << "a temporary file was left behind";
  }
}

TEST_F(ConfigTest, ObjectsNamingOneFileShareIt) {
  FBConfigFile first("@Shared.txt"), second("@Shared.txt");
  first.Set("A", "one", "1");
  second.Set("A", "two", "2");
  EXPECT_STREQ(second.Get("A", "one", ""), "1");
  EXPECT_EQ(ReadText(folder.path() / "Shared.txt"), "[A]\none=1\ntwo=2\n") << "one object's write lost the other's";
}

TEST_F(ConfigTest, ReadsWhatIsValidInABadFileAndKeepsTheRest) {
  const std::string longValue(200000, 'a');
  // The s suffix on the last literal keeps everything after the embedded NUL; as a plain character
  // pointer the text would end there.
  const std::string text =
      "\xEF\xBB\xBF[DataStream]\r\n"
      "HostAddress = server-a\r\n"
      "a line without an equals sign\r\n"
      "HostAddress=server-b\r\n"
      "=no key\r\n"
      "Port=\xff\xfe\r\n"
      "Long=" +
      longValue +
      "\r\n"
      "[Broken\r\n"
      "Key = after broken \r\n"
      "; comment\r\n"
      "# another\r\n"
      "with\0nul=1\r\n"
      "Lone=carriage\rreturn\r\n"
      "Last=no newline"s;
  WriteText(folder.path() / "Bad.txt", std::string(text.data(), text.size()));
  FBConfigFile config("@Bad.txt");
  EXPECT_STREQ(config.Get("DataStream", "HostAddress", ""), "server-b") << "the later duplicate wins";
  EXPECT_STREQ(config.Get("DataStream", "Port", "default"), "default") << "invalid UTF-8 is not read";
  EXPECT_EQ(std::string(config.Get("DataStream", "Long", "")), longValue);
  // The header without its closing bracket opens no section, so Key still belongs to DataStream.
  // The spaces around its value are trimmed.
  EXPECT_STREQ(config.Get("DataStream", "Key", ""), "after broken");
  EXPECT_STREQ(config.Get("DataStream", "Last", ""), "no newline");
  EXPECT_EQ(config.Get("DataStream", "with", nullptr), nullptr);
  EXPECT_EQ(config.Get("DataStream", "Lone", nullptr), nullptr) << "a value cannot hold a line break";

  ASSERT_TRUE(config.Set("DataStream", "HostPort", "801"));
  const std::string written = ReadText(folder.path() / "Bad.txt");
  // Each fragment ends in a bare \n although the input used \r\n, so the rewrite must have changed
  // the line ends. The carriage return inside Lone is not a line end and stays.
  for (const std::string kept : {"a line without an equals sign\n", "=no key\n", "Port=\xff\xfe\n", "[Broken\n",
                                 "; comment\n", "Lone=carriage\rreturn\n"}) {
    EXPECT_NE(written.find(kept), std::string::npos) << "lost: " << kept;
  }
  // The last input line had no line end, so one has to be added before the new entry or the two
  // would run together.
  EXPECT_NE(written.find("Last=no newline\nHostPort=801\n"), std::string::npos);
  // The six are the line without an equals sign, the one without a key, the invalid UTF-8 Port,
  // the broken header, the line with a NUL and Lone. Comments and the earlier duplicate
  // HostAddress do not count.
  EXPECT_EQ(host::ConfigDocument::Parse(text).GetIgnoredLineCount(), 6);
}

TEST_F(ConfigTest, AnUnwritableFolderGivesOneMessageAndKeepsTheValue) {
  // A file where the folder should be: fails for every user, root included.
  WriteText(folder.path() / "blocker", "x");
  host::RuntimeOptions options = Options();
  options.configFolder = folder.path() / "blocker" / "config";
  // The new runtime is built before the assignment destroys the old one, so two exist for a
  // moment.
  runtime = std::make_unique<host::Runtime>(options);

  FBConfigFile config("@RavloOpticalDevice.txt");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(config.Set("DataStream", "HostAddress", "server"));
  EXPECT_FALSE(config.Set("DataStream", "HostPort", "801"));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find((folder.path() / "blocker" / "config" / "RavloOpticalDevice.txt").string()),
            std::string::npos)
      << messages;
  EXPECT_NE(messages.find("Not a directory"), std::string::npos) << messages;
  // Counting line ends counts messages: the second failed Set must add none.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  EXPECT_STREQ(config.Get("DataStream", "HostAddress", ""), "server");
  EXPECT_STREQ(config.Get("DataStream", "HostPort", ""), "801");
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsNeverOverwritten) {
  std::filesystem::create_directory(folder.path() / "Folder.txt");
  // Capturing starts before the constructor, so the message is caught whether opening the file or
  // Set prints it.
  testing::internal::CaptureStderr();
  FBConfigFile config("@Folder.txt");
  EXPECT_FALSE(config.Set("A", "b", "c"));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Folder.txt"), std::string::npos) << messages;
  EXPECT_STREQ(config.Get("A", "b", ""), "c");
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Folder.txt"));
}

TEST_F(ConfigTest, RefusesNamesAndValuesThatTheFileCannotHold) {
  testing::internal::CaptureStderr();
  // These names give no path, so there is no file write to fail and Set returns true. That differs
  // from a failed write, where Set returns false although the value is kept too.
  for (const char* name : {"@../Escape.txt", "@sub/Nested.txt", "@", "@.."}) {
    FBConfigFile config(name);
    EXPECT_STREQ(config.GetPath(), "") << name;
    EXPECT_TRUE(config.Set("A", "b", "c")) << "kept in memory";
    EXPECT_STREQ(config.Get("A", "b", ""), "c");
  }
  FBConfigFile config("@Values.txt");
  // A line break would split the entry, an equals sign would move the border between key and
  // value, and a closing bracket would end the section header early. \xc3 starts a two-byte UTF-8
  // sequence that never continues.
  EXPECT_FALSE(config.Set("A", "key", "two\nlines"));
  EXPECT_FALSE(config.Set("A", "k=v", "1"));
  EXPECT_FALSE(config.Set("A", "", "1"));
  EXPECT_FALSE(config.Set("A]", "k", "1"));
  EXPECT_FALSE(config.Set("A", "k", "\xc3"));
  EXPECT_FALSE(config.Set("A", "k", nullptr));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Values.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "Escape.txt"));
}

TEST_F(ConfigTest, WithoutARuntimeTheEnvironmentNamesTheFolder) {
  runtime.reset();
  const auto folderFromEnvironment = folder.path() / "from-env";
  ASSERT_EQ(setenv("ANIMHOST_CONFIG_DIR", folderFromEnvironment.c_str(), 1), 0);
  FBConfigFile config("@Env.txt");
  // The variable is gone before Set runs, so the folder must have been settled when config was
  // constructed. The folder does not exist until it is needed for the write.
  unsetenv("ANIMHOST_CONFIG_DIR");
  EXPECT_TRUE(config.Set("A", "b", "c"));
  EXPECT_EQ(ReadText(folderFromEnvironment / "Env.txt"), "[A]\nb=c\n");
}

TEST(ConfigDocument, PlacesNewEntriesInTheirSection) {
  host::ConfigDocument document = host::ConfigDocument::Parse("top=1\n[A]\nx=1\n\n[B]\ny=2\n");
  ASSERT_TRUE(document.Set("A", "z", "3", "added"));
  // An empty section name stands for the entries above the first header.
  ASSERT_TRUE(document.Set("", "first", "0"));
  ASSERT_TRUE(document.Set("C", "w", "4"));
  ASSERT_TRUE(document.Set(" B ", " y ", " 5 "));
  // z goes after the last entry of A but before the blank line, and the unknown section C is
  // appended after a blank line of its own. The padded B, y and 5 are trimmed, so they change y=2
  // to y=5 instead of adding an entry.
  EXPECT_EQ(document.ToText(), "top=1\nfirst=0\n[A]\nx=1\n; added\nz=3\n\n[B]\ny=5\n\n[C]\nw=4\n");
  ASSERT_NE(document.Find("B", "y"), nullptr);
  EXPECT_EQ(*document.Find("B", "y"), "5");
  EXPECT_EQ(document.Find("B", "x"), nullptr);
}

}  // namespace
