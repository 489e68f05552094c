#pragma once
// Writes a series of captured images as PNG files on worker threads, so that the caller draws the
// next image while earlier ones are compressed. Images are encoded side by side, and their files
// are written one at a time in the order they were handed in, each as WritePngBgra writes it
// (through a temporary file, with the same reasons on failure). So the files written are always
// the first ones handed in: once a file fails, no later one is written, and the failure kept is the
// first in that order.
//
// At most `maxImages` images are in flight (handed in and not yet written or dropped), holding no
// more than kMaxBytesInFlight of pixels unless one image alone is larger; Add waits for room. The
// workers are started as the images need them, up to one per core; they are threads of the queue's
// own, not ParallelFor's, which returns only when its batch is done, whereas these go on while the
// caller draws. Add, Finish and Abandon are called from one thread, the owner's.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PngWriter.h"

class CPngWriteQueue {
public:
    static constexpr std::size_t kMaxBytesInFlight = std::size_t{256} << 20;

    struct SFailure {
        std::string path;
        std::string error;  // as WritePngBgra gives it
    };

    // 0: one image per core, at least two (one drawn while one is written).
    explicit CPngWriteQueue(unsigned maxImages = 0);
    // Drops what is not written yet (as Abandon does) and stops the workers.
    ~CPngWriteQueue();
    CPngWriteQueue(const CPngWriteQueue&) = delete;
    CPngWriteQueue& operator=(const CPngWriteQueue&) = delete;

    // Takes the pixels (the capture's layout, as WritePngBgra reads them) to be written to the path,
    // after every image handed in before; waits while the queue is full. False, with nothing
    // queued, once a file has failed (Failure() says which) or the queue was abandoned.
    bool Add(std::string path, std::vector<unsigned char> bgra, int width, int height, EPngChannels channels);
    // A pixel buffer an earlier image was handed in with, to capture the next one into (empty when
    // none is spare): reusing them spares the system mapping fresh pages for every frame.
    std::vector<unsigned char> SpareBuffer();
    // Waits until every image handed in is written or dropped. True when every one was written.
    bool Finish();
    // Drops every image whose file is not written yet and waits for the file being written, if any,
    // so that none is left half-written. Later Adds are refused.
    void Abandon();

    // The files written so far: the first this many handed in.
    std::size_t WrittenCount() const;
    // The files whose writing was tried so far: the ones written and the one that failed, if any.
    std::size_t TriedCount() const;
    // The first file that could not be written, and why.
    std::optional<SFailure> Failure() const;
    unsigned MaxImages() const { return maxImages_; }

private:
    struct SJob;

    // Handed in and not yet written or dropped: the list and the one being written. Under the lock.
    std::size_t InFlight() const;
    void WorkerLoop();
    // Writes the encoded images whose turn has come, unless another worker is at it; called and
    // returning with the lock held.
    void WriteInTurn(std::unique_lock<std::mutex>& lock);

    const unsigned maxImages_;
    const unsigned maxWorkers_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // workers: an image to encode, or stop
    std::condition_variable room_;  // the owner: an image written or dropped
    // The images in flight in the order handed in, the next to write first; the workers take them
    // for encoding in the same order and leave them in place, so that nothing is allocated under
    // the lock on their side.
    std::deque<std::unique_ptr<SJob>> jobs_;
    std::vector<std::vector<unsigned char>> spare_;  // pixel buffers encoded from, for reuse
    std::size_t added_ = 0;
    std::size_t taken_ = 0;    // images taken by a worker for encoding
    std::size_t removed_ = 0;  // images taken off the list's front to be written or dropped
    std::size_t written_ = 0;
    std::size_t bytesInFlight_ = 0;
    unsigned idleWorkers_ = 0;
    bool writing_ = false;   // a worker is writing files
    bool dropping_ = false;  // a file failed or the queue was abandoned: nothing more is written
    bool stopping_ = false;
    std::optional<SFailure> failure_;
    std::vector<std::thread> workers_;
};
