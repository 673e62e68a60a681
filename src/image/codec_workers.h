// Threads that run the codec work of blocks (compressing, restoring) while the job's
// own thread reads and writes. The job's thread hands a slot number over with
// Submit and takes it back with Wait; between the two only one worker touches the
// slot. The queue and the done marks are the only state the threads share.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace platix {

// The work of one block, done on a worker; touches nothing but its slot.
class SlotWork {
public:
    virtual ~SlotWork() = default;
    virtual void Process(std::size_t slot) = 0;
};

class CodecWorkers {
public:
    // `workers` threads (at least 1) for `slots` slot numbers, 0 to slots - 1.
    CodecWorkers(SlotWork& work, int workers, std::size_t slots);
    // Waits for every slot handed over, then ends the threads.
    ~CodecWorkers();
    CodecWorkers(const CodecWorkers&) = delete;
    CodecWorkers& operator=(const CodecWorkers&) = delete;

    void Submit(std::size_t slot);
    // Until the slot's work is done.
    void Wait(std::size_t slot);

    // The workers a job uses when asked for `requested` (0: one per processor, at
    // most kMaxDefaultWorkers). Each brings a block in flight, up to 64 MiB of
    // memory with its record.
    static int Count(int requested);
    static constexpr int kMaxDefaultWorkers = 8;

private:
    void Run();

    SlotWork& work_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::vector<std::size_t> queue_;  // ring of slot numbers waiting for a worker
    std::size_t head_ = 0;
    std::size_t waiting_ = 0;
    std::vector<char> done_;  // per slot; true while the job's thread owns it
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platix
