#pragma once
// An interactive view in a headless context of 360 x 260 client pixels, with a recording main frame
// and a document, and the conversions the tests drive it with.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FakeMainFrame.h"
#include "HeadlessSession.h"
#include "KelvaneView.h"

class CHeadlessViewFixture : public ::testing::Test {
protected:
    static constexpr int kClientWidth = 360;
    static constexpr int kClientHeight = 260;

    void SetUp() override {
        std::string error;
        ASSERT_EQ(session_.Start(kClientWidth, kClientHeight, 0, &error, &frame_), EHeadlessStart::STARTED)
            << "the headless view cannot be made: " << error;
        view_ = &session_.View();
    }

    // The client pixel nearest to what shows domain point p.
    void Pixel(Vec2 p, int* x, int* y) const {
        const ViewportPx& vp = view_->GetViewport();
        const DomainRect& r = view_->GetVisibleRegion();
        const float fx = (p.x - r.xmin) / (r.xmax - r.xmin) * static_cast<float>(vp.width - 1);
        const float fy = (p.y - r.ymin) / (r.ymax - r.ymin) * static_cast<float>(vp.height - 1);
        *x = vp.left + static_cast<int>(std::lround(fx));
        *y = kClientHeight - vp.bottom - static_cast<int>(std::lround(fy));
    }
    // The domain point the pixel nearest to p shows.
    Vec2 Snap(Vec2 p) const {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        return view_->WindowToDomain(static_cast<float>(x), static_cast<float>(y));
    }

    CFakeMainFrame frame_;
    CKelvaneDoc doc_;
    // Goes before the document and the frame it was given.
    CHeadlessSession session_{doc_};
    CKelvaneView* view_ = nullptr;
};
