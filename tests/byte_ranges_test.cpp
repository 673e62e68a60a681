/*
 * Pins down the set arithmetic of ByteRanges, written here as {offset, length} with exclusive
 * ends. Add calls arrive out of order and Ranges must come back sorted and merged; two separated
 * ranges then serve the coverage queries, Complement and Clip.
 */
#include <gtest/gtest.h>

#include "base/byte_ranges.h"

namespace platix {
namespace {

std::vector<ByteRange> Of(const ByteRanges& set) { return set.Ranges(); }

TEST(ByteRanges, AddingMergesTouchingAndOverlappingRangesInOrder) {
    ByteRanges set;
    set.Add(100, 10);
    set.Add(0, 10);
    set.Add(50, 0);
    set.Add(10, 5);    // touches [0, 10)
    set.Add(105, 20);  // overlaps [100, 110)
    set.Add(200, 10);
    EXPECT_EQ(Of(set), (std::vector<ByteRange>{{0, 15}, {100, 25}, {200, 10}}));
    // [14, 204) ends inside [200, 210), so the merged end stays 210 and is not shortened to 204.
    set.Add(14, 190);  // swallows the middle and reaches the last
    EXPECT_EQ(Of(set), (std::vector<ByteRange>{{0, 210}}));
    EXPECT_EQ(set.TotalBytes(), 210);
}

TEST(ByteRanges, CoversOverlapsComplementAndClip) {
    ByteRanges set;
    set.Add(10, 10);
    set.Add(40, 10);
    EXPECT_TRUE(set.Covers(10, 10));
    EXPECT_TRUE(set.Covers(12, 3));
    EXPECT_FALSE(set.Covers(15, 10));
    EXPECT_FALSE(set.Covers(0, 5));
    EXPECT_TRUE(set.Overlaps(19, 5));
    // [20, 40) exactly fills the gap and touches both neighbours without sharing a byte.
    EXPECT_FALSE(set.Overlaps(20, 20));
    EXPECT_TRUE(set.Overlaps(0, 41));
    EXPECT_EQ(Of(set.Complement(60)), (std::vector<ByteRange>{{0, 10}, {20, 20}, {50, 10}}));
    EXPECT_EQ(Of(set.Complement(45)), (std::vector<ByteRange>{{0, 10}, {20, 20}}));
    EXPECT_EQ(Of(ByteRanges{}.Complement(8)), (std::vector<ByteRange>{{0, 8}}));
    EXPECT_EQ(Of(set.Clip(15, 30)), (std::vector<ByteRange>{{15, 5}, {40, 5}}));
    EXPECT_TRUE(set.Clip(20, 20).Empty());
}

}  // namespace
}  // namespace platix
