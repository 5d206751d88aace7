/*
 * Checks where the output folder setting is kept: key Default under section [OutputPath] of
 * VellumText.ini. A missing file, a missing section or an empty value all fall back to
 * DesktopFolder. The text-level reader IniValue is checked against one table of cases, and the
 * writer WithIniValue against another. Under Windows, the first table is also run through
 * GetPrivateProfileStringA, so the two readers must agree case by case.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <optional>
#ifdef _WIN32
#include <windows.h>
#undef WriteProfileString
#endif

#include "platform/platform.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"
#include "tests/test_folder.h"

namespace vellum {
namespace {

// Each test gets its own fresh scratch folder, so a file written by one test is never seen by
// another.
class SettingsTest : public ::testing::Test {
protected:
    test::ScratchDir dir;
    std::string File() const { return (dir.Path() / "VellumText.ini").string(); }
};

TEST_F(SettingsTest, WithoutAStoredValueTheDesktopIsTheDefault) {
    const std::string desktop = DesktopFolder();
    EXPECT_EQ(LoadOutputFolderFrom(File()), desktop);  // no file
    dir.Write("VellumText.ini", "[OutputPath]\nDefault=\n");
    EXPECT_EQ(LoadOutputFolderFrom(File()), desktop);  // empty value
    dir.Write("VellumText.ini", "[Other]\nDefault=x\n");
    EXPECT_EQ(LoadOutputFolderFrom(File()), desktop);  // other section
}

TEST_F(SettingsTest, AStoredValueComesBackUnchanged) {
    dir.Write("VellumText.ini", "[OutputPath]\r\nDefault=D:\\Out\r\n");
    EXPECT_EQ(LoadOutputFolderFrom(File()), "D:\\Out");
}

TEST_F(SettingsTest, SavingCreatesReplacesAndEmptiesTheValue) {
    ASSERT_TRUE(SaveOutputFolderTo(File(), "first"));
    EXPECT_EQ(LoadOutputFolderFrom(File()), "first");
    ASSERT_TRUE(SaveOutputFolderTo(File(), "second"));
    EXPECT_EQ(LoadOutputFolderFrom(File()), "second");
    // Saving an empty string keeps the key with an empty value rather than deleting it. Loading
    // then treats it like no value and gives the desktop.
    ASSERT_TRUE(SaveOutputFolderTo(File(), ""));
    EXPECT_EQ(LoadOutputFolderFrom(File()), DesktopFolder());
    EXPECT_EQ(ReadProfileString(File(), "OutputPath", "Default"), "");
}

TEST_F(SettingsTest, SavingKeepsTheRestOfTheFile) {
    dir.Write("VellumText.ini", "[Before]\nA=1\n[OutputPath]\nOther=2\nDefault=old\n[After]\nDefault=3\n");
    ASSERT_TRUE(SaveOutputFolderTo(File(), "new"));
    EXPECT_EQ(ReadProfileString(File(), "Before", "A"), "1");
    EXPECT_EQ(ReadProfileString(File(), "OutputPath", "Other"), "2");
    EXPECT_EQ(ReadProfileString(File(), "OutputPath", "Default"), "new");
    EXPECT_EQ(ReadProfileString(File(), "After", "Default"), "3");
}

// A 400-byte value is written whole, but loading returns only bytes 0 to 258.
TEST_F(SettingsTest, ALongValueIsReadAsItsFirst259Bytes) {
    const std::string value(400, 'v');
    ASSERT_TRUE(SaveOutputFolderTo(File(), value));
    EXPECT_EQ(LoadOutputFolderFrom(File()), value.substr(0, 259));
}

// The initialisation-file rules on the text itself, as the system's own functions read such
// files: names in any letter case, blanks around them, quotes around values, the first section
// and key that match.
struct IniCase {
    const char* name;
    std::string text;
    std::string section, key;
    // std::nullopt means no matching key was found, which is different from a key with an empty
    // value.
    std::optional<std::string> value;
};

// Shared by the reader test and the system comparison below, so each case here must also hold for
// GetPrivateProfileStringA.
const IniCase kIniCases[] = {
    {"plain", "[OutputPath]\nDefault=D:\\Out\n", "OutputPath", "Default", "D:\\Out"},
    {"CR LF and no last line end", "[OutputPath]\r\nDefault=x\r\n[b]\r\nk=v", "b", "k", "v"},
    {"letter case of names", "[outputpath]\nDEFAULT=x\n", "OutputPath", "Default", "x"},
    {"blanks and TABs around names and value", "  [ OutputPath ]  \n \tDefault \t=  a b \t\n", "OutputPath", "Default",
     "a b"},
    {"double quotes go", "[s]\nk=\"q v\"\n", "s", "k", "q v"},
    {"single quotes go", "[s]\nk='q'\n", "s", "k", "q"},
    {"unmatched quotes stay", "[s]\nk=\"q'\n", "s", "k", "\"q'"},
    {"an '=' in the value stays", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"empty value", "[s]\nk=\n", "s", "k", ""},
    {"a key before any section is in none", "k=1\n[s]\nother=2\n", "s", "k", std::nullopt},
    {"the key of another section", "[a]\nk=1\n[s]\nj=2\n", "s", "k", std::nullopt},
    {"the first matching key", "[s]\nk=1\nk=2\n", "s", "k", "1"},
    {"a line without '=' holds the key without a value", "[s]\nk\nk=3\n", "s", "k", std::nullopt},
    {"a line without '=' of another name is no key", "[s]\nj\nk=3\n", "s", "k", "3"},
    {"no file text", "", "s", "k", std::nullopt},
};

TEST(IniText, ReadsValuesAsTheSystemDoes) {
    for (const IniCase& c : kIniCases) EXPECT_EQ(IniValue(c.text, c.section, c.key), c.value) << c.name;
}

// The writer gives back whole new text. It emits LF line ends, adds the key after the section's
// last non-blank line, and appends a missing section at the end of the file.
TEST(IniText, WritingChangesOnlyTheKey) {
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"new file", "", "[OutputPath]\nDefault=v\n"},
        {"replaced in place", "[OutputPath]\nA=1\nDefault=old\nB=2\n", "[OutputPath]\nA=1\nDefault=v\nB=2\n"},
        {"added after the section's last line", "[OutputPath]\nA=1\n\n[Next]\nDefault=x\n",
         "[OutputPath]\nA=1\nDefault=v\n\n[Next]\nDefault=x\n"},
        {"section added at the end", "[Other]\r\nDefault=x\r\n", "[Other]\nDefault=x\n[OutputPath]\nDefault=v\n"},
        {"a key of the same name elsewhere stays", "[Other]\nDefault=x\n[outputpath]\n",
         "[Other]\nDefault=x\n[outputpath]\nDefault=v\n"},
    };
    for (const auto& c : cases) {
        const std::string after = WithIniValue(c.before, "OutputPath", "Default", "v");
        EXPECT_EQ(after, c.after) << c.name;
        // Every written text must read back as "v", so writer and reader stay consistent with each
        // other.
        EXPECT_EQ(IniValue(after, "OutputPath", "Default"), "v") << c.name;
    }
}

#ifdef _WIN32
// Under Windows (and Wine) the system's own reader stands beside ours: both give the same value.
TEST(IniText, AgreesWithTheSystemsReader) {
    test::ScratchDir dir;
    const std::string file = (dir.Path() / "case.ini").string();
    for (const IniCase& c : kIniCases) {
        dir.Write("case.ini", c.text);
        // A 260-byte buffer is enough for every value in the table. The returned length excludes
        // the terminator.
        char value[260] = {};
        const DWORD length = GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), "\x01missing", value,
                                                      sizeof value, file.c_str());
        const std::string system(value, length);
        // A missing key is mapped to the same default the system call uses, so "not found"
        // compares equal on both sides.
        EXPECT_EQ(IniValue(c.text, c.section, c.key).value_or("\x01missing"), system) << c.name;
    }
}
#endif

}  // namespace
}  // namespace vellum
