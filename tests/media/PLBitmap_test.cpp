// Bitmap row tables: owned, inverted, sub-rectangles and wrapped buffers.
#include "media/PLBitmap.h"

#include <gtest/gtest.h>

TEST(PLBitmap, RowOrderAndStride)
{
    PLAnyBmp top;
    top.Create(3, 2, 32, true);
    EXPECT_FALSE(top.IsBottomUp());
    // Three pixels of 4 bytes make 12 bytes with no padding between rows.
    EXPECT_EQ(top.GetStride(), 12);
    EXPECT_EQ(top.GetLowestRow(), top.GetLine(0));

    PLAnyInvBmp inv;
    inv.Create(3, 2, 32, true);
    EXPECT_TRUE(inv.IsBottomUp());
    EXPECT_EQ(inv.GetStride(), -12);
    EXPECT_EQ(inv.GetLowestRow(), inv.GetLine(1));
    EXPECT_EQ(inv.GetLine(0) - inv.GetLine(1), 12);

    EXPECT_THROW(top.Create(3, 2, 24, false), PLTextException);
    EXPECT_THROW(top.Create(0, 2, 32, false), PLTextException);
    EXPECT_THROW(top.Create(70000, 70000, 32, false), PLTextException);
}

TEST(PLBitmap, SubBitmapViewsParentRows)
{
    for (const bool inverted : {false, true}) {
        std::unique_ptr<PLBmp> parent = inverted ? std::unique_ptr<PLBmp>(new PLAnyInvBmp) : std::make_unique<PLAnyBmp>();
        parent->Create(10, 8, 32, true);
        PLSubBmp sub(*parent, 2, 3, 4, 5);
        EXPECT_EQ(sub.GetWidth(), 4);
        EXPECT_EQ(sub.GetHeight(), 5);
        EXPECT_EQ(sub.IsBottomUp(), inverted);
        EXPECT_EQ(sub.GetLine(0), parent->GetLine(3) + 8);
        EXPECT_EQ(sub.GetLine(4), parent->GetLine(7) + 8);
        EXPECT_EQ(sub.GetLowestRow(), inverted ? parent->GetLine(7) + 8 : parent->GetLine(3) + 8);
        sub.SetPixel(0, 0, 0x12345678);
        EXPECT_EQ(parent->GetPixel(2, 3), 0x12345678u);
        // Even the size and depth it already has are refused here, unlike the wrapper bitmap
        // below, which accepts a matching Create.
        try {
            sub.Create(4, 5, 32, true);
            ADD_FAILURE();
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRDECODER);
            EXPECT_STREQ(e.what(), "PLSubBmp can only wrap existing buffer.\n");
        }
        // Columns 8 to 11 would run past the parent's width of 10.
        EXPECT_THROW(PLSubBmp(*parent, 8, 0, 4, 1), PLTextException);
    }
}

TEST(PLBitmap, WrapBitmapOverCallerBuffer)
{
    std::vector<uint8_t> buffer(4 * 3 * 4);
    for (const int stride : {16, -16}) {
        PLWrapBmp wrap(buffer.data(), 32, 4, 3, stride);
        EXPECT_TRUE(wrap.HasAlpha());
        EXPECT_EQ(wrap.GetLowestRow(), buffer.data());
        EXPECT_EQ(wrap.GetLine(0), stride > 0 ? buffer.data() : buffer.data() + 32);
        EXPECT_NO_THROW(wrap.Create(4, 3, 32, true)); // same size: nothing to do
        try {
            wrap.Create(5, 3, 32, true);
            ADD_FAILURE();
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), PL_ERRDECODER);
            EXPECT_STREQ(e.what(), "Wrapper bitmaps cannot be created.\n");
        }
    }
}
