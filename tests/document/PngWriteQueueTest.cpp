// The series writer: images handed in come out in their own files, with the bytes the one-thread
// writer gives them, in order; a failure stops the series at its file with the one-thread reason;
// abandoning leaves only whole files, the first ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "PngReadBack.h"
#include "PngWriteQueue.h"

namespace {

constexpr int kWidth = 173;
constexpr int kHeight = 41;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in the folder, sorted; a temporary left behind would show here.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FrameName(int frame) { return "f_" + std::to_string(frame) + ".png"; }

// Frame k of the series, captured into a buffer the queue gave back when it has one: a buffer
// handed out while its image was still being encoded would spoil that image.
std::vector<unsigned char> Capture(CPngWriteQueue& queue, int frame) {
    std::vector<unsigned char> pixels = queue.SpareBuffer();
    const std::vector<unsigned char> image = TestCapture(kWidth, kHeight, frame);
    pixels.assign(image.begin(), image.end());
    return pixels;
}

// In flight at once: one image, two, three, and one per core.
const unsigned kQueueSizes[] = {1, 2, 3, 0};

TEST(PngWriteQueue, EachImageComesOutInItsOwnFileWithTheBytesOfTheOneThreadWriter) {
    constexpr int kFrames = 24;
    TempDir reference;
    for (int k = 0; k < kFrames; ++k) {
        const std::vector<unsigned char> image = TestCapture(kWidth, kHeight, k);
        std::string error;
        ASSERT_TRUE(WritePngBgra(reference.File(FrameName(k)), image.data(), kWidth, kHeight,
                                 EPngChannels::Rgb, &error))
            << error;
    }
    for (const unsigned size : kQueueSizes) {
        SCOPED_TRACE("in flight " + std::to_string(size));
        TempDir dir;
        CPngWriteQueue queue(size);
        EXPECT_GE(queue.MaxImages(), size == 0 ? 2u : size);
        for (int k = 0; k < kFrames; ++k)
            ASSERT_TRUE(
                queue.Add(dir.File(FrameName(k)), Capture(queue, k), kWidth, kHeight, EPngChannels::Rgb));
        ASSERT_TRUE(queue.Finish());
        EXPECT_EQ(queue.WrittenCount(), std::size_t{kFrames});
        EXPECT_EQ(queue.TriedCount(), std::size_t{kFrames});
        EXPECT_FALSE(queue.Failure().has_value());
        EXPECT_EQ(queue.SpareBuffer().size(), std::size_t{kWidth} * kHeight * 4)
            << "buffers come back for reuse";
        for (int k = 0; k < kFrames; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(DecodesTo(dir.File(FrameName(k)), TestCapture(kWidth, kHeight, k), kWidth, kHeight,
                                  EPngChannels::Rgb));
            EXPECT_EQ(ReadBytes(dir.File(FrameName(k))), ReadBytes(reference.File(FrameName(k))));
        }
        EXPECT_EQ(FolderNames(dir.File("")), FolderNames(reference.File(""))) << "no temporaries left";
        // A queue that has finished takes more.
        ASSERT_TRUE(queue.Add(dir.File("more.png"), Capture(queue, 99), kWidth, kHeight, EPngChannels::Rgba));
        ASSERT_TRUE(queue.Finish());
        EXPECT_TRUE(DecodesTo(dir.File("more.png"), TestCapture(kWidth, kHeight, 99), kWidth, kHeight,
                              EPngChannels::Rgba));
    }
}

TEST(PngWriteQueue, AFailureStopsTheSeriesAtItsFileWithTheOneThreadReason) {
    constexpr int kFrames = 12;
    constexpr int kFailing = 4;
    struct Case {
        const char* name;
        // Frame kFailing's path and its image's width, given the folder.
        std::string (*path)(const TempDir&);
        int width;
    };
    const Case cases[] = {
        {"a folder that does not exist",
         [](const TempDir& d) { return d.File("missing/" + FrameName(kFailing)); }, kWidth},
        {"a folder in the way of the file",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.File(FrameName(kFailing)));
             return d.File(FrameName(kFailing));
         },
         kWidth},
        {"an image without pixels", [](const TempDir& d) { return d.File(FrameName(kFailing)); }, 0},
    };
    for (const Case& c : cases) {
        for (const unsigned size : kQueueSizes) {
            SCOPED_TRACE(std::string(c.name) + ", in flight " + std::to_string(size));
            TempDir dir;
            const std::string failingPath = c.path(dir);
            std::string expected;
            const std::vector<unsigned char> failingImage = TestCapture(kWidth, kHeight, kFailing);
            ASSERT_FALSE(WritePngBgra(failingPath, failingImage.data(), c.width, kHeight, EPngChannels::Rgb,
                                      &expected));
            CPngWriteQueue queue(size);
            int handedIn = 0;
            for (int k = 0; k < kFrames; ++k) {
                const std::string path = k == kFailing ? failingPath : dir.File(FrameName(k));
                if (!queue.Add(path, Capture(queue, k), k == kFailing ? c.width : kWidth, kHeight,
                               EPngChannels::Rgb))
                    break;
                ++handedIn;
            }
            EXPECT_GT(handedIn, kFailing);
            EXPECT_FALSE(queue.Finish());
            const std::optional<CPngWriteQueue::SFailure> failure = queue.Failure();
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->path, failingPath);
            EXPECT_EQ(failure->error, expected);
            EXPECT_EQ(queue.WrittenCount(), std::size_t{kFailing});
            EXPECT_EQ(queue.TriedCount(), std::size_t{kFailing + 1});
            for (int k = 0; k < kFailing; ++k)
                EXPECT_TRUE(DecodesTo(dir.File(FrameName(k)), TestCapture(kWidth, kHeight, k), kWidth,
                                      kHeight, EPngChannels::Rgb))
                    << k;
            // Nothing after the failed file, though later images were handed in and some encoded.
            for (int k = kFailing + 1; k < kFrames; ++k)
                EXPECT_FALSE(std::filesystem::exists(dir.File(FrameName(k)))) << k;
            // And no more is taken.
            EXPECT_FALSE(
                queue.Add(dir.File("later.png"), Capture(queue, 50), kWidth, kHeight, EPngChannels::Rgb));
            EXPECT_FALSE(std::filesystem::exists(dir.File("later.png")));
            const std::vector<std::string> names = FolderNames(dir.File(""));
            for (const std::string& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
    }
}

