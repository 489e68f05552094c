#include "PngWriteQueue.h"

#include <algorithm>
#include <new>
#include <utility>

struct CPngWriteQueue::SJob {
    std::string path;
    std::vector<unsigned char> bgra;
    int width = 0;
    int height = 0;
    EPngChannels channels = EPngChannels::Rgb;
    // The pixel bytes counted against kMaxBytesInFlight until the file is written or dropped.
    std::size_t bytes = 0;
    std::vector<unsigned char> png;
    bool done = false;     // encoded, failed to encode, or dropped: ready for its turn
    bool encoded = false;  // `png` holds the file
    std::string error;     // why it could not be encoded
};

namespace {

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string OutOfMemory(const std::string& path) { return "cannot write \"" + path + "\": out of memory"; }

}  // namespace

CPngWriteQueue::CPngWriteQueue(unsigned maxImages)
    : maxImages_(maxImages != 0 ? maxImages : std::max(2u, Cores())),
      maxWorkers_(std::min(maxImages_, Cores())) {
    // A worker returns buffers under the lock: there it must not allocate.
    spare_.reserve(maxImages_);
}

CPngWriteQueue::~CPngWriteQueue() {
    Abandon();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool CPngWriteQueue::Add(std::string path, std::vector<unsigned char> bgra, int width, int height,
                         EPngChannels channels) {
    auto job = std::make_unique<SJob>();
    job->path = std::move(path);
    job->bgra = std::move(bgra);
    job->width = width;
    job->height = height;
    job->channels = channels;
    job->bytes = job->bgra.size();

    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] {
        const std::size_t inFlight = InFlight();
        return dropping_ || inFlight == 0 ||
               (inFlight < maxImages_ && bytesInFlight_ + job->bytes <= kMaxBytesInFlight);
    });
    if (dropping_) return false;
    // A worker for it when none is free. Whatever cannot be made (a thread, room in the list)
    // throws before the image counts, leaving the queue as it was.
    if (idleWorkers_ <= added_ - taken_ && workers_.size() < maxWorkers_) {
        workers_.reserve(maxWorkers_);
        workers_.emplace_back([this] { WorkerLoop(); });
    }
    jobs_.push_back(std::move(job));
    ++added_;
    bytesInFlight_ += jobs_.back()->bytes;
    lock.unlock();
    work_.notify_one();
    return true;
}

std::size_t CPngWriteQueue::InFlight() const { return jobs_.size() + (writing_ ? 1 : 0); }

std::vector<unsigned char> CPngWriteQueue::SpareBuffer() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<unsigned char> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

bool CPngWriteQueue::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return InFlight() == 0; });
    return !failure_.has_value();
}

void CPngWriteQueue::Abandon() {
    std::unique_lock<std::mutex> lock(mutex_);
    dropping_ = true;
    room_.wait(lock, [&] { return InFlight() == 0; });
}

std::size_t CPngWriteQueue::WrittenCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::size_t CPngWriteQueue::TriedCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return written_ + (failure_.has_value() ? 1 : 0);
}

std::optional<CPngWriteQueue::SFailure> CPngWriteQueue::Failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void CPngWriteQueue::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        work_.wait(lock, [&] { return stopping_ || taken_ < added_; });
        --idleWorkers_;
        if (taken_ == added_) return;
        // The images before it may be gone from the list; it stays there until it is done.
        SJob& job = *jobs_[taken_ - removed_];
        ++taken_;
        // An image handed in after a failure, or left when the queue was abandoned, is not encoded.
        const bool drop = dropping_;
        lock.unlock();
        if (!drop) {
            try {
                job.encoded = EncodePngBgra(job.path, job.bgra.data(), job.width, job.height, job.channels,
                                            &job.png, &job.error);
            } catch (const std::bad_alloc&) {
                job.error = OutOfMemory(job.path);
            }
        }
        lock.lock();
        // The pixels are not needed any more (their bytes stay counted until the file is written):
        // the buffer is kept for a later capture, as many as may be in flight at once.
        if (spare_.size() < maxImages_ && job.bgra.capacity() > 0) spare_.push_back(std::move(job.bgra));
        std::vector<unsigned char>().swap(job.bgra);
        job.done = true;
        WriteInTurn(lock);
    }
}

void CPngWriteQueue::WriteInTurn(std::unique_lock<std::mutex>& lock) {
    while (!writing_ && !jobs_.empty() && jobs_.front()->done) {
        std::unique_ptr<SJob> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++removed_;
        writing_ = true;
        const bool drop = dropping_;
        lock.unlock();
        bool written = false;
        std::string error = std::move(job->error);
        if (!drop && job->encoded) {
            try {
                written = WriteEncodedPng(job->path, job->png, &error);
            } catch (const std::bad_alloc&) {
                error = OutOfMemory(job->path);
            }
        }
        const std::size_t bytes = job->bytes;
        std::string path = std::move(job->path);
        job.reset();
        lock.lock();
        writing_ = false;
        bytesInFlight_ -= bytes;
        if (written) {
            ++written_;
        } else if (!drop) {
            failure_ = SFailure{std::move(path), std::move(error)};
            dropping_ = true;
        }
        room_.notify_all();
    }
}
