// The small utilities every module leans on.
#include "core_test_support.h"

#include "core/utils.h"

#include <cmath>
#include <cstdlib>

namespace {

// The empty string counts as numeric; any character outside 0 to 9, including a sign, a blank or a
// decimal point, makes the text fail.
TEST(CoreUtils, NumbersAndTrimming) {
    EXPECT_TRUE(isNumeric(""));
    EXPECT_TRUE(isNumeric("0123456789"));
    for (const char* text : {"12a", " 12", "-1", "1.5"}) {
        EXPECT_FALSE(isNumeric(text)) << text;
    }

    // trimString strips any character of the set from both ends, so a text of blanks alone comes
    // back empty, while leftTrim and rightTrim strip only one end.
    const std::string blanksAndLineEnds = " \r\n";
    std::string text = " a b \r\n";
    EXPECT_EQ(trimString(text, blanksAndLineEnds), "a b");
    std::string blanks = "   ";
    EXPECT_EQ(trimString(blanks, blanksAndLineEnds), "");
    std::string left = "xxaxx";
    EXPECT_EQ(leftTrim(left, "x"), "axx");
    std::string right = "xxaxx";
    EXPECT_EQ(rightTrim(right, "x"), "xxa");
}

// Leading blanks, exponents and hex are taken; any trailing character (even a blank), an empty
// text, or a value beyond float range yields 0.
TEST(CoreUtils, SafeStringToFloatTakesOnlyAWholeNumber) {
    const std::pair<const char*, float> cases[] = {
        {"1.5", 1.5f}, {" 1.5", 1.5f}, {"-2e1", -20.0f}, {"0x10", 16.0f},
        {"1.5 ", 0.0f}, {"", 0.0f},    {"abc", 0.0f},    {"1e999", 0.0f}, {"1.5x", 0.0f},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(safeStringToFloat(text), value) << '"' << text << '"';
    }
}

// Erasing "ab" from "aabb" leaves "ab", which is erased in turn, giving ""; an empty pattern must
// leave the text unchanged rather than loop.
TEST(CoreUtils, EraseAllSubStrAlsoErasesWhatAnErasureForms) {
    std::string text = "aabb";
    eraseAllSubStr(text, "ab");
    EXPECT_EQ(text, "");
    text = "x--y--";
    eraseAllSubStr(text, "--");
    EXPECT_EQ(text, "xy");
    eraseAllSubStr(text, "");
    EXPECT_EQ(text, "xy");
}

TEST(CoreUtils, ReadFileKeepsNonEmptyLines) {
    winsim::ScopedAppData folder;
    const std::string path = folder.path() + "\\lines.txt";
    // The path uses backslashes, so the test writes through nativePath; ReadFile drops the empty
    // line but keeps the "\r".
    coretest::writeBytes(nativePath(path), "a\n\nb\r\n");
    EXPECT_EQ(ReadFile(path), "a\nb\r\n");

    // ReadFileByLine passes every line with its index from 0, empty ones included, returns 0 here,
    // and keeps "\r" at the end of a line.
    std::vector<std::pair<uint32_t, std::string>> lines;
    EXPECT_EQ(ReadFileByLine(path, [&lines](uint32_t i, const std::string& line) { lines.emplace_back(i, line); }),
              0);
    const std::vector<std::pair<uint32_t, std::string>> expected{{0, "a"}, {1, ""}, {2, "b\r"}, {3, ""}};
    EXPECT_EQ(lines, expected) << "a file ending in a line end yields a last, empty line";

    // A missing file gives an empty result and one line on stderr naming the path.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadFile(folder.path() + "\\missing.txt"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not read file " + folder.path() + "\\missing.txt. File does not exist.\n");
    // This overload takes a callback of the line alone; only ending is checked.
    ReadFileByLine(folder.path(), [](const std::string&) {});  // a folder: must end, whatever it yields
}

TEST(CoreUtils, CursorScaleFromTheAccessibilityPointerSize) {
    const HKEY user = HKEY_CURRENT_USER;
    // The scale is CursorBaseSize / 32 (48 gives 1.5, 256 gives 8.0); sizes outside 32 to 256,
    // such as 31 and 257, give 1.0.
    const std::pair<DWORD, float> sizes[] = {{32, 1.0f}, {48, 1.5f}, {256, 8.0f}, {31, 1.0f}, {257, 1.0f}};
    for (const auto& [size, scale] : sizes) {
        winsim::setRegistryDword(user, "Control Panel\\Cursors", "CursorBaseSize", size);
        EXPECT_EQ(getAccessibilityCursorScale(), scale) << size;
    }
    // A string value, even a numeric one, is not read as a size.
    winsim::setRegistryString(user, "Control Panel\\Cursors", "CursorBaseSize", "48");
    EXPECT_EQ(getAccessibilityCursorScale(), 1.0f) << "not a number value";
    winsim::removeRegistryValue(user, "Control Panel\\Cursors", "CursorBaseSize");
    EXPECT_EQ(getAccessibilityCursorScale(), 1.0f) << "no value";
}

// Intervals follow the tick count alone; the date written to the log follows
// the date and time, however they are set.
TEST(CoreUtils, TimeFollowsThePlatformClock) {
    // getTimeMillis follows the virtual tick count, which winsim::advance moves by exactly 1234.
    const int64_t before = getTimeMillis();
    winsim::advance(1234);
    EXPECT_EQ(getTimeMillis() - before, 1234);

    const std::string stamp = currentDateTime();  // e.g. 2024-03-07 14:05:09
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');

    constexpr int64_t TWO_DAYS_MS = 2 * 24 * 3600 * 1000;
    const int64_t beforeSet = getTimeMillis();
    winsim::shiftWallClock(-TWO_DAYS_MS);
    EXPECT_EQ(getTimeMillis(), beforeSet);
    // The stamp starts YYYY-MM-DD, so comparing the first ten characters as strings orders the
    // dates.
    EXPECT_LT(currentDateTime().substr(0, 10), stamp.substr(0, 10)) << "two days earlier";
    // The wall clock is put back for the tests that follow.
    winsim::shiftWallClock(TWO_DAYS_MS);
}

TEST(CoreUtils, RandZeroToOneStaysInRange) {
    // A fixed seed makes the 10000 draws the same on every run.
    srand(7);
    float highest = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float value = randZeroToOne();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        highest = std::max(highest, value);
    }
    EXPECT_GT(highest, 0.9f) << "spread over the whole range";
}

}  // namespace
