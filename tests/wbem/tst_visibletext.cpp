// SPDX-License-Identifier: MIT
// Text from outside made safe to show: controls and direction marks stand
// visibly, everything else as it is; an address without its user and
// password, whatever else it holds.
#include "wbem/VisibleText.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(VisibleText, ControlsAndDirectionMarksStandAsTheirBytes)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"plain words, \"quoted\" and C:\\path", "plain words, \"quoted\" and C:\\path"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x92\xBE",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x92\xBE"},
        {"title\x1B]0;owned\x07 red\x1B[31m", "title\\x1B]0;owned\\x07 red\\x1B[31m"},
        {std::string("nul\0tab\tline\nret\r", 17), "nul\\x00tab\\x09line\\x0Aret\\x0D"},
        {"del\x7F c1\xC2\x9B", "del\\x7F c1\\xC2\\x9B"},
        {"\xE2\x80\xAEgnp.exe", "\\xE2\\x80\\xAEgnp.exe"}, // U+202E
        {"\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F \xD8\x9C",
         "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9 \\xE2\\x80\\x8F \\xD8\\x9C"},
        {"\xE2\x80\x94 dash stays", "\xE2\x80\x94 dash stays"}, // U+2014 is text
        {"caf\xE9 \xC3", "caf\\xE9 \\xC3"},                     // not UTF-8
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
        EXPECT_EQ(VisibleText(c.out), c.out) << "shown twice reads the same";
    }
}

TEST(VisibleText, AddressesLoseTheirUserAndPassword)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"http://ann:secret@mon:9090/prom", "http://mon:9090/prom"},
        {"https://ann@mon/", "https://mon/"},
        {"http://ann:p%40ss@mon", "http://mon"},
        {"http://ann:p@ss@mon/x", "http://mon/x"},
        {"http://ann:se/cr?e#t@mon/x", "http://mon/x"},
        {"http://ann:secret@[::1", "http://[::1"},
        {"http://mon:9090/", "http://mon:9090/"},
        {".", "."},
        {"", ""},
        {"ann:secret@mon", "mon"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlWithoutCredentials(c.in), c.out) << c.in;
}