TEST(PngWriteQueue, AbandoningLeavesOnlyWholeFilesTheFirstOnes) {
    constexpr int kFrames = 40;
    // Abandoned right away, and by the destructor without a Finish.
    for (const bool byDestructor : {false, true}) {
        for (const unsigned size : {2u, 8u}) {
            SCOPED_TRACE(std::string(byDestructor ? "destructor" : "Abandon") + ", in flight " +
                         std::to_string(size));
            TempDir dir;
            std::size_t written = 0;
            {
                CPngWriteQueue queue(size);
                for (int k = 0; k < kFrames; ++k)
                    ASSERT_TRUE(queue.Add(dir.File(FrameName(k)), Capture(queue, k), kWidth, kHeight,
                                          EPngChannels::Rgb));
                if (!byDestructor) {
                    queue.Abandon();
                    written = queue.WrittenCount();
                    EXPECT_FALSE(queue.Failure().has_value()) << "abandoning is no failure";
                    EXPECT_FALSE(queue.Add(dir.File("later.png"), Capture(queue, 50), kWidth, kHeight,
                                           EPngChannels::Rgb));
                    // Finish after Abandon has nothing left to wait for.
                    EXPECT_TRUE(queue.Finish());
                }
            }
            std::size_t present = 0;
            while (present < kFrames &&
                   std::filesystem::exists(dir.File(FrameName(static_cast<int>(present)))))
                ++present;
            if (!byDestructor) {
                EXPECT_EQ(present, written);
            }
            // The files there are the first ones, each whole; nothing else is in the folder.
            EXPECT_EQ(FolderNames(dir.File("")).size(), present);
            for (std::size_t k = 0; k < present; ++k)
                EXPECT_TRUE(DecodesTo(dir.File(FrameName(static_cast<int>(k))),
                                      TestCapture(kWidth, kHeight, static_cast<int>(k)), kWidth, kHeight,
                                      EPngChannels::Rgb))
                    << k;
        }
    }
}

}  // namespace
