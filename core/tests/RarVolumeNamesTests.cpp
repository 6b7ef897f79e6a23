/*
 * Checks which volume name follows a given RAR volume and which name starts its set, under both
 * the partN numbering and the older .rar/.r00 numbering. Each case fixes both answers. The cases
 * include digit carries that widen the number or keep its leading zeros, the .r99 to .s00
 * rollover, and paths whose file name fits neither pattern.
 */
#include "core/RarVolumeNames.h"

#include <gtest/gtest.h>

using namespace morvelt;

TEST(RarVolumeNamesTest, NextAndFirstVolumeInBothNumberings)
{
    struct Case {
        const char* path;
        bool newNumbering;
        const char* next;
        const char* first;
    };
    const Case cases[] = {
        {"/a/set.part1.rar", true, "/a/set.part2.rar", "/a/set.part1.rar"},
        {"/a/set.part3.rar", true, "/a/set.part4.rar", "/a/set.part1.rar"},
        {"/a/set.part9.rar", true, "/a/set.part10.rar", "/a/set.part1.rar"},
        {"/a/set.part09.rar", true, "/a/set.part10.rar", "/a/set.part01.rar"},
        {"/a/set.part099.rar", true, "/a/set.part100.rar", "/a/set.part001.rar"},
        // Only the file name counts, not the folders above it.
        {"/v2/set.rar", true, "/v2/set.rar", "/v2/set.rar"},
        {"/a/set.rar", false, "/a/set.r00", "/a/set.rar"},
        {"/a/set.r00", false, "/a/set.r01", "/a/set.rar"},
        {"/a/set.r09", false, "/a/set.r10", "/a/set.rar"},
        {"/a/set.r99", false, "/a/set.s00", "/a/set.rar"},
        {"/a.b/set", false, "/a.b/set", "/a.b/set"},
    };
    for (const auto& c : cases) {
        // The loop shares one test body, so the trace tags every failed expectation with the path
        // that caused it.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.next, RarVolumeNames::next(c.path, c.newNumbering));
        EXPECT_EQ(c.first, RarVolumeNames::first(c.path, c.newNumbering));
    }
}
