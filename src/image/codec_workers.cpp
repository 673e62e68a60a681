/*
 * Passes slot numbers through a ring to a fixed set of threads and tracks which slots are
 * finished. Submit clears a slot's mark and queues it; Run takes the oldest entry, calls Process
 * with the mutex released and sets the mark that Wait sleeps on. A slot must be finished before it
 * is submitted again, which also keeps the ring from overflowing.
 */
#include "image/codec_workers.h"

#include <algorithm>

namespace platix {

CodecWorkers::CodecWorkers(SlotWork& work, int workers, std::size_t slots)
    : work_(work), queue_(slots), done_(slots, 1) {
    threads_.reserve(static_cast<std::size_t>(std::max(workers, 1)));
    for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { Run(); });
}

CodecWorkers::~CodecWorkers() {
    for (std::size_t slot = 0; slot < done_.size(); ++slot) Wait(slot);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void CodecWorkers::Submit(std::size_t slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[slot] = 0;
        queue_[(head_ + waiting_) % queue_.size()] = slot;
        ++waiting_;
    }
    queued_.notify_one();
}

void CodecWorkers::Wait(std::size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done_[slot] != 0; });
}

int CodecWorkers::Count(int requested) {
    if (requested > 0) return requested;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxDefaultWorkers);
}

void CodecWorkers::Run() {
    for (;;) {
        std::size_t slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [&] { return waiting_ > 0 || ending_; });
            // Leaves only with an empty ring, so slots queued before ending_ was set are still
            // processed.
            if (waiting_ == 0) return;
            slot = queue_[head_];
            head_ = (head_ + 1) % queue_.size();
            --waiting_;
        }
        work_.Process(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[slot] = 1;
        }
        finished_.notify_all();
    }
}

}  // namespace platix
