// fname and fext: the name part and the extension of a DOS path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../namesplit/namesplit.h"
#include "../../platform/test/testplat.h"

namespace {

// Calls f on path; returns its result as a string and frees it.
std::string result_of(char* (*f)(const char*), const std::string& path) {
    // The path goes into a writable copy of its own, so that the comparison after the call shows
    // whether f wrote into its input.
    std::vector<char> input(path.begin(), path.end());
    input.push_back('\0');
    char* got = f(input.data());
    EXPECT_NE(got, nullptr) << path;
    EXPECT_EQ(std::string(input.data()), path) << "the input was changed";
    // The check for null above does not stop the test, so a null result goes on as an empty
    // string. The text is copied before the block is freed.
    std::string text = got ? got : "";
    plat_free(got);
    return text;
}

class NamesplitTest : public ::testing::Test {
protected:
    // The tests compare the heap block count with absolute numbers, and one changes
    // heap_fail_after, so each begins with a reset.
    void SetUp() override { tp::reset(); }
};

TEST_F(NamesplitTest, SplitsTheFinalComponentIntoNameAndExtension) {
    // The backslash, 78 letters and second backslash fill exactly 80 characters. FILE.TXT starts
    // at the 81st, so the path counts as ending in a backslash and both parts are empty.
    const std::string long_dir = "\\" + std::string(78, 'D') + "\\FILE.TXT";
    // The dot is character 77, so EXT takes 78 to 80 and the cut falls right behind it.
    const std::string long_name = std::string(76, 'X') + ".EXTENSION";
    struct Case {
        std::string path, name, ext;
    } cases[] = {
        {"qv.EXE", "qv", "EXE"},
        {"qv.exe", "qv", "exe"},
        {"LONGFILENAME.TXT", "LONGFILE", "TXT"},
        {"NAME.TEXT", "NAME", "TEX"},
        {"ONE.TWO.SIX", "ONE.TWO", "SIX"},
        {"README", "README", ""},
        {"README.", "README", ""},
        {"C:\\DIR.X\\FILE", "FILE", ""},
        {"C:\\DOS\\", "", ""},
        {"C:\\DOS\\EDIT.COM", "EDIT", "COM"},
        {"c:/dos/edit.com", "edit", "com"},
        {"A\\B/C.D", "C", "D"},
        {".", "", ""},
        {"..", "", ""},
        {"C:\\DOS\\..", "", ""},
        {"C:..", "", ""},
        {"C:FILE.DAT", "FILE", "DAT"},
        {"C:", "", ""},
        {"", "", ""},
        {"   C:\\A\\B.C", "B", "C"},
        {"  C:FILE.DAT", "FILE", "DAT"},
        {"*.?", "*", "?"},
        {".PROFILE", "", "PRO"},
        // Only the first 80 characters after the blanks count.
        {long_dir, "", ""},
        {"    " + long_dir, "", ""},
        {long_name, "XXXXXXXX", "EXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result_of(fname, c.path), c.name) << "fname of [" << c.path << "]";
        EXPECT_EQ(result_of(fext, c.path), c.ext) << "fext of [" << c.path << "]";
    }
    // result_of frees what it gets, so a block left here was allocated by fname or fext and not
    // handed back.
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST_F(NamesplitTest, EachResultIsAFreshHeapBlockOfTheCaller) {
    char* a = fname("C:\\DOS\\EDIT.COM");
    char* b = fname("C:\\DOS\\EDIT.COM");
    char* e = fext("C:\\DOS\\");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(e, nullptr);
    // Both blocks are still held here, so equal addresses would mean a shared buffer.
    EXPECT_NE(a, b);
    // The empty extension of a path ending in a backslash counts as a block too.
    EXPECT_EQ(tp::heap_blocks, 3);
    plat_free(a);
    plat_free(b);
    plat_free(e);
    EXPECT_EQ(tp::heap_blocks, 0);
}

TEST_F(NamesplitTest, WithoutMemoryBothGiveNull) {
    tp::heap_fail_after = 0;
    EXPECT_EQ(fname("qv.EXE"), nullptr);
    EXPECT_EQ(fext("qv.exe"), nullptr);
    EXPECT_EQ(fext("README"), nullptr);  // even an empty result needs its block
    EXPECT_EQ(tp::heap_blocks, 0);
}

}  // namespace
